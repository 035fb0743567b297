/*
 * Lays out report rows as printable pages. ReportDocument takes a template and checks it against
 * the page size, which fixes how many rows fit on a page. It then fills m_rows from a row source,
 * a statement on the connection, a list of rows or a callback, adding group subtotals on the
 * callback path. Reading can stop after some rows, keeping its state in m_pass, and go on through
 * ReadMoreRows, with the page count recounted after each read. LayoutPage turns one page into text
 * and line items; PageText joins them into plain text, DrawPage paints them scaled to a target,
 * and ExportPdf writes every page to a PDF.
 */
#include "reports/ReportEngine.h"

#include "core/DataAccess.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace ReportFormat;

QString FormatReportNumber(double x)
{
    QString sign;
    // Negative zero compares equal to zero and so gets no sign.
    if (!(x >= 0)) {
        sign = QStringLiteral("-");
        x = -x;
    }
    const QString text = QString::asprintf("%0.2f", x);
    QString decimals;
    // The point and both digits stay unless they are "00", so 12.5 shows ".50".
    if (!text.endsWith(QLatin1String("00")))
        decimals = text.right(3);
    QString whole = text.left(text.size() - 3);
    // Commas go in from the right every three digits, stopping before position 0 so none leads:
    // "123456" becomes "123,456".
    for (int pos = whole.size() - 3; pos > 0; pos -= 3)
        whole.insert(pos, u',');
    return sign + whole + decimals;
}

namespace {
// The value types the engine counts as numbers.
bool IsNumeric(const QVariant& v)
{
    // Only these types count, so 64-bit integers (what ReportValue gives for Int64 fields) and
    // booleans are not numbers here: WriteRow blanks them and ReadPass adds nothing of them to the
    // sums.
    switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}
}  // namespace

QString FormatReportCell(const QVariant& value)
{
    // Text is cut to kMaxText characters. Anything that is neither text nor a counted number, null
    // included, shows as empty.
    if (value.typeId() == QMetaType::QString)
        return value.toString().left(ReportTemplate::kMaxText);
    if (IsNumeric(value))
        return FormatReportNumber(value.toDouble());
    return QString();
}

QString FormatOpeningTime(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Day/month/year - hour:minute, each part zero-padded, with the year moved forward by 543 to
    // the Thai Buddhist-era count.
    return QString::asprintf("%02d/%02d/%04d - %02d:%02d", d.day(), d.month(), d.year() + 543, t.hour(), t.minute());
}

// The small integer kinds become int, Int64 a 64-bit integer and Null an invalid QVariant; other
// kinds keep their stored value.
QVariant ReportValue(const FieldValue& f)
{
    switch (f.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::UInt8:
        return QVariant(f.value.toInt());
    case FieldType::Float:
        return QVariant(f.value.toFloat());
    case FieldType::Double:
        return QVariant(f.value.toDouble());
    case FieldType::Text:
        return QVariant(f.value.toString());
    case FieldType::Int64:
        return QVariant(f.value.toLongLong());
    case FieldType::Null:
        return QVariant();
    default:
        return f.value;
    }
}

ReportDocument::ReportDocument()
{
    // Stamped once, so <now> shows when the document was made, not when a page is drawn.
    SetOpeningTime(QDateTime::currentDateTime());
}

ReportDocument::~ReportDocument() = default;

// Check and every layout read this size, so a template checked before the size is set is measured
// against the old height.
void ReportDocument::SetPageSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void ReportDocument::SetRowSource(std::unique_ptr<ReportRowSource> source)
{
    // When a source is set, RunDataPass reads it in place of the statement.
    m_source = std::move(source);
}

// The whole data pass runs inside UseTemplate, so a database failure can throw from here.
bool ReportDocument::LoadTemplate(const QString& path, QString* error)
{
    ReportTemplate tpl;
    if (!LoadReportTemplate(path, &tpl, error))
        return false;
    return UseTemplate(tpl, error);
}

bool ReportDocument::Check(QString* error)
{
    // Cleared first, so any failed check leaves LayoutPage empty.
    m_loaded = false;
    if (!m_template.problem.isEmpty()) {
        if (error)
            *error = m_template.problem;
        return false;
    }
    // 64 bits hold every sum of 32-bit lengths.
    const qint64 body =
        qint64(m_height) - m_template.top - m_template.bottom - m_template.headerHeight - m_template.footerHeight;
    // A detail row needs a positive height and must fit at least once in the body.
    if (m_template.detailHeight <= 0 || body < m_template.detailHeight) {
        if (error)
            *error = QStringLiteral("แบบรายงานใช้ไม่ได้: ความสูงของแถวรายการต้องมากกว่า 0 และไม่เกินพื้นที่ของหน้า");
        return false;
    }
    // More rows a page than a report can have is one page for all of them.
    m_rowsPerPage = int(std::min<qint64>(body / m_template.detailHeight, std::numeric_limits<int>::max()));
    m_loaded = true;
    return true;
}

