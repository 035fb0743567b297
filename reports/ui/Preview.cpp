/*
 * Shows report pages on screen and sends them to printers and PDF files. CPreview holds a chain of
 * ReportDocuments, m_doc followed by the sections in m_more, numbered as one run of pages; its
 * canvas draws the current page at the zoom. Rows are read lazily: a zero-interval timer reads
 * 5000 rows a tick in the background, page moves read only as far as they need, and printing or
 * PDF export read everything first. CFrmchld puts a preview in a frame child window with page and
 * print commands, Escape to close and Enter to move focus. The openers build a document from a
 * template and SQL and place its window.
 */
#include "reports/ui/Preview.h"

#include "core/App.h"
#include "core/MessageBox.h"
#include "core/ui/FrameServices.h"
#include "core/ui/WaitCursor.h"
#include "res/CommandIds.h"
#include "res/Icons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTimer>

// When set, ExportPdf calls this for the file path instead of the save dialog; an empty result
// cancels the export.
std::function<QString(QWidget*)> CPreview::s_pfnAskPdfPath;

class ReportPageCanvas : public QWidget {
public:
    // paintEvent fills the whole rect itself, so the canvas is marked opaque and Qt skips painting
    // a background under it.
    explicit ReportPageCanvas(CPreview* view) : QWidget(view), m_view(view) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The canvas is already sized to the page at the zoom, so the page is drawn over the whole
        // widget.
        m_view->DrawPage(painter, m_view->m_currentPage, QRectF(rect()));
        ++m_view->m_drawCount;
    }

private:
    CPreview* m_view;
};

namespace {
// Screen pixels per 0.1 mm at zoom 1.
double ScreenScale(const QWidget* w)
{
    // An inch holds 254 tenths of a millimetre. At 96 dpi this gives about 0.378 pixels, so a page
    // 2100 wide is about 794 pixels at zoom 1.
    return w->logicalDpiX() / 254.0;
}
}  // namespace

CPreview::CPreview(QWidget* parent) : QScrollArea(parent), m_doc(std::make_unique<ReportDocument>())
{
    setObjectName(QStringLiteral("CPreview"));
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    m_canvas = new ReportPageCanvas(this);
    setWidget(m_canvas);
    // The page is the printable page of the default printer, when there is one.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        // The printable rect in millimetres times ten gives 0.1 mm units, so 190 mm becomes 1900.
        // A rect of 10 mm or less is ignored and the document keeps its own size.
        const QRectF mm = printer.pageRect(QPrinter::Millimeter);
        if (mm.width() > 10 && mm.height() > 10)
            m_doc->SetPageSize(int(mm.width() * 10), int(mm.height() * 10));
    }
    m_reader = new QTimer(this);
    // An interval of 0 makes the timer fire once pending events are handled, so reading continues
    // between paints and key presses.
    m_reader->setInterval(0);
    connect(m_reader, &QTimer::timeout, this, &CPreview::ReadSomeRows);
    Relayout();
}

CPreview::~CPreview() = default;

void CPreview::SetDocument(std::unique_ptr<ReportDocument> doc)
{
    m_doc = std::move(doc);
    // A new document starts on page 1, and its rows are read in the background.
    m_currentPage = 1;
    Relayout();
    StartReading();
}

void CPreview::AddSection(std::unique_ptr<ReportDocument> doc)
{
    // Sections follow m_doc in the order they are added and continue its page numbering.
    m_more.push_back(std::move(doc));
    Relayout();
    StartReading();
}

ReportDocument* CPreview::Unread() const
{
    // Documents are read in order, so a section is read only after every earlier one is complete.
    if (!m_doc->AllRowsRead())
        return m_doc.get();
    for (const auto& doc : m_more)
        if (!doc->AllRowsRead())
            return doc.get();
    return nullptr;
}

bool CPreview::AllRowsRead() const
{
    return !Unread();
}

