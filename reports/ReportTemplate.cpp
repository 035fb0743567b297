/*
 * Turns the text of a report template into a ReportTemplate, and finds and loads template files.
 * ParseReportTemplate walks the text line by line, tracks the current bracketed section and fills
 * the template from "key=" lines, reading numbers, comma lists and fonts through the ReportFormat
 * helpers. Each line gets its own LineNumbers, which writes the first out-of-range number or
 * oversized font into the template's problem; the parse stops before the next line once problem is
 * set. LoadReportTemplate reads a bounded number of bytes, decodes them with DecodeThai, parses
 * them and turns a problem into its error text, and FindReportFile resolves the path a caller
 * gives it.
 */
#include "reports/ReportTemplate.h"

#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace ReportFormat {

// Reads by hand so that trailing text is allowed and an overflowing number still gives its nearest
// limit: " -12kg" skips the blank, takes the sign and the digits 1 and 2, and gives -12 with true;
// "abc" and an empty text give 0 with true.
bool ReadNumber(const QString& text, int* value)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Counted no further than one past the 32-bit range, so it cannot overflow.
    constexpr qint64 kBeyond = qint64(std::numeric_limits<int>::max()) + 2;
    qint64 magnitude = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        // Once the magnitude reaches kBeyond it stays there, so each later step multiplies at most
        // about 2.1e9 by 10, well inside qint64. The cap is two past the maximum: "-2147483648"
        // counts to 2147483648, which negates to the 32-bit minimum and returns true, while
        // "-2147483649" counts to 2147483649, is clamped and returns false; a cap one lower would
        // stop that second case at 2147483648 and read it as in range.
        magnitude = std::min(kBeyond, magnitude * 10 + (text[i].unicode() - u'0'));
        ++i;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    const qint64 clamped =
        std::clamp<qint64>(signedValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    *value = int(clamped);
    // The value is written even when the result is false, so a caller that ignores the result, as
    // the single-argument overload does, still gets the clamped limit: "3000000000" stores
    // 2147483647 and returns false.
    return clamped == signedValue;
}

int ReadNumber(const QString& text)
{
    int value = 0;
    ReadNumber(text, &value);
    return value;
}

// Fields are neither trimmed nor merged, and a list longer than n keeps all its fields, so callers
// index up to n - 1 without a bound check: "Arial,35" with n 4 gives "Arial", "35", "" and "".
QStringList SplitList(const QString& value, int n)
{
    QStringList fields = value.split(u',');
    while (fields.size() < n)
        fields.append(QString());
    return fields;
}

// The height is the absolute size capped at kMaxFontSize, with 35 when the size reads as 0 or does
// not parse: "-50" gives 50, "" gives 35 and "5000" gives 1000.
QFont MakeFont(const QString& face, const QString& size, const QString& bold, const QString& italic)
{
    QFont font(face);
    // The parser refuses sizes past kMaxFontSize; the bound here keeps any
    // other caller from asking for a glyph larger than a page.
    const int height = int(std::min<qint64>(std::abs(qint64(ReadNumber(size))), ReportTemplate::kMaxFontSize));
    // Pixel size in the page's own 0.1 mm units: the painter's transform
    // makes it the same on screen, printer and PDF.
    font.setPixelSize(height > 0 ? height : 35);
    // Only an exact 1 turns bold or italic on; "2" or "yes" read as off.
    font.setWeight(ReadNumber(bold) == 1 ? QFont::Bold : QFont::Normal);
    font.setItalic(ReadNumber(italic) == 1);
    // No hinting, so glyph outlines are not fitted to a particular device's pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Each axis takes one alignment and the lower bit wins: format 3 is centred rather than right, and
// 12 is vertically centred; 25 (1 + 8 + 16) gives AlignHCenter, AlignBottom and TextWordWrap. Bits
// other than 1, 2, 4, 8, 16 and 256 are ignored.
int ToQtFlags(int format)
{
    int flags = 0;
    if (format & 1)
        flags |= Qt::AlignHCenter;
    else if (format & 2)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & 4)
        flags |= Qt::AlignVCenter;
    else if (format & 8)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & 16)
        flags |= Qt::TextWordWrap;
    if (format & 256)
        flags |= Qt::TextDontClip;
    return flags;
}

}  // namespace ReportFormat

