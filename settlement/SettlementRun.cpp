/*
 * Settles one draw by matching every customer bet line and every supplier lay-off line against the
 * draw result, then writing winner, cutwinner and summary rows. The constructor precomputes the
 * parts of the first prize and two lookup tables of reduced payouts, which every matching test and
 * Payout then read. Run opens one transaction and clears the old figures. SettleBetLines and
 * SettleLayOffs then stream their cursors, evaluate each row, batch its winners and add to shared
 * totals. The summary is written only after both passes have finished.
 */
#include "settlement/SettlementRun.h"

#include "core/Commission.h"
#include "core/DataAccess.h"
#include "core/Digit.h"
#include "core/RowBatch.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <vector>

namespace {

QString Sorted(QString number)
{
    // Sorts the by-value copy, so the caller's string is untouched; the result is used as a key so
    // that permutations of one number meet.
    CDigit().SortDigits(number);
    return number;
}

// A count of each digit of L3 found in a copy of the number, removing each
// one found: a win when the copy is used up or all three were found.
bool TodMatch(const QString& three, const QString& number)
{
    // The copy stays on the stack (a number has at most 5 digits): this
    // runs for nearly every line of a winnings run.
    QChar stack[8];
    // Numbers longer than the stack buffer take this slower QString path, which follows the same
    // removal rule.
    if (number.size() > qsizetype(std::size(stack))) {
        QString copy = number;
        int count = 0;
        for (QChar c : three) {
            const int at = copy.indexOf(c);
            if (at >= 0) {
                CDigit().RemoveAt(copy, at);
                ++count;
            }
        }
        // Example: with L3 "123", the bet "31" loses '1', finds no '2', then loses '3'; the copy
        // is empty, so it wins. The bet "112" keeps "1" with a count of 2, so it loses.
        return copy.isEmpty() || count == 3;
    }
    QChar* const copy = stack;
    // end marks the live part of the buffer; removing a digit shifts the tail left one place, so
    // each digit of the number can be matched once.
    QChar* end = std::copy(number.begin(), number.end(), copy);
    int count = 0;
    for (QChar c : three) {
        QChar* const at = std::find(copy, end, c);
        if (at != end) {
            end = std::copy(at + 1, end, at);
            ++count;
        }
    }
    // A four-digit "1234" against L3 "321" finds all three digits (count 3) and wins, even though
    // "4" is left over.
    return end == copy || count == 3;
}

// The value a "%0.2f" statement text would have stored.
double Cents(double amount)
{
    // Example: 2500.126 prints as "2500.13" and is read back as 2500.13, so the bound value equals
    // what a literal in the statement text would have held.
    return QString::asprintf("%0.2f", amount).toDouble();
}

// Winner rows are held back while the bet cursor is open, since a
// statement run on the connection between two fetches makes the server
// client give up its read-ahead, and then written many to a statement.
// At most this many are held, so memory stays bounded however many win.
constexpr int kHeldWinners = 4000;

// 2^63: the first whole number a 64-bit payout cannot hold.
constexpr double kWholeBahtLimit = 9223372036854775808.0;

// A line the run cannot settle, named as the operator finds it again.
[[noreturn]] void RefuseLine(const QString& line, double a, double b, double c)
{
    // Six significant digits keep the amounts readable even when a stake is infinite or huge.
    const QString amounts =
        QStringLiteral("บน %1 ล่าง %2 โต๊ด %3")
            .arg(QString::number(a, 'g', 6), QString::number(b, 'g', 6), QString::number(c, 'g', 6));
    // The title and the text name the line and its amounts; the caller's transaction is left
    // uncommitted.
    throw DbError(QStringLiteral("%1 มีจำนวนเงินที่คำนวณเงินรางวัลไม่ได้ (%2)\n"
                                 "กรุณาแก้ไขหรือลบรายการนี้แล้วประมวลผลใหม่ "
                                 "ผลการประมวลผลครั้งก่อนยังคงอยู่ตามเดิม")
                      .arg(line, amounts),
                  QStringLiteral("ประมวลผลการถูกรางวัลไม่ได้"));
}

// The line's winnings; a line whose stakes are not numbers or whose payout
// is out of range is refused by its name (made only then).
template <class Evaluate, class Name>
LineWin EvaluateOrRefuse(const Evaluate& evaluate, const Name& name, double a, double b, double c)
{
    try {
        // Non-finite stakes are sent to the same catch as an oversized payout, so both cases reach
        // the operator the same way.
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
            throw PayoutOutOfRange("stake out of range");
        return evaluate();
    } catch (const PayoutOutOfRange&) {
        // name() is built only here, so rows that evaluate normally never format a message.
        RefuseLine(name(), a, b, c);
    }
}

// Three double-precision placeholders, used twice in each winner row: once for the stakes and once
// for the payouts.
const QString kAmounts = QStringLiteral(
    "CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION),"
    "CAST(? AS DOUBLE PRECISION)");

}  // namespace

