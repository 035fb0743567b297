/*
 * Puts a draw's data in place by writing SQL text straight to the test database, with the draw
 * date as one literal made in the constructor and strings quoted by doubling apostrophes. Bet and
 * Cut also add their amounts to sumtran through Book, which updates the number's row when one
 * exists and inserts it otherwise; the bulk, winner and summary inserts write no totals.
 * TotalsMismatch recounts trans and cuttrans against sumtran, and RefuseInserts installs a failing
 * trigger in either engine's dialect.
 */
#include "Fixture.h"

#include "core/Digit.h"
#include "core/Dialect.h"

#include <QMap>
#include <QStringList>
#include <array>

namespace {

// Doubles every apostrophe and wraps the text in apostrophes, so O'Neil becomes 'O''Neil' and sits
// in a statement as one literal.
QString Quote(const QString& text)
{
    QString quoted = text;
    quoted.replace('\'', QLatin1String("''"));
    return '\'' + quoted + '\'';
}

// Two decimals, the form bet amounts are written in: 100 becomes 100.00.
QString Amount(double value)
{
    return QString::asprintf("%0.2f", value);
}

// Column stems of the first eight bet kinds, in PartyRates order; InsertParty appends the rate
// set, as in thu1 or rnl3.
const char* const kKinds[8] = {"thu", "thl", "tht", "twu", "twl", "twt", "rnu", "rnl"};

}  // namespace

Fixture::Fixture(TestDb& db, const QDate& drawDate)
    : m_db(db), m_date(drawDate), m_literal(FormatDateLiteral(drawDate, db.Kind()))
{
}

QString Fixture::DateOf(const QDate& date) const
{
    return FormatDateLiteral(date, m_db.Kind());
}

// Builds the column and value lists side by side for one insert. Each of the three sets gets
// pct<set>1 to pct<set>8 from pct[0..7] and payouts such as thu<set> from pay[0..7], every set
// taking the same rates; pct19 comes from pct[8] for both tables.
void Fixture::InsertParty(const QString& table, int number, const QString& name, const PartyRates& rates, bool customer)
{
    QStringList columns{customer ? QStringLiteral("cusno") : QStringLiteral("supno"),
                        customer ? QStringLiteral("cusname") : QStringLiteral("supname")};
    QStringList values{QString::number(number), Quote(name)};
    for (int set = 1; set <= 3; ++set) {
        for (int kind = 1; kind <= 8; ++kind) {
            columns << QStringLiteral("pct%1%2").arg(set).arg(kind);
            values << QString::number(rates.pct[kind - 1]);
        }
        for (int kind = 0; kind < 8; ++kind) {
            columns << QStringLiteral("%1%2").arg(QLatin1String(kKinds[kind])).arg(set);
            values << QString::number(rates.pay[kind]);
        }
    }
    columns << QStringLiteral("pct19");
    values << QString::number(rates.pct[8]);
    // Customers have more columns per set: the ninth and tenth commissions, four- and five-digit
    // payouts from pay[8] and pay[9], and the two set prices.
    if (customer) {
        for (int set = 1; set <= 3; ++set) {
            if (set > 1) {
                // Set 1's ninth commission, pct19, is already listed, so only pct29 and pct39 are
                // added; the tenth is pct110, pct210, pct310.
                columns << QStringLiteral("pct%1").arg(set) + QLatin1Char('9');
                values << QString::number(rates.pct[8]);
            }
            columns << QStringLiteral("pct%1").arg(set) + QStringLiteral("10") << QStringLiteral("four%1").arg(set)
                    << QStringLiteral("five%1").arg(set) << QStringLiteral("gtwu%1").arg(set)
                    << QStringLiteral("gtwl%1").arg(set);
            values << QString::number(rates.pct[9]) << QString::number(rates.pay[8]) << QString::number(rates.pay[9])
                   << QString::number(rates.gtwu) << QString::number(rates.gtwl);
        }
    }
    m_db.Exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(','), values.join(',')));
}

Fixture& Fixture::Customer(int cusno, const QString& name, const PartyRates& rates)
{
    InsertParty(QStringLiteral("customer"), cusno, name, rates, true);
    return *this;
}

Fixture& Fixture::Supplier(int supno, const QString& name, const PartyRates& rates)
{
    InsertParty(QStringLiteral("supplier"), supno, name, rates, false);
    return *this;
}

Fixture& Fixture::ZeroTotals()
{
    m_db.Exec(QStringLiteral("Insert Into sumtran(trandt,digit,uamnt,lamnt,tamnt) Select %1,digit,0,0,0 from presum")
                  .arg(m_literal));
    return *this;
}