namespace {
using namespace ReportFormat;

// Lines under an unknown header fall into None and are ignored, as are lines before the first
// header.
enum class Section { None, General, Margin, Header, Detail, Footer };

// Texts kept from a template (titles, field ordinals, font faces) are held to kMaxText characters.
QString Cut(const QString& text)
{
    return text.left(ReportTemplate::kMaxText);
}

// Reads the numbers of one line and notes the first that cannot be used.
class LineNumbers {
public:
    // m_t is written only through Refuse; m_lineNo appears in the messages.
    LineNumbers(ReportTemplate* t, int lineNo) : m_t(t), m_lineNo(lineNo) {}
    // The clamped value is still returned after a refusal, so the rest of the line is read; the
    // refusal ends the parse only at the next line.
    int Number(const QString& text)
    {
        int value = 0;
        if (!ReadNumber(text, &value))
            Refuse(QStringLiteral("ตัวเลข \"%1\" ในบรรทัดที่ %2 เกินขอบเขตของเลข 32 บิต")
                       .arg(text.trimmed().left(40))
                       .arg(m_lineNo));
        return value;
    }
    // Fields that hold numbers without being kept (an ordinal, a flag).
    void Check(const QString& text) { Number(text); }
    // The absolute value is taken in 64 bits because the magnitude of the 32-bit minimum does not
    // fit an int. An overflowing size is refused by Number as well, but Refuse keeps only the
    // first message.
    void FontSize(const QString& text)
    {
        if (std::abs(qint64(Number(text))) > ReportTemplate::kMaxFontSize)
            Refuse(QStringLiteral("ขนาดตัวอักษร %1 ในบรรทัดที่ %2 ใหญ่เกิน %3")
                       .arg(text.trimmed().left(40))
                       .arg(m_lineNo)
                       .arg(ReportTemplate::kMaxFontSize));
    }

private:
    // Only the first refusal is kept, so the message names the earliest bad line.
    void Refuse(const QString& why)
    {
        if (m_t->problem.isEmpty())
            m_t->problem = QStringLiteral("แบบรายงานใช้ไม่ได้: ") + why;
    }
    ReportTemplate* m_t;
    int m_lineNo;
};

// Fields 1 to 5, 8 and 9 are checked as numbers and field 7 as a font size; fields 0 and 6 stay
// text, 6 being the face. The checks run before the entry limit, so a twenty-first text line can
// still make the template unusable though it is dropped. The kept value is the whole list, cut at
// 2 * kMaxText characters.
void AddText(QList<ReportTextLine>& lines, const QString& value, LineNumbers& numbers)
{
    const QStringList f = SplitList(value, 10);
    for (int k : {1, 2, 3, 4, 5, 8, 9})
        numbers.Check(f[k]);
    numbers.FontSize(f[7]);
    if (lines.size() >= ReportTemplate::kMaxEntries)
        return;
    lines.append({value.left(ReportTemplate::kMaxText * 2), MakeFont(f[6], f[7], f[8], f[9])});
}

}  // namespace

