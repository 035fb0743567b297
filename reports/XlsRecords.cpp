#include "reports/XlsRecords.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

quint16 U16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// The compound file: its sectors, allocation tables and directory.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& data) : m_data(data) {}

    bool Open()
    {
        if (m_data.size() < 512 || !m_data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return false;
        const int shift = U16(m_data, 0x1E);
        const int miniShift = U16(m_data, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        m_sector = qsizetype(1) << shift;
        if (m_data.size() < 2 * m_sector)
            return false;
        // Whole sectors only: every sector read lies inside the file.
        m_sectors = quint32(std::min<qsizetype>((m_data.size() - m_sector) / m_sector, 0x7FFFFFFF));
        // The allocation table's sectors: 109 in the header, the rest in a chain.
        std::vector<quint32> fatSectors;
        const quint32 fatCount = U32(m_data, 0x2C);
        if (fatCount > m_sectors)
            return false;
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(m_data, 0x4C + 4 * i));
        quint32 difat = U32(m_data, 0x44);
        for (quint32 hops = 0; fatSectors.size() < fatCount; ++hops) {
            if (difat >= m_sectors || hops > m_sectors)
                return false;
            const qsizetype at = Offset(difat);
            const qsizetype perSector = m_sector / 4 - 1;
            for (qsizetype i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(U32(m_data, at + 4 * i));
            difat = U32(m_data, at + 4 * perSector);
        }
        m_fat.reserve(fatSectors.size() * size_t(m_sector / 4));
        for (quint32 s : fatSectors) {
            if (s >= m_sectors)
                return false;
            const qsizetype at = Offset(s);
            for (qsizetype i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(U32(m_data, at + 4 * i));
        }
        if (!Chain(m_fat, U32(m_data, 0x30), m_sectors, m_directory))
            return false;
        m_miniCutoff = U32(m_data, 0x38);
        QByteArray miniFatBytes;
        if (U32(m_data, 0x40) > 0 && !Chain(m_fat, U32(m_data, 0x3C), m_sectors, miniFatBytes))
            return false;
        for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
            m_miniFat.push_back(U32(miniFatBytes, i));
        if (m_directory.size() < 128)
            return false;
        // The root entry holds the mini stream.
        const quint32 rootStart = U32(m_directory, 116);
        const quint32 rootSize = U32(m_directory, 120);
        if (rootStart != kEndOfChain && !Chain(m_fat, rootStart, m_sectors, m_miniStream))
            return false;
        if (m_miniStream.size() > rootSize)
            m_miniStream.truncate(rootSize);
        return true;
    }

    // The stream of a directory entry named one of the names.
    bool Stream(const QStringList& names, QByteArray& out) const
    {
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const int nameBytes = U16(m_directory, at + 64);
            const int type = quint8(m_directory[at + 66]);
            if (type != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(m_directory.constData() + at), nameBytes / 2 - 1);
            if (!names.contains(name, Qt::CaseInsensitive))
                continue;
            const quint32 start = U32(m_directory, at + 116);
            const quint32 size = U32(m_directory, at + 120);
            if (size < m_miniCutoff) {
                // Small streams live in the mini stream, in 64-byte pieces.
                const quint32 pieces = quint32(m_miniStream.size() / 64);
                QByteArray data;
                quint32 s = start;
                for (quint32 hops = 0; s != kEndOfChain && qsizetype(data.size()) < qsizetype(size); ++hops) {
                    if (s >= pieces || s >= m_miniFat.size() || hops > pieces)
                        return false;
                    data.append(m_miniStream.constData() + qsizetype(s) * 64, 64);
                    s = m_miniFat[s];
                }
                if (data.size() < qsizetype(size))
                    return false;
                out = data.left(size);
                return true;
            }
            QByteArray data;
            if (!Chain(m_fat, start, m_sectors, data) || data.size() < qsizetype(size))
                return false;
            out = data.left(size);
            return true;
        }
        return false;
    }

private:
    qsizetype Offset(quint32 sector) const { return (qsizetype(sector) + 1) * m_sector; }

    // The bytes of a chain of sectors; each sector is read at most once.
    bool Chain(const std::vector<quint32>& fat, quint32 start, quint32 sectors, QByteArray& out) const
    {
        out.clear();
        quint32 s = start;
        for (quint32 hops = 0; s != kEndOfChain; ++hops) {
            if (s >= sectors || s >= fat.size() || hops > sectors)
                return false;
            const qsizetype at = Offset(s);
            if (at + m_sector > m_data.size())
                return false;
            out.append(m_data.constData() + at, m_sector);
            s = fat[s];
        }
        return true;
    }

    const QByteArray& m_data;
    qsizetype m_sector = 512;
    quint32 m_sectors = 0;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat, m_miniFat;
    QByteArray m_directory, m_miniStream;
};

// A BIFF8 text: compressed (one byte a letter) or UTF-16; false when it
// runs past the record.
bool ReadText(const QByteArray& body, qsizetype at, int count, QString& out)
{
    if (at >= body.size())
        return false;
    const bool wide = body[at] & 1;
    ++at;
    const qsizetype bytes = qsizetype(count) * (wide ? 2 : 1);
    if (at + bytes > body.size())
        return false;
    if (wide) {
        out = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData() + at), count);
    } else {
        out.resize(count);
        for (int i = 0; i < count; ++i)
            out[i] = QChar(quint8(body[at + i]));
    }
    return true;
}

