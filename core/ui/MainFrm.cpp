/*
 * Builds the main window: the command table, menu bar, key table and toolbar list are read once
 * into one QAction per command id, kept in m_actions, and each action sends its id to RunCommand.
 * RunCommand passes page and print buttons to the active child window; for any other id it runs a
 * handler registered by SetCommandHandler, or else the table's member handler, opening a
 * connection around it for OpenClose entries. UpdateCommandStates enables the actions with the
 * same rules, and runs again whenever a child window is activated or a handler changes. The status
 * bar shows the lock keys, read from keyboard LEDs or counted from key presses.
 */
#include "core/ui/MainFrm.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/ConnDlg.h"
#include "reports/ui/Graph.h"
#include "reports/ui/ReportCommands.h"
#include "reports/ui/Review.h"
#include "reports/ui/Review2.h"
#include "res/Icons.h"
#include "res/Strings.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <optional>

namespace {

// None: the handler opens its own connection or needs none.
enum class Conn { None, OpenClose };

struct CommandEntry {
    int id;
    void (CMainFrame::*handler)();
    // OpenClose: the connection is opened before the handler and closed
    // after it, also when it fails.
    Conn conn;
};

// The command table. A command whose handler is still null keeps its menu
// item, key and toolbar button, disabled; wiring it is filling in its line.
const CommandEntry kCommands[] = {
    // items of the draw
    {32771, &CMainFrame::OnTrans, Conn::None},  // opens and closes the connection itself
    {32772, &CMainFrame::OnLayOff, Conn::None},  // opens and closes the connection itself
    {32832, &CMainFrame::OnImportExcel, Conn::None},  // opens and closes the connection itself
    {32776, &CMainFrame::OnResprof, Conn::OpenClose},
    {32774, &CMainFrame::OnCalc, Conn::OpenClose},
    {32775, &CMainFrame::OnReview, Conn::None},  // fetches on its own connection
    {32812, &CMainFrame::OnReview2, Conn::OpenClose},
    {32836, &CMainFrame::OnEditCut, Conn::None},  // opens and closes the connection itself
    {32820, &CMainFrame::OnCustPay, Conn::OpenClose},
    {32821, &CMainFrame::OnSupplierPay, Conn::OpenClose},
    {ID_APP_EXIT, &CMainFrame::OnAppExit, Conn::None},
    {ID_CLOSE_BETTING, &CMainFrame::OnCloseBetting, Conn::None},  // opens and closes itself
    // reports
    {32777, &CMainFrame::OnLayOffReport, Conn::None},
    {32778, &CMainFrame::OnCutSummaryReport, Conn::None},
    {32779, &CMainFrame::OnSalesSummaryReport, Conn::None},
    {32824, &CMainFrame::OnSalesNetOfCutReport, Conn::None},
    {32780, &CMainFrame::OnCustomerPurchaseReport, Conn::None},
    {32798, &CMainFrame::OnCustomerCommissionReport, Conn::None},
    {32781, &CMainFrame::OnSupplierCommissionReport, Conn::None},
    {32782, &CMainFrame::OnWinnerReport, Conn::None},
    {32814, &CMainFrame::OnWinnerByDigitReport, Conn::None},
    {32783, &CMainFrame::OnCutWinnerReport, Conn::None},
    {32784, &CMainFrame::OnCustomerProfitReport, Conn::None},
    {32785, &CMainFrame::OnProfitSummaryReport, Conn::None},
    {32822, &CMainFrame::OnCustomerProfitDetailReport, Conn::None},
    {32833, &CMainFrame::OnSalesTotalsReport, Conn::None},
    {32834, &CMainFrame::OnSalesBySlipExport, Conn::None},  // opens and closes the connection itself
    {32786, &CMainFrame::OnCustomerPurchaseSummaryReport, Conn::None},
    {32808, &CMainFrame::OnPurchaseBySlipReport, Conn::None},
    {32823, &CMainFrame::OnNetPurchaseReport, Conn::None},
    {32809, &CMainFrame::OnPurchaseSummaryBySlipReport, Conn::None},
    {32811, &CMainFrame::OnWinnerBySlipReport, Conn::None},
    {32835, &CMainFrame::OnSupplierTotalsReport, Conn::None},
    {32802, &CMainFrame::OnGraph, Conn::None},
    {32826, &CMainFrame::OnFrontThreeReport, Conn::None},
    // initial data
    {32791, &CMainFrame::OnLimit, Conn::OpenClose},
    {32813, &CMainFrame::OnLimit2Digit, Conn::OpenClose},
    {32815, &CMainFrame::OnNumLimit, Conn::OpenClose},
    {32788, &CMainFrame::OnCust, Conn::OpenClose},
    {32790, &CMainFrame::OnSupplier, Conn::OpenClose},
    // general
    {32799, &CMainFrame::OnOpr, Conn::None},  // opens and closes the connection itself
    {32803, &CMainFrame::OnDeldat, Conn::OpenClose},
    {ID_DB_CONNECTION, &CMainFrame::OnDbConnection, Conn::None},
    {32789, &CMainFrame::OnConfig, Conn::None},
    {32801, &CMainFrame::OnUndoLastCut, Conn::None},  // opens and closes the connection itself
    {ID_HELP_FINDER, &CMainFrame::OnHelpFinder, Conn::None},
    {ID_REMOTE_SUPPORT, &CMainFrame::OnRemoteSupport, Conn::None},
    // commands no menu offers
    {32792, &CMainFrame::OnReswin, Conn::OpenClose},
    {32817, &CMainFrame::OnPurchaseTotalsReport, Conn::None},
    {32819, &CMainFrame::OnPurchaseTotalsBySlipReport, Conn::None},
    {32818, &CMainFrame::OnRebuildSumTran, Conn::None},  // opens and closes the connection itself
    {32828, &CMainFrame::OnSendToMaster, Conn::None},  // opens and closes the connection itself
    {32831, &CMainFrame::OnEditTrans, Conn::OpenClose},
};

// Looks through the table in order, so the first entry with a given id wins; ids that only the
// toolbar has (page, print and dead buttons) give null.
const CommandEntry* FindCommand(int id)
{
    for (const CommandEntry& entry : kCommands)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// The menu bar: popups in order, items with their texts (an id of 0 is a
// separator). The text after "\t" is the key shown beside the item.
struct MenuItem {
    int id;
    const char* text;
};

// The items of one popup, in the order they appear in it.
struct Popup {
    const char* title;
    std::initializer_list<MenuItem> items;
};

// Every id listed here is also in kCommands, so CreateMenus always finds an action for it.
const Popup kMenuBar[] = {
    {"&รายการประจำงวด",
     {{32771, "บันทึกรายการ&ซื้อ\tF1"},
      {32772, "&ตัดออกตัว\tF2"},
      {32832, "ดึงข้อมูลจาก Excel..."},
      {0, nullptr},
      {32776, "กำหนดผลส&ลาก\tF3"},
      {32774, "ประมวลผลการถูกรางวัล\tF4"},
      {0, nullptr},
      {32775, "ข้อมูลตารางรวม"},
      {32812, "ข้อมูลสรุป สองตัว,สามตัว"},
      {0, nullptr},
      {32836, "แก้ไขการคัดออก"},
      {32820, "บันทึกการรับเงิน"},
      {32821, "บันทึกการจ่ายเงิน"},
      {0, nullptr},
      {ID_APP_EXIT, "&ออกจากระบบ"}}},
    {"รายงาน",
     {{32777, "รายงานการออกตัว\tF6"},
      {32778, "รายงานสรุปการออกตัว"},
      {0, nullptr},
      {32779, "รายงานสรุปการซื้อขาย\tF7"},
      {32824, "รายงานสรุปยอดซื้อ (หักยอดส่งแล้ว)"},
      {32780, "รายงานการซื้อของยี่ปั้วแต่ละราย\tF8"},
      {0, nullptr},
      {32798, "รายงานการจ่ายเปอร์เซ็นต์ให้ยี่ปั๊ว\tF9"},
      {32781, "รายงานเปอร์เซ็นต์ที่ได้จากการออกตัว"},
      {0, nullptr},
      {32782, "รายงานการถูกรางวัล\tF10"},
      {32814, "รายงานการถูกรางวัลแยกตามหลักตัวเลข"},
      {32783, "รายงานการออกตัวที่ถูกรางวัล"},
      {0, nullptr},
      {32784, "รายงานกำไร/ขาดทุน ของยี่ปั๊วแต่ละราย\tF11"},
      {32785, "รายงานสรุปกำไร/ขาดทุน\tF12"},
      {32822, "รายงานกำไร/ขาดทุนของยี่ปั๊วแต่ละรายแบบละเอียด"},
      {32833, "รายงานสรุปยอดขาย"},
      {32834, "สรุปยอดขายแยกตามใบโพย (Excel)"},
      {0, nullptr},
      {32786, "รายงานสรุปการซื้อของยี่ปั๊ว"},
      {32808, "รายงานการซื้อแยกตามโพย"},
      {32823, "รายงานการซื้อแบบหักเปอร์เซ็นต์แล้ว"},
      {32809, "รายงานสรุปการซื้อแยกตามโพย"},
      {0, nullptr},
      {32811, "รายงานการถูกรางวัลแยกตามใบโพย"},
      {0, nullptr},
      {32835, "รายงานสรุปยอดเจ้ามือ"},
      {0, nullptr},
      {32802, "กราฟแสดงความเคลื่อนไหวของตัวเลข"},
      {32826, "คัดออกเฉพาะสามตัวหน้า"}}},
    {"ข้อมูลเริ่มต้น",
     {{32791, "กำหนดรายการอั้น\tF5"},
      {32813, "กำหนดรายการอั้นเฉพาะตัวเลข"},
      {32815, "จำกัดวงเงินเฉพาะตัวเลข"},
      {0, nullptr},
      {32788, "กำหนดข้อมูลยี่ปั๊ว"},
      {32790, "กำหนดข้อมูลเจ้ามือออกตัว"}}},
    {"&ทั่วไป",
     {{32799, "กำหนดรหัสผู้ใช้"},
      {32803, "ลบข้อมูลการซื้อออกจากระบบ"},
      {ID_DB_CONNECTION, "การติดต่อฐานข้อมูล"},
      {32789, "กำหนดรูปแบบการป้อนข้อมูล"},
      {0, nullptr},
      {32801, "ยกเลิกการออกตัวครั้งล่าสุด"},
      {0, nullptr},
      {ID_HELP_FINDER, "คู่มือการใช้"},
      {ID_REMOTE_SUPPORT, "ดูแลลูกค้า(TeamViewer)"}}},
};

// Each id here must already have an action when CreateCommands sets the keys, because the action
// is used without a null check; all of them are table entries.
const struct {
    Qt::Key key;
    int id;
} kAccelerators[] = {
    {Qt::Key_F1, 32771}, {Qt::Key_F2, 32772},  {Qt::Key_F3, 32776},  {Qt::Key_F4, 32774},
    {Qt::Key_F5, 32791}, {Qt::Key_F6, 32777},  {Qt::Key_F7, 32779},  {Qt::Key_F8, 32780},
    {Qt::Key_F9, 32798}, {Qt::Key_F10, 32782}, {Qt::Key_F11, 32784}, {Qt::Key_F12, 32785},
};

// Toolbar buttons in order; 0 is a separator.
const int kToolBar[] = {32775, 0, 32771, 0, 32772, 32791, 32776, 32774, 0,
                        ID_PREV_PAGE, ID_NEXT_PAGE, ID_FILE_PRINT, 32829, 32830};

// Buttons that only an active report view or summary window handles.
bool IsChildCommand(int id)
{
    // Checked before the table in UpdateCommandStates and RunCommand, so these ids never reach the
    // table or the overrides.
    return id == ID_PREV_PAGE || id == ID_NEXT_PAGE || id == ID_FILE_PRINT;
}

// Buttons no window handles.
bool IsDeadButton(int id)
{
    // Checked first: these buttons stay disabled even if a handler is registered for them.
    return id == 32829 || id == 32830;
}

// The colour of the MDI area behind the child windows.
const QColor kClientBackground(116, 149, 111);

// Built on first use; the default hands the URL to the desktop's own handler. A caller may swap it
// through SetUrlOpener.
UrlOpener& CurrentUrlOpener()
{
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// The lock keys' state: the keyboard's LEDs where the system exposes them,
// otherwise the presses seen since start-up.
struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Shared by eventFilter, which flips a flag on each lock key press, and UpdateLockIndicators,
// which uses a flag only when no LED can be read.
LockKeys& TrackedLocks()
{
    static LockKeys locks;
    return locks;
}

// Looks for entries under /sys/class/leds named "<anything>::<suffix>". No such entry, or one
// whose brightness cannot be opened, gives nullopt. Otherwise the key counts as on when any of
// them is lit: with two keyboards whose capslock brightness reads 0 and 1, the result is true.
std::optional<bool> LedState(const QString& suffix)
{
    const QDir leds(QStringLiteral("/sys/class/leds"));
    const QStringList names = leds.entryList({QStringLiteral("*::") + suffix}, QDir::AllEntries | QDir::System);
    if (names.isEmpty())
        return std::nullopt;
    bool on = false;
    for (const QString& name : names) {
        QFile file(leds.filePath(name) + QStringLiteral("/brightness"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        on = on || file.readAll().trimmed().toInt() > 0;
    }
    return on;
}

}  // namespace

// With no opener set (an empty function), it reports failure instead of calling it.
bool OpenExternalUrl(const QUrl& url)
{
    return CurrentUrlOpener() ? CurrentUrlOpener()(url) : false;
}

// Returns the opener in place before, so the caller can put it back when done.
UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(CurrentUrlOpener());
    CurrentUrlOpener() = std::move(opener);
    return previous;
}

// The order of the steps matters: CreateCommands fills m_actions, which the menus and the toolbar
// then look up, and the status bar's panes must exist before the lock keys are first shown.
CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("128"));
    setWindowTitle(LoadResString(IDS_MAINFRAME_TITLE));
    setWindowIcon(LoadResIcon(128));
    // OnDbConnection calls the dialog through this pointer and does nothing while it is null.
    m_pfnConnDlg = RunConnDlg;

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MDICLIENT"));
    m_mdiArea->setBackground(kClientBackground);
    setCentralWidget(m_mdiArea);

    CreateCommands();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    // Activating or closing a child window changes which page and print buttons an active child
    // takes.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateCommandStates(); });
    // Sees every event of the application: key presses for the lock keys and the application
    // becoming active again.
    qApp->installEventFilter(this);
    UpdateCommandStates();
}

CMainFrame::~CMainFrame()
{
    // Closing the child windows on the way out must not touch the actions.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    // Stops the filter installed in the constructor from calling into this window once it is gone.
    qApp->removeEventFilter(this);
}

// Names the action after its id and gives it the command's resource prompt and icon; with no
// tooltip resource, the tooltip comes from the text. The id is bound into the trigger, so the
// handler is looked up at each run and a handler registered later still takes effect.
QAction* CMainFrame::MakeAction(int id)
{
    auto* action = new QAction(this);
    action->setObjectName(QString::number(id));
    action->setText(ResPrompt(id));
    action->setStatusTip(ResPrompt(id));
    const QString tip = ResTooltip(id);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    action->setIcon(LoadResIcon(id));
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    // Keeps the keys working with the menu bar out of sight.
    addAction(action);
    m_actions.insert(id, action);
    return action;
}

void CMainFrame::CreateCommands()
{
    // ID_CLOSE_BETTING is left out here; AddCloseBettingItem creates it on first use.
    for (const CommandEntry& entry : kCommands)
        if (entry.id != ID_CLOSE_BETTING)  // added after the logon, where betting can be closed
            MakeAction(entry.id);
    // Adds the toolbar-only ids, which have no table entry; buttons already made from the table
    // are reused.
    for (int id : kToolBar)
        if (id != 0 && !m_actions.contains(id))
            MakeAction(id);
    // Needs the actions above to exist: value() would give null for an id with no action.
    for (const auto& accel : kAccelerators) {
        QAction* action = m_actions.value(accel.id);
        action->setShortcut(QKeySequence(accel.key));
        // Also while a child window has the focus; a modal dialog still
        // keeps the keys to itself.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
}

void CMainFrame::CreateMenus()
{
    int index = 0;
    for (const Popup& popup : kMenuBar) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.title));
        // Named popup1, popup2 and so on, in menu bar order.
        menu->setObjectName(QStringLiteral("popup%1").arg(++index));
        for (const MenuItem& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            // Always found, since every menu id is a table entry; the menu text replaces the
            // prompt MakeAction gave.
            QAction* action = m_actions.value(item.id);
            action->setText(QString::fromUtf8(item.text));
            menu->addAction(action);
        }
    }
}

