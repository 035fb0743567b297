#pragma once
// The XML report file (report/korv37.xml): many named reports, each with
// its page, its columns over the fields of its statement and optionally an
// item "Subreport" holding a report of its own. A report becomes a
// ReportDocument, so it is laid out and drawn like a template report.
#include "reports/ReportEngine.h"

#include <QList>
#include <QString>
#include <memory>

struct XmlReportColumn {
    QString field;  // field name (without regard to case) or ordinal
    QString title;
    int width = 10;  // percent of the body width
    QString align;   // left, center, right
};

struct XmlReportLayout {
    QString name;
    QString heading;  // drawn at the top of every page
    int left = 100, right = 100, top = 100, bottom = 100;
    int header = 300, detail = 50, footer = 100;
    QString groupField;  // a change of its value gives a subtotal
    QList<XmlReportColumn> columns;
    std::shared_ptr<XmlReportLayout> subreport;  // the item "Subreport"
};

// Bounds far above the delivered file (12 KB, one level of sub-report):
// a file past them is refused, not read.
constexpr qint64 kXmlReportMaxBytes = 4 << 20;
constexpr int kXmlReportMaxDepth = 8;       // reports within reports
constexpr int kXmlReportMaxLength = 10000;  // a length of <page>, 0.1 mm
constexpr int kXmlReportMaxText = 254;      // a heading, title or field name

// Reads the named report from the file. False with a Thai message when the
// file cannot be read, is not well formed, is past a bound above or has no
// such report.
bool LoadXmlReport(const QString& path, const QString& name, XmlReportLayout* layout, QString* error);

// The template of a report over the fields of its statement, and the
// column it groups on (-1 none). False with a message when a column names
// a field the statement does not deliver.
bool BuildXmlTemplate(const XmlReportLayout& layout, const QStringList& fieldNames, ReportTemplate* tpl,
                      int* groupColumn, QString* error);
// Rows read before the first page shows; the report window reads the rest.
constexpr int kXmlReportFirstRows = 2000;
// The report over a statement on a connection of its own, made from the
// connection string with the database user and password, with its first
// kXmlReportFirstRows rows read; the connection stays open until the last
// row is read. Throws DbError; false with a message otherwise.
bool RunXmlReport(const XmlReportLayout& layout, const QString& connectionString, const QString& user,
                  const QString& password, const QString& sql, ReportDocument* doc, QString* error);
