// The report engine: pages laid out from a template and rows, checked by
// the text each page holds and where it stands; the report window driven
// by keys; a PDF written and read back.
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/AppNotices.h"
#include "reports/ReportEngine.h"
#include "reports/XmlReportFile.h"
#include "reports/ui/Preview.h"

#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/WhenModal.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Page 1970 x 2850, margins 100, header 300, footer 100: a body of 2250,
// so a detail height of 225 gives 10 rows a page. Body width 1770.
QString Template(int detailHeight = 225, const QString& extra = QString())
{
    // A header text line gives left, top, right and bottom, then format and font settings; 0 for
    // left or right takes the margin. As columnPositions shows, left 0, top 110, right 0 and
    // bottom 180 lay out at x 100, y 110, 1770 wide and 70 high. extra is appended after the
    // footer section.
    return QStringLiteral(
               "[general]\ncolheader=Loma,30,1,0\n[margine]\nleft=100\nright=100\ntop=100\nbottom=100\n"
               "[header]\nheight=300\ntext=บัญชี <udv>,0,110,0,180,1,Garuda,50,1,0\n"
               "text=หน้า <curpage>/<pagecount> <CURPAGE>,0,190,0,240,2,Loma,30,0,0\n"
               "[detail]\nheight=%1\n"
               "column=0,ชื่อ,30,0,Loma,30,0,0\ncolumn=1,เลข,20,1,Loma,30,0,0\ncolumn=2,ยอด,50,2,Loma,30,0,0\n"
               "[footer]\nheight=100\ntext=<udv> <curpage>,0,20,0,80,0,Loma,30,0,0\n")
               .arg(detailHeight)
           + extra;
}

// Rows handed over as a data window does.
class ListSource : public ReportRowSource {
public:
    // Hands a fixed list of rows through the row source interface.
    explicit ListSource(QList<QVariantList> rows) : m_rows(std::move(rows)) {}
    // Open fails on an empty list.
    bool Open() override { return !m_rows.isEmpty(); }
    bool First(ReportRowBuffer& row) override
    {
        // First restarts from row 0, so a second pass over the source reads the same rows again.
        m_i = 0;
        return Fill(row);
    }
    bool Next(ReportRowBuffer& row) override
    {
        ++m_i;
        return Fill(row);
    }
    // closed lets a test see whether the engine called Close.
    void Close() override { closed = true; }
    bool closed = false;

private:
    bool Fill(ReportRowBuffer& row)
    {
        // Past the last row Fill returns false, which ends the pass. Cells are copied into the
        // buffer by column index.
        if (m_i >= m_rows.size())
            return false;
        for (int k = 0; k < m_rows[m_i].size(); ++k)
            row[k] = m_rows[m_i][k];
        return true;
    }
    QList<QVariantList> m_rows;
    int m_i = 0;
};

// A data window whose query fails: at opening (failAt 0) or when asked
// for row failAt (from 1).
class FailingSource : public ListSource {
public:
    // failAt 0 throws in Open, 1 throws in First, and any larger n throws on the Next that would
    // hand row n.
    FailingSource(QList<QVariantList> rows, int failAt) : ListSource(std::move(rows)), m_failAt(failAt) {}
    bool Open() override
    {
        if (m_failAt == 0)
            Fail();
        return ListSource::Open();
    }
    bool First(ReportRowBuffer& row) override
    {
        // m_asked counts the rows asked for: First asks for row 1 and each Next for one more. With
        // failAt 13, rows 1 to 12 come through and the thirteenth request throws, leaving 12 rows.
        m_asked = 1;
        if (m_failAt == 1)
            Fail();
        return ListSource::First(row);
    }
    bool Next(ReportRowBuffer& row) override
    {
        if (++m_asked == m_failAt)
            Fail();
        return ListSource::Next(row);
    }

private:
    [[noreturn]] static void Fail()
    {
        // This is the message the report window must show unchanged, as
        // failingDataWindowKeepsTheRowsBefore checks.
        throw DbError(QStringLiteral("no such column: pct71"), QStringLiteral("Database error"));
    }
    int m_failAt;
    int m_asked = 0;
};

// Row i holds a name with i, i as two-digit text, and i x 100 as a double; row 3 has "03" and 300.
QList<QVariantList> Numbered(int n)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= n; ++i)
        rows.append(
            {QStringLiteral("ลูกค้า %1").arg(i), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), i * 100.0});
    return rows;
}

std::unique_ptr<ReportDocument> Document(const QList<QVariantList>& rows, const QString& tpl = Template())
{
    // The header text fills <udv> in the header. A template the document refuses only warns, so
    // callers compare against whatever was built.
    auto doc = std::make_unique<ReportDocument>();
    doc->SetRowSource(std::make_unique<ListSource>(rows));
    doc->SetHeaderText(QStringLiteral("สมชาย"));
    QString error;
    if (!doc->UseTemplate(ParseReportTemplate(tpl), &error))
        qWarning("%s", qPrintable(error));
    return doc;
}

// The cell texts of the detail rows of a page, row by row.
QList<QStringList> DetailRows(const ReportDocument& doc, int page)
{
    // The body runs from the top margin plus the header height down to the page height less the
    // bottom margin and the footer height. For the default template that is 400 to 2650. Column
    // titles end at the body's top and so are left out.
    const ReportTemplate& t = doc.Template();
    const int top = t.top + t.headerHeight;
    // Cells are keyed by their item's top, so the cells of one row collect together and QMap
    // returns the rows top to bottom.
    QMap<double, QStringList> rows;
    for (const ReportPageItem& item : doc.LayoutPage(page))
        if (item.kind == ReportPageItem::Text && item.rect.top() >= top
            && item.rect.top() < doc.PageHeight() - t.bottom - t.footerHeight)
            rows[item.rect.top()].append(item.text);
    return rows.values();
}

