// The report template reader: each rule of the file as a small template
// text and what the reader makes of it.
#include "reports/ReportTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

// Renders a font as family/pixel size/weight/italic so cases compare fonts as text. Weight becomes
// 700 only when it equals QFont::Bold exactly, and 400 otherwise. For example, Loma at 30 pixels,
// bold and upright, gives "Loma/30/700/0".
QString FontText(const QFont& f)
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(f.family())
        .arg(f.pixelSize())
        .arg(f.weight() == QFont::Bold ? 700 : 400)
        .arg(f.italic() ? 1 : 0);
}

// One readable line for each part of a template that a case asks about.
QString Describe(const ReportTemplate& t, const QString& what)
{
    // Each name picks one part of the template. An unknown name yields "?", so a misspelt name in
    // a data row fails its compare instead of matching by chance.
    if (what == u"statement")
        return t.statement;
    if (what == u"form")
        return t.formMode ? QStringLiteral("form") : QStringLiteral("table");
    // The order is left, right, top, bottom. For example, "10 0 20 0" means left=10 and top=20
    // with the other two unset.
    if (what == u"margins")
        return QStringLiteral("%1 %2 %3 %4").arg(t.left).arg(t.right).arg(t.top).arg(t.bottom);
    if (what == u"heights")
        return QStringLiteral("%1 %2 %3").arg(t.headerHeight).arg(t.detailHeight).arg(t.footerHeight);
    if (what == u"titlefont")
        return t.hasTitleFont ? FontText(t.titleFont) : QStringLiteral("none");
    // Each column becomes ordinal|title|width|format|left,top,right,bottom|font, and columns are
    // joined by ';'. The two-string arg call fills %1 and %2 in one step with the ordinal and the
    // title.
    if (what == u"columns") {
        QStringList out;
        for (const ReportColumn& c : t.columns)
            out.append(QStringLiteral("%1|%2|%3|%4|%5,%6,%7,%8|%9")
                           .arg(c.fieldOrdinal, c.title)
                           .arg(c.width)
                           .arg(c.format)
                           .arg(c.left)
                           .arg(c.top)
                           .arg(c.right)
                           .arg(c.bottom)
                           .arg(FontText(c.font)));
        return out.join(u';');
    }
    // A text line is shown as its whole stored value followed by its font. The value keeps every
    // field after the equals sign, positions included, as the header and footer cases expect.
    auto texts = [](const QList<ReportTextLine>& lines) {
        QStringList out;
        for (const ReportTextLine& l : lines)
            out.append(l.value + u'|' + FontText(l.font));
        return out.join(u';');
    };
    if (what == u"header")
        return texts(t.headerTexts);
    if (what == u"footer")
        return texts(t.footerTexts);
    if (what == u"record")
        return texts(t.recordTexts);
    return QStringLiteral("?");
}

}  // namespace

// Qt runs each slot once per row added by its _data partner, with the row's columns fetched
// through QFETCH.
class TestReportTemplate : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void numbersAndLists_data();
    void numbersAndLists();
    void findsTemplateWithoutRegardToCase();
    void deliveredTemplatesFitTheirData_data();
    void deliveredTemplatesFitTheirData();
};

