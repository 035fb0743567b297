/*
 * Builds the main window from static tables and routes every command through one dispatcher. The
 * constructor creates the MDI area, then one QAction per command id in m_actions, then the menus,
 * toolbar and status bar, which reuse those actions by id, so the actions must exist before the
 * bars are built. Each trigger calls RunCommand, which sends page and print to the active child
 * window and everything else to an override from SetCommandHandler or to the kCommands row,
 * opening a ScopedConnection around it where the row says OpenClose. UpdateCommandStates
 * recomputes every action's enabled state from the same sources whenever the active child window
 * or an override changes. An application-wide event filter keeps the Caps, Num and Scroll Lock
 * panes in step with the keyboard LEDs or, failing those, with the presses it has seen.
 */
#include "app/MainFrm.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "betting/CloseBetting.h"
#include "betting/ui/Cust.h"
#include "betting/ui/Cut.h"
#include "betting/ui/EditCut1.h"
#include "betting/ui/EditTrans.h"
#include "betting/ui/Limit.h"
#include "betting/ui/NumLimit.h"
#include "betting/ui/Supplier.h"
#include "betting/ui/Trans.h"
#include "core/ui/AppNotices.h"
#include "core/ui/Config.h"
#include "core/ui/ConnDlg.h"
#include "core/ui/Deldat.h"
#include "core/ui/Opr.h"
#include "reports/ui/DlgRep1.h"
#include "reports/ui/Graph.h"
#include "reports/ui/Lcut.h"
#include "reports/ui/ReportCommands.h"
#include "reports/ui/Review.h"
#include "reports/ui/Review2.h"
#include "reports/ui/SheetCommands.h"
#include "settlement/ui/Calc.h"
#include "settlement/ui/Custpay.h"
#include "settlement/ui/Resprof.h"
#include "settlement/ui/Reswin.h"
#include "res/Icons.h"
#include "res/Strings.h"

#include <QAction>
#include <QApplication>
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

// Tells RunCommand whether to wrap a handler in a ScopedConnection; None leaves any connection
// work to the handler, as the notes in kCommands record.
enum class Conn { None, OpenClose };