// The text of a PDF, page by page, with its Thai marks. Thai fonts draw a
// mark lowered or moved left with a glyph of its own, which the PDF names
// by a private code point; each is read back as the mark it draws.
// (Expected texts are written in the canonical order.)
QString WithMarks(QString text)
{
    // The table is built once, on the first call. Each of the five marks gets three private code
    // points, one per drawing variant, and twelve more pairs map further private code points to
    // the characters given.
    static const QHash<char16_t, char16_t> variants = [] {
        QHash<char16_t, char16_t> v;
        const char16_t marks[] = {0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C};
        for (int i = 0; i < 5; ++i) {
            v.insert(char16_t(0xF705 + i), marks[i]);  // lowered and moved left
            v.insert(char16_t(0xF70A + i), marks[i]);  // lowered
            v.insert(char16_t(0xF713 + i), marks[i]);  // moved left
        }
        const std::pair<char16_t, char16_t> others[] = {
            {0xF700, 0x0E10}, {0xF701, 0x0E34}, {0xF702, 0x0E35}, {0xF703, 0x0E36}, {0xF704, 0x0E37}, {0xF70F, 0x0E0D},
            {0xF710, 0x0E31}, {0xF711, 0x0E4D}, {0xF712, 0x0E47}, {0xF718, 0x0E38}, {0xF719, 0x0E39}, {0xF71A, 0x0E3A}};
        for (const auto& [from, to] : others)
            v.insert(from, to);
        return v;
    }();
    // Characters that are not in the table stay as they are.
    for (QChar& c : text)
        c = QChar(variants.value(c.unicode(), c.unicode()));
    // A mark above and a vowel below may come in either order.
    return text.normalized(QString::NormalizationForm_C);
}

QStringList PdfPages(const QString& pdf)
{
    // In drawing order: the layout mode drops marks it takes for overprinting.
    QProcess p;
    // -raw keeps drawing order, and "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    // After 30 seconds without finishing the result is empty, which fails any page count check.
    if (!p.waitForFinished(30000))
        return {};
    // pdftotext separates pages with form feeds; empty pieces are dropped.
    return WithMarks(QString::fromUtf8(p.readAllStandardOutput())).split(u'\f', Qt::SkipEmptyParts);
}

QString WriteTemplateFile(const QString& appDir, const QString& name, const QString& text)
{
    // The report openers take a path relative to the application folder with a backslash, and that
    // form is what comes back.
    QDir(appDir).mkpath(QStringLiteral("Report"));
    QFile f(appDir + QStringLiteral("Report/") + name);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return QStringLiteral("Report\\") + name;
}

// Rows handed over by a reader that owns what it reads from (`held`), the
// way a report over its own connection hands them; a DbError at row
// `failAt` (from 1) when given.
std::function<bool(ReportRowBuffer&)> Reader(const QList<QVariantList>& rows, std::shared_ptr<int> held, int failAt = 0)
{
    // at is shared, so every copy of the returned function reads from one position. held is kept
    // in the capture, so what it points at lives until the engine lets the reader go;
    // rowsAfterTheFirstPageReadLater watches that through a weak pointer.
    auto at = std::make_shared<int>(0);
    return [rows, held, failAt, at](ReportRowBuffer& row) {
        // Throws before handing row failAt: with failAt 30, rows 1 to 29 come through.
        if (failAt > 0 && *at + 1 == failAt)
            throw DbError(QStringLiteral("Could not fetch next item"), QStringLiteral("Database error"));
        if (*at >= rows.size())
            return false;
        const QVariantList& values = rows[(*at)++];
        for (int k = 0; k < values.size(); ++k)
            row[k] = values[k];
        return true;
    };
}

// One entry per page, page 1 first; two documents with equal lists lay out the same text.
QStringList PageTexts(const ReportDocument& doc)
{
    QStringList pages;
    for (int p = 1; p <= doc.PageCount(); ++p)
        pages.append(doc.PageText(p));
    return pages;
}

}  // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void formatsNumbers_data();
    void formatsNumbers();
    void openingTimeUsesBuddhistYear();
    void pages_data();
    void pages();
    void placeholders();
    void columnPositions();
    void columnOfNoWidthDrawsNothing();
    void titlesShowTheirWholeGlyphs_data();
    void titlesShowTheirWholeGlyphs();
    void pdfKeepsThaiMarks();
    void repeatedFirstColumnShowsOnce();
    void refusesUnusableTemplate_data();
    void refusesUnusableTemplate();
    void groupsAndSubtotals_data();
    void groupsAndSubtotals();
    void groupValuesRoundToNearest_data();
    void groupValuesRoundToNearest();
    void groupOnTextThatIsNoNumberRefusesReport();
    void groupValueThatIsNoNumberRefusesReport_data();
    void groupValueThatIsNoNumberRefusesReport();
    void rejectedStatementLeavesNoRows_data();
    void rejectedStatementLeavesNoRows();
    void failingDataWindowKeepsTheRowsBefore_data();
    void failingDataWindowKeepsTheRowsBefore();
    void rowsAfterTheFirstPageReadLater_data();
    void rowsAfterTheFirstPageReadLater();
    void windowReadsTheRestOfTheRows();
    void pdfReadsBack();
    void drawsToImageAndPrinter();
    void windowPagesByKeysAndToolbar();
    void windowsKeepTheirOwnRows();
    void previewAndPrintDialogs();
};

void TestReportEngine::formatsNumbers_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    // Whole values show no decimals, fractions show two, and thousands are grouped by commas.
    QTest::newRow("millions") << 1234567.5 << "1,234,567.50";
    QTest::newRow("whole") << 1000.0 << "1,000";
    QTest::newRow("one decimal") << 12.3 << "12.30";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -2500.75 << "-2,500.75";
    // The value rounds to zero but keeps its sign, and shows no decimals.
    QTest::newRow("negative rounding to zero") << -0.004 << "-0";
    QTest::newRow("three digits") << 999.0 << "999";
    QTest::newRow("six digits") << 123456.0 << "123,456";
}

void TestReportEngine::formatsNumbers()
{
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(FormatReportNumber(x), text);
    // A double cell formats exactly as FormatReportNumber does.
    QCOMPARE(FormatReportCell(QVariant(x)), text);
}

void TestReportEngine::openingTimeUsesBuddhistYear()
{
    // The format is day, month and Buddhist year (543 more than the Gregorian year), then hours
    // and minutes.
    QCOMPARE(FormatOpeningTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7))), QStringLiteral("05/03/2567 - 14:07"));
    // Cells by type: text, whole numbers, and the types that show nothing.
    QCOMPARE(FormatReportCell(QVariant(QStringLiteral("ก"))), QStringLiteral("ก"));
    // Integers are grouped like doubles but show no decimals. A null and a date show nothing.
    QCOMPARE(FormatReportCell(QVariant(int(12345))), QStringLiteral("12,345"));
    QCOMPARE(FormatReportCell(QVariant()), QString());
    QCOMPARE(FormatReportCell(QVariant(QDate(2024, 1, 1))), QString());
}

