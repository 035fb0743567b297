// The lay-off round's spreadsheet and the sales-by-slip export, written
// from a real database on both engines and read back from the file.
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/LayOffReport.h"
#include "reports/SalesBySlip.h"
#include "reports/Spreadsheet.h"
#include "settlement/SettlementRun.h"
#include "support/Fixture.h"
#include "support/TestDb.h"
#include "support/XlsxProbe.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// The sheet of a written file worked out again by the program's own
// formula evaluator: the numbers and formulas as the file holds them, the
// results the file stores left aside.
class Recalculated {
public:
    // Copies every cell of the probe whose name parses into a fresh sheet, then leaves the
    // arithmetic to the program's evaluator. Formula cells keep only their formula, and plain
    // numeric cells (type "n") keep their value. Text cells and the results a formula cell stores
    // are dropped, so any figure read back is worked out again from the file's own inputs.
    explicit Recalculated(const XlsxProbe& file) : m_sheet(m_book.AddSheet(QStringLiteral("Sheet1")))
    {
        for (auto it = file.Cells().cbegin(); it != file.Cells().cend(); ++it) {
            int row = 0, col = 0;
            if (!ParseCellName(it.key(), row, col))
                continue;
            // The formula is checked first, so a formula cell's stored result can never reach the
            // sheet as a plain number and hide a wrong formula.
            if (!it->formula.isEmpty())
                m_sheet->WriteFormula(row, col, it->formula);
            else if (it->type == u"n")
                m_sheet->WriteNum(row, col, it->value);
        }
    }
    // Evaluates a reference such as "F7" against the rebuilt sheet; a cell that was never written
    // evaluates through the same evaluator the exports use.
    double operator()(const QString& ref) const { return SpreadsheetBook::Evaluate(*m_sheet, ref); }

private:
    // m_book must stay declared before m_sheet, because m_sheet's initializer calls
    // m_book.AddSheet; with the order swapped, AddSheet would run on a book not yet constructed.
    SpreadsheetBook m_book;
    // Points into m_book, so it is valid only as long as this object lives.
    SpreadsheetSheet* m_sheet;
};
}  // namespace

class TestSpreadsheetExports : public QObject {
    Q_OBJECT
private slots:
    void layOffStatements_data();
    void layOffStatements();
    void layOffSheetFileName();
    // One row per engine, from AddEngineRows; the same holds for salesBySlip_data.
    void layOffSheet_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void layOffSheet();
    void salesBySlip_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void salesBySlip();
    void salesBySlipDiscountIsTheCommission_data();
    void salesBySlipDiscountIsTheCommission();
};

// Each row gives a layout order, an engine kind, the report name expected, the exact start of the
// main statement and whether a detail statement comes with it. Orders 0 to 2 come with a detail
// statement; orders 3 and 4 have only the main one.
void TestSpreadsheetExports::layOffStatements_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("mainStart");
    QTest::addColumn<bool>("hasDetail");
    QTest::newRow("0 access") << 0 << int(DbAccess) << "REP03"
                              << "SELECT CUTTRANS.SQORDER AS SQORDER" << true;
    QTest::newRow("1 access") << 1 << int(DbAccess) << "REP02"
                              << "SELECT CUTTRANS.SQORDER AS SQORDER" << true;
    QTest::newRow("0 oracle") << 0 << int(DbOracle) << "REP03"
                              << "SELECT C.SQORDER SQORDER" << true;
    QTest::newRow("2 access") << 2 << int(DbAccess) << "REP01"
                              << "SELECT CUTTRANS.SQORDER AS SQORDER,LEN" << true;
    QTest::newRow("2 firebird") << 2 << int(DbFirebird) << "REP01"
                                << "SELECT CUTTRANS.SQORDER SQORDER,LEN" << true;
    QTest::newRow("3") << 3 << int(DbFirebird) << "V_CUTTRANS"
                       << "select TRANDT,SQORDER,DIGIT,TYP,SUPNO,AMNT * 1.50" << false;
    QTest::newRow("4") << 4 << int(DbFirebird) << "REP09"
                       << "SELECT LENDG,TYP,DIGIT,AMNT1,AMNT2 FROM VCUTS WHERE TRANDT='2005-01-16' AND SQORDER=2"
                       << false;
}