SettlementRun::SettlementRun(const DrawResult& result, std::vector<ReducedPayEntry> reduced)
    : m_result(result), m_aReduced(std::move(reduced))
{
    const QString& f = m_result.m_strOne;
    // L3 and L2 are the last digits of the first prize, and First3 its leading digits; with a
    // six-digit "123456" they are "456", "56" and "123".
    m_strL3 = f.right(3);
    m_strL2 = f.right(2);
    m_strFirst3 = f.left(3);
    m_bSixDigits = f.size() == 6;
    // The search ends at the first empty entry; the first entry of a number
    // (or of its sorted digits) is the one that applies.
    for (const ReducedPayEntry& e : m_aReduced) {
        // Anything after an empty number is ignored, even if it is not empty.
        if (e.number.isEmpty())
            break;
        // contains() is checked first so that a later duplicate does not overwrite the first
        // entry.
        if (!m_exact.contains(e.number))
            m_exact.insert(e.number, e.amnt);
        // Tod payouts look up the sorted key, so an entry for "123" also applies to a bet on
        // "321".
        const QString key = Sorted(e.number);
        if (!m_sorted.contains(key))
            m_sorted.insert(key, e.amnt);
    }
}

std::vector<ReducedPayEntry> SettlementRun::LoadReducedPayList(Connection& connection, const QString& drawLiteral)
{
    std::vector<ReducedPayEntry> list;
    LoadReducedPayList(connection, drawLiteral, list);
    return list;
}

void SettlementRun::LoadReducedPayList(Connection& connection, const QString& drawLiteral,
                                       std::vector<ReducedPayEntry>& list)
{
    // Only entries with LTYP 3 are read, so every entry carries the reduced-payout type.
    Recordset rs;
    // Permutations of one number are all found under its sorted digits; left
    // to the engine, which of them comes first would differ between engines.
    rs.Open(QStringLiteral("SELECT DIGIT,LTYP,AMNT FROM NUMLIMIT WHERE TRANDT=%1 AND LTYP=3 ORDER BY DIGIT")
                .arg(drawLiteral),
            &connection);
    while (!rs.IsEOF()) {
        ReducedPayEntry e;
        e.number = GetFieldString(rs, 0);
        e.ltyp = GetFieldLong(rs, 1);
        // AMNT comes through GetFieldFloat, so it has single precision before widening.
        e.amnt = double(GetFieldFloat(rs, 2));
        list.push_back(e);
        rs.MoveNext();
    }
    rs.Close();
}

bool SettlementRun::TodMatchLast3(const QString& number) const
{
    return TodMatch(m_strL3, number);
}

bool SettlementRun::TodMatchFirst3(const QString& number) const
{
    return TodMatch(m_strFirst3, number);
}

bool SettlementRun::FrontMatch(const QString& number) const
{
    // Front matching needs a six-digit first prize; any other length never matches.
    if (!m_bSixDigits)
        return false;
    const QString& f = m_result.m_strOne;
    const int n = number.size();
    // Matches the leading n digits: with "123456", both "12" and "123" match.
    if (QStringView(f).mid(0, n) == number)
        return true;
    // A two-digit bet also matches the third and fourth digits: "34" in "123456".
    return n == 2 && QStringView(f).mid(2, 2) == number;
}

