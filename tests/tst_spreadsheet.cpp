// The spreadsheet book: what it writes opens as a valid .xlsx with every
// formula's value stored beside it, and what it reads (.xls and .xlsx)
// comes back cell by cell.
#include "reports/Spreadsheet.h"
#include "support/XlsFile.h"
#include "support/XlsxProbe.h"
#include "support/ZipParts.h"

#include <QTemporaryDir>
#include <QtTest>

// Tests the spreadsheet book in both directions. Books built with fonts, formats, merges, column
// widths and formulas are saved as .xlsx, then checked two ways: XlsxProbe reads the raw file, and
// SpreadsheetBook::Load reads it back. Other tests load .xls files made by XlsFile, a hand-zipped
// .xlsx and saved office fixtures, and some inputs must fail to load. Write and Read calls take
// zero-based (row, column), while formulas and probe lookups use one-based cell names, so (6, 3)
// is D7. Each slot builds its own book, usually in a QTemporaryDir, so no slot depends on another.
class TestSpreadsheet : public QObject {
    Q_OBJECT
private slots:
    void writtenBookIsValidAndReadsBack();
    void lastWriteOfACellHolds_data();
    void lastWriteOfACellHolds();
    void formulaValues_data();
    void formulaValues();
    void readsXls();
    void readsXlsxSharedAndInlineStrings();
    void cellNames_data();
    void cellNames();
    void readsWhatOfficeFilesShow_data();
    void readsWhatOfficeFilesShow();
    void refusesWhatIsNotASpreadsheet_data();
    void refusesWhatIsNotASpreadsheet();
};