// Builds the statements without any database and checks only their text, so spacing and aliases
// are pinned exactly.
void TestSpreadsheetExports::layOffStatements()
{
    QFETCH(int, order);
    QFETCH(int, kind);
    QFETCH(QString, report);
    QFETCH(QString, mainStart);
    QFETCH(bool, hasDetail);
    // 1.499 goes in with two decimals.
    const LayOffReportQuery q = LayOffReportStatements(order, 1.499, 2, QStringLiteral("'2005-01-16'"), kind);
    QCOMPARE(q.reportName, report);
    QVERIFY2(q.main.startsWith(mainStart), qPrintable(q.main));
    QCOMPARE(!q.detail.isEmpty(), hasDetail);
    // For orders 0 to 2, the multiplier 1.499 must appear rounded to "1.50" inside "*(1.50)". The
    // quoted date literal passed in must appear verbatim in the detail statement before its ORDER
    // BY.
    if (order <= 2) {
        QVERIFY(q.main.contains(QLatin1String("*(1.50)")));
        QVERIFY(q.main.contains(QLatin1String("SQORDER=2 AND")));
        QVERIFY(q.detail.contains(QLatin1String("TRANDT='2005-01-16' ORDER BY")));
    }
    // Order 2 is expected to put GROUP BY directly after the date literal with no space, so any
    // change to the builder's spacing fails this check.
    if (order == 2)
        QVERIFY(q.main.contains(QLatin1String("TRANDT='2005-01-16'GROUP BY")));
}

// The file name is the date text followed by the round as two digits, so round 1 gives "01" and
// round 12 gives "12".
void TestSpreadsheetExports::layOffSheetFileName()
{
    QCOMPARE(LayOffSheetFileName(QStringLiteral("20050116"), 1), QStringLiteral("2005011601.xlsx"));
    QCOMPARE(LayOffSheetFileName(QStringLiteral("20050116"), 12), QStringLiteral("2005011612.xlsx"));
}

void TestSpreadsheetExports::layOffSheet()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Supplier(1, QStringLiteral("เจ้ามือ"));
    // The first argument to Cut is the round, as the comment on the next call shows. Round 1 gets
    // four lines, one with a negative lower amount.
    f.Cut(1, 1, "123", 100, 0, 40).Cut(1, 1, "07", 0, -25, 0).Cut(1, 1, "5", 12, 0, 0).Cut(1, 1, "012", 7, 8, 9);
    f.Cut(2, 1, "99", 1, 1, 1);  // another round: not listed
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2005011601.xlsx"));
    {
        ConnectionScope open;
        QVERIFY(open.IsOpen());
        QVERIFY(WriteLayOffSheet(*g_pConnection, theApp.m_strTrandt, path, 1));
    }
    XlsxProbe p;
    QVERIFY2(p.Open(path), qPrintable(p.Error()));
    // Exactly one sheet, named "Sheet1", the same name Recalculated uses for its own sheet.
    QCOMPARE(p.SheetNames(), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(p.Cell("B3").text, QStringLiteral("รายการสั่งซื้อ"));
    QCOMPARE(p.Cell("B3").fontSize, 18.0);
    QCOMPARE(p.Cell("B3").fontName, QStringLiteral("AngsanaUPC"));
    QCOMPARE(p.Cell("B5").text, QStringLiteral("ตัวเลข"));
    QCOMPARE(p.Cell("B5").alignH, QStringLiteral("center"));
    QCOMPARE(p.Cell("B5").fontSize, 16.0);
    // The three amount headers are right aligned like the figures under them, while the digit
    // header in B5 is centred.
    const char* heads[] = {"C5", "D5", "E5"};
    const QString headTexts[] = {QStringLiteral("บน"), QStringLiteral("ล่าง"), QStringLiteral("โต๊ด")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(p.Cell(heads[i]).text, headTexts[i]);
        QCOMPARE(p.Cell(heads[i]).alignH, QStringLiteral("right"));
    }
    // By length, then as text.
    const struct {
        const char* digit;
        double u, l, t;
    } rows[] = {{"5", 12, 0, 0}, {"07", 0, -25, 0}, {"012", 7, 8, 9}, {"123", 100, 0, 40}};
    // Data rows start at row 6, just under the headers in row 5, so i = 0..3 gives rows 6..9.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(6 + i);
        const XlsxCell b = p.Cell(QStringLiteral("B") + n);
        QCOMPARE(b.text, QLatin1String(rows[i].digit));
        QCOMPARE(b.numFormat, QStringLiteral("@"));
        QCOMPARE(b.fontSize, 14.0);
        QCOMPARE(p.Cell(QStringLiteral("C") + n).value, rows[i].u);
        QCOMPARE(p.Cell(QStringLiteral("D") + n).value, rows[i].l);
        QCOMPARE(p.Cell(QStringLiteral("E") + n).value, rows[i].t);
        // Negative amounts show in red parentheses, for example the -25 lower amount in D7.
        QCOMPARE(p.Cell(QStringLiteral("D") + n).numFormat, QStringLiteral("#,###;[red](#,###)"));
        QCOMPARE(p.Cell(QStringLiteral("D") + n).alignH, QStringLiteral("right"));
    }
    // Four rows fill rows 6 to 9; round 2's "99" must not be written, so row 10 has no cell.
    QVERIFY(!p.Cells().contains(QStringLiteral("B10")));
}