bool ReportDocument::UseTemplate(const ReportTemplate& tpl, QString* error)
{
    m_template = tpl;
    if (!Check(error))
        return false;
    try {
        RunDataPass();
    } catch (const DbError&) {
        // The report stays usable with the rows read before the failure.
        CountPages();
        throw;
    }
    return FinishPass(error);
}

bool ReportDocument::UseTemplate(const ReportTemplate& tpl, const QList<QVariantList>& rows, QString* error)
{
    m_template = tpl;
    if (!Check(error))
        return false;
    m_rows.clear();
    m_previousFirst.clear();
    // Each column takes the value at its field ordinal in every given row; an ordinal outside that
    // row gives a null cell.
    std::vector<int> ordinals;
    for (const ReportColumn& c : m_template.columns)
        ordinals.push_back(ReadNumber(c.fieldOrdinal));
    qsizetype next = 0;
    // Going through AddRows gives these rows the same grouping and subtotals as a statement.
    AddRows([&](ReportRowBuffer& buffer) {
        if (next >= rows.size())
            return false;
        const QVariantList& values = rows[next++];
        for (size_t i = 0; i < ordinals.size(); ++i)
            buffer[i] = ordinals[i] >= 0 && ordinals[i] < values.size() ? values[ordinals[i]] : QVariant();
        return true;
    });
    return FinishPass(error);
}

bool ReportDocument::UseTemplate(const ReportTemplate& tpl, const std::function<bool(ReportRowBuffer&)>& next,
                                 QString* error)
{
    return UseTemplate(tpl, next, -1, error);
}

bool ReportDocument::UseTemplate(const ReportTemplate& tpl, std::function<bool(ReportRowBuffer&)> next, int firstRows,
                                 QString* error)
{
    m_template = tpl;
    if (!Check(error))
        return false;
    m_rows.clear();
    m_previousFirst.clear();
    StartPass(std::move(next));
    const bool grouped = m_groupColumn >= 0 && m_groupColumn < int(m_template.columns.size());
    // A grouped report, or a negative firstRows, is read to the end now. Otherwise at least one
    // row is read (0 reads 1) and the rest wait in the pass for ReadMoreRows.
    ReadPass(grouped || firstRows < 0 ? -1 : std::max(1, firstRows));
    return FinishPass(error);
}

bool ReportDocument::FinishPass(QString* error)
{
    // Success only updates the page count. A pass error is handed over once and cleared, the rows
    // are dropped and m_loaded is reset, so layout shows nothing.
    if (m_passError.isEmpty()) {
        CountPages();
        return true;
    }
    if (error)
        *error = m_passError;
    m_passError.clear();
    m_rows.clear();
    m_loaded = false;
    return false;
}

void ReportDocument::CountPages()
{
    m_pageCount = 1;
    if (!m_rows.isEmpty())
        m_pageCount = int((qint64(m_rows.size()) + m_rowsPerPage - 1) / m_rowsPerPage);
}

// Raw values are stored; formatting waits for Row.
void ReportDocument::WriteRow(const ReportRowBuffer& row)
{
    QVariantList cells;
    const int n = int(m_template.columns.size());
    cells.reserve(n);
    for (int i = 0; i < n; ++i) {
        // A text that repeats in the first column shows on its first row only.
        if (i == 0 && row[0].typeId() == QMetaType::QString) {
            const QString text = FormatReportCell(row[0]);
            // The formatted, cut text is compared, so "A", "A", "B" show as "A", "", "B". Subtotal
            // rows leave m_previousFirst alone, so a name repeated just after a subtotal stays
            // blank.
            cells.append(text == m_previousFirst ? QString() : text);
            m_previousFirst = text;
            continue;
        }
        // Nulls, dates, 64-bit integers and other types are stored as null and show empty.
        const bool kept = IsNumeric(row[i]) || row[i].typeId() == QMetaType::QString;
        cells.append(kept ? row[i] : QVariant());
    }
    m_rows.append(cells);
}

