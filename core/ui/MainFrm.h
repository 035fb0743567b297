#pragma once
// The main window: menu bar, accelerators, toolbar, status bar, the MDI
// area where report and summary windows open, and the command table that
// sends every command to its handler.
#include <QHash>
#include <QMainWindow>
#include <QUrl>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

enum : int {
    ID_CLOSE_BETTING = 59146,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57670,
    ID_REMOTE_SUPPORT = 32827,
    ID_DB_CONNECTION = 32800,
    ID_PREV_PAGE = 102,
    ID_NEXT_PAGE = 103,
    ID_FILE_PRINT = 57607,
};

// A child window that handles commands of the frame itself (the report
// view's page and print buttons): the frame enables those buttons only
// while such a window is active and hands the command to it.
class ChildCommandTarget {
public:
    virtual ~ChildCommandTarget() = default;
    virtual bool HandlesCommand(int id) const = 0;
    virtual void OnChildCommand(int id) = 0;
};

// Hands an address to the desktop (the manual, the support download).
// Tests replace it to see the address without opening anything.
using UrlOpener = std::function<bool(const QUrl&)>;
bool OpenExternalUrl(const QUrl& url);
UrlOpener SetUrlOpener(UrlOpener opener);  // returns the previous one

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    QMdiArea* MdiArea() const { return m_mdiArea; }
    QToolBar* ToolBar() const { return m_toolBar; }
    // The action of a command id (also for commands no menu offers), or null.
    QAction* CommandAction(int id) const;
    // The first popup of the menu bar, "&รายการประจำงวด".
    QMenu* FirstPopup() const;
    // The text shown in the status bar's message pane.
    QString MessagePaneText() const;

    // Runs the command's handler as the command table says (with the
    // connection opened and closed around it where the table marks so).
    // Commands without a handler do nothing.
    void RunCommand(int id);
    // Puts a handler in place of the table's (tests, late wiring); an empty
    // handler takes the command back to the table.
    void SetCommandHandler(int id, std::function<void()> handler, bool openClose = false);
    // Whether the command table has a handler for the command.
    static bool TableHasHandler(int id);

    // Opens a window in the MDI area: icon 131, maximised, active.
    QMdiSubWindow* OpenChildWindow(QWidget* window, const QString& title, int iconId = 131);

    // Adds the close/reopen-betting item at the end of the first popup.
    void AddCloseBettingItem(const QString& text);

    // The connection dialog: 1 when a new connection was written to the
    // settings file, 0 on cancel.
    std::function<int(QWidget* parent)> m_pfnConnDlg;

    // The sqorder of the next bet line imported from a spreadsheet.
    int m_nImportSqorder = 0;

    // --- the command handlers (the command table in MainFrm.cpp says
    // which are in service) ------------------------------------------
    void OnAppExit();            // 57665
    void OnCloseBetting();       // 59146
    void OnHelpFinder();         // 57670
    void OnRemoteSupport();      // 32827
    void OnDbConnection();       // 32800
    void OnLayOff();             // 32772, also called by the bet-entry dialog

    void OnTrans();              // 32771
    void OnImportExcel();        // 32832
    void OnResprof();            // 32776
    void OnCalc();               // 32774
    void OnReview();             // 32775
    void OnReview2();            // 32812
    void OnEditCut();            // 32836
    void OnCustPay();            // 32820
    void OnLayOffReport();       // 32777
    void OnCutSummaryReport();   // 32778
    void OnSalesSummaryReport(); // 32779
    void OnSalesNetOfCutReport();          // 32824
    void OnCustomerPurchaseReport();       // 32780
    void OnCustomerCommissionReport();     // 32798
    void OnSupplierCommissionReport();     // 32781
    void OnWinnerReport();                 // 32782
    void OnWinnerByDigitReport();          // 32814
    void OnCutWinnerReport();              // 32783
    void OnCustomerProfitReport();         // 32784
    void OnProfitSummaryReport();          // 32785
    void OnCustomerProfitDetailReport();   // 32822
    void OnSalesTotalsReport();            // 32833
    void OnSalesBySlipExport();            // 32834
    void OnCustomerPurchaseSummaryReport();// 32786
    void OnPurchaseBySlipReport();         // 32808
    void OnNetPurchaseReport();            // 32823
    void OnPurchaseSummaryBySlipReport();  // 32809
    void OnWinnerBySlipReport();           // 32811
    void OnSupplierTotalsReport();         // 32835
    void OnLimit();              // 32791
    void OnLimit2Digit();        // 32813
    void OnNumLimit();           // 32815
    void OnCust();               // 32788
    void OnSupplier();           // 32790
    void OnOpr();                // 32799
    void OnDeldat();             // 32803
    void OnConfig();             // 32789
    void OnUndoLastCut();        // 32801
    void OnReswin();             // 32792
    void OnGraph();              // 32802
    void OnPurchaseTotalsReport();         // 32817
    void OnPurchaseTotalsBySlipReport();   // 32819
    void OnRebuildSumTran();     // 32818
    void OnSupplierPay();        // 32821
    void OnFrontThreeReport();   // 32826
    void OnSendToMaster();       // 32828
    void OnEditTrans();          // 32831

    // Enables each command that has a handler (and the page and print
    // buttons while a child window that handles them is active).
    void UpdateCommandStates();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Override {
        std::function<void()> handler;
        bool openClose = false;
    };

    void CreateCommands();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    QAction* MakeAction(int id);
    ChildCommandTarget* ActiveChildTarget() const;
    void UpdateLockIndicators();

    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_idlePane = nullptr;
    QLabel* m_capsPane = nullptr;
    QLabel* m_numPane = nullptr;
    QLabel* m_scrollPane = nullptr;
    QHash<int, QAction*> m_actions;
    QHash<int, Override> m_overrides;
};
