/*
 * Builds the sales-by-slip workbook for one draw date. SalesBySlipQuery sums sales and winnings
 * separately per customer, slip and number length and joins both to the customer's ten rate
 * columns of the chosen set. ExportSalesBySlip folds the ordered rows into one Slip per customer
 * and slip, split into four length groups, then writes a sheet where discount, net and totals are
 * formulas over the written sales, rates and winnings, with a SUM row after each customer's slips.
 */
#include "reports/SalesBySlip.h"

#include "core/Commission.h"
#include "core/DataAccess.h"
#include "reports/ExportStyles.h"
#include "reports/Spreadsheet.h"

#include <vector>

// Result columns by position: cusno 0, name 1, slip 2, length 3, the three amounts 4 to 6, the ten
// rates 7 to 16 and the winnings 17. For rate set 2 the list is "c.pct21,c.pct22,...,c.pct210,",
// whose trailing comma comes before w.win. trandt goes into both subqueries as given; the ordering
// by customer then slip is what the reader relies on to start a new slip.
QString SalesBySlipQuery(const QString& trandt, int rateSet)
{
    QString rates;
    for (int kind = 1; kind <= 10; ++kind)
        rates += QStringLiteral("c.pct%1%2,").arg(rateSet).arg(kind);
    return QStringLiteral(
               "select t.cusno,c.cusname,t.poyno,t.alen,t.amnt1,t.amnt2,t.amnt3,%2w.win "
               "from (select cusno,poyno,char_length(digit) alen,sum(amnt1) amnt1,sum(amnt2) amnt2,"
               "sum(amnt3) amnt3 from trans "
               "where trandt=%1 group by cusno,poyno,char_length(digit)) t "
               "inner join customer c on t.cusno=c.cusno "
               "left join (select cusno,poyno,char_length(digit) wlen,sum(amnt1+amnt2+amnt3) win from winner "
               "where trandt=%1 group by cusno,poyno,char_length(digit)) w "
               "on t.cusno=w.cusno and t.poyno=w.poyno and t.alen=w.wlen "
               "order by t.cusno,t.poyno,t.alen desc")
        .arg(trandt, rates);
}

namespace {
// One sheet row; the arrays are indexed by length group 0 to 3.
struct Slip {
    QString name;              // only on the customer's first slip
    bool startsBlock = false;  // the customer's first slip, even with an empty name
    int poyno = 0;
    double amount[4] = {0, 0, 0, 0};
    double commission[4] = {0, 0, 0, 0};
    double win = 0;
    // The sheet's rate of a group: its commission over its sales, so that
    // the sheet's sales times rate is the commission. No sales, no rate.
    double Rate(int group) const { return amount[group] != 0 ? commission[group] / amount[group] : 0; }
};

// A single letter, so only indices 0 to 25; this sheet uses up to 22, "W".
QString Col(int index)
{
    return QString(QChar(u'A' + index));
}
}  // namespace

