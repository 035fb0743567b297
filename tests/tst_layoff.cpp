// The lay-off without windows: rebuilding the totals, the excess list and
// the rounds, on the file database and on the Firebird server alike.
#include "betting/LayOff.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Digit.h"
#include "core/SumTranRebuild.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace {

using Arrange = std::function<void(Fixture&)>;

// Inserts an own limit for one number on the fixture's draw date. In the excess cases an amount of
// 0 under type 4 sends the whole bet, and an amount of 0.5 under type 2 keeps 1 baht.
void NumLimit(Fixture& f, const QString& digit, int type, double amount)
{
    f.Db().Exec(QStringLiteral("insert into numlimit(TRANDT,DIGIT,LTYP,AMNT) values(%1,'%2',%3,%4)")
                    .arg(f.Date(), digit)
                    .arg(type)
                    .arg(amount));
}

// Prints an amount with its trailing zeros and bare point removed, so comparisons read as plain
// numbers: 100.26 gives "100.26", 990 goes "990.00" → "990", 0 goes "0.00" → "0", and 100.5 goes
// "100.50" → "100.5".
QString Amount(double a)
{
    return QString::number(a, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// Renders an excess list as "digit:upper/lower/tod" entries in list order, separated by spaces.
// The order of the list is part of what each case checks. An empty list gives an empty string,
// which is the expected text of the cases that lay off nothing.
QString Describe(const std::vector<ExcessRow>& rows)
{
    QStringList parts;
    for (const ExcessRow& r : rows)
        parts << QStringLiteral("%1:%2/%3/%4")
                     .arg(r.digit, Amount(r.amount[0]), Amount(r.amount[1]), Amount(r.amount[2]));
    return parts.join(' ');
}

// One row of the excess-list table. pattern, cutKeep and restricted go straight into
// ExcessOptions, arrange books the bets before the rebuild, and expected is the Describe text.
struct ExcessCase {
    const char* name;
    Arrange arrange;
    int pattern;
    bool cutKeep;
    const char* restricted;
    const char* expected;
};

// Keep limits of every case: three digits 100, two digits 50, running 10.
const int kLimits[KeepKindCount] = {100, 100, 100, 50, 50, 50, 10, 10};

// A function-local static built once and shared by excessList_data, which only stores an index,
// and excessList, which reads the case back by that index. The vector must therefore keep its
// order and size between the two calls.
const std::vector<ExcessCase>& ExcessCases()
{
    static const std::vector<ExcessCase> cases = {
        {"at or under the limits nothing", [](Fixture& f) { f.Bet(1, 1, "123", 100, 50, 0).Bet(1, 1, "12", 50, 0, 0); },
         0, false, "", ""},
        {"above the limits, largest total first",
         [](Fixture& f) { f.Bet(1, 1, "5", 25, 30, 0).Bet(1, 1, "123", 150, 120, 0).Bet(1, 1, "45", 80, 0, 30); }, 0,
         false, "", "123:50/20/0 45:30/0/0 5:15/20/0"},
        {"cutkeep lays off the whole amount under the limit, the limit above it",
         [](Fixture& f) { f.Bet(1, 1, "123", 80, 0, 0).Bet(1, 1, "124", 150, 0, 0); }, 0, true, "",
         "124:100/0/0 123:80/0/0"},
        {"what was laid off is not sent again",
         [](Fixture& f) {
             // 150 less the 50 already laid off leaves 100, exactly the three-digit limit, so 123
             // is absent. For 124, 160 less 20 is 140, so 40 is sent.
             f.Bet(1, 1, "123", 150, 0, 0).Cut(1, 1, "123", 50, 0, 0);
             f.Bet(1, 1, "124", 160, 0, 0).Cut(1, 1, "124", 20, 0, 0);
         },
         0, false, "", "124:40/0/0"},
        {"keep-nothing numbers whatever the length chosen",
         [](Fixture& f) {
             // With pattern 2 only two-digit rows come back, yet here pattern 3 still lists the
             // two-digit 12, because its own limit of 0 lays off all 10.
             f.Bet(1, 1, "12", 10, 0, 0).Bet(1, 1, "123", 150, 0, 0);
             NumLimit(f, "12", 4, 0);
         },
         3, false, "", "123:50/0/0 12:10/0/0"},
        {"an own limit overrules the restricted digits",
         [](Fixture& f) {
             // Restricted "5" sends all 40 of 356. 345 also holds a 5, but its own limit of 50
             // applies instead (80→30, 70→20). 123 has no 5 and 80 is under 100, so it is absent.
             f.Bet(1, 1, "345", 80, 70, 0).Bet(1, 1, "356", 40, 0, 0).Bet(1, 1, "123", 80, 0, 0);
             NumLimit(f, "345", 2, 50);
         },
         0, false, "5", "345:30/20/0 356:40/0/0"},
        {"an own limit of half a baht counts as one",
         [](Fixture& f) {
             // The 0.5 limit is kept as 1, so 10 − 1 = 9 goes out.
             f.Bet(1, 1, "123", 10, 0, 0);
             NumLimit(f, "123", 2, 0.5);
         },
         0, false, "", "123:9/0/0"},
        {"four and five digits lay off tod only",
         [](Fixture& f) { f.Bet(1, 1, "1234", 500, 500, 300).Bet(1, 1, "54321", 0, 0, 150); }, 0, false, "",
         "1234:0/0/200 12345:0/0/50"},
        {"running numbers have no tod", [](Fixture& f) { f.Bet(1, 1, "5", 20, 0, 500); }, 0, false, "", "5:10/0/0"},
        {"restricted digits: any one of them",
         [](Fixture& f) {
             // "57" matches any number holding a 5 or a 7: 15 sends all 20 upper, 70 its 5 lower.
             // 12 and 123 match neither and stay under their limits.
             f.Bet(1, 1, "12", 20, 0, 0).Bet(1, 1, "15", 20, 0, 0).Bet(1, 1, "70", 0, 5, 0).Bet(1, 1, "123", 10, 0, 0);
         },
         0, false, "57", "15:20/0/0 70:0/5/0"},
        {"restricted text with a quote is matched, not run",
         [](Fixture& f) { f.Bet(1, 1, "15", 20, 0, 0).Bet(1, 1, "23", 20, 0, 0); }, 0, false, "'5%_", "15:20/0/0"},
        {"one length only",
         [](Fixture& f) { f.Bet(1, 1, "12", 60, 0, 0).Bet(1, 1, "123", 150, 0, 0).Bet(1, 1, "1", 20, 0, 0); }, 2, false,
         "", "12:10/0/0"},
        {"cents kept", [](Fixture& f) { f.Bet(1, 1, "123", 100.26, 0, 0); }, 0, false, "", "123:0.26/0/0"},
    };
    return cases;
}

// The six totals of every number as the bookkeeping defines them, counted
// here from the bet lines and the rounds.
QMap<QString, QVector<double>> Recount(TestDb& db, const QString& date)
{
    // Each number's row is six columns: upper, lower, tod, then the laid-off upper, lower and tod.
    // A row is created as zeros the first time a number is touched.
    QMap<QString, QVector<double>> totals;
    auto add = [&](const QString& digit, int column, double amount) {
        QVector<double>& row = totals[digit];
        if (row.isEmpty())
            row.fill(0.0, 6);
        row[column] += amount;
    };
    for (const QVariantList& r :
         db.Query(QStringLiteral("select digit,amnt1,amnt2,amnt3 from trans where trandt=%1").arg(date))) {
        const QString digit = r[0].toString();
        // Upper and lower are counted under the number as written, but tod goes under the sorted
        // key. So a tod bet on 321 adds to 123, and 54321 adds to 12345.
        QString key = digit;
        CDigit().SortDigits(key);
        add(digit, 0, r[1].toDouble());
        add(digit, 1, r[2].toDouble());
        add(key, 2, r[3].toDouble());
    }
    // Laid-off amounts from cuttrans are added as written, with no sorting, into columns 3 to 5.
    for (const QVariantList& r :
         db.Query(QStringLiteral("select digit,uamnt,lamnt,tamnt from cuttrans where trandt=%1").arg(date)))
        for (int c = 0; c < 3; ++c)
            add(r[0].toString(), 3 + c, r[1 + c].toDouble());
    // All-zero rows are dropped, matching SumTran, which also skips them. Without this the two
    // maps differ on numbers that were touched but net to nothing.
    totals.removeIf([](auto it) { return it.value() == QVector<double>(6, 0.0); });
    return totals;
}

QMap<QString, QVector<double>> SumTran(TestDb& db, const QString& date)
{
    // Reads the booked totals in the same six-column layout as Recount. The all-zero rows that
    // ZeroTotals lays down are left out, so the two maps compare key for key.
    QMap<QString, QVector<double>> totals;
    for (const QVariantList& r :
         db.Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran where trandt=%1")
                      .arg(date))) {
        QVector<double> row;
        for (int c = 1; c <= 6; ++c)
            row << r[c].toDouble();
        if (row != QVector<double>(6, 0.0))
            totals[r[0].toString()] = row;
    }
    return totals;
}

QStringList CutRows(TestDb& db, const QString& date)
{
    QStringList rows;
    // Lists the written rounds as "round:supplier:digit:u/l/t", sorted by round then digit, so
    // expected lists in rounds and the other tests can be written in that order.
    for (const QVariantList& r : db.Query(QStringLiteral("select sqorder,supno,digit,uamnt,lamnt,tamnt from cuttrans "
                                                         "where trandt=%1 order by sqorder,digit")
                                              .arg(date)))
        rows << QStringLiteral("%1:%2:%3:%4/%5/%6")
                    .arg(r[0].toInt())
                    .arg(r[1].toInt())
                    .arg(r[2].toString(), Amount(r[3].toDouble()), Amount(r[4].toDouble()), Amount(r[5].toDouble()));
    return rows;
}

// Turns a server database into one made by an older script: calc_sum
// books by adding to the totals, and calc_sumtran is not there.
void UseOlderCalcSum(TestDb& db)
{
    // The replacement adds each grouped amount onto the existing row, or inserts a row when the
    // update touched none. It only visits numbers found in trans or cuttrans, so a rebuild that
    // relies on it cannot by itself return a stale row of an unbet number to zero.
    db.Exec(QStringLiteral(
        "ALTER PROCEDURE calc_sum (p_trandt DATE) AS "
        "DECLARE d VARCHAR(10); DECLARE u DOUBLE PRECISION; DECLARE l DOUBLE PRECISION; "
        "DECLARE t DOUBLE PRECISION; DECLARE cu DOUBLE PRECISION; DECLARE cl DOUBLE PRECISION; "
        "DECLARE ct DOUBLE PRECISION; "
        "BEGIN "
        "  FOR SELECT x.digit, COALESCE(SUM(x.u), 0), COALESCE(SUM(x.l), 0), COALESCE(SUM(x.t), 0), "
        "             COALESCE(SUM(x.cu), 0), COALESCE(SUM(x.cl), 0), COALESCE(SUM(x.ct), 0) "
        "      FROM (SELECT CAST(s.digit AS VARCHAR(10)) AS digit, s.amnt1 AS u, s.amnt2 AS l, "
        "                   CAST(0 AS DOUBLE PRECISION) AS t, CAST(0 AS DOUBLE PRECISION) AS cu, "
        "                   CAST(0 AS DOUBLE PRECISION) AS cl, CAST(0 AS DOUBLE PRECISION) AS ct "
        "            FROM trans s WHERE s.trandt = :p_trandt "
        "            UNION ALL "
        "            SELECT TODKEY(s.digit), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), s.amnt3, "
        "                   CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION) "
        "            FROM trans s WHERE s.trandt = :p_trandt "
        "            UNION ALL "
        "            SELECT CAST(c.digit AS VARCHAR(10)), CAST(0 AS DOUBLE PRECISION), "
        "                   CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), c.uamnt, c.lamnt, c.tamnt "
        "            FROM cuttrans c WHERE c.trandt = :p_trandt) x "
        "      GROUP BY x.digit "
        "      INTO :d, :u, :l, :t, :cu, :cl, :ct "
        "  DO BEGIN "
        "    UPDATE sumtran SET uamnt = uamnt + :u, lamnt = lamnt + :l, tamnt = tamnt + :t, "
        "                       cuamnt = cuamnt + :cu, clamnt = clamnt + :cl, ctamnt = ctamnt + :ct "
        "    WHERE trandt = :p_trandt AND digit = :d; "
        "    IF (ROW_COUNT = 0) THEN "
        "      INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt) "
        "      VALUES (:p_trandt, :d, :u, :l, :t, :cu, :cl, :ct); "
        "  END "
        "END"));
    // Dropping these objects as well makes the database look as if the rebuild's newer support
    // objects were never installed.
    db.Exec(QStringLiteral("DROP PROCEDURE calc_sumtran"));
    db.Exec(QStringLiteral("DROP TABLE sumtran_seen"));
    db.Exec(QStringLiteral("DROP TABLE tod_keys"));
}

}  // namespace

