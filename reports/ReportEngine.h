#pragma once
// The report engine without windows: a template, the rows fetched once
// (from a statement on the connection it is given or from a row source),
// and the layout of each page in 0.1 mm. Screen, printer and PDF all draw a page
// through DrawPage, so they show the same page.
#include "reports/ReportTemplate.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <memory>
#include <vector>

class QPainter;
class Connection;
struct FieldValue;
#include <functional>

// One value per template column; a row source writes value i for column i
// (a double or a text).
using ReportRowBuffer = std::array<QVariant, ReportTemplate::kMaxEntries>;

// Hands the engine its rows one at a time (the data windows). Open, First
// and Next throw DbError when a query fails; Close is called in any case.
class ReportRowSource {
public:
    virtual ~ReportRowSource() = default;
    virtual bool Open() = 0;                       // true when there are rows
    virtual bool First(ReportRowBuffer& row) = 0;  // true when a row was filled
    virtual bool Next(ReportRowBuffer& row) = 0;   // false at the end
    virtual void Close() = 0;
};

// The text of a number in a report: thousands separators, two decimals
// unless they are ".00" ("1,234,567.50", "1,000", "-0").
QString FormatReportNumber(double x);
// The cell text of a value by its type; 64-bit whole numbers, dates,
// null and the rest give an empty text.
QString FormatReportCell(const QVariant& value);
// A database value as the engine keeps it (whole numbers, reals, texts).
QVariant ReportValue(const FieldValue& value);
class Recordset;
// Reads an open recordset row by row into a row buffer: value i from the
// field at ordinals[i] (empty when there is no such field). Throws DbError.
std::function<bool(ReportRowBuffer&)> RecordsetRows(Recordset& rs, std::vector<int> ordinals);
// Pages of width x height (0.1 mm) into a PDF file, each drawn by draw.
bool WriteReportPdf(const QString& path, int width, int height, int pages,
                    const std::function<void(QPainter&, int page, const QRectF& target)>& draw, QString* error);
// "dd/MM/yyyy - hh:mm" with the Buddhist year.
QString FormatOpeningTime(const QDateTime& when);

// One thing drawn on a page, in 0.1 mm from the page's top-left corner,
// y downward. Places are reals: a template may hold any 32-bit length, and
// sums of those do not fit an int.
struct ReportPageItem {
    enum Kind { Text, Line };
    Kind kind = Text;
    QRectF rect;  // position and size; a line runs along the top edge
    QString text;
    int format = 0;  // the template's text-drawing flags
    QFont font;
};

class ReportDocument {
public:
    ReportDocument();
    ~ReportDocument();

    // Page size in 0.1 mm (the printable page); 1970 x 2850 by default.
    void SetPageSize(int width, int height);
    int PageWidth() const { return m_width; }
    int PageHeight() const { return m_height; }

    void SetRowSource(std::unique_ptr<ReportRowSource> source);
    void SetHeaderText(const QString& text) { m_headerText = text; }
    void SetGroupColumn(int column) { m_groupColumn = column; }
    // The statement of the data pass, run on the connection, which stays
    // open while the template is loaded.
    void SetSQL(Connection& connection, const QString& sql)
    {
        m_connection = &connection;
        m_sql = sql;
    }
    void SetOpeningTime(const QDateTime& when) { m_openingTime = FormatOpeningTime(when); }

    // Reads the template file, checks it and runs the data pass. False with
    // a Thai message when the template cannot be read or is unusable.
    // Throws DbError when the statement or the row source fails: the rows
    // read before it stay (none when the statement was rejected) with their
    // pages, so the window shows the report after the message. The data
    // pass may take a while: the window shows the wait cursor meanwhile.
    bool LoadTemplate(const QString& path, QString* error);
    // The same from a template already read (the XML reports).
    bool UseTemplate(const ReportTemplate& tpl, QString* error);
    // Rows from a list of value rows.
    bool UseTemplate(const ReportTemplate& tpl, const QList<QVariantList>& rows, QString* error);
    // Rows from a reader that fills value i of column i and returns false
    // after the last row (the XML reports' own connection).
    bool UseTemplate(const ReportTemplate& tpl, const std::function<bool(ReportRowBuffer&)>& next, QString* error);
    // The same, reading only the first `firstRows` rows now (all when
    // negative), so the first page shows at once; the window reads the
    // rest with ReadMoreRows. The reader owns what it reads from and is let
    // go after its last row. A grouped report reads every row now (a bad
    // group value is refused before any page shows).
    bool UseTemplate(const ReportTemplate& tpl, std::function<bool(ReportRowBuffer&)> next, int firstRows,
                     QString* error);
    // Reads up to `rows` more rows, every row left when negative; the page
    // count follows. False once every row is in. Throws DbError, after which
    // the rows read so far stay and no more are read.
    bool ReadMoreRows(int rows = -1);
    bool AllRowsRead() const { return !m_pass; }

    const ReportTemplate& Template() const { return m_template; }
    int RowCount() const { return int(m_rows.size()); }
    // The cell texts of row i.
    QStringList Row(int i) const;
    int RowsPerPage() const { return m_rowsPerPage; }
    int PageCount() const { return m_pageCount; }

    // Column i spans [ColumnLeft(i), ColumnLeft(i) + ColumnWidth(i)).
    qint64 ColumnLeft(int i) const;
    qint64 ColumnWidth(int i) const;

    // What page `page` (from 1) holds, in drawing order.
    QList<ReportPageItem> LayoutPage(int page) const;
    // The texts of a page, one line per row of text items from top to
    // bottom, cells separated by tabs; for export and checking.
    QString PageText(int page) const;
    // Draws a page scaled into target (device units), keeping its shape.
    void DrawPage(QPainter& painter, int page, const QRectF& target) const;
    // Every page into a PDF file of the page size, after the rows not read yet.
    bool ExportPdf(const QString& path, QString* error);

private:
    bool Check(QString* error);
    void RunDataPass();
    void RunStatement();
    void AddRows(const std::function<bool(ReportRowBuffer&)>& next);
    // The data pass so far; gone once the reader gave its last row.
    struct Pass;
    void StartPass(std::function<bool(ReportRowBuffer&)> next);
    // Up to limit rows (all when negative) from the pass.
    void ReadPass(int limit);
    void WriteRow(const ReportRowBuffer& row);
    void WriteSubtotal(const ReportRowBuffer& row, const std::array<double, ReportTemplate::kMaxEntries>& sums);
    // Pages counted after the data pass; false with its error when rows
    // could not be grouped.
    bool FinishPass(QString* error);
    void CountPages();
    void AddTexts(QList<ReportPageItem>& items, const QList<ReportTextLine>& lines, int page, qint64 originX,
                  qint64 originY, bool header, bool record) const;

    ReportTemplate m_template;
    int m_width = 1970;
    int m_height = 2850;
    bool m_loaded = false;  // a usable template is in place
    int m_rowsPerPage = 1;
    int m_pageCount = 1;
    int m_groupColumn = -1;
    Connection* m_connection = nullptr;
    QString m_sql;
    QString m_headerText;
    QString m_openingTime;
    QString m_previousFirst;
    QString m_passError;
    std::unique_ptr<ReportRowSource> m_source;
    std::unique_ptr<Pass> m_pass;
    // The rows' values, formatted when a page shows them: this window's own
    // copy, gone with it.
    QList<QVariantList> m_rows;
};
