#include "reports/XmlReportFile.h"

#include "core/DataAccess.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Reads one report; the first value that cannot be used ends the reading
// with its reason.
class ReportReader {
public:
    ReportReader(QXmlStreamReader& xml, const QString& path) : m_xml(xml), m_path(path) {}
    const QString& Problem() const { return m_problem; }

    // Reads one <report> element, the reader standing on its start.
    bool Read(XmlReportLayout* layout, int depth)
    {
        if (depth > kXmlReportMaxDepth)
            return Refuse(QStringLiteral("รายงานย่อยซ้อนกันเกิน %1 ชั้น").arg(kXmlReportMaxDepth));
        const QXmlStreamAttributes a = m_xml.attributes();
        if (!Text(a, "name", &layout->name) || !Text(a, "heading", &layout->heading)
            || !Text(a, "group", &layout->groupField))
            return false;
        while (m_xml.readNextStartElement()) {
            const QXmlStreamAttributes e = m_xml.attributes();
            if (m_xml.name() == u"page") {
                if (!Number(e, "left", kXmlReportMaxLength, &layout->left)
                    || !Number(e, "right", kXmlReportMaxLength, &layout->right)
                    || !Number(e, "top", kXmlReportMaxLength, &layout->top)
                    || !Number(e, "bottom", kXmlReportMaxLength, &layout->bottom)
                    || !Number(e, "header", kXmlReportMaxLength, &layout->header)
                    || !Number(e, "detail", kXmlReportMaxLength, &layout->detail)
                    || !Number(e, "footer", kXmlReportMaxLength, &layout->footer))
                    return false;
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == u"column") {
                XmlReportColumn c;
                if (!Text(e, "field", &c.field) || !Text(e, "title", &c.title) || !Number(e, "width", 100, &c.width)
                    || !Text(e, "align", &c.align))
                    return false;
                if (layout->columns.size() < ReportTemplate::kMaxEntries)
                    layout->columns.append(c);
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == u"item" && e.value(QLatin1String("name")) == u"Subreport") {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"report") {
                        layout->subreport = std::make_shared<XmlReportLayout>();
                        if (!Read(layout->subreport.get(), depth + 1))
                            return false;
                    } else {
                        m_xml.skipCurrentElement();
                    }
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        return true;
    }

private:
    bool Refuse(const QString& why)
    {
        m_problem = QStringLiteral("แฟ้มรายงาน %1 ใช้ไม่ได้ (บรรทัด %2): %3").arg(m_path).arg(m_xml.lineNumber()).arg(why);
        return false;
    }
    bool Text(const QXmlStreamAttributes& a, const char* name, QString* value)
    {
        const auto v = a.value(QLatin1String(name));
        if (v.size() > kXmlReportMaxText)
            return Refuse(QStringLiteral("ค่า %1 ยาวเกิน %2 ตัวอักษร").arg(QLatin1String(name)).arg(kXmlReportMaxText));
        *value = v.toString();
        return true;
    }
    // A whole number from 0 to max; a missing attribute keeps its default.
    bool Number(const QXmlStreamAttributes& a, const char* name, int max, int* value)
    {
        if (!a.hasAttribute(QLatin1String(name)))
            return true;
        const QString text = a.value(QLatin1String(name)).toString();
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok || v < 0 || v > max)
            return Refuse(QStringLiteral("ค่า %1=\"%2\" ต้องเป็นเลขจำนวนเต็มตั้งแต่ 0 ถึง %3")
                              .arg(QLatin1String(name), text.left(40))
                              .arg(max));
        *value = int(v);
        return true;
    }

    QXmlStreamReader& m_xml;
    QString m_path;
    QString m_problem;
};

int FormatOf(const QString& align)
{
    // Single line, vertically centred; left, centred or right.
    if (align == u"right")
        return 2 | 4 | 32;
    if (align == u"center")
        return 1 | 4 | 32;
    return 4 | 32;
}

}  // namespace