// Calls visit(type, body) for each record from a position to the next EOF
// record (the body points into the stream); false when a record runs past
// the stream or no EOF comes.
template <typename Visit>
bool ForEachRecord(const QByteArray& stream, qsizetype at, Visit visit)
{
    while (at + 4 <= stream.size()) {
        const quint16 type = U16(stream, at);
        const quint16 length = U16(stream, at + 2);
        if (at + 4 + length > stream.size())
            return false;
        visit(type, QByteArray::fromRawData(stream.constData() + at + 4, length));
        at += 4 + length;
        if (type == 0x000A)  // EOF
            return true;
    }
    return false;
}

}  // namespace

QString XlsRecords::FormatCode(int xf) const
{
    if (xf < 0 || size_t(xf) >= xfFormat.size())
        return QStringLiteral("General");
    const int id = xfFormat[size_t(xf)];
    if (formats.contains(id))
        return formats.value(id);
    return id == 1 ? QStringLiteral("0") : QStringLiteral("General");  // the built-in formats that matter
}

bool ReadXlsRecords(const QByteArray& file, XlsRecords& out)
{
    out = {};
    CompoundFile cf(file);
    QByteArray stream;
    if (!cf.Open() || !cf.Stream({QStringLiteral("Workbook"), QStringLiteral("Book")}, stream))
        return false;
    bool first = true, workbook = false;
    std::vector<std::pair<quint32, QString>> sheets;
    const bool globalsOk = ForEachRecord(stream, 0, [&](quint16 type, const QByteArray& b) {
        if (first)
            workbook = type == 0x0809;  // BOF
        first = false;
        if (type == 0x0085 && b.size() >= 8) {  // BOUNDSHEET
            QString name;
            if (quint8(b[5]) == 0 && ReadText(b, 7, quint8(b[6]), name))  // worksheets only
                sheets.push_back({U32(b, 0), name});
        } else if (type == 0x041E && b.size() >= 5) {  // FORMAT
            QString code;
            if (ReadText(b, 4, U16(b, 2), code))
                out.formats.insert(U16(b, 0), code);
        } else if (type == 0x00E0 && b.size() >= 4) {  // XF
            out.xfFormat.push_back(U16(b, 2));
        }
    });
    if (!globalsOk || !workbook)
        return false;
    for (const auto& [offset, name] : sheets) {
        XlsSheetRecords sheet;
        sheet.name = name;
        bool textPending = false;  // a formula's text result comes in a STRING record
        const bool ok = ForEachRecord(stream, offset, [&](quint16 type, const QByteArray& b) {
            // A filled-down formula's shared part (or an array or data
            // table) may stand between the formula and its text.
            if (textPending && type != 0x04BC && type != 0x0221 && type != 0x0236) {  // SHRFMLA, ARRAY, TABLE
                textPending = false;
                XlsFormulaResult& f = sheet.formulas.back();
                if (type == 0x0207 && b.size() >= 3 && ReadText(b, 2, U16(b, 0), f.text))  // STRING
                    f.kind = XlsFormulaResult::Text;
            }
            switch (type) {
            case 0x0200:  // DIMENSIONS
                if (b.size() >= 12) {
                    sheet.rows = U32(b, 4);
                    sheet.cols = U16(b, 10);
                }
                break;
            case 0x0203:  // NUMBER
            case 0x027E:  // RK
                if (b.size() >= 6)
                    sheet.numbers.push_back({U16(b, 0), U16(b, 2), U16(b, 4)});
                break;
            case 0x00BD:  // MULRK: several RK cells of a row
                if (b.size() >= 6)
                    for (qsizetype at = 4, col = U16(b, 2); at + 6 <= b.size() - 2; at += 6, ++col)
                        sheet.numbers.push_back({U16(b, 0), int(col), U16(b, at)});
                break;
            case 0x0006: {  // FORMULA with the result stored when it was last worked out
                if (b.size() < 14)
                    break;
                XlsFormulaResult f;
                f.row = U16(b, 0);
                f.col = U16(b, 2);
                if (U16(b, 12) != 0xFFFF) {
                    f.kind = XlsFormulaResult::Number;
                    std::memcpy(&f.number, b.constData() + 6, 8);
                    sheet.numbers.push_back({f.row, f.col, U16(b, 4)});
                } else if (quint8(b[6]) == 0) {
                    textPending = true;
                } else if (quint8(b[6]) == 1) {  // true or false
                    f.kind = XlsFormulaResult::Number;
                    f.number = quint8(b[8]) ? 1 : 0;
                } else if (quint8(b[6]) == 3) {  // the empty text
                    f.kind = XlsFormulaResult::Text;
                }
                // An error value stays Unknown: there is no figure to take.
                sheet.formulas.push_back(f);
                break;
            }
            default:
                break;
            }
        });
        if (!ok)
            return false;
        out.sheets.push_back(std::move(sheet));
    }
    return true;
}
