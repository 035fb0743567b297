/*
 * Supplies report rows that are computed in code. StatementRowSource runs a subclass's opening
 * statement and, for each record, clears the row buffer and lets the subclass's Fill read the
 * record into it. Open runs the statement, First fills the record left current, Next moves on and
 * fills, and Close ends the pass. CRep9 runs two more queries per customer on the same connection,
 * and CRep10 builds its single row from one summary query.
 */
#include "reports/ReportDataWindows.h"

#include "core/Commission.h"
#include "core/FirstValue.h"
#include "reports/ReportDefinitions.h"

QString NumberLengthLabel(int length)
{
    switch (length) {
    case 1:
        return QStringLiteral("เลขวิ่ง");
    case 2:
        return QStringLiteral("สองตัว");
    case 3:
        return QStringLiteral("สามตัว");
    case 4:
        return QStringLiteral("สี่ตัว");
    case 5:
        return QStringLiteral("ห้าตัว");
    default:
        return QString();
    }
}

namespace {

// Builds the value lists for FormatSql, which fills placeholders in order.
QStringList Repeat(const QString& value, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(value);
    return out;
}

// The rate set as text, the suffix that each %d rate placeholder of the statements takes.
QString RateSet(const ReportDraw& draw)
{
    return QString::number(draw.rateSet);
}

// Name, number length and the three sums of a group row: the name and sums
// go to values 0 and 2 to 4; the length is returned.
int ReadGroup(Recordset& rs, ReportRowBuffer& row, double amnt[3])
{
    // Columns 0, 1 and 2 to 4 of every group statement below are the name, the length and the
    // three sums.
    row[0] = GetFieldString(rs, 0);
    for (int i = 0; i < 3; ++i) {
        amnt[i] = GetFieldFloat(rs, 2 + i);
        row[2 + i] = amnt[i];
    }
    return GetFieldLong(rs, 1);
}

void Clear(ReportRowBuffer& row)
{
    // A row never shows what the row before it left behind.
    row.fill(QVariant());
}

}  // namespace

bool StatementRowSource::Open()
{
    m_rs.Open(OpeningStatement(), &m_draw.connection, CursorType::ForwardOnly);
    // False when the statement returns no records for the draw.
    return !m_rs.IsEOF();
}

bool StatementRowSource::First(ReportRowBuffer& row)
{
    // First reads the record that Open left current, while Next moves before reading, so each
    // record is filled once.
    if (m_rs.IsEOF())
        return false;
    return FillRow(row);
}

bool StatementRowSource::Next(ReportRowBuffer& row)
{
    m_rs.MoveNext();
    if (m_rs.IsEOF())
        return false;
    return FillRow(row);
}

bool StatementRowSource::FillRow(ReportRowBuffer& row)
{
    // A row whose figures could not be read ends the report (Fill throws):
    // it is never shown with amounts of 0 that were not computed.
    Clear(row);
    Fill(row);
    return true;
}

void StatementRowSource::Close()
{
    // Closes only an open recordset, so a second Close does nothing.
    if (m_rs.IsOpen())
        m_rs.Close();
}

// --- CRep5 -------------------------------------------------------------------

QString CRep5::OpeningStatement() const
{
    // Ten %d rate-set suffixes, then the draw date, then the same ten again. With rate set 1,
    // pct%d10 becomes pct110.
    return FormatSql(
        QStringLiteral(
            "select customer.cusname,len(trans.digit),sum(trans.amnt1),sum(trans.amnt2),sum(trans.amnt3),"
            "customer.pct%d1,customer.pct%d2,customer.pct%d3,customer.pct%d4,customer.pct%d5,customer.pct%d6,"
            "customer.pct%d7,customer.pct%d8, customer.pct%d9,customer.pct%d10 from trans,customer where "
            "trans.cusno=customer.cusno and trans.trandt=%s group by trans.cusno,customer.cusname,len(trans.digit),"
            "customer.pct%d1,customer.pct%d2,customer.pct%d3,customer.pct%d4,customer.pct%d5,customer.pct%d6,"
            "customer.pct%d7,customer.pct%d8,customer.pct%d9,customer.pct%d10 order by trans.cusno "),
        Repeat(RateSet(m_draw), 10) + QStringList{m_draw.trandt} + Repeat(RateSet(m_draw), 10));
}

