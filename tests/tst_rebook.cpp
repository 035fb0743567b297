// The rebook of a draw's totals from its lines (ประมวลผล) writes its rows
// all at once, and leaves exactly what booking the sums number by number
// left: the same rows, each amount to the last bit, on both engines.
#include "betting/BetBook.h"
#include "betting/BetTransfer.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"

#include "support/Fixture.h"
#include "support/TestDb.h"

#include <QTest>
#include <cstdio>
#include <vector>

namespace {

// The rebook as it was first written, the sums of each number booked with
// the statements of a bet line: the reference for what it must leave.
int RebookNumberByNumber(Connection& c, const QString& trandt)
{
    struct Sum {
        QString digit;
        double u, l, t;
    };
    std::vector<Sum> sums;
    {
        Recordset rs;
        rs.Open(
            QStringLiteral("SELECT DIGIT,SUM(AMNT1),SUM(AMNT2),SUM(AMNT3) FROM TRANS WHERE TRANDT=%1 GROUP BY DIGIT")
                .arg(trandt),
            &c);
        for (; !rs.IsEOF(); rs.MoveNext())
            sums.push_back({GetFieldString(rs, 0), GetFieldFloat(rs, 1), GetFieldFloat(rs, 2), GetFieldFloat(rs, 3)});
    }
    if (sums.empty())
        return 0;
    c.Execute(QStringLiteral("DELETE FROM SUMTRAN WHERE TRANDT=%1").arg(trandt));
    BetBook totals(c, trandt, QString());
    for (const Sum& s : sums)
        totals.BookTotals(s.digit, {s.u, s.l, s.t});
    return int(sums.size());
}

// Every total of every draw, the amounts as their exact bits ("%a"), so a
// difference in the last bit or in the sign of a zero shows.
QStringList AllTotals(Connection& c)
{
    QStringList rows;
    Recordset rs;
    rs.Open(QStringLiteral("select trandt,digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran "
                           "order by trandt,digit"),
            &c);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString row = GetFieldString(rs, 0) + u' ' + GetFieldString(rs, 1);
        for (int i = 2; i < 8; ++i) {
            char bits[40];
            std::snprintf(bits, sizeof bits, " %a", GetFieldDouble(rs, i));
            row += QLatin1String(bits);
        }
        rows << row;
    }
    return rows;
}

// The file database's rows in the order they were made, which a statement
// without an order of its own may show.
QStringList MadeOrder(Connection& c)
{
    QStringList digits;
    if (c.Kind() != DbAccess)
        return digits;
    Recordset rs;
    rs.Open(QStringLiteral("select digit from sumtran order by rowid"), &c);
    for (; !rs.IsEOF(); rs.MoveNext())
        digits << GetFieldString(rs, 0);
    return digits;
}

