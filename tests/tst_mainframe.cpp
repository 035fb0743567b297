// The main frame: menus, keys, toolbar, status bar, the command table, the
// close-betting item on both engines, the windowed start-up, the manual and
// support addresses, and the message box's flags.
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/IniFile.h"
#include "core/ui/Logon.h"
#include "core/ui/ButtonTexts.h"
#include "core/ui/MessageBoxQt.h"
#include "betting/ui/Trans.h"
#include "reports/ui/Lcut.h"
#include "reports/ui/SheetCommands.h"
#include "res/Icons.h"
#include "res/Strings.h"
#include "core/ui/ExternalUrl.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TestDb.h"
#include "tests/support/WhenModal.h"
#include "tests/support/WholeTexts.h"

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QLibraryInfo>
#include <QTranslator>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QTextDocument>
#include <optional>

namespace {

// Draw date that MakeDb gives every test database and that the logon dialog is set to during
// start-up; the start-up test checks that theApp.m_dtTrandt ends up on this date.
const QDate kDrawDate(2005, 1, 16);
// The text the close-betting item is added with. After a trigger that stores "N" in tclosed, the
// item shows this text again.
const QString kCloseText = QStringLiteral("ปิดรับข้อมูล");
// The text the item shows once the draw is stored as closed ("Y"), whether after a trigger or at
// start-up.
const QString kOpenText = QStringLiteral("เปิดรับข้อมูล");

// Commands that a freshly built frame must hold as actions. ID_CLOSE_BETTING is left out because
// its action exists only after AddCloseBettingItem. The page, print and zoom ids are checked on
// their own because they follow the active child window.
const QList<int> kAllCommands = {ID_TRANS,
                                 ID_LAYOFF,
                                 ID_IMPORT_EXCEL,
                                 ID_RESPROF,
                                 ID_CALC,
                                 ID_REVIEW,
                                 ID_REVIEW2,
                                 ID_EDIT_CUT,
                                 ID_CUST_PAY,
                                 ID_APP_EXIT,
                                 ID_LAYOFF_REPORT,
                                 ID_CUT_SUMMARY_REPORT,
                                 ID_SALES_SUMMARY_REPORT,
                                 ID_SALES_NET_OF_CUT_REPORT,
                                 ID_CUSTOMER_PURCHASE_REPORT,
                                 ID_CUSTOMER_COMMISSION_REPORT,
                                 ID_SUPPLIER_COMMISSION_REPORT,
                                 ID_WINNER_REPORT,
                                 ID_WINNER_BY_DIGIT_REPORT,
                                 ID_CUT_WINNER_REPORT,
                                 ID_CUSTOMER_PROFIT_REPORT,
                                 ID_PROFIT_SUMMARY_REPORT,
                                 ID_CUSTOMER_PROFIT_DETAIL_REPORT,
                                 ID_SALES_TOTALS_REPORT,
                                 ID_SALES_BY_SLIP_EXPORT,
                                 ID_CUSTOMER_PURCHASE_SUMMARY_REPORT,
                                 ID_PURCHASE_BY_SLIP_REPORT,
                                 ID_NET_PURCHASE_REPORT,
                                 ID_PURCHASE_SUMMARY_BY_SLIP_REPORT,
                                 ID_WINNER_BY_SLIP_REPORT,
                                 ID_SUPPLIER_TOTALS_REPORT,
                                 ID_LIMIT,
                                 ID_LIMIT_2DIGIT,
                                 ID_NUM_LIMIT,
                                 ID_CUST,
                                 ID_SUPPLIER,
                                 ID_OPR,
                                 ID_DELDAT,
                                 ID_DB_CONNECTION,
                                 ID_CONFIG,
                                 ID_UNDO_LAST_CUT,
                                 ID_HELP_FINDER,
                                 ID_REMOTE_SUPPORT,
                                 ID_RESWIN,
                                 ID_GRAPH,
                                 ID_PURCHASE_TOTALS_REPORT,
                                 ID_PURCHASE_TOTALS_BY_SLIP_REPORT,
                                 ID_REBUILD_SUMTRAN,
                                 ID_SUPPLIER_PAY,
                                 ID_FRONT_THREE_REPORT,
                                 ID_SEND_TO_MASTER,
                                 ID_EDIT_TRANS};

// "id text" per item, "-" per separator.
QStringList Items(QMenu* menu)
{
    // One entry per action, using the objectName the frame gives each item. The expected lists
    // show that this name is the decimal command id. The text keeps its tab and key name, so
    // shortcuts are compared as well.
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + u' ' + a->text());
    return items;
}

QStringList ToolBarIds(QToolBar* bar)
{
    // Separators become "|" so the expected list reads like the toolbar's groups.
    QStringList ids;
    for (QAction* a : bar->actions())
        ids << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    return ids;
}

QString ClosedStatus(TestDb& db)
{
    const QVariant v = db.Scalar("SELECT closed FROM tclosed");
    return v.isNull() ? QStringLiteral("<none>") : v.toString().trimmed();
}

// A report window stand-in: handles the page and print buttons.
class FakeReportView : public QWidget, public ChildCommandTarget {
public:
    // The frame asks the active child which ids it takes. Only these three are enabled for this
    // view, so the zoom commands stay disabled even with it active.
    bool HandlesCommand(int id) const override
    {
        return id == ID_PREV_PAGE || id == ID_NEXT_PAGE || id == ID_FILE_PRINT;
    }
    // Records each id the frame routes here, so a test can check that a trigger reached the child
    // and not a frame handler.
    void OnChildCommand(int id) override { received << id; }
    QList<int> received;
};

}  // namespace

// The tests share the global theApp and g_pConnection. init gives every test its own application
// folder, and cleanup leaves the connection closed and the desktop's address opener back in place,
// so each test starts from the same state.
class TestMainFrame : public QObject {
    Q_OBJECT

private:
    // Returns null when the database cannot be made, which is why every caller checks the pointer
    // before using it.
    std::unique_ptr<TestDb> MakeDb(int engine) { return TestDb::CreateForApp(engine, kDrawDate); }

    // A shown, active frame.
    std::unique_ptr<CMainFrame> ShownFrame()
    {
        auto frame = std::make_unique<CMainFrame>();
        // The size gives the menu bar and toolbar room, so every toolbar button has a widget and
        // menu geometry can be hit with the mouse.
        frame->resize(900, 600);
        frame->show();
        frame->activateWindow();
        // Shortcuts and synthetic key clicks go to the active window. A frame that never becomes
        // active only logs a warning, so tests that need no focus still run.
        if (!QTest::qWaitForWindowActive(frame.get()))
            qWarning("frame not active");
        return frame;
    }

    // Keeps the desktop's address opener while a test looks at the addresses.
    void InterceptUrls(QList<QUrl>* opened)
    {
        // SetUrlOpener hands back the opener it replaces. Only the first one replaced in a test is
        // kept, so a later replacement does not overwrite the desktop's opener that cleanup
        // restores.
        UrlOpener previous = SetUrlOpener([opened](const QUrl& url) {
            *opened << url;
            return true;
        });
        // Keeps the first opener only; see the note above.
        if (!m_desktopOpener)
            m_desktopOpener = std::move(previous);
    }