void TestSpreadsheetExports::salesBySlip()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    // Commission per kind: running upper 10% lower 5%, two digits upper 20%
    // lower 10%, three digits upper 25%, four digits 30%, five 35%.
    f.Customer(1, QStringLiteral("สมชาย")).Customer(2, QStringLiteral("สมหญิง"));
    // Bet takes customer, slip, digits, upper, lower and tod. Slip 1 of customer 1 fills row 7.
    // The running group D7 has 30 upper at .1, giving a discount of 3 and 27 net. The two-digit
    // group H7 has 100 + 90 = 190, with a discount of 100*.2 + 90*.1 = 29, so I7 = 29/190 and K7 =
    // 161. The three-digit group L7 has 50 at .25, giving 12.5.
    f.Bet(1, 1, "12", 100, 0, 0).Bet(1, 1, "21", 0, 90, 0).Bet(1, 1, "123", 50, 0, 0).Bet(1, 1, "1", 30, 0, 0);
    // The longer group P7 has 10 + 20 = 30, with a discount of 10*.35 + 20*.3 = 9.5, so Q7 =
    // 9.5/30 and S7 = 20.5. The totals are T7 = 30+190+50+30 = 300 and U7 = 3+29+12.5+9.5 = 54.
    f.Bet(1, 1, "12345", 10, 0, 0).Bet(1, 1, "1234", 20, 0, 0);
    // Slip 2 of the same customer becomes row 8 with C8 = 2. It has 60 upper two digits at .2, a
    // discount of 12, so K8 = 48. It has no winner row, so W8 = 48. Row 9 is the customer's
    // subtotal over rows 7 and 8.
    f.Bet(1, 2, "45", 60, 0, 0);
    // Customer 2's single slip lands in row 10, after customer 1's subtotal. It has 40 lower
    // running at .05, so G10 = 38; its own subtotal is row 11.
    f.Bet(2, 1, "9", 0, 40, 0);
    // Two winning two-digit lines and one three-digit line on slip 1.
    for (const char* w : {"'12',7000,0,0", "'21',0,70,0", "'123',500,0,0"})
        db->Exec(QStringLiteral("insert into winner(trandt,cusno,poyno,digit,amnt1,amnt2,amnt3) values(%1,1,1,%2)")
                     .arg(f.Date(), QLatin1String(w)));
    // The three winner rows total 7000 + 70 + 500 = 7570, which shows in V7 and is carried into
    // V9.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sales.xlsx"));
    {
        ConnectionScope open;
        // The third argument is the rate set, the same one the discount test passes to the
        // settlement run.
        QCOMPARE(ExportSalesBySlip(*g_pConnection, theApp.m_strTrandt, 1, path), SalesBySlipResult::Written);
    }
    XlsxProbe p;
    QVERIFY2(p.Open(path), qPrintable(p.Error()));
    QCOMPARE(p.Cell("B3").text, QStringLiteral("สรุปยอดขายแยกตามใบโพย"));
    // The name header spans two header rows, and each group of four columns (amount, rate,
    // discount, net) is merged over its title row; D5:G5 is the running group.
    QVERIFY(p.Merges().contains(QStringLiteral("B5:B6")));
    QVERIFY(p.Merges().contains(QStringLiteral("D5:G5")));
    QVERIFY(p.Merges().contains(QStringLiteral("P5:S5")));
    QVERIFY(p.Merges().contains(QStringLiteral("W5:W6")));
    QCOMPARE(p.Cell("H5").text, QStringLiteral("สองตัว"));
    QCOMPARE(p.Cell("K6").text, QStringLiteral("รวม"));
    QCOMPARE(p.Cell("V5").text, QStringLiteral("ถูก"));

    // Row by row: cell -> value (formula cells: their stored value).
    const QList<QPair<QString, QVariant>> expected = {
        {"B7", QStringLiteral("สมชาย")},
        {"C7", 1.0},
        {"D7", 30.0},
        {"E7", 0.1},
        {"F7", 3.0},
        {"G7", 27.0},
        {"H7", 190.0},
        {"I7", 29.0 / 190},
        {"J7", 29.0},
        {"K7", 161.0},
        {"L7", 50.0},
        {"M7", 0.25},
        {"N7", 12.5},
        {"O7", 37.5},
        {"P7", 30.0},
        {"Q7", 9.5 / 30},
        {"R7", 9.5},
        {"S7", 20.5},
        {"T7", 300.0},
        {"U7", 54.0},
        {"V7", 7570.0},
        {"W7", 300 - 54.0 - 7570},
        {"C8", 2.0},
        {"H8", 60.0},
        {"K8", 48.0},
        {"V8", 0.0},
        {"W8", 48.0},
        {"D9", 30.0},
        {"H9", 250.0},
        {"K9", 209.0},
        {"T9", 360.0},
        {"U9", 66.0},
        {"V9", 7570.0},
        {"B10", QStringLiteral("สมหญิง")},
        {"D10", 40.0},
        {"G10", 38.0},
        {"W10", 38.0},
        {"D11", 40.0},
        {"T11", 40.0},
    };
    // Strings are compared exactly and numbers within 1e-4, since values such as I7 = 29/190 and
    // Q7 = 9.5/30 are not exact decimals.
    for (const auto& [ref, value] : expected) {
        const XlsxCell c = p.Cell(ref);
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(c.text, value.toString());
        else
            QVERIFY2(qAbs(c.value - value.toDouble()) < 1e-4,
                     qPrintable(ref + QStringLiteral(" = ") + QString::number(c.value)));
    }
    // The figures are stored as formulas, so F7 = D7 * E7 = 30 * 0.1 = 3 and W7 = T7 - U7 - V7 =
    // 300 - 54 - 7570.
    QCOMPARE(p.Cell("F7").formula, QStringLiteral("D7 * E7"));
    QCOMPARE(p.Cell("G7").formula, QStringLiteral("D7 * (1 - E7)"));
    QCOMPARE(p.Cell("T7").formula, QStringLiteral("D7 + H7 + L7 + P7"));
    QCOMPARE(p.Cell("U7").formula, QStringLiteral("F7 + J7 + N7 + R7"));
    QCOMPARE(p.Cell("W7").formula, QStringLiteral("T7 - U7 - V7"));
    // A subtotal sums only its own customer's slip rows; customer 2 has one slip, so the range is
    // the single row T10:T10.
    QCOMPARE(p.Cell("H9").formula, QStringLiteral("SUM(H7:H8)"));
    QCOMPARE(p.Cell("T11").formula, QStringLiteral("SUM(T10:T10)"));
    // The customer's name appears only on the first slip row.
    QVERIFY(p.Cell("B8").text.isEmpty());
    // The subtotal row carries no rate and no balance cell.
    QVERIFY(!p.Cells().contains(QStringLiteral("E9")));
    QVERIFY(!p.Cells().contains(QStringLiteral("W9")));
    // The third section of the format is an empty string, so a zero rate shows as an empty cell.
    QCOMPARE(p.Cell("E7").numFormat, QStringLiteral("#%;-#%;\"\""));
    QCOMPARE(p.Cell("W7").numFormat, QStringLiteral("#,###;[red](#,###)"));

    // Another draw date has no sales.
    theApp.m_strTrandt = f.DateOf(QDate(2005, 2, 1));
    // This scope stays open to the end of the function, so the connection opened below works
    // beside it.
    ConnectionScope open;
    QCOMPARE(ExportSalesBySlip(*g_pConnection, theApp.m_strTrandt, 1, dir.filePath(QStringLiteral("none.xlsx"))),
             SalesBySlipResult::NoData);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.xlsx"))));

    // The export reads the connection and the draw it is handed, whatever
    // the application's are: the first draw again, on a connection of its own.
    Connection own;
    own.Open(db->ConnectionString());
    const QString again = dir.filePath(QStringLiteral("again.xlsx"));
    QCOMPARE(ExportSalesBySlip(own, f.Date(), 1, again), SalesBySlipResult::Written);
    XlsxProbe q;
    QVERIFY2(q.Open(again), qPrintable(q.Error()));
    QCOMPARE(q.Cell("B7").text, QStringLiteral("สมชาย"));
}