// A draw with each kind of line the entry formats store: running numbers,
// two and three digits with tod (on a number, on its arrangements, on a
// number that is its own tod key, a tod on a number never bet otherwise),
// the head of three digits, four and five digits; halves and cents, sums
// that single precision cannot hold; several computers, customers and
// slips; one line removed again; and what the rebook clears: laid-off
// amounts, the zero rows of the logon and a total no line explains.
void EveryKind(Fixture& f, Connection& c)
{
    f.Supplier(1, QStringLiteral("เจ้ามือหนึ่ง")).ZeroTotals();
    f.Bet(1, 1, "7", 20, 10, 0)
        .Bet(1, 1, "0", 0, 5, 0)
        .Bet(1, 1, "12", 100, 0, 0)
        .Bet(1, 1, "21", 0, 0, 10)
        .Bet(1, 2, "28", 12.5, 12.5, 0)
        .Bet(2, 1, "28", 0.1, 0.2, 0.3, 0, QStringLiteral("PC2"))
        .Bet(2, 1, "82", 33.33, 0, 66.67, 0, QStringLiteral("PC2"))
        .Bet(1, 2, "123", 100, 20, 10, 1)
        .Bet(1, 2, "321", 0.01, 0, 5.55)
        .Bet(2, 2, "213", 10.1, 10.2, 10.3, 0, QStringLiteral("PC2"))
        .Bet(3, 1, "555", 1, 2, 3)
        .Bet(3, 1, "100", 50, 0, 25)
        .Bet(3, 1, "010", 0, 0, 7.77)
        .Bet(3, 2, "1234", 5, 0, 0)
        .Bet(3, 2, "4321", 0, 0, 0)
        .Bet(3, 2, "54321", 2, 0, 0)
        .Bet(3, 3, "99", 123456.78, 98765.43, 1234.56)
        .Bet(3, 3, "99", 0.07, 0.01, 0.03, 0, QStringLiteral("PC3"))
        .Bet(1, 3, "45", 1000, 0, 0);
    f.Cut(1, 1, "12", 50, 0, 0).Cut(1, 1, "123", 40, 10, 5);
    f.Db().Exec(QStringLiteral("update sumtran set uamnt=uamnt+9 where trandt=%1 and digit='555'").arg(f.Date()));
    // The line of 45 is taken back as the entry takes it back.
    BetBook book(c, f.Date(), QStringLiteral("PC1"));
    QVERIFY(book.Remove({QStringLiteral("PC1"), 1, 3, 15}));
    // Another draw's totals are not the rebook's.
    const QString other = f.DateOf(QDate(2005, 2, 1));
    f.Db().Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,cuamnt) values(%1,'12',4,3)").arg(other));
}

// Every number of one, two and three digits with amounts in cents: more
// rows than one statement of the batch writes, and a last statement that
// writes fewer.
void EveryNumber(Fixture& f, Connection&)
{
    f.BetEveryNumber(1, 1, 1, 0.1, 0.2, 0)
        .BetEveryNumber(2, 1, 2, 1.1, 0, 0.7)
        .BetEveryNumber(3, 1, 3, 10.01, 2.5, 0.3)
        .BetEveryNumber(4, 2, 3, 0.01, 0, 3.33);
}

// No line: the totals stay as they are.
void NoLines(Fixture& f, Connection&)
{
    f.ZeroTotals().Cut(1, 1, "12", 50, 0, 0);
}

using Arrange = void (*)(Fixture&, Connection&);

}  // namespace

Q_DECLARE_METATYPE(Arrange)

class TestRebook : public QObject {
    Q_OBJECT
private slots:
    void sameTotalsAsNumberByNumber_data();
    void sameTotalsAsNumberByNumber();
};

void TestRebook::sameTotalsAsNumberByNumber_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Arrange>("arrange");
    QTest::addColumn<int>("numbers");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const QByteArray name = engine == TestDb::Sqlite ? "sqlite " : "firebird ";
        QTest::newRow(name + "every kind of line") << engine << Arrange(EveryKind) << 16;
        QTest::newRow(name + "every number in cents") << engine << Arrange(EveryNumber) << 1110;
        QTest::newRow(name + "no line") << engine << Arrange(NoLines) << 0;
    }
}

void TestRebook::sameTotalsAsNumberByNumber()
{
    QFETCH(int, engine);
    QFETCH(Arrange, arrange);
    QFETCH(int, numbers);
    auto db = TestDb::Create(TestDb::Engine(engine));
    QVERIFY(db);
    Fixture f(*db);
    Connection c;
    c.Open(db->ConnectionString());
    arrange(f, c);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = AllTotals(c);

    c.BeginTrans();
    QCOMPARE(RebookNumberByNumber(c, f.Date()), numbers);
    const QStringList expected = AllTotals(c);
    const QStringList expectedOrder = MadeOrder(c);
    c.RollbackTrans();
    QCOMPARE(AllTotals(c), before);

    QCOMPARE(RebookTotalsFromLines(c, f.Date()), numbers);
    const QStringList rebooked = AllTotals(c);
    QCOMPARE(rebooked.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(rebooked[i], expected[i]);
    QCOMPARE(MadeOrder(c), expectedOrder);
    if (numbers > 0)
        QVERIFY(rebooked != before);
}

QTEST_GUILESS_MAIN(TestRebook)
#include "tst_rebook.moc"
