#pragma once
// A realistic draw in a few lines, on either engine: customers and
// suppliers with their rates, bet lines booked into the number totals the
// way the bet entry books them, lay-off rounds, keep limits and a result.
//
//   auto db = TestDb::Create(TestDb::Sqlite);
//   Fixture f(*db);
//   f.Customer(1, "ลูกค้า").Supplier(1, "เจ้ามือ");
//   f.Bet(1, 1, "123", 100, 50, 20).Bet(1, 1, "21", 0, 0, 30);
//   f.Cut(1, 1, "123", 40, 0, 0);
#include "TestDb.h"

#include <QDate>
#include <QMap>
#include <QString>

// Commission fractions and payout rates of one party, in bet-kind order
// (three-digit upper, lower, tod, two-digit upper, lower, tod, running
// upper, lower, four digits, five digits); the same for all three rate sets.
struct PartyRates {
    double pct[10] = {0.25, 0.15, 0.25, 0.2, 0.1, 0.15, 0.1, 0.05, 0.3, 0.35};
    int pay[10] = {500, 100, 90, 70, 70, 12, 3, 4, 4000, 20000};
    double gtwu = 0;  // two-digit set prices (customers only)
    double gtwl = 0;
};

class Fixture {
public:
    explicit Fixture(TestDb& db, const QDate& drawDate = QDate(2005, 1, 16));

    // The draw date as the SQL literal of the database kind.
    QString Date() const { return m_literal; }
    QString DateOf(const QDate& date) const;
    TestDb& Db() { return m_db; }

    Fixture& Customer(int cusno, const QString& name, const PartyRates& rates = {});
    Fixture& Supplier(int supno, const QString& name, const PartyRates& rates = {});

    // The zero totals of every presum number that the logon creates.
    Fixture& ZeroTotals();

    // One bet line of this computer (oprno), stored as the entry dialog
    // stores it and booked into sumtran: upper and lower on the number, tod
    // on its sorted digits, update first and insert when no row changed.
    Fixture& Bet(int cusno, int poyno, const QString& digit, double upper, double lower, double tod, int flag = 0,
                 const QString& oprno = QStringLiteral("PC1"));

    // One lay-off row of a round, added to the laid-off totals as the
    // lay-off adds it.
    Fixture& Cut(int round, int supno, const QString& digit, double upper, double lower, double tod);

    // Keep limits in bet-kind order thu, thl, tht, twu, twl, twt, rnu, rnl.
    Fixture& Limits(int thu, int thl, int tht, int twu, int twl, int twt, int rnu, int rnl);

    // The draw result: first prize (6 digits), two-digit lower prize, the
    // four three-digit lower prizes.
    Fixture& Result(const QString& first, const QString& two, const QString& thl1 = {}, const QString& thl2 = {},
                    const QString& thl3 = {}, const QString& thl4 = {});

    // Adds to one sumtran row of the draw, inserting it when missing.
    void Book(const QString& digit, const QString& assignments, const QString& columns, const QString& values);

    // A reduced payout of the draw (numlimit type 3): a rate per baht, or
    // below 1 a fraction of the normal rate.
    Fixture& ReducedPay(const QString& digit, double amount);

    // The result row as the result dialog leaves it when cancelled: the
    // date alone, every prize NULL.
    Fixture& EmptyResult();

    // One bet line on every number of the length (1 to 3 digits) in one
    // statement, for settling many lines; not booked into the totals.
    Fixture& BetEveryNumber(int cusno, int poyno, int length, double upper, double lower, double tod, int flag = 0);
    // One lay-off row on every number of the length, not booked either.
    Fixture& CutEveryNumber(int round, int supno, int length, double upper, double lower, double tod);

    // One winning row of a customer's slip: the amounts bought and won.
    Fixture& Winner(int cusno, int poyno, const QString& digit, double upper, double lower, double tod, double wonUpper,
                    double wonLower, double wonTod);
    // One winning lay-off row of a supplier in a round.
    Fixture& CutWinner(int round, int supno, const QString& digit, double upper, double lower, double tod,
                       double wonUpper, double wonLower, double wonTod);
    // The draw's summary row of the winnings run.
    Fixture& Summary(double allamnt, double allpct, double cutamnt, double cutpct, double allwin, double cutwin);

    // Empty when every number's totals in sumtran (upper, lower, tod) equal
    // a recount from the draw's trans rows (tod under the sorted digits),
    // and with withRounds its laid-off totals a recount of cuttrans;
    // otherwise the numbers that differ, for the failure output.
    QString TotalsMismatch(bool withRounds = false);
    // Rows of trans of the draw: digit, amnt1, amnt2, amnt3, flag, poyno,
    // in oprno and sqorder order.
    QList<QVariantList> TransRows();
    // The same rows as text to compare: "digit:amnt1/amnt2/amnt3@flag",
    // joined by ';'.
    QString TransRowsText();

    // Makes every insert into the table fail whose new row meets the
    // condition (written on NEW, e.g. "NEW.digit = '222'"): a write that
    // fails half-way. The error text is "refused".
    Fixture& RefuseInserts(const QString& table, const QString& condition);

private:
    void InsertParty(const QString& table, int number, const QString& name, const PartyRates& rates, bool customer);

    TestDb& m_db;
    QDate m_date;
    QString m_literal;
    QMap<QString, int> m_nextSqorder;  // per operator code
};
