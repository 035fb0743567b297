// The executable procedures of the file database. Kept apart from the
// functions and table procedures so that the schema tool, which needs only
// those, does not pull in the data layer.
#include "core/DataAccess.h"
#include "core/SqliteExtensions.h"

#include <sqlite3.h>

namespace {

QString LastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

[[noreturn]] void Fail(const QString& description)
{
    throw DbError(description, QStringLiteral("SQLite"));
}

// The value of one argument expression as written in the statement
// ("DateSerial(2005,01,16)", "'2005-01-16'"), evaluated by SQLite itself.
// Only a single expression is accepted.
QByteArray EvaluateArgument(sqlite3* db, const QString& expression)
{
    const QByteArray sql = "SELECT " + expression.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, &tail) != SQLITE_OK)
        Fail(LastError(db));
    const bool single = QByteArray(tail).trimmed().isEmpty() && sqlite3_column_count(stmt) == 1;
    QByteArray value;
    bool isNull = true;
    if (single && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        value = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        isNull = false;
    }
    sqlite3_finalize(stmt);
    if (!single)
        Fail(QStringLiteral("Invalid procedure argument: %1").arg(expression));
    if (isNull)
        Fail(QStringLiteral("Procedure argument is NULL: %1").arg(expression));
    return value;
}

int ExecBound(sqlite3* db, const char* sql, const QByteArray& date)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        Fail(LastError(db));
    sqlite3_bind_text(stmt, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        Fail(LastError(db));
    return sqlite3_changes(db);
}

void ExecPlain(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString text = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        Fail(text);
    }
}

// Rebuilds the totals of a draw as the incremental bookkeeping keeps them:
// upper and lower of each number from its bet lines, tod under the TODKEY,
// the laid-off amounts from all rounds. Rows no bet or round names (the
// zero rows of the logon, numbers of an undone round) are set to 0 and kept.
// The bet lines are read once, each giving its number's row and its tod
// key's row. The grouping's sort keeps rows of one number in the order they
// come, so every sum adds the same amounts in the same order as two reads
// of the lines did: the totals stay the same to the last bit.
int CalcSum(sqlite3* db, const QByteArray& date)
{
    static const char* const kZero =
        "UPDATE sumtran SET uamnt = 0, lamnt = 0, tamnt = 0, cuamnt = 0, clamnt = 0, ctamnt = 0"
        " WHERE trandt = ?1";
    static const char* const kBook =
        "INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt)"
        " SELECT ?1, x.digit, COALESCE(SUM(x.u), 0), COALESCE(SUM(x.l), 0), COALESCE(SUM(x.t), 0),"
        "        COALESCE(SUM(x.cu), 0), COALESCE(SUM(x.cl), 0), COALESCE(SUM(x.ct), 0)"
        " FROM (SELECT CASE k.n WHEN 0 THEN s.digit ELSE TODKEY(s.digit) END AS digit,"
        "              CASE k.n WHEN 0 THEN s.amnt1 ELSE 0.0 END AS u, CASE k.n WHEN 0 THEN s.amnt2 ELSE 0.0 END AS l,"
        "              CASE k.n WHEN 0 THEN 0.0 ELSE s.amnt3 END AS t, 0.0 AS cu, 0.0 AS cl, 0.0 AS ct"
        "       FROM trans s CROSS JOIN (SELECT 0 AS n UNION ALL SELECT 1) k WHERE s.trandt = ?1"
        "       UNION ALL"
        "       SELECT digit, 0.0, 0.0, 0.0, uamnt, lamnt, tamnt FROM cuttrans WHERE trandt = ?1) x"
        " WHERE true GROUP BY x.digit"
        " ON CONFLICT (trandt, digit) DO UPDATE SET uamnt = excluded.uamnt, lamnt = excluded.lamnt,"
        "   tamnt = excluded.tamnt, cuamnt = excluded.cuamnt, clamnt = excluded.clamnt,"
        "   ctamnt = excluded.ctamnt";

    ExecPlain(db, "SAVEPOINT calc_sum");
    try {
        ExecBound(db, kZero, date);
        const int booked = ExecBound(db, kBook, date);
        ExecPlain(db, "RELEASE calc_sum");
        return booked;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO calc_sum; RELEASE calc_sum", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

int RunSqliteProcedure(sqlite3* db, const QString& name, const QStringList& args)
{
    if (name.compare(QLatin1String("calc_sum"), Qt::CaseInsensitive) == 0) {
        if (args.size() != 1)
            Fail(QStringLiteral("calc_sum expects 1 argument, %1 given").arg(args.size()));
        return CalcSum(db, EvaluateArgument(db, args.first()));
    }
    Fail(QStringLiteral("Procedure unknown: %1").arg(name));
}