// The discount of each length on a slip is the commission the winnings run
// gives the customer on it, kind by kind (upper, lower, tod at their own
// rates, of the working rate set): the sheet's rate is that commission over
// the length's sales, so the sheet's own formulas come to it.
void TestSpreadsheetExports::salesBySlipDiscountIsTheCommission_data()
{
    // One case per engine and data set. The discounts are checked on slip 1 only, in row 7, group
    // by group.
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("rateSet");
    QTest::addColumn<QString>("rates");           // an update of the customer's rates, or none
    QTest::addColumn<QStringList>("bets");        // "slip number upper/lower/tod"
    QTest::addColumn<QList<double>>("discount");  // of slip 1: running, two, three, longer
    const struct {
        const char* name;
        int rateSet;
        const char* rates;
        QStringList bets;
        QList<double> discount;
    } cases[] = {
        // Commission fractions thu .25, thl .15, tht .25, twu .2, twl .1,
        // twt .15, rnu .1, rnl .05, four .3, five .35.
        {"every kind at its own rate",
         1,
         "",
         {"1 12 100/50/20", "1 21 0/0/30", "1 123 40/30/10", "1 5 30/20/0", "1 1234 20/10/0", "2 45 60/0/0",
          "2 9 0/40/0"},
         // 100*.2 + 50*.1 + 50*.15; 40*.25 + 30*.15 + 10*.25; 30*.1 + 20*.05;
         // 20*.3 (four digits are bet upper only).
         {4, 32.5, 17, 6}},
        {"fractions single precision cannot hold",
         1,
         "pct11=0.7,pct12=0.3,pct13=0.7,pct14=0.1,pct15=0.3,pct16=0.7",
         {"1 12 300/0/0", "1 21 0/10/0", "1 345 0/0/70"},
         // Nothing running or longer: those groups show no rate and no discount.
         {0, 33, 49, 0}},
        {"the working rate set",
         2,
         "pct21=0.2,pct24=0.3,pct26=0.05,pct14=0.9,pct11=0.9",
         {"1 12 100/0/40", "1 123 50/0/0", "3 7 10/0/0"},
         {0, 32, 10, 0}},
    };
    // Each case runs once on SQLite and once on Firebird, under names that keep the rows apart.
    for (const auto& c : cases) {
        QTest::addRow("sqlite %s", c.name)
            << int(TestDb::Sqlite) << c.rateSet << QString::fromLatin1(c.rates) << c.bets << c.discount;
        QTest::addRow("firebird %s", c.name)
            << int(TestDb::Firebird) << c.rateSet << QString::fromLatin1(c.rates) << c.bets << c.discount;
    }
}