// One row of kCommands: the id shared by the action, menu item, accelerator and toolbar button,
// and a member-function pointer that RunCommand calls on this frame.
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
    {ID_TRANS, &CMainFrame::OnTrans, Conn::None},               // opens and closes the connection itself
    {ID_LAYOFF, &CMainFrame::OnLayOff, Conn::None},             // opens and closes the connection itself
    {ID_IMPORT_EXCEL, &CMainFrame::OnImportExcel, Conn::None},  // opens and closes the connection itself
    {ID_RESPROF, &CMainFrame::OnResprof, Conn::OpenClose},
    {ID_CALC, &CMainFrame::OnCalc, Conn::OpenClose},
    {ID_REVIEW, &CMainFrame::OnReview, Conn::None},  // fetches on its own connection
    {ID_REVIEW2, &CMainFrame::OnReview2, Conn::OpenClose},
    {ID_EDIT_CUT, &CMainFrame::OnEditCut, Conn::None},  // opens and closes the connection itself
    {ID_CUST_PAY, &CMainFrame::OnCustPay, Conn::OpenClose},
    {ID_SUPPLIER_PAY, &CMainFrame::OnSupplierPay, Conn::OpenClose},
    {ID_APP_EXIT, &CMainFrame::OnAppExit, Conn::None},
    {ID_CLOSE_BETTING, &CMainFrame::OnCloseBetting, Conn::None},  // opens and closes itself
    // reports
    {ID_LAYOFF_REPORT, &CMainFrame::OnLayOffReport, Conn::None},
    {ID_CUT_SUMMARY_REPORT, &CMainFrame::OnCutSummaryReport, Conn::None},
    {ID_SALES_SUMMARY_REPORT, &CMainFrame::OnSalesSummaryReport, Conn::None},
    {ID_SALES_NET_OF_CUT_REPORT, &CMainFrame::OnSalesNetOfCutReport, Conn::None},
    {ID_CUSTOMER_PURCHASE_REPORT, &CMainFrame::OnCustomerPurchaseReport, Conn::None},
    {ID_CUSTOMER_COMMISSION_REPORT, &CMainFrame::OnCustomerCommissionReport, Conn::None},
    {ID_SUPPLIER_COMMISSION_REPORT, &CMainFrame::OnSupplierCommissionReport, Conn::None},
    {ID_WINNER_REPORT, &CMainFrame::OnWinnerReport, Conn::None},
    {ID_WINNER_BY_DIGIT_REPORT, &CMainFrame::OnWinnerByDigitReport, Conn::None},
    {ID_CUT_WINNER_REPORT, &CMainFrame::OnCutWinnerReport, Conn::None},
    {ID_CUSTOMER_PROFIT_REPORT, &CMainFrame::OnCustomerProfitReport, Conn::None},
    {ID_PROFIT_SUMMARY_REPORT, &CMainFrame::OnProfitSummaryReport, Conn::None},
    {ID_CUSTOMER_PROFIT_DETAIL_REPORT, &CMainFrame::OnCustomerProfitDetailReport, Conn::None},
    {ID_SALES_TOTALS_REPORT, &CMainFrame::OnSalesTotalsReport, Conn::None},
    {ID_SALES_BY_SLIP_EXPORT, &CMainFrame::OnSalesBySlipExport, Conn::None},  // opens and closes the connection itself
    {ID_CUSTOMER_PURCHASE_SUMMARY_REPORT, &CMainFrame::OnCustomerPurchaseSummaryReport, Conn::None},
    {ID_PURCHASE_BY_SLIP_REPORT, &CMainFrame::OnPurchaseBySlipReport, Conn::None},
    {ID_NET_PURCHASE_REPORT, &CMainFrame::OnNetPurchaseReport, Conn::None},
    {ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, &CMainFrame::OnPurchaseSummaryBySlipReport, Conn::None},
    {ID_WINNER_BY_SLIP_REPORT, &CMainFrame::OnWinnerBySlipReport, Conn::None},
    {ID_SUPPLIER_TOTALS_REPORT, &CMainFrame::OnSupplierTotalsReport, Conn::None},
    {ID_GRAPH, &CMainFrame::OnGraph, Conn::None},
    {ID_FRONT_THREE_REPORT, &CMainFrame::OnFrontThreeReport, Conn::None},
    // initial data
    {ID_LIMIT, &CMainFrame::OnLimit, Conn::OpenClose},
    {ID_LIMIT_2DIGIT, &CMainFrame::OnLimit2Digit, Conn::OpenClose},
    {ID_NUM_LIMIT, &CMainFrame::OnNumLimit, Conn::OpenClose},
    {ID_CUST, &CMainFrame::OnCust, Conn::OpenClose},
    {ID_SUPPLIER, &CMainFrame::OnSupplier, Conn::OpenClose},
    // general
    {ID_OPR, &CMainFrame::OnOpr, Conn::None},  // opens and closes the connection itself
    {ID_DELDAT, &CMainFrame::OnDeldat, Conn::OpenClose},
    {ID_DB_CONNECTION, &CMainFrame::OnDbConnection, Conn::None},
    {ID_CONFIG, &CMainFrame::OnConfig, Conn::None},
    {ID_UNDO_LAST_CUT, &CMainFrame::OnUndoLastCut, Conn::None},  // opens and closes the connection itself
    {ID_HELP_FINDER, &CMainFrame::OnHelpFinder, Conn::None},
    {ID_REMOTE_SUPPORT, &CMainFrame::OnRemoteSupport, Conn::None},
    // commands no menu offers
    {ID_RESWIN, &CMainFrame::OnReswin, Conn::OpenClose},
    {ID_PURCHASE_TOTALS_REPORT, &CMainFrame::OnPurchaseTotalsReport, Conn::None},
    {ID_PURCHASE_TOTALS_BY_SLIP_REPORT, &CMainFrame::OnPurchaseTotalsBySlipReport, Conn::None},
    {ID_REBUILD_SUMTRAN, &CMainFrame::OnRebuildSumTran, Conn::None},  // opens and closes the connection itself
    {ID_SEND_TO_MASTER, &CMainFrame::OnSendToMaster, Conn::None},     // opens and closes the connection itself
    {ID_EDIT_TRANS, &CMainFrame::OnEditTrans, Conn::OpenClose},
};

// Linear search of kCommands, so with a duplicated id the first row wins. Ids outside the table,
// such as the page, print and zoom buttons, give null and so count as having no handler.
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
    // UTF-8 text that CreateMenus puts on the action as its label in place of the resource prompt;
    // null only on separators.
    const char* text;
};

