#pragma once
// The report window: CPreview shows one page of a report at a time in
// print-preview style and prints it; CFrmchld is the child window around
// it in the main frame's MDI area.
#include "core/ui/FrameServices.h"
#include "reports/ReportEngine.h"

#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QRectF;

class QPrinter;

class QTimer;

class CPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit CPreview(QWidget* parent = nullptr);
    ~CPreview() override;

    ReportDocument& Document() { return *m_doc; }
    const ReportDocument& Document() const { return *m_doc; }
    // Takes another document (the XML reports build theirs themselves).
    void SetDocument(std::unique_ptr<ReportDocument> doc);
    // A further document whose pages follow (a sub-report).
    void AddSection(std::unique_ptr<ReportDocument> doc);
    int SectionCount() const { return 1 + int(m_more.size()); }
    const ReportDocument& Section(int i) const { return i == 0 ? *m_doc : *m_more[i - 1]; }
    // Pages of all sections together.
    int PageCount() const;
    // Draws page `page` (of all sections) into target.
    void DrawPage(QPainter& painter, int page, const QRectF& target) const;
    // Every page into a PDF file.
    bool WritePdf(const QString& path, QString* error);
    // Reads the rows a report has not read yet: those up to page `page`,
    // or every row when page is 0. A failed read is shown and ends reading.
    void ReadRows(int page = 0);
    bool AllRowsRead() const;

    int CurrentPage() const { return m_currentPage; }
    void SetCurrentPage(int page);
    void NextPage();
    void PreviousPage();
    // Pixels per 0.1 mm on the screen = zoom x the screen's own scale.
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    // How often the page has been drawn (a turn that changes nothing
    // draws nothing).
    int DrawCount() const { return m_drawCount; }

    // The print dialog, then the chosen pages to the printer.
    void Print();
    // The print preview dialog.
    void PrintPreview();
    // Asks for a file name, then every page into a PDF file.
    void ExportPdf();
    // Draws pages [from, to] (1-based; 0 for all) onto a printer.
    void PrintTo(QPrinter* printer, int from = 0, int to = 0);

    // The file dialog of ExportPdf; tests put their own answer here.
    static std::function<QString(QWidget*)> s_pfnAskPdfPath;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class ReportPageCanvas;
    void Relayout();
    // A part of the rows left, between the window's other events.
    void ReadSomeRows();
    void StartReading();
    ReportDocument* Unread() const;
    // Pages whose rows are all in: those of the sections read whole, and
    // all but the last of the section being read.
    int FinalPages() const;
    std::unique_ptr<ReportDocument> m_doc;
    QTimer* m_reader = nullptr;
    std::vector<std::unique_ptr<ReportDocument>> m_more;
    QWidget* m_canvas = nullptr;
    int m_currentPage = 1;
    double m_zoom = 1.0;
    int m_drawCount = 0;
};

class CFrmchld : public QWidget, public ChildCommandTarget {
    Q_OBJECT
public:
    explicit CFrmchld(QWidget* parent = nullptr);
    CPreview* View() const { return m_view; }

    bool HandlesCommand(int id) const override;
    void OnChildCommand(int id) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CPreview* m_view;
};

// Opens a report window in the frame's MDI area. OpenReport takes its rows
// from a data window (row source), OpenReportChild from the statement on
// the open connection, grouping on column `groupColumn` (-1 none). The
// template path is relative to the program folder. A template that cannot
// be read or used is told in a box and no window is left; null then.
CFrmchld* OpenReport(FrameServices* frame, const QString& title, const QString& templatePath, const QString& sql,
                     std::unique_ptr<ReportRowSource> dataWindow, const QString& headerText);
CFrmchld* OpenReportChild(FrameServices* frame, const QString& title, const QString& templatePath, const QString& sql,
                          const QString& headerText, int groupColumn);
// Shows a finished document in a report window.
CFrmchld* ShowReportWindow(FrameServices* frame, const QString& title, std::unique_ptr<ReportDocument> doc);
