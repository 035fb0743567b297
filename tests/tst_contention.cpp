// Computers of one office booking the same numbers at once, each in a
// process of its own, on both engines: entry, a computer correcting and
// removing its lines, slips imported (three at once too), with and without
// a totals rebuild beside them. No line or slip is refused, every line
// reported is stored once (a slip whole), and the totals equal a recount.
#include "core/DataAccess.h"

#include "support/Fixture.h"
#include "support/TestDb.h"

#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <memory>
#include <vector>

namespace {

QString Helper(const char* name)
{
    return QStringLiteral(KORVAL_BINARY_DIR "/tests/") + QLatin1String(name);
}

struct Computer {
    QString oprno;
    QString kind;  // add, correct, import
    std::unique_ptr<QProcess> process;
    QByteArray out;
};

// Told to stop and waited for however the trial ends, so that none is
// killed in the middle of a server call.
struct Office {
    std::vector<Computer> computers;
    ~Office()
    {
        for (Computer& c : computers)
            c.process->closeWriteChannel();
        for (Computer& c : computers)
            c.process->waitForFinished(60000);
    }
    void Start(const QString& kind, const QString& oprno, const TestDb& db, const QString& trandt)
    {
        Computer c{oprno, kind, std::make_unique<QProcess>(), {}};
        if (kind == u"add")
            c.process->start(Helper("helper_betwriter"),
                             {QStringLiteral("--until-closed"), QStringLiteral("--pause=2"), db.ConnectionString(),
                              trandt, oprno, QStringLiteral("20000")});
        else
            c.process->start(Helper("helper_contender"),
                             {kind, db.ConnectionString(), trandt, oprno, QStringLiteral("20000")});
        computers.push_back(std::move(c));
    }
};

}  // namespace

class TestContention : public QObject {
    Q_OBJECT
private slots:
    void nothingRefusedNothingTwice_data();
    void nothingRefusedNothingTwice();
};

void TestContention::nothingRefusedNothingTwice_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("adders");
    QTest::addColumn<int>("correctors");
    QTest::addColumn<int>("importers");
    QTest::addColumn<bool>("rebuild");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const QByteArray e = engine == TestDb::Sqlite ? "sqlite " : "firebird ";
        QTest::newRow(e + "entry, correction, import") << engine << 2 << 1 << 1 << false;
        QTest::newRow(e + "the same beside a rebuild") << engine << 2 << 1 << 1 << true;
        QTest::newRow(e + "three imports") << engine << 0 << 0 << 3 << false;
        QTest::newRow(e + "two imports beside a rebuild") << engine << 0 << 0 << 2 << true;
    }
}

void TestContention::nothingRefusedNothingTwice()
{
    QFETCH(int, engine);
    QFETCH(int, adders);
    QFETCH(int, correctors);
    QFETCH(int, importers);
    QFETCH(bool, rebuild);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย")).Customer(2, QStringLiteral("สมหญิง")).Customer(3, QStringLiteral("ลุงดำ"));
    f.ZeroTotals();
    {
        Office office;
        for (int i = 0; i < adders; ++i)
            office.Start(QStringLiteral("add"), QStringLiteral("ADD%1").arg(i), *db, f.Date());
        for (int i = 0; i < correctors; ++i)
            office.Start(QStringLiteral("correct"), QStringLiteral("FIX%1").arg(i), *db, f.Date());
        for (int i = 0; i < importers; ++i)
            office.Start(QStringLiteral("import"), QStringLiteral("IMP%1").arg(i), *db, f.Date());
        for (Computer& c : office.computers)
            QVERIFY(c.process->waitForStarted());
        const int runs = 10;
        if (rebuild) {
            QProcess work;
            work.start(Helper("helper_totalswriter"), {db->ConnectionString(), f.Date(), QStringLiteral("recount"),
                                                       QString::number(runs), QStringLiteral("200")});
            QVERIFY(work.waitForFinished(120000));
            const QByteArray told = work.readAllStandardOutput();
            QVERIFY2(work.exitCode() == 0, work.readAllStandardError().constData());
            QVERIFY2(!told.contains("FAILED"), told.constData());
            QCOMPARE(told.count("OK "), runs);
        } else {
            QTest::qWait(5000);
        }
        for (Computer& c : office.computers)
            c.process->closeWriteChannel();
        for (Computer& c : office.computers) {
            QVERIFY(c.process->waitForFinished(60000));
            c.out = c.process->readAllStandardOutput();
            const QByteArray refused = c.process->readAllStandardError();
            QVERIFY2(c.process->exitCode() == 0 && refused.isEmpty(),
                     qPrintable(c.oprno + QStringLiteral(" refused: ") + QString::fromUtf8(refused)));
        }

        // What each computer was told is stored, and nothing else.
        for (const Computer& c : office.computers) {
            QMap<int, QString> expected;  // sqorder (lines) or poyno (slips) -> digit or line count
            for (const QByteArray& line : c.out.split('\n')) {
                const QList<QByteArray> w = line.split(' ');
                if (w[0] == "C")
                    expected[w[1].toInt()] = QString();
                else if (w[0] == "U")
                    expected[w[1].toInt()] = QString::fromLatin1(w[2]);
                else if (w[0] == "R")
                    expected.remove(w[1].toInt());
                else if (w[0] == "S")
                    expected[w[1].toInt()] = QString::fromLatin1(w[2]);
            }
            QVERIFY2(!expected.isEmpty() || c.kind == u"correct", qPrintable(c.oprno + QStringLiteral(" did nothing")));
            QMap<int, QString> stored;
            if (c.kind == u"import") {
                for (const QVariantList& r :
                     db->Query(QStringLiteral("select poyno,count(*) from trans where oprno='%1' group by poyno")
                                   .arg(c.oprno)))
                    stored[r[0].toInt()] = r[1].toString();
            } else {
                for (const QVariantList& r :
                     db->Query(QStringLiteral("select sqorder,digit from trans where oprno='%1'").arg(c.oprno)))
                    stored[r[0].toInt()] = c.kind == u"correct" ? r[1].toString().trimmed() : QString();
                QCOMPARE(
                    db->Scalar(
                          QStringLiteral("select count(distinct sqorder) from trans where oprno='%1'").arg(c.oprno))
                        .toInt(),
                    db->Scalar(QStringLiteral("select count(*) from trans where oprno='%1'").arg(c.oprno)).toInt());
            }
            QCOMPARE(stored, expected);
        }
    }
    QCOMPARE(f.TotalsMismatch(true), QString());
}

QTEST_GUILESS_MAIN(TestContention)
#include "tst_contention.moc"
