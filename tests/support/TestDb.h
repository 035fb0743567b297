#pragma once
// A fresh, real database per test, made from the delivered schema script:
// an SQLite file in a temporary folder, or a Firebird database on the
// server at 127.0.0.1 (dropped again when the object goes).
#include "core/Dialect.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <memory>

class TestDb {
public:
    enum Engine { Sqlite, Firebird };
    ~TestDb();

    // Throws std::runtime_error with the reason when the database cannot be made.
    static std::unique_ptr<TestDb> Create(Engine engine);
    // Create, then UseAsAppDatabase; null (with the reason in the log) when
    // the database cannot be made, for tests that QVERIFY it.
    static std::unique_ptr<TestDb> CreateForApp(int engine, const QDate& drawDate = QDate(2005, 1, 16));

    Engine engine() const { return m_engine; }
    DatabaseKind Kind() const { return m_engine == Sqlite ? DbAccess : DbFirebird; }
    // The connection string the program would be configured with.
    QString ConnectionString() const { return m_connection; }
    // The local server's user ($KORVAL_DB_USER, else korval) and the password
    // this machine's setup gave it ($KORVAL_DB_PASSWORD, else the password
    // file); throws when there is none.
    static QString FirebirdUser();
    static QString FirebirdPassword();
    // A temporary folder that serves as the program folder of the test.
    QString AppDir() const;

    // Points theApp at this database: program folder, connection string,
    // kind, the working draw date and its literal; the local fall-back
    // database of the settings also points here, so no test touches the
    // machine's own local database.
    void UseAsAppDatabase(const QDate& drawDate = QDate(2005, 1, 16));

    // Runs one statement on a connection of its own (for arranging data).
    // The program's statement texts work as on its own connection: the
    // table name limit and "execute procedure ..." on the file database.
    void Exec(const QString& sql);
    // Rows of a query on that connection, for checking data; dates come as
    // "yyyy-MM-dd" texts on both engines.
    QList<QVariantList> Query(const QString& sql);
    // First column of the first row; an invalid QVariant when there is none.
    QVariant Scalar(const QString& sql);

private:
    TestDb() = default;
    Engine m_engine = Sqlite;
    QString m_connection;
    QString m_firebirdPath;  // server-side path of a Firebird test database
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_sqlName;  // the Qt connection of Exec and Query, opened on first use
};

// Both engines, for QTest data tables: QTest::addColumn<int>("engine").
void AddEngineRows();
// The same with the column added: a whole _data function of a test that
// runs on both engines.
void EngineRows();
// A row "sqlite/NAME" and one "firebird/NAME" for each case of `cases`:
// the engine, then the columns `columns(row, c)` adds of the case.
template <typename Cases, typename Columns>
void AddEngineCaseRows(const Cases& cases, Columns columns)
{
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const auto& c : cases) {
            QTestData& row =
                QTest::addRow("%s/%s", engine == TestDb::Sqlite ? "sqlite" : "firebird", qPrintable(QString(c.name)));
            row << engine;
            columns(row, c);
        }
}