bool SettlementRun::Find(const QString& number, int kind, double& amnt) const
{
    // Upper and lower bets look up the exact number, and tod bets look up the sorted digits.
    const auto& table = kind == PayTod ? m_sorted : m_exact;
    if (table.isEmpty())
        return false;
    const auto it = table.constFind(kind == PayTod ? Sorted(number) : number);
    if (it == table.cend())
        return false;
    amnt = it.value();
    return true;
}

double SettlementRun::Payout(const QString& number, double amount, double rate, int kind) const
{
    double product;
    double f = 0;
    // Without a reduced entry the normal rate applies: a stake of 10 at rate 500 pays 5000.
    if (!Find(number, kind, f))
        product = amount * rate;
    else if (f >= rate || f >= 1)
        product = amount * f;
    else
        product = amount * rate * f;
    // Whole baht in 64 bits: a big stake at a high rate passes 32 bits.
    const double whole = std::trunc(product);
    // Written negated, so a NaN product also throws instead of reaching the cast.
    if (!(std::fabs(whole) < kWholeBahtLimit))
        throw PayoutOutOfRange("payout out of range");
    // Truncates toward zero: 2500.9 becomes 2500.
    return double(static_cast<std::int64_t>(whole));
}

LineWin SettlementRun::EvaluateBetRow(const QString& number, int flag, double a1, double a2, double a3,
                                      const PayRates& rates) const
{
    LineWin w;
    const QString& f = m_result.m_strOne;
    const QString& two = m_result.m_strTwo;
    const int* r = rates.rate;
    switch (number.size()) {
    case 1: {
        const QChar d = number.at(0);
        bool upper = false;
        // Example: flag 1 gives index 5, the units digit of "123456", so a bet on "6" wins upper.
        if (flag >= 1 && flag <= 6) {
            // flag 1 is the units digit of the first prize, 6 its first digit
            const int at = 6 - flag;
            upper = m_bSixDigits && at < f.size() && f.at(at) == d;
        } else if (flag == 0) {
            // With flag 0, any digit of the last three wins upper.
            upper = m_strL3.contains(d);
        }
        if (upper)
            w.pay[0] = Payout(number, a1, r[6], PayUpper);
        if (two.contains(d))
            w.pay[1] = Payout(number, a2, r[7], PayLower);
        break;
    }
    case 2:
        // Flag 1 bets upper on the front digits of the first prize; flag 0 bets on its last two.
        if ((flag == 1 && FrontMatch(number)) || (flag == 0 && number == m_strL2))
            w.pay[0] = Payout(number, a1, r[3], PayUpper);
        if (number == two)
            w.pay[1] = Payout(number, a2, r[4], PayLower);
        if (TodMatchLast3(number))
            w.pay[2] = Payout(number, a3, r[5], PayTod);
        break;
    case 3:
        if ((flag == 1 && FrontMatch(number)) || (flag == 0 && number == m_strL3))
            w.pay[0] = Payout(number, a1, r[0], PayUpper);
        // Three-digit lower wins against any of the four Thl numbers of the result.
        if (number == m_result.m_strThl1 || number == m_result.m_strThl2 || number == m_result.m_strThl3
            || number == m_result.m_strThl4)
            w.pay[1] = Payout(number, a2, r[1], PayLower);
        // Flag 1 tod is matched against the first three digits, and flag 0 against the last three.
        if ((flag == 1 && TodMatchFirst3(number)) || (flag == 0 && TodMatchLast3(number)))
            w.pay[2] = Payout(number, a3, r[2], PayTod);
        break;
    case 4:
    case 5:
        if (TodMatchLast3(number)) {
            // Four- and five-digit bets carry only a1 and are paid at the four or five rate, index
            // 8 or 9.
            w.pay[2] = Payout(number, a1, r[number.size() == 4 ? 8 : 9], PayTod);
            // the stake of a four- or five-digit bet is booked as tod
            if (w.pay[2] > 0) {
                // Moving the stake means a winning line records it under tamnt, next to its tod
                // payout.
                a3 = a1;
                a1 = 0;
            }
        }
        break;
    default:
        break;
    }
    const double stakes[3] = {a1, a2, a3};
    for (int i = 0; i < 3; ++i)
        w.stake[i] = w.pay[i] > 0 ? stakes[i] : 0;
    return w;
}

