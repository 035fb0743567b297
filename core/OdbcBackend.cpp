// SQL Server and Oracle, through ODBC as QtSql drives it. The server ties
// each prepared statement to the transaction it ran in, and a statement
// run outside a transaction of ours keeps one of its own open until it
// goes: such statements are let go after a failure or a read.
#include "core/ConnectionString.h"
#include "core/DbBackend.h"

#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace db {
namespace {

// The ODBC driver configured for Oracle, if any, else the usual name.
QString OracleOdbcDriver()
{
    for (const QString& file : {QStringLiteral("/etc/odbcinst.ini"), QStringLiteral("/usr/local/etc/odbcinst.ini")}) {
        if (!QFileInfo::exists(file))
            continue;
        QSettings ini(file, QSettings::IniFormat);
        for (const QString& group : ini.childGroups())
            if (group.contains(QLatin1String("oracle"), Qt::CaseInsensitive))
                return group;
    }
    return QStringLiteral("Oracle");
}

// The "?" placeholders of a statement, outside quotes and comments.
int CountPlaceholders(const QString& sql)
{
    int count = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            i = end < 0 ? sql.size() : end;
        } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? sql.size() : end;
        } else if (c == QLatin1Char('/') && sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == QLatin1Char('?')) {
            ++count;
        }
    }
    return count;
}

class OdbcStatement final : public DbStatement {
public:
    OdbcStatement(const QSqlDatabase& db, const QString& sql, const bool& inTransaction)
        : m_query(db), m_placeholders(CountPlaceholders(sql)), m_inTransaction(inTransaction)
    {
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            throw ErrorFrom(m_query.lastError());
    }

    int Run(const QVariantList& params) override
    {
        try {
            Bind(params);
        } catch (const DbError&) {
            m_spent = !m_inTransaction;
            throw;
        }
        if (!m_query.exec()) {
            const DbError error = ErrorFrom(m_query.lastError());
            // Outside a transaction of ours the statement ran in one of its
            // own, left open by the failure: letting the statement go ends it.
            m_spent = !m_inTransaction;
            throw error;
        }
        if (!m_query.isSelect())
            return m_query.numRowsAffected();
        m_query.finish();
        // A row-returning statement keeps its own transaction open until the
        // statement goes.
        m_spent = !m_inTransaction;
        return -1;
    }

    bool StartRead(const QVariantList& params) override
    {
        Bind(params);
        if (!m_query.exec())
            throw ErrorFrom(m_query.lastError());
        if (!m_query.isSelect())
            return false;
        const QSqlRecord record = m_query.record();
        const int count = record.count();
        m_columns.declared.assign(size_t(count), DeclaredAs::Unknown);
        for (int i = 0; i < count; ++i)
            m_columns.names << record.fieldName(i);
        return true;
    }

    bool Fetch() override
    {
        if (m_query.next())
            return true;
        if (m_query.lastError().isValid())
            throw ErrorFrom(m_query.lastError());
        return false;
    }

    // A recordset's statement is its own, let go when its reading ends.
    void EndRead() override {}
    const Columns& ColumnsOf() const override { return m_columns; }
    QVariant Value(size_t column) const override { return m_query.value(int(column)); }
    Cell Peek(size_t) const override { return Cell(); }
    bool Spent() const override { return m_spent; }

private:
    // A value for every placeholder, none left over from the last run.
    void Bind(const QVariantList& params)
    {
        if (params.size() != m_placeholders)
            throw DbError(kCountMismatch, kCountMismatch);
        for (int i = 0; i < params.size(); ++i)
            m_query.bindValue(i, params.at(i));
    }

    QSqlQuery m_query;
    int m_placeholders = 0;
    const bool& m_inTransaction;
    bool m_spent = false;
    Columns m_columns;
};

class OdbcBackend final : public DbBackend {
public:
    explicit OdbcBackend(DatabaseKind kind) : m_kind(kind) {}

    void Open(const ConnectionFields& cs, const QString& qtName, const QString& user, const QString& password) override
    {
        m_name = qtName;
        QString odbc;
        if (m_kind == DbSqlServer) {
            odbc = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;").arg(OdbcValue(cs.DataSource()));
            const QString catalog = cs.Value(QStringLiteral("Initial Catalog"));
            if (!catalog.isEmpty())
                odbc += QStringLiteral("DATABASE=%1;").arg(OdbcValue(catalog));
        } else {
            odbc = QStringLiteral("DRIVER={%1};DBQ=%2;").arg(OracleOdbcDriver(), OdbcValue(cs.DataSource()));
        }
        odbc += QStringLiteral("UID=%1;PWD=%2;").arg(OdbcValue(user), OdbcValue(password));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), qtName);
        db.setDatabaseName(odbc);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=5"));
        if (!db.open())
            throw ErrorFrom(db.lastError());
    }

    void Begin() override
    {
        QSqlDatabase db = Db();
        if (!db.transaction())
            throw ErrorFrom(db.lastError());
        m_inTransaction = true;
    }

    void Commit() override
    {
        QSqlDatabase db = Db();
        if (!db.commit())
            throw ErrorFrom(db.lastError());
        m_inTransaction = false;
    }

    void Rollback() override
    {
        m_inTransaction = false;
        QSqlDatabase db = Db();
        if (!db.rollback())
            throw ErrorFrom(db.lastError());
    }

    std::unique_ptr<DbStatement> Prepare(const QString& sql) override
    {
        return std::make_unique<OdbcStatement>(Db(), sql, m_inTransaction);
    }

    bool StatementsOutliveTransactions() const override { return false; }
    bool RecordsetsShareStatements() const override { return false; }

private:
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }

    DatabaseKind m_kind;
    QString m_name;
    bool m_inTransaction = false;
};

}  // namespace

std::unique_ptr<DbBackend> MakeOdbcBackend(DatabaseKind kind)
{
    return std::make_unique<OdbcBackend>(kind);
}

}  // namespace db