void TestReportEngine::pages_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnLastPage");
    // Rows per page is 10, a body of 2250 over a detail height of 225. 25 rows need 3 pages with 5
    // on the last; 30 rows fill 3 pages exactly.
    QTest::newRow("25 rows at 10 a page") << 25 << 3 << 5;
    QTest::newRow("30 rows at 10 a page") << 30 << 3 << 10;
    QTest::newRow("one page full") << 10 << 1 << 10;
    QTest::newRow("one row") << 1 << 1 << 1;
    // With no rows the report still has one page.
    QTest::newRow("no rows: one page") << 0 << 1 << 0;
}

void TestReportEngine::pages()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, rowsOnLastPage);
    auto doc = Document(Numbered(rows));
    QCOMPARE(doc->RowsPerPage(), 10);
    QCOMPARE(doc->RowCount(), rows);
    QCOMPARE(doc->PageCount(), pages);
    for (int p = 1; p <= pages; ++p) {
        const QList<QStringList> detail = DetailRows(*doc, p);
        QCOMPARE(detail.size(), p < pages ? 10 : rowsOnLastPage);
        if (!detail.isEmpty()) {
            // Page p starts at row (p - 1) x 10 + 1, so page 3 starts with row 21: "21" and 2,100.
            const int first = (p - 1) * 10 + 1;
            QCOMPARE(detail.first(), QStringList({QStringLiteral("ลูกค้า %1").arg(first),
                                                  QStringLiteral("%1").arg(first, 2, 10, QLatin1Char('0')),
                                                  FormatReportNumber(first * 100.0)}));
        }
    }
    // Every page has its header, column titles, the three lines and footer.
    const QString text = doc->PageText(pages);
    QVERIFY(text.contains(QStringLiteral("บัญชี สมชาย")));
    // Column titles are joined with tabs in the page text.
    QVERIFY(text.contains(QStringLiteral("ชื่อ\tเลข\tยอด")));
    int lines = 0;
    for (const ReportPageItem& item : doc->LayoutPage(pages))
        lines += item.kind == ReportPageItem::Line;
    // The last page draws exactly three line items.
    QCOMPARE(lines, 3);
}

void TestReportEngine::placeholders()
{
    // 45 rows at 10 a page give 5 pages.
    auto doc = Document(Numbered(45));
    doc->SetOpeningTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    QCOMPARE(doc->PageCount(), 5);
    const QString page2 = doc->PageText(2);
    // Header: page and count; a placeholder in capitals stays as written.
    QVERIFY2(page2.contains(QStringLiteral("หน้า 2/5 <CURPAGE>")), qPrintable(page2));
    // <udv> is the header text in the header only.
    QVERIFY(page2.contains(QStringLiteral("บัญชี สมชาย")));
    // In the footer <udv> stays as written while <curpage> is filled in.
    QVERIFY(page2.contains(QStringLiteral("<udv> 2")));
    QVERIFY(!page2.contains(QStringLiteral("สมชาย 2")));

    // The header text is replaced with a <now> placeholder, which is filled from the opening time
    // as FormatOpeningTime shows it.
    auto now = Document(Numbered(1), Template().replace(QStringLiteral("บัญชี <udv>"), QStringLiteral("เมื่อ <now>")));
    now->SetOpeningTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    QVERIFY(now->PageText(1).contains(QStringLiteral("เมื่อ 05/03/2567 - 14:07")));
}

void TestReportEngine::columnPositions()
{
    auto doc = Document(Numbered(3));
    // Widths 30, 20 and 50 percent of 1970 - 100 - 100 = 1770, from the left margin.
    const qint64 expectedLeft[] = {100, 100 + 531, 100 + 531 + 354};
    const qint64 expectedWidth[] = {531, 354, 885};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(doc->ColumnLeft(i), expectedLeft[i]);
        QCOMPARE(doc->ColumnWidth(i), expectedWidth[i]);
    }
    // Row j spans 400 + 225 j to 400 + 225 (j + 1); titles end at the body's
    // top. Every cell is exactly as wide as its column: the next column
    // starts where it ends.
    int cells = 0;
    for (const ReportPageItem& item : doc->LayoutPage(1)) {
        if (item.kind != ReportPageItem::Text)
            continue;
        if (item.text == QStringLiteral("ลูกค้า 2")) {
            QCOMPARE(item.rect, QRectF(100, 400 + 225, 531, 225));
            ++cells;
        } else if (item.text == QStringLiteral("300")) {
            QCOMPARE(item.rect, QRectF(985, 400 + 450, 885, 225));
            QCOMPARE(item.format, 2);
            ++cells;
        } else if (item.text == QStringLiteral("เลข")) {
            // The title of column 1 is 70 high and ends at 400, where the body starts.
            QCOMPARE(item.rect, QRectF(631, 400 - 30 - 40, 354, 30 + 40));
            ++cells;
        } else if (item.text == QStringLiteral("บัญชี สมชาย")) {
            // A text line spans its left to its right field, its top to its bottom.
            QCOMPARE(item.rect, QRectF(100, 110, 1770, 70));
            ++cells;
        }
    }
    // All four items must be found, so a changed text or a missing item fails here.
    QCOMPARE(cells, 4);
}

void TestReportEngine::columnOfNoWidthDrawsNothing()
{
    // The middle column has no width (the slip number of the deducted
    // purchases report); its neighbours keep clear of its place.
    const QString tpl = QStringLiteral(
        "[general]\ncolheader=Loma,30,1,0\n[margine]\nleft=100\nright=100\ntop=100\nbottom=100\n"
        "[header]\nheight=300\n[detail]\nheight=50\n"
        "column=0,ก,40,0,Loma,32,0,0\ncolumn=1,ใบ,0,37,Loma,32,0,0\ncolumn=2,ข,40,2,Loma,32,0,0\n"
        "[footer]\nheight=100\n");
    QList<QVariantList> rows;
    for (int i = 0; i < 10; ++i)
        rows.append({QStringLiteral("ก"), QStringLiteral("ยี่ปั๊ว 12345"), QStringLiteral("ข")});
    auto doc = Document(rows, tpl);
    QCOMPARE(doc->RowCount(), 10);
    // Columns 0 and 2 take 40% of 1770 = 708 each, so the empty column sits at 100 + 708 = 808
    // with no width.
    QCOMPARE(doc->ColumnLeft(1), qint64(808));
    QCOMPARE(doc->ColumnWidth(1), qint64(0));
    QImage image(1970, 2850, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc->DrawPage(painter, 1, QRectF(image.rect()));
    painter.end();
    int ink = 0;
    // The strip 20 pixels either side of 808, over the ten rows from 400 to 900, must hold no
    // pixel darker than gray 200.
    for (int y = 400; y < 400 + 10 * 50; ++y)
        for (int x = 808 - 20; x < 808 + 20; ++x)
            ink += qGray(image.pixel(x, y)) < 200;
    QCOMPARE(ink, 0);
}

void TestReportEngine::titlesShowTheirWholeGlyphs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("report");  // a report of the XML file; empty for a template
    // Templates get an empty report name; the XML reports name the report within the file.
    for (const char* name :
         {"rep2", "rep5", "rep6", "rep7", "rep8", "rep9", "rep10", "rep11", "rep12", "rep14", "rep15"})
        QTest::newRow(name) << QStringLiteral("Report/%1.wrp").arg(QLatin1String(name)) << QString();
    for (const char* name : {"REPS01", "REP4", "REP12", "REP9S"})
        QTest::newRow(name) << QStringLiteral("report/korv37.xml") << QString::fromLatin1(name);
}

