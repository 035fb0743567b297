#include "TestDb.h"

#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "core/DatabasePassword.h"
#include "core/SchemaScript.h"
#include "core/SqlRewrite.h"
#include "core/SqliteExtensions.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

#include <ibase.h>
#include <stdexcept>

namespace {

const char* const kFirebirdTestFolder = "/var/lib/firebird/3.0/data/tests/";

QString SchemaScript(const char* name)
{
    return QStringLiteral(KORVAL_SOURCE_DIR "/db/") + QLatin1String(name);
}

QString UniqueName()
{
    static QAtomicInt counter;
    return QStringLiteral("t%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

QString DataSource(const QString& connection)
{
    return ConnectionFields(connection).DataSource();
}

sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    throw std::runtime_error("no SQLite handle");
}

// Runs one statement on the attachment of a Qt Firebird connection, in a
// transaction of its own. Qt's driver drops its handle of a transaction
// whose commit the server refused (a DROP TABLE that procedures still use)
// without a word: the transaction stays open, the attachment cannot be
// closed and the test database cannot be dropped.
void ExecFirebird(const QSqlDatabase& db, const QString& sql)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != qsizetype(sizeof(isc_db_handle)))
        throw std::runtime_error("no Firebird handle");
    isc_db_handle attachment = *static_cast<const isc_db_handle*>(handle.constData());
    ISC_STATUS_ARRAY status;
    auto failure = [&status, &sql] {
        QStringList parts;
        char buffer[1024];
        const ISC_STATUS* cursor = status;
        while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
            parts << QString::fromUtf8(buffer);
        return std::runtime_error(QStringLiteral("%1\n%2").arg(parts.join(u' '), sql).toStdString());
    };
    isc_tr_handle tr = 0;
    if (isc_start_transaction(status, &tr, 1, &attachment, 0, nullptr))
        throw failure();
    const QByteArray text = sql.toUtf8();
    if (isc_dsql_execute_immediate(status, &attachment, &tr, 0, text.constData(), SQL_DIALECT_V6, nullptr)
        || isc_commit_transaction(status, &tr)) {
        const std::runtime_error error = failure();
        ISC_STATUS_ARRAY ignored;
        isc_rollback_transaction(ignored, &tr);
        throw error;
    }
}

}  // namespace

TestDb::~TestDb()
{
    if (!m_sqlName.isEmpty()) {
        QSqlDatabase::database(m_sqlName, false).close();
        QSqlDatabase::removeDatabase(m_sqlName);
    }
    // The program's connection may still stand on this database; a
    // Firebird database in use cannot be dropped.
    if (g_pConnection && g_pConnection->IsOpen()
        && DataSource(g_pConnection->ConnectionString()) == DataSource(m_connection))
        g_pConnection->Close();
    if (m_engine == Firebird && !m_firebirdPath.isEmpty()) {
        try {
            DropFirebirdDatabase(m_firebirdPath, FirebirdUser(), FirebirdPassword());
        } catch (const std::exception& e) {
            qWarning("Test database %s not dropped: %s", qPrintable(m_firebirdPath), e.what());
        }
    }
}

std::unique_ptr<TestDb> TestDb::CreateForApp(int engine, const QDate& drawDate)
{
    std::unique_ptr<TestDb> db;
    try {
        db = Create(Engine(engine));
    } catch (const std::exception& e) {
        qWarning() << e.what();
        return nullptr;
    }
    db->UseAsAppDatabase(drawDate);
    return db;
}

std::unique_ptr<TestDb> TestDb::Create(Engine engine)
{
    std::unique_ptr<TestDb> db(new TestDb);
    db->m_engine = engine;
    db->m_dir = std::make_unique<QTemporaryDir>();
    if (!db->m_dir->isValid())
        throw std::runtime_error("cannot make a temporary folder");
    if (engine == Sqlite) {
        const QString file = db->AppDir() + QStringLiteral("/Korval.mdb");
        CreateSqliteDatabase(file, SchemaScript("sqlite.sql"));
        db->m_connection = QStringLiteral(
                               "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;"
                               "Password=;Data Source=%1")
                               .arg(file);
    } else {
        const QString path =
            QStringLiteral("127.0.0.1:") + QLatin1String(kFirebirdTestFolder) + UniqueName() + QStringLiteral(".fdb");
        CreateFirebirdDatabase(path, FirebirdUser(), FirebirdPassword(), SchemaScript("firebird.sql"));
        db->m_firebirdPath = path;
        db->m_connection = QStringLiteral(
                               "Provider=SIBPROvider.2;Password=%1;User ID=%2;Data Source=%3;"
                               "Persist Security Info=True")
                               .arg(ConnectionValue(FirebirdPassword()), FirebirdUser(), path);
    }
    return db;
}

