#include "reports/XmlReportFile.h"

#include "core/App.h"
#include "core/DataAccess.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

int IntAttr(const QXmlStreamAttributes& a, const char* name, int def)
{
    bool ok = false;
    const int v = a.value(QLatin1String(name)).toInt(&ok);
    return ok ? v : def;
}

// Reads one <report> element, the reader standing on its start.
void ReadReport(QXmlStreamReader& xml, XmlReportLayout* layout)
{
    const QXmlStreamAttributes a = xml.attributes();
    layout->name = a.value(QLatin1String("name")).toString();
    layout->heading = a.value(QLatin1String("heading")).toString();
    layout->groupField = a.value(QLatin1String("group")).toString();
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes e = xml.attributes();
        if (xml.name() == u"page") {
            layout->left = IntAttr(e, "left", layout->left);
            layout->right = IntAttr(e, "right", layout->right);
            layout->top = IntAttr(e, "top", layout->top);
            layout->bottom = IntAttr(e, "bottom", layout->bottom);
            layout->header = IntAttr(e, "header", layout->header);
            layout->detail = IntAttr(e, "detail", layout->detail);
            layout->footer = IntAttr(e, "footer", layout->footer);
            xml.skipCurrentElement();
        } else if (xml.name() == u"column") {
            XmlReportColumn c;
            c.field = e.value(QLatin1String("field")).toString();
            c.title = e.value(QLatin1String("title")).toString();
            c.width = IntAttr(e, "width", 10);
            c.align = e.value(QLatin1String("align")).toString();
            layout->columns.append(c);
            xml.skipCurrentElement();
        } else if (xml.name() == u"item" && e.value(QLatin1String("name")) == u"Subreport") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"report") {
                    layout->subreport = std::make_shared<XmlReportLayout>();
                    ReadReport(xml, layout->subreport.get());
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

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
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement() && xml.name() == u"reports") {
        while (xml.readNextStartElement()) {
            if (xml.name() == u"report" && xml.attributes().value(QLatin1String("name")) == name) {
                ReadReport(xml, layout);
                if (xml.hasError())
                    break;
                return true;
            }
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        *error = QStringLiteral("แฟ้มรายงาน %1 เสียหาย (บรรทัด %2: %3)").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    else
        *error = QStringLiteral("ไม่พบรายงาน %1 ในแฟ้ม %2").arg(name, path);
    return false;
}

bool BuildXmlTemplate(const XmlReportLayout& layout, const QStringList& fieldNames, ReportTemplate* tpl, int* groupColumn,
                      QString* error)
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
    const QFont heading = ReportFormat::MakeFont(QStringLiteral("Garuda"), QStringLiteral("55"), QStringLiteral("1"), {});
    const QFont small = ReportFormat::MakeFont(QStringLiteral("Loma"), QStringLiteral("30"), {}, {});
    const QFont cell = ReportFormat::MakeFont(QStringLiteral("Loma"), QStringLiteral("32"), {}, {});
    // The heading may not hold a comma: the text line splits at commas.
    QString title = layout.heading;
    title.replace(u',', u' ');
    t.headerTexts.append({title + QStringLiteral(",0,%1,0,%2,37").arg(layout.top + 10).arg(layout.top + 80), heading});
    t.headerTexts.append({QStringLiteral("พิมพ์วันที่ <now>,0,%1,0,%2,38").arg(layout.top + 150).arg(layout.top + 200), small});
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

bool RunXmlReport(const XmlReportLayout& layout, const QString& connectionString, const QString& sql, ReportDocument* doc,
                  QString* error)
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
    reading->connection.Open(connectionString, theApp.DatabaseUser(), theApp.DatabasePassword());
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