void TestSpreadsheet::writtenBookIsValidAndReadsBack()
{
    // The temporary directory and the file in it are removed when the test returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    {
        // The book sits in its own block, so it is destroyed before the probe and the second book
        // open the saved file.
        SpreadsheetBook book;
        SpreadsheetFont* f14 = book.AddFont();
        f14->SetSize(14);
        f14->SetName(QStringLiteral("AngsanaUPC"));
        // AddFont(f14) starts from f14, so f18 keeps the AngsanaUPC name and changes only the
        // size; B3 is checked for both below.
        SpreadsheetFont* f18 = book.AddFont(f14);
        f18->SetSize(18);
        const int amountId = book.AddCustomNumFormat(QStringLiteral("#,###;[red](#,###)"));
        // Three sections, for positive, negative and zero; a zero rate shows as an empty string.
        const int rateId = book.AddCustomNumFormat(QStringLiteral("#%;-#%;\"\""));
        SpreadsheetFormat* amount = book.AddFormat();
        amount->SetFont(f14);
        amount->SetNumFormat(amountId);
        amount->SetAlignH(SpreadsheetFormat::AlignRight);
        amount->SetAlignV(SpreadsheetFormat::AlignVCentre);
        // AddFormat(amount) starts from amount's font and alignment, so rate differs only in its
        // number format.
        SpreadsheetFormat* rate = book.AddFormat(amount);
        rate->SetNumFormat(rateId);
        SpreadsheetFormat* title = book.AddFormat();
        title->SetFont(f18);
        title->SetAlignV(SpreadsheetFormat::AlignVCentre);
        // centre inherits title's 18-point font and vertical centring, then adds horizontal
        // centring; D5 is checked for it.
        SpreadsheetFormat* centre = book.AddFormat(title);
        centre->SetAlignH(SpreadsheetFormat::AlignCentre);

        SpreadsheetSheet* sheet = book.AddSheet(QStringLiteral("Sheet1"));
        sheet->SetCol(2, 2, 3.86, title);
        // Row 2, column 1 is cell B3 in the file.
        sheet->WriteStr(2, 1, QStringLiteral("สรุปยอดขาย"), title);
        sheet->WriteStr(4, 3, QStringLiteral("วิ่ง"), centre);
        // Rows 4..4 and columns 3..6 become the single merge D5:G5.
        sheet->SetMerge(4, 4, 3, 6);
        sheet->WriteNum(6, 3, 190, amount);
        sheet->WriteNum(6, 4, 0.25, rate);
        // Formula text uses one-based names: D7 is the 190 written at (6, 3) and E7 the 0.25, so
        // F7 is stored with the value 47.5.
        sheet->WriteFormula(6, 5, QStringLiteral("D7 * E7"), amount);
        sheet->WriteFormula(6, 6, QStringLiteral("D7 * (1 - E7)"), amount);
        sheet->WriteNum(7, 3, -40, amount);
        sheet->WriteNum(7, 4, 0, rate);
        sheet->WriteFormula(7, 5, QStringLiteral("D8 * E8"), amount);
        sheet->WriteFormula(7, 6, QStringLiteral("D8 * (1 - E8)"), amount);
        // G9 sums G7 (190 * 0.75 = 142.5) and G8 (-40 * 1 = -40), giving 102.5, which the
        // read-back checks.
        sheet->WriteFormula(8, 6, QStringLiteral("SUM(G7:G8)"), amount);
        // The highest row written is index 8, and LastRow reports 9, one past it.
        QCOMPARE(sheet->LastRow(), 9);
        QVERIFY(book.Save(path));
    }

    XlsxProbe probe;
    QVERIFY2(probe.Open(path), qPrintable(probe.Error()));
    QVERIFY(probe.XmlParts() >= 5);
    QCOMPARE(probe.SheetNames(), QStringList{QStringLiteral("Sheet1")});
    const XlsxCell t = probe.Cell(QStringLiteral("B3"));
    QCOMPARE(t.text, QStringLiteral("สรุปยอดขาย"));
    QCOMPARE(t.fontName, QStringLiteral("AngsanaUPC"));
    QCOMPARE(t.fontSize, 18.0);
    QCOMPARE(t.alignV, QStringLiteral("center"));
    QCOMPARE(probe.Cell(QStringLiteral("D5")).alignH, QStringLiteral("center"));
    QCOMPARE(probe.Merges(), QStringList{QStringLiteral("D5:G5")});
    // The file keeps the width with the cell padding: 3.86 characters of 7
    // pixels plus 5 pixels, in 1/256 of a character.
    QCOMPARE(probe.Columns().value(QStringLiteral("2:2")), std::floor((int(3.86 * 7 + 0.5) + 5) / 7.0 * 256) / 256);

    const XlsxCell d7 = probe.Cell(QStringLiteral("D7"));
    QCOMPARE(d7.value, 190.0);
    QCOMPARE(d7.numFormat, QStringLiteral("#,###;[red](#,###)"));
    QCOMPARE(d7.fontSize, 14.0);
    QCOMPARE(d7.alignH, QStringLiteral("right"));
    QCOMPARE(probe.Cell(QStringLiteral("E7")).numFormat, QStringLiteral("#%;-#%;\"\""));

    // Each formula with the value worked out here.
    const struct {
        const char* ref;
        const char* formula;
        double value;
    } formulas[] = {
        {"F7", "D7 * E7", 190 * 0.25}, {"G7", "D7 * (1 - E7)", 190 * 0.75},   {"F8", "D8 * E8", 0},
        {"G8", "D8 * (1 - E8)", -40},  {"G9", "SUM(G7:G8)", 190 * 0.75 - 40},
    };
    // Each formula cell must carry type "f", its text as written, the cached value computed here,
    // and the amount format.
    for (const auto& f : formulas) {
        const XlsxCell c = probe.Cell(QLatin1String(f.ref));
        QCOMPARE(c.type, QStringLiteral("f"));
        QCOMPARE(c.formula, QLatin1String(f.formula));
        QCOMPARE(c.value, f.value);
        QCOMPARE(c.numFormat, QStringLiteral("#,###;[red](#,###)"));
    }

    SpreadsheetBook back;
    QVERIFY(back.Load(path));
    QCOMPARE(back.SheetCount(), 1);
    QCOMPARE(back.SheetName(0), QStringLiteral("Sheet1"));
    SpreadsheetSheet* s = back.GetSheet(0);
    QCOMPARE(s->LastRow(), 9);
    QCOMPARE(s->ReadStr(2, 1).value_or(QString()), QStringLiteral("สรุปยอดขาย"));
    QCOMPARE(s->ReadStr(4, 3).value_or(QString()), QStringLiteral("วิ่ง"));
    // A number cell has no string form, so ReadStr returns an empty optional rather than "190".
    QVERIFY(!s->ReadStr(6, 3).has_value());
    QCOMPARE(s->ReadNum(6, 3), 190.0);
    QCOMPARE(s->ReadNum(7, 3), -40.0);
    // F7 is a formula, and reading it back as a number gives its stored result, 190 * 0.25.
    QCOMPARE(s->ReadNum(6, 5), 47.5);
    QCOMPARE(s->ReadNum(8, 6), 102.5);
    // A cell that was never written reads as 0.
    QCOMPARE(s->ReadNum(20, 20), 0.0);
}