// Builds the customer and the bets, enters a draw result, runs the settlement with the case's rate
// set, and then exports with the same rate set. The sheet's discounts are then compared with the
// expected figures and with the run's own totals.
void TestSpreadsheetExports::salesBySlipDiscountIsTheCommission()
{
    QFETCH(int, engine);
    QFETCH(int, rateSet);
    QFETCH(QString, rates);
    QFETCH(QStringList, bets);
    QFETCH(QList<double>, discount);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"));
    // The rates text is spliced verbatim after "set", so it must be a valid assignment list for
    // the customer table.
    if (!rates.isEmpty())
        db->Exec(QStringLiteral("update customer set %1").arg(rates));
    // Holds the distinct slip numbers of customer 1. Their count decides which row holds the
    // customer's subtotal.
    QSet<int> slips;
    for (const QString& bet : bets) {
        // For example "1 12 100/50/20" gives slip 1, digits "12" and upper, lower and tod amounts
        // of 100, 50 and 20.
        const QStringList parts = bet.split(u' ');
        const QStringList amounts = parts[2].split(u'/');
        f.Bet(1, parts[0].toInt(), parts[1], amounts[0].toDouble(), amounts[1].toDouble(), amounts[2].toDouble());
        slips.insert(parts[0].toInt());
    }
    f.Result(QStringLiteral("123456"), QStringLiteral("45"), QStringLiteral("111"), QStringLiteral("222"),
             QStringLiteral("333"), QStringLiteral("444"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sales.xlsx"));
    WinnerTotals totals;
    {
        ConnectionScope open;
        DrawResult result;
        QVERIFY(LoadDrawResult(*g_pConnection, theApp.m_strTrandt, result));
        // The run fills totals, whose allpct is compared with the sheet's subtotal below.
        SettlementRun run(result, SettlementRun::LoadReducedPayList(*g_pConnection, theApp.m_strTrandt));
        QVERIFY(run.Run(*g_pConnection, theApp.m_strTrandt, rateSet, totals));
        QCOMPARE(ExportSalesBySlip(*g_pConnection, theApp.m_strTrandt, rateSet, path), SalesBySlipResult::Written);
    }
    XlsxProbe p;
    QVERIFY2(p.Open(path), qPrintable(p.Error()));
    const Recalculated sheet(p);
    const QString deductions[4] = {QStringLiteral("F7"), QStringLiteral("J7"), QStringLiteral("N7"),
                                   QStringLiteral("R7")};
    // Group g starts at column index 3 + 4g, which gives the amount columns D, H, L and P. The
    // rate column comes next and the discount after it, so for g = 1 the check is J7 = "H7 * I7".
    for (int g = 0; g < 4; ++g) {
        const int c = 3 + 4 * g;
        const QString amount = ColumnName(c) + QLatin1Char('7'), rate = ColumnName(c + 1) + QLatin1Char('7');
        QCOMPARE(p.Cell(deductions[g]).formula, amount + QStringLiteral(" * ") + rate);
        // The figure itself, not one a few millionths off.
        QVERIFY2(qAbs(sheet(deductions[g]) - discount[g]) < 1e-9,
                 qPrintable(deductions[g] + QStringLiteral(" = ") + QString::number(sheet(deductions[g]), 'g', 17)));
        QVERIFY2(qAbs(p.Cell(deductions[g]).value - discount[g]) < 1e-9, qPrintable(deductions[g]));
        // A length without sales: rate 0 (shown empty), discount 0.
        if (sheet(amount) == 0)
            QCOMPARE(p.Cell(rate).value, 0.0);
    }
    // The slip's total discount U7 is the sum of the four groups; in the first case that is 4 +
    // 32.5 + 17 + 6 = 59.5.
    double slipOne = 0;
    for (double d : discount)
        slipOne += d;
    QVERIFY(qAbs(sheet(QStringLiteral("U7")) - slipOne) < 1e-9);
    // The customer's subtotal of discounts is what the winnings run gave.
    const QString subtotal = QStringLiteral("U%1").arg(7 + slips.size());
    QCOMPARE(p.Cell(subtotal).formula, QStringLiteral("SUM(U7:U%1)").arg(6 + slips.size()));
    // The run adds line by line at the rates as it reads them; it stores
    // the total to the satang.
    QVERIFY2(qAbs(sheet(subtotal) - totals.allpct) < 1e-5,
             qPrintable(QStringLiteral("%1 against %2").arg(sheet(subtotal)).arg(totals.allpct)));
    // The run's stored total is rounded to two decimals, so the comparison with the summary table
    // is made at that precision.
    QCOMPARE(QString::number(sheet(subtotal), 'f', 2),
             QString::number(db->Scalar(QStringLiteral("select allpct from summary")).toDouble(), 'f', 2));
}

QTEST_MAIN(TestSpreadsheetExports)
#include "tst_spreadsheetexports.moc"
