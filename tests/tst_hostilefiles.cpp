// Files the program did not write: report templates, the XML report file
// and the settings file, each hostile in one way, run through the readers
// the program uses. Each is refused with its Thai message, or read and
// laid out and drawn, within the bounds the readers set.
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/IniFile.h"
#include "core/ui/AppNotices.h"
#include "reports/ReportEngine.h"
#include "reports/ReportTemplate.h"
#include "reports/XmlReportFile.h"
#include "reports/ui/Preview.h"
#include "reports/ui/XmlReport.h"

#include "support/MessageScript.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A template that reads well, with `extra` lines at the end of its detail
// section and `margins` in place of its own.
QByteArray Template(const QByteArray& extra = {},
                    const QByteArray& margins = "left=100\nright=100\ntop=100\nbottom=100\n")
{
    // The extra bytes land after the two detail columns and before [footer]; an extra that starts
    // with a [header] line opens a second header section at that point.
    return "[general]\ncolheader=Loma,30,1,0\n[margine]\n" + margins +
           "[header]\nheight=300\ntext=รายงาน,0,110,0,210,37,Garuda,55,1,0\n"
           "[detail]\nheight=50\ncolumn=0,ชื่อ,50,36,Loma,32,0,0\ncolumn=1,ยอด,50,38,Loma,32,0,0\n" +
           extra + "[footer]\nheight=100\ntext=หน้า <curpage>/<pagecount>,0,20,0,80,38,Loma,30,0,0\n";
}

// An XML report file holding one report "R", with `inner` inside it.
QByteArray Xml(const QByteArray& inner, const QByteArray& reportAttributes = " heading=\"หัว\"")
{
    // inner comes before the columns A and B, so page and sub-report elements precede them inside
    // report "R".
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<reports><report name=\"R\"" + reportAttributes + ">" + inner +
           "<column field=\"A\" title=\"เอ\" width=\"50\"/><column field=\"B\" title=\"บี\" width=\"50\" "
           "align=\"right\"/></report></reports>\n";
}

// Gives depth opening tags followed by depth closing tags; for example Nested(2, "<x>", "</x>")
// gives "<x><x></x></x>".
QByteArray Nested(int depth, const QByteArray& open, const QByteArray& close)
{
    return open.repeated(depth) + close.repeated(depth);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failing QVERIFY returns from this helper only: the failure is recorded and the calling
    // test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Lays out and draws every page of a document, as the window and the PDF do.
void DrawAll(const ReportDocument& doc)
{
    // One white image is reused for every page from 1 to PageCount, and each page's text is also
    // taken, so both drawing and text extraction see every page.
    QImage image(197, 285, QImage::Format_RGB32);
    for (int p = 1; p <= doc.PageCount(); ++p) {
        image.fill(Qt::white);
        QPainter painter(&image);
        doc.DrawPage(painter, p, QRectF(image.rect()));
        // The painter is ended before the next fill of the same image.
        painter.end();
        // The text is discarded; the call only has to finish.
        doc.PageText(p);
    }
}

// Three rows, each with a Thai letter and a number, one value for each of the templates' column 0
// and column 1.
const QList<QVariantList> kRows = {{QStringLiteral("ก"), 1.0}, {QStringLiteral("ข"), 2.0}, {QStringLiteral("ค"), 3.0}};

}  // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT
private slots:
    void templates_data();
    void templates();
    void xmlReports_data();
    void xmlReports();
    void deepXmlReportIsToldInTheReportsBox();
    void settingsFile_data();
    void settingsFile();
    void oversizedSettingsFileEndsStartup();

private:
    // Shared by every row; each row writes the same file name, and WriteFile truncates, so no
    // bytes from an earlier row remain.
    QTemporaryDir m_dir;
};