void Fixture::Book(const QString& digit, const QString& assignments, const QString& columns, const QString& values)
{
    // The count decides the path: above zero updates with the SET text in assignments, zero
    // inserts only the given columns.
    const QString where = QStringLiteral(" where trandt=%1 and digit=%2").arg(m_literal, Quote(digit));
    if (m_db.Scalar(QStringLiteral("select count(*) from sumtran") + where).toInt() > 0)
        m_db.Exec(QStringLiteral("update sumtran set ") + assignments + where);
    else
        m_db.Exec(QStringLiteral("Insert Into SumTran(trandt,digit,%1) values(%2,%3,%4)")
                      .arg(columns, m_literal, Quote(digit), values));
}

Fixture& Fixture::Bet(int cusno, int poyno, const QString& digit, double upper, double lower, double tod, int flag,
                      const QString& oprno)
{
    // An operator's first bet continues after the highest sqorder stored for it on the draw, or
    // starts at 1 when there is none; later bets count on in memory only, so rows added elsewhere
    // meanwhile are not seen.
    if (!m_nextSqorder.contains(oprno)) {
        const QVariant max =
            m_db.Scalar(QStringLiteral("Select max(sqorder) From trans where trandt = %1 and oprno = %2")
                            .arg(m_literal, Quote(oprno)));
        m_nextSqorder[oprno] = max.isNull() ? 1 : max.toInt() + 1;
    }
    const int sqorder = m_nextSqorder[oprno]++;
    m_db.Exec(QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                             "Values(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10)")
                  .arg(m_literal, Quote(oprno))
                  .arg(cusno)
                  .arg(sqorder)
                  .arg(Quote(digit), Amount(upper), Amount(lower), Amount(tod))
                  .arg(flag)
                  .arg(poyno));
    // Upper and lower are booked on the number as written, tod on its sorted digits: one row takes
    // all three when sorting leaves the number unchanged, otherwise two rows are touched.
    QString key = digit;
    CDigit().SortDigits(key);
    if (key == digit) {
        Book(digit,
             QStringLiteral("uamnt=uamnt + (%1) ,lamnt=lamnt + (%2) ,tamnt=tamnt + (%3)")
                 .arg(Amount(upper), Amount(lower), Amount(tod)),
             QStringLiteral("uamnt,lamnt,tamnt"),
             QStringLiteral("%1,%2,%3").arg(Amount(upper), Amount(lower), Amount(tod)));
    } else {
        Book(digit, QStringLiteral("uamnt=uamnt + (%1) ,lamnt=lamnt + (%2)").arg(Amount(upper), Amount(lower)),
             QStringLiteral("uamnt,lamnt"), QStringLiteral("%1,%2").arg(Amount(upper), Amount(lower)));
        Book(key, QStringLiteral("tamnt=tamnt + (%1)").arg(Amount(tod)), QStringLiteral("tamnt"), Amount(tod));
    }
    return *this;
}

Fixture& Fixture::Cut(int round, int supno, const QString& digit, double upper, double lower, double tod)
{
    // Amounts are rounded to whole numbers in cuttrans and in the laid-off totals alike, so 40.6
    // is stored and booked as 41; the round goes into sqorder.
    m_db.Exec(QStringLiteral("Insert Into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) "
                             "Values(%1,%2,%3,%4,%5,%6,%7)")
                  .arg(m_literal)
                  .arg(round)
                  .arg(Quote(digit))
                  .arg(supno)
                  .arg(QString::asprintf("%0.0f", upper), QString::asprintf("%0.0f", lower),
                       QString::asprintf("%0.0f", tod)));
    Book(digit, QString::asprintf("cuamnt=cuamnt+%0.0f,clamnt=clamnt+%0.0f,ctamnt=ctamnt+%0.0f", upper, lower, tod),
         QStringLiteral("cuamnt,clamnt,ctamnt"), QString::asprintf("%0.0f,%0.0f,%0.0f", upper, lower, tod));
    return *this;
}

Fixture& Fixture::Limits(int thu, int thl, int tht, int twu, int twl, int twt, int rnu, int rnl)
{
    // One limit row per draw: inserted with the date alone when missing, then all eight limits set
    // on it.
    if (m_db.Scalar(QStringLiteral("select count(*) from limit where trandt=%1").arg(m_literal)).toInt() == 0)
        m_db.Exec(QStringLiteral("insert into limit(trandt) values(%1)").arg(m_literal));
    m_db.Exec(QStringLiteral("Update limit Set thu=%1, thl=%2, tht=%3, twu=%4, twl=%5, twt=%6, rnu=%7, rnl=%8 "
                             "where trandt=%9")
                  .arg(thu)
                  .arg(thl)
                  .arg(tht)
                  .arg(twu)
                  .arg(twl)
                  .arg(twt)
                  .arg(rnu)
                  .arg(rnl)
                  .arg(m_literal));
    return *this;
}

