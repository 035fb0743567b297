#include "core/IniFile.h"

#include "core/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <iconv.h>

namespace {

// Code page 874 is a single-byte table, so it is read once from iconv and
// used both ways from memory (report templates are decoded line by line).
struct Cp874Table {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> fromUnicode;

    Cp874Table()
    {
        for (int b = 0; b < 128; ++b)
            toUnicode[b] = char16_t(b);
        for (int b = 128; b < 256; ++b)
            toUnicode[b] = u'\uFFFD';
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-874");
        if (cd != iconv_t(-1)) {
            for (int b = 128; b < 256; ++b) {
                char in = char(b);
                char out[4] = {};
                char* pin = &in;
                char* pout = out;
                size_t inLeft = 1, outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &pin, &inLeft, &pout, &outLeft) != size_t(-1) && outLeft == 2)
                    toUnicode[b] = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
            }
            iconv_close(cd);
        }
        for (int b = 128; b < 256; ++b)
            if (toUnicode[b] != u'\uFFFD')
                fromUnicode.insert(toUnicode[b], char(b));
    }
};

const Cp874Table& Table()
{
    static const Cp874Table table;
    return table;
}

const int kMaxValueLength = 255;

bool IsBlank(QChar c)
{
    return c.unicode() <= ' ';
}

// "[name]" with optional blanks around; the name runs to the last ']'.
bool ParseSection(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    int end = t.lastIndexOf(u']');
    if (end < 0)
        end = t.size();
    *name = t.mid(1, end - 1).trimmed();
    return true;
}