class TestLayOff : public QObject {
    Q_OBJECT

private:
    // Owns the database under test. Fixtures built by Open refer to it, so it lives in the class
    // until cleanup resets it.
    std::unique_ptr<TestDb> m_db;

    // Creates a fresh database of the given engine and makes it the one theApp connects to. It
    // also adds customer 1 and suppliers 1 and 2, which the bets, cuts and rounds below refer to.
    Fixture Open(int engine)
    {
        m_db = TestDb::Create(TestDb::Engine(engine));
        m_db->UseAsAppDatabase();
        Fixture f(*m_db);
        f.Customer(1, QStringLiteral("ลูกค้า"))
            .Supplier(1, QStringLiteral("เจ้ามือหนึ่ง"))
            .Supplier(2, QStringLiteral("เจ้ามือสอง"));
        return f;
    }

    void Connect()
    {
        // theApp's connection is published through g_pConnection, which the lay-off functions
        // below are handed.
        theApp.OpenConnection();
        QVERIFY(g_pConnection->IsOpen());
    }

private slots:
    // QtTest calls this after every test function and every data row. The connection is closed
    // before the database is released, and the restricted digits are cleared because theApp is
    // shared by all tests.
    void cleanup()
    {
        theApp.CloseConnection();
        theApp.m_strRestrictedDigits.clear();
        m_db.reset();
    }