Fixture& Fixture::Result(const QString& first, const QString& two, const QString& thl1, const QString& thl2,
                         const QString& thl3, const QString& thl4)
{
    if (m_db.Scalar(QStringLiteral("select count(*) from rewprof where trandt=%1").arg(m_literal)).toInt() == 0)
        m_db.Exec(QStringLiteral("Insert into rewprof(trandt) values(%1)").arg(m_literal));
    // Prizes are padded on the left with spaces to six, two and three characters, so '5' becomes '
    // 5' and an omitted lower prize three spaces rather than NULL; longer text is kept whole.
    m_db.Exec(QStringLiteral("Update rewprof set thl1 = %1,thl2 = %2,thl3 = %3, thl4 = %4,two = %5,one = %6 "
                             "where trandt=%7")
                  .arg(Quote(thl1.rightJustified(3)), Quote(thl2.rightJustified(3)), Quote(thl3.rightJustified(3)),
                       Quote(thl4.rightJustified(3)), Quote(two.rightJustified(2)), Quote(first.rightJustified(6)),
                       m_literal));
    return *this;
}

Fixture& Fixture::ReducedPay(const QString& digit, double amount)
{
    // Type 3 marks the reduced payout; 17 significant digits let the double read back as the same
    // value.
    m_db.Exec(QStringLiteral("insert into numlimit(TRANDT,DIGIT,LTYP,AMNT) values(%1,%2,3,%3)")
                  .arg(m_literal, Quote(digit), QString::number(amount, 'g', 17)));
    return *this;
}

Fixture& Fixture::EmptyResult()
{
    m_db.Exec(QStringLiteral("Insert into rewprof(trandt) values(%1)").arg(m_literal));
    return *this;
}

Fixture& Fixture::BetEveryNumber(int cusno, int poyno, int length, double upper, double lower, double tod, int flag)
{
    // The pattern is `length` underscores, so 2 gives '__' and takes every two-character number of
    // presum. The operator code is EVERY plus the length and sqorder the number as an integer
    // ('07' gives 7), keeping rows of one length distinct; m_nextSqorder and sumtran are left
    // alone.
    m_db.Exec(QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                             "Select %1,'EVERY%2',%3,CAST(digit AS INTEGER),digit,%4,%5,%6,%7,%8 From presum "
                             "Where digit LIKE '%9'")
                  .arg(m_literal)
                  .arg(length)
                  .arg(cusno)
                  .arg(Amount(upper), Amount(lower), Amount(tod))
                  .arg(flag)
                  .arg(poyno)
                  .arg(QString(length, u'_')));
    return *this;
}

Fixture& Fixture::CutEveryNumber(int round, int supno, int length, double upper, double lower, double tod)
{
    m_db.Exec(
        QStringLiteral("Insert Into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) "
                       "Select %1,%2,digit,%3,%4,%5,%6 From presum Where digit LIKE '%7'")
            .arg(m_literal)
            .arg(round)
            .arg(supno)
            .arg(QString::asprintf("%0.0f", upper), QString::asprintf("%0.0f", lower), QString::asprintf("%0.0f", tod))
            .arg(QString(length, u'_')));
    return *this;
}

namespace {
// Joins the amounts with two decimals and commas so one placeholder fills several columns: {1,
// 2.5} gives 1.00,2.50.
QString Amounts(std::initializer_list<double> values)
{
    QStringList out;
    for (double v : values)
        out.append(QString::asprintf("%0.2f", v));
    return out.join(u',');
}
}  // namespace

Fixture& Fixture::Winner(int cusno, int poyno, const QString& digit, double upper, double lower, double tod,
                         double wonUpper, double wonLower, double wonTod)
{
    // Five placeholders fill ten columns: %5 takes the six amounts, bought then won.
    m_db.Exec(QStringLiteral("insert into winner(trandt,cusno,poyno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3) "
                             "values(%1,%2,%3,%4,%5)")
                  .arg(m_literal)
                  .arg(cusno)
                  .arg(poyno)
                  .arg(Quote(digit), Amounts({upper, lower, tod, wonUpper, wonLower, wonTod})));
    return *this;
}

Fixture& Fixture::CutWinner(int round, int supno, const QString& digit, double upper, double lower, double tod,
                            double wonUpper, double wonLower, double wonTod)
{
    // The supplier number goes into cusno, %4 takes the six amounts and %5, filled last, the round
    // into sqorder.
    m_db.Exec(QStringLiteral("insert into cutwinner(trandt,cusno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3,sqorder) "
                             "values(%1,%2,%3,%4,%5)")
                  .arg(m_literal)
                  .arg(supno)
                  .arg(Quote(digit), Amounts({upper, lower, tod, wonUpper, wonLower, wonTod}))
                  .arg(round));
    return *this;
}