// Buttons share the actions of the menus, so a button and its menu item are enabled and disabled
// together.
void CMainFrame::CreateToolBar()
{
    m_toolBar = addToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("59392"));  // the standard toolbar
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(true);
    for (int id : kToolBar) {
        if (id == 0)
            m_toolBar->addSeparator();
        else
            m_toolBar->addAction(m_actions.value(id));
    }
}

// One label stretches across the bar for the idle text; three fixed panes on the right show the
// lock keys.
void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    // The idle text sits under any prompt that the status bar shows; it
    // comes back as soon as the prompt is cleared.
    m_idlePane = new QLabel(LoadResString(IDS_IDLE_MESSAGE), bar);
    bar->addWidget(m_idlePane, 1);
    auto makePane = [bar](int id) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString::number(id));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // Wide enough for the indicator's text plus 8 pixels, so the pane keeps its width while it
        // is blank.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(LoadResString(id)) + 8);
        bar->addPermanentWidget(pane);
        return pane;
    };
    m_capsPane = makePane(IDS_INDICATOR_CAPS);
    m_numPane = makePane(IDS_INDICATOR_NUM);
    m_scrollPane = makePane(IDS_INDICATOR_SCRL);
    // Shows the keys' state at start-up.
    UpdateLockIndicators();
}