struct Popup {
    const char* title;
    std::initializer_list<MenuItem> items;
};

const Popup kMenuBar[] = {
    {"&รายการประจำงวด",
     {{ID_TRANS, "บันทึกรายการ&ซื้อ\tF1"},
      {ID_LAYOFF, "&ตัดออกตัว\tF2"},
      {ID_IMPORT_EXCEL, "ดึงข้อมูลจาก Excel..."},
      {0, nullptr},
      {ID_RESPROF, "กำหนดผลส&ลาก\tF3"},
      {ID_CALC, "ประมวลผลการถูกรางวัล\tF4"},
      {0, nullptr},
      {ID_REVIEW, "ข้อมูลตารางรวม"},
      {ID_REVIEW2, "ข้อมูลสรุป สองตัว,สามตัว"},
      {0, nullptr},
      {ID_EDIT_CUT, "แก้ไขการคัดออก"},
      {ID_CUST_PAY, "บันทึกการรับเงิน"},
      {ID_SUPPLIER_PAY, "บันทึกการจ่ายเงิน"},
      {0, nullptr},
      {ID_APP_EXIT, "&ออกจากระบบ"}}},
    {"รายงาน",
     {{ID_LAYOFF_REPORT, "รายงานการออกตัว\tF6"},
      {ID_CUT_SUMMARY_REPORT, "รายงานสรุปการออกตัว"},
      {0, nullptr},
      {ID_SALES_SUMMARY_REPORT, "รายงานสรุปการซื้อขาย\tF7"},
      {ID_SALES_NET_OF_CUT_REPORT, "รายงานสรุปยอดซื้อ (หักยอดส่งแล้ว)"},
      {ID_CUSTOMER_PURCHASE_REPORT, "รายงานการซื้อของยี่ปั้วแต่ละราย\tF8"},
      {0, nullptr},
      {ID_CUSTOMER_COMMISSION_REPORT, "รายงานการจ่ายเปอร์เซ็นต์ให้ยี่ปั๊ว\tF9"},
      {ID_SUPPLIER_COMMISSION_REPORT, "รายงานเปอร์เซ็นต์ที่ได้จากการออกตัว"},
      {0, nullptr},
      {ID_WINNER_REPORT, "รายงานการถูกรางวัล\tF10"},
      {ID_WINNER_BY_DIGIT_REPORT, "รายงานการถูกรางวัลแยกตามหลักตัวเลข"},
      {ID_CUT_WINNER_REPORT, "รายงานการออกตัวที่ถูกรางวัล"},
      {0, nullptr},
      {ID_CUSTOMER_PROFIT_REPORT, "รายงานกำไร/ขาดทุน ของยี่ปั๊วแต่ละราย\tF11"},
      {ID_PROFIT_SUMMARY_REPORT, "รายงานสรุปกำไร/ขาดทุน\tF12"},
      {ID_CUSTOMER_PROFIT_DETAIL_REPORT, "รายงานกำไร/ขาดทุนของยี่ปั๊วแต่ละรายแบบละเอียด"},
      {ID_SALES_TOTALS_REPORT, "รายงานสรุปยอดขาย"},
      {ID_SALES_BY_SLIP_EXPORT, "สรุปยอดขายแยกตามใบโพย (Excel)"},
      {0, nullptr},
      {ID_CUSTOMER_PURCHASE_SUMMARY_REPORT, "รายงานสรุปการซื้อของยี่ปั๊ว"},
      {ID_PURCHASE_BY_SLIP_REPORT, "รายงานการซื้อแยกตามโพย"},
      {ID_NET_PURCHASE_REPORT, "รายงานการซื้อแบบหักเปอร์เซ็นต์แล้ว"},
      {ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, "รายงานสรุปการซื้อแยกตามโพย"},
      {0, nullptr},
      {ID_WINNER_BY_SLIP_REPORT, "รายงานการถูกรางวัลแยกตามใบโพย"},
      {0, nullptr},
      {ID_SUPPLIER_TOTALS_REPORT, "รายงานสรุปยอดเจ้ามือ"},
      {0, nullptr},
      {ID_GRAPH, "กราฟแสดงความเคลื่อนไหวของตัวเลข"},
      {ID_FRONT_THREE_REPORT, "คัดออกเฉพาะสามตัวหน้า"}}},
    {"ข้อมูลเริ่มต้น",
     {{ID_LIMIT, "กำหนดรายการอั้น\tF5"},
      {ID_LIMIT_2DIGIT, "กำหนดรายการอั้นเฉพาะตัวเลข"},
      {ID_NUM_LIMIT, "จำกัดวงเงินเฉพาะตัวเลข"},
      {0, nullptr},
      {ID_CUST, "กำหนดข้อมูลยี่ปั๊ว"},
      {ID_SUPPLIER, "กำหนดข้อมูลเจ้ามือออกตัว"}}},
    {"&ทั่วไป",
     {{ID_OPR, "กำหนดรหัสผู้ใช้"},
      {ID_DELDAT, "ลบข้อมูลการซื้อออกจากระบบ"},
      {ID_DB_CONNECTION, "การติดต่อฐานข้อมูล"},
      {ID_CONFIG, "กำหนดรูปแบบการป้อนข้อมูล"},
      {0, nullptr},
      {ID_UNDO_LAST_CUT, "ยกเลิกการออกตัวครั้งล่าสุด"},
      {0, nullptr},
      {ID_HELP_FINDER, "คู่มือการใช้"},
      {ID_REMOTE_SUPPORT, "ดูแลลูกค้า(TeamViewer)"}}},
};