// Every text of a delivered page (titles, headings, column titles, the
// customer's name) drawn on the page holds all the ink it has when drawn
// alone without any bound: no tone mark above a vowel and no tail below
// the line is cut at its box.
void TestReportEngine::titlesShowTheirWholeGlyphs()
{
    QFETCH(QString, file);
    QFETCH(QString, report);
    const QString path = QStringLiteral(KORVAL_SOURCE_DIR "/") + file;
    ReportTemplate tpl;
    QString error;
    if (report.isEmpty()) {
        QVERIFY2(LoadReportTemplate(path, &tpl, &error), qPrintable(error));
    } else {
        XmlReportLayout layout;
        // Every column of the XML layout goes to BuildXmlTemplate by its field name, in layout
        // order. The group column it returns is not used here.
        QVERIFY2(LoadXmlReport(path, report, &layout, &error), qPrintable(error));
        QStringList fields;
        for (const XmlReportColumn& c : layout.columns)
            fields.append(c.field);
        int group = -1;
        QVERIFY2(BuildXmlTemplate(layout, fields, &tpl, &group, &error), qPrintable(error));
    }
    ReportDocument doc;
    // The header text has marks above and below the line, so clipping at either edge shows.
    doc.SetHeaderText(QStringLiteral("ยี่ปั๊ว ซื้อที่ญี่ปุ่น"));
    // With no rows, only the header, the titles and other fixed texts are laid out.
    QVERIFY2(doc.UseTemplate(tpl, QList<QVariantList>{}, &error), qPrintable(error));

    // The page is drawn at twice its size, then each text alone at the same scale without
    // clipping. Comparing the two shows which of the text's dots the page lost.
    const QSize size(doc.PageWidth() * 2, doc.PageHeight() * 2);
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    doc.DrawPage(painter, 1, QRectF(page.rect()));
    painter.end();
    int texts = 0;
    for (const ReportPageItem& item : doc.LayoutPage(1)) {
        // Empty texts and zero-width boxes, such as a column of no width, draw nothing and are
        // skipped.
        if (item.kind != ReportPageItem::Text || item.text.isEmpty() || item.rect.width() <= 0)
            continue;
        QImage alone(size, QImage::Format_RGB32);
        alone.fill(Qt::white);
        QPainter p(&alone);
        p.scale(2, 2);
        p.setFont(item.font);
        p.drawText(item.rect.normalized(), ReportFormat::ToQtFlags(item.format) | Qt::TextDontClip, item.text);
        p.end();
        int ink = 0, lost = 0;
        for (int y = 0; y < size.height(); ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // Dark dots (gray below 128) of the text drawn alone are its ink. A dot is lost if
                // the same dot on the page is light (gray 160 or more).
                if (qGray(a[x]) >= 128)
                    continue;
                ++ink;
                lost += qGray(b[x]) >= 160;
            }
        }
        QVERIFY2(ink > 0, qPrintable(item.text));
        // Up to one dot in 200 may be lost, so 4,000 dots of ink allow 20.
        QVERIFY2(lost <= ink / 200,
                 qPrintable(QStringLiteral("%1: %2 of %3 dots cut").arg(item.text).arg(lost).arg(ink)));
        ++texts;
    }
    // At least three texts must have been checked on each page.
    QVERIFY(texts >= 3);
}

void TestReportEngine::pdfKeepsThaiMarks()
{
    // Read back with its marks: a cut mark is a changed word.
    const QString title = QStringLiteral("รายงานการซื้อของยี่ปั๊ว");
    // The title and the cell both carry marks above and below the line. The PDF text is compared
    // after WithMarks maps the glyph code points back.
    auto doc = Document({{QStringLiteral("ที่ญี่ปุ่น"), QStringLiteral("12"), 100.0}},
                        Template().replace(QStringLiteral("บัญชี <udv>"), title));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("marks.pdf"));
    QString error;
    QVERIFY2(doc->ExportPdf(pdf, &error), qPrintable(error));
    const QStringList pages = PdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY2(pages[0].contains(title), qPrintable(pages[0]));
    QVERIFY2(pages[0].contains(QStringLiteral("ที่ญี่ปุ่น")), qPrintable(pages[0]));
    QVERIFY2(pages[0].contains(QStringLiteral("หน้า 1/1")), qPrintable(pages[0]));
}

void TestReportEngine::repeatedFirstColumnShowsOnce()
{
    const QList<QVariantList> rows = {
        {"ก", "1", 1.0}, {"ก", "2", 2.0}, {"ก", "3", 3.0}, {"ข", "4", 4.0}, {"ก", "5", 5.0}};
    auto doc = Document(rows);
    QStringList first;
    for (int i = 0; i < doc->RowCount(); ++i)
        first.append(doc->Row(i).at(0));
    // Only a value equal to the row just above is blanked, so "ก" after "ข" shows again.
    QCOMPARE(first, QStringList({"ก", "", "", "ข", "ก"}));
}

void TestReportEngine::refusesUnusableTemplate_data()
{
    QTest::addColumn<QString>("tpl");
    QTest::newRow("detail height 0") << Template(0);
    QTest::newRow("detail height missing") << Template(225).replace(QStringLiteral("height=225\n"), QString());
    QTest::newRow("negative detail height") << Template(-5);
    // The body is 2250 high, so a row of 2251 cannot fit on a page.
    QTest::newRow("a row taller than the body") << Template(2251);
}