// Cells are formatted on each call; i must index an existing row.
QStringList ReportDocument::Row(int i) const
{
    QStringList texts;
    for (const QVariant& v : m_rows[i])
        texts.append(FormatReportCell(v));
    return texts;
}

// row is the buffer in hand when a group ends, either the first row of the next group or whatever
// the callback left after its last read, so it decides which columns count as text and stay blank.
void ReportDocument::WriteSubtotal(const ReportRowBuffer& row,
                                   const std::array<double, ReportTemplate::kMaxEntries>& sums)
{
    QVariantList cells;
    for (int i = 0; i < m_template.columns.size(); ++i) {
        if (i == 0)
            cells.append(QStringLiteral("รวม"));
        else if (row[i].typeId() == QMetaType::QString)
            cells.append(QString());
        else
            cells.append(QString::asprintf("%0.2f", sums[i]));
    }
    m_rows.append(cells);
}

void ReportDocument::RunDataPass()
{
    // A row source writes each row straight through WriteRow, not AddRows, so its rows get no
    // grouping or subtotals.
    m_rows.clear();
    m_previousFirst.clear();
    ReportRowBuffer buffer;
    if (m_source) {
        try {
            // If Open fails or First finds nothing, there are no rows, and the source is still
            // closed.
            if (m_source->Open() && m_source->First(buffer)) {
                do {
                    WriteRow(buffer);
                } while (m_source->Next(buffer));
            }
        } catch (...) {
            // The source is closed whatever happened; its first failure is
            // the one the caller hears of.
            try {
                m_source->Close();
            } catch (...) {
            }
            throw;
        }
        m_source->Close();
    } else {
        RunStatement();
    }
}

void ReportDocument::RunStatement()
{
    if (m_sql.isEmpty()) {
        // An empty statement still runs an empty pass, so a grouped report gets its one closing
        // subtotal row.
        AddRows([](ReportRowBuffer&) { return false; });
        return;
    }
    std::vector<int> ordinals;
    for (const ReportColumn& c : m_template.columns)
        ordinals.push_back(ReadNumber(c.fieldOrdinal));
    // A rejected statement leaves the report without rows, totals included.
    Recordset rs;
    rs.Open(m_sql, m_connection, CursorType::ForwardOnly);
    // AddRows reads to the end before Close, so the callback never outlives the open recordset it
    // refers to.
    AddRows(RecordsetRows(rs, ordinals));
    rs.Close();
}

// What a read needs to stop and go on later: the callback, one buffer reused for every row,
// running sums per column for the current group, and the last group value, -1 before any row.
struct ReportDocument::Pass {
    std::function<bool(ReportRowBuffer&)> next;
    ReportRowBuffer buffer;
    std::array<double, ReportTemplate::kMaxEntries> sums{};
    int previousGroup = -1;
};

void ReportDocument::AddRows(const std::function<bool(ReportRowBuffer&)>& next)
{
    StartPass(next);
    ReadPass(-1);
}

void ReportDocument::StartPass(std::function<bool(ReportRowBuffer&)> next)
{
    // A pass still running is replaced and its unread rows are lost.
    m_pass = std::make_unique<Pass>();
    m_pass->next = std::move(next);
}