// The \t key text in kMenuBar is only shown beside the item; these rows set the real shortcuts.
// Each id here must already have an action when CreateCommands reaches this table, because the
// action is taken from m_actions with no null check.
const struct {
    Qt::Key key;
    int id;
} kAccelerators[] = {
    {Qt::Key_F1, ID_TRANS},
    {Qt::Key_F2, ID_LAYOFF},
    {Qt::Key_F3, ID_RESPROF},
    {Qt::Key_F4, ID_CALC},
    {Qt::Key_F5, ID_LIMIT},
    {Qt::Key_F6, ID_LAYOFF_REPORT},
    {Qt::Key_F7, ID_SALES_SUMMARY_REPORT},
    {Qt::Key_F8, ID_CUSTOMER_PURCHASE_REPORT},
    {Qt::Key_F9, ID_CUSTOMER_COMMISSION_REPORT},
    {Qt::Key_F10, ID_WINNER_REPORT},
    {Qt::Key_F11, ID_CUSTOMER_PROFIT_REPORT},
    {Qt::Key_F12, ID_PROFIT_SUMMARY_REPORT},
};

// Toolbar buttons in order; 0 is a separator.
const int kToolBar[] = {
    ID_REVIEW,     0,          ID_TRANS,   0, ID_LAYOFF, ID_LIMIT, ID_RESPROF, ID_CALC, 0, ID_PREV_PAGE, ID_NEXT_PAGE,
    ID_FILE_PRINT, ID_ZOOM_IN, ID_ZOOM_OUT};

// Buttons that only an active report view or summary window handles.
bool IsChildCommand(int id)
{
    // RunCommand and UpdateCommandStates test this before any override or table lookup, so these
    // ids never reach kCommands.
    return id == ID_PREV_PAGE || id == ID_NEXT_PAGE || id == ID_FILE_PRINT;
}

// Buttons no window handles.
bool IsDeadButton(int id)
{
    // UpdateCommandStates tests this first, so these buttons stay disabled even if an override is
    // set for them.
    return id == ID_ZOOM_IN || id == ID_ZOOM_OUT;
}

const QColor kClientBackground(116, 149, 111);

// The lock keys' state: the keyboard's LEDs where the system exposes them,
// otherwise the presses seen since start-up.
struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// One function-local static shared by the filter and the indicator update. It starts with every
// lock off, so the tracked values are only right if every lock was off at start-up.
LockKeys& TrackedLocks()
{
    static LockKeys locks;
    return locks;
}

