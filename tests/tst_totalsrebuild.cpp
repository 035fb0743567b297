// The number totals rebuilt, booked anew and laid off while four other
// computers enter bets into the same draw, each in a process of its own:
// on both engines no amount is lost, the rebuild and the lay-off never
// give up, and no line has to be typed again.
#include "betting/BetBook.h"
#include "betting/BetTransfer.h"
#include "betting/LayOff.h"
#include "core/DataAccess.h"
#include "core/SumTranRebuild.h"

#include "support/Fixture.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <memory>
#include <vector>

namespace {

QString Helper(const char* name)
{
    return QStringLiteral(KORVAL_BINARY_DIR "/tests/") + QLatin1String(name);
}

// The writers of a trial, told to stop and waited for however the trial
// ends: a check that fails early must not kill them in the middle of a
// server call and leave the server to clean up after them.
struct Writers {
    std::vector<std::unique_ptr<QProcess>> processes;
    ~Writers()
    {
        for (auto& p : processes)
            p->closeWriteChannel();
        for (auto& p : processes)
            p->waitForFinished(60000);
    }
};

}  // namespace

class TestTotalsRebuild : public QObject {
    Q_OBJECT
private slots:
    void nothingLostBesideEntry_data();
    void nothingLostBesideEntry();
    void waitsForALineUnderWay_data();
    void waitsForALineUnderWay();
};

void TestTotalsRebuild::nothingLostBesideEntry_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("beside");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const char* beside : {"recount", "layoff", "rebook"}) {
            const QByteArray name = (engine == TestDb::Sqlite ? "sqlite " : "firebird ") + QByteArray(beside);
            QTest::newRow(name.constData()) << engine << QString::fromLatin1(beside);
        }
}

// The writers enter lines until the rebuilds are over, so that the last
// rebuild runs beside entry too: a rebuild alone afterwards would mend
// what one beside entry lost.
void TestTotalsRebuild::nothingLostBesideEntry()
{
    QFETCH(int, engine);
    QFETCH(QString, beside);
    const int writers = 4, runs = 15, trials = 2;
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.Supplier(1, QStringLiteral("เจ้ามือหนึ่ง")).Limits(20, 20, 20, 10, 10, 10, 5, 5);
    f.ZeroTotals();
    int lines = 0;
    for (int trial = 1; trial <= trials; ++trial) {
        Writers running;
        auto& entry = running.processes;
        for (int w = 0; w < writers; ++w) {
            entry.push_back(std::make_unique<QProcess>());
            entry.back()->start(Helper("helper_betwriter"),
                                {QStringLiteral("--until-closed"), QStringLiteral("--pause=2"), db->ConnectionString(),
                                 f.Date(), QStringLiteral("PC%1-%2").arg(trial).arg(w), QStringLiteral("20000")});
            QVERIFY(entry.back()->waitForStarted());
        }
        QProcess rebuild;
        rebuild.start(Helper("helper_totalswriter"),
                      {db->ConnectionString(), f.Date(), beside, QString::number(runs), QStringLiteral("30")});
        QVERIFY(rebuild.waitForFinished(120000));
        for (auto& p : entry)
            p->closeWriteChannel();
        QStringList refused;
        for (auto& p : entry) {
            QVERIFY(p->waitForFinished(60000));
            const qsizetype committed = p->readAllStandardOutput().count("C ");
            QVERIFY(committed > 0);
            lines += int(committed);
            // A line the operator would have had to type again ends the writer.
            if (p->exitCode() != 0)
                refused << QString::fromUtf8(p->readAllStandardError());
        }
        const QString where = QStringLiteral("trial %1\n").arg(trial);
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), lines);
        // Booking anew drops the laid-off totals by design; nothing was laid off there.
        const QString mismatch = f.TotalsMismatch(beside != u"rebook");
        QVERIFY2(mismatch.isEmpty(), qPrintable(where + mismatch));
        const QByteArray told = rebuild.readAllStandardOutput();
        QVERIFY2(rebuild.exitCode() == 0, rebuild.readAllStandardError().constData());
        QVERIFY2(!told.contains("FAILED"), qPrintable(where + QString::fromUtf8(told)));
        QCOMPARE(told.count("OK "), runs);
        QVERIFY2(refused.isEmpty(), qPrintable(where + refused.join('\n')));
    }
    if (beside == u"layoff")
        QVERIFY(db->Scalar(QStringLiteral("select count(distinct sqorder) from cuttrans")).toInt() > 1);
}

void TestTotalsRebuild::waitsForALineUnderWay_data()
{
    nothingLostBesideEntry_data();
}

// Another computer has written a line and its totals and not yet committed
// them, and the totals are out of step (a round undone), so the work must
// write the row the line holds. It waits for the line instead of failing,
// and counts it.
void TestTotalsRebuild::waitsForALineUnderWay()
{
    QFETCH(int, engine);
    QFETCH(QString, beside);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.Supplier(1, QStringLiteral("เจ้ามือหนึ่ง")).Bet(1, 1, QStringLiteral("123"), 100, 20, 10);
    db->Exec(QStringLiteral("update sumtran set cuamnt=999 where trandt=%1 and digit='123'").arg(f.Date()));
    Connection entry;
    entry.Open(db->ConnectionString());
    BetBook book(entry, f.Date(), QStringLiteral("PC2"));
    const BetLine line{{QStringLiteral("PC2"), 1, 1, 1}, QStringLiteral("321"), {40, 0, 5}, 0};
    entry.BeginTrans();
    book.AddRow(line);
    book.BookTotals(line.digit, line.amounts);

    // The work runs on a connection of its own, as on another computer.
    QString failure;
    qint64 waited = 0;
    const QString connectionString = db->ConnectionString(), trandt = f.Date();
    std::unique_ptr<QThread> work(QThread::create([&] {
        QElapsedTimer took;
        took.start();
        try {
            Connection c;
            c.Open(connectionString);
            if (beside == u"recount") {
                RecountDrawTotals(c, c.Kind(), trandt);
            } else if (beside == u"rebook") {
                RebookTotalsFromLines(c, trandt);
            } else {
                std::vector<ExcessRow> rows{{QStringLiteral("123"), {10, 0, 0}}};
                WriteCutRound(c, trandt, rows, CutSlot{1, 100, {}});
            }
        } catch (const DbError& e) {
            failure = e.Description();
        }
        waited = took.elapsed();
    }));
    work->start();
    QTest::qSleep(400);
    entry.CommitTrans();
    QVERIFY(work->wait(30000));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(waited >= 300, qPrintable(QString::number(waited)));
    // The round adds to the laid-off total as it stands.
    if (beside == u"layoff")
        QCOMPARE(db->Scalar(QStringLiteral("select cuamnt from sumtran where digit='123'")).toDouble(), 1009.0);
    else
        QCOMPARE(f.TotalsMismatch(beside == u"recount"), QString());
    const QVariantList row = db->Query(QStringLiteral("select uamnt,tamnt from sumtran where digit='123'")).value(0);
    QCOMPARE(row.value(0).toDouble(), 100.0);
    QCOMPARE(row.value(1).toDouble(), 15.0);
}

QTEST_GUILESS_MAIN(TestTotalsRebuild)
#include "tst_totalsrebuild.moc"