ReportTemplate ParseReportTemplate(const QString& text)
{
    ReportTemplate t;
    Section section = Section::None;
    QString all = text;
    // Only CRLF pairs become LF before the split; a trailing carriage return would keep section
    // headers and "form=yes" from matching.
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = all.split(u'\n');
    int lineNo = 0;
    for (const QString& line : lines) {
        ++lineNo;
        // Checked at the top of the next pass, so a problem found on a line ends the parse after
        // that line has been fully read.
        if (!t.problem.isEmpty())
            break;
        // The message gives the line, its length and the bound.
        if (line.size() > ReportTemplate::kMaxLineLength) {
            t.problem = QStringLiteral("แบบรายงานใช้ไม่ได้: บรรทัดที่ %1 ยาว %2 ตัวอักษร เกิน %3 ตัวอักษร")
                            .arg(lineNo)
                            .arg(line.size())
                            .arg(ReportTemplate::kMaxLineLength);
            break;
        }
        // A fresh LineNumbers per line, so its messages carry this line's number.
        LineNumbers numbers(&t, lineNo);
        // Sections and keys are matched on the lowercased line and values taken from the original,
        // so "SQL=" matches and a value keeps its case.
        const QString lower = line.toLower();
        // A header must fill the whole line with no blanks around it; "[margine]" is matched as it
        // stands, and any other bracketed name switches to None.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            if (lower == u"[general]")
                section = Section::General;
            else if (lower == u"[margine]")
                section = Section::Margin;
            else if (lower == u"[header]")
                section = Section::Header;
            else if (lower == u"[detail]")
                section = Section::Detail;
            else if (lower == u"[footer]")
                section = Section::Footer;
            else
                section = Section::None;
            continue;
        }
        // A key matches only at the very start of the line with no blanks before "="; its value is
        // the rest of the original line, blanks included.
        auto key = [&](const char* k, QString* value) {
            const QString name = QString::fromLatin1(k);
            if (!lower.startsWith(name))
                return false;
            *value = line.mid(name.size());
            return true;
        };
        QString v;
        switch (section) {
        case Section::None:
            break;
        case Section::General:
            // Kept in the template only.
            if (key("sql=", &v)) {
                t.statement = v;
            } else if (key("colheader=", &v)) {
                // Face, size, bold and italic; a later colheader line replaces the earlier font.
                const QStringList f = SplitList(v, 4);
                numbers.FontSize(f[1]);
                numbers.Check(f[2]);
                numbers.Check(f[3]);
                t.titleFont = MakeFont(f[0], f[1], f[2], f[3]);
                t.hasTitleFont = true;
            } else if (key("form=", &v)) {
                if (v.toLower() == u"yes")
                    t.formMode = true;
            }
            break;
        case Section::Margin:
            // Each margin keeps the last value given; other keys are ignored.
            if (key("left=", &v))
                t.left = numbers.Number(v);
            else if (key("right=", &v))
                t.right = numbers.Number(v);
            else if (key("top=", &v))
                t.top = numbers.Number(v);
            else if (key("bottom=", &v))
                t.bottom = numbers.Number(v);
            break;
        case Section::Header:
            if (key("height=", &v))
                t.headerHeight = numbers.Number(v);
            else if (key("text=", &v))
                AddText(t.headerTexts, v, numbers);
            break;
        case Section::Detail:
            if (key("height=", &v)) {
                t.detailHeight = numbers.Number(v);
            } else if (key("column=", &v)) {
                ReportColumn c;
                // The layout is chosen by formMode as it stands when this line is read. Table
                // layout: ordinal, title, width, format, face, size, bold, italic. The ordinal is
                // checked as a number but kept as text.
                if (!t.formMode) {
                    const QStringList f = SplitList(v, 8);
                    numbers.Check(f[0]);
                    c.fieldOrdinal = Cut(f[0]);
                    c.title = Cut(f[1]);
                    c.width = numbers.Number(f[2]);
                    c.format = numbers.Number(f[3]);
                    numbers.FontSize(f[5]);
                    numbers.Check(f[6]);
                    numbers.Check(f[7]);
                    c.font = MakeFont(Cut(f[4]), f[5], f[6], f[7]);
                } else {
                    // Form layout: ordinal, left, top, right, bottom, format, face, size, bold,
                    // italic.
                    const QStringList f = SplitList(v, 10);
                    numbers.Check(f[0]);
                    c.fieldOrdinal = Cut(f[0]);
                    c.left = numbers.Number(f[1]);
                    c.top = numbers.Number(f[2]);
                    c.right = numbers.Number(f[3]);
                    c.bottom = numbers.Number(f[4]);
                    c.format = numbers.Number(f[5]);
                    numbers.FontSize(f[7]);
                    numbers.Check(f[8]);
                    numbers.Check(f[9]);
                    c.font = MakeFont(Cut(f[6]), f[7], f[8], f[9]);
                }
                // Columns past kMaxEntries are read and checked but not kept.
                if (t.columns.size() < ReportTemplate::kMaxEntries)
                    t.columns.append(c);
            } else if (key("text=", &v)) {
                // In table mode a detail text line is ignored without its numbers being checked.
                if (t.formMode)
                    AddText(t.recordTexts, v, numbers);
            }
            break;
        case Section::Footer:
            if (key("height=", &v))
                t.footerHeight = numbers.Number(v);
            else if (key("text=", &v))
                AddText(t.footerTexts, v, numbers);
            break;
        }
    }
    return t;
}

// Backslashes become slashes so a path such as "Report\rep5.wrp" works on any platform; the exact
// path is tried first.
QString FindReportFile(const QString& appDir, const QString& relativePath)
{
    QString rel = relativePath;
    rel.replace(u'\\', u'/');
    const QString exact = QDir(appDir).filePath(rel);
    if (QFileInfo::exists(exact))
        return exact;
    // Walk the path one part at a time, taking the entry that matches
    // without regard to case ("Report" and "report" on a Linux disk).
    QString current = appDir.isEmpty() ? QStringLiteral(".") : appDir;
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Hidden entries are listed too; the first entry in listing order that equals the part
        // without regard to case is taken, and a part with no match ends the search with an empty
        // result.
        const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QString found;
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
        }
        if (found.isEmpty())
            return QString();
        current = QDir(current).filePath(found);
    }
    // A walk that ends on a folder gives an empty result.
    return QFileInfo(current).isFile() ? current : QString();
}

bool LoadReportTemplate(const QString& path, ReportTemplate* tpl, QString* error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("ไม่สามารถเปิดแบบรายงาน %1 ได้").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // Read no further than the bound, whatever size the file claims.
    const QByteArray bytes = file.read(ReportTemplate::kMaxFileBytes + 1);
    // Asking for one byte past the bound tells a file of exactly kMaxFileBytes from a larger one,
    // which is refused.
    if (bytes.size() > ReportTemplate::kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("แบบรายงาน %1 ใหญ่เกิน %2 ไบต์ จึงไม่ได้อ่าน")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(ReportTemplate::kMaxFileBytes);
        return false;
    }
    *tpl = ParseReportTemplate(DecodeThai(bytes));
    if (!tpl->problem.isEmpty()) {
        if (error)
            *error = tpl->problem + QStringLiteral("\n(%1)").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}