// Reads the LED class directory for entries ending in "::" plus the suffix. Gives nullopt when
// there is no such entry, so the caller falls back to tracked presses; otherwise the LEDs'
// combined state.
std::optional<bool> LedState(const QString& suffix)
{
    const QDir leds(QStringLiteral("/sys/class/leds"));
    const QStringList names = leds.entryList({QStringLiteral("*::") + suffix}, QDir::AllEntries | QDir::System);
    if (names.isEmpty())
        return std::nullopt;
    bool on = false;
    for (const QString& name : names) {
        QFile file(leds.filePath(name) + QStringLiteral("/brightness"));
        // One unreadable brightness file drops the LEDs altogether rather than trusting a partial
        // reading.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // With several keyboards any lit LED counts: two entries with brightness 0 and 1 give on.
        on = on || file.readAll().trimmed().toInt() > 0;
    }
    return on;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("128"));
    setWindowTitle(LoadResString(IDS_MAINFRAME_TITLE));
    setWindowIcon(LoadResIcon(128));
    // The default dialog. OnDbConnection treats a null m_pfnConnDlg as a cancel.
    m_pfnConnDlg = RunConnDlg;

    // Created before CreateCommands because UpdateCommandStates asks the MDI area for its active
    // window.
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MDICLIENT"));
    m_mdiArea->setBackground(kClientBackground);
    setCentralWidget(m_mdiArea);

    // Actions come first: the menus and toolbar look them up in m_actions by id and would get a
    // null action for any id that has none.
    CreateCommands();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    // QMdiArea also emits this signal with no window when its last active window is deactivated,
    // so the page and print buttons go grey again.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateCommandStates(); });
    // Installed on the application, so the filter sees key presses for every widget. It comes
    // after CreateStatusBar so the filter never updates a null pane.
    qApp->installEventFilter(this);
    // Sets the first states: with no child window open, the page and print buttons start disabled.
    UpdateCommandStates();
}

CMainFrame::~CMainFrame()
{
    // Closing the child windows on the way out must not touch the actions.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    // Without this the application would go on calling eventFilter on a destroyed frame.
    qApp->removeEventFilter(this);
}

// Gives the action its resource prompt as text and status tip, and a tooltip only if the resource
// has one. Its trigger calls RunCommand by id, so overrides set later still take effect. The frame
// owns the action; calling this again for an id replaces the entry in m_actions.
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

// Makes actions for every table command except the betting toggle, then for the toolbar ids the
// table lacks. The page, print and zoom buttons get actions but no table row.
void CMainFrame::CreateCommands()
{
    for (const CommandEntry& entry : kCommands)
        if (entry.id != ID_CLOSE_BETTING)  // added after the logon, where betting can be closed
            MakeAction(entry.id);
    for (int id : kToolBar)
        if (id != 0 && !m_actions.contains(id))
            MakeAction(id);
    for (const auto& accel : kAccelerators) {
        QAction* action = m_actions.value(accel.id);
        action->setShortcut(QKeySequence(accel.key));
        // Also while a child window has the focus; a modal dialog still
        // keeps the keys to itself.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
}

// Popups are named popup1, popup2 and so on in table order. The menu text replaces the resource
// prompt as the label, while the status tip keeps the prompt. Separators, with id 0, never look up
// an action.
void CMainFrame::CreateMenus()
{
    int index = 0;
    for (const Popup& popup : kMenuBar) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.title));
        menu->setObjectName(QStringLiteral("popup%1").arg(++index));
        for (const MenuItem& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            // Every id in kMenuBar is a kCommands row other than ID_CLOSE_BETTING, so each has an
            // action by now.
            QAction* action = m_actions.value(item.id);
            action->setText(QString::fromUtf8(item.text));
            menu->addAction(action);
        }
    }
}

// The toolbar holds the same QAction objects as the menus, so enabled state and triggers are
// shared between a menu item and its button.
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

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    // The idle text sits under any prompt that the status bar shows; it
    // comes back as soon as the prompt is cleared.
    m_idlePane = new QLabel(LoadResString(IDS_IDLE_MESSAGE), bar);
    // Stretch 1 gives the idle pane all the width the permanent lock panes leave free.
    bar->addWidget(m_idlePane, 1);
    auto makePane = [bar](int id) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString::number(id));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // The width of the indicator's own text plus 8 pixels, so the pane keeps its size while it
        // switches between blank and that text.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(LoadResString(id)) + 8);
        bar->addPermanentWidget(pane);
        return pane;
    };
    m_capsPane = makePane(IDS_INDICATOR_CAPS);
    m_numPane = makePane(IDS_INDICATOR_NUM);
    m_scrollPane = makePane(IDS_INDICATOR_SCRL);
    UpdateLockIndicators();
}

// For each lock it uses the LED state if the LED directory has one, otherwise the tracked toggle.
// On shows the indicator text; off leaves the pane blank. The LED files are read again on every
// call.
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
        // Example: with no capslock LED entry and two Caps Lock presses seen, tracked is false, so
        // value_or gives false and the pane is blank.
        const bool on = LedState(QString::fromLatin1(p.led)).value_or(p.tracked);
        p.pane->setText(on ? LoadResString(p.textId) : QString());
    }
}