void TestHostileFiles::templates_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("refusal");  // a part of the message; empty: read
    // The page count a read template must lay out to; it is not used when refusal is set.
    QTest::addColumn<int>("pages");

    QTest::newRow("margin past 32 bits") << Template({}, "left=99999999999\n") << "เกินขอบเขต" << 0;
    QTest::newRow("negative height past 32 bits") << Template("height=-2147483649\n") << "เกินขอบเขต" << 0;
    QTest::newRow("column width past 32 bits") << Template("column=2,x,4294967296,0,Loma,32,0,0\n") << "เกินขอบเขต" << 0;
    QTest::newRow("text line field past 32 bits")
        << Template("[header]\ntext=x,0,110,0,99999999999999999999999,37,Loma,30,0,0\n") << "เกินขอบเขต" << 0;
    QTest::newRow("field ordinal past 32 bits")
        << Template("column=18446744073709551617,x,5,0,Loma,32,0,0\n") << "เกินขอบเขต" << 0;
    QTest::newRow("font taller than a page") << Template("column=2,x,5,0,Loma,2000000000,0,0\n") << "ขนาดตัวอักษร" << 0;
    QTest::newRow("title font of the most negative size")
        << Template("[general]\ncolheader=Loma,-2147483648,1,0\n") << "ขนาดตัวอักษร" << 0;
    QTest::newRow("heading line of 10,000 characters")
        << Template("[header]\ntext=" + QByteArray(10000, 'A') + ",0,110,0,180,37,Garuda,55,1,0\n") << "ยาว" << 0;
    // 10 << 20 is 10,485,760 bytes.
    QTest::newRow("heading of 10 MB") << Template("[header]\ntext=" + QByteArray(10 << 20, 'A') + "\n") << "ใหญ่เกิน"
                                      << 0;
    QTest::newRow("no detail height") << QByteArray("[detail]\ncolumn=0,x,5,0,Loma,32,0,0\n") << "ความสูง" << 0;
    // The length is passed because the data begins with a zero byte, where a plain C string would
    // end; there is no detail height in it.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01]\n\x80\x81", 9) << "ความสูง" << 0;

    // At the 32-bit limits every length still lays out and draws.
    QTest::newRow("margins and heights at the 32-bit limits: no room for a row")
        << Template("[header]\nheight=2147483647\n[detail]\nheight=1\n",
                    "left=-2147483648\nright=2147483647\ntop=2147483647\nbottom=2147483647\n")
        << "ความสูง" << 0;
    // Every margin and the header height at the most negative value still read, and the three rows
    // fit on one page.
    QTest::newRow("body past 32 bits, one unit a row")
        << Template("[header]\nheight=-2147483648\n[detail]\nheight=1\n",
                    "left=-2147483648\nright=-2147483648\ntop=-2147483648\nbottom=-2147483648\n")
        << QString() << 1;
    // A column of the most negative width placed between two of the largest width still lays out
    // on one page.
    QTest::newRow("column widths at the 32-bit limits") << Template(
        "column=2,x,2147483647,2,Loma,32,0,0\ncolumn=3,y,-2147483648,0,Loma,32,0,0\n"
        "column=4,z,2147483647,1,Loma,32,0,0\n") << QString()
                                                        << 1;
    QTest::newRow("text lines at the 32-bit limits") << Template(
        "[header]\ntext=ก,2147483647,-2147483648,-2147483648,2147483647,37,Loma,30,0,0\n"
        "[footer]\ntext=ข,-2147483648,2147483647,2147483647,-2147483648,0,Loma,30,0,0\n")
                                                     << QString() << 1;
    // A form template without a [footer], with every coordinate at an extreme, still reads to one
    // page.
    QTest::newRow("form fields at the 32-bit limits") << QByteArray(
        "[general]\nform=yes\n[margine]\nleft=2147483647\ntop=-2147483648\n[header]\nheight=2147483647\n"
        "[detail]\nheight=50\ncolumn=0,-2147483648,2147483647,2147483647,-2147483648,0,Loma,32,0,0\n"
        "text=ก,2147483647,2147483647,-2147483648,-2147483648,0,Loma,32,0,0\n")
                                                      << QString() << 1;
    // 8,000 characters are read where 10,000 are refused, and the text is drawn cut to its cell.
    QTest::newRow("heading line of 8,000 characters: read, cut to its cell")
        << Template("[header]\ntext=" + QByteArray(8000, 'A') + ",0,110,0,180,37,Garuda,55,1,0\n") << QString() << 1;
}

void TestHostileFiles::templates()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, refusal);
    QFETCH(int, pages);
    const QString path = m_dir.filePath(QStringLiteral("hostile.wrp"));
    WriteFile(path, file);
    ReportDocument doc;
    QString error;
    bool read = false;
    ReportTemplate tpl;
    // UseTemplate runs only after a successful load; either step may fill error, and read stays
    // false if either one fails.
    if (LoadReportTemplate(path, &tpl, &error))
        read = doc.UseTemplate(tpl, kRows, &error);
    if (!refusal.isEmpty()) {
        QVERIFY2(!read, "read");
        // The refusal column holds only a part of the message, so contains is used rather than
        // equality; at most 300 characters are printed.
        QVERIFY2(error.contains(refusal), qPrintable(error.left(300)));
        return;
    }
    QVERIFY2(read, qPrintable(error.left(300)));
    QCOMPARE(doc.PageCount(), pages);
    DrawAll(doc);
}

