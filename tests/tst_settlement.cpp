// The winnings run on real databases: each winning rule, the reduced
// payouts and the truncation, rerunning, the one transaction, and whole
// draws settled against figures worked out by hand.
#include "core/App.h"
#include "core/DataAccess.h"
#include "settlement/SettlementRun.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QTest>
#include <limits>
#include <map>

namespace {

// Base draw date for the case tables. betLine adds its case index (from 0) and layOffRow adds an
// index starting at 100, so every case settles a date of its own in the shared database and never
// reads another case's rows.
const QDate kFirstCaseDate(2005, 2, 1);

// Expected figures of one winner row, in the column order WinnerRows reads after cusno, poyno and
// digit: the three stakes, then the three payouts.
struct Won {
    double uamnt, lamnt, tamnt, amnt1, amnt2, amnt3;
};
using Rows = QList<QVariantList>;

// Gives every entry of the pay table the same rate, so a stake pays the same multiple whatever
// kind of line it is. For example, rate 70 and stake 10 give the 700 of "two upper at rate 70".
PartyRates AllRates(int rate)
{
    PartyRates r;
    for (int& pay : r.pay)
        pay = rate;
    return r;
}

// Packs the six figures as doubles in the same order as Numbers(row.mid(3)), so a whole row
// compares with one QCOMPARE.
QVariantList Expect(const Won& w)
{
    return {w.uamnt, w.lamnt, w.tamnt, w.amnt1, w.amnt2, w.amnt3};
}

// Converts every cell to double. The comparison then does not depend on which QVariant type each
// engine's driver returned for a column.
QVariantList Numbers(const QVariantList& row)
{
    QVariantList out;
    for (const QVariant& v : row)
        out << v.toDouble();
    return out;
}

// Opens the program's connection on the database and settles the draw.
bool Settle(TestDb& db, const QString& literal, WinnerTotals& totals, const DrawResult* result = nullptr)
{
    // The program's connection must be pointed at this test database before OpenConnection, since
    // the run works only through g_pConnection.
    db.UseAsAppDatabase();
    theApp.OpenConnection();
    DrawResult stored;
    // With no result given, the draw saved for the date is loaded through the program's own
    // loader. `stored` lives until the run returns, so the pointer stays valid.
    if (!result) {
        LoadDrawResult(*g_pConnection, literal, stored);
        result = &stored;
    }
    // The reduced payouts of the same date are read before the run starts and handed to it with
    // the result.
    SettlementRun run(*result, SettlementRun::LoadReducedPayList(*g_pConnection, literal));
    bool settled = false;
    // On any exception the connection is closed before rethrowing. The next Settle or a later test
    // then opens a fresh one, and the refusal tests still see the DbError.
    try {
        settled = run.Run(*g_pConnection, literal, 1, totals);
    } catch (...) {
        theApp.CloseConnection();
        throw;
    }
    // Passes on Run's answer. rerunGivesTheSameRows shows it is false for a date with no lines.
    theApp.CloseConnection();
    return settled;
}

// Ordered on every key and stake column. Two runs, or two engines, then give the rows in the same
// order even when two lines share a customer, slip and number.
Rows WinnerRows(TestDb& db, const QString& literal)
{
    return db.Query(QStringLiteral("select cusno,poyno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3 from winner "
                                   "where trandt=%1 order by cusno,poyno,digit,uamnt,lamnt,tamnt")
                        .arg(literal));
}

// sqorder is the round that Cut takes as its first argument; layOffRow checks it in column 8.
Rows CutWinnerRows(TestDb& db, const QString& literal)
{
    return db.Query(QStringLiteral("select cusno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3,sqorder from cutwinner "
                                   "where trandt=%1 order by cusno,sqorder,digit")
                        .arg(literal));
}

// One row per draw date. Its six figures match the WinnerTotals fields allamnt, allpct, cutamnt,
// cutpct, allwin and cutwin, in that order.
Rows SummaryRows(TestDb& db, const QString& literal)
{
    return db.Query(
        QStringLiteral("select allamnt,allpct,cutamnt,cutpct,allwin,cutwin from summary where trandt=%1").arg(literal));
}

}  // namespace

// Settles draws through SettlementRun on both SQLite and Firebird. The case tables share one
// database per engine, while the tests that rerun or break a run each create their own.
class TestSettlement : public QObject {
    Q_OBJECT

private:
    // One database per engine for the tables of cases: each case settles
    // a draw date of its own.
    std::map<int, std::unique_ptr<TestDb>> m_shared;
    // Rows each sample draw gave on the first engine, for the second.
    QMap<QDate, QStringList> m_firstEngineRows;

    // Creates the engine's database on first use and keeps it until cleanupTestCase. The tables of
    // cases then pay for one database per engine, not one per row.
    TestDb& Shared(int engine)
    {
        auto& db = m_shared[engine];
        if (!db)
            db = TestDb::Create(TestDb::Engine(engine));
        return *db;
    }