void TestReportEngine::refusesUnusableTemplate()
{
    QFETCH(QString, tpl);
    ReportDocument doc;
    auto source = std::make_unique<ListSource>(Numbered(3));
    ListSource* raw = source.get();
    doc.SetRowSource(std::move(source));
    QString error;
    QVERIFY(!doc.UseTemplate(ParseReportTemplate(tpl), &error));
    QVERIFY(error.contains(QStringLiteral("ความสูงของแถวรายการ")));
    // Refused before any row was asked for.
    QVERIFY(!raw->closed);

    // Through the opener: the box, and no window.
    QTemporaryDir dir;
    // The opener resolves templates under the application folder, so it is pointed at a fresh
    // temporary one.
    theApp.m_strAppDir = dir.path() + u'/';
    const QString rel = WriteTemplateFile(theApp.m_strAppDir, QStringLiteral("bad.wrp"), tpl);
    MessageScript script;
    // The opener returns no window and shows a box with the same message. A template that is not
    // there gives a box of its own.
    QVERIFY(!OpenReport(nullptr, QStringLiteral("ก"), rel, QString(), std::make_unique<ListSource>(Numbered(3)), {}));
    QVERIFY(script.Saw(QStringLiteral("ความสูงของแถวรายการ")));
    QVERIFY(!OpenReportChild(nullptr, QStringLiteral("ก"), QStringLiteral("Report\\none.wrp"), QString(), {}, -1));
    QVERIFY(script.Saw(QStringLiteral("ไม่พบแบบรายงาน")));
}

void TestReportEngine::groupsAndSubtotals_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestReportEngine::groupsAndSubtotals()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"));
    f.Bet(1, 1, "12", 100, 50, 0).Bet(1, 1, "34", 20, 0, 5).Bet(1, 2, "567", 10, 10, 10);
    const QString sql =
        QStringLiteral("select poyno,digit,amnt1,amnt2,amnt3,poyno from trans where trandt=%1 order by 1,2")
            .arg(theApp.m_strTrandt);
    // The sql key in the template is not run: after the report the trans table still holds its
    // three rows.
    const QString tpl = QStringLiteral(
        // A template must not be a way to run a statement of its own.
        "[general]\nsql=delete from trans\ncolheader=Loma,30,1,0\n[margine]\nleft=100\nright=100\ntop=100\nbottom=100\n"
        "[header]\nheight=300\n[detail]\nheight=50\n"
        "column=0,ใบ,10,0,Loma,30,0,0\ncolumn=1,เลข,10,0,Loma,30,0,0\ncolumn=2,บน,20,2,Loma,30,0,0\n"
        "column=3,ล่าง,20,2,Loma,30,0,0\ncolumn=4,โต๊ด,20,2,Loma,30,0,0\ncolumn=5,ใบ,0,0,Loma,30,0,0\n"
        "[footer]\nheight=100\n");
    ScopedConnection open;
    QVERIFY(open.IsOpen());
    {
        ReportDocument doc;
        // Group column 5 repeats the slip number and has no width.
        doc.SetGroupColumn(5);
        doc.SetSQL(*g_pConnection, sql);
        QString error;
        QVERIFY2(doc.UseTemplate(ParseReportTemplate(tpl), &error), qPrintable(error));
        QCOMPARE(doc.RowCount(), 5);
        QCOMPARE(doc.Row(0), QStringList({"1", "12", "100", "50", "0", "1"}));
        QCOMPARE(doc.Row(1), QStringList({"1", "34", "20", "0", "5", "1"}));
        // Subtotal of slip 1: 100 + 20 = 120, 50 + 0 = 50 and 0 + 5 = 5, and the slip column sums
        // to 1 + 1 = 2, all with two decimals. The digit cell is left empty.
        QCOMPARE(doc.Row(2), QStringList({"รวม", "", "120.00", "50.00", "5.00", "2.00"}));
        QCOMPARE(doc.Row(3), QStringList({"2", "567", "10", "10", "10", "2"}));
        QCOMPARE(doc.Row(4), QStringList({"รวม", "", "10.00", "10.00", "10.00", "2.00"}));
        // The group column has no width, so the page shows no slip sums.
        QVERIFY(DetailRows(doc, 1)[2].startsWith(QStringLiteral("รวม")));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 3);
    }
    {
        ReportDocument doc;
        doc.SetGroupColumn(5);
        // There is no customer 99, and this empty result still ends in one total row of zeros on
        // one page.
        doc.SetSQL(*g_pConnection,
                   QStringLiteral("select poyno,digit,amnt1,amnt2,amnt3,poyno from trans where trandt=%1 and cusno=99")
                       .arg(theApp.m_strTrandt));
        QString error;
        QVERIFY(doc.UseTemplate(ParseReportTemplate(tpl), &error));
        QCOMPARE(doc.RowCount(), 1);
        QCOMPARE(doc.Row(0), QStringList({"รวม", "0.00", "0.00", "0.00", "0.00", "0.00"}));
        QCOMPARE(doc.PageCount(), 1);
    }
    {
        // A slip number the database gives as NULL is refused, not slip 0.
        ReportDocument doc;
        doc.SetGroupColumn(5);
        // A group value the database returns as NULL refuses the whole report, and the error marks
        // it as empty.
        doc.SetSQL(
            *g_pConnection,
            QStringLiteral("select poyno,digit,amnt1,amnt2,amnt3,cast(null as integer) from trans where trandt=%1")
                .arg(theApp.m_strTrandt));
        QString error;
        QVERIFY(!doc.UseTemplate(ParseReportTemplate(tpl), &error));
        QVERIFY2(error.contains(QStringLiteral("(ว่าง)")), qPrintable(error));
        QCOMPARE(doc.RowCount(), 0);
    }
}

void TestReportEngine::groupValuesRoundToNearest_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("groupCells");  // column 1 of every row, totals included
    // Group values round half to even: 1.5 and 2.5 both become 2 and share a group whose total
    // shows 4.00. 2.6 rounds to 3, total 3.00.
    QTest::newRow("halves to even") << QList<double>{1.5, 2.5, 2.6} << QStringList{"2", "2", "4.00", "3", "3.00"};
    // 0.4 goes to 0, 1.49 to 1 and 1.51 to 2, each in a group of its own. The totals show the
    // rounded values 0.00, 1.00 and 2.00, not 1.49 or 1.51.
    QTest::newRow("to the nearest") << QList<double>{0.4, 1.49, 1.51}
                                    << QStringList{"0", "0.00", "1", "1.00", "2", "2.00"};
}