void TestSpreadsheet::lastWriteOfACellHolds_data()
{
    // Writes as "row col value", a "?" line reading every cell so far.
    QTest::addColumn<QStringList>("writes");
    // Row and column appear in the file as "row col value"; each row here has no repeated cell.
    QTest::newRow("in order") << QStringList{"0 0 1", "0 1 2", "3 0 3"};
    QTest::newRow("out of order") << QStringList{"3 0 3", "0 1 2", "0 0 1"};
    QTest::newRow("out of order, then a later cell again") << QStringList{"3 0 3", "0 1 2", "3 0 9"};
    // Cell (0,0) is overwritten after (2,2) was added, so the rewrite must replace the earlier
    // cell rather than add a second one.
    QTest::newRow("written again after later cells") << QStringList{"0 0 1", "2 2 5", "0 0 7", "4 1 8"};
    QTest::newRow("written again at once") << QStringList{"0 0 1", "0 0 9", "1 0 2"};
    // The "?" steps check reads in mid-stream; "1 1 6" and "2 0 0" must still replace values that
    // were already read.
    QTest::newRow("read between writes") << QStringList{"0 0 1", "1 1 2", "?", "2 0 3", "1 1 6", "?", "5 5 4", "2 0 0"};
}

// However cells come, a cell holds its last write, once, in the sheet and
// in the saved file.
void TestSpreadsheet::lastWriteOfACellHolds()
{
    QFETCH(QStringList, writes);
    // Holds the last value written to each (row, col); later writes to the same key overwrite it,
    // as the sheet should.
    QMap<QPair<int, int>, double> last;
    SpreadsheetBook book;
    SpreadsheetSheet* sheet = book.AddSheet(QStringLiteral("Sheet1"));
    // True only when every last-written cell reads back with exactly its final value.
    const auto check = [&](const SpreadsheetSheet& s) {
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            if (s.ReadNum(it.key().first, it.key().second) != it.value())
                return false;
        }
        return true;
    };
    for (const QString& w : writes) {
        if (w == QLatin1String("?")) {
            QVERIFY(check(*sheet));
            continue;
        }
        const QStringList p = w.split(' ');
        sheet->WriteNum(p[0].toInt(), p[1].toInt(), p[2].toDouble());
        last[{p[0].toInt(), p[1].toInt()}] = p[2].toDouble();
    }
    QVERIFY(check(*sheet));
    QSet<int> rows;
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        rows.insert(it.key().first);
    // UsedRows holds one entry per distinct row: "written again after later cells" makes four
    // writes on rows 0, 2, 0 and 4, so three rows.
    QCOMPARE(int(sheet->UsedRows().size()), int(rows.size()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    QVERIFY(book.Save(path));
    XlsxProbe probe;
    QVERIFY2(probe.Open(path), qPrintable(probe.Error()));
    // Each cell appears once in the file however often it was written, so the probe counts as many
    // cells as the map holds.
    QCOMPARE(probe.Cells().size(), last.size());
    SpreadsheetBook back;
    QVERIFY(back.Load(path));
    QVERIFY(check(*back.GetSheet(0)));
}

void TestSpreadsheet::formulaValues_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("value");
    // A1 = 10, B1 = 0.5, A2 = -4, B2 = A1 + A2 (a formula), C1 text.
    QTest::newRow("product") << "A1 * B1" << 5.0;
    QTest::newRow("net") << "A1 * (1 - B1)" << 5.0;
    // Multiplication first: 10 + (-4 * 2) = 2.
    QTest::newRow("precedence") << "A1 + A2 * 2" << 2.0;
    // B2 evaluates to 10 + (-4) = 6, so 10 - (-4) - 6 = 8.
    QTest::newRow("difference chain") << "A1 - A2 - B2" << 8.0;
    // 10 + 0.5 + (-4) + 6 from the formula in B2 gives 12.5.
    QTest::newRow("sum of range with formula") << "SUM(A1:B2)" << 12.5;
    QTest::newRow("sum of a column") << "SUM(A1:A2)" << 6.0;
    QTest::newRow("text and empty count 0") << "C1 + D9 + 1" << 1.0;
    // Dividing by the empty D9 gives 0, with no error value.
    QTest::newRow("division by zero gives 0") << "A1 / D9" << 0.0;
    QTest::newRow("unary minus") << "-A2" << 4.0;
}