void CRep5::Fill(ReportRowBuffer& row)
{
    const int length = ReadGroup(m_rs, row, m_amnt);
    // Rates are read for every record, even for the lengths skipped below.
    for (int i = 0; i < 10; ++i)
        m_pct[i] = GetFieldFloat(m_rs, 5 + i);
    // Outside lengths 1 to 5 the row keeps its name and sums, but gets no label or commission.
    if (length < 1 || length > 5)
        return;
    row[1] = NumberLengthLabel(length);
    // The three commissions come from CustomerCommission with the ten rates of this record.
    const Commission c = CustomerCommission(length, m_amnt[0], m_amnt[1], m_amnt[2], m_pct);
    row[5] = c.upper;
    row[6] = c.lower;
    row[7] = c.tod;
}

// --- CRep6 -------------------------------------------------------------------

QString CRep6::OpeningStatement() const
{
    // Eight rate columns on each side of the date, in the same way as CRep5.
    return FormatSql(
        QStringLiteral(
            "select supplier.supname,len(cuttrans.digit),sum(cuttrans.uamnt),sum(cuttrans.lamnt),sum(cuttrans.tamnt),"
            "supplier.pct%d1,supplier.pct%d2,supplier.pct%d3,supplier.pct%d4,supplier.pct%d5,supplier.pct%d6,"
            "supplier.pct%d7,supplier.pct%d8 from cuttrans,supplier where cuttrans.supno=supplier.supno and "
            "cuttrans.trandt=%s group by cuttrans.supno,supplier.supname,len(cuttrans.digit),supplier.pct%d1,"
            "supplier.pct%d2,supplier.pct%d3,supplier.pct%d4,supplier.pct%d5,supplier.pct%d6,supplier.pct%d7,"
            "supplier.pct%d8 order by cuttrans.supno "),
        Repeat(RateSet(m_draw), 8) + QStringList{m_draw.trandt} + Repeat(RateSet(m_draw), 8));
}

void CRep6::Fill(ReportRowBuffer& row)
{
    const int length = ReadGroup(m_rs, row, m_amnt);
    for (int i = 0; i < 8; ++i)
        m_pct[i] = GetFieldFloat(m_rs, 5 + i);
    // A length outside 1 to 5 gets an empty label.
    row[1] = NumberLengthLabel(length);
    // Suppliers have no rates for four and five digits: those groups show
    // their amounts and no commission.
    if (length >= 1 && length <= 3) {
        const Commission c = SupplierCommission(length, m_amnt[0], m_amnt[1], m_amnt[2], m_pct);
        row[5] = c.upper;
        row[6] = c.lower;
        row[7] = c.tod;
    }
}

// --- CRep9 -------------------------------------------------------------------

QString CRep9::OpeningStatement() const
{
    return FormatSql(QStringLiteral("select distinct trans.cusno,customer.cusname from trans,customer where "
                                    "trans.cusno=customer.cusno and trans.trandt=%s"),
                     {m_draw.trandt});
}

