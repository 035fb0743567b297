// Computers of one office booking the same numbers at once, each in a
// process of its own, on both engines: entry, a computer correcting and
// removing its lines, slips imported (three at once too), with and without
// a totals rebuild beside them. No line or slip is refused, every line
// reported is stored once (a slip whole), and the totals equal a recount.
// Computers correcting, removing and putting back the same lines keep the
// totals exact, and a line removed by another computer while it is being
// corrected or removed is told as gone.
#include "betting/BetBook.h"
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
    void sameLinesStayTotalled_data();
    void sameLinesStayTotalled();
    void lineRemovedMeanwhileIsGone_data();
    void lineRemovedMeanwhileIsGone();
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

void TestContention::sameLinesStayTotalled_data()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("sqlite") << int(TestDb::Sqlite);
    QTest::newRow("firebird") << int(TestDb::Firebird);
}

// Four computers correct, remove (a line or a whole slip) and put back the
// same twenty lines for a few seconds, three times: after every trial each
// number's totals equal a recount of its lines, none below zero, and no
// computer was refused.
void TestContention::sameLinesStayTotalled()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย")).Customer(2, QStringLiteral("สมหญิง"));
    f.ZeroTotals();
    const char* const numbers[] = {"123", "321", "12", "21", "5", "4321", "213", "99"};
    for (int i = 0; i < 20; ++i)
        f.Bet(1 + i % 2, 1 + (i / 2) % 2, QString::fromLatin1(numbers[i % 8]), 10 + i, i % 4, 2.5 * (i % 3), 0,
              QStringLiteral("BASE"));
    for (int trial = 1; trial <= 3; ++trial) {
        QByteArray done = "\n";
        {
            Office office;
            for (int i = 0; i < 4; ++i) {
                Computer c{QStringLiteral("PC%1").arg(i), QStringLiteral("share"), std::make_unique<QProcess>(), {}};
                c.process->start(Helper("helper_contender"), {QStringLiteral("share"), db->ConnectionString(), f.Date(),
                                                              c.oprno, QStringLiteral("1000"), QStringLiteral("20")});
                office.computers.push_back(std::move(c));
            }
            for (Computer& c : office.computers)
                QVERIFY(c.process->waitForStarted());
            QTest::qWait(2500);
            for (Computer& c : office.computers)
                c.process->closeWriteChannel();
            for (Computer& c : office.computers) {
                // One that did all its work already has ended.
                QVERIFY(c.process->state() == QProcess::NotRunning || c.process->waitForFinished(60000));
                c.out = c.process->readAllStandardOutput();
                const QByteArray refused = c.process->readAllStandardError();
                QVERIFY2(
                    c.process->exitStatus() == QProcess::NormalExit && c.process->exitCode() == 0 && refused.isEmpty(),
                    qPrintable(QStringLiteral("trial %1, %2 refused: ").arg(trial).arg(c.oprno)
                               + QString::fromUtf8(refused)));
                done += c.out;
            }
        }
        // The computers did meet on the same lines.
        QVERIFY2(done.contains("\nU ") && done.contains("\nR "), done.constData());
        QCOMPARE(f.TotalsMismatch(), QString());
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran where trandt=%1 and "
                                           "(uamnt < 0 or lamnt < 0 or tamnt < 0)")
                                .arg(f.Date()))
                     .toInt(),
                 0);
    }
}

void TestContention::lineRemovedMeanwhileIsGone_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("work");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const QByteArray e = engine == TestDb::Sqlite ? "sqlite " : "firebird ";
        for (const char* work : {"correction", "removal", "slip removal"})
            QTest::newRow(e + work) << engine << QString::fromLatin1(work);
    }
}

// Another computer removes a line and has not yet committed when this one
// corrects or removes it: once the removal commits, the line is told as
// gone (nothing stored, nothing subtracted twice), never as the engine's error.
void TestContention::lineRemovedMeanwhileIsGone()
{
    QFETCH(int, engine);
    QFETCH(QString, work);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"));
    f.ZeroTotals();
    f.Bet(1, 1, QStringLiteral("123"), 10, 5, 2.5).Bet(1, 2, QStringLiteral("321"), 7, 0, 1);
    const BetLineKey key{QStringLiteral("PC1"), 1, 1, 1};
    QProcess other;
    other.start(Helper("helper_contender"),
                {QStringLiteral("remove-held"), db->ConnectionString(), f.Date(), key.oprno, QString::number(key.cusno),
                 QString::number(key.poyno), QString::number(key.sqorder), QStringLiteral("700")});
    QVERIFY(other.waitForReadyRead(30000));
    QCOMPARE(other.readLine(), QByteArray("HELD\n"));

    Connection connection;
    connection.Open(db->ConnectionString());
    BetBook book(connection, f.Date(), QStringLiteral("PC1"));
    QString outcome;
    try {
        if (work == u"correction")
            outcome = book.Update({key, QStringLiteral("555"), {20, 0, 0}, 0}) ? QStringLiteral("stored")
                                                                               : QStringLiteral("gone");
        else if (work == u"removal")
            outcome = book.Remove(key) ? QStringLiteral("removed") : QStringLiteral("gone");
        else
            outcome = QStringLiteral("%1 removed").arg(book.RemoveSlip(key.cusno, key.poyno));
    } catch (const DbError& e) {
        outcome = e.Description();
    }
    QVERIFY(other.waitForFinished(30000));
    QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
    QCOMPARE(outcome, work == u"slip removal" ? QStringLiteral("0 removed") : QStringLiteral("gone"));
    QCOMPARE(f.TransRowsText(), QStringLiteral("321:7/0/1@0"));
    QCOMPARE(f.TotalsMismatch(), QString());
}

QTEST_GUILESS_MAIN(TestContention)
#include "tst_contention.moc"