LineWin SettlementRun::EvaluateCutRow(const QString& number, int flag, double u, double l, double t,
                                      const PayRates& rates) const
{
    LineWin w;
    const QString& two = m_result.m_strTwo;
    const int* r = rates.rate;
    switch (number.size()) {
    case 1: {
        const QChar d = number.at(0);
        // Lay-off lines have no front matching: one-digit upper needs flag 0, and two- and
        // three-digit upper match only the last digits.
        if (flag == 0 && m_strL3.contains(d))
            w.pay[0] = Payout(number, u, r[6], PayUpper);
        if (two.contains(d))
            w.pay[1] = Payout(number, l, r[7], PayLower);
        break;
    }
    case 2:
        if (number == m_strL2)
            w.pay[0] = Payout(number, u, r[3], PayUpper);
        if (number == two)
            w.pay[1] = Payout(number, l, r[4], PayLower);
        if (TodMatchLast3(number))
            w.pay[2] = Payout(number, t, r[5], PayTod);
        break;
    case 3:
        if (number == m_strL3)
            w.pay[0] = Payout(number, u, r[0], PayUpper);
        if (number == m_result.m_strThl1 || number == m_result.m_strThl2 || number == m_result.m_strThl3
            || number == m_result.m_strThl4)
            w.pay[1] = Payout(number, l, r[1], PayLower);
        if (TodMatchLast3(number))
            w.pay[2] = Payout(number, t, r[2], PayTod);
        break;
    case 4:
    case 5:
        // Four- and five-digit lay-offs use the tod amount and the three-digit tod rate, r[2].
        if (TodMatchLast3(number))
            w.pay[2] = Payout(number, t, r[2], PayTod);
        break;
    default:
        break;
    }
    const double stakes[3] = {u, l, t};
    for (int i = 0; i < 3; ++i)
        w.stake[i] = w.pay[i] > 0 ? stakes[i] : 0;
    return w;
}

namespace {
// Rows of a table on the draw date, for the progress of a pass.
int CountRows(Connection& connection, const QString& table, const QString& drawLiteral)
{
    Recordset c;
    c.Open(QStringLiteral("select count(*) from %1 where trandt=%2").arg(table, drawLiteral), &connection);
    // An empty result counts as 0 rows; the count only sets the progress range.
    const int n = c.IsEOF() ? 0 : GetFieldLong(c, 0);
    c.Close();
    return n;
}

constexpr int kProgressEvery = 1024;
}  // namespace

bool SettlementRun::Run(Connection& connection, const QString& drawLiteral, int rateSet, WinnerTotals& totals,
                        const Progress& progress)
{
    const QString d = drawLiteral;
    // tx is committed on the two return paths; any throw leaves it uncommitted, so every earlier
    // delete is undone with it.
    TransactionScope tx(connection);
    // The old figures are cleared before the passes, so a run with no bet lines still leaves the
    // summary zeroed and no winners.
    connection.Execute(
        QStringLiteral("UPDATE SUMMARY SET ALLAMNT=0,ALLPCT=0,CUTAMNT=0, CUTPCT=0,ALLWIN=0,CUTWIN=0 WHERE TRANDT=%1")
            .arg(d));
    connection.Execute(QStringLiteral("DELETE FROM WINNER WHERE TRANDT=%1").arg(d));
    connection.Execute(QStringLiteral("DELETE FROM CUTWINNER WHERE TRANDT=%1").arg(d));

    // Totals build up in a local variable and reach the caller only after the final commit.
    WinnerTotals t;
    if (!SettleBetLines(connection, d, rateSet, t, progress)) {
        // A draw with no bet lines commits only the clearing and skips the lay-offs and the
        // summary.
        tx.Commit();
        return false;
    }
    SettleLayOffs(connection, d, rateSet, t, progress);

    // The zeroed row is replaced by a fresh insert holding the new totals.
    connection.Execute(QStringLiteral("Delete From Summary Where Trandt=%1").arg(d));
    // Bound at the two decimals a statement text would have carried.
    connection.Execute(
        QStringLiteral("Insert Into Summary(trandt,allamnt,allpct,cutamnt,cutpct,allwin,cutwin) values(%1,?,?,?,?,?,?)")
            .arg(d),
        {Cents(t.allamnt), Cents(t.allpct), Cents(t.cutamnt), Cents(t.cutpct), Cents(t.allwin), Cents(t.cutwin)});
    tx.Commit();
    totals = t;
    return true;
}

