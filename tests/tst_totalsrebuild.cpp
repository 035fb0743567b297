// The number totals rebuilt, booked anew and laid off while four other
// computers enter bets into the same draw, each in a process of its own:
// on both engines no amount is lost, the rebuild and the lay-off never
// give up, and no line has to be typed again.
#include "core/DataAccess.h"

#include "support/Fixture.h"
#include "support/TestDb.h"

#include <QProcess>
#include <QTest>
#include <memory>
#include <vector>

namespace {

QString Helper(const char* name)
{
    return QStringLiteral(KORVAL_BINARY_DIR "/tests/") + QLatin1String(name);
}

}  // namespace

class TestTotalsRebuild : public QObject {
    Q_OBJECT
private slots:
    void nothingLostBesideEntry_data();
    void nothingLostBesideEntry();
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
        std::vector<std::unique_ptr<QProcess>> entry;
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

QTEST_GUILESS_MAIN(TestTotalsRebuild)
#include "tst_totalsrebuild.moc"