void TestHostileFiles::xmlReports_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("refusal");

    const QByteArray item = "<item name=\"Subreport\"><report name=\"S\">";
    const QByteArray itemEnd = "</report></item>";
    // Each level adds 56 bytes, so 50,000 levels come to about 2.8 MB and 100,000 to about 5.6 MB;
    // the two are refused with different messages.
    QTest::newRow("50,000 nested sub-reports") << Xml(Nested(50000, item, itemEnd)) << "ซ้อนกันเกิน";
    QTest::newRow("100,000 nested sub-reports") << Xml(Nested(100000, item, itemEnd)) << "ใหญ่เกิน";
    // kXmlReportMaxDepth levels is the deepest nesting that is accepted.
    QTest::newRow("sub-reports nested as deep as allowed")
        << Xml(Nested(kXmlReportMaxDepth, item, itemEnd)) << QString();
    // Depth is bounded only for sub-reports: 100,000 levels of an unknown element, 7 bytes each,
    // are skipped and the file reads.
    QTest::newRow("100,000 nested unknown elements: skipped") << Xml(Nested(100000, "<x>", "</x>")) << QString();
    QTest::newRow("detail past 32 bits") << Xml("<page detail=\"99999999999\"/>") << "ต้องเป็นเลขจำนวนเต็ม";
    QTest::newRow("negative top") << Xml("<page top=\"-2147483648\"/>") << "ต้องเป็นเลขจำนวนเต็ม";
    // header 2147483647 is refused while 10000 reads in the last row, so page values are bounded
    // well below the 32-bit limit.
    QTest::newRow("header past its bound") << Xml("<page header=\"2147483647\"/>") << "ต้องเป็นเลขจำนวนเต็ม";
    QTest::newRow("width not a number") << Xml("<column field=\"A\" width=\"1e308\"/>") << "ต้องเป็นเลขจำนวนเต็ม";
    QTest::newRow("heading of 300 characters") << Xml({}, " heading=\"" + QByteArray(300, 'A') + "\"") << "ยาวเกิน";
    QTest::newRow("heading of 10 MB") << Xml({}, " heading=\"" + QByteArray(10 << 20, 'A') + "\"") << "ใหญ่เกิน";
    // Seven entity levels, each ten times the one before, would expand g into a million copies of
    // a; the file is refused instead.
    QTest::newRow("entity expansion") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
        "<reports><report name=\"R\" heading=\"&g;\"/></reports>")
                                      << "แฟ้มรายงาน";
    // The first 60 bytes end inside the opening report tag, after the declaration and <reports>.
    QTest::newRow("cut off half-way") << Xml({}).left(60) << "เสียหาย";
    QTest::newRow("page at its bounds: read")
        << Xml("<page left=\"0\" right=\"10000\" top=\"10000\" bottom=\"0\" header=\"0\" detail=\"1\" footer=\"0\"/>")
        << QString();
}

void TestHostileFiles::xmlReports()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, refusal);
    const QString path = m_dir.filePath(QStringLiteral("hostile.xml"));
    WriteFile(path, file);
    XmlReportLayout layout;
    QString error;
    if (!refusal.isEmpty()) {
        // On refusal only the load is checked; the layout is not used.
        QVERIFY(!LoadXmlReport(path, QStringLiteral("R"), &layout, &error));
        QVERIFY2(error.contains(refusal), qPrintable(error.left(300)));
        return;
    }
    QVERIFY2(LoadXmlReport(path, QStringLiteral("R"), &layout, &error), qPrintable(error.left(300)));
    ReportTemplate tpl;
    // group is an output of BuildXmlTemplate; -1 is only its starting value.
    int group = -1;
    QVERIFY2(BuildXmlTemplate(layout, {QStringLiteral("A"), QStringLiteral("B")}, &tpl, &group, &error),
             qPrintable(error));
    ReportDocument doc;
    // A page that reads within its bounds may still leave no room for a row; that refusal, with
    // the same text as the templates' no-room rows, is accepted.
    if (doc.UseTemplate(tpl, kRows, &error))
        DrawAll(doc);
    else
        QVERIFY2(error.contains(QStringLiteral("ความสูง")), qPrintable(error));
}