Fixture& Fixture::Summary(double allamnt, double allpct, double cutamnt, double cutpct, double allwin, double cutwin)
{
    m_db.Exec(QStringLiteral("insert into summary(trandt,allamnt,allpct,cutamnt,cutpct,allwin,cutwin) values(%1,%2)")
                  .arg(m_literal, Amounts({allamnt, allpct, cutamnt, cutpct, allwin, cutwin})));
    return *this;
}

// Rebuilds the totals the way Bet and Cut book them and compares them per number with sumtran.
QString Fixture::TotalsMismatch(bool withRounds)
{
    // upper, lower, tod, then laid-off upper, lower, tod
    using Sums = std::array<double, 6>;
    QMap<QString, Sums> expected;
    for (const QVariantList& r :
         m_db.Query(QStringLiteral("select digit,amnt1,amnt2,amnt3 from trans where trandt=%1").arg(m_literal))) {
        // Trimmed so padding around a stored number does not split it into two keys.
        const QString digit = r[0].toString().trimmed();
        QString key = digit;
        CDigit().SortDigits(key);
        expected[digit][0] += r[1].toDouble();
        expected[digit][1] += r[2].toDouble();
        // Tod goes under the sorted digits, as Bet books it; a new key starts as all zeros.
        expected[key][2] += r[3].toDouble();
    }
    const int columns = withRounds ? 6 : 3;
    if (withRounds)
        for (const QVariantList& r :
             m_db.Query(QStringLiteral("select digit,uamnt,lamnt,tamnt from cuttrans where trandt=%1").arg(m_literal)))
            for (int c = 0; c < 3; ++c)
                expected[r[0].toString().trimmed()][3 + c] += r[1 + c].toDouble();
    QMap<QString, Sums> stored;
    for (const QVariantList& r :
         m_db.Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran where trandt=%1")
                        .arg(m_literal)))
        for (int c = 0; c < 6; ++c)
            stored[r[0].toString().trimmed()][c] = r[1 + c].toDouble();
    const auto text = [columns](const Sums& s) {
        QStringList parts;
        for (int c = 0; c < columns; ++c)
            parts << QString::number(s[c]);
        return parts.join('/');
    };
    QStringList differ;
    // A number on one side only compares against zeros, so ZeroTotals rows with no bets match.
    QStringList digits = expected.keys() + stored.keys();
    digits.removeDuplicates();
    for (const QString& d : digits) {
        const Sums e = expected.value(d, Sums{}), s = stored.value(d, Sums{});
        for (int c = 0; c < columns; ++c)
            if (qAbs(e[c] - s[c]) >= 0.005) {
                differ << QStringLiteral("%1: sumtran %2, %3 %4")
                              .arg(d, text(s), withRounds ? "trans and cuttrans" : "trans", text(e));
                break;
            }
    }
    return differ.join('\n');
}

QList<QVariantList> Fixture::TransRows()
{
    return m_db.Query(QStringLiteral("select digit,amnt1,amnt2,amnt3,flag,poyno from trans where trandt=%1 "
                                     "order by oprno,sqorder")
                          .arg(m_literal));
}

QString Fixture::TransRowsText()
{
    QStringList out;
    // Poyno, the sixth column, is left out; amounts print through QString::arg, so 100.00 shows as
    // 100.
    for (const QVariantList& r : TransRows())
        out << QStringLiteral("%1:%2/%3/%4@%5")
                   .arg(r[0].toString().trimmed())
                   .arg(r[1].toDouble())
                   .arg(r[2].toDouble())
                   .arg(r[3].toDouble())
                   .arg(r[4].toInt());
    return out.join(';');
}

Fixture& Fixture::RefuseInserts(const QString& table, const QString& condition)
{
    const QString name = QStringLiteral("refuse_") + table;
    // SQLite aborts the insert with RAISE from a WHEN trigger. The other engine needs a named
    // exception, created only when rdb$exceptions lacks it, so later calls reuse it; its trigger
    // raises it under IF. Either trigger is named refuse_ plus the table.
    if (m_db.engine() == TestDb::Sqlite) {
        m_db.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN %3 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                      .arg(name, table, condition));
    } else {
        if (m_db.Scalar(QStringLiteral("select count(*) from rdb$exceptions where rdb$exception_name='REFUSED'"))
                .toInt()
            == 0)
            m_db.Exec(QStringLiteral("CREATE EXCEPTION refused 'refused'"));
        m_db.Exec(QStringLiteral("CREATE TRIGGER %1 FOR %2 BEFORE INSERT AS BEGIN IF (%3) THEN EXCEPTION refused; END")
                      .arg(name, table, condition));
    }
    return *this;
}