    void rebuildEqualsRecount_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("procedures");
        // The procedures column is empty for the usual schema; "adds" swaps in the older calc_sum
        // before anything is booked.
        QTest::newRow("sqlite") << int(TestDb::Sqlite) << QString();
        QTest::newRow("firebird") << int(TestDb::Firebird) << QString();
        // A server database made by an older script: no calc_sumtran, and
        // a calc_sum that zeroes nothing and only adds.
        QTest::newRow("firebird, older calc_sum that only adds") << int(TestDb::Firebird) << QStringLiteral("adds");
    }
    void rebuildEqualsRecount()
    {
        QFETCH(int, engine);
        QFETCH(QString, procedures);
        Fixture f = Open(engine);
        if (procedures == QLatin1String("adds"))
            UseOlderCalcSum(*m_db);
        f.ZeroTotals();
        // The bets cover a tod pair (12 and 21), a running number, a five-digit number and a
        // second bet line on 123 under another code.
        f.Bet(1, 1, "123", 100, 50, 20).Bet(1, 1, "321", 10, 0, 5).Bet(1, 2, "12", 30, 20, 10).Bet(1, 2, "21", 0, 0, 7);
        f.Bet(1, 1, "5", 15, 15, 0).Bet(1, 3, "54321", 0, 0, 40).Bet(1, 1, "123", 1.25, 0, 0, 0, "PC2");
        f.Cut(1, 1, "123", 40, 10, 0).Cut(2, 2, "123", 5, 0, 0).Cut(2, 2, "12", 0, 0, 3);
        // Totals out of step: an undone round still counted, a bet changed
        // behind the bookkeeping, a row of a number nobody bet on.
        m_db->Exec(QStringLiteral("update sumtran set cuamnt=cuamnt+999, uamnt=7 where digit='5' and trandt=%1")
                       .arg(f.Date()));
        // The upper amount of 12 is doubled behind the bookkeeping, so a rebuild must take 60 from
        // trans rather than keep the earlier 30.
        m_db->Exec(QStringLiteral("update trans set amnt1=60 where digit='12' and trandt=%1").arg(f.Date()));
        m_db->Exec(QStringLiteral("update sumtran set tamnt=3 where digit='999' and trandt=%1").arg(f.Date()));
        Connect();
        // The window hears when the rebuild starts and ends, for its wait cursor.
        QStringList heard;
        theApp.RebuildDrawTotals([&heard](bool running) { heard << (running ? "start" : "end"); });
        QCOMPARE(heard, (QStringList{"start", "end"}));
        // Traced for 123: upper 100 + 1.25 = 101.25, lower 50, tod 20 + 5 from 321 = 25, laid-off
        // upper 40 + 5 = 45, laid-off lower 10. For 12: tod 10 + 7 from 21 = 17, and laid-off tod
        // 3.
        const auto expected = Recount(*m_db, f.Date());
        QCOMPARE(SumTran(*m_db, f.Date()), expected);
        // Again on books already in step: nothing is counted twice.
        theApp.RebuildDrawTotals();
        QCOMPARE(SumTran(*m_db, f.Date()), expected);
        QCOMPARE(expected.value("123"), (QVector<double>{101.25, 50, 25, 45, 10, 0}));
        QCOMPARE(expected.value("12"), (QVector<double>{60, 20, 17, 0, 0, 3}));
        QCOMPARE(expected.value("12345"), (QVector<double>{0, 0, 40, 0, 0, 0}));
        // The zero rows of the logon stay; five-digit numbers have rows of their own.
        QCOMPARE(m_db->Scalar(QStringLiteral("select count(*) from sumtran where trandt=%1").arg(f.Date())).toInt(),
                 1110 + 2);
    }

    // Every fetch of the number summary rebuilds: on the server a rebuild
    // writes only the rows whose totals change (a write is a new record
    // version), and those only once.
    void serverRebuildWritesOnlyChangedTotals()
    {
        // Firebird's rdb$record_version changes when a row is written, so comparing the versions
        // before and after a rebuild shows which rows it touched.
        Fixture f = Open(TestDb::Firebird);
        f.ZeroTotals();
        f.Bet(1, 1, "123", 100, 50, 20).Bet(1, 1, "321", 10, 0, 5).Bet(1, 2, "12", 30, 20, 10);
        f.Bet(1, 1, "5", 15, 15, 0).Bet(1, 3, "54321", 0, 0, 40);
        f.Cut(1, 1, "123", 40, 10, 0);
        Connect();
        theApp.RebuildDrawTotals();
        const auto versions = [&] {
            QMap<QString, qlonglong> v;
            for (const QVariantList& r : m_db->Query(
                     QStringLiteral("select digit, rdb$record_version from sumtran where trandt=%1").arg(f.Date())))
                v.insert(r[0].toString(), r[1].toLongLong());
            return v;
        };
        const auto first = versions();
        theApp.RebuildDrawTotals();
        QCOMPARE(versions(), first);

        // One upper amount changed behind the bookkeeping, and a row of a
        // number nobody bet on out of step.
        m_db->Exec(QStringLiteral("update trans set amnt1=11 where digit='321' and trandt=%1").arg(f.Date()));
        m_db->Exec(QStringLiteral("update sumtran set tamnt=3 where digit='999' and trandt=%1").arg(f.Date()));
        const auto before = versions();
        theApp.RebuildDrawTotals();
        const auto after = versions();
        QStringList written;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (before.value(it.key()) != it.value())
                written << it.key();
        // Iterating a QMap yields keys in sorted order, so "321" comes before "999" whatever order
        // they were written in.
        QCOMPARE(written, (QStringList{QStringLiteral("321"), QStringLiteral("999")}));
        QCOMPARE(SumTran(*m_db, f.Date()), Recount(*m_db, f.Date()));
    }

    // A rebuild that fails half-way is reported and leaves the totals as
    // they were, never zeroed.
    void failedRebuildKeepsTotals_data()
    {
        // AddEngineRows supplies one row per engine under the "engine" column.
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void failedRebuildKeepsTotals()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        f.Bet(1, 1, "123", 100, 50, 20).Bet(1, 1, "45", 10, 0, 0);
        // With the row of 45 deleted and its insert refused, the rebuild has to insert a row for
        // 45 and fails part-way.
        m_db->Exec(QStringLiteral("delete from sumtran where digit='45'"));
        f.RefuseInserts(QStringLiteral("sumtran"), QStringLiteral("NEW.digit = '45'"));
        // The fixture's bets already left 123 booked (checked below), so an unchanged map shows
        // the failed rebuild kept them rather than zeroing them.
        const auto before = SumTran(*m_db, f.Date());
        Connect();
        // Counts message boxes raised while it lives; the check below expects none from the
        // engine.
        MessageScript messages;
        // The end is heard before the failure reaches the caller, which
        // shows it: no wait cursor over the box. The engine shows nothing.
        QStringList heard;
        QString failure;
        try {
            theApp.RebuildDrawTotals([&](bool running) { heard << (running ? "start" : "end"); });
        } catch (const DbError& e) {
            failure = e.Description();
            heard << QStringLiteral("failure");
        }
        QCOMPARE(heard, (QStringList{"start", "end", "failure"}));
        QVERIFY2(failure.contains(QStringLiteral("refused")), qPrintable(failure));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(SumTran(*m_db, f.Date()), before);
        QCOMPARE(before.value("123"), (QVector<double>{100, 50, 20, 0, 0, 0}));
    }

    void excessList_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("index");
        for (int e : {int(TestDb::Sqlite), int(TestDb::Firebird)})
            for (int i = 0; i < int(ExcessCases().size()); ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(e == TestDb::Sqlite ? "sqlite" : "firebird",
                                                                      QString::fromUtf8(ExcessCases()[i].name))))
                    << e << i;
    }
    void excessList()
    {
        QFETCH(int, engine);
        QFETCH(int, index);
        const ExcessCase& c = ExcessCases()[index];
        Fixture f = Open(engine);
        c.arrange(f);
        Connect();
        theApp.RebuildDrawTotals();
        ExcessOptions options;
        options.pattern = c.pattern;
        options.cutKeep = c.cutKeep;
        options.restrictedDigits = QString::fromUtf8(c.restricted);
        // Every case uses the same eight keep limits, so expected texts follow from kLimits alone
        // plus any own limits the case inserts.
        std::copy(std::begin(kLimits), std::end(kLimits), options.keepLimits);
        QCOMPARE(Describe(BuildExcessList(*g_pConnection, theApp.m_strTrandt, options)), QString::fromUtf8(c.expected));
    }

    // Every number of one to three digits over its limits: the list is full.
    void fullList_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void fullList()
    {
        // No bets and no rebuild here: after ZeroTotals every number gets an upper of 1000
        // directly in sumtran, and BuildExcessList reads it as it stands.
        QFETCH(int, engine);
        Fixture f = Open(engine);
        f.ZeroTotals();
        m_db->Exec(QStringLiteral("update sumtran set uamnt=1000 where trandt=%1").arg(f.Date()));
        Connect();
        ExcessOptions options;
        std::copy(std::begin(kLimits), std::end(kLimits), options.keepLimits);
        const auto rows = BuildExcessList(*g_pConnection, theApp.m_strTrandt, options);
        QCOMPARE(int(rows.size()), 1110);
        QCOMPARE(rows.front().digit, QStringLiteral("0"));
        // Limits give 1000 − 10 = 990 for the one-digit 0 and 1000 − 100 = 900 for 999. That 999
        // is last shows one-digit rows lead and three-digit rows close the list.
        QCOMPARE(rows.front().amount[0], 990.0);
        QCOMPARE(rows.back().digit, QStringLiteral("999"));
        QCOMPARE(rows.back().amount[0], 900.0);

        // The whole list in one round, a hundred rows to a statement and the rest.
        auto list = rows;
        // Share 50 with a KeepThu cap of 500. The three-digit 900 is first held to 500 and then
        // halved to 250, while one- and two-digit rows are only halved (990→495, 950→475). That
        // gives 10×495 + 100×475 + 1000×250.
        CutSlot s;
        s.supno = 1;
        s.share = 50;
        s.caps[KeepThu] = QStringLiteral("500");
        QCOMPARE(WriteCutRound(*g_pConnection, theApp.m_strTrandt, list, s), 1);
        // The connection is closed before the test reads through m_db directly.
        theApp.CloseConnection();
        QCOMPARE(m_db->Scalar(QStringLiteral("select count(*) from cuttrans")).toInt(), 1110);
        QCOMPARE(m_db->Scalar(QStringLiteral("select sum(uamnt) from cuttrans")).toDouble(),
                 10 * 495.0 + 100 * 475.0 + 1000 * 250.0);
        QCOMPARE(m_db->Scalar(QStringLiteral("select sum(cuamnt) from sumtran")).toDouble(),
                 10 * 495.0 + 100 * 475.0 + 1000 * 250.0);
        QCOMPARE(m_db->Scalar(QStringLiteral("select cuamnt from sumtran where digit='999'")).toDouble(), 250.0);
    }

    void rounds_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("bet");       // digit:upper/lower/tod
        QTest::addColumn<QStringList>("caps");  // by kind thu .. rnl
        QTest::addColumn<QList<int>>("shares");
        QTest::addColumn<QStringList>("rows");  // round:supplier:digit:u/l/t
        // Eight empty caps, one per keep kind, indexed by the Keep constants.
        const QStringList none(8);
        QStringList cap500 = none, cap10pct = none, capTod = none, capRunning = none;
        cap500[KeepThu] = "500";
        cap10pct[KeepThu] = "10%";
        capTod[KeepTht] = "50";
        // LeadingInt reads " 3 baht" as 3, so this cap works despite the text after the number.
        capRunning[KeepRnl] = " 3 baht";
        for (int e : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* engine = e == TestDb::Sqlite ? "sqlite" : "firebird";
            // The first round holds the 800 excess to 500. The second, at 100 %, again writes 500,
            // not 800 − 500.
            QTest::addRow("%s: cap 500 for every slot", engine) << e << "123:900/0/0" << cap500 << QList<int>{100, 100}
                                                                << QStringList{"1:1:123:500/0/0", "2:2:123:500/0/0"};
            // 1000 excess capped at 10 % writes 100 in round 1. Round 2 takes 10 % of that 100,
            // giving 10.
            QTest::addRow("%s: percent cap taken again from the capped amount", engine)
                << e << "123:1100/0/0" << cap10pct << QList<int>{100, 100}
                << QStringList{"1:1:123:100/0/0", "2:2:123:10/0/0"};
            // Excess 125 upper and 33 lower. 60 % gives 75 and 19.8→20, and 40 % gives 50 and
            // 13.2→13, always whole baht taken from the same 125 and 33.
            QTest::addRow("%s: shares 60 and 40, whole baht", engine)
                << e << "123:225/133/0" << none << QList<int>{60, 40}
                << QStringList{"1:1:123:75/20/0", "2:2:123:50/13/0"};
            // The tod excess of 1234 is 400 − 100 = 300 and the KeepTht cap of 50 is not applied
            // to it. Share 0 skips slot 2, so there is one round.
            QTest::addRow("%s: no cap on four digits", engine)
                << e << "1234:0/0/400" << capTod << QList<int>{100, 0} << QStringList{"1:1:1234:0/0/300"};
            QTest::addRow("%s: cap read from the start of its text", engine)
                << e << "7:50/40/0" << capRunning << QList<int>{100, 0} << QStringList{"1:1:7:40/3/0"};
        }
    }
    void rounds()
    {
        QFETCH(int, engine);
        QFETCH(QString, bet);
        QFETCH(QStringList, caps);
        QFETCH(QList<int>, shares);
        QFETCH(QStringList, rows);
        Fixture f = Open(engine);
        const QStringList parts = bet.split(QRegularExpression(QStringLiteral("[:/]")));
        f.Bet(1, 1, parts[0], parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble());
        Connect();
        theApp.RebuildDrawTotals();
        ExcessOptions options;
        std::copy(std::begin(kLimits), std::end(kLimits), options.keepLimits);
        auto list = BuildExcessList(*g_pConnection, theApp.m_strTrandt, options);
        QCOMPARE(int(list.size()), 1);
        int expectedRound = 1;
        for (int slot = 0; slot < shares.size(); ++slot) {
            // A zero share writes no round and does not consume a round number, so expectedRound
            // advances only for the slots that write.
            if (shares[slot] == 0)
                continue;
            CutSlot s;
            s.supno = slot + 1;
            s.share = shares[slot];
            for (int k = 0; k < KeepKindCount; ++k)
                s.caps[k] = caps[k];
            QCOMPARE(WriteCutRound(*g_pConnection, theApp.m_strTrandt, list, s), expectedRound++);
        }
        QCOMPARE(CutRows(*m_db, f.Date()), rows);
        // The laid-off totals grew by what was written, as a recount has them.
        theApp.CloseConnection();
        const auto booked = SumTran(*m_db, f.Date());
        QCOMPARE(booked, Recount(*m_db, f.Date()));
    }

    // With 100 % and no caps a second lay-off finds nothing more; the undo
    // of the round and a rebuild bring the excess back.
    void secondLayOffAndUndo_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void secondLayOffAndUndo()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        // Excess is 150 − 100 = 50 for 123 and 75 − 50 = 25 for 12. The tod 20 of 12 is under its
        // limit.
        f.Bet(1, 1, "123", 150, 0, 0).Bet(1, 1, "12", 75, 0, 20);
        Connect();
        ExcessOptions options;
        std::copy(std::begin(kLimits), std::end(kLimits), options.keepLimits);
        theApp.RebuildDrawTotals();
        auto list = BuildExcessList(*g_pConnection, theApp.m_strTrandt, options);
        QCOMPARE(Describe(list), QStringLiteral("123:50/0/0 12:25/0/0"));
        CutSlot s;
        s.supno = 1;
        s.share = 100;
        QCOMPARE(WriteCutRound(*g_pConnection, theApp.m_strTrandt, list, s), 1);
        // After one round at 100 % with no caps and a rebuild, the booked laid-off amounts cover
        // the whole excess, so the list comes back empty.
        theApp.RebuildDrawTotals();
        QCOMPARE(Describe(BuildExcessList(*g_pConnection, theApp.m_strTrandt, options)), QString());
        QCOMPARE(HighestCutRound(*g_pConnection, theApp.m_strTrandt), 1);
        // Undoing round 1 deletes its two rows, one for 123 and one for 12. The excess only
        // reappears after the rebuild that follows.
        QCOMPARE(
            DeleteCutRound(*g_pConnection, theApp.m_strTrandt, ReadCutRound(*g_pConnection, theApp.m_strTrandt, 1)), 2);
        QCOMPARE(HighestCutRound(*g_pConnection, theApp.m_strTrandt), 0);
        theApp.RebuildDrawTotals();
        QCOMPARE(Describe(BuildExcessList(*g_pConnection, theApp.m_strTrandt, options)),
                 QStringLiteral("123:50/0/0 12:25/0/0"));
    }

    // A round that fails half-way leaves neither rows nor laid-off totals.
    void failedRoundLeavesNothing_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void failedRoundLeavesNothing()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        // Excess is 200 for 123, 100 for 222 and 10 for 12; inserts of 222 are refused so the
        // round fails part-way.
        f.Bet(1, 1, "123", 300, 0, 0).Bet(1, 1, "222", 200, 0, 0).Bet(1, 1, "12", 60, 0, 0);
        f.RefuseInserts(QStringLiteral("cuttrans"), QStringLiteral("NEW.digit = '222'"));
        Connect();
        theApp.RebuildDrawTotals();
        ExcessOptions options;
        std::copy(std::begin(kLimits), std::end(kLimits), options.keepLimits);
        auto list = BuildExcessList(*g_pConnection, theApp.m_strTrandt, options);
        QCOMPARE(int(list.size()), 3);
        CutSlot s;
        s.supno = 1;
        s.share = 100;
        QVERIFY_THROWS_EXCEPTION(DbError, WriteCutRound(*g_pConnection, theApp.m_strTrandt, list, s));
        // A failed WriteCutRound must not leave a transaction open on the shared connection.
        QVERIFY(!g_pConnection->InTransaction());
        theApp.CloseConnection();
        QCOMPARE(CutRows(*m_db, f.Date()), QStringList());
        QCOMPARE(
            m_db->Scalar(QStringLiteral("select sum(cuamnt) from sumtran where trandt=%1").arg(f.Date())).toDouble(),
            0.0);
    }

    // Two computers lay off or undo the latest round at once, each on a
    // connection of its own, the second a moment after the first: each
    // takes a round number of its own, an undo that finds its round gone
    // deletes nothing more, nothing is refused, and the laid-off totals
    // count every round written (an undo leaves them to the next rebuild).
    void roundsAndUndosAtOnce_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        for (int e : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* engine = e == TestDb::Sqlite ? "sqlite" : "firebird";
            QTest::addRow("%s: two rounds", engine) << e << "round"
                                                    << "round";
            QTest::addRow("%s: an undo beside an undo", engine) << e << "undo"
                                                                << "undo";
            QTest::addRow("%s: an undo beside a round", engine) << e << "round"
                                                                << "undo";
            QTest::addRow("%s: a round beside an undo", engine) << e << "undo"
                                                                << "round";
        }
    }
    void roundsAndUndosAtOnce()
    {
        QFETCH(int, engine);
        QFETCH(QString, first);
        QFETCH(QString, second);
        Fixture f = Open(engine);
        f.Supplier(3, QStringLiteral("เจ้ามือสาม")).Supplier(4, QStringLiteral("เจ้ามือสี่"));
        // Each three-digit number gets upper 1000, an excess of 900; at 10 % every round writes 90
        // per number.
        f.BetEveryNumber(1, 1, 3, 1000, 0, 0);
        Connect();
        theApp.RebuildDrawTotals();
        ExcessOptions options;
        std::copy(std::begin(kLimits), std::end(kLimits), options.keepLimits);
        const std::vector<ExcessRow> list = BuildExcessList(*g_pConnection, theApp.m_strTrandt, options);
        QCOMPARE(int(list.size()), 1000);
        theApp.CloseConnection();
        const QString connectionString = m_db->ConnectionString(), trandt = f.Date();
        // Rounds 1 and 2 of 10 % each: 90 of every number.
        {
            // A connection of its own, so rounds 1 and 2 are committed before the threads start
            // and theApp's connection stays closed.
            Connection c;
            c.Open(connectionString);
            for (int supno : {1, 2}) {
                auto rows = list;
                QCOMPARE(WriteCutRound(c, trandt, rows, CutSlot{supno, 10, {}}), supno);
            }
        }

        const QString work[2] = {first, second};
        QString outcome[2], failure[2];
        // Each thread opens its connection and then spins until both are open. Thread 1 also waits
        // 20 ms, so the two works overlap with the second slightly behind.
        std::atomic<int> ready{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back(QThread::create([&, i] {
                try {
                    Connection c;
                    c.Open(connectionString);
                    ++ready;
                    while (ready < 2)
                        QThread::yieldCurrentThread();
                    if (i == 1)
                        QThread::msleep(20);
                    if (work[i] == u"round") {
                        auto rows = list;
                        // Suppliers 3 and 4 are used, so the supplier of each round tells the two
                        // threads apart.
                        outcome[i] =
                            QStringLiteral("round %1").arg(WriteCutRound(c, trandt, rows, CutSlot{3 + i, 10, {}}));
                    } else {
                        const CutRound round = LatestCutRound(c, trandt);
                        outcome[i] =
                            QStringLiteral("undo %1: %2 rows").arg(round.round).arg(DeleteCutRound(c, trandt, round));
                    }
                } catch (const DbError& e) {
                    failure[i] = e.Description();
                }
            }));
        for (auto& t : threads)
            t->start();
        for (auto& t : threads)
            QVERIFY(t->wait(60000));
        for (int i = 0; i < 2; ++i)
            QVERIFY2(failure[i].isEmpty(), qPrintable(work[i] + QStringLiteral(": ") + failure[i]));

        // Every round left is whole and of one supplier; no round number twice.
        int written = 2;
        QSet<int> rounds;
        for (const QString& o : outcome)
            if (o.startsWith(u"round ")) {
                ++written;
                rounds.insert(o.mid(6).toInt());
            }
        // A round number reported twice would collapse in the set and fail this count.
        QCOMPARE(rounds.size(), written - 2);
        for (const QVariantList& r :
             m_db->Query(QStringLiteral("select sqorder,count(*),count(distinct digit),min(supno),max(supno) "
                                        "from cuttrans where trandt=%1 group by sqorder")
                             .arg(trandt))) {
            // A round partly deleted or mixed by the other thread would show fewer than 1000 rows
            // or two suppliers.
            QCOMPARE(r[1].toInt(), 1000);
            QCOMPARE(r[2].toInt(), 1000);
            QCOMPARE(r[3].toInt(), r[4].toInt());
        }
        QCOMPARE(m_db->Scalar(QStringLiteral("select sum(cuamnt) from sumtran where trandt=%1").arg(trandt)).toDouble(),
                 90.0 * 1000 * written);
        if (first == u"round" && second == u"round") {
            QCOMPARE(rounds, (QSet<int>{3, 4}));
            QCOMPARE(f.TotalsMismatch(true), QString());
        }
        // Two undos of the same round delete it once.
        if (first == u"undo" && second == u"undo" && outcome[0].section(u':', 0, 0) == outcome[1].section(u':', 0, 0))
            QCOMPARE(QStringList({outcome[0], outcome[1]}).join(u'|').count(QStringLiteral(": 1000 rows")), 1);
    }

    // Another computer's undo of the same round is under way (its rows
    // deleted, not yet committed) when this one undoes it: once that one
    // commits, this undo deletes nothing more and is not refused.
    void undoBesideAnUndoUnderWay_data() { EngineRows(); }
    void undoBesideAnUndoUnderWay()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        f.Bet(1, 1, "123", 300, 0, 0).Bet(1, 1, "124", 300, 0, 0);
        f.Cut(1, 1, "123", 100, 0, 0).Cut(1, 1, "124", 100, 0, 0).Cut(2, 2, "123", 50, 0, 0).Cut(2, 2, "124", 50, 0, 0);
        const QString connectionString = m_db->ConnectionString(), trandt = f.Date();
        Connection other;
        other.Open(connectionString);
        other.BeginTrans();
        // The rows of round 2 are deleted in the other connection's open transaction, so the
        // thread still finds round 2 as the latest.
        QCOMPARE(other.Execute(QStringLiteral("Delete from cuttrans where trandt=%1 and sqorder=2").arg(trandt)), 2);
        QString outcome;
        std::unique_ptr<QThread> undo(QThread::create([&] {
            try {
                Connection c;
                c.Open(connectionString);
                const CutRound round = LatestCutRound(c, trandt);
                outcome = QStringLiteral("round %1: %2 rows").arg(round.round).arg(DeleteCutRound(c, trandt, round));
            } catch (const DbError& e) {
                outcome = e.Description();
            }
        }));
        undo->start();
        // Gives the thread time to reach the rows the other connection holds before that
        // connection commits.
        QTest::qSleep(600);
        other.CommitTrans();
        QVERIFY(undo->wait(30000));
        // Round 2 is found but its rows are gone once the other commit lands, so the undo reports
        // 0 rows and no error. Round 1 stays.
        QCOMPARE(outcome, QStringLiteral("round 2: 0 rows"));
        QCOMPARE(CutRows(*m_db, trandt), (QStringList{"1:1:123:100/0/0", "1:1:124:100/0/0"}));
    }

    // Another computer keeps the draw's tables (a rebuild, a round) while
    // this one lays off or undoes: a hold of a few seconds is waited for;
    // one that outlasts the window ends in a refusal told in Thai, with
    // nothing written.
    void heldTables_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("pastTheWindow");
        for (int e : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* engine = e == TestDb::Sqlite ? "sqlite" : "firebird";
            for (const char* work : {"round", "undo"}) {
                QTest::addRow("%s: %s waits", engine, work) << e << QString::fromLatin1(work) << false;
                QTest::addRow("%s: %s refused in Thai", engine, work) << e << QString::fromLatin1(work) << true;
            }
        }
    }
    void heldTables()
    {
        QFETCH(int, engine);
        QFETCH(QString, work);
        QFETCH(bool, pastTheWindow);
        Fixture f = Open(engine);
        f.Bet(1, 1, "123", 300, 0, 0).Cut(1, 1, "123", 100, 0, 0);
        const QString connectionString = m_db->ConnectionString(), trandt = f.Date();
        Connection other;
        other.Open(connectionString);
        // Holds the tables from DrawTotalsTables in an open transaction, so the thread's round or
        // undo has to wait for them.
        other.BeginTrans(DrawTotalsTables());
        QString outcome, refusal, caption;
        qint64 took = 0;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            QElapsedTimer timer;
            timer.start();
            try {
                Connection c;
                c.Open(connectionString);
                if (work == u"round") {
                    std::vector<ExcessRow> rows{{QStringLiteral("123"), {50, 0, 0}}};
                    outcome = QStringLiteral("round %1").arg(WriteCutRound(c, trandt, rows, CutSlot{2, 100, {}}));
                } else {
                    const CutRound round = LatestCutRound(c, trandt);
                    outcome = QStringLiteral("undo %1: %2 rows").arg(round.round).arg(DeleteCutRound(c, trandt, round));
                }
            } catch (const DbError& e) {
                refusal = e.Description();
                caption = e.ErrorMessage();
            }
            took = timer.elapsed();
        }));
        thread->start();
        // The hold here lasts 2.5 s and then commits. The round then gets number 2 after round 1,
        // and the undo removes round 1's single row.
        if (!pastTheWindow) {
            QTest::qSleep(2500);
            other.CommitTrans();
            QVERIFY(thread->wait(30000));
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            QCOMPARE(outcome, work == u"round" ? QStringLiteral("round 2") : QStringLiteral("undo 1: 1 rows"));
            return;
        }
        QVERIFY(thread->wait(30000));
        // The hold is kept until the thread gives up and only then rolled back, so the refusal
        // comes from the wait running out.
        other.RollbackTrans();
        QCOMPARE(outcome, QString());
        const QString cause = QStringLiteral("เครื่องอื่นกำลังตัดออกตัว ยกเลิกการออกตัว หรือบันทึกยอดรวมของงวดนี้อยู่นานเกินรอ ");
        const QString told = work == u"round"
                                 ? QStringLiteral("การออกตัวครั้งนี้ยังไม่ได้บันทึกเลยแม้แต่รายการเดียว\nกรุณาสั่งตัดออกตัวใหม่อีกครั้ง\n\n")
                                 : QStringLiteral("การออกตัวครั้งที่ 1 ยังไม่ได้ยกเลิก\nกรุณาสั่งยกเลิกใหม่อีกครั้ง\n\n");
        // The description starts with a cause shared by both works, followed by a line that
        // differs between round and undo. The caption differs between them too.
        QVERIFY2(refusal.startsWith(cause + told), qPrintable(refusal));
        QCOMPARE(caption, work == u"round" ? QStringLiteral("ตัดออกตัวไม่สำเร็จ") : QStringLiteral("ยกเลิกการออกตัวไม่สำเร็จ"));
        // Within the window and one more lock wait.
        QVERIFY2(took < 8000 + 2 * 1000 + 500, qPrintable(QString::number(took)));
        // Only the cut booked by the fixture remains, so the refused work wrote nothing.
        QCOMPARE(CutRows(*m_db, trandt), QStringList{"1:1:123:100/0/0"});
    }

    void leadingInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // LeadingInt skips leading spaces, reads an optional minus sign and ASCII digits, and
        // stops at the first other character. It gives 0 when no digit leads.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("number") << "500" << 500;
        QTest::newRow("percent") << "10%" << 10;
        QTest::newRow("spaces first") << "  42" << 42;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("Thai digits are not read") << "๕๐" << 0;
    }
    void leadingInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(LeadingInt(text), value);
    }
};

QTEST_MAIN(TestLayOff)
#include "tst_layoff.moc"