void TestReportEngine::groupValuesRoundToNearest()
{
    QFETCH(QList<double>, values);
    QFETCH(QStringList, groupCells);
    QList<QVariantList> rows;
    for (double v : values)
        rows.append({QStringLiteral("ลูกค้า %1").arg(v), v, 10.0});
    ReportDocument doc;
    doc.SetGroupColumn(1);
    QString error;
    QVERIFY2(doc.UseTemplate(ParseReportTemplate(Template()), rows, &error), qPrintable(error));
    QStringList cells;
    for (int i = 0; i < doc.RowCount(); ++i)
        cells.append(doc.Row(i).value(1));
    QCOMPARE(cells, groupCells);
}

void TestReportEngine::groupOnTextThatIsNoNumberRefusesReport()
{
    const ReportTemplate tpl = ParseReportTemplate(Template());
    {
        // A text that reads as a number groups as that number.
        ReportDocument doc;
        doc.SetGroupColumn(0);
        QString error;
        // " 4" with a leading space reads as 4 and opens a new group after the two rows of 3.
        QVERIFY2(
            doc.UseTemplate(tpl, QList<QVariantList>{{"3", "01", 1.0}, {"3", "02", 2.0}, {" 4", "03", 4.0}}, &error),
            qPrintable(error));
        QCOMPARE(doc.RowCount(), 5);
        // The total of group 3 sums 1.0 + 2.0 in the amount column, and the digit cell stays
        // empty.
        QCOMPARE(doc.Row(2), QStringList({"รวม", "", "3.00"}));
        QCOMPARE(doc.Row(3).value(0), QStringLiteral("4"));
    }
    {
        ReportDocument doc;
        doc.SetGroupColumn(0);
        QString error;
        // A name in the group column refuses the report, and the error names the value.
        QVERIFY(
            !doc.UseTemplate(tpl, QList<QVariantList>{{"3", "01", 1.0}, {QStringLiteral("สมชาย"), "02", 2.0}}, &error));
        QVERIFY2(error.contains(QStringLiteral("สมชาย")), qPrintable(error));
        QCOMPARE(doc.RowCount(), 0);
    }
}

void TestReportEngine::groupValueThatIsNoNumberRefusesReport_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // Each value goes into the middle row's group column, paired with the text the error must show
    // for it.
    QTest::newRow("a name") << QVariant(QStringLiteral("สมชาย")) << "สมชาย";
    QTest::newRow("NULL: no slip 0") << QVariant() << "(ว่าง)";
    QTest::newRow("not a number") << QVariant(std::nan("")) << "nan";
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << "inf";
    QTest::newRow("a date") << QVariant(QDate(2024, 3, 5)) << "2024-03-05";
}

// Like any value that is no slip number, an empty one refuses the report
// instead of starting a group of its own.
void TestReportEngine::groupValueThatIsNoNumberRefusesReport()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    ReportDocument doc;
    doc.SetGroupColumn(1);
    QString error;
    // The bad value sits between two good rows, and not even the row before it is kept.
    QVERIFY(!doc.UseTemplate(ParseReportTemplate(Template()),
                             QList<QVariantList>{{"ก", 0, 1.0}, {"ข", value, 2.0}, {"ค", 0, 3.0}}, &error));
    QVERIFY2(error.contains(QStringLiteral("แบ่งกลุ่มรายงานไม่ได้")), qPrintable(error));
    QVERIFY2(error.contains(shown), qPrintable(error));
    QCOMPARE(doc.RowCount(), 0);
}

void TestReportEngine::rejectedStatementLeavesNoRows_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestReportEngine::rejectedStatementLeavesNoRows()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    ScopedConnection open;
    const QString rejected = QStringLiteral("select nothing from nowhere");
    const QString rel = WriteTemplateFile(theApp.m_strAppDir, QStringLiteral("rejected.wrp"), Template());
    // Grouped or not, a rejected statement gives no rows, not even a total.
    for (int group : {-1, 1}) {
        // The engine hands the failure to its caller and stays a usable report.
        MessageScript script;
        ReportDocument doc;
        doc.SetGroupColumn(group);
        doc.SetSQL(*g_pConnection, rejected);
        QString error;
        // The DbError reaches the caller, and the document itself shows no box.
        QVERIFY_THROWS_EXCEPTION(DbError, doc.UseTemplate(ParseReportTemplate(Template()), &error));
        QCOMPARE(script.Count(), 0);
        QCOMPARE(doc.RowCount(), 0);
        // The refused document still lays out one page with its column titles.
        QCOMPARE(doc.PageCount(), 1);
        QVERIFY(doc.PageText(1).contains(QStringLiteral("ชื่อ\tเลข\tยอด")));

        // The window shows the message once, then the report without rows.
        std::unique_ptr<CFrmchld> window(OpenReportChild(nullptr, QStringLiteral("ก"), rel, rejected, {}, group));
        QVERIFY(window);
        QCOMPARE(script.Count(), 1);
        QCOMPARE(script.Shown().at(0).Icon(), unsigned(MB_ICONINFORMATION));
        QVERIFY(!script.Shown().at(0).text.isEmpty());
        QCOMPARE(window->View()->Document().RowCount(), 0);
        QCOMPARE(window->View()->PageCount(), 1);
        QVERIFY(window->View()->Document().PageText(1).contains(QStringLiteral("ชื่อ\tเลข\tยอด")));
    }
}

void TestReportEngine::failingDataWindowKeepsTheRowsBefore_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("rows");
    QTest::newRow("its query is rejected") << 0 << 0;
    QTest::newRow("its first row") << 1 << 0;
    QTest::newRow("its 13th row") << 13 << 12;
}

// A data window that fails ends the data pass: the rows before the failure
// stay, the window is closed, and the operator sees the message once.
void TestReportEngine::failingDataWindowKeepsTheRowsBefore()
{
    QFETCH(int, failAt);
    QFETCH(int, rows);
    MessageScript script;
    ReportDocument doc;
    auto source = std::make_unique<FailingSource>(Numbered(25), failAt);
    const ListSource* raw = source.get();
    doc.SetRowSource(std::move(source));
    QString error;
    // UseTemplate passes the window's DbError on, and the rows read before it stay.
    QVERIFY_THROWS_EXCEPTION(DbError, doc.UseTemplate(ParseReportTemplate(Template()), &error));
    QCOMPARE(script.Count(), 0);
    // The source is closed even when it failed.
    QVERIFY(raw->closed);
    QCOMPARE(doc.RowCount(), rows);
    // There is always at least one page, and 12 rows make 2.
    QCOMPARE(doc.PageCount(), std::max(1, (rows + 9) / 10));
    if (rows > 0)
        QCOMPARE(doc.Row(rows - 1).at(0), QStringLiteral("ลูกค้า %1").arg(rows));

    QTemporaryDir dir;
    theApp.m_strAppDir = dir.path() + u'/';
    const QString rel = WriteTemplateFile(theApp.m_strAppDir, QStringLiteral("failing.wrp"), Template());
    // A fresh failing source: the window's box shows the DbError's message text unchanged.
    std::unique_ptr<CFrmchld> window(OpenReport(nullptr, QStringLiteral("ก"), rel, QString(),
                                                std::make_unique<FailingSource>(Numbered(25), failAt), {}));
    QVERIFY(window);
    QCOMPARE(script.Count(), 1);
    QCOMPARE(script.Shown().at(0).text, QStringLiteral("no such column: pct71"));
    QCOMPARE(script.Shown().at(0).Icon(), unsigned(MB_ICONINFORMATION));
    QCOMPARE(window->View()->Document().RowCount(), rows);
}