// A lit pane shows its indicator text and an unlit one is blank. The LED wins when one can be
// read; only otherwise is the tracked press count used.
void CMainFrame::UpdateLockIndicators()
{
    LockKeys& tracked = TrackedLocks();
    const struct {
        QLabel* pane;
        int textId;
        const char* led;
        bool tracked;
    } panes[] = {
        {m_capsPane, IDS_INDICATOR_CAPS, "capslock", tracked.caps},
        {m_numPane, IDS_INDICATOR_NUM, "numlock", tracked.num},
        {m_scrollPane, IDS_INDICATOR_SCRL, "scrolllock", tracked.scroll},
    };
    for (const auto& p : panes) {
        const bool on = LedState(QString::fromLatin1(p.led)).value_or(p.tracked);
        p.pane->setText(on ? LoadResString(p.textId) : QString());
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The lock keys may have changed while another application had the keyboard.
    if (event->type() == QEvent::ApplicationStateChange) {
        UpdateLockIndicators();
        return false;
    }
    // Returns false on every path, so no event is ever taken away from its receiver.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // A key event passes each parent on its way up: count its first receiver only.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : widget->window();
    // A held-down key repeats without toggling the lock again.
    if (key->isAutoRepeat() || widget != first)
        return false;
    LockKeys& locks = TrackedLocks();
    switch (key->key()) {
    case Qt::Key_CapsLock:
        locks.caps = !locks.caps;
        break;
    case Qt::Key_NumLock:
        locks.num = !locks.num;
        break;
    case Qt::Key_ScrollLock:
        locks.scroll = !locks.scroll;
        break;
    default:
        return false;
    }
    UpdateLockIndicators();
    return false;
}

// Null for an id that has no action, such as ID_CLOSE_BETTING before AddCloseBettingItem.
QAction* CMainFrame::CommandAction(int id) const
{
    return m_actions.value(id);
}

QMenu* CMainFrame::FirstPopup() const
{
    const QList<QAction*> popups = menuBar()->actions();
    // Null only when the menu bar is empty; CreateMenus always adds the popups of kMenuBar.
    return popups.isEmpty() ? nullptr : popups.first()->menu();
}

QString CMainFrame::MessagePaneText() const
{
    const QString message = statusBar()->currentMessage();
    // A temporary status message, while one is shown, otherwise the idle text.
    return message.isEmpty() ? m_idlePane->text() : message;
}

// A child command target is looked for on the sub-window first, then on the widget it holds.
ChildCommandTarget* CMainFrame::ActiveChildTarget() const
{
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (!active)
        return nullptr;
    if (auto* target = dynamic_cast<ChildCommandTarget*>(active))
        return target;
    return dynamic_cast<ChildCommandTarget*>(active->widget());
}

// The checks go in order: dead button, child command, registered handler, table. For example
// ID_FILE_PRINT with no active child, or one whose HandlesCommand refuses it, is disabled; a table
// entry with a null handler is enabled once a handler is registered for its id.
void CMainFrame::UpdateCommandStates()
{
    ChildCommandTarget* child = ActiveChildTarget();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const int id = it.key();
        bool enabled;
        if (IsDeadButton(id)) {
            enabled = false;
        } else if (IsChildCommand(id)) {
            enabled = child && child->HandlesCommand(id);
        } else if (m_overrides.contains(id)) {
            enabled = true;
        } else {
            enabled = TableHasHandler(id);
        }
        it.value()->setEnabled(enabled);
    }
}

