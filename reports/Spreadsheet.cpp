/*
 * Holds a workbook in memory, evaluates the formulas the exports write, saves through the xlsx
 * writer and loads old binary and zipped XML spreadsheets. Each SpreadsheetSheet keeps its cells
 * as key and Cell pairs in write order, with a hash index from key to position built lazily, so
 * cells appended in row order skip the hash. FormulaEvaluator serves both ReadNum and Save, which
 * stores each formula with its computed result. Load picks a reader by the file's first bytes;
 * both readers count cells through CountCell against kMaxCells, bound what they unpack and set
 * m_loadError to TooLarge when a bound is hit.
 */
#include "reports/Spreadsheet.h"

#include <QFile>
#include <QHash>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <freexl.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include "reports/XlsRecords.h"
#include "reports/XlsxWriterApi.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

// --- sheet -----------------------------------------------------------------

void SpreadsheetSheet::Put(int row, int col, Cell&& cell)
{
    // Negative positions are dropped without a write.
    if (row < 0 || col < 0)
        return;
    // The row sits in the high 32 bits and the column in the low ones, as UsedRows and Save read
    // it back, so keys sort row by row and left to right within a row.
    const quint64 key = Key(row, col);
    // Cells written in order, as every export does, cannot repeat one
    // already written: they are appended without a look-up.
    if (m_ascending && (m_cells.empty() || key > m_cells.back().first)) {
        // The index is not updated here; Index catches up from m_indexed when a look-up needs it.
        m_cells.emplace_back(key, std::move(cell));
    } else {
        // An out-of-order write first brings the index up to date. A key already present is
        // overwritten in place and m_ascending stays as it was; a new key is appended out of
        // order, which clears m_ascending for good, so every later write goes through the index.
        Index();
        auto it = m_index.constFind(key);
        if (it == m_index.constEnd()) {
            m_ascending = false;
            m_index.insert(key, int(m_cells.size()));
            m_cells.emplace_back(key, std::move(cell));
            // The appended cell is already in the index, so m_indexed moves past it.
            m_indexed = m_cells.size();
        } else {
            m_cells[size_t(*it)].second = std::move(cell);
        }
    }
    // m_lastRow is a count, one past the highest row index written.
    m_lastRow = std::max(m_lastRow, row + 1);
}

// Const because look-ups build the index lazily; each call indexes only cells appended since the
// last one.
void SpreadsheetSheet::Index() const
{
    for (; m_indexed < m_cells.size(); ++m_indexed)
        m_index.insert(m_cells[m_indexed].first, int(m_indexed));
}

void SpreadsheetSheet::WriteStr(int row, int col, const QString& text, SpreadsheetFormat* format)
{
    Put(row, col, Cell{Cell::Text, 0, text, format});
}

void SpreadsheetSheet::WriteNum(int row, int col, double value, SpreadsheetFormat* format)
{
    Put(row, col, Cell{Cell::Number, value, {}, format});
}

void SpreadsheetSheet::WriteFormula(int row, int col, const QString& formula, SpreadsheetFormat* format)
{
    Put(row, col, Cell{Cell::Formula, 0, formula, format});
}

void SpreadsheetSheet::SetCol(int first, int last, double width, SpreadsheetFormat* format)
{
    m_columns.push_back({first, last, width, format});
}

void SpreadsheetSheet::SetMerge(int firstRow, int lastRow, int firstCol, int lastCol)
{
    m_merges.push_back({firstRow, lastRow, firstCol, lastCol});
}

// Every look-up first indexes cells appended since the last one; an absent cell gives null.
const SpreadsheetSheet::Cell* SpreadsheetSheet::Find(int row, int col) const
{
    Index();
    auto it = m_index.constFind(Key(row, col));
    return it == m_index.constEnd() ? nullptr : &m_cells[size_t(*it)].second;
}

// A number or formula cell gives nullopt, as an absent one does.
std::optional<QString> SpreadsheetSheet::ReadStr(int row, int col) const
{
    const Cell* it = Find(row, col);
    if (!it || it->kind != Cell::Text)
        return std::nullopt;
    return it->text;
}

// A formula is evaluated on each call with a fresh memo; text, absent, unknown and not-a-number
// cells read as 0.
double SpreadsheetSheet::ReadNum(int row, int col) const
{
    const Cell* it = Find(row, col);
    if (!it)
        return 0;
    if (it->kind == Cell::Number)
        return it->number;
    if (it->kind == Cell::Formula)
        return SpreadsheetBook::Evaluate(*this, it->text);
    return 0;
}

