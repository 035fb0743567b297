/*
 * Checks how database failures reach the user through message boxes and the logon outcome.
 * ShowDatabaseError is fed a hand-made DbError and a real duplicate-key error raised by each
 * engine; MessageScript records the boxes so their text, caption and type can be compared.
 * EvaluateLogon is then run with a configured and a local connection that both fail, and the
 * message it returns must name the reason. Finally g_pConnection is opened and closed to show the
 * earlier reason is dropped.
 */
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Logon.h"
#include "core/MessageBox.h"

#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QTest>

namespace {
// Expected first paragraph of the box for a duplicate key; the engine text follows after one blank
// line.
const QString kDuplicateAdvice = QStringLiteral("ข้อมูลนี้มีอยู่ในระบบแล้ว กรุณาตรวจสอบแล้วป้อนใหม่");
const QString kConflictAdvice = QStringLiteral("ข้อมูลนี้กำลังถูกใช้จากเครื่องอื่น กรุณารอสักครู่แล้วลองใหม่อีกครั้ง");
// Opening words of the logon message when neither connection opens; the specific reason comes
// after them.
const QString kCannotConnect = QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้");
}  // namespace

// The one box for database errors, and what a command says when it runs
// without the connection it could not open.
class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    void foreseenReasonsSayWhatToDo_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("advice");
        QTest::newRow("duplicate") << int(DbError::Reason::Duplicate) << kDuplicateAdvice;
        QTest::newRow("conflict") << int(DbError::Reason::Conflict) << kConflictAdvice;
        // An empty advice marks the case where the box must hold the engine text alone.
        QTest::newRow("unforeseen") << int(DbError::Reason::Other) << QString();
    }
    // Thai advice first where the reason is known; the engine's text stays
    // below it, and alone where nobody foresaw the error.
    void foreseenReasonsSayWhatToDo()
    {
        QFETCH(int, reason);
        QFETCH(QString, advice);
        MessageScript messages;
        ShowDatabaseError(
            DbError(QStringLiteral("engine text"), QStringLiteral("engine message"), DbError::Reason(reason)), MB_OK);
        QCOMPARE(messages.Count(), 1);
        const MessageRequest& box = messages.Shown().at(0);
        // For Duplicate the expected text is kDuplicateAdvice, two newlines, then "engine text";
        // the DbError's second argument becomes the caption, and the button flags pass through
        // unchanged as the box type.
        QCOMPARE(box.text, advice.isEmpty() ? QStringLiteral("engine text") : advice + "\n\nengine text");
        QCOMPARE(box.caption, QStringLiteral("engine message"));
        QCOMPARE(box.type, unsigned(MB_OK));
    }

    void duplicateFromTheEngine_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void duplicateFromTheEngine()
    {
        QFETCH(int, engine);
        auto db = TestDb::CreateForApp(engine);
        QVERIFY(db);
        Connection connection;
        connection.Open(db->ConnectionString());
        connection.Execute(QStringLiteral("insert into customer (cusno,cusname) values (1,'a')"));
        try {
            // Reuses cusno 1, so the engine must reject this insert; reaching the QFAIL means the
            // table accepted a second row with that number.
            connection.Execute(QStringLiteral("insert into customer (cusno,cusname) values (1,'b')"));
            QFAIL("the second row with number 1 was taken");
        } catch (const DbError& e) {
            QVERIFY(e.IsDuplicate());
            MessageScript messages;
            ShowDatabaseError(e, MB_OK);
            QVERIFY(messages.Shown().at(0).text.startsWith(kDuplicateAdvice + "\n\n"));
            // The engine's own description must close the box, after the advice.
            QVERIFY(messages.Shown().at(0).text.endsWith(e.Description()));
        }
    }

    void noConnectionTellsWhy_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file missing") << QStringLiteral(
            "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Password=;Data Source=%1missing.mdb")
                                      << QStringLiteral("missing.mdb");
        QTest::newRow("firebird server unreachable")
            << QStringLiteral("Provider=SIBPROvider.2;Password=s3cret;User ID=korval;Data Source=127.0.0.1/3051:korval")
            << QStringLiteral("127.0.0.1");
    }
    // Neither the configured nor the local database opens: the logon that
    // follows tells the reason in Thai, not a bare "Database error".
    void noConnectionTellsWhy()
    {
        QFETCH(QString, local);
        QFETCH(QString, reason);
        auto db = TestDb::CreateForApp(TestDb::Sqlite);
        QVERIFY(db);
        theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("LocalConnection"),
                              QString(local).replace(QLatin1String("%1"), theApp.m_strAppDir));
        // The configured connection names a Firebird server the test expects not to open, so logon
        // has to fall back to the local one, which fails as well.
        theApp.m_strConnection = QStringLiteral("Provider=SIBPROvider.2;Data Source=127.0.0.1/3051:korval");
        theApp.m_nDbKind = DbFirebird;

        MessageScript messages;
        const LogonOutcome outcome = EvaluateLogon(QStringLiteral("somchai"), QStringLiteral("pw"));
        QCOMPARE(outcome.result, LogonResult::DatabaseError);
        QVERIFY2(outcome.message.startsWith(kCannotConnect), qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(reason), qPrintable(outcome.message));
        // A failed logon must leave the shared connection closed.
        QVERIFY(!g_pConnection->IsOpen());

        // A connection that opens again forgets the old reason.
        g_pConnection->Open(db->ConnectionString());
        // Closing after a successful open lets the query below check that a closed connection
        // reports that it was never opened, not the earlier connect failure.
        g_pConnection->Close();
        try {
            Recordset rs;
            rs.Open(QStringLiteral("select count(*) from opr"), g_pConnection);
            QFAIL("a closed connection answered");
        } catch (const DbError& e) {
            QCOMPARE(e.ErrorMessage(), QStringLiteral("ยังไม่ได้เปิดการติดต่อฐานข้อมูล"));
        }
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