    std::unique_ptr<QTemporaryDir> m_appDir;
    // Empty between tests; it holds a value only while a test has replaced the desktop's opener.
    std::optional<UrlOpener> m_desktopOpener;

private slots:
    void initTestCase()
    {
        // A single Connection serves the whole run and is made only if none exists yet. The tests
        // open and close it, but never delete it.
        if (!g_pConnection)
            g_pConnection = new Connection;
    }

    void init()
    {
        // A fresh temporary folder per test, removed when the next init replaces the pointer. The
        // trailing slash matters because paths such as "help/index.html" are appended to
        // m_strAppDir directly.
        m_appDir = std::make_unique<QTemporaryDir>();
        theApp.m_strAppDir = m_appDir->path() + u'/';
    }

    void cleanup()
    {
        // A test that fails halfway can leave the connection open. Closing it here keeps the later
        // checks that it is closed meaningful.
        if (g_pConnection->IsOpen())
            g_pConnection->Close();
        // Puts the desktop's opener back and empties the slot, so the next InterceptUrls call
        // stores the desktop's opener again rather than a test's.
        if (m_desktopOpener)
            SetUrlOpener(std::move(*m_desktopOpener));
        m_desktopOpener.reset();
    }

    void titleIconAndBackground()
    {
        // The frame must be shown so the MDI viewport can be grabbed with its painted background.
        auto frame = ShownFrame();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Korvala 4.9"));
        QVERIFY(!frame->windowIcon().isNull());
        // The empty client area is painted in the frame's green.
        const QImage client = frame->MdiArea()->viewport()->grab().toImage();
        // The middle pixel is sampled because no child window covers it and the exact colour must
        // match.
        QCOMPARE(client.pixelColor(client.width() / 2, client.height() / 2), QColor(116, 149, 111));
    }

    void menuBarInOrder()
    {
        // The menu structure is there without showing the frame.
        CMainFrame frame;
        QStringList popups;
        for (QAction* a : frame.menuBar()->actions())
            popups << a->text();
        // The four popups must appear in this order, with their mnemonics kept in the text.
        QCOMPARE(popups, QStringList({"&รายการประจำงวด", "รายงาน", "ข้อมูลเริ่มต้น", "&ทั่วไป"}));

        const QList<QStringList> expected = {
            {"32771 บันทึกรายการ&ซื้อ\tF1", "32772 &ตัดออกตัว\tF2", "32832 ดึงข้อมูลจาก Excel...", "-", "32776 กำหนดผลส&ลาก\tF3",
             "32774 ประมวลผลการถูกรางวัล\tF4", "-", "32775 ข้อมูลตารางรวม", "32812 ข้อมูลสรุป สองตัว,สามตัว", "-",
             "32836 แก้ไขการคัดออก", "32820 บันทึกการรับเงิน", "32821 บันทึกการจ่ายเงิน", "-", "57665 &ออกจากระบบ"},
            {"32777 รายงานการออกตัว\tF6",
             "32778 รายงานสรุปการออกตัว",
             "-",
             "32779 รายงานสรุปการซื้อขาย\tF7",
             "32824 รายงานสรุปยอดซื้อ (หักยอดส่งแล้ว)",
             "32780 รายงานการซื้อของยี่ปั้วแต่ละราย\tF8",
             "-",
             "32798 รายงานการจ่ายเปอร์เซ็นต์ให้ยี่ปั๊ว\tF9",
             "32781 รายงานเปอร์เซ็นต์ที่ได้จากการออกตัว",
             "-",
             "32782 รายงานการถูกรางวัล\tF10",
             "32814 รายงานการถูกรางวัลแยกตามหลักตัวเลข",
             "32783 รายงานการออกตัวที่ถูกรางวัล",
             "-",
             "32784 รายงานกำไร/ขาดทุน ของยี่ปั๊วแต่ละราย\tF11",
             "32785 รายงานสรุปกำไร/ขาดทุน\tF12",
             "32822 รายงานกำไร/ขาดทุนของยี่ปั๊วแต่ละรายแบบละเอียด",
             "32833 รายงานสรุปยอดขาย",
             "32834 สรุปยอดขายแยกตามใบโพย (Excel)",
             "-",
             "32786 รายงานสรุปการซื้อของยี่ปั๊ว",
             "32808 รายงานการซื้อแยกตามโพย",
             "32823 รายงานการซื้อแบบหักเปอร์เซ็นต์แล้ว",
             "32809 รายงานสรุปการซื้อแยกตามโพย",
             "-",
             "32811 รายงานการถูกรางวัลแยกตามใบโพย",
             "-",
             "32835 รายงานสรุปยอดเจ้ามือ",
             "-",
             "32802 กราฟแสดงความเคลื่อนไหวของตัวเลข",
             "32826 คัดออกเฉพาะสามตัวหน้า"},
            {"32791 กำหนดรายการอั้น\tF5", "32813 กำหนดรายการอั้นเฉพาะตัวเลข", "32815 จำกัดวงเงินเฉพาะตัวเลข", "-",
             "32788 กำหนดข้อมูลยี่ปั๊ว", "32790 กำหนดข้อมูลเจ้ามือออกตัว"},
            {"32799 กำหนดรหัสผู้ใช้", "32803 ลบข้อมูลการซื้อออกจากระบบ", "32800 การติดต่อฐานข้อมูล", "32789 กำหนดรูปแบบการป้อนข้อมูล",
             "-", "32801 ยกเลิกการออกตัวครั้งล่าสุด", "-", "57670 คู่มือการใช้", "32827 ดูแลลูกค้า(TeamViewer)"},
        };
        // Popups are paired with expected lists by position, so the order of the popups and the
        // lists must match.
        const QList<QAction*> menus = frame.menuBar()->actions();
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(Items(menus[i]->menu()), expected[i]);
        // Start-up has not added the close-betting item.
        QVERIFY(!frame.CommandAction(ID_CLOSE_BETTING));
    }

    // The chart, the supplier payments and the front-three selection are
    // reached from the menus: a click on the item runs the command.
    void menuItemsRunTheirCommands_data()
    {
        // The popup is an index into the menu bar: 0 is the first popup and 1 is the reports
        // popup.
        QTest::addColumn<int>("popup");
        QTest::addColumn<int>("id");
        QTest::newRow("supplier payments") << 0 << ID_SUPPLIER_PAY;
        QTest::newRow("number-movement chart") << 1 << ID_GRAPH;
        QTest::newRow("front-three selection") << 1 << ID_FRONT_THREE_REPORT;
        QTest::newRow("customer receipts") << 0 << ID_CUST_PAY;
    }
    void menuItemsRunTheirCommands()
    {
        QFETCH(int, popup);
        QFETCH(int, id);
        auto frame = ShownFrame();
        QList<int> ran;
        // The handler replaces the table's, so a click only records the id and opens no real
        // window.
        frame->SetCommandHandler(id, [&] { ran << id; });
        QMenu* menu = frame->menuBar()->actions().at(popup)->menu();
        QAction* item = nullptr;
        // The item is found by its objectName, which is the command id in decimal.
        for (QAction* a : menu->actions())
            if (a->objectName() == QString::number(id))
                item = a;
        QVERIFY(item);
        // The item shows the command's text of the string table.
        QCOMPARE(item->text(), ResPrompt(id));
        QVERIFY(item->isEnabled());
        // Making the menu-bar action active opens its popup as a click would. The wait is needed
        // because a click on a popup that is not yet exposed does nothing.
        frame->menuBar()->setActiveAction(frame->menuBar()->actions().at(popup));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // Exactly one run proves the click reached the command once and no other handler ran.
        QCOMPARE(ran, QList<int>{id});
        // Choosing an item closes the popup.
        QVERIFY(!menu->isVisible());
    }

