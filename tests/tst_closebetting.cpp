// Closing and reopening betting for a draw: the toggle on each stored
// state, a toggle that fails and changes nothing, and two computers
// toggling the same draw at once, on the file and on the server.
#include "betting/BetBook.h"
#include "betting/CloseBetting.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"

#include "support/Fixture.h"
#include "support/TestDb.h"

#include <QProcess>
#include <QTest>

namespace {

// The stored status, "<none>" without a row.
QString Stored(TestDb& db)
{
    const QList<QVariantList> rows = db.Query(QStringLiteral("SELECT closed FROM tclosed"));
    if (rows.isEmpty())
        return QStringLiteral("<none>");
    return rows[0][0].isNull() ? QStringLiteral("<null>") : rows[0][0].toString().trimmed();
}

void AddEngineAndStatusRows(const QList<std::tuple<const char*, const char*, bool, const char*>>& cases)
{
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const auto& [name, before, closed, after] : cases)
            QTest::addRow("%s, %s", engine == TestDb::Sqlite ? "sqlite" : "firebird", name)
                << engine << QString::fromUtf8(before) << closed << QString::fromUtf8(after);
}

}  // namespace

class TestCloseBetting : public QObject {
    Q_OBJECT
private slots:
    void togglesTheStoredState_data();
    void togglesTheStoredState();
    void failedToggleChangesNothing_data();
    void failedToggleChangesNothing();
    void twoComputersTakeTurns_data();
    void twoComputersTakeTurns();
};

void TestCloseBetting::togglesTheStoredState_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("before");  // the status stored; "<none>" no row
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("after");
    AddEngineAndStatusRows({{"no row closes", "<none>", true, "Y"},
                            {"open closes", "N", true, "Y"},
                            {"closed reopens", "Y", false, "N"},
                            {"any other status closes", "X", true, "Y"}});
}

void TestCloseBetting::togglesTheStoredState()
{
    QFETCH(int, engine);
    QFETCH(QString, before);
    QFETCH(bool, closed);
    QFETCH(QString, after);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    if (before != QLatin1String("<none>"))
        db->Exec(QStringLiteral("INSERT INTO tclosed(trandt,closed) VALUES(%1,'%2')").arg(f.Date(), before));
    // Another draw's flag is not touched.
    const QString other = FormatDateLiteral(QDate(2020, 1, 16), db->Kind());
    db->Exec(QStringLiteral("INSERT INTO tclosed(trandt,closed) VALUES(%1,'Y')").arg(other));
    Connection connection;
    connection.Open(db->ConnectionString());
    QCOMPARE(ToggleBetting(connection, f.Date()), closed);
    QCOMPARE(db->Scalar(QStringLiteral("SELECT closed FROM tclosed WHERE trandt=%1").arg(other)).toString(),
             QStringLiteral("Y"));
    db->Exec(QStringLiteral("DELETE FROM tclosed WHERE trandt=%1").arg(other));
    QCOMPARE(Stored(*db), after);
    QCOMPARE(BetBook(connection, f.Date(), QString()).IsBettingClosed(), closed);
}

void TestCloseBetting::failedToggleChangesNothing_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("arrange");
    QTest::addColumn<QString>("after");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        // Reads as open, but the insert meant for a draw without a row fails on it.
        QTest::addRow("%s, a row without a status", name)
            << engine << QStringLiteral("INSERT INTO tclosed(trandt,closed) VALUES(%1,NULL)") << "<null>";
        QTest::addRow("%s, no table", name) << engine << QStringLiteral("DROP TABLE tclosed") << "";
    }
}

// The caller hears of the failure, and nothing is written.
void TestCloseBetting::failedToggleChangesNothing()
{
    QFETCH(int, engine);
    QFETCH(QString, arrange);
    QFETCH(QString, after);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    db->Exec(arrange.replace(QStringLiteral("%1"), f.Date()));
    Connection connection;
    connection.Open(db->ConnectionString());
    QVERIFY_THROWS_EXCEPTION(DbError, ToggleBetting(connection, f.Date()));
    QVERIFY(!connection.InTransaction());
    if (!after.isEmpty())
        QCOMPARE(Stored(*db), after);
}

void TestCloseBetting::twoComputersTakeTurns_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("stored");  // an open row at the start, else none
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        QTest::addRow("%s, no row yet", name) << engine << false;
        QTest::addRow("%s, stored open", name) << engine << true;
    }
}

// Two computers toggling the same draw at once: each toggle works on what
// the one before it left, so together they toggle as often as they were
// asked to, and every state one of them reported was stored in its turn.
void TestCloseBetting::twoComputersTakeTurns()
{
    QFETCH(int, engine);
    QFETCH(bool, stored);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    if (stored)
        db->Exec(QStringLiteral("INSERT INTO tclosed(trandt,closed) VALUES(%1,'N')").arg(f.Date()));
    const int toggles = 200;
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        p->start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_bettingtoggle"),
                 {db->ConnectionString(), f.Date(), QString::number(toggles)});
        QVERIFY(p->waitForReadyRead(60000));
        QCOMPARE(p->readLine(), QByteArray("ready\n"));
    }
    for (QProcess* p : {&a, &b}) {
        p->write("go\n");
        QVERIFY(p->waitForBytesWritten(10000));
    }
    QString states;
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(180000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        const QString out = QString::fromLatin1(p->readAllStandardOutput()).remove(u'\n');
        QCOMPARE(out.size(), toggles);
        states += out;
    }
    // From open, the toggles in turn leave Y, N, Y, N, ...: as many
    // closings as reopenings, and open after an even number of them.
    QCOMPARE(states.count(u'Y'), toggles);
    QCOMPARE(states.count(u'N'), toggles);
    QCOMPARE(Stored(*db), QStringLiteral("N"));
    QCOMPARE(db->Scalar(QStringLiteral("SELECT COUNT(*) FROM tclosed")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestCloseBetting)
#include "tst_closebetting.moc"