    // The first prize 123456, two-digit prize 45, lower prizes 111 to 444.
    static void AddBetCase(const char* name, const QString& digit, int flag, double a1, double a2, double a3, int rate,
                           const QString& reduced, double reducedAmount, const QVariantList& expected)
    {
        // Counts the cases added so far, not the data rows. The SQLite and Firebird rows of one
        // case get the same index, so they use the same date and customer number, each in its own
        // database.
        static int index = 0;
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            QTest::addRow("%s/%s", engine == TestDb::Sqlite ? "sqlite" : "firebird", name)
                << engine << index << digit << flag << a1 << a2 << a3 << rate << reduced << reducedAmount << expected;
        }
        ++index;
    }

private slots:
    // If a test stopped while the program's connection was still open, it is closed here. The next
    // test's OpenConnection then starts from a closed connection.
    void cleanup()
    {
        if (g_pConnection->IsOpen())
            theApp.CloseConnection();
    }
    // Drops the shared databases once all tests have run.
    void cleanupTestCase() { m_shared.clear(); }

    // Every rule of a bet line, one line per draw; expected the winner row's
    // stakes and payouts, or no row.
    void betLine_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<int>("flag");
        QTest::addColumn<double>("a1");
        QTest::addColumn<double>("a2");
        QTest::addColumn<double>("a3");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("reduced");
        QTest::addColumn<double>("reducedAmount");
        QTest::addColumn<QVariantList>("expected");
        // An empty expectation means the line must produce no winner row and add nothing to
        // allwin.
        const QVariantList none;
        // running numbers
        AddBetCase("run upper anywhere in last three", "5", 0, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        // The draw's last three are 456. Flag 2 wins because 5 sits in the tens place; with flag 1
        // the units place holds 6, so the next case loses.
        AddBetCase("run upper tens position", "5", 2, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        AddBetCase("run upper units position loses", "5", 1, 10, 0, 0, 1, {}, 0, none);
        // Flag 6 looks at the first position of 123456, which holds the 1; with flag 0 the 1 is
        // not among 4, 5, 6.
        AddBetCase("run upper first position", "1", 6, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        AddBetCase("run upper not in last three", "1", 0, 10, 0, 0, 1, {}, 0, none);
        AddBetCase("run lower in two-digit prize", "4", 0, 0, 10, 0, 1, {}, 0, Expect({0, 10, 0, 0, 10, 0}));
        // Rate 3 on both parts: stakes 10 and 20 pay 30 and 60 in one row.
        AddBetCase("run both parts", "5", 0, 10, 20, 0, 3, {}, 0, Expect({10, 20, 0, 30, 60, 0}));
        // two digits
        AddBetCase("two upper last two", "56", 0, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        // With flag 1, two digits win on the first two (12) or on the third and fourth (34) of
        // 123456, but not on the last two.
        AddBetCase("two head first two", "12", 1, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        AddBetCase("two head third and fourth", "34", 1, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        AddBetCase("two head on last two loses", "56", 1, 10, 0, 0, 1, {}, 0, none);
        AddBetCase("two other flag has no upper", "56", 2, 10, 0, 0, 1, {}, 0, none);
        AddBetCase("two lower", "45", 0, 0, 10, 0, 1, {}, 0, Expect({0, 10, 0, 0, 10, 0}));
        // 65 is the last two, 56, reversed. 55 loses because 56 holds only one 5.
        AddBetCase("two tod", "65", 0, 0, 0, 10, 1, {}, 0, Expect({0, 0, 10, 0, 0, 10}));
        AddBetCase("two tod doubled digit loses", "55", 0, 0, 0, 10, 1, {}, 0, none);
        AddBetCase("two upper at rate 70", "56", 0, 10, 0, 0, 70, {}, 0, Expect({10, 0, 0, 700, 0, 0}));
        // three digits
        AddBetCase("three upper last three", "456", 0, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        AddBetCase("three head first three", "123", 1, 10, 0, 0, 1, {}, 0, Expect({10, 0, 0, 10, 0, 0}));
        // 333 is one of the four lower prizes 111 to 444, so only the lower stake pays.
        AddBetCase("three lower prize", "333", 0, 0, 10, 0, 1, {}, 0, Expect({0, 10, 0, 0, 10, 0}));
        // 654 and 321 are orderings of the last three 456 and, with flag 1, of the first three
        // 123.
        AddBetCase("three tod on last three", "654", 0, 0, 0, 10, 1, {}, 0, Expect({0, 0, 10, 0, 0, 10}));
        AddBetCase("three tod on first three", "321", 1, 0, 0, 10, 1, {}, 0, Expect({0, 0, 10, 0, 0, 10}));
        // Flag 2 on three digits pays neither upper nor tod, but the lower stake on 333 still
        // wins.
        AddBetCase("three other flag no upper or tod", "456", 2, 10, 10, 10, 1, {}, 0, none);
        AddBetCase("three other flag still wins lower", "333", 2, 0, 10, 0, 1, {}, 0, Expect({0, 10, 0, 0, 10, 0}));
        // four and five digits: the stake is booked as tod
        AddBetCase("four digits tod", "4567", 0, 10, 0, 0, 1, {}, 0, Expect({0, 0, 10, 0, 0, 10}));
        // Four- and five-digit lines win when they hold the digits of the last three. 90465 holds
        // 4, 6 and 5 and pays 10 x 7 = 70, booked as tod although the stake was given as upper.
        // 4578 lacks the 6 and loses.
        AddBetCase("five digits tod", "90465", 0, 10, 0, 0, 7, {}, 0, Expect({0, 0, 10, 0, 0, 70}));
        AddBetCase("four digits missing one", "4578", 0, 10, 0, 0, 1, {}, 0, none);
        // reduced payouts
        AddBetCase("reduced fraction", "56", 0, 10, 0, 0, 70, "56", 0.5, Expect({10, 0, 0, 350, 0, 0}));
        // 0.5 acts as a fraction of the rate: 10 x 70 x 0.5 = 350. 40 and 90 replace the rate: 10
        // x 40 = 400 and 10 x 90 = 900, even where the new rate is higher than the customer's.
        AddBetCase("reduced rate below normal", "56", 0, 10, 0, 0, 70, "56", 40, Expect({10, 0, 0, 400, 0, 0}));
        AddBetCase("reduced rate above normal", "56", 0, 10, 0, 0, 70, "56", 90, Expect({10, 0, 0, 900, 0, 0}));
        AddBetCase("reduced sorted applies to tod", "321", 1, 0, 0, 10, 100, "123", 0.5, Expect({0, 0, 10, 0, 0, 500}));
        AddBetCase("reduced sorted not to upper", "456", 0, 10, 0, 0, 100, "654", 0.5, Expect({10, 0, 0, 1000, 0, 0}));
        // 0.7 in single precision is just below 0.7. 10 x 100 x 0.7f is then a little under 700
        // and is truncated to 699.
        AddBetCase("reduced 0.7 in single precision", "56", 0, 10, 0, 0, 100, "56", 0.7, Expect({10, 0, 0, 699, 0, 0}));
        // whole baht
        AddBetCase("truncated to whole baht", "5", 0, 3.3, 0, 0, 3, {}, 0, Expect({3.3, 0, 0, 9, 0, 0}));
        // 3.3 x 3 = 9.9 is truncated to 9 in the case above. Here 100000 x 100000 = 1e10 lies past
        // the 32-bit range, and the full amount must still come back.
        AddBetCase("payout past 32 bits", "56", 0, 100000, 0, 0, 100000, {}, 0,
                   Expect({100000, 0, 0, 10000000000.0, 0, 0}));
    }
    void betLine()
    {
        QFETCH(int, engine);
        QFETCH(int, index);
        QFETCH(QString, digit);
        QFETCH(int, flag);
        QFETCH(double, a1);
        QFETCH(double, a2);
        QFETCH(double, a3);
        QFETCH(int, rate);
        QFETCH(QString, reduced);
        QFETCH(double, reducedAmount);
        QFETCH(QVariantList, expected);

        TestDb& db = Shared(engine);
        // Each case has its own date and customer (index + 1) in the shared database. Slip 7 is
        // checked again in the winner row.
        Fixture f(db, kFirstCaseDate.addDays(index));
        const int cusno = index + 1;
        f.Customer(cusno, QStringLiteral("ลูกค้า %1").arg(cusno), AllRates(rate));
        f.Result("123456", "45", "111", "222", "333", "444");
        if (!reduced.isEmpty())
            f.ReducedPay(reduced, reducedAmount);
        f.Bet(cusno, 7, digit, a1, a2, a3, flag);

        WinnerTotals totals;
        // Settle must return true, because the date has a line.
        QVERIFY(Settle(db, f.Date(), totals));
        const Rows rows = WinnerRows(db, f.Date());
        if (expected.isEmpty()) {
            QCOMPARE(rows.size(), 0);
            QCOMPARE(totals.allwin, 0.0);
            return;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), cusno);
        QCOMPARE(rows[0][1].toInt(), 7);
        QCOMPARE(rows[0][2].toString(), digit);
        // mid(3) skips cusno, poyno and digit, leaving the six amounts that Expect packs.
        QCOMPARE(Numbers(rows[0].mid(3)), expected);
        // allwin is the sum of the three payouts of the one row.
        QCOMPARE(totals.allwin, expected[3].toDouble() + expected[4].toDouble() + expected[5].toDouble());
    }

    // Lay-off rows at the supplier's own rates (the fixture's: thu 500, thl
    // 100, tht 90, twu 70, twl 70, twt 12, rnu 3, rnl 4); the flag is never
    // written, so a running number wins anywhere in the last three.
    void layOffRow_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("t");
        QTest::addColumn<QVariantList>("expected");
        struct Case {
            const char* name;
            const char* digit;
            double u, l, t;
            QVariantList expected;
        };
        // Worked at the supplier's rates against last three 456 and lower prizes 111 to 444.
        // Running 5 pays 10 x 3 = 30, and three tod 546 pays 10 x 90 = 900. On the last row the
        // lower part of 456 loses, so its stake shows as 0 beside the upper 5000 and tod 900.
        const Case cases[] = {
            {"running upper", "5", 10, 0, 0, Expect({10, 0, 0, 30, 0, 0})},
            {"running lower", "4", 0, 10, 0, Expect({0, 10, 0, 0, 40, 0})},
            {"two upper", "56", 10, 0, 0, Expect({10, 0, 0, 700, 0, 0})},
            {"two upper head does not count", "12", 10, 0, 0, {}},
            {"two lower", "45", 0, 10, 0, Expect({0, 10, 0, 0, 700, 0})},
            {"two tod", "65", 0, 0, 10, Expect({0, 0, 10, 0, 0, 120})},
            {"three upper", "456", 10, 0, 0, Expect({10, 0, 0, 5000, 0, 0})},
            {"three lower", "222", 0, 10, 0, Expect({0, 10, 0, 0, 1000, 0})},
            {"three tod", "546", 0, 0, 10, Expect({0, 0, 10, 0, 0, 900})},
            {"four digits at tod rate", "4567", 0, 0, 10, Expect({0, 0, 10, 0, 0, 900})},
            {"all parts of one row", "456", 10, 10, 10, Expect({10, 0, 10, 5000, 0, 900})},
        };
        // Starting at 100 keeps these dates and party numbers apart from betLine's, whose indexes
        // stay well below 100.
        int index = 100;
        for (const Case& c : cases) {
            for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
                QTest::addRow("%s/%s", engine == TestDb::Sqlite ? "sqlite" : "firebird", c.name)
                    << engine << index << QString::fromLatin1(c.digit) << c.u << c.l << c.t << c.expected;
            ++index;
        }
    }
    void layOffRow()
    {
        QFETCH(int, engine);
        QFETCH(int, index);
        QFETCH(QString, digit);
        QFETCH(double, u);
        QFETCH(double, l);
        QFETCH(double, t);
        QFETCH(QVariantList, expected);

        TestDb& db = Shared(engine);
        Fixture f(db, kFirstCaseDate.addDays(index));
        // The same number serves as both customer and supplier, so the lay-off of round 3 goes to
        // a supplier this case alone uses.
        const int number = index + 1;
        f.Customer(number, QStringLiteral("ลูกค้า")).Supplier(number, QStringLiteral("เจ้ามือ"));
        f.Result("123456", "45", "111", "222", "333", "444");
        f.Bet(number, 1, "000", 1, 0, 0);  // the lay-offs are settled after the bets
        f.Cut(3, number, digit, u, l, t);

        WinnerTotals totals;
        QVERIFY(Settle(db, f.Date(), totals));
        const Rows rows = CutWinnerRows(db, f.Date());
        if (expected.isEmpty()) {
            QCOMPARE(rows.size(), 0);
            return;
        }
        // One cut winner row is expected. Its party number, digit and round are checked before the
        // amounts.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), number);
        QCOMPARE(rows[0][1].toString(), digit);
        // mid(2, 6) takes the three stakes and three payouts between digit and sqorder.
        QCOMPARE(Numbers(rows[0].mid(2, 6)), expected);
        QCOMPARE(rows[0][8].toInt(), 3);
        // cutwin is the sum of the lay-off row's three payouts.
        QCOMPARE(totals.cutwin, expected[3].toDouble() + expected[4].toDouble() + expected[5].toDouble());
    }

    // Three sample draws; every one-, two- and three-digit number bet
    // and every two-digit number laid off, with the fixture's rates and
    // commissions. The figures below are worked out by hand:
    //   bets: 1000 three-digit lines of 1/1/1, 100 two-digit of 10/10/10,
    //   10 running of 100/100: allamnt 3000 + 3000 + 2000 = 8000;
    //   commission 1000 x (0.25+0.15+0.25) + 100 x (2+1+1.5) + 10 x (10+5)
    //   = 650 + 450 + 150 = 1250.
    //   lay-offs: 100 two-digit rows of 5/5/5: cutamnt 1500, commission
    //   100 x (1+0.5+0.75) = 225.
    void sampleDraws_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("result");  // first, two, four lower
        QTest::addColumn<double>("allwin");
        QTest::addColumn<double>("cutwin");
        QTest::addColumn<int>("winnerRows");
        QTest::addColumn<int>("cutWinnerRows");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            // 183208: three upper 208 500, four lower 400, six tod 540; two
            // upper 08 700, lower 98 700, tod 20 02 28 82 08 80 6 x 120 =
            // 720; running upper 2 0 8 3 x 300, lower 9 8 2 x 400 = 1700.
            // Lay-off: 08 350 + 98 350 + six tod x 60 = 1060.
            QTest::addRow("%s/2024-01-16", e)
                << engine << QDate(2024, 1, 16) << QStringList{"183208", "98", "167", "221", "129", "858"} << 5260.0
                << 1060.0 << 10 + 7 + 4 << 1 + 1 + 5;
            // 607063: the same shape; two-digit prize 35 shares a 3 with
            // the running upper digits (0 6 3 and 3 5: four winning lines).
            QTest::addRow("%s/2024-02-01", e)
                << engine << QDate(2024, 2, 1) << QStringList{"607063", "35", "353", "861", "069", "818"} << 5260.0
                << 1060.0 << 10 + 7 + 4 << 1 + 1 + 5;
            // 997626: last three 626 has a doubled digit: tod 626 662 266
            // 3 x 90 = 270; two tod 62 26 66 3 x 120 = 360; running upper
            // 6 2 2 x 300 = 600; so 500 + 400 + 270 + 700 + 700 + 360 + 600
            // + 800 = 4330. Lay-off: 350 + 350 + 3 x 60 = 880.
            QTest::addRow("%s/2024-03-01", e)
                << engine << QDate(2024, 3, 1) << QStringList{"997626", "91", "560", "996", "143", "786"} << 4330.0
                << 880.0 << 7 + 4 + 4 << 1 + 1 + 2;
        }
    }
    void sampleDraws()
    {
        QFETCH(int, engine);
        QFETCH(QDate, date);
        QFETCH(QStringList, result);
        QFETCH(double, allwin);
        QFETCH(double, cutwin);
        QFETCH(int, winnerRows);
        QFETCH(int, cutWinnerRows);

        TestDb& db = Shared(engine);
        Fixture f(db, date);
        // Months 1, 2 and 3 give parties 501 to 503. Each draw thus has its own customer and
        // supplier, far from the numbers of the other cases.
        const int party = date.month() + 500;
        f.Customer(party, QStringLiteral("ยี่ปั๊ว")).Supplier(party, QStringLiteral("เจ้ามือ"));
        f.Result(result[0], result[1], result[2], result[3], result[4], result[5]);
        // Calls one, two and three digits in that order. The running bet has no tod stake, which
        // is why it adds only 2000 to allamnt.
        f.BetEveryNumber(party, 1, 3, 1, 1, 1)
            .BetEveryNumber(party, 1, 2, 10, 10, 10)
            .BetEveryNumber(party, 1, 1, 100, 100, 0);
        f.CutEveryNumber(1, party, 2, 5, 5, 5);

        WinnerTotals totals;
        QVERIFY(Settle(db, f.Date(), totals));
        QCOMPARE(totals.allamnt, 8000.0);
        // Commission is compared in whole cents after rounding: 1250 becomes 125000. Fractions
        // such as 0.25 per line then cannot fail an exact floating comparison.
        QCOMPARE(qRound64(totals.allpct * 100), 125000LL);
        QCOMPARE(totals.cutamnt, 1500.0);
        QCOMPARE(qRound64(totals.cutpct * 100), 22500LL);
        QCOMPARE(totals.allwin, allwin);
        QCOMPARE(totals.cutwin, cutwin);
        QCOMPARE(WinnerRows(db, f.Date()).size(), winnerRows);
        QCOMPARE(CutWinnerRows(db, f.Date()).size(), cutWinnerRows);
        const Rows summary = SummaryRows(db, f.Date());
        QCOMPARE(summary.size(), 1);
        QCOMPARE(Numbers(summary[0]), (QVariantList{8000.0, 1250.0, 1500.0, 225.0, allwin, cutwin}));
        // For the first draw: 8000 - 1500 - 1250 + 225 - 5260 + 1060 = 1275.
        QCOMPARE(totals.Profit(), 8000 - 1500 - totals.allpct + totals.cutpct - allwin + cutwin);

        // The same rows on both engines.
        QStringList written;
        // Both winner tables are flattened to text. Strings stay as read and numbers get two
        // decimals, so differences in the types each engine returns drop out.
        for (const Rows& rows : {WinnerRows(db, f.Date()), CutWinnerRows(db, f.Date())})
            for (const QVariantList& row : rows) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << (v.typeId() == QMetaType::QString ? v.toString() : QString::number(v.toDouble(), 'f', 2));
                written << cells.join(u'|');
            }
        // All SQLite rows are added before any Firebird row, so the first visit of a date records
        // its rows and the second must match them.
        if (m_firstEngineRows.contains(date))
            QCOMPARE(written, m_firstEngineRows.value(date));
        else
            m_firstEngineRows.insert(date, written);

        // The three-digit upper line of the draw: its stake and payout.
        const QString last3 = result[0].right(3);
        // The three-digit upper line on the last three was bet at 1, and it pays at the
        // three-upper rate of 500.
        const Rows upper = db.Query(
            QStringLiteral("select uamnt,amnt1 from winner where trandt=%1 and digit='%2'").arg(f.Date(), last3));
        QCOMPARE(upper.size(), 1);
        QCOMPARE(Numbers(upper[0]), (QVariantList{1.0, 500.0}));
    }

    // A second run rewrites the same rows, and a draw without lines only
    // clears what an earlier run left.
    void rerunGivesTheSameRows_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void rerunGivesTheSameRows()
    {
        QFETCH(int, engine);
        // A database of its own, since the run is repeated and all lines of the date are deleted.
        auto db = TestDb::Create(TestDb::Engine(engine));
        Fixture f(*db);
        f.Customer(1, QStringLiteral("ก")).Supplier(1, QStringLiteral("ข"));
        f.Result("123456", "45", "111", "222", "333", "444");
        // Stakes 10 + 10 + 5 + 3 = 28. The two 56 lines, the lower 45 and 4567 (which holds 4, 5,
        // 6) each give a winner row, four in all.
        f.Bet(1, 1, "56", 10, 0, 0).Bet(1, 1, "56", 10, 0, 0).Bet(1, 2, "45", 0, 5, 0).Bet(1, 2, "4567", 3, 0, 0);
        f.Cut(1, 1, "456", 10, 0, 10);
        // A winning line of a customer removed since: it drops out.
        f.Bet(9, 1, "56", 1000, 0, 0);

        WinnerTotals first, second;
        QVERIFY(Settle(*db, f.Date(), first));
        const Rows winners = WinnerRows(*db, f.Date());
        const Rows cutWinners = CutWinnerRows(*db, f.Date());
        const Rows summary = SummaryRows(*db, f.Date());
        QCOMPARE(winners.size(), 4);  // two lines of the same slip and number: two rows
        // The 1000 of customer 9 does not appear in allamnt either.
        QCOMPARE(first.allamnt, 10.0 + 10 + 5 + 3);
        // Settling the same date again, without clearing anything, must give equal rows. The run
        // replaces its earlier rows rather than adding to them.
        QVERIFY(Settle(*db, f.Date(), second));
        QCOMPARE(WinnerRows(*db, f.Date()), winners);
        QCOMPARE(CutWinnerRows(*db, f.Date()), cutWinners);
        QCOMPARE(SummaryRows(*db, f.Date()), summary);
        QCOMPARE(second.allwin, first.allwin);

        // Every line gone: the old winners go too and the summary is zeroed.
        db->Exec(QStringLiteral("delete from trans where trandt=%1").arg(f.Date()));
        // Preset so the test can see that a run finding no lines returns false and leaves the
        // totals as they were.
        WinnerTotals untouched;
        untouched.allamnt = 42;
        QVERIFY(!Settle(*db, f.Date(), untouched));
        QCOMPARE(untouched.allamnt, 42.0);
        QCOMPARE(WinnerRows(*db, f.Date()).size(), 0);
        QCOMPARE(CutWinnerRows(*db, f.Date()).size(), 0);
        // value(0) would be empty if no row were left, so this also checks that the summary row
        // stays, zeroed.
        QCOMPARE(Numbers(SummaryRows(*db, f.Date()).value(0)), (QVariantList{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
    }

    // A statement failing late in the run takes back all of it: the
    // winners and summary of the last good run stay.
    void failedRunLeavesTheLastGoodRun_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void failedRunLeavesTheLastGoodRun()
    {
        QFETCH(int, engine);
        auto db = TestDb::Create(TestDb::Engine(engine));
        Fixture f(*db);
        f.Customer(1, QStringLiteral("ก")).Supplier(1, QStringLiteral("ข"));
        f.Result("123456", "45");
        // The first run stores one winner and one lay-off winner, which must survive the failed
        // run.
        f.Bet(1, 1, "56", 10, 0, 0).Cut(1, 1, "56", 10, 0, 0);
        WinnerTotals totals;
        QVERIFY(Settle(*db, f.Date(), totals));
        const Rows winners = WinnerRows(*db, f.Date());
        const Rows summary = SummaryRows(*db, f.Date());

        // A new winning line, and the lay-off winners refused by the database.
        f.Bet(1, 2, "456", 10, 0, 0);
        // SQLite refuses through a trigger. Firebird refuses through a check that the round-1 row
        // cannot meet, since its sqorder is not below 0.
        if (engine == TestDb::Sqlite)
            db->Exec(
                QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON cutwinner "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        else
            db->Exec(QStringLiteral("ALTER TABLE cutwinner ADD CONSTRAINT refuse CHECK (sqorder < 0)"));
        // Collects any box the run shows while it fails.
        MessageScript messages;
        WinnerTotals failed;
        // The DbError passes through Settle, which has closed the connection first.
        QVERIFY_THROWS_EXCEPTION(DbError, Settle(*db, f.Date(), failed));
        // The new 456 line is absent and the lay-off row of the good run is still there, so the
        // whole failed run was taken back.
        QCOMPARE(WinnerRows(*db, f.Date()), winners);
        QCOMPARE(SummaryRows(*db, f.Date()), summary);
        QCOMPARE(CutWinnerRows(*db, f.Date()).size(), 1);
    }

    // Two reduced payouts that are permutations of each other both match a
    // tod bet: the one with the lower number applies, whatever order the
    // rows were written in and whichever engine reads them.
    void reducedPayoutsReadByNumber_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QStringList>("written");  // in this order
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            QTest::addRow("%s/52 written first", e) << engine << QStringList{"52", "25"};
            QTest::addRow("%s/25 written first", e) << engine << QStringList{"25", "52"};
        }
    }
    void reducedPayoutsReadByNumber()
    {
        QFETCH(int, engine);
        QFETCH(QStringList, written);
        auto db = TestDb::Create(TestDb::Engine(engine));
        Fixture f(*db);
        f.Customer(1, QStringLiteral("ก"), AllRates(100));
        // The last two are 25. Tod lines on 25 and 52 both match, and so does the upper line on
        // 25.
        f.Result("123425", "45");
        // 90 replaces the rate and 0.7 is a fraction. If 52's 0.7 were used, a tod line would pay
        // 10 x 100 x 0.7f, truncated to 699.
        const QMap<QString, double> amounts{{QStringLiteral("25"), 90}, {QStringLiteral("52"), 0.7}};
        for (const QString& number : written)
            f.ReducedPay(number, amounts.value(number));
        f.Bet(1, 1, "25", 0, 0, 10).Bet(1, 1, "52", 0, 0, 10).Bet(1, 1, "25", 10, 0, 0);

        WinnerTotals totals;
        QVERIFY(Settle(*db, f.Date(), totals));
        // Both tod lines at the 90 of 25, the upper line on 25 at its own 90.
        const Rows rows = db->Query(
            QStringLiteral("select digit,amnt1,amnt3 from winner where trandt=%1 order by digit,amnt1").arg(f.Date()));
        // Ordered by digit and then amnt1: first the tod line on 25 (amnt1 0), then the upper line
        // on 25, then the tod line on 52. Each pays 10 x 90 = 900.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("25"));
        QCOMPARE(Numbers(rows[0].mid(1)), (QVariantList{0.0, 900.0}));
        QCOMPARE(Numbers(rows[1].mid(1)), (QVariantList{900.0, 0.0}));
        QCOMPARE(rows[2][0].toString(), QStringLiteral("52"));
        QCOMPARE(Numbers(rows[2].mid(1)), (QVariantList{0.0, 900.0}));
    }

    // A line whose stake the run cannot pay out in whole baht (beyond what
    // bet entry takes, read as infinite in single precision, or a reduced
    // payout as large) stops the run with the line named; the rows of the
    // last good run stay.
    void unpayableLineIsRefused_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("layOff");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<QVariantList>("amounts");  // upper, lower, tod, bound as written
        QTest::addColumn<double>("reduced");        // on the digit, 0 for none
        QTest::addColumn<QString>("line");
        // An infinite stake can only reach the table through the bound update below.
        const double inf = std::numeric_limits<double>::infinity();
        // The start of the message naming customer 1's slip 7; each case appends the number.
        const QString bet = QStringLiteral("รายการซื้อของยี่ปั๊ว 1 ใบที่ 7 เลข ");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            // 1e20 alone lies past the 64-bit integer range (about 9.2e18), so no whole-baht
            // payout can hold it.
            QTest::addRow("%s/winning 1e20 overflows 64 bits", e)
                << engine << false << "56" << QVariantList{1e20, 0.0, 0.0} << 0.0 << bet + "56";
            // 1e308 lies past the single-precision range (about 3.4e38) and reads as infinite
            // there. It is refused even though 99 does not win.
            QTest::addRow("%s/losing 1e308 reads as infinite", e)
                << engine << false << "99" << QVariantList{0.0, 1e308, 0.0} << 0.0 << bet + "99";
            QTest::addRow("%s/infinite tod stake", e)
                << engine << false << "65" << QVariantList{0.0, 0.0, inf} << 0.0 << bet + "65";
            // The stake of 10 is ordinary; only the reduced payout of 1e308 on the winning 456
            // makes the line unpayable.
            QTest::addRow("%s/reduced payout 1e308", e)
                << engine << false << "456" << QVariantList{10.0, 0.0, 0.0} << 1e308 << bet + "456";
            QTest::addRow("%s/lay-off 1e20 overflows 64 bits", e)
                << engine << true << "456" << QVariantList{1e20, 0.0, 0.0} << 0.0
                << QStringLiteral("รายการออกตัวให้เจ้ามือ 1 รอบที่ 3 เลข 456");
        }
    }
    void unpayableLineIsRefused()
    {
        QFETCH(int, engine);
        QFETCH(bool, layOff);
        QFETCH(QString, digit);
        QFETCH(QVariantList, amounts);
        QFETCH(double, reduced);
        QFETCH(QString, line);
        auto db = TestDb::Create(TestDb::Engine(engine));
        Fixture f(*db);
        f.Customer(1, QStringLiteral("ก")).Supplier(1, QStringLiteral("ข"));
        f.Result("123456", "45");
        // The good run that the refusal must leave in place: slip 2 wins on 56 and a round-3
        // lay-off on 56 wins too.
        f.Bet(1, 2, "56", 10, 0, 0).Cut(3, 1, "56", 10, 0, 0);
        WinnerTotals good;
        QVERIFY(Settle(*db, f.Date(), good));
        const Rows winners = WinnerRows(*db, f.Date());
        const Rows cutWinners = CutWinnerRows(*db, f.Date());
        const Rows summary = SummaryRows(*db, f.Date());
        QCOMPARE(winners.size(), 1);

        // The amounts go in bound, as a program writing them would.
        if (layOff)
            f.Cut(3, 1, digit, 0, 0, 0);
        else
            f.Bet(1, 7, digit, 0, 0, 0);
        // The line was written with zero amounts. The update then binds the extreme doubles, so
        // they reach the table just as given.
        db->UseAsAppDatabase();
        theApp.OpenConnection();
        // The lay-off row is found by its digit, which is bound last. The bet row is the only one
        // on slip 7 for this date.
        g_pConnection->Execute(
            layOff
                ? QStringLiteral("update cuttrans set uamnt=?,lamnt=?,tamnt=? where trandt=%1 and digit=?")
                      .arg(f.Date())
                : QStringLiteral("update trans set amnt1=?,amnt2=?,amnt3=? where trandt=%1 and poyno=7").arg(f.Date()),
            layOff ? amounts + QVariantList{digit} : amounts);
        // Closed here because Settle opens its own connection.
        theApp.CloseConnection();
        if (reduced != 0)
            f.ReducedPay(digit, reduced);

        WinnerTotals refused;
        QString message;
        // If no DbError comes, the message stays empty and the startsWith check fails.
        try {
            Settle(*db, f.Date(), refused);
        } catch (const DbError& e) {
            message = e.Description();
        }
        // The message starts with the line's name and is followed by the Thai text saying its
        // prize money cannot be calculated.
        QVERIFY2(message.startsWith(line + QStringLiteral(" มีจำนวนเงินที่คำนวณเงินรางวัลไม่ได้")), qPrintable(message));
        QCOMPARE(WinnerRows(*db, f.Date()), winners);
        QCOMPARE(CutWinnerRows(*db, f.Date()), cutWinners);
        QCOMPARE(SummaryRows(*db, f.Date()), summary);
    }

    // A result row that was never saved: no position of the first prize
    // is read and nothing matches it.
    void unsavedResultMatchesNothing_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void unsavedResultMatchesNothing()
    {
        QFETCH(int, engine);
        auto db = TestDb::Create(TestDb::Engine(engine));
        Fixture f(*db);
        f.Customer(1, QStringLiteral("ก")).EmptyResult();
        // The running 5 under each flag 0 to 6 stakes 10 upper and 10 lower: 7 x 20 = 140. The 56
        // and 456 lines add 30 each and 4567 adds 10, 210 in all. All of it counts in allamnt
        // although nothing wins.
        for (int flag = 0; flag <= 6; ++flag)
            f.Bet(1, 1, "5", 10, 10, 0, flag);
        f.Bet(1, 1, "56", 10, 10, 10, 1).Bet(1, 1, "456", 10, 10, 10, 1).Bet(1, 1, "4567", 10, 0, 0);
        WinnerTotals totals;
        QVERIFY(Settle(*db, f.Date(), totals));
        QCOMPARE(WinnerRows(*db, f.Date()).size(), 0);
        QCOMPARE(totals.allamnt, 70.0 + 70.0 + 30 + 30 + 10);
    }

    // The matching tests alone, on the first prize 543213.
    void matchingTests_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("last3");
        QTest::addColumn<bool>("first3");
        QTest::addColumn<bool>("front");
        // On 543213 the last three are 213 and the first three 543. 12 is within 213, but 11 needs
        // two ones and 213 has only one.
        QTest::newRow("12 within 213") << "12" << true << false << false;
        QTest::newRow("11 needs two ones") << "11" << false << false << false;
        QTest::newRow("54 head") << "54" << false << true << true;
        // 32 is the third and fourth digits, so FrontMatch holds. Its 3 and 2 are also both in
        // 213.
        QTest::newRow("32 third and fourth") << "32" << true << false << true;
        QTest::newRow("permutation 321") << "321" << true << false << false;
        // 345 orders 543 differently, so it matches the first three but not the front.
        QTest::newRow("345 first three") << "345" << false << true << false;
        QTest::newRow("543 head three") << "543" << false << true << true;
        // 9123 holds 1, 2 and 3. 23456 lacks the 1 for 213 but holds 5, 4 and 3.
        QTest::newRow("four digits holding 2 1 3") << "9123" << true << false << false;
        QTest::newRow("five digits without 1") << "23456" << false << true << false;
    }
    void matchingTests()
    {
        QFETCH(QString, number);
        QFETCH(bool, last3);
        QFETCH(bool, first3);
        QFETCH(bool, front);
        DrawResult r;
        r.m_strOne = QStringLiteral("543213");
        // Only the first prize is set and the reduced list is empty, so the three tests see
        // nothing but 543213.
        const SettlementRun run(r, {});
        QCOMPARE(run.TodMatchLast3(number), last3);
        QCOMPARE(run.TodMatchFirst3(number), first3);
        QCOMPARE(run.FrontMatch(number), front);
    }
};

// Runs the test object's slots, each with every row of its data table.
QTEST_MAIN(TestSettlement)
#include "tst_settlement.moc"