void CPreview::StartReading()
{
    if (!AllRowsRead() && !m_reader->isActive())
        m_reader->start();
}

int CPreview::FinalPages() const
{
    int pages = 0;
    for (int i = 0; i < SectionCount(); ++i) {
        const ReportDocument& doc = Section(i);
        if (!doc.AllRowsRead())
            return pages + doc.PageCount() - 1;
        pages += doc.PageCount();
    }
    return pages;
}

void CPreview::ReadRows(int page)
{
    while (ReportDocument* doc = Unread()) {
        // The loop stops once the wanted page can no longer change. A page of 0 or less never
        // stops here, so the loop reads until every document is complete.
        if (page > 0 && FinalPages() >= page)
            return;
        try {
            // With a wanted page, each call reads one page's worth of rows before the check runs
            // again.
            doc->ReadMoreRows(page > 0 ? doc->RowsPerPage() : -1);
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_ICONINFORMATION);
        }
    }
}

void CPreview::ReadSomeRows()
{
    // Rows a tick: a few dozen milliseconds, so keys are still answered.
    constexpr int kRowsPerTick = 5000;
    if (ReportDocument* doc = Unread()) {
        try {
            doc->ReadMoreRows(kRowsPerTick);
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_ICONINFORMATION);
        }
        // The page count shown on the page follows.
        m_canvas->update();
    }
    if (AllRowsRead())
        m_reader->stop();
}

int CPreview::PageCount() const
{
    // The sum can still grow while rows are being read.
    int pages = m_doc->PageCount();
    for (const auto& doc : m_more)
        pages += doc->PageCount();
    return pages;
}

void CPreview::DrawPage(QPainter& painter, int page, const QRectF& target) const
{
    for (int i = 0; i < SectionCount(); ++i) {
        const ReportDocument& doc = Section(i);
        // Page numbers run across sections: with sections of 3 and 4 pages, page 5 is page 2 of
        // the second section. A page past all sections draws nothing over the white fill.
        if (page <= doc.PageCount()) {
            doc.DrawPage(painter, page, target);
            return;
        }
        page -= doc.PageCount();
    }
}

bool CPreview::WritePdf(const QString& path, QString* error)
{
    // All rows are read first, so the page count passed to the writer is final.
    ReadRows();
    return WriteReportPdf(
        path, m_doc->PageWidth(), m_doc->PageHeight(), PageCount(),
        [this](QPainter& painter, int page, const QRectF& target) { DrawPage(painter, page, target); }, error);
}

void CPreview::Relayout()
{
    const double s = ScreenScale(this) * m_zoom;
    // The page width and height are in 0.1 mm; scaled, they give the canvas size in screen pixels
    // at the current zoom.
    m_canvas->resize(int(m_doc->PageWidth() * s), int(m_doc->PageHeight() * s));
    m_canvas->update();
}

void CPreview::SetCurrentPage(int page)
{
    // Rows are read up to the wanted page before the clamp, so a page not yet laid out can still
    // be reached. A page below 1 reads up to page 1.
    ReadRows(std::max(page, 1));
    page = std::clamp(page, 1, PageCount());
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    // A newly shown page starts at its top.
    verticalScrollBar()->setValue(0);
    m_canvas->update();
}

void CPreview::NextPage()
{
    // Reading ahead first lets the page count grow to include the next page.
    ReadRows(m_currentPage + 1);
    if (m_currentPage < PageCount())
        SetCurrentPage(m_currentPage + 1);
}

void CPreview::PreviousPage()
{
    if (m_currentPage >= 2)
        SetCurrentPage(m_currentPage - 1);
}

void CPreview::SetZoom(double zoom)
{
    // Seven steps in from 1 would give about 4.77; the clamp holds the zoom at 4.
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    Relayout();
}

void CPreview::ZoomIn()
{
    SetZoom(m_zoom * 1.25);
}

void CPreview::ZoomOut()
{
    SetZoom(m_zoom / 1.25);
}

void CPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        NextPage();
        return;
    case Qt::Key_PageUp:
        PreviousPage();
        return;
    case Qt::Key_Plus:
    // Equal shares its key with Plus on common layouts, so zooming in does not need Shift.
    case Qt::Key_Equal:
        ZoomIn();
        return;
    case Qt::Key_Minus:
        ZoomOut();
        return;
    default:
        break;
    }
    // The platform's standard print and save shortcuts, such as Ctrl+P and Ctrl+S, print the
    // report and export it.
    if (event->matches(QKeySequence::Print)) {
        Print();
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        ExportPdf();
        return;
    }
    // Other keys, such as the arrows, scroll the area.
    QScrollArea::keyPressEvent(event);
}

void CPreview::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("หน้าก่อนหน้า"), this, &CPreview::PreviousPage);
    menu.addAction(QStringLiteral("หน้าถัดไป"), this, &CPreview::NextPage);
    menu.addSeparator();
    menu.addAction(QStringLiteral("ขยาย"), this, &CPreview::ZoomIn);
    menu.addAction(QStringLiteral("ย่อ"), this, &CPreview::ZoomOut);
    menu.addSeparator();
    menu.addAction(QStringLiteral("ดูตัวอย่างก่อนพิมพ์"), this, &CPreview::PrintPreview);
    menu.addAction(QStringLiteral("พิมพ์รายงาน"), this, &CPreview::Print);
    menu.addAction(QStringLiteral("บันทึกเป็น PDF..."), this, &CPreview::ExportPdf);
    menu.exec(event->globalPos());
}

void CPreview::PrintTo(QPrinter* printer, int from, int to)
{
    ReadRows();
    // A start of 0 or less becomes 1, and an end of 0 or less, or past the last page, becomes the
    // last page. On 5 pages, PrintTo(p, 0, 99) prints pages 1 to 5.
    if (from <= 0)
        from = 1;
    if (to <= 0 || to > PageCount())
        to = PageCount();
    QPainter painter;
    // When the painter cannot start on the printer, nothing is printed and the current page stays
    // as it was.
    if (!painter.begin(printer))
        return;
    // The target is the printer's page in device pixels, and DrawPage scales the report into it.
    const QRectF target(QPointF(0, 0), QSizeF(printer->width(), printer->height()));
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer->newPage();
        DrawPage(painter, page, target);
    }
    painter.end();
    // The view shows the last page printed.
    SetCurrentPage(to);
}

void CPreview::Print()
{
    // All rows are read before the dialog opens, so its page range uses the final count.
    ReadRows();
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, PageCount());
    dialog.setFromTo(1, PageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (printer.printRange() == QPrinter::PageRange)
        PrintTo(&printer, printer.fromPage(), printer.toPage());
    else
        PrintTo(&printer);
}

void CPreview::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    // The preview dialog requests the pages whenever it repaints, and each request prints every
    // page to the printer it passes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(p); });
    dialog.exec();
}

void CPreview::ExportPdf()
{
    QString path;
    if (s_pfnAskPdfPath)
        path = s_pfnAskPdfPath(this);
    else
        path = QFileDialog::getSaveFileName(this, QStringLiteral("บันทึกรายงานเป็น PDF"), QString(),
                                            QStringLiteral("PDF (*.pdf)"));
    // An empty path means the choice was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!WritePdf(path, &error))
        AppMessageBox(error, QString(), MB_ICONEXCLAMATION);
}

// --- the frame ---------------------------------------------------------------