    void everyCommandHasAPrompt()
    {
        CMainFrame frame;
        // The action is checked to exist before its status tip is read, so a missing command fails
        // with its id instead of crashing.
        for (int id : kAllCommands) {
            QVERIFY2(frame.CommandAction(id), qPrintable(QString::number(id)));
            QVERIFY2(!frame.CommandAction(id)->statusTip().isEmpty(), qPrintable(QString::number(id)));
        }
    }

    void commandStates()
    {
        CMainFrame frame;
        // These commands must have handlers in the table. ID_CLOSE_BETTING is among them even
        // though the frame has no item for it until AddCloseBettingItem.
        for (int id : {int(ID_APP_EXIT), int(ID_HELP_FINDER), int(ID_REMOTE_SUPPORT), int(ID_CLOSE_BETTING)})
            QVERIFY(CMainFrame::TableHasHandler(id));
        // A command without a handler keeps its item, disabled.
        for (int id : kAllCommands) {
            QAction* action = frame.CommandAction(id);
            // An item's enabled state comes from whether the table handles it, so the item stays
            // visible but greyed when no handler exists.
            QVERIFY2(action->isEnabled() == CMainFrame::TableHasHandler(id), qPrintable(QString::number(id)));
            QVERIFY(action->isVisible());
        }
        // With no child window open, nothing handles the page, print and zoom commands, so they
        // start disabled.
        for (int id : {int(ID_PREV_PAGE), int(ID_NEXT_PAGE), int(ID_FILE_PRINT), ID_ZOOM_IN, ID_ZOOM_OUT})
            QVERIFY(!frame.CommandAction(id)->isEnabled());

        // A handler put in place of the table's runs instead of it; taking
        // it back leaves the command as the table has it.
        const int id = ID_GRAPH;
        int runs = 0;
        // An override enables the item even when the table has no handler for it.
        frame.SetCommandHandler(id, [&] { ++runs; });
        QVERIFY(frame.CommandAction(id)->isEnabled());
        frame.CommandAction(id)->trigger();
        QCOMPARE(runs, 1);
        // Passing nullptr removes the override. The enabled state then falls back to what the
        // table says.
        frame.SetCommandHandler(id, nullptr);
        QCOMPARE(frame.CommandAction(id)->isEnabled(), CMainFrame::TableHasHandler(id));
    }

    void toolBarInOrder()
    {
        CMainFrame frame;
        // Non-separator entries are command ids in toolbar order, and separators divide the
        // groups.
        QCOMPARE(ToolBarIds(frame.ToolBar()), QStringList({"32775", "|", "32771", "|", "32772", "32791", "32776",
                                                           "32774", "|", "102", "103", "57607", "32829", "32830"}));
        // Every button needs an icon, because a toolbar button without one would show only as
        // text.
        for (QAction* a : frame.ToolBar()->actions())
            if (!a->isSeparator())
                QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        // A command with a key gets the key name added in brackets to its prompt. Print has no
        // key, so its tooltip is the prompt alone.
        QCOMPARE(frame.CommandAction(ID_TRANS)->toolTip(), QStringLiteral("บันทึกรายการซื้อ (F1)"));
        QCOMPARE(frame.CommandAction(ID_FILE_PRINT)->toolTip(), QStringLiteral("พิมพ์รายงาน"));
    }

    void reportButtonsFollowTheActiveChild()
    {
        auto frame = ShownFrame();
        auto* view = new FakeReportView;
        // Opening the view makes it the active child, which is why the three commands it takes
        // become enabled at once.
        frame->OpenChildWindow(view, QStringLiteral("report"));
        for (int id : {int(ID_PREV_PAGE), int(ID_NEXT_PAGE), int(ID_FILE_PRINT)})
            QVERIFY(frame->CommandAction(id)->isEnabled());
        QVERIFY(!frame->CommandAction(ID_ZOOM_IN)->isEnabled());
        QVERIFY(!frame->CommandAction(ID_ZOOM_OUT)->isEnabled());
        // The trigger is routed to the view's OnChildCommand, not to a frame handler.
        frame->CommandAction(ID_NEXT_PAGE)->trigger();
        QCOMPARE(view->received, QList<int>({ID_NEXT_PAGE}));

        // A plain child window handles none of them.
        frame->OpenChildWindow(new QWidget, QStringLiteral("plain"));
        // The plain window becomes the active child, and it does not derive from
        // ChildCommandTarget, so print turns off.
        QVERIFY(!frame->CommandAction(ID_FILE_PRINT)->isEnabled());
        frame->MdiArea()->closeAllSubWindows();
        // With every child closed nothing is active, and the commands fall back to disabled.
        QVERIFY(!frame->CommandAction(ID_NEXT_PAGE)->isEnabled());
    }

    void functionKeysReachTheFrameFromAChildWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("id");
        // Each of F1 to F12 is bound to one command, matching the "\tFn" suffixes in the menu
        // texts.
        const QList<QPair<int, int>> keys = {{Qt::Key_F1, ID_TRANS},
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
                                             {Qt::Key_F12, ID_PROFIT_SUMMARY_REPORT}};
        for (const auto& k : keys)
            QTest::newRow(qPrintable(QKeySequence(k.first).toString())) << k.first << k.second;
    }
    void functionKeysReachTheFrameFromAChildWindow()
    {
        QFETCH(int, key);
        QFETCH(int, id);
        auto frame = ShownFrame();
        // The key must be on the action itself, not on a widget-local shortcut.
        QCOMPARE(frame->CommandAction(id)->shortcut(), QKeySequence(key));

        auto* child = new QMdiSubWindow;
        auto* edit = new QLineEdit;
        // A focused line edit inside a subwindow is the hardest case. The key must still reach the
        // frame's action, so the shortcut has to work across the whole window, not only when the
        // frame has focus.
        child->setWidget(edit);
        frame->MdiArea()->addSubWindow(child);
        child->show();
        frame->MdiArea()->setActiveSubWindow(child);
        edit->setFocus();
        QVERIFY(edit->hasFocus());

        QList<int> ran;
        // All twelve commands record into one list, so a key that reaches the wrong command shows
        // up as a different id.
        for (int other : {ID_TRANS, ID_LAYOFF, ID_RESPROF, ID_CALC, ID_LIMIT, ID_LAYOFF_REPORT, ID_SALES_SUMMARY_REPORT,
                          ID_CUSTOMER_PURCHASE_REPORT, ID_CUSTOMER_COMMISSION_REPORT, ID_WINNER_REPORT,
                          ID_CUSTOMER_PROFIT_REPORT, ID_PROFIT_SUMMARY_REPORT})
            frame->SetCommandHandler(other, [&ran, other] { ran << other; });
        // The click goes to the line edit, the widget with focus, as a real key press would.
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(ran, QList<int>({id}));
    }

    void modalDialogKeepsItsFunctionKeys()
    {
        auto frame = ShownFrame();
        int frameRuns = 0;
        // Both F2's and F1's frame commands count into frameRuns, so either key leaking out of the
        // dialog would show.
        frame->SetCommandHandler(ID_LAYOFF, [&] { ++frameRuns; });
        frame->SetCommandHandler(ID_TRANS, [&] { ++frameRuns; });

        QDialog dialog(frame.get());
        auto* edit = new QLineEdit(&dialog);
        int dialogRuns = 0;
        // The dialog's own F2 shortcut has to win over the frame's F2 while the dialog is modal.
        auto* save = new QShortcut(QKeySequence(Qt::Key_F2), &dialog);
        connect(save, &QShortcut::activated, &dialog, [&] { ++dialogRuns; });
        WhenModalOpens([&](QWidget* modal) {
            // Accepting the dialog in a scope guard ends exec even when a check inside returns
            // early. Without it, dialog.exec would never return and the test would hang.
            const auto done = qScopeGuard([&] { dialog.accept(); });
            QCOMPARE(modal, &dialog);
            // No window manager here to activate the new window.
            QApplication::setActiveWindow(modal);
            QVERIFY(QTest::qWaitForWindowActive(modal));
            edit->setFocus();
            // F2 should run the dialog's shortcut once. F1 has no shortcut in the dialog, so it
            // must not fall through to the frame's ID_TRANS.
            QTest::keyClick(edit, Qt::Key_F2);
            QTest::keyClick(edit, Qt::Key_F1);
        });
        dialog.exec();
        // One dialog run and no frame run prove the modal dialog kept both keys.
        QCOMPARE(dialogRuns, 1);
        QCOMPARE(frameRuns, 0);

        // Back on the frame the key is the frame's again.
        QTest::keyClick(frame.get(), Qt::Key_F2);
        // Once the dialog is closed, the frame's F2 command runs again.
        QCOMPARE(frameRuns, 1);
    }

    void statusBarShowsPrompts()
    {
        auto frame = ShownFrame();
        // With nothing under the pointer, the message pane shows its idle text.
        QCOMPARE(frame->MessagePaneText(), QStringLiteral("พร้อม"));

        // Pointer over a toolbar button: the prompt, the text before "\n".
        QWidget* button = frame->ToolBar()->widgetForAction(frame->CommandAction(ID_TRANS));
        QVERIFY(button);
        QTest::mouseMove(button);
        // The status bar is updated through events that follow the mouse move, so the check
        // retries until the text arrives or a timeout passes.
        QTRY_COMPARE(frame->MessagePaneText(), QStringLiteral("บันทึกรายการซื้อ"));
        QTest::mouseMove(frame->MdiArea()->viewport());
        // Moving onto the empty client area puts the idle text back.
        QTRY_COMPARE(frame->MessagePaneText(), QStringLiteral("พร้อม"));

        // A highlighted menu item shows its prompt too.
        QMenu* popup = frame->FirstPopup();
        // The popup is opened directly at a point on the frame, without going through the menu
        // bar.
        popup->popup(frame->mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QAction* exit = frame->CommandAction(ID_APP_EXIT);
        QTest::mouseMove(popup, popup->actionGeometry(exit).center());
        // Hovering the exit item highlights it, and its prompt from the string table replaces the
        // idle text.
        QTRY_COMPARE(frame->MessagePaneText(), ResPrompt(ID_APP_EXIT));
        popup->close();
        // Closing the popup must clear the prompt again, or the last item's text would stay in the
        // pane.
        QTRY_COMPARE(frame->MessagePaneText(), QStringLiteral("พร้อม"));

        // The lock-key panes follow the message pane.
        QVERIFY(frame->statusBar()->findChild<QLabel*>(QStringLiteral("59137")));
        QVERIFY(frame->statusBar()->findChild<QLabel*>(QStringLiteral("59138")));
        QVERIFY(frame->statusBar()->findChild<QLabel*>(QStringLiteral("59139")));
    }

    void closeBettingToggles_data()
    {
        QTest::addColumn<int>("engine");
        // The rows come from AddEngineRows and fill the "engine" column declared here.
        AddEngineRows();
    }
    void closeBettingToggles()
    {
        QFETCH(int, engine);
        auto db = MakeDb(engine);
        QVERIFY2(db, "the test database could not be made");
        // Records every message box the code asks for, so the test can check that none came.
        MessageScript messages;
        CMainFrame frame;
        // The item is added with the closing text, as start-up does for a draw that is still open.
        frame.AddCloseBettingItem(kCloseText);

        // The item closes the first popup, after "&ออกจากระบบ".
        const QList<QAction*> items = frame.FirstPopup()->actions();
        // The close-betting item must be the last action and the exit item the one just before it.
        QCOMPARE(items.last()->objectName(), QStringLiteral("59146"));
        QCOMPARE(items[items.size() - 2]->objectName(), QStringLiteral("57665"));
        QAction* item = frame.CommandAction(ID_CLOSE_BETTING);
        QVERIFY(item->isEnabled());
        QCOMPARE(item->statusTip(), QStringLiteral("การปิดรับแทง"));

        const struct {
            QString text;
            QString stored;
        } steps[] = {{kOpenText, "Y"}, {kCloseText, "N"}, {kOpenText, "Y"}};
        QCOMPARE(ClosedStatus(*db), QStringLiteral("<none>"));
        for (const auto& step : steps) {
            item->trigger();
            QCOMPARE(item->text(), step.text);
            QCOMPARE(ClosedStatus(*db), step.stored);
            // The connection is opened only for each toggle and closed after it.
            QVERIFY(!g_pConnection->IsOpen());
        }
        // Three toggles leave one row, so the state is written into the same row rather than added
        // as a new one each time.
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM tclosed").toInt(), 1);
        // A toggle that succeeds shows no box.
        QCOMPARE(messages.Count(), 0);
    }

    // A failing query is shown; a row without a status reads as open, but
    // the insert that would close the draw fails on it. Either way the item
    // keeps its text and the connection is closed.
    void closeBettingFailures_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("arrange");
        // Each engine gets both failure rows, named by engine and case.
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            // Dropping the table makes the status query itself fail.
            QTest::addRow("%s, query fails", name) << engine << QStringLiteral("DROP TABLE tclosed");
            QTest::addRow("%s, insert fails", name)
                << engine << QStringLiteral("INSERT INTO tclosed(trandt,closed) VALUES(%1,NULL)");
        }
    }
    void closeBettingFailures()
    {
        QFETCH(int, engine);
        QFETCH(QString, arrange);
        auto db = MakeDb(engine);
        QVERIFY2(db, "the test database could not be made");
        // QString::replace changes arrange in place, and the result is what Exec runs.
        db->Exec(arrange.replace(QStringLiteral("%1"), theApp.m_strTrandt));
        MessageScript messages;
        CMainFrame frame;
        frame.AddCloseBettingItem(kCloseText);
        // The command is called directly, so the failure path runs without going through the
        // action.
        frame.OnCloseBetting();
        // Each failure gives exactly one box, and that box has both a text and a caption.
        QCOMPARE(messages.Count(), 1);
        QVERIFY(!messages.Shown().first().text.isEmpty());
        QVERIFY(!messages.Shown().first().caption.isEmpty());
        // A failed toggle must not change the item's text, because the stored state did not
        // change.
        QCOMPARE(frame.CommandAction(ID_CLOSE_BETTING)->text(), kCloseText);
        // Even on the error path the connection ends up closed.
        QVERIFY(!g_pConnection->IsOpen());
    }

    void openCloseCommandsCloseOnEveryPath_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void openCloseCommandsCloseOnEveryPath()
    {
        QFETCH(int, engine);
        auto db = MakeDb(engine);
        QVERIFY2(db, "the test database could not be made");
        MessageScript messages;
        CMainFrame frame;
        bool openInside = false;
        frame.SetCommandHandler(
            ID_CUST, [&] { openInside = g_pConnection->IsOpen(); }, true);
        frame.RunCommand(ID_CUST);
        QVERIFY(openInside);
        QVERIFY(!g_pConnection->IsOpen());

        frame.SetCommandHandler(
            ID_SUPPLIER, [] { theApp.QueryScalarString("SELECT nothing FROM nowhere"); }, true);
        frame.RunCommand(ID_SUPPLIER);
        QVERIFY(!g_pConnection->IsOpen());
        QCOMPARE(messages.Count(), 1);

        // A failed statement is an error for the command, not "0 rows":
        // what follows it does not run, and the box comes once, from the frame.
        messages.Clear();
        bool wentOn = false;
        frame.SetCommandHandler(
            ID_SUPPLIER,
            [&] {
                // The table does not exist, so the statement fails. wentOn staying false shows
                // that the handler stopped at the failure and did not go on with its next step.
                theApp.ExecuteSQL(QStringLiteral("DELETE FROM nowhere WHERE trandt=%1").arg(theApp.m_strTrandt));
                wentOn = true;
            },
            true);
        frame.RunCommand(ID_SUPPLIER);
        QVERIFY(!wentOn);
        QVERIFY(!g_pConnection->IsOpen());
        QCOMPARE(messages.Count(), 1);
    }

    void startupAddsTheCloseBettingItemOnlyForLocalhost_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("localhost");
        // SQLite has no host, so it never gets the item.
        QTest::newRow("sqlite file") << int(TestDb::Sqlite) << false;
        QTest::newRow("firebird on 127.0.0.1") << int(TestDb::Firebird) << false;
        QTest::newRow("firebird on localhost") << int(TestDb::Firebird) << true;
    }
    void startupAddsTheCloseBettingItemOnlyForLocalhost()
    {
        QFETCH(int, engine);
        QFETCH(bool, localhost);
        auto db = MakeDb(engine);
        QVERIFY2(db, "the test database could not be made");
        QString connection = db->ConnectionString();
        if (localhost)
            connection.replace(QStringLiteral("127.0.0.1:"), QStringLiteral("localhost:"));
        // The draw is stored as closed ahead of start-up, so the added item must start with the
        // opening text.
        db->Exec(QStringLiteral("INSERT INTO tclosed(trandt,closed) VALUES(%1,'Y')")
                     .arg(FormatDateLiteral(kDrawDate, db->Kind())));
        // An operator with a NULL password, so the logon succeeds with an empty password field.
        db->Exec(QStringLiteral("INSERT INTO opr(oprno,passwd) VALUES('somchai',NULL)"));
        const QString folder = db->AppDir() + u'/';
        {
            // The block ends the IniFile before start-up reads the file. Both keys hold the same
            // connection text.
            IniFile ini(folder + "KORVAL.INI");
            QVERIFY(ini.WriteString("database", "Connection", connection));
            QVERIFY(ini.WriteString("database", "LocalConnection", connection));
        }
        MessageScript messages;
        WhenModalOpens([](QWidget* modal) {
            auto* logon = qobject_cast<CLogon*>(modal);
            // Any other modal is closed and the test fails, so the hook never leaves an unexpected
            // dialog open.
            if (!logon) {
                modal->close();
                QFAIL("the logon dialog did not open");
            }
            auto* user = logon->findChild<QLineEdit*>(QString::number(CLogon::IDC_USER));
            auto* password = logon->findChild<QLineEdit*>(QString::number(CLogon::IDC_PASSWD));
            // The fields are cleared before typing, because the dialog may fill them from earlier
            // settings.
            user->clear();
            QTest::keyClicks(user, "somchai");
            password->clear();
            // The draw date is set here, and the later check of theApp.m_dtTrandt shows start-up
            // took it from the dialog.
            logon->findChild<QDateEdit*>(QString::number(CLogon::IDC_DRAW_DATE))->setDate(kDrawDate);
            QTest::mouseClick(logon->findChild<QPushButton*>(QString::number(CLogon::IDC_LOGON)), Qt::LeftButton);
        });
        int exitCode = -1;
        // InitInstance returns the frame on success and null otherwise, and it writes the exit
        // code either way.
        std::unique_ptr<CMainFrame> frame = InitInstance(folder, &exitCode);
        // On failure, the texts of any boxes shown are printed to explain why start-up stopped.
        QVERIFY2(frame, qPrintable(messages.Texts()));
        QCOMPARE(exitCode, 0);
        QVERIFY(frame->isVisible());
        QCOMPARE(theApp.m_dtTrandt.date(), kDrawDate);
        QAction* item = frame->CommandAction(ID_CLOSE_BETTING);
        if (!localhost) {
            QVERIFY(!item);
        } else {
            QVERIFY(item);
            QCOMPARE(item->text(), kOpenText);  // the draw is closed already
            QCOMPARE(frame->FirstPopup()->actions().last(), item);
        }
        // Start-up closes the connection once it is done with it.
        QVERIFY(!g_pConnection->IsOpen());
        QCOMPARE(messages.Count(), 0);
    }

    void cancelledLogonEndsStartup()
    {
        auto db = MakeDb(TestDb::Sqlite);
        QVERIFY2(db, "the test database could not be made");
        const QString folder = db->AppDir() + u'/';
        {
            IniFile ini(folder + "KORVAL.INI");
            QVERIFY(ini.WriteString("database", "Connection", db->ConnectionString()));
        }
        bool frameShown = false;
        WhenModalOpens([&](QWidget* modal) {
            // The logon dialog is parented to the frame, which must already be visible when the
            // dialog opens.
            auto* frame = qobject_cast<CMainFrame*>(modal->parentWidget());
            frameShown = frame && frame->isVisible();
            // Escape cancels the logon.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        int exitCode = -1;
        // A cancelled logon gives no frame but still an exit code of 0, so it is treated as an
        // ordinary end and not an error.
        QVERIFY(!InitInstance(folder, &exitCode));
        QCOMPARE(exitCode, 0);
        QVERIFY(frameShown);
        QVERIFY(!g_pConnection->IsOpen());
    }

    void exitClosesTheFrame()
    {
        auto frame = ShownFrame();
        // The exit command only has to hide the frame. The unique_ptr still owns it.
        frame->CommandAction(ID_APP_EXIT)->trigger();
        QVERIFY(!frame->isVisible());
    }

    void helpOpensTheShippedManual()
    {
        QList<QUrl> opened;
        InterceptUrls(&opened);
        MessageScript messages;
        CMainFrame frame;

        // Without the manual in the program folder the operator is told.
        frame.CommandAction(ID_HELP_FINDER)->trigger();
        QVERIFY(opened.isEmpty());
        QCOMPARE(messages.Count(), 1);

        QVERIFY(QDir().mkpath(theApp.m_strAppDir + "help"));
        const QString manual = theApp.m_strAppDir + "help/index.html";
        // The manual is copied from the source tree into the test's own application folder, where
        // the command looks for it.
        QVERIFY(QFile::copy(KORVAL_SOURCE_DIR "/res/help/index.html", manual));
        frame.CommandAction(ID_HELP_FINDER)->trigger();
        // The manual is opened as a local file URL built from the full path.
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(manual)}));
        // The count is still one, so a manual that opens adds no box.
        QCOMPARE(messages.Count(), 1);
    }

    void helpWithoutABrowserNamesTheFile()
    {
        // A desktop where nothing opens web pages.
        QList<QUrl> asked;
        InterceptUrls(&asked);
        // This opener reports failure and discards the one InterceptUrls installed. The desktop's
        // opener is already saved, so cleanup still restores it.
        SetUrlOpener([&asked](const QUrl& url) {
            asked << url;
            return false;
        });
        MessageScript messages;
        CMainFrame frame;
        QVERIFY(QDir().mkpath(theApp.m_strAppDir + "help"));
        const QString manual = theApp.m_strAppDir + "help/index.html";
        QVERIFY(QFile::copy(KORVAL_SOURCE_DIR "/res/help/index.html", manual));

        frame.CommandAction(ID_HELP_FINDER)->trigger();
        QCOMPARE(asked, QList<QUrl>({QUrl::fromLocalFile(manual)}));
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Saw(QStringLiteral("กรุณาเปิดแฟ้มนี้ด้วยเว็บเบราว์เซอร์")), qPrintable(messages.Texts()));
        // The path in the box uses the platform's native separators, so the operator can type it
        // as shown.
        QVERIFY2(messages.Saw(QDir::toNativeSeparators(manual)), qPrintable(messages.Texts()));
    }

    // The desktop's own opener: when it cannot open the manual (no
    // browser, no opener at all) the operator reads where the file is; an
    // opener that is still busy with its browser has opened it.
    void helpTellsWhereTheManualIsWhenTheDesktopFails_data()
    {
        // The row names give the meaning of the exit codes 2 to 4. kStillRunning means the opener
        // had not finished, and it counts as opened.
        QTest::addColumn<int>("opener");  // its exit code, or a FakeOpener state
        QTest::addColumn<bool>("told");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("no file") << 2 << true;
        QTest::newRow("no browser") << 3 << true;
        QTest::newRow("opening failed") << 4 << true;
        QTest::newRow("no opener on the desktop") << int(FakeOpener::kMissing) << true;
        QTest::newRow("opener waits on the browser") << int(FakeOpener::kStillRunning) << false;
    }
    void helpTellsWhereTheManualIsWhenTheDesktopFails()
    {
        QFETCH(int, opener);
        QFETCH(bool, told);
        QVERIFY(QDir().mkpath(theApp.m_strAppDir + "help"));
        const QString manual = theApp.m_strAppDir + "help/index.html";
        QVERIFY(QFile::copy(KORVAL_SOURCE_DIR "/res/help/index.html", manual));
        FakeOpener desktop(opener);
        MessageScript messages;
        CMainFrame frame;
        frame.CommandAction(ID_HELP_FINDER)->trigger();
        // When the desktop has no opener at all nothing is asked, so the list of requested files
        // is checked only in the other rows.
        if (opener != FakeOpener::kMissing)
            QCOMPARE(desktop.Asked(), QStringList{manual});
        if (!told) {
            // An empty Texts() means that no box at all was shown.
            QCOMPARE(messages.Texts(), QString());
            return;
        }
        QCOMPARE(messages.Count(), 1);
        // The exact wording is followed by the native path of the manual, and the box uses the
        // information icon.
        QCOMPARE(messages.Shown()[0].text, QStringLiteral("ไม่พบโปรแกรมสำหรับเปิดคู่มือการใช้\nกรุณาเปิดแฟ้มนี้ด้วยเว็บเบราว์เซอร์:\n") +
                                               QDir::toNativeSeparators(manual));
        QCOMPARE(messages.Shown()[0].type, unsigned(MB_ICONINFORMATION));
    }

    void supportOpensTheConfiguredAddress()
    {
        QList<QUrl> opened;
        InterceptUrls(&opened);
        CMainFrame frame;
        // The address is read from the "Address" key of the "support" section of the settings and
        // passed on unchanged.
        theApp.WriteIniString("support", "Address", "https://support.example.org/quick.tar.gz");
        frame.CommandAction(ID_REMOTE_SUPPORT)->trigger();
        QCOMPARE(opened, QList<QUrl>({QUrl("https://support.example.org/quick.tar.gz")}));
    }

    void connectionDialogAsksForARestart_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("cancel") << 0;
        QTest::newRow("written") << 1;
    }
    void connectionDialogAsksForARestart()
    {
        QFETCH(int, result);
        auto frame = ShownFrame();
        MessageScript messages;
        // Replacing the dialog function keeps a real connection dialog from opening. The returned
        // value is taken as the dialog's result.
        frame->m_pfnConnDlg = [result](QWidget* parent) { return result; };
        frame->OnDbConnection();
        // A result of 0 means cancelled: no box is shown and the frame stays open.
        if (result == 0) {
            QCOMPARE(messages.Count(), 0);
            QVERIFY(frame->isVisible());
        } else {
            // Any other result means new settings were written. A single OK warning asks for a
            // restart, and then the frame closes.
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(messages.Shown().first().text, QStringLiteral("คุณต้องเปิดโปรแกรมขึ้นใหม่"));
            QCOMPARE(messages.Shown().first().caption, QStringLiteral("คำเตือน"));
            QCOMPARE(messages.Shown().first().type, unsigned(MB_OK));
            QVERIFY(!frame->isVisible());
        }
    }

    void messageBoxFlags_data()
    {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("defaultButton");
        // MB_OK alone gives one Ok button, no icon, and Ok as the default.
        QTest::newRow("ok") << unsigned(MB_OK) << int(QMessageBox::Ok) << int(QMessageBox::NoIcon)
                            << int(QMessageBox::Ok);
        QTest::newRow("ok cancel, error")
            << unsigned(MB_OKCANCEL | MB_ICONERROR) << int(QMessageBox::Ok | QMessageBox::Cancel)
            << int(QMessageBox::Critical) << int(QMessageBox::Ok);
        // MB_DEFBUTTON2 picks the second button, so with Yes and No the default is No.
        QTest::newRow("yes no, question, second")
            << unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::Question) << int(QMessageBox::No);
        // MB_DEFBUTTON3 picks the third button, which is Cancel here.
        QTest::newRow("yes no cancel, warning, third") << unsigned(MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3)
                                                       << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                                       << int(QMessageBox::Warning) << int(QMessageBox::Cancel);
        // An icon flag with no button flag still gives one Ok button.
        QTest::newRow("information") << unsigned(MB_ICONINFORMATION) << int(QMessageBox::Ok)
                                     << int(QMessageBox::Information) << int(QMessageBox::Ok);
    }
    void messageBoxFlags()
    {
        QFETCH(unsigned, type);
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(int, defaultButton);
        // Only the mapping from flags to layout is checked, so no box is built or shown.
        const QtMessageBoxLayout layout = MessageBoxLayoutFor(type);
        QCOMPARE(int(layout.buttons), buttons);
        QCOMPARE(int(layout.icon), icon);
        QCOMPARE(int(layout.defaultButton), defaultButton);
    }

    void qtDialogsSpeakTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("language");
        // "qt": Qt's own translations folder; "thai copy": a folder that
        // holds a Thai file; "none": a folder that does not exist.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("lookIn");  // empty: not looked at
        // Whether Qt ships a Thai catalogue decides the first row: if it does, a translator is
        // expected and the label text is not compared.
        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Debian ships no Thai translation of Qt today; should one come,
        // the dialogs take it.
        const bool thaiShipped = QFile::exists(qtFolder + QStringLiteral("/qt_th.qm"));
        QTest::newRow("thai, Qt's folder")
            << "th_TH"
            << "qt" << thaiShipped << (thaiShipped ? QString() : QStringLiteral("Look in:"));
        // The "thai copy" row expects German text, because the file under the Thai name is a copy
        // of the German catalogue.
        QTest::newRow("thai, a Thai file") << "th_TH"
                                           << "thai copy" << true << "Suchen in:";
        // A folder that does not exist installs nothing, and the label keeps Qt's untranslated
        // text.
        QTest::newRow("thai, no folder") << "th_TH"
                                         << "none" << false << "Look in:";
        QTest::newRow("german, Qt's folder") << "de_DE"
                                             << "qt" << true << "Suchen in:";
        // The "C" locale names no language, so nothing is installed even though Qt's folder has
        // catalogues.
        QTest::newRow("no language") << "C"
                                     << "qt" << false << "Look in:";
    }
    // The file dialog's texts come from Qt's translation for the language
    // where there is one, and stay as they are where there is none.
    void qtDialogsSpeakTheSystemLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, folder);
        QFETCH(bool, installed);
        QFETCH(QString, lookIn);
        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The German catalogue is needed both for the German row and as the source of the Thai
        // copy, so the test stops with a clear message when it is missing.
        QVERIFY2(QFile::exists(qtFolder + QStringLiteral("/qtbase_de.qm")), "qt6-translations-l10n is not installed");
        QTemporaryDir scratch;
        QString path = qtFolder;
        if (folder == QStringLiteral("thai copy")) {
            // Any real catalogue shows that the Thai file is the one taken.
            path = scratch.path();
            // Qt looks files up by the language's name, so a Thai-named file is found for th_TH
            // whatever its contents are.
            QVERIFY(QFile::copy(qtFolder + QStringLiteral("/qtbase_de.qm"), path + QStringLiteral("/qt_th.qm")));
        } else if (folder == QStringLiteral("none")) {
            path = scratch.path() + QStringLiteral("/missing");
        }
        // Returns the installed translator, or null when no catalogue was found.
        QTranslator* translator = InstallQtTranslations(QLocale(language), path);
        // The translator is removed and deleted even when a check fails, so later rows and tests
        // do not see its texts.
        const auto remove = qScopeGuard([&] {
            if (translator)
                QCoreApplication::removeTranslator(translator);
            delete translator;
        });
        QCOMPARE(translator != nullptr, installed);
        QFileDialog dialog(nullptr, QString(), scratch.path());
        // Qt's own widget dialog is forced, because a native dialog has no "lookInLabel" child to
        // read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(label);
        // An empty expectation skips the comparison.
        if (!lookIn.isEmpty())
            QCOMPARE(label->text(), lookIn);
    }

    void messageBoxShowsItsWholeText_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("text");
        // The message of a first logon where another machine was first, and
        // one with marks stacked over its first line and vowels under tall
        // consonants in its last.
        const QString firstLogon = QStringLiteral("มีผู้ใช้ในระบบแล้ว\nกรุณาเข้าสู่ระบบด้วยชื่อผู้ใช้และรหัสผ่านที่ได้รับ");
        const QString stacked = QStringLiteral("ยี่ปั๊วรายนี้ยังมีรายการซื้อที่ฟื้นคืนได้\nกรุณาตรวจสอบก่อนลบ\nเลขที่ญู่ ฐู้ ฎุ ฏุ");
        // An empty family with 0 points keeps the desktop's default font.
        QTest::newRow("desktop font") << QString() << 0 << firstLogon;
        QTest::newRow("desktop font, stacked marks") << QString() << 0 << stacked;
        // Each Thai family and size gets both texts, so fonts with tall or deep marks are all
        // tried.
        for (const auto& [family, points] : {std::pair{"Laksaman", 12},
                                             {"Laksaman", 9},
                                             {"Norasi", 11},
                                             {"Tlwg Typist", 9},
                                             {"Kinnari", 11},
                                             {"Garuda", 10}}) {
            QTest::addRow("%s %d", family, points) << QString::fromLatin1(family) << points << firstLogon;
            QTest::addRow("%s %d, stacked marks", family, points) << QString::fromLatin1(family) << points << stacked;
        }
    }
    // The box is as tall as its text's glyphs: nothing of the first or the
    // last line is cut, whatever Thai font the desktop uses.
    void messageBoxShowsItsWholeText()
    {
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(QString, text);
        const DesktopFont font(family, points);
        // A row whose font family is not installed fails by name instead of silently testing
        // another font.
        QVERIFY2(font.Found(), qPrintable(family));
        MessageRequest request;
        request.text = text;
        request.caption = QStringLiteral("คำเตือน");
        request.type = MB_OK | MB_ICONINFORMATION;
        // The box is built from the request alone, just as the program builds it.
        const std::unique_ptr<QMessageBox> box = BuildQtMessageBox(request);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        // Names and database texts show as typed, never as markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The label must lie wholly inside the box.
        QVERIFY(box->rect().contains(label->geometry()));
        // The label must be at least as tall as its text needs at its width.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));

        // The text laid out as the label lays it out, drawn without clipping
        // around the label's place: its ink stays inside the label.
        QTextDocument document;
        // A margin of 0 makes the document lay out the text as the label does.
        document.setDocumentMargin(0);
        document.setDefaultFont(label->font());
        document.setPlainText(text);
        document.setTextWidth(label->contentsRect().width());
        const QRect at =
            QStyle::alignedRect(Qt::LeftToRight, label->alignment(), document.size().toSize(), label->contentsRect());
        // 40 blank pixels on each side catch any ink that runs past the label's top or bottom
        // instead of cutting it off.
        const int around = 40;
        QImage image(label->size() + QSize(2 * around, 2 * around), QImage::Format_Grayscale8);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.translate(around + at.x(), around + at.y());
            document.drawContents(&painter);
        }
        // top and bottom end up as the first and last rows with any non-white pixel.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 255) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        QVERIFY(top >= 0);
        // The label starts at row 40. Ink at row 37, for example, would be reported as 3 rows cut
        // above.
        QVERIFY2(top >= around, qPrintable(QStringLiteral("%1 rows cut above").arg(around - top)));
        // The label's last row is around + height - 1. Ink at around + height + 1 would be
        // reported as 2 rows cut below.
        QVERIFY2(bottom < around + label->height(),
                 qPrintable(QStringLiteral("%1 rows cut below").arg(bottom + 1 - around - label->height())));
    }

    void messageBoxResults()
    {
        // Each Qt button maps back to the matching ID result value, so callers can compare results
        // as before.
        QCOMPARE(MessageBoxResultOf(QMessageBox::Ok), int(IDOK));
        QCOMPARE(MessageBoxResultOf(QMessageBox::Cancel), int(IDCANCEL));
        QCOMPARE(MessageBoxResultOf(QMessageBox::Yes), int(IDYES));
        QCOMPARE(MessageBoxResultOf(QMessageBox::No), int(IDNO));
    }

    void buttonsInThai_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<unsigned>("type");  // of a message box
        // When a language is given, Qt's own translation is installed first; the Thai button texts
        // installed after it must still win.
        QTest::addColumn<QString>("qtLanguage");  // Qt's own translation installed before, if any
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("caption");
        const QStringList okCancel{"ตกลง", "ยกเลิก"};
        // Message boxes given an empty caption must show the application's title.
        const QString app = QStringLiteral("Korvala 4.8");
        QTest::newRow("message, ok") << "message" << unsigned(MB_OK) << "" << QStringList{"ตกลง"} << app;
        QTest::newRow("message, ok cancel") << "message" << unsigned(MB_OKCANCEL) << "" << okCancel << app;
        QTest::newRow("message, yes no") << "message" << unsigned(MB_YESNO | MB_DEFBUTTON2) << ""
                                         << QStringList{"ใช่", "ไม่ใช่"} << app;
        QTest::newRow("message, yes no cancel")
            << "message" << unsigned(MB_YESNOCANCEL) << "" << QStringList{"ใช่", "ไม่ใช่", "ยกเลิก"} << app;
        // The spreadsheet file dialogs name their accept button by purpose: save or open.
        QTest::newRow("saving a spreadsheet") << "save" << 0u << "" << QStringList{"บันทึก", "ยกเลิก"} << app;
        QTest::newRow("opening a spreadsheet") << "open" << 0u << "" << QStringList{"เปิด", "ยกเลิก"} << app;
        QTest::newRow("saving a spreadsheet, Qt in German")
            << "save" << 0u << "de_DE" << QStringList{"บันทึก", "ยกเลิก"} << app;
        // The print dialog gets its own Thai caption instead of the application's.
        QTest::newRow("printing") << "print" << 0u << "" << QStringList{"พิมพ์", "ยกเลิก"} << "พิมพ์";
        QTest::newRow("deleting a slip") << "slip" << 0u << "" << QStringList{"ลบ", "ยกเลิก"} << "ลบข้อมูลใบโพย";
        QTest::newRow("front three kept") << "front three" << 0u << "" << okCancel << "ออกตัวสามตัวหน้า";
    }
    // Every box the program shows names its buttons in Thai, Qt's own
    // dialogs too, as start-up sets them up; one that names no caption of
    // its own shows the application's.
    void buttonsInThai()
    {
        QFETCH(QString, box);
        QFETCH(unsigned, type);
        QFETCH(QString, qtLanguage);
        QFETCH(QStringList, buttons);
        QFETCH(QString, caption);
        // Qt searches the translator installed last first. That is why the Thai button texts
        // installed after the German catalogue take priority.
        QTranslator* qtTranslation = qtLanguage.isEmpty() ? nullptr : InstallQtTranslations(QLocale(qtLanguage));
        QTranslator* thai = InstallThaiButtonTexts();
        // Both translators are removed and deleted even when a check fails. A null one is skipped.
        const auto remove = qScopeGuard([&] {
            for (QTranslator* t : {thai, qtTranslation})
                if (t) {
                    QCoreApplication::removeTranslator(t);
                    delete t;
                }
        });
        // A row that asks for a Qt language must have a catalogue for it, or the German row would
        // prove nothing.
        QVERIFY(qtLanguage.isEmpty() || qtTranslation);
        // The standard buttons of a message box or a button box; in the
        // program's own dialogs, their push buttons.
        QStringList texts;
        QString title;
        // read collects the title and the visible button texts of a shown window. Only standard
        // buttons count in button boxes, and all visible push buttons count when there is no
        // button box.
        const auto read = [&](QWidget* shown) {
            title = shown->windowTitle();
            const auto boxes = shown->findChildren<QDialogButtonBox*>();
            for (QDialogButtonBox* bb : boxes)
                for (QAbstractButton* b : bb->buttons())
                    if (bb->standardButton(b) != QDialogButtonBox::NoButton && b->isVisible())
                        texts << b->text();
            if (boxes.isEmpty())
                for (QPushButton* b : shown->findChildren<QPushButton*>())
                    if (b->isVisible())
                        texts << b->text();
        };
        QPrinter printer;
        QTemporaryDir scratch;
        std::unique_ptr<QWidget> shown;
        if (box == u"message") {
            MessageScript messages;
            // The empty caption must be replaced by the application's title. MessageScript records
            // the request instead of showing it.
            AppMessageBox(QStringLiteral("ข้อความ"), QString(), type);
            // The recorded request is turned into the real Qt box, so its buttons can be read.
            shown = BuildQtMessageBox(messages.Shown().at(0));
        } else if (box == u"save" || box == u"open") {
            // As the spreadsheet commands ask for their files.
            WhenModalOpens([&](QWidget* modal) {
                // The file dialog is modal, so it is read from inside the hook and then closed
                // with Escape.
                read(modal);
                QTest::keyClick(modal, Qt::Key_Escape);
            });
            AskSheetFile(nullptr, box == u"save", scratch.filePath(QStringLiteral("x.xlsx")));
            // Turns the hook off, so no later modal is answered by this row's callback.
            StopAnsweringModals();
        } else if (box == u"print") {
            shown = std::make_unique<QPrintDialog>(&printer);
        } else if (box == u"slip") {
            shown = std::make_unique<CDelpoy>(nullptr, QStringLiteral("1 => ลูกค้า"));
        } else {
            shown = std::make_unique<CLcut>();
        }
        // shown stays empty for the file dialogs, because they were already read inside the hook.
        if (shown) {
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
            read(shown.get());
        }
        // Both lists are sorted, so only the set of texts matters and not the order of the
        // buttons.
        texts.sort();
        buttons.sort();
        QVERIFY2(texts == buttons, qPrintable(texts.join(u'|')));
        QCOMPARE(title, caption);
    }

    void resourcesOfTheWindows()
    {
        // String ids return their text from the string table, which includes the window title.
        QCOMPARE(LoadResString(57344), QStringLiteral("Korvala 4.8"));
        QCOMPARE(LoadResString(ID_CLOSE_BETTING), QStringLiteral("การปิดรับแทง"));
        QCOMPARE(LoadResString(ID_BUTTON_CLOSE), QStringLiteral("(Esc) ปิดหน้าจอ"));
        QCOMPARE(ResPrompt(ID_TRANS), QStringLiteral("บันทึกรายการซื้อ"));
        // ID_REVIEW2 has a prompt but no tooltip part, so the tooltip reads as empty.
        QCOMPARE(ResTooltip(ID_REVIEW2), QString());
        // An id that is not in the table returns an empty string rather than failing.
        QVERIFY(LoadResString(4711).isEmpty());
        // Each listed id must give an icon that is drawn in both its normal and its disabled form.
        for (int id : {128, 131, 159, 171, 175, 176, 179, 207, ID_BUTTON_PREVIOUS, ID_BUTTON_NEXT, ID_BUTTON_NEW, ID_BUTTON_DELETE,
                       ID_BUTTON_EDIT, ID_BUTTON_SAVE, ID_BUTTON_CANCEL, ID_BUTTON_CLOSE}) {
            const QIcon icon = LoadResIcon(id);
            QVERIFY2(!icon.isNull(), qPrintable(QString::number(id)));
            // Drawn, not blank, also in the disabled look.
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                const QImage image = icon.pixmap(32, 32, mode).toImage();
                int painted = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        painted += qAlpha(image.pixel(x, y)) > 0;
                // More than 20 of the 1024 pixels must have some alpha, so an icon that is empty
                // or nearly empty fails with its id.
                QVERIFY2(painted > 20, qPrintable(QString::number(id)));
            }
        }
        // An unknown icon id gives a null icon.
        QVERIFY(LoadResIcon(4711).isNull());
    }
};

// The widgets under test need a QApplication, which QTEST_MAIN creates. The .moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
