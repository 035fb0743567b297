// The lay-off round's spreadsheet and the sales-by-slip export, written
// from a real database on both engines and read back from the file.
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/LayOffReport.h"
#include "reports/SalesBySlip.h"
#include "support/Fixture.h"
#include "support/TestDb.h"
#include "support/XlsxProbe.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSpreadsheetExports : public QObject {
    Q_OBJECT
private slots:
    void layOffStatements_data();
    void layOffStatements();
    void layOffSheetFileName();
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
};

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
    if (order <= 2) {
        QVERIFY(q.main.contains(QLatin1String("*(1.50)")));
        QVERIFY(q.main.contains(QLatin1String("SQORDER=2 AND")));
        QVERIFY(q.detail.contains(QLatin1String("TRANDT='2005-01-16' ORDER BY")));
    }
    if (order == 2)
        QVERIFY(q.main.contains(QLatin1String("TRANDT='2005-01-16'GROUP BY")));
}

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
    QCOMPARE(p.SheetNames(), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(p.Cell("B3").text, QStringLiteral("รายการสั่งซื้อ"));
    QCOMPARE(p.Cell("B3").fontSize, 18.0);
    QCOMPARE(p.Cell("B3").fontName, QStringLiteral("AngsanaUPC"));
    QCOMPARE(p.Cell("B5").text, QStringLiteral("ตัวเลข"));
    QCOMPARE(p.Cell("B5").alignH, QStringLiteral("center"));
    QCOMPARE(p.Cell("B5").fontSize, 16.0);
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
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(6 + i);
        const XlsxCell b = p.Cell(QStringLiteral("B") + n);
        QCOMPARE(b.text, QLatin1String(rows[i].digit));
        QCOMPARE(b.numFormat, QStringLiteral("@"));
        QCOMPARE(b.fontSize, 14.0);
        QCOMPARE(p.Cell(QStringLiteral("C") + n).value, rows[i].u);
        QCOMPARE(p.Cell(QStringLiteral("D") + n).value, rows[i].l);
        QCOMPARE(p.Cell(QStringLiteral("E") + n).value, rows[i].t);
        QCOMPARE(p.Cell(QStringLiteral("D") + n).numFormat, QStringLiteral("#,###;[red](#,###)"));
        QCOMPARE(p.Cell(QStringLiteral("D") + n).alignH, QStringLiteral("right"));
    }
    QVERIFY(!p.Cells().contains(QStringLiteral("B10")));
}

void TestSpreadsheetExports::salesBySlip()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    // Rates: running 10%, two digits 20%, three digits 25%, longer 30%.
    f.Customer(1, QStringLiteral("สมชาย")).Customer(2, QStringLiteral("สมหญิง"));
    f.Bet(1, 1, "12", 100, 0, 0).Bet(1, 1, "21", 0, 90, 0).Bet(1, 1, "123", 50, 0, 0).Bet(1, 1, "1", 30, 0, 0);
    f.Bet(1, 1, "12345", 10, 0, 0).Bet(1, 1, "1234", 20, 0, 0);
    f.Bet(1, 2, "45", 60, 0, 0);
    f.Bet(2, 1, "9", 0, 40, 0);
    // Two winning two-digit lines and one three-digit line on slip 1.
    for (const char* w : {"'12',7000,0,0", "'21',0,70,0", "'123',500,0,0"})
        db->Exec(QStringLiteral("insert into winner(trandt,cusno,poyno,digit,amnt1,amnt2,amnt3) values(%1,1,1,%2)")
                     .arg(f.Date(), QLatin1String(w)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sales.xlsx"));
    {
        ConnectionScope open;
        QCOMPARE(ExportSalesBySlip(*g_pConnection, theApp.m_strTrandt, path), SalesBySlipResult::Written);
    }
    XlsxProbe p;
    QVERIFY2(p.Open(path), qPrintable(p.Error()));
    QCOMPARE(p.Cell("B3").text, QStringLiteral("สรุปยอดขายแยกตามใบโพย"));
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
        {"I7", 0.2},
        {"J7", 38.0},
        {"K7", 152.0},
        {"L7", 50.0},
        {"M7", 0.25},
        {"N7", 12.5},
        {"O7", 37.5},
        {"P7", 30.0},
        {"Q7", 0.3},
        {"R7", 9.0},
        {"S7", 21.0},
        {"T7", 300.0},
        {"U7", 62.5},
        {"V7", 7570.0},
        {"W7", 300 - 62.5 - 7570},
        {"C8", 2.0},
        {"H8", 60.0},
        {"K8", 48.0},
        {"V8", 0.0},
        {"W8", 48.0},
        {"D9", 30.0},
        {"H9", 250.0},
        {"K9", 200.0},
        {"T9", 360.0},
        {"U9", 74.5},
        {"V9", 7570.0},
        {"B10", QStringLiteral("สมหญิง")},
        {"D10", 40.0},
        {"G10", 36.0},
        {"W10", 36.0},
        {"D11", 40.0},
        {"T11", 40.0},
    };
    for (const auto& [ref, value] : expected) {
        const XlsxCell c = p.Cell(ref);
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(c.text, value.toString());
        else
            QVERIFY2(qAbs(c.value - value.toDouble()) < 1e-4,
                     qPrintable(ref + QStringLiteral(" = ") + QString::number(c.value)));
    }
    QCOMPARE(p.Cell("F7").formula, QStringLiteral("D7 * E7"));
    QCOMPARE(p.Cell("G7").formula, QStringLiteral("D7 * (1 - E7)"));
    QCOMPARE(p.Cell("T7").formula, QStringLiteral("D7 + H7 + L7 + P7"));
    QCOMPARE(p.Cell("U7").formula, QStringLiteral("F7 + J7 + N7 + R7"));
    QCOMPARE(p.Cell("W7").formula, QStringLiteral("T7 - U7 - V7"));
    QCOMPARE(p.Cell("H9").formula, QStringLiteral("SUM(H7:H8)"));
    QCOMPARE(p.Cell("T11").formula, QStringLiteral("SUM(T10:T10)"));
    QVERIFY(p.Cell("B8").text.isEmpty());
    QVERIFY(!p.Cells().contains(QStringLiteral("E9")));
    QVERIFY(!p.Cells().contains(QStringLiteral("W9")));
    QCOMPARE(p.Cell("E7").numFormat, QStringLiteral("#%;-#%;\"\""));
    QCOMPARE(p.Cell("W7").numFormat, QStringLiteral("#,###;[red](#,###)"));

    // Another draw date has no sales.
    theApp.m_strTrandt = f.DateOf(QDate(2005, 2, 1));
    ConnectionScope open;
    QCOMPARE(ExportSalesBySlip(*g_pConnection, theApp.m_strTrandt, dir.filePath(QStringLiteral("none.xlsx"))),
             SalesBySlipResult::NoData);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.xlsx"))));

    // The export reads the connection and the draw it is handed, whatever
    // the application's are: the first draw again, on a connection of its own.
    Connection own;
    own.Open(db->ConnectionString());
    const QString again = dir.filePath(QStringLiteral("again.xlsx"));
    QCOMPARE(ExportSalesBySlip(own, f.Date(), again), SalesBySlipResult::Written);
    XlsxProbe q;
    QVERIFY2(q.Open(again), qPrintable(q.Error()));
    QCOMPARE(q.Cell("B7").text, QStringLiteral("สมชาย"));
}

QTEST_MAIN(TestSpreadsheetExports)
#include "tst_spreadsheetexports.moc"