// Applies only to a cell already written; the count is stored in an unsigned char.
void SpreadsheetSheet::SetMinDigits(int row, int col, int digits)
{
    Index();
    auto it = m_index.constFind(Key(row, col));
    if (it != m_index.constEnd())
        m_cells[size_t(*it)].second.minDigits = (unsigned char)digits;
}

// Number and Formula cells both report Number.
SpreadsheetCell SpreadsheetSheet::CellKind(int row, int col) const
{
    const Cell* it = Find(row, col);
    if (!it)
        return SpreadsheetCell::Empty;
    switch (it->kind) {
    case Cell::Text:
        return SpreadsheetCell::Text;
    case Cell::UnknownResult:
        return SpreadsheetCell::UnknownResult;
    case Cell::NotANumber:
        return SpreadsheetCell::NotANumber;
    default:
        return SpreadsheetCell::Number;
    }
}

int SpreadsheetSheet::MinDigits(int row, int col) const
{
    const Cell* it = Find(row, col);
    return it ? it->minDigits : 0;
}

// Rows come from the keys' high half, sorted and made distinct, so a row with several cells
// appears once.
std::vector<int> SpreadsheetSheet::UsedRows() const
{
    std::vector<int> rows;
    rows.reserve(m_cells.size());
    for (const auto& cell : m_cells)
        rows.push_back(int(cell.first >> 32));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// --- cell names ------------------------------------------------------------

namespace {
// Reads a cell name from text[from]: column letters, then row digits, each
// checked against the sheet size as it is read (a name of any length cannot
// overflow). Returns the position after the name, or -1.
qsizetype ScanCellName(QStringView text, qsizetype from, int& row, int& col)
{
    qsizetype p = from;
    int c = 0;
    while (p < text.size()) {
        const char16_t ch = text[p].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            break;
        c = c * 26 + (ch - u'A' + 1);
        if (c > SpreadsheetBook::kMaxColumns)
            return -1;
        ++p;
    }
    const qsizetype digitsFrom = p;
    int r = 0;
    while (p < text.size() && text[p] >= u'0' && text[p] <= u'9') {
        r = r * 10 + (text[p].unicode() - u'0');
        if (r > SpreadsheetBook::kMaxRows)
            return -1;
        ++p;
    }
    if (c == 0 || r == 0 || p == digitsFrom)
        return -1;
    row = r - 1;
    col = c - 1;
    return p;
}
}  // namespace

// The name must fill the whole text: "A1x" and "A1 " fail, and row and col are left untouched on
// failure.
bool ParseCellName(QStringView ref, int& row, int& col)
{
    int r, c;
    if (ScanCellName(ref, 0, r, c) != ref.size())
        return false;
    row = r;
    col = c;
    return true;
}

// The inverse of ScanCellName's letters: column 27 gives n 28, (28 - 1) % 26 = 1 is "B", then n =
// 27 / 26 = 1 gives "A", so "AB"; column 25 gives "Z".
QString ColumnName(int col)
{
    QString name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// --- formulas --------------------------------------------------------------

// The arithmetic the exports write: numbers, A1 references, + - * /,
// parentheses and SUM over ranges and references.
class FormulaEvaluator {
public:
    // The memo is shared with nested evaluators, so each formula cell is worked out once per memo;
    // depth counts the nesting.
    FormulaEvaluator(const SpreadsheetSheet& sheet, QHash<quint64, double>& memo, int depth)
        : m_sheet(sheet), m_memo(memo), m_depth(depth)
    {
    }

    // Text left after the first complete expression is ignored: "1 2" gives 1.
    double Run(const QString& text)
    {
        m_text = text;
        m_pos = 0;
        const double value = Sum();
        return value;
    }

    // The memo holds formula cells only; numbers are read straight from the cell, texts and absent
    // cells give 0.
    double CellValue(int row, int col)
    {
        const quint64 key = SpreadsheetSheet::Key(row, col);
        auto memo = m_memo.constFind(key);
        if (memo != m_memo.constEnd())
            return *memo;
        const SpreadsheetSheet::Cell* it = m_sheet.Find(row, col);
        if (!it || it->kind == SpreadsheetSheet::Cell::Text)
            return 0;
        if (it->kind == SpreadsheetSheet::Cell::Number)
            return it->number;
        // In a loop such as A1 = B1 and B1 = A1 the nesting goes 65 deep, the innermost reference
        // gives 0, and the cells on the way memoize values built on it.
        if (m_depth > 64)  // a reference loop: no value
            return 0;
        FormulaEvaluator inner(m_sheet, m_memo, m_depth + 1);
        const double value = inner.Run(it->text);
        m_memo.insert(key, value);
        return value;
    }

private:
    void Blank()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Left to right: "1 - 2 - 3" gives -4.
    double Sum()
    {
        double value = Product();
        for (;;) {
            Blank();
            if (m_pos >= m_text.size())
                return value;
            const QChar op = m_text[m_pos];
            if (op != u'+' && op != u'-')
                return value;
            ++m_pos;
            const double right = Product();
            value = op == u'+' ? value + right : value - right;
        }
    }
    // Dividing by zero gives 0 rather than an infinity: "5 / 0" is 0 and "1 + 5 / 0" is 1.
    double Product()
    {
        double value = Unary();
        for (;;) {
            Blank();
            if (m_pos >= m_text.size())
                return value;
            const QChar op = m_text[m_pos];
            if (op != u'*' && op != u'/')
                return value;
            ++m_pos;
            const double right = Unary();
            value = op == u'*' ? value * right : (right == 0 ? 0 : value / right);
        }
    }
    // A sign binds tighter than * and /, and signs stack: "--2" is 2 and "-2 * 3" is -6.
    double Unary()
    {
        Blank();
        if (m_pos < m_text.size() && (m_text[m_pos] == u'-' || m_text[m_pos] == u'+')) {
            const bool negative = m_text[m_pos++] == u'-';
            const double value = Unary();
            return negative ? -value : value;
        }
        return Primary();
    }
    // On failure the position stays where the blanks ended, so the caller can try another form.
    bool Reference(int& row, int& col)
    {
        Blank();
        const qsizetype end = ScanCellName(m_text, m_pos, row, col);
        if (end < 0)
            return false;
        m_pos = int(end);
        return true;
    }
    double Primary()
    {
        Blank();
        if (m_pos >= m_text.size())
            return 0;
        // A missing closing parenthesis is tolerated.
        if (m_text[m_pos] == u'(') {
            ++m_pos;
            const double value = Sum();
            Blank();
            if (m_pos < m_text.size() && m_text[m_pos] == u')')
                ++m_pos;
            return value;
        }
        if (m_text[m_pos].isDigit() || m_text[m_pos] == u'.') {
            int p = m_pos;
            while (p < m_text.size() && (m_text[p].isDigit() || m_text[p] == u'.'))
                ++p;
            const double value = m_text.mid(m_pos, p - m_pos).toDouble();
            m_pos = p;
            return value;
        }
        // SUM takes references and ranges separated by commas, corners in either order:
        // "SUM(B3:A1)" covers A1 to B3, and "SUM(D7:D9)" adds D7, D8 and D9. The list ends at the
        // first item that is not a reference.
        if (m_text.mid(m_pos, 4).compare(QLatin1String("SUM("), Qt::CaseInsensitive) == 0) {
            m_pos += 4;
            double total = 0;
            for (;;) {
                int r1, c1;
                if (!Reference(r1, c1))
                    break;
                int r2 = r1, c2 = c1;
                Blank();
                if (m_pos < m_text.size() && m_text[m_pos] == u':') {
                    ++m_pos;
                    if (!Reference(r2, c2))
                        break;
                }
                for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
                    for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c)
                        total += CellValue(r, c);
                Blank();
                if (m_pos < m_text.size() && m_text[m_pos] == u',')
                    ++m_pos;
                else
                    break;
            }
            Blank();
            if (m_pos < m_text.size() && m_text[m_pos] == u')')
                ++m_pos;
            return total;
        }
        int row, col;
        if (Reference(row, col))
            return CellValue(row, col);
        // Moving to the end stops every enclosing Sum and Product loop, so nothing after this
        // point is read.
        m_pos = m_text.size();  // not a formula of ours: no value
        return 0;
    }

    const SpreadsheetSheet& m_sheet;
    QHash<quint64, double>& m_memo;
    int m_depth;
    QString m_text;
    int m_pos = 0;
};

// A fresh memo per call, so each call reworks the formula cells it refers to.
double SpreadsheetBook::Evaluate(const SpreadsheetSheet& sheet, const QString& formula)
{
    QHash<quint64, double> memo;
    return FormulaEvaluator(sheet, memo, 0).Run(formula);
}

// --- book ------------------------------------------------------------------

SpreadsheetBook::SpreadsheetBook() = default;
SpreadsheetBook::~SpreadsheetBook() = default;

// Out of range gives an empty name, as GetSheet gives a null pointer.
QString SpreadsheetBook::SheetName(int index) const
{
    return index >= 0 && index < SheetCount() ? m_sheets[size_t(index)].m_name : QString();
}

SpreadsheetSheet* SpreadsheetBook::GetSheet(int index)
{
    return index >= 0 && index < SheetCount() ? &m_sheets[size_t(index)] : nullptr;
}

// Starts from a copy of the given font or a default one, and returns the book's own element.
SpreadsheetFont* SpreadsheetBook::AddFont(const SpreadsheetFont* copy)
{
    m_fonts.push_back(copy ? *copy : SpreadsheetFont());
    return &m_fonts.back();
}

SpreadsheetFormat* SpreadsheetBook::AddFormat(const SpreadsheetFormat* copy)
{
    m_formats.push_back(copy ? *copy : SpreadsheetFormat());
    return &m_formats.back();
}

// Ids are the position plus one; Save looks a code up at id - 1, and 0 means no custom format.
int SpreadsheetBook::AddCustomNumFormat(const QString& code)
{
    m_numFormats.append(code);
    return int(m_numFormats.size());
}

SpreadsheetSheet* SpreadsheetBook::AddSheet(const QString& name)
{
    m_sheets.emplace_back();
    m_sheets.back().m_name = name;
    return &m_sheets.back();
}

bool SpreadsheetBook::Save(const QString& path)
{
    // Nothing is written when the writer API is unavailable or the workbook cannot be created.
    const XlsxWriterApi* x = Xlsx();
    if (!x)
        return false;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = x->workbook_new(file.constData());
    if (!book)
        return false;

    QHash<const SpreadsheetFormat*, lxw_format*> formats;
    // Each SpreadsheetFormat pointer maps to one writer format, made on first use and cached. Only
    // the font name and size, the custom number format, horizontal centre or right and vertical
    // centre are carried over; a null format stays null.
    auto formatOf = [&](const SpreadsheetFormat* f) -> lxw_format* {
        if (!f)
            return nullptr;
        auto it = formats.constFind(f);
        if (it != formats.constEnd())
            return *it;
        lxw_format* fx = x->workbook_add_format(book);
        if (f->m_font) {
            x->format_set_font_name(fx, f->m_font->Name().toUtf8().constData());
            x->format_set_font_size(fx, f->m_font->Size());
        }
        // An id out of range gives a format without a number format.
        if (f->m_numFormat > 0 && f->m_numFormat <= m_numFormats.size())
            x->format_set_num_format(fx, m_numFormats[f->m_numFormat - 1].toUtf8().constData());
        if (f->m_alignH == SpreadsheetFormat::AlignCentre)
            x->format_set_align(fx, LXW_ALIGN_CENTER);
        else if (f->m_alignH == SpreadsheetFormat::AlignRight)
            x->format_set_align(fx, LXW_ALIGN_RIGHT);
        if (f->m_alignV == SpreadsheetFormat::AlignVCentre)
            x->format_set_align(fx, LXW_ALIGN_VERTICAL_CENTER);
        formats.insert(f, fx);
        return fx;
    };

    for (const SpreadsheetSheet& sheet : m_sheets) {
        lxw_worksheet* ws = x->workbook_add_worksheet(book, sheet.m_name.toUtf8().constData());
        // A sheet the writer refuses ends the save: the book is closed and the partial file
        // removed.
        if (!ws) {
            x->workbook_close(book);
            QFile::remove(path);
            return false;
        }
        for (const auto& c : sheet.m_columns)
            x->worksheet_set_column(ws, lxw_col_t(c.first), lxw_col_t(c.last), c.width, formatOf(c.format));
        QSet<quint64> merged;
        // A merge is written with the text and format of its top-left cell; a text cell there is
        // then skipped in the cell loop so it is not written again over the range, while a
        // top-left cell of another kind is written afterwards as a cell.
        for (const auto& m : sheet.m_merges) {
            const quint64 key = SpreadsheetSheet::Key(m.firstRow, m.firstCol);
            const SpreadsheetSheet::Cell* it = sheet.Find(m.firstRow, m.firstCol);
            const QString text = it && it->kind == SpreadsheetSheet::Cell::Text ? it->text : QString();
            lxw_format* f = it ? formatOf(it->format) : nullptr;
            x->worksheet_merge_range(ws, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol), lxw_row_t(m.lastRow),
                                     lxw_col_t(m.lastCol), text.toUtf8().constData(), f);
            if (it && it->kind == SpreadsheetSheet::Cell::Text)
                merged.insert(key);
        }
        // One evaluator and memo per sheet, so each formula cell's result is worked out once per
        // save.
        QHash<quint64, double> memo;
        FormulaEvaluator eval(sheet, memo, 0);
        // Texts go to the writer through one buffer, and a run of cells in
        // one format looks it up once.
        QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        QByteArray buffer;
        const SpreadsheetFormat* lastFormat = nullptr;
        lxw_format* lastWriterFormat = nullptr;
        for (const auto& [key, cell] : sheet.m_cells) {
            if (!merged.isEmpty() && merged.contains(key))
                continue;
            const auto row = lxw_row_t(key >> 32);
            const auto col = lxw_col_t(key & 0xffffffffu);
            // The format is looked up again only when it differs from the previous cell's, or when
            // the previous look-up gave null.
            if (cell.format != lastFormat || !lastWriterFormat) {
                lastFormat = cell.format;
                lastWriterFormat = formatOf(cell.format);
            }
            lxw_format* f = lastWriterFormat;
            switch (cell.kind) {
            case SpreadsheetSheet::Cell::Text: {
                // requiredSpace gives the most bytes the text can take; the extra byte holds the
                // terminating zero the writer reads.
                const qsizetype room = utf8.requiredSpace(cell.text.size()) + 1;
                if (buffer.size() < room)
                    buffer.resize(room);
                char* end = utf8.appendToBuffer(buffer.data(), cell.text);
                *end = '\0';
                x->worksheet_write_string(ws, row, col, buffer.constData(), f);
                break;
            }
            case SpreadsheetSheet::Cell::Number:
                x->worksheet_write_number(ws, row, col, cell.number, f);
                break;
            case SpreadsheetSheet::Cell::Formula:
                // The formula goes with a leading "=" and the evaluator's value as its cached
                // result, so a reader that does not recalculate still shows a number.
                x->worksheet_write_formula_num(ws, row, col, ("=" + cell.text).toUtf8().constData(), f,
                                               eval.CellValue(int(row), int(col)));
                break;
            case SpreadsheetSheet::Cell::UnknownResult:
            case SpreadsheetSheet::Cell::NotANumber:
                break;  // only read from files, never written
            }
        }
    }
    // The save succeeds only when closing the workbook reports no error.
    return x->workbook_close(book) == LXW_NO_ERROR;
}