bool CMainFrame::TableHasHandler(int id)
{
    const CommandEntry* entry = FindCommand(id);
    return entry && entry->handler;
}

// An empty handler removes the registration, so the id falls back to its table entry. openClose
// plays the part of Conn::OpenClose for the registered handler.
void CMainFrame::SetCommandHandler(int id, std::function<void()> handler, bool openClose)
{
    if (handler)
        m_overrides.insert(id, Override{std::move(handler), openClose});
    else
        m_overrides.remove(id);
    UpdateCommandStates();
}

// A child command with no willing active child is dropped without a message.
void CMainFrame::RunCommand(int id)
{
    try {
        if (IsChildCommand(id)) {
            if (ChildCommandTarget* child = ActiveChildTarget(); child && child->HandlesCommand(id))
                child->OnChildCommand(id);
            return;
        }
        std::function<void()> body;
        bool openClose = false;
        // A registered handler takes precedence over the table's member handler for the same id.
        if (auto it = m_overrides.constFind(id); it != m_overrides.cend()) {
            body = it->handler;
            openClose = it->openClose;
        } else if (const CommandEntry* entry = FindCommand(id); entry && entry->handler) {
            body = [this, handler = entry->handler] { (this->*handler)(); };
            openClose = entry->conn == Conn::OpenClose;
        }
        if (!body)
            return;
        // The connection is closed again before any error is shown.
        std::optional<ScopedConnection> open;
        if (openClose)
            open.emplace();
        // The optional connection lives to the end of the try block, so it is closed when the
        // handler returns or throws.
        body();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    } catch (const std::exception& e) {
        AppMessageBox(QString::fromLocal8Bit(e.what()), QString(), MB_ICONERROR);
    }
}