bool SettlementRun::SettleBetLines(Connection& connection, const QString& d, int rateSet, WinnerTotals& t,
                                   const Progress& progress) const
{
    QString betSql = QStringLiteral(
        "select trans.digit,trans.amnt1,trans.amnt2,trans.amnt3,customer.pct%d1,customer.pct%d2,customer.pct%d3,"
        "customer.pct%d4,customer.pct%d5,customer.pct%d6,customer.pct%d7,customer.pct%d8,customer.pct%d9,"
        "customer.pct%d10,trans.cusno,trans.flag,trans.poyno,customer.thu%d,customer.thl%d,customer.tht%d,"
        "customer.twu%d,customer.twl%d,customer.twt%d,customer.rnu%d,customer.rnl%d,customer.four%d,"
        "customer.five%d from trans,customer where trans.cusno=customer.cusno and trans.trandt=%s");
    // "%d" is replaced first, so the draw literal inserted afterwards is not touched by it. With
    // rate set 2, "pct%d1" becomes "pct21".
    betSql.replace(QLatin1String("%d"), QString::number(rateSet)).replace(QLatin1String("%s"), d);

    Recordset rs;
    rs.Open(betSql, &connection);
    // An empty cursor tells Run that the draw has no bet lines.
    if (rs.IsEOF()) {
        rs.Close();
        return false;
    }
    const int total = progress ? CountRows(connection, QStringLiteral("trans"), d) : 0;
    if (progress)
        progress(0, 0, total);

    RowBatch winners(
        connection, QStringLiteral("Insert into winner(trandt,cusno,poyno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3)"),
        QStringLiteral("%1,CAST(? AS INTEGER),CAST(? AS INTEGER),CAST(? AS VARCHAR(5)),%2,%2").arg(d, kAmounts),
        kHeldWinners);
    PayRates rates;
    int done = 0;
    while (!rs.IsEOF()) {
        const QString number = GetFieldString(rs, 0);
        const double a1 = GetFieldFloat(rs, 1);
        const double a2 = GetFieldFloat(rs, 2);
        const double a3 = GetFieldFloat(rs, 3);
        double pct[10];
        // Columns 4 to 13 hold the ten commission rates, 14 to 16 hold cusno, flag and poyno, and
        // 17 to 26 hold the ten payout rates.
        for (int i = 0; i < 10; ++i)
            pct[i] = GetFieldFloat(rs, 4 + i);
        // Turnover and commission count every line; allwin counts only the lines that won.
        t.allamnt += a1 + a2 + a3;
        t.allpct += CustomerCommission(int(number.size()), a1, a2, a3, pct).Total();
        const int cusno = GetFieldLong(rs, 14);
        const int flag = GetFieldLong(rs, 15);
        const int poyno = GetFieldLong(rs, 16);
        for (int i = 0; i < 10; ++i)
            rates.rate[i] = GetFieldLong(rs, 17 + i);
        const LineWin w = EvaluateOrRefuse(
            [&] { return EvaluateBetRow(number, flag, a1, a2, a3, rates); },
            [&] { return QStringLiteral("รายการซื้อของยี่ปั๊ว %1 ใบที่ %2 เลข %3").arg(cusno).arg(poyno).arg(number); }, a1, a2,
            a3);
        const double won = w.Total();
        // Only lines with a nonzero payout become winner rows.
        if (won != 0) {
            winners.Add({cusno, poyno, number, Cents(w.stake[0]), Cents(w.stake[1]), Cents(w.stake[2]), Cents(w.pay[0]),
                         Cents(w.pay[1]), Cents(w.pay[2])});
            t.allwin += won;
        }
        // The progress callback runs once every kProgressEvery rows, not on every row.
        if (progress && ++done % kProgressEvery == 0)
            progress(0, done, total);
        rs.MoveNext();
    }
    // The cursor is closed before Flush so that the held winners are written while no fetch is
    // pending.
    rs.Close();
    winners.Flush();
    return true;
}