// "key=value"; comment lines and lines without '=' hold no key.
bool ParseKey(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
        return false;
    const int eq = t.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

struct IniText {
    QStringList lines;
    bool crlf = false;
};

IniText Load(const QString& path, bool* readable = nullptr)
{
    IniText ini;
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (readable)
        *readable = opened || !file.exists();
    if (!opened)
        return ini;
    // Read no further than the bound, whatever size the file claims.
    const QByteArray bytes = file.read(IniFile::kMaxFileBytes + 1);
    if (bytes.size() > IniFile::kMaxFileBytes) {
        if (readable)
            *readable = false;
        return ini;
    }
    const QString text = DecodeThai(bytes);
    ini.crlf = text.contains(QLatin1String("\r\n"));
    ini.lines = text.split(u'\n');
    for (QString& line : ini.lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!ini.lines.isEmpty() && ini.lines.last().isEmpty())
        ini.lines.removeLast();  // the final line break
    return ini;
}

// Line index of the first section of that name, -1 when there is none.
int FindSection(const QStringList& lines, const QString& section)
{
    QString name;
    for (int i = 0; i < lines.size(); ++i)
        if (ParseSection(lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// One past the last line of the section whose header is at `header`.
int SectionEnd(const QStringList& lines, int header)
{
    QString name;
    int i = header + 1;
    while (i < lines.size() && !ParseSection(lines[i], &name))
        ++i;
    return i;
}

int FindKey(const QStringList& lines, int header, const QString& key, QString* value)
{
    const int end = SectionEnd(lines, header);
    QString name;
    for (int i = header + 1; i < end; ++i)
        if (ParseKey(lines[i], &name, value) && name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Lookup(const QString& path, const QString& section, const QString& key, QString* value)
{
    const IniText ini = Load(path);
    const int header = FindSection(ini.lines, section);
    return header >= 0 && FindKey(ini.lines, header, key, value) >= 0;
}

// A line break inside a name or value would start a line of its own in
// the file, so it is written as a blank.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Sets one key, adding its section at the end when there is none.
void SetValue(QStringList* lines, const QString& section, const QString& key, const QString& value)
{
    const QString name = OneLine(key).trimmed();
    const QString line = name + u'=' + OneLine(value);
    const int header = FindSection(*lines, section);
    if (header < 0) {
        if (!lines->isEmpty() && !lines->last().trimmed().isEmpty())
            lines->append(QString());
        lines->append(u'[' + OneLine(section).trimmed() + u']');
        lines->append(line);
        return;
    }
    QString existing;
    const int at = FindKey(*lines, header, name, nullptr);
    if (at >= 0) {
        // Keep the key as the file spells it.
        ParseKey((*lines)[at], &existing, nullptr);
        (*lines)[at] = existing + u'=' + OneLine(value);
        return;
    }
    int end = SectionEnd(*lines, header);
    while (end > header + 1 && (*lines)[end - 1].trimmed().isEmpty())
        --end;
    lines->insert(end, line);
}

// The file's own mode bits; Qt's "User" flags tell what this process may
// do, and root may do everything.
const QFileDevice::Permissions kAnyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

}  // namespace

QString DecodeThai(const QByteArray& bytes)
{
    const Cp874Table& table = Table();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Much Thai in code page 874 is valid UTF-8 as well ("แกง" reads as one
    // Mongolian letter): take UTF-8 only when every character it gives has
    // a place in the code page, as real Thai text written in UTF-8 has.
    const auto fitsCodePage = [&table](QChar c) {
        return c.unicode() < 128 || c == QChar(0xFEFF) || table.fromUnicode.contains(c.unicode());
    };
    if (!utf8.hasError() && std::all_of(text.cbegin(), text.cend(), fitsCodePage))
        return text;
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (char b : bytes)
        *dst++ = QChar(table.toUnicode[uchar(b)]);
    return out;
}

QByteArray EncodeThai(const QString& text)
{
    const Cp874Table& table = Table();
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 128) {
            out.append(char(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;  // one replacement for the whole character
        out.append(table.fromUnicode.value(c, '?'));
    }
    return out;
}

IniFile::IniFile(const QString& path) : m_path(path) {}

bool IniFile::Check(QString* error) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.read(kMaxFileBytes + 1).size() <= kMaxFileBytes)
        return true;
    if (error)
        *error = QStringLiteral(
                     "แฟ้มค่าที่กำหนด %1 มีขนาดเกิน %2 ไบต์ ซึ่งไม่ใช่แฟ้มค่าที่กำหนดของโปรแกรม "
                     "โปรแกรมจึงไม่อ่านแฟ้มนี้\nกรุณานำแฟ้มสำรองมาใช้แทน หรือลบแฟ้มนี้แล้วกำหนดค่าใหม่")
                     .arg(QDir::toNativeSeparators(m_path))
                     .arg(kMaxFileBytes);
    return false;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    QString value;
    if (!Lookup(m_path, section, key, &value))
        value = def;
    else if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(kMaxValueLength);
}

int IniFile::ReadInt(const QString& section, const QString& key, int def) const
{
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return def;
    int i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Wraps around on overflow, as the platform's reader does.
    quint32 number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = number * 10 + quint32(text[i].unicode() - u'0');
    return int(negative ? 0u - number : number);
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    return Write({{section, key, value}});
}

bool IniFile::Write(const QList<IniValue>& values)
{
    // A file that exists but cannot be read would lose its other keys.
    bool readable = false;
    IniText ini = Load(m_path, &readable);
    if (!readable)
        return false;
    for (const IniValue& v : values)
        SetValue(&ini.lines, v.section, v.key, v.value);

    // A file marked read-only stays so, even for root, as it would on the
    // platform the settings file comes from.
    const QFileInfo existing(m_path);
    if (existing.exists() && (!existing.isWritable() || !(existing.permissions() & kAnyWrite)))
        return false;
    const QString eol = ini.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // The replacement is the owner's alone, and only a whole one that
    // reached the disk takes the old one's place: a full disk keeps the
    // old settings rather than an empty file. A link keeps pointing at the
    // file it names, which is the one replaced.
    const QString target = existing.isSymLink() && !existing.canonicalFilePath().isEmpty()
                               ? existing.canonicalFilePath()
                               : m_path;
    return ReplaceFileWhole(target, EncodeThai(ini.lines.join(eol) + eol), 0600) == 0;
}

bool IniFile::WriteInt(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}