void CRep9::Fill(ReportRowBuffer& row)
{
    double amount = 0, commission = 0;
    // The customer number selects the per-customer statement and the winner statement below.
    const int cusno = GetFieldLong(m_rs, 0);
    row[0] = GetFieldString(m_rs, 1);
    // One statement per customer row, summing by length with that customer's rates. It runs on the
    // same connection while the outer recordset stays open.
    m_strSql = FormatSql(
        QStringLiteral(
            "select len(trans.digit),sum(trans.amnt1),sum(trans.amnt2),sum(trans.amnt3),customer.pct%d1,"
            "customer.pct%d2,customer.pct%d3,customer.pct%d4,customer.pct%d5,customer.pct%d6,customer.pct%d7,"
            "customer.pct%d8,customer.pct%d9,customer.pct%d10 from trans,customer where trans.cusno=customer.cusno "
            "and trans.trandt=%s and trans.cusno=%d group by trans.cusno,customer.cusname,len(trans.digit),"
            "customer.pct%d1,customer.pct%d2,customer.pct%d3,customer.pct%d4,customer.pct%d5,customer.pct%d6,"
            "customer.pct%d7,customer.pct%d8,customer.pct%d9,customer.pct%d10 order by trans.cusno "),
        Repeat(RateSet(m_draw), 10) + QStringList{m_draw.trandt, QString::number(cusno)} + Repeat(RateSet(m_draw), 10));
    {
        Recordset rs;
        rs.Open(m_strSql, &m_draw.connection, CursorType::ForwardOnly);
        while (!rs.IsEOF()) {
            const int length = GetFieldLong(rs, 0);
            double amnt[3];
            for (int i = 0; i < 3; ++i) {
                amnt[i] = GetFieldFloat(rs, 1 + i);
                // The amount counts every stake of every length, whatever its rate.
                amount += amnt[i];
            }
            float pct[10];
            for (int i = 0; i < 10; ++i)
                pct[i] = GetFieldFloat(rs, 4 + i);
            // This report charges every stake of a four- or five-digit line
            // at its rate, where the other figures take the upper one only.
            const double upper = length >= 4 ? amnt[0] + amnt[1] + amnt[2] : amnt[0];
            commission += CustomerCommission(length, upper, amnt[1], amnt[2], pct).Total();
            rs.MoveNext();
        }
        rs.Close();
    }
    // The customer's winnings for the draw, with 0.0 given to ReadFirstValue as its default.
    const double winnings = ReadFirstValue(
        m_draw.connection,
        FormatSql(QStringLiteral("select sum(amnt1+amnt2+amnt3) from winner where trandt=%s and cusno=%d"),
                  {m_draw.trandt, QString::number(cusno)}),
        0.0, [](Recordset& rs) { return double(GetFieldFloat(rs, 0)); });
    row[1] = amount;
    row[2] = commission;
    row[3] = winnings;
    // Net is what the customer bought less commission and winnings: 1000 bought, 200 commission
    // and 500 won give 300.
    row[4] = amount - commission - winnings;
}

// --- CRep10 ------------------------------------------------------------------

bool CRep10::First(ReportRowBuffer& row)
{
    Clear(row);
    double v[9] = {};
    // A failure is the caller's, as a rejected report statement: no row
    // rather than a profit of 0 that was never computed.
    Recordset rs;
    rs.Open(FormatSql(QStringLiteral("Select allamnt,allpct,cutamnt,cutpct,allwin,cutwin from summary where trandt=%s"),
                      {m_draw.trandt}),
            &m_draw.connection, CursorType::ForwardOnly);
    // Without a summary record for the draw, every value stays 0.
    if (!rs.IsEOF())
        for (int i = 0; i < 6; ++i)
            v[i] = GetFieldFloat(rs, i);
    rs.Close();
    // Worked example: allamnt 1000, cutpct 50 and cutwin 200 give 1250; allpct 100, cutamnt 300
    // and allwin 400 give 800; the last value is 450.
    v[6] = v[0] + v[3] + v[5];
    v[7] = v[1] + v[2] + v[4];
    v[8] = v[6] - v[7];
    for (int i = 0; i < 9; ++i)
        row[i] = v[i];
    return true;
}

// --- CRep11 ------------------------------------------------------------------

QString CRep11::OpeningStatement() const
{
    return FormatSql(QStringLiteral("select customer.cusname,len(trans.digit),sum(trans.amnt1),sum(trans.amnt2),"
                                    "sum(trans.amnt3) from trans,customer where trans.cusno=customer.cusno and "
                                    "trans.trandt=%s group by trans.cusno,customer.cusname,len(trans.digit) order by "
                                    "trans.cusno,len(trans.digit) desc "),
                     {m_draw.trandt});
}

void CRep11::Fill(ReportRowBuffer& row)
{
    const int length = ReadGroup(m_rs, row, m_amnt);
    // Only the name, the label and the three sums are set; the rest of the row stays cleared.
    row[1] = NumberLengthLabel(length);
}
