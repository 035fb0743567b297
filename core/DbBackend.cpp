/*
 * Holds the engine-neutral pieces that backends share: fixed message texts, the choice of backend
 * by database kind, a default delete statement, and helpers for errors, values and statement
 * words. ErrorFrom turns a QSqlError into a DbError, taking description and message from the
 * database and driver texts. ReasonOf then scans both texts for known phrases, so that callers can
 * tell a concurrency conflict or duplicate key from other failures.
 */
#include "core/DbBackend.h"

namespace db {

const QString kDatabaseError = QStringLiteral("Database error");
const QString kClosedText = QStringLiteral(
    "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
const QString kExecuteFailed = QStringLiteral("Unable to execute statement");
const QString kFetchFailed = QStringLiteral("Unable to fetch row");
const QString kCountMismatch = QStringLiteral("Parameter count mismatch");

std::unique_ptr<DbBackend> MakeDbBackend(DatabaseKind kind)
{
    switch (kind) {
    case DbFirebird:
        return MakeFirebirdBackend();
    case DbSqlServer:
    case DbOracle:
        return MakeOdbcBackend(kind);
    // Any kind other than Firebird, SQL Server or Oracle gets the SQLite backend.
    default:
        return MakeSqliteBackend();
    }
}

QString DbBackend::DeleteOneRow(const QString& table, const QString& where) const
{
    // The base form adds no row limit of its own, so exactly one row goes only when where matches
    // one row; engines may override this.
    return QStringLiteral("delete from %1 where %2").arg(table, where);
}

DbError::Reason ReasonOf(const QString& text)
{
    static const char* const conflicts[] = {"update conflicts with concurrent update",
                                            "deadlock",
                                            "lock conflict",
                                            "lock time-out",
                                            "database is locked",
                                            "database table is locked"};
    static const char* const duplicates[] = {"violation of PRIMARY or UNIQUE KEY", "UNIQUE constraint failed",
                                             "attempt to store duplicate value"};
    // Conflicts are tested before duplicates, so a text containing phrases from both lists counts
    // as Conflict. Matching ignores case and looks for substrings anywhere in the text.
    for (const char* c : conflicts)
        if (text.contains(QLatin1String(c), Qt::CaseInsensitive))
            return DbError::Reason::Conflict;
    for (const char* c : duplicates)
        if (text.contains(QLatin1String(c), Qt::CaseInsensitive))
            return DbError::Reason::Duplicate;
    return DbError::Reason::Other;
}

DbError ErrorFrom(const QSqlError& error)
{
    // The description prefers the engine's own text, then the driver's, then a fixed text. For
    // example, an empty database text with driver text "Unable to fetch row" makes both
    // description and message that driver text.
    QString description = error.databaseText().trimmed();
    if (description.isEmpty())
        description = error.driverText().trimmed();
    if (description.isEmpty())
        description = QStringLiteral("Unknown database error");
    QString message = error.driverText().trimmed();
    if (message.isEmpty())
        message = kDatabaseError;
    return DbError(description, message, ReasonOf(description + QLatin1Char('\n') + message));
}

bool IsWholeNumber(const QVariant& v)
{
    switch (v.typeId()) {
    // Bool and the char types count as whole numbers here; floating types and strings do not.
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool IsNullValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return true;
    // Strings and byte arrays holding a null value also count as null, while an empty but non-null
    // string is a real value.
    if (v.typeId() == QMetaType::QString)
        return v.toString().isNull();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().isNull();
    return false;
}

bool StartsWithWord(const QString& sql, QLatin1String word)
{
    // Leading whitespace is skipped before comparing. Only a prefix is compared, so "selected"
    // also starts with "select".
    int i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    return QStringView(sql).mid(i).startsWith(word, Qt::CaseInsensitive);
}

}  // namespace db