void TestReportEngine::rowsAfterTheFirstPageReadLater_data()
{
    QTest::addColumn<int>("group");
    QTest::newRow("not grouped") << -1;
    // As the row name says, a grouped report reads every row at once.
    QTest::newRow("grouped: every row at once") << 2;
}

void TestReportEngine::rowsAfterTheFirstPageReadLater()
{
    QFETCH(int, group);
    const QList<QVariantList> rows = Numbered(95);
    const ReportTemplate tpl = ParseReportTemplate(Template());
    QString error;
    ReportDocument whole;
    whole.SetGroupColumn(group);
    // whole reads all 95 rows in one go and serves as the reference.
    QVERIFY(whole.UseTemplate(tpl, rows, &error));

    auto held = std::make_shared<int>(0);
    // After the move only the reader keeps held alive, so watch shows when the document lets the
    // reader go.
    const std::weak_ptr<int> watch = held;
    ReportDocument doc;
    doc.SetGroupColumn(group);
    // Reads 12 rows now and keeps the reader for the rest.
    QVERIFY2(doc.UseTemplate(tpl, Reader(rows, std::move(held)), 12, &error), qPrintable(error));
    if (group >= 0) {
        QVERIFY(doc.AllRowsRead());
        QVERIFY(watch.expired());
        QCOMPARE(PageTexts(doc), PageTexts(whole));
        return;
    }
    QCOMPARE(doc.RowCount(), 12);
    // 12 rows at 10 a page make 2 pages so far.
    QCOMPARE(doc.PageCount(), 2);
    QVERIFY(!doc.AllRowsRead());
    QVERIFY(!watch.expired());
    // Its page count is the one known so far, until the last row is read.
    QCOMPARE(DetailRows(doc, 1), DetailRows(whole, 1));
    QVERIFY(doc.PageText(1).contains(QStringLiteral("หน้า 1/2 ")));
    // Thirty more rows give 42 rows and 5 pages; the call returns true while rows remain.
    QVERIFY(doc.ReadMoreRows(30));
    QCOMPARE(doc.RowCount(), 42);
    QCOMPARE(doc.PageCount(), 5);
    // The rest; the reader and what it holds are let go after its last row.
    QVERIFY(!doc.ReadMoreRows());
    QVERIFY(doc.AllRowsRead());
    QVERIFY(watch.expired());
    QCOMPARE(doc.RowCount(), 95);
    QCOMPARE(PageTexts(doc), PageTexts(whole));
    QVERIFY(!doc.ReadMoreRows(10));

    // A read that fails later keeps the rows before it and reads no more.
    ReportDocument failing;
    // The later read fails on row 30, keeping 29 rows on 3 pages. The document then counts as
    // fully read, so no further reads happen.
    QVERIFY(failing.UseTemplate(tpl, Reader(rows, nullptr, 30), 12, &error));
    QVERIFY_THROWS_EXCEPTION(DbError, failing.ReadMoreRows());
    QVERIFY(failing.AllRowsRead());
    QCOMPARE(failing.RowCount(), 29);
    QCOMPARE(failing.PageCount(), 3);
}

void TestReportEngine::windowReadsTheRestOfTheRows()
{
    const QList<QVariantList> rows = Numbered(95);
    const ReportTemplate tpl = ParseReportTemplate(Template());
    QString error;
    ReportDocument whole;
    QVERIFY(whole.UseTemplate(tpl, rows, &error));
    // Each document starts with 12 rows read; the bool UseTemplate returns is not checked here.
    auto partly = [&](int failAt = 0) {
        auto doc = std::make_unique<ReportDocument>();
        doc->UseTemplate(tpl, Reader(rows, nullptr, failAt), 12, &error);
        return doc;
    };
    CMainFrame frame;
    frame.show();
    // The frame is shown and exposed before the report windows open in it.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    {
        // A page past the rows read so far is read before it shows, whole.
        CPreview* view = ShowReportWindow(&frame, QStringLiteral("ก"), partly())->View();
        // Page 5 needs rows 41 to 50, beyond the 12 read so far.
        view->SetCurrentPage(5);
        QCOMPARE(view->CurrentPage(), 5);
        QCOMPARE(DetailRows(view->Document(), 5), DetailRows(whole, 5));
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(view->CurrentPage(), 6);
        QCOMPARE(DetailRows(view->Document(), 6), DetailRows(whole, 6));
        // The rest comes between other events.
        QTRY_VERIFY(view->AllRowsRead());
        QCOMPARE(view->PageCount(), 10);
        QCOMPARE(PageTexts(view->Document()), PageTexts(whole));
    }
    {
        // A PDF holds every page, however few were read when asked.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("all.pdf"));
        CPreview* view = ShowReportWindow(&frame, QStringLiteral("ข"), partly())->View();
        QVERIFY(view->WritePdf(pdf, &error));
        QVERIFY(view->AllRowsRead());
        // 95 rows make 10 pages in the PDF.
        QCOMPARE(PdfPages(pdf).size(), 10);
    }
    {
        // A failed read is told once and the window keeps what it has.
        MessageScript script;
        // The read fails at row 50, leaving 49 rows, 5 pages and one box.
        CPreview* view = ShowReportWindow(&frame, QStringLiteral("ค"), partly(50))->View();
        QTRY_VERIFY(view->AllRowsRead());
        QCOMPARE(script.Count(), 1);
        QCOMPARE(view->Document().RowCount(), 49);
        QCOMPARE(view->PageCount(), 5);
    }
}