void ReportDocument::ReadPass(int limit)
{
    if (!m_pass)
        return;
    Pass& p = *m_pass;
    ReportRowBuffer& buffer = p.buffer;
    const int n = int(m_template.columns.size());
    const bool grouped = m_groupColumn >= 0 && m_groupColumn < n;
    try {
        // A negative limit reads until the callback reports no more rows.
        for (int read = 0; limit < 0 || read < limit; ++read) {
            if (!p.next(buffer)) {
                // At the end of the data a grouped report gets its closing subtotal, and the pass
                // is dropped so later calls return at once.
                if (grouped)
                    WriteSubtotal(buffer, p.sums);
                m_pass.reset();
                return;
            }
            if (grouped) {
                // The group value stays in the row as a whole number, rounded to
                // the nearest with halves to even as every whole-number reading does.
                const QVariant& cell = buffer[m_groupColumn];
                bool isNumber = false;
                double value = 0;
                // Text is parsed as a number; 64-bit integers are accepted here even though
                // IsNumeric leaves them out.
                if (cell.typeId() == QMetaType::QString)
                    value = cell.toString().toDouble(&isNumber);
                else if (IsNumeric(cell) || cell.typeId() == QMetaType::LongLong)
                    value = cell.toDouble(&isNumber);
                if (!isNumber || !std::isfinite(value)) {
                    // Rows cannot be grouped on a text that is no number, nor on
                    // an empty value (NULL): it is no slip of group 0.
                    const QString shown = cell.isNull() ? QStringLiteral("(ว่าง)") : cell.toString();
                    m_passError = QStringLiteral("แบ่งกลุ่มรายงานไม่ได้: \"%1\" ไม่ใช่ตัวเลข").arg(shown.left(40));
                    m_pass.reset();
                    return;
                }
                // "2.5" becomes 2 and "3.5" becomes 4; a value past the int range, such as 1e12,
                // is held at the int maximum.
                const int group = int(std::clamp(std::nearbyint(value), double(std::numeric_limits<int>::min()),
                                                 double(std::numeric_limits<int>::max())));
                buffer[m_groupColumn] = group;
                // The subtotal goes in before the first row of the new group and the sums restart;
                // the very first row only records its group.
                if (group != p.previousGroup && p.previousGroup != -1) {
                    WriteSubtotal(buffer, p.sums);
                    p.sums.fill(0);
                }
                p.previousGroup = group;
            }
            WriteRow(buffer);
            // Only counted numbers add to the sums, and that includes the rounded group value just
            // stored as an int.
            for (int i = 0; i < n; ++i)
                if (IsNumeric(buffer[i]))
                    p.sums[i] += buffer[i].toDouble();
        }
    } catch (...) {
        // After a failure the pass is dropped, so no later read resumes part-way through.
        m_pass.reset();
        throw;
    }
}

bool ReportDocument::ReadMoreRows(int rows)
{
    try {
        ReadPass(rows);
    } catch (...) {
        // Pages are recounted even when the read throws, so the rows read before it still lay out.
        CountPages();
        throw;
    }
    CountPages();
    return !AllRowsRead();
}

std::function<bool(ReportRowBuffer&)> RecordsetRows(Recordset& rs, std::vector<int> ordinals)
{
    const int fields = rs.FieldCount();
    // The flag is shared, so every copy of the callback agrees on whether the first record was
    // used.
    auto started = std::make_shared<bool>(false);
    return [&rs, ordinals = std::move(ordinals), fields, started](ReportRowBuffer& buffer) {
        // The first call reads the current record; each later call moves on first.
        if (*started)
            rs.MoveNext();
        *started = true;
        // At the end the buffer is left as it was, so a closing subtotal sees the last row.
        if (rs.IsEOF())
            return false;
        for (size_t i = 0; i < ordinals.size(); ++i)
            buffer[i] = ordinals[i] >= 0 && ordinals[i] < fields ? ReportValue(rs.Field(ordinals[i])) : QVariant();
        return true;
    };
}

qint64 ReportDocument::ColumnWidth(int i) const
{
    // The integer part of width / 100 of the body, taken in two steps so
    // that no 32-bit width times a body of three 32-bit lengths overflows.
    const qint64 body = qint64(m_width) - m_template.left - m_template.right;
    const qint64 width = m_template.columns[i].width;
    // Width 25 with a body of 2000 gives 0 * 2000 + 25 * 2000 / 100 = 500; width 150 gives 1 *
    // 2000 + 50 * 2000 / 100 = 3000.
    return width / 100 * body + width % 100 * body / 100;
}

qint64 ReportDocument::ColumnLeft(int i) const
{
    qint64 x = m_template.left;
    // Each call adds up every column before i.
    for (int k = 0; k < i; ++k)
        x += ColumnWidth(k);
    return x;
}

namespace {
// The box between two corners given by the template (right and bottom
// excluded, as the template means them).
QRectF Between(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    // Between(10, 20, 110, 60) is 100 wide and 40 high; equal tops and bottoms give the flat boxes
    // used for lines.
    return QRectF(double(left), double(top), double(right - left), double(bottom - top));
}
}  // namespace