// Each row holds template text, the part to describe, and the description that part must produce.
void TestReportTemplate::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");

    QTest::newRow("section and key in capitals, statement keeps its case") << "[General]\nSQL=Select Digit From Trans"
                                                                           << "statement"
                                                                           << "Select Digit From Trans";
    QTest::newRow("form=Yes switches form mode on") << "[general]\nform=Yes"
                                                    << "form"
                                                    << "form";
    QTest::newRow("blank after the equals sign leaves table mode") << "[general]\nform= yes"
                                                                   << "form"
                                                                   << "table";
    QTest::newRow("blank after the word leaves table mode") << "[general]\nform=yes "
                                                            << "form"
                                                            << "table";
    QTest::newRow("form=no after yes keeps form mode") << "[general]\nform=yes\nform=no"
                                                       << "form"
                                                       << "form";
    // A table column reads as ordinal, title, width, format, font, size, bold, italic. A form
    // field reads as ordinal, left, top, right, bottom, format, font, size, bold, italic. So
    // "1,10,20,300,60,1,Garuda,40,0,1" gives ordinal 1, an empty title, width 0, format 1, box
    // 10,20,300,60, normal weight and italic.
    QTest::newRow("column before form= is a table column, after it a form field")
        << "[detail]\ncolumn=0,ชื่อ,30,2,Loma,32,1,0\n[general]\nform=yes\n[detail]\n"
           "column=1,10,20,300,60,1,Garuda,40,0,1"
        << "columns"
        << "0|ชื่อ|30|2|0,0,0,0|Loma/32/700/0;1||0|1|10,20,300,60|Garuda/40/400/1";
    // The missing eighth field leaves italic off. A bold field of 2 does not set QFont::Bold, so
    // FontText reports 400.
    QTest::newRow("seven fields: not italic; bold 2 reads as normal weight") << "[detail]\ncolumn=3,ยอด,20,2,Loma,30,2"
                                                                             << "columns"
                                                                             << "3|ยอด|20|2|0,0,0,0|Loma/30/400/0";
    QTest::newRow("text with an empty first field keeps the other fields in place")
        << "[header]\ntext=,10,20,30,40,1,Loma,30,1,0"
        << "header"
        << ",10,20,30,40,1,Loma,30,1,0|Loma/30/700/0";
    // The table-mode text line in [detail] is dropped. Only the one read after form=yes reaches
    // the record texts.
    QTest::newRow("record text lines only in form mode")
        << "[detail]\ntext=ยอด,1,2,3,4,0,Loma,30,0,0\n[general]\nform=yes\n[detail]\ntext=รวม,1,2,3,4,0,Loma,30,0,0"
        << "record"
        << "รวม,1,2,3,4,0,Loma,30,0,0|Loma/30/400/0";
    QTest::newRow("footer text keeps placeholders and case")
        << "[footer]\nTEXT=หน้า <curpage>/<PageCount>,0,10,0,60,2,Loma,30,0,0"
        << "footer"
        << "หน้า <curpage>/<PageCount>,0,10,0,60,2,Loma,30,0,0|Loma/30/400/0";
    // A section line must begin with '[' at column one. Otherwise top=20 is still read under
    // [margine].
    QTest::newRow("blank before [ is no section line: stays in the previous section")
        << "[margine]\nleft=10\n [header]\ntop=20"
        << "margins"
        << "10 0 20 0";
    // A section line must also end at ']'. Here bottom=7 lands in [margine], and height=9 has no
    // meaning there, so it is ignored.
    QTest::newRow("blank after ] is no section line") << "[margine]\n[footer] \nbottom=7\nheight=9"
                                                      << "margins"
                                                      << "0 0 0 7";
    // left=5 comes before any section and [page] is not a known section, so neither left=5 nor
    // left=6 counts. Only right=3 does.
    QTest::newRow("unknown section and lines before the first section are ignored")
        << "left=5\n[page]\nleft=6\n[margine]\nright=3"
        << "margins"
        << "0 3 0 0";
    QTest::newRow("a key line with leading blanks matches nothing") << "[margine]\n left=5"
                                                                    << "margins"
                                                                    << "0 0 0 0";
    QTest::newRow("a later margin replaces an earlier one") << "[margine]\nleft=5\nleft=8"
                                                            << "margins"
                                                            << "8 0 0 0";
    QTest::newRow("band heights, CR LF line ends")
        << "[header]\r\nheight=300\r\n[detail]\r\nheight=50\r\n[footer]\r\nheight=100\r\n"
        << "heights"
        << "300 50 100";
    QTest::newRow("missing heights read as 0") << "[margine]\nleft=1"
                                               << "heights"
                                               << "0 0 0";
    QTest::newRow("the last colheader= line gives the title font")
        << "[general]\ncolheader=Loma,30,0,0\ncolheader=Garuda,45,1,1"
        << "titlefont"
        << "Garuda/45/700/1";
    QTest::newRow("no colheader= line, no title font") << "[general]\n"
                                                       << "titlefont"
                                                       << "none";
    // There are 22 column lines in all. The first 20 copies of 'a' are kept, and the 21st 'a' and
    // the 'b' are dropped. chopped(1) removes the trailing ';' of the repeated expectation.
    QTest::newRow("at most 20 columns") << "[detail]\n" + QString("column=0,a,5,0,Loma,30,0,0\n").repeated(21)
                                               + "column=9,b,5,0,Loma,30,0,0"
                                        << "columns"
                                        << QString("0|a|5|0|0,0,0,0|Loma/30/400/0;").repeated(20).chopped(1);
}

// Each part is checked through the Describe text rather than field by field, so a failure shows
// the whole part at once.
void TestReportTemplate::reads()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(QString, expected);
    QCOMPARE(Describe(ParseReportTemplate(text), what), expected);
}

// Each row gives the text, the number ReadNumber must produce, and whether it fits in 32 bits.
// Leading blanks and a sign are taken, reading stops at the first other character, and no digits
// gives 0. Out-of-range text is clamped to the nearest int limit and reported as not fitting.
void TestReportTemplate::numbersAndLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("fits");
    QTest::newRow("plain") << "120" << 120 << true;
    QTest::newRow("leading blanks") << "   45" << 45 << true;
    QTest::newRow("sign") << "-30" << -30 << true;
    QTest::newRow("stops at the first other character") << "12mm" << 12 << true;
    QTest::newRow("not a number") << "abc" << 0 << true;
    QTest::newRow("empty") << "" << 0 << true;
    QTest::newRow("sign alone") << "+" << 0 << true;
    QTest::newRow("largest 32-bit") << "2147483647" << 2147483647 << true;
    QTest::newRow("smallest 32-bit") << "-2147483648" << std::numeric_limits<int>::min() << true;
    QTest::newRow("one past the largest") << "2147483648" << 2147483647 << false;
    QTest::newRow("one past the smallest") << "-2147483649" << std::numeric_limits<int>::min() << false;
    QTest::newRow("forty digits") << QString(40, u'9') << 2147483647 << false;
    QTest::newRow("leading zeros fit") << "0000000000000000000012" << 12 << true;
}