void TestSpreadsheet::formulaValues()
{
    QFETCH(QString, formula);
    QFETCH(double, value);
    SpreadsheetBook book;
    SpreadsheetSheet* s = book.AddSheet(QStringLiteral("Sheet1"));
    s->WriteNum(0, 0, 10);
    s->WriteNum(0, 1, 0.5);
    s->WriteNum(1, 0, -4);
    s->WriteFormula(1, 1, QStringLiteral("A1 + A2"));
    s->WriteStr(0, 2, QStringLiteral("x"));
    // The tested formula goes in F6, outside every range it reads, so it never refers to itself.
    s->WriteFormula(5, 5, formula);
    // Evaluate works straight from the sheet; the saved file's cached value must match it, as
    // checked below.
    QCOMPARE(SpreadsheetBook::Evaluate(*s, formula), value);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.xlsx"));
    QVERIFY(book.Save(path));
    XlsxProbe probe;
    QVERIFY2(probe.Open(path), qPrintable(probe.Error()));
    QCOMPARE(probe.Cell(QStringLiteral("F6")).formula, formula);
    QCOMPARE(probe.Cell(QStringLiteral("F6")).value, value);
}

void TestSpreadsheet::readsXls()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xls"));
    XlsFile xls;
    // Sheets keep their creation order, so this one is index 0 when loaded.
    xls.Sheet(QStringLiteral("อื่น")).Cell(0, 0, QStringLiteral("other"));
    xls.Sheet(QStringLiteral("โพย"))
        .Row(0, {QStringLiteral("เลข"), QStringLiteral("บน"), QStringLiteral("ล่าง"), QStringLiteral("โต๊ด")})
        .Row(1, {QStringLiteral("012"), 100, 50.5, QVariant()})
        .Row(3, {12, 0, -20, 7});
    QVERIFY(xls.Save(path));

    SpreadsheetBook book;
    QVERIFY(book.Load(path));
    QCOMPARE(book.SheetCount(), 2);
    QCOMPARE(book.SheetName(0), QStringLiteral("อื่น"));
    QCOMPARE(book.SheetName(1), QStringLiteral("โพย"));
    SpreadsheetSheet* s = book.GetSheet(1);
    // The last row written is index 3, so LastRow is 4.
    QCOMPARE(s->LastRow(), 4);
    QCOMPARE(s->ReadStr(0, 3).value_or(QString()), QStringLiteral("โต๊ด"));
    // Written as text, "012" keeps its leading zero when read.
    QCOMPARE(s->ReadStr(1, 0).value_or(QString()), QStringLiteral("012"));
    QCOMPARE(s->ReadNum(1, 1), 100.0);
    QCOMPARE(s->ReadNum(1, 2), 50.5);
    QVERIFY(!s->ReadStr(1, 3).has_value());
    QVERIFY(!s->ReadStr(2, 0).has_value());
    // Cell A4 holds the number 12, which has no string form.
    QVERIFY(!s->ReadStr(3, 0).has_value());
    QCOMPARE(s->ReadNum(3, 0), 12.0);
    QCOMPARE(s->ReadNum(3, 2), -20.0);
    QCOMPARE(book.GetSheet(0)->ReadStr(0, 0).value_or(QString()), QStringLiteral("other"));
}