QString TestDb::FirebirdUser()
{
    return qEnvironmentVariable("KORVAL_DB_USER", QStringLiteral("korval"));
}

QString TestDb::FirebirdPassword()
{
    const QString password = LocalServerPassword();
    if (password.isEmpty())
        throw std::runtime_error(QStringLiteral("no password for the Firebird user korval: neither $KORVAL_DB_PASSWORD "
                                                "nor %1 (run scripts/firebird.sh)")
                                     .arg(DatabasePasswordFile())
                                     .toStdString());
    return password;
}

QString TestDb::AppDir() const
{
    return m_dir->path();
}

void TestDb::UseAsAppDatabase(const QDate& drawDate)
{
    theApp.m_strAppDir = AppDir() + QStringLiteral("/");
    theApp.m_strConnection = m_connection;
    theApp.m_nDbKind = Kind();
    theApp.m_dtTrandt = QDateTime(drawDate, QTime(0, 0));
    theApp.m_strTrandt = FormatDateLiteral(drawDate, Kind());
    // A fall-back to "the local database" lands here too, never on the
    // machine's own one.
    theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("LocalConnection"), m_connection);
}

// The Qt connection of Exec and Query, kept open for the life of the
// object: attaching to Firebird for every arranged row would be slow.
static QSqlDatabase OpenTestConnection(const QString& name, TestDb::Engine engine, const QString& connection,
                                       const QString& firebirdPath)
{
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db;
    if (engine == TestDb::Sqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(DataSource(connection));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(firebirdPath);
        db.setUserName(TestDb::FirebirdUser());
        db.setPassword(TestDb::FirebirdPassword());
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    }
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    if (engine == TestDb::Sqlite)
        InstallSqliteExtensions(SqliteHandle(db));
    return db;
}

void TestDb::Exec(const QString& sql)
{
    if (m_sqlName.isEmpty())
        m_sqlName = QStringLiteral("testdb-") + UniqueName();
    QSqlDatabase db = OpenTestConnection(m_sqlName, m_engine, m_connection, m_firebirdPath);
    if (m_engine == Sqlite) {
        QString name;
        QStringList args;
        if (SqlRewrite::ParseExecuteProcedure(sql, &name, &args)) {
            try {
                RunSqliteProcedure(SqliteHandle(db), name, args);
            } catch (const std::exception& e) {
                throw std::runtime_error(QStringLiteral("%1\n%2").arg(QString::fromUtf8(e.what()), sql).toStdString());
            }
            return;
        }
    } else {
        ExecFirebird(db, sql);
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(SqlRewrite::QuoteLimitTable(sql)))
        throw std::runtime_error(QStringLiteral("%1\n%2").arg(query.lastError().text(), sql).toStdString());
}

QList<QVariantList> TestDb::Query(const QString& sql)
{
    if (m_sqlName.isEmpty())
        m_sqlName = QStringLiteral("testdb-") + UniqueName();
    QSqlDatabase db = OpenTestConnection(m_sqlName, m_engine, m_connection, m_firebirdPath);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(m_engine == Sqlite ? SqlRewrite::QuoteLimitTable(sql) : sql))
        throw std::runtime_error(QStringLiteral("%1\n%2").arg(query.lastError().text(), sql).toStdString());
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        const int columns = query.record().count();
        for (int i = 0; i < columns; ++i) {
            QVariant value = query.value(i);
            if (value.typeId() == QMetaType::QDate)
                value = value.toDate().toString(Qt::ISODate);
            else if (value.typeId() == QMetaType::QDateTime)
                value = value.toDateTime().date().toString(Qt::ISODate);
            row << value;
        }
        rows << row;
    }
    return rows;
}

QVariant TestDb::Scalar(const QString& sql)
{
    const QList<QVariantList> rows = Query(sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

void AddEngineRows()
{
    QTest::newRow("sqlite") << int(TestDb::Sqlite);
    QTest::newRow("firebird") << int(TestDb::Firebird);
}

void EngineRows()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}