void TestReportTemplate::numbersAndLists()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(bool, fits);
    // The value starts at -1 so that rows expecting 0 prove ReadNumber writes its result even when
    // it finds no digits.
    int value = -1;
    QCOMPARE(ReportFormat::ReadNumber(text, &value), fits);
    QCOMPARE(value, number);
    QCOMPARE(ReportFormat::ReadNumber(text), number);
    // This check does not depend on the row. SplitList keeps the empty middle field and pads the
    // list with empty strings up to the requested count of 5.
    const QStringList f = ReportFormat::SplitList(QStringLiteral("a,,c"), 5);
    QCOMPARE(f, QStringList({"a", "", "c", "", ""}));
    // A template holding the number is refused when it does not fit.
    const ReportTemplate t = ParseReportTemplate(QStringLiteral("[margine]\nleft=") + text);
    // The same text as a left margin must leave problem empty exactly when the number fits. For
    // example, "2147483648" must produce a problem.
    QCOMPARE(t.problem.isEmpty(), fits);
    if (fits)
        QCOMPARE(t.left, number);
}

// The file is created as Report/rep5.wrp. Lookups use backslash separators and differing case, yet
// must return the stored file name. A name with no matching file returns an empty string.
void TestReportTemplate::findsTemplateWithoutRegardToCase()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Report")));
    QFile file(dir.filePath(QStringLiteral("Report/rep5.wrp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[detail]\nheight=50\n");
    file.close();
    // The trailing '/' lets FindReportFile treat app as a directory prefix for the relative name.
    const QString app = dir.path() + u'/';
    QCOMPARE(FindReportFile(app, QStringLiteral("Report\\rep5.wrp")), file.fileName());
    QCOMPARE(FindReportFile(app, QStringLiteral("report\\REP5.WRP")), file.fileName());
    QCOMPARE(FindReportFile(app, QStringLiteral("Report\\rep6.wrp")), QString());
    ReportTemplate t;
    QString error;
    // An empty path must make loading fail with a non-empty error text.
    QVERIFY(!LoadReportTemplate(QString(), &t, &error));
    QVERIFY(!error.isEmpty());
}

// Each row names a template file in the source tree, with the column count and form mode it must
// load with.
void TestReportTemplate::deliveredTemplatesFitTheirData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("form");
    QTest::newRow("rep2") << "rep2.wrp" << 4 << false;
    QTest::newRow("rep5") << "rep5.wrp" << 8 << false;
    QTest::newRow("rep6") << "rep6.wrp" << 8 << false;
    QTest::newRow("rep7") << "rep7.wrp" << 8 << false;
    QTest::newRow("rep8") << "rep8.wrp" << 8 << false;
    QTest::newRow("rep9") << "rep9.wrp" << 5 << false;
    QTest::newRow("rep10") << "rep10.wrp" << 9 << true;
    QTest::newRow("rep11") << "rep11.wrp" << 5 << false;
    QTest::newRow("rep12") << "rep12.wrp" << 6 << false;
    QTest::newRow("rep14") << "rep14.wrp" << 9 << false;
    QTest::newRow("rep15") << "rep15.wrp" << 7 << false;
}

void TestReportTemplate::deliveredTemplatesFitTheirData()
{
    QFETCH(QString, name);
    QFETCH(int, columns);
    QFETCH(bool, form);
    ReportTemplate t;
    QString error;
    // KORVAL_SOURCE_DIR is a string literal joined to "/Report/" at compile time. On failure the
    // loader's error text is printed.
    QVERIFY2(LoadReportTemplate(QStringLiteral(KORVAL_SOURCE_DIR "/Report/") + name, &t, &error), qPrintable(error));
    QCOMPARE(t.columns.size(), columns);
    QCOMPARE(t.formMode, form);
    QVERIFY(t.detailHeight > 0);
    QVERIFY(t.hasTitleFont);
    QVERIFY(!t.headerTexts.isEmpty());
    // Thai titles survive the 8-bit file.
    QVERIFY(t.headerTexts[0].value.contains(QStringLiteral("รายงาน")));
    int width = 0;
    // In table mode each column's ordinal must equal its position, so column i reads field i. The
    // widths are summed for the limit checked after the loop.
    for (int i = 0; i < t.columns.size(); ++i) {
        width += t.columns[i].width;
        // Table columns read their fields in order.
        if (!form)
            QCOMPARE(ReportFormat::ReadNumber(t.columns[i].fieldOrdinal), i);
    }
    // The summed widths of all columns may not exceed 100.
    QVERIFY(width <= 100);
    // The fonts are the Thai fonts the machine has.
    QVERIFY(QStringList({"Garuda", "Loma"}).contains(t.titleFont.family()));
}

// The test main runs without widgets, since only parsing and file lookup are exercised.
QTEST_GUILESS_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