void ReportDocument::AddTexts(QList<ReportPageItem>& items, const QList<ReportTextLine>& lines, int page,
                              qint64 originX, qint64 originY, bool header, bool record) const
{
    const ReportTemplate& t = m_template;
    // A line of fewer than six fields draws with the place and format of
    // the line before it in the same band.
    QStringList fields(10);
    for (const ReportTextLine& line : lines) {
        // Fields in order: text, left, top, right, bottom, format, so a text can hold no comma.
        // After a full line, a line of text alone such as "Page <curpage>" takes that line's place
        // and format.
        const QStringList f = line.value.split(u',');
        for (int k = 0; k < 10; ++k) {
            if (k < f.size())
                fields[k] = f[k];
            else if (k == 0 || f.size() >= 6)
                fields[k].clear();
        }
        QString text = fields[0];
        // Placeholders are filled for each page; <udv> is replaced only in the header and stays as
        // written elsewhere.
        text.replace(QLatin1String("<now>"), m_openingTime);
        text.replace(QLatin1String("<curpage>"), QString::number(page));
        text.replace(QLatin1String("<pagecount>"), QString::number(m_pageCount));
        if (header)
            text.replace(QLatin1String("<udv>"), m_headerText);
        const qint64 left = ReadNumber(fields[1]);
        const qint64 top = ReadNumber(fields[2]);
        const qint64 right = ReadNumber(fields[3]);
        const qint64 bottom = ReadNumber(fields[4]);
        QRectF r;
        if (record) {
            // Record texts measure all four sides from the origin, with no defaults for zero.
            r = Between(originX + left, originY + top, originX + right, originY + bottom);
        } else {
            // Left 0 is the left margin, right 0 the right one; a top or
            // bottom of 0 is the band's top edge (header, footer) and the
            // band's lower edge (header) or B below its top (footer).
            const qint64 l = left == 0 ? t.left : left;
            const qint64 rr = right == 0 ? qint64(m_width) - t.right : right;
            qint64 tp, bt;
            if (header) {
                tp = top == 0 ? t.top : top;
                bt = bottom == 0 ? qint64(t.top) + t.headerHeight : bottom;
            } else {
                tp = originY + top;
                bt = bottom == 0 ? originY + t.bottom : originY + bottom;
            }
            r = Between(l, tp, rr, bt);
        }
        // The sixth field gives the alignment format.
        items.append({ReportPageItem::Text, r, text, ReadNumber(fields[5]), line.font});
    }
}

QList<ReportPageItem> ReportDocument::LayoutPage(int page) const
{
    const ReportTemplate& t = m_template;
    QList<ReportPageItem> items;
    // A document that failed its check gives no items at all, not even the rules.
    if (!m_loaded)
        return items;
    AddTexts(items, t.headerTexts, page, 0, 0, true, false);
    const qint64 bodyTop = qint64(t.top) + t.headerHeight;
    const qint64 right = qint64(m_width) - t.right;
    // Two rules, 18 and 10 units above the top of the body.
    for (int dy : {18, 10})
        items.append({ReportPageItem::Line, Between(t.left, bodyTop - dy, right, bodyTop - dy), QString(), 0, QFont()});
    const int n = int(t.columns.size());
    if (!t.formMode) {
        // Titles fill a band as high as the title font's pixel size plus 40, ending at the top of
        // the body.
        const int h = t.titleFont.pixelSize();
        for (int i = 0; i < n; ++i)
            items.append(
                {ReportPageItem::Text,
                 QRectF(double(ColumnLeft(i)), double(bodyTop - h - 40), double(ColumnWidth(i)), double(h + 40)),
                 t.columns[i].title, t.columns[i].format, t.titleFont});
    }
    // Pages count from 1: page 2 at 47 rows a page shows rows 47 to 93, and the last page stops at
    // the row count.
    const qint64 first = qint64(page - 1) * m_rowsPerPage;
    const qint64 last = std::min<qint64>(m_rows.size(), first + m_rowsPerPage);
    for (qint64 r = first; r < last; ++r) {
        const QStringList cells = Row(int(r));
        const qint64 j = r - first;
        if (!t.formMode) {
            for (int i = 0; i < n; ++i)
                items.append({ReportPageItem::Text,
                              QRectF(double(ColumnLeft(i)), double(bodyTop + j * t.detailHeight),
                                     double(ColumnWidth(i)), double(t.detailHeight)),
                              cells.value(i), t.columns[i].format, t.columns[i].font});
        } else {
            // Every record of a page is drawn at the same place.
            AddTexts(items, t.recordTexts, page, t.left, bodyTop, false, true);
            for (int i = 0; i < n; ++i) {
                const ReportColumn& c = t.columns[i];
                items.append(
                    {ReportPageItem::Text,
                     Between(qint64(t.left) + c.left, bodyTop + c.top, qint64(t.left) + c.right, bodyTop + c.bottom),
                     cells.value(i), c.format, c.font});
            }
        }
    }
    // The footer band sits footerHeight above the bottom margin; its rule and texts are placed
    // from that edge.
    const qint64 footerTop = qint64(m_height) - t.bottom - t.footerHeight;
    items.append({ReportPageItem::Line, Between(t.left, footerTop, right, footerTop), QString(), 0, QFont()});
    AddTexts(items, t.footerTexts, page, 0, footerTop, false, false);
    return items;
}