void TestReportEngine::pdfReadsBack()
{
    // The test needs pdftotext on the path to read the PDF back.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QVERIFY2(!pdftotext.isEmpty(), "pdftotext (poppler-utils) is needed");
    auto doc = Document(Numbered(25));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY(doc->ExportPdf(pdf, &error));
    const QStringList pages = PdfPages(pdf);
    // 25 rows at 10 a page make 3 pages, with rows 21 to 25 on the last; 25 x 100 shows as 2,500.
    QCOMPARE(pages.size(), 3);
    QVERIFY2(pages[0].contains((QStringLiteral("บัญชี สมชาย"))), qPrintable(pages[0]));
    QVERIFY2(pages[1].contains((QStringLiteral("หน้า 2/3"))), qPrintable(pages[1].left(300)));
    QVERIFY(pages[2].contains((QStringLiteral("ลูกค้า 25"))));
    QVERIFY(!pages[2].contains((QStringLiteral("ลูกค้า 20"))));
    QVERIFY(pages[2].contains(QStringLiteral("2,500")));
}

void TestReportEngine::drawsToImageAndPrinter()
{
    auto doc = Document(Numbered(12));
    // The same page at two sizes: drawing scales, nothing else changes.
    for (int width : {400, 1600}) {
        // The height keeps the page's 1970:2850 ratio: 400 wide gives 400 x 2850 / 1970 = 578 in
        // integer division.
        QImage image(width, width * 2850 / 1970, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        doc->DrawPage(painter, 2, QRectF(image.rect()));
        painter.end();
        // The top-centre pixel lies in the blank top margin at either size.
        QVERIFY(image.pixel(width / 2, 0) == qRgb(255, 255, 255));
    }
    // The window prints through a printer the pages asked for.
    CPreview view;
    view.SetDocument(Document(Numbered(25)));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("print.pdf")));
    // Pages 2 to 3 give two PDF pages and leave the view on page 3.
    view.PrintTo(&printer, 2, 3);
    QCOMPARE(view.CurrentPage(), 3);
    const QStringList pages = PdfPages(printer.outputFileName());
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages[0].contains((QStringLiteral("หน้า 2/3"))));
}

void TestReportEngine::windowPagesByKeysAndToolbar()
{
    QTemporaryDir dir;
    theApp.m_strAppDir = dir.path() + u'/';
    const QString rel = WriteTemplateFile(theApp.m_strAppDir, QStringLiteral("pages.wrp"), Template());
    CMainFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The relative path is lowercased, and the opener must still find the template.
    CFrmchld* window = OpenReport(&frame, QStringLiteral("ทดสอบ"), rel.toLower(), QString(),
                                  std::make_unique<ListSource>(Numbered(25)), QStringLiteral("สมชาย"));
    QVERIFY(window);
    CPreview* view = window->View();
    QCOMPARE(frame.MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("ทดสอบ"));
    QCOMPARE(view->Document().PageCount(), 3);
    QCOMPARE(view->CurrentPage(), 1);
    QTest::qWait(20);
    // PageUp on page 1 changes nothing and must not redraw, so the draw count stays the same.
    const int drawn = view->DrawCount();
    QTest::keyClick(view, Qt::Key_PageUp);
    QTest::qWait(20);
    QCOMPARE(view->CurrentPage(), 1);
    QCOMPARE(view->DrawCount(), drawn);
    QTest::keyClick(view, Qt::Key_PageDown);
    QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(view->CurrentPage(), 3);
    // PageDown on the last page stays there.
    QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(view->CurrentPage(), 3);
    // The toolbar's previous and next page buttons act on the active report.
    QVERIFY(frame.CommandAction(ID_PREV_PAGE)->isEnabled());
    frame.RunCommand(ID_PREV_PAGE);
    QCOMPARE(view->CurrentPage(), 2);
    frame.RunCommand(ID_NEXT_PAGE);
    QCOMPARE(view->CurrentPage(), 3);
    // Zoom changes the size on screen, not the page.
    const int w = view->widget()->width();
    // Plus zooms: the widget inside the scroll area grows while the page count does not change.
    QTest::keyClick(view, Qt::Key_Plus);
    QVERIFY(view->widget()->width() > w);
    QCOMPARE(view->Document().PageCount(), 3);
    // PDF through the window.
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    // The hook answers the path question that Ctrl+S asks; it is reset right after the key.
    CPreview::s_pfnAskPdfPath = [pdf](QWidget*) { return pdf; };
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    CPreview::s_pfnAskPdfPath = nullptr;
    QVERIFY(QFile::exists(pdf));
    // Esc closes the window.
    QPointer<CFrmchld> guard(window);
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull());
    QVERIFY(frame.MdiArea()->subWindowList().isEmpty());
}

void TestReportEngine::windowsKeepTheirOwnRows()
{
    QTemporaryDir dir;
    theApp.m_strAppDir = dir.path() + u'/';
    const QString rel = WriteTemplateFile(theApp.m_strAppDir, QStringLiteral("same.wrp"), Template());
    CMainFrame frame;
    CFrmchld* a =
        OpenReport(&frame, QStringLiteral("ก"), rel, QString(), std::make_unique<ListSource>(Numbered(25)), {});
    // A second window over the same template, with one row of its own.
    CFrmchld* b = OpenReport(&frame, QStringLiteral("ข"), rel, QString(),
                             std::make_unique<ListSource>(QList<QVariantList>{{"อื่น", "99", 1.0}}), {});
    QVERIFY(a && b);
    QCOMPARE(a->View()->Document().RowCount(), 25);
    QCOMPARE(b->View()->Document().RowCount(), 1);
    QVERIFY(a->View()->Document().PageText(1).contains(QStringLiteral("ลูกค้า 1")));
    QVERIFY(b->View()->Document().PageText(1).contains(QStringLiteral("อื่น")));
}

void TestReportEngine::previewAndPrintDialogs()
{
    CPreview view;
    view.SetDocument(Document(Numbered(25)));
    // The preview asks for every page; the view then shows the last one.
    QString shown;
    // Each dialog that opens has its class name recorded and is closed at once.
    WhenModalOpens([&](QWidget* dialog) {
        shown = dialog->metaObject()->className();
        dialog->close();
    });
    view.PrintPreview();
    QCOMPARE(shown, QStringLiteral("QPrintPreviewDialog"));
    QCOMPARE(view.CurrentPage(), 3);
    // The print dialog, cancelled: nothing printed, the page stays.
    view.SetCurrentPage(1);
    WhenModalOpens([&](QWidget* dialog) {
        shown = dialog->metaObject()->className();
        dialog->close();
    });
    // Closing the print dialog cancels it.
    view.Print();
    // The print dialog is matched by part of its class name.
    QVERIFY(shown.contains(QStringLiteral("PrintDialog")));
    QCOMPARE(view.CurrentPage(), 1);
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