namespace {

// The digits a number format pads a whole number to: "000" 3, "0" 1;
// 0 for any other format (its first section is what a positive number shows).
int PaddedDigits(const QString& code)
{
    // "000;-000" gives 3, "[Red]00" gives 2 once the bracket is removed, "0.00" and "#,##0" give
    // 0, and ten or more zeros give 0.
    static const QRegularExpression brackets(QStringLiteral("\\[[^\\]]*\\]"));  // colours and conditions
    QString first = code.section(u';', 0, 0).trimmed();
    first.remove(brackets);
    if (first.isEmpty() || first.size() > 9)
        return 0;
    for (QChar c : first)
        if (c != u'0')
            return 0;
    return int(first.size());
}

// A number as a file stores it: decimal digits with an optional sign,
// point and exponent, and a finite value. The file formats' words for
// infinity and "not a number" are no amount.
bool ParseStoredNumber(QStringView text, double& value)
{
    // The pattern allows "5.", ".5" and "1e3" but not the words for infinity or "not a number"; a
    // matching text can still overflow, as "1e999" does, and the finite check refuses it.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QStringView t = text.trimmed();
    if (t.size() > 64 || !number.match(t).hasMatch())
        return false;
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

// freexl makes room for every cell of the size a sheet claims, used or not.
constexpr quint64 kMaxXlsSheetCells = 4 * quint64(SpreadsheetBook::kMaxCells);

enum class ZipRead { Ok, Missing, Broken, TooLarge };

// One part of a zip, never more than kMaxPartBytes unpacked, whatever the
// zip's directory claims.
ZipRead ReadZipEntry(QuaZip& zip, const QString& name, QByteArray& data)
{
    data.clear();
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return ZipRead::Missing;
    QuaZipFileInfo64 info;
    if (zip.getCurrentFileInfo(&info) && info.uncompressedSize > quint64(SpreadsheetBook::kMaxPartBytes))
        return ZipRead::TooLarge;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return ZipRead::Broken;
    char buffer[65536];
    for (;;) {
        const qint64 n = entry.read(buffer, sizeof buffer);
        if (n < 0) {
            entry.close();
            return ZipRead::Broken;
        }
        if (n == 0)
            break;
        if (data.size() + n > SpreadsheetBook::kMaxPartBytes) {
            entry.close();
            data.clear();
            return ZipRead::TooLarge;
        }
        data.append(buffer, n);
    }
    entry.close();
    return entry.getZipError() == UNZ_OK ? ZipRead::Ok : ZipRead::Broken;
}

// The visible text of a shared or inline string: its runs' texts, without
// the phonetic guides.
QString ReadStringItem(QXmlStreamReader& xml)
{
    QString text;
    const QStringView end = xml.name();
    const QString endName = end.toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    return text;
}

}  // namespace

bool SpreadsheetBook::Load(const QString& path)
{
    // Earlier content is dropped. The error stays NotSpreadsheet unless a loader sets another or
    // the load succeeds, and on failure the sheets read so far are cleared, leaving the book
    // empty.
    m_sheets.clear();
    m_cellsLoaded = 0;
    m_loadError = LoadError::NotSpreadsheet;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The first 8 bytes pick the reader: the first signature leads to LoadXls, a zip local-header
    // start to LoadXlsx, and anything else is not read further.
    const QByteArray magic = file.read(8);
    file.close();
    bool ok = false;
    if (magic.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        ok = LoadXls(path);
    else if (magic.startsWith("PK\x03\x04"))
        ok = LoadXlsx(path);
    if (ok)
        m_loadError = LoadError::None;
    else
        m_sheets.clear();
    return ok;
}

bool SpreadsheetBook::CountCell()
{
    // The count runs over every sheet and every shared string of one load; the cell past kMaxCells
    // fails it and marks the load TooLarge.
    if (++m_cellsLoaded <= kMaxCells)
        return true;
    m_loadError = LoadError::TooLarge;
    return false;
}

bool SpreadsheetBook::LoadXls(const QString& path)
{
    // The records freexl leaves out are read first; the sheet sizes they
    // claim are checked before freexl makes room for them.
    XlsRecords records;
    {
        QFile file(path);
        // A file over kMaxPartBytes is refused before it is read whole.
        if (file.size() > kMaxPartBytes) {
            m_loadError = LoadError::TooLarge;
            return false;
        }
        if (!file.open(QIODevice::ReadOnly) || !ReadXlsRecords(file.readAll(), records))
            return false;
    }
    // A claimed sheet size over the bound, or more rows than kMaxRows, refuses the file before
    // freexl opens it.
    for (const XlsSheetRecords& s : records.sheets)
        if (quint64(s.rows) * s.cols > kMaxXlsSheetCells || s.rows > quint32(kMaxRows)) {
            m_loadError = LoadError::TooLarge;
            return false;
        }

    // Only formats that pad get an entry, so a missed look-up gives 0.
    QHash<int, int> xfDigits;  // format record -> padding, for those that pad
    for (int xf = 0; xf < int(records.xfFormat.size()); ++xf)
        if (const int digits = PaddedDigits(records.FormatCode(xf)))
            xfDigits.insert(xf, digits);

    const void* handle = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (freexl_open(file.constData(), &handle) != FREEXL_OK) {
        // freexl may leave a handle behind on failure; it is closed here.
        if (handle)
            freexl_close(handle);
        return false;
    }
    unsigned int count = 0;
    bool ok = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK;
    for (unsigned short s = 0; ok && s < count; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, s, &name) != FREEXL_OK
            || freexl_select_active_worksheet(handle, s) != FREEXL_OK) {
            ok = false;
            break;
        }
        SpreadsheetSheet* sheet = AddSheet(QString::fromUtf8(name));
        unsigned int rows = 0;
        unsigned short cols = 0;
        // The dimensions are checked again as freexl reports them.
        if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK
            || quint64(rows) * cols > kMaxXlsSheetCells) {
            ok = false;
            break;
        }
        for (unsigned int r = 0; ok && r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                // Empty or unreadable cells are skipped without being counted.
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL)
                    continue;
                if (!CountCell()) {
                    ok = false;
                    break;
                }
                switch (v.type) {
                case FREEXL_CELL_INT:
                    sheet->WriteNum(int(r), c, v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    sheet->WriteNum(int(r), c, v.value.double_value);
                    break;
                // Dates and times are kept as the text freexl gives.
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    sheet->WriteStr(int(r), c, QString::fromUtf8(v.value.text_value));
                    break;
                default:
                    break;
                }
            }
        }
        // m_lastRow covers the size freexl reports, even when the last rows are empty.
        sheet->m_lastRow = std::max(sheet->m_lastRow, int(rows));
        // Formula cells as their stored results, and the padding of number
        // formats, from the records read above.
        for (const XlsSheetRecords& rec : records.sheets) {
            if (rec.name != sheet->m_name)
                continue;
            for (const XlsFormulaResult& f : rec.formulas) {
                if (!ok || !CountCell()) {
                    ok = false;
                    break;
                }
                if (f.kind == XlsFormulaResult::Number)
                    sheet->WriteNum(f.row, f.col, f.number);
                else if (f.kind == XlsFormulaResult::Text)
                    sheet->WriteStr(f.row, f.col, f.text);
                else
                    sheet->Put(f.row, f.col,
                               SpreadsheetSheet::Cell{SpreadsheetSheet::Cell::UnknownResult, 0, {}, nullptr});
            }
            // Padding is set only on number cells whose format pads, and only where a cell was
            // written.
            for (const XlsNumberCell& n : rec.numbers)
                if (const int digits = xfDigits.value(n.xf))
                    sheet->SetMinDigits(n.row, n.col, digits);
            break;
        }
    }
    freexl_close(handle);
    return ok;
}