SalesBySlipResult ExportSalesBySlip(Connection& connection, const QString& trandt, int rateSet, const QString& path)
{
    Recordset rs;
    rs.Open(SalesBySlipQuery(trandt, rateSet), &connection);
    // With no rows no workbook is built and no file written.
    if (rs.IsEOF())
        return SalesBySlipResult::NoData;

    std::vector<Slip> slips;
    int lastCus = 0, lastPoy = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int cusno = GetFieldLong(rs, 0);
        const int poyno = GetFieldLong(rs, 2);
        // A slip starts on any change of customer or slip number, which relies on the query's
        // order; the same slip number under the next customer still starts a new slip.
        if (slips.empty() || cusno != lastCus || poyno != lastPoy) {
            Slip slip;
            slip.poyno = poyno;
            // The name is taken only on a new customer; startsBlock marks the block even when the
            // name is empty, so the subtotal rows still fall in place.
            if (slips.empty() || cusno != lastCus) {
                slip.name = GetFieldString(rs, 1);
                slip.startsBlock = true;
            }
            slips.push_back(slip);
        }
        lastCus = cusno;
        lastPoy = poyno;
        Slip& s = slips.back();
        const int length = GetFieldLong(rs, 3);
        const double upper = GetFieldDouble(rs, 4), lower = GetFieldDouble(rs, 5), tod = GetFieldDouble(rs, 6);
        double pct[10];
        for (int kind = 0; kind < 10; ++kind)
            pct[kind] = GetFieldDouble(rs, 7 + kind);
        // Lengths 1, 2 and 3 go to groups 0, 1 and 2, and any other length, 0 or 4 and more, to
        // group 3: a length-3 row with amounts 100, 50 and 0 adds 150 to amount[2].
        const int group = length >= 1 && length <= 3 ? length - 1 : 3;
        s.amount[group] += upper + lower + tod;
        // The commission comes from CustomerCommission for this length, these three amounts and
        // the row's ten rates, summed like the sales so Rate gives the blended fraction of the
        // group.
        s.commission[group] += CustomerCommission(length, upper, lower, tod, pct).Total();
        // Each length's winnings count: the slip wins what all its numbers won.
        s.win += GetFieldDouble(rs, 17);
    }
    rs.Close();
    SpreadsheetBook book;
    const ExportStyles st = AddExportStyles(book);
    SpreadsheetFormat* plain = book.AddFormat();
    plain->SetFont(st.f14);
    SpreadsheetFormat* slipNo = book.AddFormat(plain);
    slipNo->SetAlignV(SpreadsheetFormat::AlignVCentre);
    SpreadsheetFormat* amount = st.amount;
    SpreadsheetFormat* rate = book.AddFormat(amount);
    // Three sections: positive as a whole percent, negative likewise with its sign, and zero as an
    // empty text, so 0.15 shows "15%" and a group with no sales shows a blank rate.
    rate->SetNumFormat(book.AddCustomNumFormat(QStringLiteral("#%;-#%;\"\"")));
    SpreadsheetFormat* title = st.title;
    SpreadsheetFormat* heading = st.heading;
    SpreadsheetFormat* headingRight = st.headingRight;
    SpreadsheetFormat* headingCentre = st.headingCentre;

    SpreadsheetSheet* sheet = book.AddSheet(QStringLiteral("Sheet1"));
    // Index 2 is the slip-number column, narrowed and centred vertically.
    sheet->SetCol(2, 2, 3.86, slipNo);
    sheet->WriteStr(2, 1, QStringLiteral("สรุปยอดขายแยกตามใบโพย"), title);
    sheet->WriteStr(4, 1, QStringLiteral("ชื่อลูกค้า"), heading);
    // Indices are zero-based: rows 4 and 5 are the sheet's rows 5 and 6, merged into a two-row
    // heading, as are the slip column and the four total columns below.
    sheet->SetMerge(4, 5, 1, 1);
    sheet->WriteStr(4, 2, QStringLiteral("ใบที่"), headingCentre);
    sheet->SetMerge(4, 5, 2, 2);
    const QString groups[4] = {QStringLiteral("วิ่ง"), QStringLiteral("สองตัว"), QStringLiteral("สามตัว"),
                               QStringLiteral("พวง")};
    const QString sub[4] = {QStringLiteral("ยอดขาย"), QStringLiteral("ส่วนลด"), QStringLiteral("หักลด"),
                            QStringLiteral("รวม")};
    for (int g = 0; g < 4; ++g) {
        // Group g fills four columns from 3 + 4g: sales, rate, discount, net; the groups cover D
        // to S, and the totals follow at T to W.
        const int c = 3 + 4 * g;
        sheet->WriteStr(4, c, groups[g], headingCentre);
        sheet->SetMerge(4, 4, c, c + 3);
        for (int k = 0; k < 4; ++k)
            sheet->WriteStr(5, c + k, sub[k], headingRight);
    }
    const QString totals[4] = {QStringLiteral("รวม"), QStringLiteral("หักลด"), QStringLiteral("ถูก"),
                               QStringLiteral("รวม")};
    for (int k = 0; k < 4; ++k) {
        sheet->WriteStr(4, 19 + k, totals[k], headingRight);
        sheet->SetMerge(4, 5, 19 + k, 19 + k);
    }

    int row = 6;
    int blockFirst = 7;  // spreadsheet row number of the customer's first slip
    for (size_t i = 0; i < slips.size(); ++i) {
        const Slip& s = slips[i];
        // n is the one-based row number the formulas use; data starts at index 6, sheet row 7.
        const int n = row + 1;
        if (s.startsBlock)
            blockFirst = n;
        if (!s.name.isEmpty())
            sheet->WriteStr(row, 1, s.name, plain);
        sheet->WriteNum(row, 2, s.poyno, slipNo);
        for (int g = 0; g < 4; ++g) {
            const int c = 3 + 4 * g;
            sheet->WriteNum(row, c, s.amount[g], amount);
            sheet->WriteNum(row, c + 1, s.Rate(g), rate);
            // For group 0 on sheet row 7 the discount is "D7 * E7" and the net "D7 * (1 - E7)";
            // only sales, rates and winnings are written as numbers.
            sheet->WriteFormula(row, c + 2, QStringLiteral("%1%2 * %3%2").arg(Col(c), QString::number(n), Col(c + 1)),
                                amount);
            sheet->WriteFormula(
                row, c + 3, QStringLiteral("%1%2 * (1 - %3%2)").arg(Col(c), QString::number(n), Col(c + 1)), amount);
        }
        // T sums the four groups' sales and U their discounts, V holds the winnings and W is T - U
        // - V.
        sheet->WriteFormula(row, 19, QStringLiteral("D%1 + H%1 + L%1 + P%1").arg(n), amount);
        sheet->WriteFormula(row, 20, QStringLiteral("F%1 + J%1 + N%1 + R%1").arg(n), amount);
        sheet->WriteNum(row, 21, s.win, amount);
        sheet->WriteFormula(row, 22, QStringLiteral("T%1 - U%1 - V%1").arg(n), amount);
        ++row;
        // After a customer's last slip, at the end or before a slip that starts the next block, a
        // row of SUM formulas from blockFirst to n covers each group's sales, discount and net and
        // the totals T, U and V; rate columns are not summed. Slips on sheet rows 7 to 9 give
        // "SUM(D7:D9)" on row 10.
        if (i + 1 == slips.size() || slips[i + 1].startsBlock) {
            for (int c : {3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 20, 21})
                sheet->WriteFormula(
                    row, c,
                    QStringLiteral("SUM(%1%2:%1%3)").arg(Col(c), QString::number(blockFirst), QString::number(n)),
                    amount);
            ++row;
        }
    }
    // A failing save gives NotWritten.
    return book.Save(path) ? SalesBySlipResult::Written : SalesBySlipResult::NotWritten;
}