QString ReportDocument::PageText(int page) const
{
    // Text items grouped by their top edge, left to right.
    std::map<double, std::map<double, QString>> lines;
    for (const ReportPageItem& item : LayoutPage(page)) {
        // A column of no width shows nothing.
        if (item.kind != ReportPageItem::Text || item.text.isEmpty() || item.rect.width() <= 0)
            continue;
        // Tops and lefts are exact doubles, so texts only share a line when their tops are equal;
        // texts with the same top-left corner are joined by a space.
        QString& cell = lines[item.rect.top()][item.rect.left()];
        cell = cell.isEmpty() ? item.text : cell + u' ' + item.text;
    }
    QStringList out;
    for (const auto& [y, cells] : lines) {
        QStringList texts;
        for (const auto& [x, text] : cells)
            texts.append(text);
        out.append(texts.join(u'\t'));
    }
    // Lines run top to bottom, with their cells in left-to-right order, split by tabs.
    return out.join(u'\n');
}

void ReportDocument::DrawPage(QPainter& painter, int page, const QRectF& target) const
{
    painter.save();
    // One scale for both axes keeps the sheet's shape: a 2100 x 2970 sheet in a 1050 x 1050 target
    // scales by min(0.5, 0.354) = 0.354.
    const double scale = std::min(target.width() / m_width, target.height() / m_height);
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    const QRectF sheet(0, 0, m_width, m_height);
    painter.setClipRect(sheet);
    painter.setPen(QPen(Qt::black, 2));
    // What lies this far off the sheet cannot show; nearer, it is drawn
    // within it, so no length past what a painter takes reaches one.
    const QRectF reach = sheet.adjusted(-m_height, -m_height, m_height, m_height);
    for (const ReportPageItem& item : LayoutPage(page)) {
        const QRectF r = item.rect.normalized();
        if (item.kind == ReportPageItem::Line) {
            // Line items are horizontal, so only their height and side-to-side overlap with the
            // sheet are checked, and their ends are held to the reach.
            if (r.top() < 0 || r.top() > m_height || r.right() < 0 || r.left() > m_width)
                continue;
            painter.drawLine(QPointF(std::max(r.left(), reach.left()), r.top()),
                             QPointF(std::min(r.right(), reach.right()), r.top()));
            continue;
        }
        if (item.text.isEmpty() || r.right() < reach.left() || r.left() > reach.right() || r.bottom() < reach.top()
            || r.top() > reach.bottom())
            continue;
        // The box is cut to the reach before drawing.
        const QRectF box = r.intersected(reach);
        painter.save();
        // A text keeps to its box across (columns stay apart, a column of no
        // width shows nothing) but not up and down: Thai marks stacked over
        // a vowel and tails below the line reach past a box of the text's
        // own size, and cutting them changes the word.
        const int flags = ToQtFlags(item.format);
        if (!(flags & Qt::TextDontClip))
            painter.setClipRect(QRectF(box.left(), reach.top(), box.width(), reach.height()), Qt::IntersectClip);
        painter.setFont(item.font);
        // No clipping is always passed to drawText, because any clip has already been set on the
        // painter.
        painter.drawText(box, flags | Qt::TextDontClip, item.text);
        painter.restore();
    }
    painter.restore();
}

// Width and height are tenths of a millimetre: 2100 x 2970 gives a 210 x 297 mm page.
bool WriteReportPdf(const QString& path, int width, int height, int pages,
                    const std::function<void(QPainter&, int, const QRectF&)>& draw, QString* error)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QSizeF(width / 10.0, height / 10.0), QPageSize::Millimeter));
    // With no margins, the device rect passed to draw covers the whole page, and DrawPage scales
    // the sheet to it.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    // If the file cannot be opened for painting, nothing is drawn and the error names the path.
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("ไม่สามารถสร้างแฟ้ม %1 ได้").arg(path);
        return false;
    }
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        draw(painter, page, QRectF(0, 0, writer.width(), writer.height()));
    }
    painter.end();
    return true;
}

bool ReportDocument::ExportPdf(const QString& path, QString* error)
{
    // The remaining rows are read first, so the page count covers every row; a source failure
    // throws from here.
    ReadMoreRows();
    return WriteReportPdf(
        path, m_width, m_height, m_pageCount,
        [this](QPainter& painter, int page, const QRectF& target) { DrawPage(painter, page, target); }, error);
}