bool SpreadsheetBook::LoadXlsx(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    // A missing part is acceptable only when it is not needed; a part over the bound marks
    // TooLarge, and other failures leave the error as it was.
    auto read = [&](const QString& name, QByteArray& data, bool needed) {
        const ZipRead r = ReadZipEntry(zip, name, data);
        if (r == ZipRead::TooLarge)
            m_loadError = LoadError::TooLarge;
        return r == ZipRead::Ok || (r == ZipRead::Missing && !needed);
    };
    // Each part is read, taken in and let go before the next: one part at
    // most is held unpacked at a time.
    QHash<QString, QString> targets;
    {
        QByteArray rels;
        if (!read(QStringLiteral("xl/_rels/workbook.xml.rels"), rels, true))
            return false;
        // Relationship ids map to targets, used below to find each sheet's part.
        QXmlStreamReader xml(rels);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship")
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               xml.attributes().value(QLatin1String("Target")).toString());
        }
        if (xml.hasError())
            return false;
    }
    QStringList strings;
    {
        // Each si counts as a loaded cell, and strings keep the file's order so a cell's index
        // picks its text. A missing part leaves the list empty, and an XML error counts only when
        // the part had content, so an absent part is not taken for a broken one.
        QByteArray shared;
        if (!read(QStringLiteral("xl/sharedStrings.xml"), shared, false))  // absent when no texts
            return false;
        QXmlStreamReader xml(shared);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si") {
                if (!CountCell())
                    return false;
                strings.append(ReadStringItem(xml));
            }
        }
        if (!shared.isEmpty() && xml.hasError())
            return false;
    }
    // The padding of each cell format (the cell's s attribute), by its
    // number format: built-in 1 is "0", the file defines the rest.
    std::vector<unsigned char> xfDigits;
    {
        QByteArray styles;
        if (!read(QStringLiteral("xl/styles.xml"), styles, false))
            return false;
        // Built-in ids other than 1 have no code here and so give no padding; a missing or broken
        // styles part leaves the list short, and cells past its end get none.
        QHash<int, QString> codes{{1, QStringLiteral("0")}};
        QXmlStreamReader xml(styles);
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"numFmt")
                    codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                 xml.attributes().value(QLatin1String("formatCode")).toString());
                else if (xml.name() == u"cellXfs")
                    inCellXfs = true;
                else if (inCellXfs && xml.name() == u"xf") {
                    // The list stops at kMaxCells entries.
                    if (int(xfDigits.size()) >= kMaxCells)
                        break;
                    xfDigits.push_back((unsigned char)PaddedDigits(
                        codes.value(xml.attributes().value(QLatin1String("numFmtId")).toInt())));
                }
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
    }
    QList<QPair<QString, QString>> sheets;  // name, part
    {
        QByteArray workbook;
        if (!read(QStringLiteral("xl/workbook.xml"), workbook, true))
            return false;
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"sheet") {
                // The sheet's relationship id is looked up in the map; a target starting with "/"
                // is taken from the zip's root, any other under "xl/".
                QString target = targets.value(
                    xml.attributes()
                        .value(QLatin1String("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                               QLatin1String("id"))
                        .toString());
                if (target.startsWith(u'/'))
                    target = target.mid(1);
                else
                    target = QStringLiteral("xl/") + target;
                sheets.append(qMakePair(xml.attributes().value(QLatin1String("name")).toString(), target));
            }
        }
        if (xml.hasError())
            return false;
    }
    // Sheets are read in the workbook's order. Each is added before its cells are read, so a sheet
    // stopped by a bad reference stays in the book with the cells read so far and m_badReference
    // set, and loading goes on with the next sheet.
    for (const auto& [name, part] : sheets) {
        QByteArray data;
        if (!read(part, data, true))
            return false;
        SpreadsheetSheet* sheet = AddSheet(name);
        QXmlStreamReader xml(data);
        int nextRow = 0;
        // Keeps up to 40 characters of the offending reference and its row, -1 when the row itself
        // is bad.
        auto bad = [&](QStringView ref, int row) {
            sheet->m_badReference = ref.left(40).toString();
            sheet->m_badReferenceRow = row;
        };
        while (!xml.atEnd() && sheet->m_badReference.isEmpty()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != u"row")
                continue;
            // Without r a row follows the previous one; with r it must be a number from 1 to
            // kMaxRows.
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            int row = nextRow;
            if (!r.isEmpty()) {
                bool numberOk = false;
                const int n = r.toInt(&numberOk);
                if (!numberOk || n < 1 || n > kMaxRows) {
                    bad(r, -1);
                    break;
                }
                row = n - 1;
            }
            // Reached when rows without r run past the last allowed row.
            if (row >= kMaxRows) {
                bad(QString::number(qint64(row) + 1), -1);
                break;
            }
            nextRow = row + 1;
            int nextCol = 0;
            while (xml.readNextStartElement()) {
                if (xml.name() != u"c") {
                    xml.skipCurrentElement();
                    continue;
                }
                // A cell without r takes the column after the previous cell of this row.
                int cr = row, cc = nextCol;
                const QStringView ref = xml.attributes().value(QLatin1String("r"));
                if (!ref.isEmpty() && !ParseCellName(ref, cr, cc)) {
                    bad(ref, row);
                    break;
                }
                // ParseCellName lets columns up to kMaxColumns - 1 through, so this catches a cell
                // without r after the last column.
                if (cc >= kMaxColumns) {
                    bad(ColumnName(cc), row);
                    break;
                }
                nextCol = cc + 1;
                const QString type = xml.attributes().value(QLatin1String("t")).toString();
                // A missing or non-numeric s reads as 0, the first cell format.
                const int style = xml.attributes().value(QLatin1String("s")).toInt();
                QString value;
                bool hasValue = false, hasFormula = false;
                QString inlineText;
                bool hasInline = false;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"v") {
                        value = xml.readElementText();
                        hasValue = true;
                    } else if (xml.name() == u"f") {
                        hasFormula = true;
                        xml.skipCurrentElement();
                    } else if (xml.name() == u"is") {
                        inlineText = ReadStringItem(xml);
                        hasInline = true;
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                // Cells that carry only formatting are skipped without being counted.
                if (!hasValue && !hasInline && !hasFormula)
                    continue;  // a formatted empty cell
                if (!CountCell())
                    return false;
                // Inline strings come first; then a formula without a stored value is
                // UnknownResult, and "s" picks a shared string, a bad index giving NotANumber.
                // "str", "e" and "d" keep their value as text; anything else, booleans included,
                // must parse as a stored number, which gets its style's padding, or becomes
                // NotANumber keeping 40 characters.
                if (type == u"inlineStr") {
                    if (hasInline)
                        sheet->WriteStr(cr, cc, inlineText);
                } else if (hasFormula && !hasValue) {
                    // Written by a tool that leaves the working out to the reader.
                    sheet->Put(cr, cc, SpreadsheetSheet::Cell{SpreadsheetSheet::Cell::UnknownResult, 0, {}, nullptr});
                } else if (type == u"s") {
                    bool indexOk = false;
                    const int index = value.toInt(&indexOk);
                    if (indexOk && index >= 0 && index < strings.size())
                        sheet->WriteStr(cr, cc, strings[index]);
                    else
                        sheet->Put(cr, cc, SpreadsheetSheet::Cell{SpreadsheetSheet::Cell::NotANumber, 0, {}, nullptr});
                } else if (type == u"str" || type == u"e" || type == u"d") {
                    sheet->WriteStr(cr, cc, value);
                } else {
                    double number = 0;
                    if (ParseStoredNumber(value, number)) {
                        sheet->WriteNum(cr, cc, number);
                        if (style >= 0 && size_t(style) < xfDigits.size())
                            sheet->SetMinDigits(cr, cc, xfDigits[size_t(style)]);
                    } else {
                        sheet->Put(
                            cr, cc,
                            SpreadsheetSheet::Cell{SpreadsheetSheet::Cell::NotANumber, 0, value.left(40), nullptr});
                    }
                }
            }
            // A row with no cells still extends m_lastRow.
            sheet->m_lastRow = std::max(sheet->m_lastRow, row + 1);
        }
        // An XML error in any sheet fails the whole load.
        if (xml.hasError())
            return false;
    }
    return true;
}