// Adds the widget as a maximised child window and activates it, which also updates the page and
// print buttons through subWindowActivated.
QMdiSubWindow* CMainFrame::OpenChildWindow(QWidget* window, const QString& title, int iconId)
{
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(window);
    // Closing the sub-window deletes it, and with it the widget it holds.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(title);
    sub->setWindowIcon(LoadResIcon(iconId));
    sub->showMaximized();
    m_mdiArea->setActiveSubWindow(sub);
    return sub;
}

// Creates the action on the first call and reuses it afterwards; its text is set by the caller.
void CMainFrame::AddCloseBettingItem(const QString& text)
{
    QAction* action = m_actions.value(ID_CLOSE_BETTING);
    if (!action)
        action = MakeAction(ID_CLOSE_BETTING);
    action->setText(text);
    // The item goes to the end of the first popup, after its exit item.
    FirstPopup()->addAction(action);
    UpdateCommandStates();
}

// --- handlers -------------------------------------------------------------

void CMainFrame::OnAppExit()
{
    close();
}

// Opens its own connection, since its table entry is Conn::None. Each call flips the stored state
// for the current draw date: no row inserts a closed row, a value starting with Y sets N, any
// other value sets Y. For example a stored N becomes Y, and the item then shows the text for the
// closed state.
void CMainFrame::OnCloseBetting()
{
    try {
        ScopedConnection open;
        const QString trandt = theApp.m_strTrandt;
        const QString status =
            theApp.QueryScalarString(QStringLiteral("SELECT CLOSED FROM TCLOSED WHERE TRANDT=%1").arg(trandt));
        QString sql;
        bool nowClosed;
        if (status.isEmpty()) {
            sql = QStringLiteral("INSERT INTO TCLOSED(TRANDT,CLOSED) VALUES(%1,'Y')");
            nowClosed = true;
        } else if (status.startsWith(u'Y')) {
            sql = QStringLiteral("UPDATE TCLOSED SET CLOSED='N' WHERE TRANDT=%1");
            nowClosed = false;
        } else {
            sql = QStringLiteral("UPDATE TCLOSED SET CLOSED='Y' WHERE TRANDT=%1");
            nowClosed = true;
        }
        // A statement that failed changed nothing: the item keeps telling
        // the state that is stored.
        if (theApp.ExecuteSQL(sql.arg(trandt)) == 0)
            return;
        if (QAction* item = m_actions.value(ID_CLOSE_BETTING))
            item->setText(nowClosed ? QStringLiteral("เปิดรับข้อมูล") : QStringLiteral("ปิดรับข้อมูล"));
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}

// The manual is looked for under the program's directory; the path shown in both messages uses the
// platform's separators.
void CMainFrame::OnHelpFinder()
{
    const QString manual = theApp.m_strAppDir + QStringLiteral("help/index.html");
    const QString where = QDir::toNativeSeparators(manual);
    if (!QFileInfo::exists(manual)) {
        AppMessageBox(QStringLiteral("ไม่พบแฟ้มคู่มือการใช้\n") + where, QString(), MB_ICONEXCLAMATION);
        return;
    }
    // No program on this desktop opens web pages: the operator can still
    // open the file by hand.
    if (!OpenExternalUrl(QUrl::fromLocalFile(manual)))
        AppMessageBox(QStringLiteral("ไม่พบโปรแกรมสำหรับเปิดคู่มือการใช้\nกรุณาเปิดแฟ้มนี้ด้วยเว็บเบราว์เซอร์:\n") + where,
                      QString(), MB_ICONINFORMATION);
}

void CMainFrame::OnRemoteSupport()
{
    // The outcome of opening the address is not checked here.
    OpenExternalUrl(QUrl(theApp.RemoteSupportAddress()));
}

void CMainFrame::OnDbConnection()
{
    // Anything but 1 from the dialog leaves the connection settings and the program as they are.
    if (!m_pfnConnDlg || m_pfnConnDlg(this) != 1)
        return;
    AppMessageBox(QStringLiteral("คุณต้องเปิดโปรแกรมขึ้นใหม่"), QStringLiteral("คำเตือน"), MB_OK);
    // Closes the main window after telling the operator the program must be started again.
    close();
}

// --- report commands: each opens its own connection where its report needs one

void CMainFrame::OnCutSummaryReport()
{
    // Each report handler passes its own command id to RunReportCommand; their table entries are
    // Conn::None.
    RunReportCommand(this, 32778);
}

void CMainFrame::OnSalesSummaryReport()
{
    RunReportCommand(this, 32779);
}

void CMainFrame::OnCustomerPurchaseReport()
{
    RunReportCommand(this, 32780);
}

void CMainFrame::OnSupplierCommissionReport()
{
    RunReportCommand(this, 32781);
}

void CMainFrame::OnWinnerReport()
{
    RunReportCommand(this, 32782);
}

void CMainFrame::OnCutWinnerReport()
{
    RunReportCommand(this, 32783);
}

void CMainFrame::OnCustomerProfitReport()
{
    RunReportCommand(this, 32784);
}

void CMainFrame::OnProfitSummaryReport()
{
    RunReportCommand(this, 32785);
}

void CMainFrame::OnCustomerPurchaseSummaryReport()
{
    RunReportCommand(this, 32786);
}

void CMainFrame::OnCustomerCommissionReport()
{
    RunReportCommand(this, 32798);
}

void CMainFrame::OnPurchaseBySlipReport()
{
    RunReportCommand(this, 32808);
}

void CMainFrame::OnPurchaseSummaryBySlipReport()
{
    RunReportCommand(this, 32809);
}

void CMainFrame::OnWinnerBySlipReport()
{
    RunReportCommand(this, 32811);
}

void CMainFrame::OnWinnerByDigitReport()
{
    RunReportCommand(this, 32814);
}

void CMainFrame::OnPurchaseTotalsReport()
{
    RunReportCommand(this, 32817);
}

void CMainFrame::OnPurchaseTotalsBySlipReport()
{
    RunReportCommand(this, 32819);
}

void CMainFrame::OnCustomerProfitDetailReport()
{
    RunReportCommand(this, 32822);
}

void CMainFrame::OnNetPurchaseReport()
{
    RunReportCommand(this, 32823);
}

void CMainFrame::OnSalesNetOfCutReport()
{
    RunReportCommand(this, 32824);
}

void CMainFrame::OnSalesTotalsReport()
{
    RunReportCommand(this, 32833);
}

void CMainFrame::OnSupplierTotalsReport()
{
    RunReportCommand(this, 32835);
}

void CMainFrame::OnReview()
{
    // CReview and CReview2 both use icon 131; CReview fetches on a connection of its own.
    OpenChildWindow(new CReview, QStringLiteral("ข้อมูลตารางรวม"), 131);
}

void CMainFrame::OnReview2()
{
    OpenChildWindow(new CReview2, ResPrompt(32812), 131);
}

void CMainFrame::OnGraph()
{
    // No icon id is passed, so OpenChildWindow's declared default is used.
    OpenChildWindow(new CGraph, QStringLiteral("กราฟแสดงความเคลื่อนไหวของตัวเลข"));
}