void TestSpreadsheet::readsXlsxSharedAndInlineStrings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xlsx"));
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rns = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // Sheet 1 points at its part by a relative target, sheet 2 by an absolute one. Shared string 1
    // is split over two runs plus a phonetic run, and row 5 holds formula cells with cached
    // values, one of them far out in column AA.
    QVERIFY(WriteZip(
        path,
        {
            {QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types/>"},
            {QStringLiteral("xl/workbook.xml"),
             "<?xml version=\"1.0\"?><workbook " + ns + " " + rns
                 + "><sheets>"
                   "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"\xe0\xb9\x82\xe0\xb8\x9e\xe0\xb8\xa2\" sheetId=\"2\" r:id=\"rId2\"/>"
                   "</sheets></workbook>"},
            {QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Target=\"worksheets/a.xml\"/><Relationship Id=\"rId2\" Target=\"/xl/worksheets/b.xml\"/>"
             "</Relationships>"},
            {QStringLiteral("xl/sharedStrings.xml"),
             "<?xml version=\"1.0\"?><sst " + ns
                 + "><si><t>012</t></si>"
                   "<si><r><t>ab</t></r><r><t>c</t></r><rPh><t>x</t></rPh></si></sst>"},
            {QStringLiteral("xl/worksheets/a.xml"),
             "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData/></worksheet>"},
            {QStringLiteral("xl/worksheets/b.xml"),
             "<?xml version=\"1.0\"?><worksheet " + ns
                 + "><sheetData>"
                   "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\"><v>100.25</v></c><c r=\"D2\" t=\"inlineStr\"><is><t>in line</t></is></c></row>"
                   "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>1</v></c><c r=\"C5\"><f>B2*2</f><v>200.5</v></c><c r=\"AA5\" t=\"str\"><f>\"q\"</f><v>q</v></c></row>"
                   "</sheetData></worksheet>"},
        }));
    SpreadsheetBook book;
    QVERIFY(book.Load(path));
    QCOMPARE(book.SheetCount(), 2);
    QCOMPARE(book.SheetName(1), QStringLiteral("โพย"));
    // An empty sheetData gives a sheet with no rows.
    QCOMPARE(book.GetSheet(0)->LastRow(), 0);
    SpreadsheetSheet* s = book.GetSheet(1);
    // Row numbers in the file are one-based, and the last one is r="5", so LastRow is 5.
    QCOMPARE(s->LastRow(), 5);
    QCOMPARE(s->ReadStr(1, 0).value_or(QString()), QStringLiteral("012"));
    QCOMPARE(s->ReadNum(1, 1), 100.25);
    QCOMPARE(s->ReadStr(1, 3).value_or(QString()), QStringLiteral("in line"));
    // The runs "ab" and "c" are joined, and the rPh text "x" is left out.
    QCOMPARE(s->ReadStr(4, 0).value_or(QString()), QStringLiteral("abc"));
    // The formula cell reads as its cached value, not as one computed from B2.
    QCOMPARE(s->ReadNum(4, 2), 200.5);
    // Column AA is index 26, since A..Z are 0..25.
    QCOMPARE(s->ReadStr(4, 26).value_or(QString()), QStringLiteral("q"));
}

// Cell names are read with their size checked as they are read: a name
// beyond the sheet is no name (and no overflow).
void TestSpreadsheet::cellNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<double>("sum");  // of SUM(A1:name), A1 holding 10; -1: not tried
    QTest::newRow("A1") << "A1" << true << 0 << 0 << 10.0;
    // AB is 1 * 26 + 2 = 28, one-based, so zero-based column 27; row 12 is index 11.
    QTest::newRow("AB12") << "AB12" << true << 11 << 27 << 10.0;
    QTest::newRow("lower case") << "ab12" << true << 11 << 27 << 10.0;
    // The sum is skipped here (-1), so no formula is evaluated over the whole sheet.
    QTest::newRow("last cell of a sheet") << "XFD1048576" << true << 1048575 << 16383 << -1.0;
    QTest::newRow("column past the sheet") << "XFE1" << false << 0 << 0 << 0.0;
    QTest::newRow("row past the sheet") << "A1048577" << false << 0 << 0 << 0.0;
    QTest::newRow("row past 32 bits") << "B99999999999999999999" << false << 0 << 0 << 0.0;
    QTest::newRow("column past 32 bits") << "ZZZZZZZZZZZZZZB2" << false << 0 << 0 << 0.0;
    QTest::newRow("row 0") << "A0" << false << 0 << 0 << 0.0;
    QTest::newRow("no column") << "12" << false << 0 << 0 << 0.0;
    QTest::newRow("no row") << "AB" << false << 0 << 0 << 0.0;
    QTest::newRow("row first") << "1A" << false << 0 << 0 << 0.0;
    QTest::newRow("Thai letter") << "ก1" << false << 0 << 0 << 0.0;
    // Not a valid name, yet SUM(A1:A1x) is still expected to give A1's 10.
    QTest::newRow("trailing text") << "A1x" << false << 0 << 0 << 10.0;
}