bool LoadXmlReport(const QString& path, const QString& name, XmlReportLayout* layout, QString* error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("ไม่พบแฟ้มรายงาน %1").arg(path);
        return false;
    }
    // Read no further than the bound, whatever size the file claims.
    const QByteArray bytes = file.read(kXmlReportMaxBytes + 1);
    if (bytes.size() > kXmlReportMaxBytes) {
        *error = QStringLiteral("แฟ้มรายงาน %1 ใหญ่เกิน %2 ไบต์ จึงไม่ได้อ่าน").arg(path).arg(kXmlReportMaxBytes);
        return false;
    }
    QXmlStreamReader xml(bytes);
    if (xml.readNextStartElement() && xml.name() == u"reports") {
        while (xml.readNextStartElement()) {
            if (xml.name() == u"report" && xml.attributes().value(QLatin1String("name")) == name) {
                ReportReader reader(xml, path);
                if (!reader.Read(layout, 0)) {
                    *error = reader.Problem();
                    return false;
                }
                if (xml.hasError())
                    break;
                return true;
            }
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        *error =
            QStringLiteral("แฟ้มรายงาน %1 เสียหาย (บรรทัด %2: %3)").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    else
        *error = QStringLiteral("ไม่พบรายงาน %1 ในแฟ้ม %2").arg(name, path);
    return false;
}

bool BuildXmlTemplate(const XmlReportLayout& layout, const QStringList& fieldNames, ReportTemplate* tpl,
                      int* groupColumn, QString* error)
{
    ReportTemplate& t = *tpl;
    t = ReportTemplate();
    t.left = layout.left;
    t.right = layout.right;
    t.top = layout.top;
    t.bottom = layout.bottom;
    t.headerHeight = layout.header;
    t.detailHeight = layout.detail;
    t.footerHeight = layout.footer;
    t.hasTitleFont = true;
    t.titleFont = ReportFormat::MakeFont(QStringLiteral("Garuda"), QStringLiteral("32"), QStringLiteral("1"), {});
    const QFont heading =
        ReportFormat::MakeFont(QStringLiteral("Garuda"), QStringLiteral("55"), QStringLiteral("1"), {});
    const QFont small = ReportFormat::MakeFont(QStringLiteral("Loma"), QStringLiteral("30"), {}, {});
    const QFont cell = ReportFormat::MakeFont(QStringLiteral("Loma"), QStringLiteral("32"), {}, {});
    // The heading may not hold a comma: the text line splits at commas.
    QString title = layout.heading;
    title.replace(u',', u' ');
    // The heading's box is as tall as its font from ascent to descent (103
    // units for Garuda at 55), so marks over Thai vowels stay inside it.
    t.headerTexts.append({title + QStringLiteral(",0,%1,0,%2,37").arg(layout.top + 5).arg(layout.top + 110), heading});
    t.headerTexts.append(
        {QStringLiteral("พิมพ์วันที่ <now>,0,%1,0,%2,38").arg(layout.top + 150).arg(layout.top + 200), small});
    t.footerTexts.append({QStringLiteral("หน้า <curpage>/<pagecount>,0,20,0,80,38"), small});
    int group = -1;
    for (const XmlReportColumn& c : layout.columns) {
        int ordinal = -1;
        for (int i = 0; i < fieldNames.size(); ++i)
            if (fieldNames[i].compare(c.field, Qt::CaseInsensitive) == 0)
                ordinal = i;
        bool numeric = false;
        if (ordinal < 0) {
            ordinal = c.field.toInt(&numeric);
            if (!numeric || ordinal < 0 || ordinal >= fieldNames.size()) {
                *error = QStringLiteral("รายงาน %1: ไม่มีข้อมูล %2").arg(layout.name, c.field);
                return false;
            }
        }
        if (t.columns.size() >= ReportTemplate::kMaxEntries)
            break;
        if (!layout.groupField.isEmpty() && c.field.compare(layout.groupField, Qt::CaseInsensitive) == 0)
            group = int(t.columns.size());
        ReportColumn col;
        col.fieldOrdinal = QString::number(ordinal);
        col.title = c.title;
        col.width = c.width;
        col.format = FormatOf(c.align);
        col.font = cell;
        t.columns.append(col);
    }
    *groupColumn = group;
    return true;
}

bool RunXmlReport(const XmlReportLayout& layout, const QString& connectionString, const QString& user,
                  const QString& password, const QString& sql, ReportDocument* doc, QString* error)
{
    // The statement's own connection stays open while the window reads
    // the rows after the first page; it closes after the last row.
    struct Reading {
        Connection connection;
        Recordset rs;
        std::function<bool(ReportRowBuffer&)> read;
        ~Reading() { rs.Close(); }
    };
    auto reading = std::make_shared<Reading>();
    reading->connection.Open(connectionString, user, password);
    Recordset& rs = reading->rs;
    rs.Open(sql, &reading->connection, CursorType::ForwardOnly);
    QStringList names;
    for (int i = 0; i < rs.FieldCount(); ++i)
        names.append(rs.FieldName(i));
    ReportTemplate tpl;
    int group = -1;
    if (!BuildXmlTemplate(layout, names, &tpl, &group, error))
        return false;
    std::vector<int> ordinals;
    for (const ReportColumn& c : tpl.columns)
        ordinals.push_back(c.fieldOrdinal.toInt());
    doc->SetGroupColumn(group);
    reading->read = RecordsetRows(rs, ordinals);
    // The rows go straight from the statement into the report.
    return doc->UseTemplate(
        tpl, [reading](ReportRowBuffer& row) { return reading->read(row); }, kXmlReportFirstRows, error);
}
