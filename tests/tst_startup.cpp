// Start-up without windows: choosing the database from the settings file,
// the master-machine test and the fall-back to the local database, the
// draw date after the logon, and the close-betting item.
#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/IniFile.h"
#include "core/ui/AppNotices.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The exact text of the warning shown when startup falls back to the local database; the tests
// compare it character for character.
const QString kFallbackWarning = QStringLiteral("ไม่สามารถติดต่อเครื่องแม่ได้\nโปรแกรมจะใช้ฐานข้อมูลภายในเครื่อง");
// The text of the last box shown when no database can be opened at all, shown under an error
// caption with the information icon.
const QString kCannotConnect = QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้");
// The draw date every database from MakeDb is built for and most logons use.
const QDate kDrawDate(2005, 1, 16);

// Every master test StartupDatabase makes, answered by the real test.
QList<QPair<QString, int>> g_masterTests;
// Installed by init as g_pfnMasterTest. It records the host and port asked for, then gives the
// real TestTcpConnect answer, so the outcome still depends on what is actually listening.
int RecordingMasterTest(const QString& host, int port)
{
    g_masterTests.append({host, port});
    return TestTcpConnect(host, port);
}

// The settings file holds only what the test gives (and the local
// fall-back database, which points at the test database).
void WriteSettings(const QString& appDir, const QString& local, const QString& connection = QString())
{
    // The file is removed first so that keys from an earlier test cannot remain.
    QFile::remove(appDir + "KORVAL.INI");
    IniFile ini(appDir + "KORVAL.INI");
    QVERIFY(ini.WriteString("database", "LocalConnection", local));
    // A null connection means the Connection key is left out entirely; an empty but non-null
    // string would write an empty value instead.
    if (!connection.isNull())
        QVERIFY(ini.WriteString("Database", "Connection", connection));
}