// The program's own way in: the report's error box, and a window without a report.
void TestHostileFiles::deepXmlReportIsToldInTheReportsBox()
{
    QTemporaryDir app;
    // Ends in '/', as the other tests also set it.
    theApp.m_strAppDir = app.path() + u'/';
    QDir(app.path()).mkpath(QStringLiteral("report"));
    // The single box expected below names the depth, which shows that OpenXmlReport read this file
    // for ID_SALES_SUMMARY_REPORT.
    WriteFile(app.filePath(QStringLiteral("report/korv37.xml")),
              Xml(Nested(50000, "<item name=\"Subreport\"><report name=\"S\">", "</report></item>")));
    CMainFrame frame;
    MessageScript script;
    CFrmchld* window =
        OpenXmlReport(&frame, ID_SALES_SUMMARY_REPORT, QStringLiteral("R"), QStringLiteral("select 1"), QString());
    // Exactly one message box is shown, and a window is still returned, with no rows, instead of
    // null.
    QCOMPARE(script.Count(), 1);
    QVERIFY2(script.Saw(QStringLiteral("ซ้อนกันเกิน")), qPrintable(script.Texts()));
    QVERIFY(window);
    QCOMPARE(window->View()->Document().RowCount(), 0);
}

void TestHostileFiles::settingsFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("connection");  // what [database] Connection reads

    // head is 26 bytes; the padding rows fill the file to exactly kMaxFileBytes or to one byte
    // past it, so the bound is inclusive.
    const QByteArray head = "[database]\nConnection=abc\n";
    // 50 << 20 is 52,428,800 bytes.
    QTest::newRow("50 MB") << head + QByteArray(50 << 20, 'x') << true << "-";
    QTest::newRow("one byte past the bound")
        << head + QByteArray(IniFile::kMaxFileBytes + 1 - head.size(), '\n') << true << "-";
    QTest::newRow("at the bound") << head + QByteArray(IniFile::kMaxFileBytes - head.size(), '\n') << false << "abc";
    // The file is not refused, and the value reads back as its first 255 characters.
    QTest::newRow("a value of 500,000 characters: cut to 255")
        << "[database]\nConnection=" + QByteArray(500000, 'y') + "\n"
        << false << QString(255, u'y');
    // The over-long number does not refuse the file; ReadInt's result is never checked.
    QTest::newRow("a number past 64 bits") << head + "[option]\nmaxdigit=999999999999999999999999\n" << false << "abc";
}

void TestHostileFiles::settingsFile()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, refused);
    QFETCH(QString, connection);
    const QString path = m_dir.filePath(QStringLiteral("KORVAL.INI"));
    WriteFile(path, file);
    IniFile ini(path);
    QString error;
    // Check returns false for a refused file; ReadString then gives the default "-", because
    // nothing was read.
    QCOMPARE(!ini.Check(&error), refused);
    QCOMPARE(ini.ReadString(QStringLiteral("database"), QStringLiteral("Connection"), QStringLiteral("-")), connection);
    // Called for refused files too, only to see that it returns.
    ini.ReadInt(QStringLiteral("option"), QStringLiteral("maxdigit"), 4);
    if (refused) {
        QVERIFY2(error.contains(QStringLiteral("เกิน")), qPrintable(error));
        // Not rewritten either: the file stays as it was.
        QVERIFY(!ini.WriteString(QStringLiteral("logon"), QStringLiteral("last"), QStringLiteral("korval")));
        // The size comparison shows that no bytes were added or taken away.
        QCOMPARE(QFileInfo(path).size(), qint64(file.size()));
    }
}

void TestHostileFiles::oversizedSettingsFileEndsStartup()
{
    QTemporaryDir app;
    // A single line of kMaxFileBytes + 1 semicolons, one byte over the bound.
    WriteFile(app.filePath(QStringLiteral("KORVAL.INI")), QByteArray(IniFile::kMaxFileBytes + 1, ';'));
    MessageScript script;
    // StartupDatabase reports through ShowNotice, which MessageScript captures; it returns false
    // after exactly one notice.
    QVERIFY(!theApp.StartupDatabase(app.path(), ShowNotice));
    QCOMPARE(script.Count(), 1);
    QVERIFY2(script.Saw(QStringLiteral("แฟ้มค่าที่กำหนด")), qPrintable(script.Texts()));
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