// Every branch returns false, so no event is consumed: keys still reach their widgets and
// shortcuts.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Lock keys pressed while another application had focus are never seen here; refreshing when
    // the application state changes at least picks up the LED state.
    if (event->type() == QEvent::ApplicationStateChange) {
        UpdateLockIndicators();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // A key event passes each parent on its way up: count its first receiver only.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : widget->window();
    // Auto-repeat is skipped, so holding a lock key toggles the tracked state only once.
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

QAction* CMainFrame::CommandAction(int id) const
{
    return m_actions.value(id);
}

// Null only before CreateMenus has added a popup; AddCloseBettingItem uses the result without a
// check.
QMenu* CMainFrame::FirstPopup() const
{
    const QList<QAction*> popups = menuBar()->actions();
    return popups.isEmpty() ? nullptr : popups.first()->menu();
}

// A temporary message, such as an action's status tip, takes priority; when none is shown, the
// idle label's text.
QString CMainFrame::MessagePaneText() const
{
    const QString message = statusBar()->currentMessage();
    return message.isEmpty() ? m_idlePane->text() : message;
}

// The subwindow itself may implement ChildCommandTarget, or the widget inside it may; the
// subwindow is asked first. Null when no window is active or neither implements it.
ChildCommandTarget* CMainFrame::ActiveChildTarget() const
{
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (!active)
        return nullptr;
    if (auto* target = dynamic_cast<ChildCommandTarget*>(active))
        return target;
    return dynamic_cast<ChildCommandTarget*>(active->widget());
}

// The order of the tests matters. Dead buttons are always off. Page and print follow only the
// active child, so overrides never reach them. Any other overridden id is on even when its table
// row is null; everything else is on only when its row has a handler. ID_CLOSE_BETTING is included
// only after AddCloseBettingItem has made its action.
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

// Inserting replaces an earlier override for the same id. States are refreshed at once so the
// action's enabled state matches.
void CMainFrame::SetCommandHandler(int id, std::function<void()> handler, bool openClose)
{
    if (handler)
        m_overrides.insert(id, Override{std::move(handler), openClose});
    else
        m_overrides.remove(id);
    UpdateCommandStates();
}

void CMainFrame::RunCommand(int id)
{
    try {
        // Page and print go only to the active child that handles them. Nothing runs when no child
        // does, and overrides are never checked for these ids.
        if (IsChildCommand(id)) {
            if (ChildCommandTarget* child = ActiveChildTarget(); child && child->HandlesCommand(id))
                child->OnChildCommand(id);
            return;
        }
        std::function<void()> body;
        bool openClose = false;
        if (auto it = m_overrides.constFind(id); it != m_overrides.cend()) {
            // body keeps a copy of the handler, so an override replaced or removed while it runs
            // stays alive until it returns.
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
        // Because the optional lives inside the try block, stack unwinding destroys the connection
        // before either catch block runs.
        if (openClose)
            open.emplace();
        body();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    } catch (const std::exception& e) {
        AppMessageBox(QString::fromLocal8Bit(e.what()), QString(), MB_ICONERROR);
    }
}

// The MDI area takes the window. WA_DeleteOnClose deletes the subwindow, together with the window
// it holds, when it is closed. Activating it emits subWindowActivated, so command states follow
// the new window.
QMdiSubWindow* CMainFrame::OpenChildWindow(QWidget* window, const QString& title, int iconId)
{
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(title);
    sub->setWindowIcon(LoadResIcon(iconId));
    sub->showMaximized();
    m_mdiArea->setActiveSubWindow(sub);
    return sub;
}

// Creates the action on the first call only; later calls reuse it and change its text. Its table
// row has a handler, so UpdateCommandStates enables it. FirstPopup must return a menu, which holds
// once the constructor has run.
void CMainFrame::AddCloseBettingItem(const QString& text)
{
    QAction* action = m_actions.value(ID_CLOSE_BETTING);
    if (!action)
        action = MakeAction(ID_CLOSE_BETTING);
    action->setText(text);
    FirstPopup()->addAction(action);
    UpdateCommandStates();
}

// --- handlers -------------------------------------------------------------

void CMainFrame::OnAppExit()
{
    close();
}

// The table marks this None, so the handler holds its own ScopedConnection for the toggle. Only
// DbError is caught here; other exceptions reach RunCommand's handlers.
void CMainFrame::OnCloseBetting()
{
    try {
        ScopedConnection open;
        const bool nowClosed = ToggleBetting(*g_pConnection, theApp.m_strTrandt);
        // The item text follows the state ToggleBetting returns: one text while betting is closed,
        // the other while it is open.
        if (QAction* item = m_actions.value(ID_CLOSE_BETTING))
            item->setText(nowClosed ? QStringLiteral("เปิดรับข้อมูล") : QStringLiteral("ปิดรับข้อมูล"));
    } catch (const DbError& e) {
        // Nothing changed: the item keeps telling the state that is stored.
        ShowDatabaseError(e, MB_OK);
    }
}

// The path is plain concatenation, so m_strAppDir must end with a separator. The existence check
// comes first so that a missing manual is reported with its native path.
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
    OpenFileOrTellWhere(manual, QStringLiteral("ไม่พบโปรแกรมสำหรับเปิดคู่มือการใช้\nกรุณาเปิดแฟ้มนี้ด้วยเว็บเบราว์เซอร์:"));
}

void CMainFrame::OnRemoteSupport()
{
    OpenExternalUrl(QUrl(theApp.RemoteSupportAddress()));
}

// Only a result of 1 leads on: the operator is told to restart, and the frame closes. Cancel, any
// other result or a null dialog function leaves everything as it is.
void CMainFrame::OnDbConnection()
{
    if (!m_pfnConnDlg || m_pfnConnDlg(this) != 1)
        return;
    AppMessageBox(QStringLiteral("คุณต้องเปิดโปรแกรมขึ้นใหม่"), QStringLiteral("คำเตือน"), MB_OK);
    close();
}

// --- the dialogs and windows of the subsystems

void CMainFrame::OnTrans()
{
    CTrans dlg(this);
    dlg.exec();
}

// The table marks this None, so RunCommand opens no connection; the dialog and the report that
// follows handle any connection they need.
void CMainFrame::OnLayOff()
{
    // Also run from the bet-entry dialog: the dialog then stays its parent.
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    CCut dlg(parent);
    // A round was written: its report follows.
    if (dlg.exec() != 0)
        OnLayOffReport();
}

void CMainFrame::OnUndoLastCut()
{
    UndoLastCut();
}

void CMainFrame::OnEditCut()
{
    CEDitCut1 dlg(this);
    dlg.exec();
}

// Marked OpenClose, so the connection RunCommand opens lasts only while the window is created and
// shown, and is closed once this returns.
void CMainFrame::OnEditTrans()
{
    OpenChildWindow(new CEditTrans, QStringLiteral("ตรวจสอบการคีย์"), 131);
}

void CMainFrame::OnLimit()
{
    CLimit dlg(this);
    dlg.exec();
}

void CMainFrame::OnLimit2Digit()
{
    CLimit2Digit dlg(this);
    dlg.exec();
}

void CMainFrame::OnNumLimit()
{
    CNumLimit dlg(this);
    dlg.exec();
}

void CMainFrame::OnCust()
{
    CCust dlg(this);
    dlg.exec();
}

void CMainFrame::OnSupplier()
{
    CSupplier dlg(this);
    dlg.exec();
}

// Accepting the results dialog runs the prize calculation straight away, still inside the
// connection RunCommand opened for ID_RESPROF.
void CMainFrame::OnResprof()
{
    CResprof dlg(this);
    if (dlg.exec() != 0) {
        CCalc calc(this);
        calc.exec();
    }
}

void CMainFrame::OnCalc()
{
    CCalc dlg(this);
    dlg.exec();
}

void CMainFrame::OnReswin()
{
    CReswin dlg(this);
    dlg.exec();
}

void CMainFrame::OnCustPay()
{
    CCustpay dlg(this);
    dlg.exec();
}

// Same dialog type as OnCustPay, built with 216 ahead of the parent, and also run under OpenClose.
void CMainFrame::OnSupplierPay()
{
    CCustpay dlg(216, this);
    dlg.exec();
}

void CMainFrame::OnOpr()
{
    COpr dlg(this);
    dlg.exec();
}

void CMainFrame::OnDeldat()
{
    CDeldat dlg(this);
    dlg.exec();
}

void CMainFrame::OnConfig()
{
    CConfig dlg(this);
    dlg.exec();
}

void CMainFrame::OnImportExcel()
{
    RunImportExcel(this);
}

void CMainFrame::OnSendToMaster()
{
    RunSendToMaster();
}

void CMainFrame::OnRebuildSumTran()
{
    RunRebuildSumTran();
}

void CMainFrame::OnSalesBySlipExport()
{
    RunSalesBySlipExport(this);
}

void CMainFrame::OnFrontThreeReport()
{
    RunFrontThreeReport(*this);
}

void CMainFrame::OnLayOffReport()
{
    RunLayOffReport(*this);
}

// --- report commands: each opens its own connection where its report needs one

void CMainFrame::OnCutSummaryReport()
{
    RunReportCommand(*this, ID_CUT_SUMMARY_REPORT);
}

void CMainFrame::OnSalesSummaryReport()
{
    RunReportCommand(*this, ID_SALES_SUMMARY_REPORT);
}

void CMainFrame::OnCustomerPurchaseReport()
{
    RunReportCommand(*this, ID_CUSTOMER_PURCHASE_REPORT);
}

void CMainFrame::OnSupplierCommissionReport()
{
    RunReportCommand(*this, ID_SUPPLIER_COMMISSION_REPORT);
}

void CMainFrame::OnWinnerReport()
{
    RunReportCommand(*this, ID_WINNER_REPORT);
}

void CMainFrame::OnCutWinnerReport()
{
    RunReportCommand(*this, ID_CUT_WINNER_REPORT);
}

void CMainFrame::OnCustomerProfitReport()
{
    RunReportCommand(*this, ID_CUSTOMER_PROFIT_REPORT);
}

void CMainFrame::OnProfitSummaryReport()
{
    RunReportCommand(*this, ID_PROFIT_SUMMARY_REPORT);
}

void CMainFrame::OnCustomerPurchaseSummaryReport()
{
    RunReportCommand(*this, ID_CUSTOMER_PURCHASE_SUMMARY_REPORT);
}

void CMainFrame::OnCustomerCommissionReport()
{
    RunReportCommand(*this, ID_CUSTOMER_COMMISSION_REPORT);
}

void CMainFrame::OnPurchaseBySlipReport()
{
    RunReportCommand(*this, ID_PURCHASE_BY_SLIP_REPORT);
}

void CMainFrame::OnPurchaseSummaryBySlipReport()
{
    RunReportCommand(*this, ID_PURCHASE_SUMMARY_BY_SLIP_REPORT);
}

void CMainFrame::OnWinnerBySlipReport()
{
    RunReportCommand(*this, ID_WINNER_BY_SLIP_REPORT);
}

void CMainFrame::OnWinnerByDigitReport()
{
    RunReportCommand(*this, ID_WINNER_BY_DIGIT_REPORT);
}

void CMainFrame::OnPurchaseTotalsReport()
{
    RunReportCommand(*this, ID_PURCHASE_TOTALS_REPORT);
}

void CMainFrame::OnPurchaseTotalsBySlipReport()
{
    RunReportCommand(*this, ID_PURCHASE_TOTALS_BY_SLIP_REPORT);
}

void CMainFrame::OnCustomerProfitDetailReport()
{
    RunReportCommand(*this, ID_CUSTOMER_PROFIT_DETAIL_REPORT);
}

void CMainFrame::OnNetPurchaseReport()
{
    RunReportCommand(*this, ID_NET_PURCHASE_REPORT);
}

void CMainFrame::OnSalesNetOfCutReport()
{
    RunReportCommand(*this, ID_SALES_NET_OF_CUT_REPORT);
}

void CMainFrame::OnSalesTotalsReport()
{
    RunReportCommand(*this, ID_SALES_TOTALS_REPORT);
}

void CMainFrame::OnSupplierTotalsReport()
{
    RunReportCommand(*this, ID_SUPPLIER_TOTALS_REPORT);
}

void CMainFrame::OnReview()
{
    // The table marks ID_REVIEW None, so unlike OnReview2 no connection is opened around it.
    OpenChildWindow(new CReview, QStringLiteral("ข้อมูลตารางรวม"), 131);
}

void CMainFrame::OnReview2()
{
    OpenChildWindow(new CReview2, ResPrompt(ID_REVIEW2), 131);
}

void CMainFrame::OnGraph()
{
    // Leaves the icon at its default, 131.
    OpenChildWindow(new CGraph, QStringLiteral("กราฟแสดงความเคลื่อนไหวของตัวเลข"));
}