void SettlementRun::SettleLayOffs(Connection& connection, const QString& d, int rateSet, WinnerTotals& t,
                                  const Progress& progress) const
{
    QString cutSql = QStringLiteral(
        "select cuttrans.digit,cuttrans.uamnt,cuttrans.lamnt,cuttrans.tamnt,supplier.pct%d1,supplier.pct%d2,"
        "supplier.pct%d3,supplier.pct%d4,supplier.pct%d5,supplier.pct%d6,supplier.pct%d7,supplier.pct%d8,"
        "cuttrans.supno,cuttrans.flag,supplier.thu%d,supplier.thl%d,supplier.tht%d,supplier.twu%d,supplier.twl%d,"
        "supplier.twt%d,supplier.rnu%d,supplier.rnl%d, cuttrans.sqorder from cuttrans,supplier "
        "where cuttrans.supno=supplier.supno and cuttrans.trandt=%s");
    // The placeholders are replaced as in the bet pass: first the rate set, then the draw literal.
    cutSql.replace(QLatin1String("%d"), QString::number(rateSet)).replace(QLatin1String("%s"), d);
    Recordset rs;
    rs.Open(cutSql, &connection);
    if (rs.IsEOF()) {
        rs.Close();
        return;
    }
    const int total = progress ? CountRows(connection, QStringLiteral("cuttrans"), d) : 0;
    int done = 0;
    if (progress)
        progress(1, 0, total);
    RowBatch cutwinners(
        connection,
        QStringLiteral("Insert into cutwinner(trandt,cusno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3,sqorder)"),
        QStringLiteral("%1,CAST(? AS INTEGER),CAST(? AS VARCHAR(5)),%2,%2,CAST(? AS INTEGER)").arg(d, kAmounts),
        kHeldWinners);
    PayRates cutRates;
    while (!rs.IsEOF()) {
        const QString number = GetFieldString(rs, 0);
        const double u = GetFieldFloat(rs, 1);
        const double l = GetFieldFloat(rs, 2);
        const double tod = GetFieldFloat(rs, 3);
        double pct[8];
        // Suppliers have eight commission columns (4 to 11); 12 and 13 hold supno and flag, 14 to
        // 21 the rates, and 22 sqorder.
        for (int i = 0; i < 8; ++i)
            pct[i] = GetFieldFloat(rs, 4 + i);
        t.cutamnt += u + l + tod;
        t.cutpct += SupplierCommission(int(number.size()), u, l, tod, pct).Total();
        const int supno = GetFieldLong(rs, 12);
        const int flag = GetFieldLong(rs, 13);
        const int round = GetFieldLong(rs, 22);
        // Only eight rates are read; the four and five entries of cutRates stay 0.
        for (int i = 0; i < 8; ++i)
            cutRates.rate[i] = GetFieldLong(rs, 14 + i);
        const LineWin w = EvaluateOrRefuse(
            [&] { return EvaluateCutRow(number, flag, u, l, tod, cutRates); },
            [&] { return QStringLiteral("รายการออกตัวให้เจ้ามือ %1 รอบที่ %2 เลข %3").arg(supno).arg(round).arg(number); }, u,
            l, tod);
        const double won = w.Total();
        if (won != 0) {
            cutwinners.Add({supno, number, Cents(w.stake[0]), Cents(w.stake[1]), Cents(w.stake[2]), Cents(w.pay[0]),
                            Cents(w.pay[1]), Cents(w.pay[2]), round});
            t.cutwin += won;
        }
        if (progress && ++done % kProgressEvery == 0)
            progress(1, done, total);
        rs.MoveNext();
    }
    rs.Close();
    // As in the bet pass, the remaining winners are written after the cursor has closed.
    cutwinners.Flush();
}