QString AppDirOf(const TestDb& db)
{
    QString dir = db.AppDir();
    // The tests build paths by plain concatenation, such as appDir + "KORVAL.INI", so the
    // directory must end in '/'.
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

QString DataSourceOf(const QString& connection)
{
    // Takes the value after "data source" in any case, up to the next ';' or the end, trimmed. For
    // "...;Data Source=host:/db/k.fdb;Persist..." it gives "host:/db/k.fdb". Without the key it
    // returns an empty string.
    const QRegularExpression re(QStringLiteral("data source\\s*=\\s*([^;]*)"),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(connection).captured(1).trimmed();
}

// The server-side database of a Firebird string, without its host.
QString FirebirdPath(const TestDb& db)
{
    const QString source = DataSourceOf(db.ConnectionString());
    return source.mid(source.indexOf(':') + 1);
}

QString FirebirdString(const QString& dataSource)
{
    // The password passes through ConnectionValue before it is spliced in. The same builder writes
    // the settings and the expected values, so the comparisons see the same layout.
    return "Provider=SIBPROvider.2;Password=" + ConnectionValue(TestDb::FirebirdPassword())
           + ";User ID=korval;Data Source=" + dataSource + ";Persist Security Info=True";
}

int CountSumTran()
{
    // Opens and closes the application connection around one count of sumtran rows. m_strTrandt is
    // already a date literal for the current engine, so it is appended as it stands.
    theApp.OpenConnection();
    const int n = theApp.QueryScalarLong("Select Count(*) From sumtran Where trandt = " + theApp.m_strTrandt);
    theApp.CloseConnection();
    return n;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private:
    // Every database is created for kDrawDate.
    std::unique_ptr<TestDb> MakeDb(int engine) { return TestDb::CreateForApp(engine, kDrawDate); }

private slots:
    void init()
    {
        // Each test starts with an empty record and the recording master test installed.
        g_masterTests.clear();
        g_pfnMasterTest = RecordingMasterTest;
    }
    void cleanup()
    {
        // Restores the real master test and closes any connection a failed test left open, since
        // the next test checks that the connection starts closed.
        g_pfnMasterTest = TestTcpConnect;
        if (g_pConnection && g_pConnection->IsOpen())
            g_pConnection->Close();
    }

    // With no Connection key, startup uses a Jet string for Korval.mdb in the program folder,
    // where the SQLite test database lives. The marker row proves that this very file is opened.
    // No master test is made for a file database.
    void noConnectionKeyOpensTheFileDatabaseInTheProgramFolder()
    {
        auto db = MakeDb(TestDb::Sqlite);
        QVERIFY(db);
        db->Exec("Insert Into Opr(oprno,passwd) Values('marker',NULL)");
        const QString appDir = AppDirOf(*db);
        QCOMPARE(DataSourceOf(db->ConnectionString()), appDir + "Korval.mdb");
        WriteSettings(appDir, db->ConnectionString());

        MessageScript messages;
        // The folder is passed without its trailing slash, yet m_strAppDir must come back with
        // one.
        QVERIFY(theApp.StartupDatabase(appDir.chopped(1), ShowNotice));
        QCOMPARE(messages.Texts(), QString());
        QCOMPARE(theApp.m_strAppDir, appDir);
        QCOMPARE(theApp.m_strConnection,
                 "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;Password=;"
                 "Data Source="
                     + appDir + "Korval.mdb");
        QCOMPARE(theApp.m_nDbKind, int(DbAccess));
        // Startup leaves the connection closed; later commands open it themselves.
        QVERIFY(!g_pConnection->IsOpen());
        QVERIFY(g_masterTests.isEmpty());

        theApp.OpenConnection();
        QCOMPARE(theApp.QueryScalarString("Select oprno From Opr Where oprno='marker'"), QString("marker"));
        theApp.CloseConnection();
        QCOMPARE(messages.Count(), 0);
    }

    // Servers this machine does not have: the kind is found, the open fails
    // and the run goes on with the local database.
    void serverKindsFallBackToTheLocalDatabase_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("kind");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            QTest::addRow("%s: SQL Server in capitals", name)
                << engine
                << QString(
                       "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=korval;"
                       "Initial Catalog=korval;Data Source=NOSERVER")
                << int(DbSqlServer);
            QTest::addRow("%s: Oracle", name)
                << engine << QString("Provider=MSDAORA.1;User ID=korval;Data Source=NOSERVER") << int(DbOracle);
        }
    }
    void serverKindsFallBackToTheLocalDatabase()
    {
        QFETCH(int, engine);
        QFETCH(QString, connection);
        QFETCH(int, kind);
        auto db = MakeDb(engine);
        QVERIFY(db);
        const QString appDir = AppDirOf(*db);
        WriteSettings(appDir, db->ConnectionString(), connection);

        MessageScript messages;
        QList<int> kindAtMessage;
        // SetMessageHandler(nullptr) hands back the MessageScript's handler. The wrapper notes
        // m_nDbKind at each box and then forwards to it, so the first error box can be shown to
        // come after the kind was taken from the provider.
        MessageHandler script = SetMessageHandler(nullptr);
        SetMessageHandler([&](const MessageRequest& r) {
            kindAtMessage << theApp.m_nDbKind;
            return script(r);
        });
        const bool ok = theApp.StartupDatabase(appDir, ShowNotice);
        // The wrapper captures locals by reference, so the script's own handler is put back before
        // they go out of scope.
        SetMessageHandler(script);

        QVERIFY2(ok, qPrintable(messages.Texts()));
        // The failed open shows one error box, then the fall-back warning.
        QCOMPARE(messages.Count(), 2);
        const MessageRequest& error = messages.Shown()[0];
        QCOMPARE(error.type, unsigned(MB_OK));
        QVERIFY(!error.text.isEmpty());
        QVERIFY(!error.caption.isEmpty());
        QCOMPARE(kindAtMessage[0], kind);
        QCOMPARE(messages.Shown()[1].text, kFallbackWarning);
        QCOMPARE(messages.Shown()[1].Icon(), unsigned(MB_ICONEXCLAMATION));
        // After the fall-back, the application runs on the local string with the test database's
        // kind.
        QCOMPARE(theApp.m_strConnection, db->ConnectionString());
        QCOMPARE(theApp.m_nDbKind, int(db->Kind()));
        QVERIFY(!g_pConnection->IsOpen());
        // The configured string stays in the file for the next start.
        QCOMPARE(theApp.ReadIniString("database", "Connection", ""), connection);
    }

    void bareFirebirdDatabaseGetsThisComputerAsHost()
    {
        auto db = MakeDb(TestDb::Firebird);
        QVERIFY(db);
        const QString appDir = AppDirOf(*db);
        // The configured Firebird string names a database path with no host in front of it.
        WriteSettings(appDir, db->ConnectionString(), FirebirdString(FirebirdPath(*db)));

        MessageScript messages;
        QVERIFY2(theApp.StartupDatabase(appDir, ShowNotice), qPrintable(messages.Texts()));
        // Startup puts this machine's host name in front of the path and writes the completed
        // string back to the file; no master test is recorded for it.
        const QString expected = FirebirdString(QSysInfo::machineHostName() + ':' + FirebirdPath(*db));
        QCOMPARE(theApp.ReadIniString("database", "Connection", ""), expected);
        QVERIFY(g_masterTests.isEmpty());
        // The host name may or may not reach the server on this machine.
        if (messages.Count() == 0) {
            QCOMPARE(theApp.m_strConnection, expected);
            QCOMPARE(theApp.m_nDbKind, int(DbFirebird));
        } else {
            // The second box is checked because the first is the failed open.
            QCOMPARE(messages.Shown()[1].text, kFallbackWarning);
            QCOMPARE(theApp.m_strConnection, db->ConnectionString());
        }
    }

    // The completed string cannot be written back (a read-only settings
    // file, refused even to root): the run goes on with it, and the
    // operator is told before anything else.
    void completedConnectionThatCannotBeSavedIsTold()
    {
        auto db = MakeDb(TestDb::Firebird);
        QVERIFY(db);
        const QString appDir = AppDirOf(*db);
        const QString bare = FirebirdString(FirebirdPath(*db));
        WriteSettings(appDir, db->ConnectionString(), bare);
        // The file is left readable only by its owner, so writing the completed string back fails.
        QVERIFY(QFile::setPermissions(appDir + "KORVAL.INI", QFileDevice::ReadOwner));

        MessageScript messages;
        QVERIFY2(theApp.StartupDatabase(appDir, ShowNotice), qPrintable(messages.Texts()));
        QVERIFY(messages.Count() >= 1);
        // The notice that the settings were not saved comes first, and the file still holds the
        // bare string.
        QCOMPARE(messages.Shown()[0].text, SettingsNotSavedText());
        QCOMPARE(theApp.ReadIniString("database", "Connection", ""), bare);
        // When that notice is the only box, the run went on with the completed string in memory.
        if (messages.Count() == 1)
            QCOMPARE(theApp.m_strConnection, FirebirdString(QSysInfo::machineHostName() + ':' + FirebirdPath(*db)));
        // Gives the owner back the write permission taken away above.
        QVERIFY(QFile::setPermissions(appDir + "KORVAL.INI", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void unreachableMasterFallsBackWithOneWarning_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void unreachableMasterFallsBackWithOneWarning()
    {
        QFETCH(int, engine);
        auto db = MakeDb(engine);
        QVERIFY(db);
        const QString appDir = AppDirOf(*db);
        // The local database is this machine's: on Firebird named by
        // "localhost", as the built-in local string names it.
        QString local = db->ConnectionString();
        if (engine == TestDb::Firebird)
            local.replace("127.0.0.1:", "localhost:");
        WriteSettings(appDir, local, FirebirdString("127.0.0.2:korval"));

        MessageScript messages;
        QVERIFY2(theApp.StartupDatabase(appDir, ShowNotice), qPrintable(messages.Texts()));
        QCOMPARE(g_masterTests, (QList<QPair<QString, int>>{{"127.0.0.2", 3050}}));
        // Only the warning is shown. Because the master test fails, no open of the master is tried
        // and no error box appears, unlike the cases where the open itself fails.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Shown()[0].text, kFallbackWarning);
        QCOMPARE(messages.Shown()[0].Icon(), unsigned(MB_ICONEXCLAMATION));
        QCOMPARE(theApp.m_strConnection, local);
        QCOMPARE(theApp.m_nDbKind, int(db->Kind()));

        // After the logon the run works on the local database, and on
        // Firebird the close-betting item is offered.
        theApp.AfterLogon(kDrawDate, "PC1", ShowNotice);
        QVERIFY(CountSumTran() > 0);
        QCOMPARE(theApp.CloseBettingItemText(ShowNotice), engine == TestDb::Firebird ? QString("ปิดรับข้อมูล") : QString());
        // Neither the logon nor the item adds a box.
        QCOMPARE(messages.Count(), 1);
    }

    // "localhost" goes through the master test like any other host, answers, and the configured
    // string is kept without a message.
    void namedHostIsTestedLikeAnyOther()
    {
        auto db = MakeDb(TestDb::Firebird);
        QVERIFY(db);
        const QString appDir = AppDirOf(*db);
        const QString configured = FirebirdString("localhost:" + FirebirdPath(*db));
        WriteSettings(appDir, db->ConnectionString(), configured);

        MessageScript messages;
        QVERIFY2(theApp.StartupDatabase(appDir, ShowNotice), qPrintable(messages.Texts()));
        QCOMPARE(g_masterTests, (QList<QPair<QString, int>>{{"localhost", 3050}}));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(theApp.m_strConnection, configured);
        QCOMPARE(theApp.m_nDbKind, int(DbFirebird));
    }

    void fileThatIsNoDatabaseFallsBack_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void fileThatIsNoDatabaseFallsBack()
    {
        QFETCH(int, engine);
        auto db = MakeDb(engine);
        QVERIFY(db);
        QTemporaryDir program;
        const QString appDir = program.path() + '/';
        // A fresh program folder holds a 4096-byte file of 'x' under the database's name and no
        // Connection key. Opening it fails with an MB_OK box, and then the fall-back follows.
        QFile junk(appDir + "Korval.mdb");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        WriteSettings(appDir, db->ConnectionString());

        MessageScript messages;
        QVERIFY2(theApp.StartupDatabase(appDir, ShowNotice), qPrintable(messages.Texts()));
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Shown()[0].type, unsigned(MB_OK));
        QCOMPARE(messages.Shown()[1].text, kFallbackWarning);
        QCOMPARE(theApp.m_strConnection, db->ConnectionString());
        QCOMPARE(theApp.m_nDbKind, int(db->Kind()));
    }

    void fallBackFailingTooEndsStartup()
    {
        QTemporaryDir dir;
        const QString appDir = dir.path() + '/';
        // Both strings point into a folder that does not exist, so the configured open and the
        // fall-back both fail.
        WriteSettings(appDir, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + appDir + "no/such/folder/local.mdb",
                      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + appDir + "no/such/folder/Korval.mdb");

        MessageScript messages;
        QVERIFY(!theApp.StartupDatabase(appDir, ShowNotice));
        // The three boxes are the open error, the fall-back warning and the final cannot-connect
        // box, and startup returns false.
        QCOMPARE(messages.Count(), 3);
        QCOMPARE(messages.Shown()[1].text, kFallbackWarning);
        const MessageRequest& last = messages.Shown()[2];
        QCOMPARE(last.text, kCannotConnect);
        QCOMPARE(last.caption, QString("ผิดพลาด"));
        QCOMPARE(last.Icon(), unsigned(MB_ICONINFORMATION));
        QVERIFY(!g_pConnection->IsOpen());
    }

    void firstLogonCreatesZeroTotalsOnce_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void firstLogonCreatesZeroTotalsOnce()
    {
        QFETCH(int, engine);
        auto db = MakeDb(engine);
        QVERIFY(db);
        // Set to 3 beforehand to show that the logon resets the rate set to 1.
        theApp.m_nRateSet = 3;

        MessageScript messages;
        const QDate date(2005, 2, 1);
        theApp.AfterLogon(date, "PC1", ShowNotice);
        QCOMPARE(messages.Texts(), QString());
        // The draw date is kept both as a literal for the engine and as a midnight date-time.
        QCOMPARE(theApp.m_strTrandt, FormatDateLiteral(date, theApp.m_nDbKind));
        QCOMPARE(theApp.m_dtTrandt, QDateTime(date, QTime(0, 0)));
        QCOMPARE(theApp.m_strOprno, QString("PC1"));
        QCOMPARE(theApp.m_nRateSet, 1);
        QVERIFY(!g_pConnection->IsOpen());

        theApp.OpenConnection();
        const int numbers = theApp.QueryScalarLong("Select Count(*) From presum");
        // Counts the rows for this draw that hold any non-zero upper, lower or tod amount; there
        // must be none.
        const int nonZero = theApp.QueryScalarLong("Select Count(*) From sumtran Where trandt = " + theApp.m_strTrandt
                                                   + " And (uamnt <> 0 Or lamnt <> 0 Or tamnt <> 0)");
        theApp.CloseConnection();
        QVERIFY(numbers > 0);
        // The first logon on a new date creates one zero sumtran row for each presum row.
        QCOMPARE(CountSumTran(), numbers);
        QCOMPARE(nonZero, 0);

        // A second logon on the same date adds no further rows.
        theApp.AfterLogon(date, "PC1", ShowNotice);
        QCOMPARE(CountSumTran(), numbers);
        QCOMPARE(messages.Count(), 0);
    }

    void longComputerNameWarnsAndIsCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("code");
        // Names of 19 characters are kept, while longer names are warned about and cut to their
        // first 19 characters; the 30-character name keeps "workstation-of-the-".
        QTest::newRow("19 characters fit") << QString(19, 'a') << false << QString(19, 'a');
        QTest::newRow("20 do not") << QString(20, 'b') << true << QString(19, 'b');
        QTest::newRow("30") << QString("workstation-of-the-back-office") << true << QString("workstation-of-the-");
    }
    void longComputerNameWarnsAndIsCut()
    {
        QFETCH(QString, name);
        QFETCH(bool, warned);
        QFETCH(QString, code);
        auto db = MakeDb(TestDb::Sqlite);
        QVERIFY(db);

        MessageScript messages;
        theApp.AfterLogon(kDrawDate, name, ShowNotice);
        QCOMPARE(messages.Count(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(messages.Shown()[0].text,
                     QString("ชื่อเครื่องของคุณมีความยาวมากกว่า 20 ตัวอักษร\nซึ่งอาจจะทำให้การป้อนข้อมูลผิดพลาดได้"));
            QCOMPARE(messages.Shown()[0].caption, QString("คำเตือน"));
            QCOMPARE(messages.Shown()[0].type, unsigned(MB_OK));
        }
        QCOMPARE(theApp.m_strOprno, code);
    }

    void closeBettingItemText_data()
    {
        QTest::addColumn<int>("engine");
        // A null QString means no TCLOSED row is inserted for the draw date.
        QTest::addColumn<QString>("closed");  // null: no row
        QTest::addColumn<QString>("text");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            QTest::addRow("%s: no row", name) << engine << QString() << QString("ปิดรับข้อมูล");
            QTest::addRow("%s: closed", name) << engine << QString("Y") << QString("เปิดรับข้อมูล");
            QTest::addRow("%s: open", name) << engine << QString("N") << QString("ปิดรับข้อมูล");
        }
    }
    void closeBettingItemText()
    {
        QFETCH(int, engine);
        QFETCH(QString, closed);
        QFETCH(QString, text);
        auto db = MakeDb(engine);
        QVERIFY(db);
        // "Y" marks the draw as closed and yields the second text; "N" or no row yields the first.
        if (!closed.isNull())
            db->Exec(QString("INSERT INTO TCLOSED(TRANDT,CLOSED) VALUES(%1,'%2')")
                         .arg(FormatDateLiteral(kDrawDate, db->Kind()), closed));

        MessageScript messages;
        // This machine holds the database only when the string says "localhost".
        QCOMPARE(theApp.CloseBettingItemText(ShowNotice), QString());
        if (engine == TestDb::Firebird) {
            // "LocalHost" in mixed case shows that the name is matched regardless of case.
            theApp.m_strConnection = FirebirdString("LocalHost:" + FirebirdPath(*db));
        } else {
            const QString link = AppDirOf(*db) + "localhost.mdb";
            // On the file engine, a symbolic link named localhost.mdb puts "localhost" into the
            // data source while still pointing at the same database.
            QVERIFY(QFile::link(DataSourceOf(db->ConnectionString()), link));
            theApp.m_strConnection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + link;
        }
        QCOMPARE(theApp.CloseBettingItemText(ShowNotice), text);
        // Called with the connection closed, it opens the connection for its query and closes it
        // again.
        QVERIFY(!g_pConnection->IsOpen());

        // Within a command that holds the connection open it stays open.
        theApp.OpenConnection();
        QCOMPARE(theApp.CloseBettingItemText(ShowNotice), text);
        QVERIFY(g_pConnection->IsOpen());
        theApp.CloseConnection();
        QCOMPARE(messages.Texts(), QString());
    }

    // A command's connection shows what the open hands up, each box once
    // and in order, and closes on the way out.
    void commandConnectionShowsTheFallBack_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("localOpens");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* name = engine == TestDb::Sqlite ? "local file" : "local firebird";
            QTest::addRow("%s opens", name) << engine << true;
            QTest::addRow("%s fails too", name) << engine << false;
        }
    }
    void commandConnectionShowsTheFallBack()
    {
        QFETCH(int, engine);
        QFETCH(bool, localOpens);
        auto db = MakeDb(engine);
        QVERIFY(db);
        // When the local database is meant to fail too, LocalConnection is pointed into a missing
        // folder. The configured string always names missing.mdb, so the first open fails.
        if (!localOpens)
            theApp.WriteIniString("database", "LocalConnection",
                                  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + theApp.m_strAppDir + "gone/local.mdb");
        theApp.m_strConnection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + theApp.m_strAppDir + "missing.mdb";
        theApp.m_nDbKind = DbAccess;

        MessageScript messages;
        {
            // The first box names the missing file, then the fall-back warning follows, and then
            // the cannot-connect box only if the local open fails as well.
            ScopedConnection open;
            QCOMPARE(open.IsOpen(), localOpens);
            QVERIFY2(messages.Count() == (localOpens ? 2 : 3), qPrintable(messages.Texts()));
            QVERIFY(messages.Shown()[0].text.contains("missing.mdb"));
            QCOMPARE(messages.Shown()[0].type, unsigned(MB_OK));
            QCOMPARE(messages.Shown()[1].text, kFallbackWarning);
            QCOMPARE(messages.Shown()[1].Icon(), unsigned(MB_ICONEXCLAMATION));
            if (!localOpens) {
                QCOMPARE(messages.Shown()[2].text, kCannotConnect);
                QCOMPARE(messages.Shown()[2].caption, QString("ผิดพลาด"));
                QCOMPARE(messages.Shown()[2].Icon(), unsigned(MB_ICONINFORMATION));
            }
        }
        // Leaving the scope closes the connection whatever happened inside.
        QVERIFY(!g_pConnection->IsOpen());
        if (localOpens) {
            // The next command works on the local database without a word.
            ScopedConnection again;
            QVERIFY(again.IsOpen());
            // The fall-back holds for later commands: opening again adds no box.
            QCOMPARE(messages.Count(), 2);
        }
    }

    void copyFromCdKeepsAnExistingCopy_data()
    {
        // The copy is the owner's alone, whatever mode the disc gives.
        QTest::addColumn<int>("modeOnCd");
        QTest::newRow("read-only") << 0444;
        QTest::newRow("readable by all") << 0644;
        QTest::newRow("with execute bits") << 0755;
    }

    void copyFromCdKeepsAnExistingCopy()
    {
        QFETCH(int, modeOnCd);
        QTemporaryDir cd, home;
        const QString cdDir = cd.path() + '/';
        const QString target = home.path() + "/copy/";
        // KORVAL_CD_COPY_DIR chooses where the copy is made.
        qputenv("KORVAL_CD_COPY_DIR", target.toUtf8());
        QFile source(cdDir + "KORVAL.MDB");
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("from the cd");
        source.close();
        // The disc file gets the row's mode, whether read-only, readable by all or executable, so
        // the copy's mode can be shown not to follow it.
        QVERIFY(::chmod(QFile::encodeName(source.fileName()).constData(), mode_t(modeOnCd)) == 0);
        QVERIFY(QDir().mkpath(cdDir + "Report"));
        QFile templ(cdDir + "Report/rep1.txt");
        QVERIFY(templ.open(QIODevice::WriteOnly));
        templ.write("template");
        templ.close();

        // Not a CD-ROM: the folder stays.
        QCOMPARE(CopyDatabaseFromCd(cdDir), cdDir);

        // First run from the CD: a writable copy under the fixed name.
        QCOMPARE(CopyDatabaseFromCd(cdDir, true), target);
        QFile copy(target + "Korval.mdb");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("from the cd"));
        copy.close();
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(copy.fileName()).constData(), &st) == 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type. Only owner read and write may remain.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QVERIFY(QFile::exists(target + "Report/rep1.txt"));

        // Later runs keep the copy and what was entered into it.
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("bets entered");
        copy.close();
        // A later run finds the copy already there and leaves its contents untouched.
        QCOMPARE(CopyDatabaseFromCd(cdDir, true), target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("bets entered"));
        qunsetenv("KORVAL_CD_COPY_DIR");
    }

    // TestTcpConnect returns 1 when a TCP connection to the host and port succeeds and 0
    // otherwise. The first checks expect a server listening on port 3050 of this machine.
    void tcpConnectTest()
    {
        QCOMPARE(TestTcpConnect("127.0.0.1", 3050), 1);
        QCOMPARE(TestTcpConnect("localhost", 3050), 1);

        int closedPort;
        {
            QTcpServer server;
            // Port 0 lets the system choose a free port. Once the server goes out of scope that
            // port refuses connections, so the test gets 0.
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            closedPort = server.serverPort();
            QCOMPARE(TestTcpConnect("127.0.0.1", closedPort), 1);
        }
        QCOMPARE(TestTcpConnect("127.0.0.1", closedPort), 0);
        // A name that cannot resolve, and an empty host, both give 0.
        QCOMPARE(TestTcpConnect("no-such-host.invalid", 3050), 0);
        QCOMPARE(TestTcpConnect("", 3050), 0);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