CFrmchld::CFrmchld(QWidget* parent) : QWidget(parent), m_view(new CPreview(this))
{
    setObjectName(QStringLiteral("CFrmchld"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The filter sees the view's keys before the view does, so Escape and Enter are handled here.
    m_view->installEventFilter(this);
    // Focus given to the frame passes to the view.
    setFocusProxy(m_view);
}

bool CFrmchld::HandlesCommand(int id) const
{
    // Only these three commands are routed to OnChildCommand.
    return id == ID_PREV_PAGE || id == ID_NEXT_PAGE || id == ID_FILE_PRINT;
}

void CFrmchld::OnChildCommand(int id)
{
    if (id == ID_PREV_PAGE)
        m_view->PreviousPage();
    else if (id == ID_NEXT_PAGE)
        m_view->NextPage();
    else if (id == ID_FILE_PRINT)
        m_view->Print();
}

bool CFrmchld::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Inside an MDI area the whole sub-window is closed; standing alone, the frame closes
            // itself.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                sub->close();
            else
                close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            // Return and Enter move the focus and are consumed, so they never reach the view.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- openers -------------------------------------------------------------------

namespace {

CFrmchld* Place(FrameServices* frame, CFrmchld* window, const QString& title)
{
    if (frame) {
        frame->OpenChildWindow(window, title, 188);
    } else {
        // Standing alone, the window is top-level and is deleted when it is closed.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(title);
        window->showMaximized();
    }
    // Focus goes to the view so its keys work at once.
    window->View()->setFocus();
    return window;
}

// Reads the template and the rows. A data pass that fails is shown here,
// once, and the report keeps the rows read before it.
bool LoadShowingDatabaseError(ReportDocument& doc, const QString& path, QString* error)
{
    try {
        return doc.LoadTemplate(path, error);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_ICONINFORMATION);
        // Returning true lets the window open with the rows read before the failure.
        return true;
    }
}

CFrmchld* Open(FrameServices* frame, const QString& title, const QString& templatePath, const QString& sql,
               std::unique_ptr<ReportRowSource> dataWindow, const QString& headerText, int groupColumn)
{
    // The unique_ptr deletes the window if loading fails; ownership is released only when the
    // window is placed.
    auto window = std::make_unique<CFrmchld>();
    ReportDocument& doc = window->View()->Document();
    // The row source, header, group column and SQL are all set before the template is loaded,
    // because loading reads the rows.
    doc.SetRowSource(std::move(dataWindow));
    doc.SetHeaderText(headerText);
    doc.SetGroupColumn(groupColumn);
    doc.SetSQL(*g_pConnection, sql);
    const QString path = FindReportFile(theApp.m_strAppDir, templatePath);
    QString error;
    if (path.isEmpty()) {
        QString shown = templatePath;
        // The message shows the app directory and the template path with backslashes turned to
        // slashes, so report\rep1 becomes report/rep1.
        error = QStringLiteral("ไม่พบแบบรายงาน %1").arg(theApp.m_strAppDir + shown.replace(u'\\', u'/'));
    } else if (WaitCursor wait; LoadShowingDatabaseError(doc, path, &error)) {
        // The rows for page 1 are read before the window is shown.
        window->View()->SetCurrentPage(1);
        return Place(frame, window.release(), title);
    }
    AppMessageBox(error, QString(), MB_ICONEXCLAMATION);
    return nullptr;
}

}  // namespace

CFrmchld* OpenReport(FrameServices* frame, const QString& title, const QString& templatePath, const QString& sql,
                     std::unique_ptr<ReportRowSource> dataWindow, const QString& headerText)
{
    // A group column of -1 groups on no column.
    return Open(frame, title, templatePath, sql, std::move(dataWindow), headerText, -1);
}

CFrmchld* OpenReportChild(FrameServices* frame, const QString& title, const QString& templatePath, const QString& sql,
                          const QString& headerText, int groupColumn)
{
    // No row source is given; the document has only the SQL, set on the global connection.
    return Open(frame, title, templatePath, sql, nullptr, headerText, groupColumn);
}

CFrmchld* ShowReportWindow(FrameServices* frame, const QString& title, std::unique_ptr<ReportDocument> doc)
{
    auto* window = new CFrmchld();
    // The document arrives already built, and SetDocument starts reading its rows in the
    // background.
    window->View()->SetDocument(std::move(doc));
    return Place(frame, window, title);
}