void TestSpreadsheet::cellNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(double, sum);
    // r and c start at -1 and are compared only when the parse succeeds.
    int r = -1, c = -1;
    QCOMPARE(ParseCellName(name, r, c), ok);
    if (ok) {
        QCOMPARE(r, row);
        QCOMPARE(c, col);
        // Round trip: ColumnName(27) + "12" gives "AB12", so the lower-case input is compared
        // upper-cased.
        QCOMPARE(ColumnName(c) + QString::number(r + 1), name.toUpper());
    }
    // A formula over such a name takes nothing from outside the sheet.
    if (sum >= 0) {
        SpreadsheetBook book;
        SpreadsheetSheet* s = book.AddSheet(QStringLiteral("Sheet1"));
        s->WriteNum(0, 0, 10);
        // A1 holds 10 and nothing else is written, so a valid range yields 10 and a rejected name
        // yields 0.
        QCOMPARE(SpreadsheetBook::Evaluate(*s, QStringLiteral("SUM(A1:%1)").arg(name)), sum);
    }
}

// Files saved by a spreadsheet program: formula cells as their stored
// results and the leading zeros of number formats, in .xls and .xlsx alike.
void TestSpreadsheet::readsWhatOfficeFilesShow_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "office-slip.xls";
    QTest::newRow("xlsx") << "office-slip.xlsx";
}

void TestSpreadsheet::readsWhatOfficeFilesShow()
{
    QFETCH(QString, file);
    SpreadsheetBook book;
    // Loads the fixture files kept with the sources under tests/fixtures.
    QVERIFY(book.Load(QStringLiteral(KORVAL_SOURCE_DIR "/tests/fixtures/") + file));
    QCOMPARE(book.SheetName(1), QStringLiteral("โพย"));
    const SpreadsheetSheet* s = book.GetSheet(1);
    // A formula cell loads as a Number holding its stored result.
    QCOMPARE(s->CellKind(1, 1), SpreadsheetCell::Number);
    QCOMPARE(s->ReadNum(1, 1), 100.0);  // =50+50
    QCOMPARE(s->ReadNum(4, 3), 30.0);   // =SUM(B5:C5)
    QCOMPARE(s->CellKind(1, 2), SpreadsheetCell::Empty);
    // The minimum number of digits is the count of zeros in the cell's number format: "000" gives
    // 3, and General gives 0.
    QCOMPARE(s->MinDigits(1, 0), 3);  // 000
    QCOMPARE(s->MinDigits(5, 0), 2);  // 00
    QCOMPARE(s->MinDigits(6, 0), 5);  // 00000 on a formula
    QCOMPARE(s->ReadNum(6, 0), 12.0);
    QCOMPARE(s->MinDigits(2, 1), 0);  // General
    // Rows 0 to 6 each hold a cell, and none are listed twice.
    QCOMPARE(s->UsedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

void TestSpreadsheet::refusesWhatIsNotASpreadsheet_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("cusno,digit\n1,12\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("compound header only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0');
    QTest::newRow("broken zip") << QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x');
}

void TestSpreadsheet::refusesWhatIsNotASpreadsheet()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // Every content is saved under the .xls name, whether or not it looks like a zip.
    const QString path = dir.filePath(QStringLiteral("bad.xls"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    SpreadsheetBook book;
    QVERIFY(!book.Load(path));
    // A failed load leaves the book with no sheets.
    QCOMPARE(book.SheetCount(), 0);
    // A file that does not exist also fails to load.
    QVERIFY(!book.Load(dir.filePath(QStringLiteral("missing.xlsx"))));
}

// Runs the tests without a GUI application; the book only reads and writes files.
QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
