#pragma once
// The main window: menu bar, accelerators, toolbar, status bar, the MDI
// area where report and summary windows open, and the command table that
// sends every command to its handler. It sits above every subsystem: it
// opens their dialogs and windows, and they reach it only through
// FrameServices.
#include <QHash>
#include <QMainWindow>
#include <functional>

#include "core/ui/ExternalUrl.h"
#include "core/ui/FrameServices.h"
#include "res/CommandIds.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow, public FrameServices {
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
    void RunCommand(int id) override;
    // Puts a handler in place of the table's (tests, late wiring); an empty
    // handler takes the command back to the table.
    void SetCommandHandler(int id, std::function<void()> handler, bool openClose = false);
    // Whether the command table has a handler for the command.
    static bool TableHasHandler(int id);

    // Opens a window in the MDI area: icon 131, maximised, active.
    QMdiSubWindow* OpenChildWindow(QWidget* window, const QString& title, int iconId = 131) override;
    QWidget* FrameWindow() override { return this; }

    // Adds the close/reopen-betting item at the end of the first popup.
    void AddCloseBettingItem(const QString& text);

    // The connection dialog: 1 when a new connection was written to the
    // settings file, 0 on cancel.
    std::function<int(QWidget* parent)> m_pfnConnDlg;

    // The sqorder of the next bet line imported from a spreadsheet.
    int m_nImportSqorder = 0;

    // --- the command handlers (the command table in MainFrm.cpp says
    // which are in service) ------------------------------------------
    void OnAppExit();        // ID_APP_EXIT
    void OnCloseBetting();   // ID_CLOSE_BETTING
    void OnHelpFinder();     // ID_HELP_FINDER
    void OnRemoteSupport();  // ID_REMOTE_SUPPORT
    void OnDbConnection();   // ID_DB_CONNECTION
    void OnLayOff();         // ID_LAYOFF, also called by the bet-entry dialog

    void OnTrans();                          // ID_TRANS
    void OnImportExcel();                    // ID_IMPORT_EXCEL
    void OnResprof();                        // ID_RESPROF
    void OnCalc();                           // ID_CALC
    void OnReview();                         // ID_REVIEW
    void OnReview2();                        // ID_REVIEW2
    void OnEditCut();                        // ID_EDIT_CUT
    void OnCustPay();                        // ID_CUST_PAY
    void OnLayOffReport();                   // ID_LAYOFF_REPORT
    void OnCutSummaryReport();               // ID_CUT_SUMMARY_REPORT
    void OnSalesSummaryReport();             // ID_SALES_SUMMARY_REPORT
    void OnSalesNetOfCutReport();            // ID_SALES_NET_OF_CUT_REPORT
    void OnCustomerPurchaseReport();         // ID_CUSTOMER_PURCHASE_REPORT
    void OnCustomerCommissionReport();       // ID_CUSTOMER_COMMISSION_REPORT
    void OnSupplierCommissionReport();       // ID_SUPPLIER_COMMISSION_REPORT
    void OnWinnerReport();                   // ID_WINNER_REPORT
    void OnWinnerByDigitReport();            // ID_WINNER_BY_DIGIT_REPORT
    void OnCutWinnerReport();                // ID_CUT_WINNER_REPORT
    void OnCustomerProfitReport();           // ID_CUSTOMER_PROFIT_REPORT
    void OnProfitSummaryReport();            // ID_PROFIT_SUMMARY_REPORT
    void OnCustomerProfitDetailReport();     // ID_CUSTOMER_PROFIT_DETAIL_REPORT
    void OnSalesTotalsReport();              // ID_SALES_TOTALS_REPORT
    void OnSalesBySlipExport();              // ID_SALES_BY_SLIP_EXPORT
    void OnCustomerPurchaseSummaryReport();  // ID_CUSTOMER_PURCHASE_SUMMARY_REPORT
    void OnPurchaseBySlipReport();           // ID_PURCHASE_BY_SLIP_REPORT
    void OnNetPurchaseReport();              // ID_NET_PURCHASE_REPORT
    void OnPurchaseSummaryBySlipReport();    // ID_PURCHASE_SUMMARY_BY_SLIP_REPORT
    void OnWinnerBySlipReport();             // ID_WINNER_BY_SLIP_REPORT
    void OnSupplierTotalsReport();           // ID_SUPPLIER_TOTALS_REPORT
    void OnLimit();                          // ID_LIMIT
    void OnLimit2Digit();                    // ID_LIMIT_2DIGIT
    void OnNumLimit();                       // ID_NUM_LIMIT
    void OnCust();                           // ID_CUST
    void OnSupplier();                       // ID_SUPPLIER
    void OnOpr();                            // ID_OPR
    void OnDeldat();                         // ID_DELDAT
    void OnConfig();                         // ID_CONFIG
    void OnUndoLastCut();                    // ID_UNDO_LAST_CUT
    void OnReswin();                         // ID_RESWIN
    void OnGraph();                          // ID_GRAPH
    void OnPurchaseTotalsReport();           // ID_PURCHASE_TOTALS_REPORT
    void OnPurchaseTotalsBySlipReport();     // ID_PURCHASE_TOTALS_BY_SLIP_REPORT
    void OnRebuildSumTran();                 // ID_REBUILD_SUMTRAN
    void OnSupplierPay();                    // ID_SUPPLIER_PAY
    void OnFrontThreeReport();               // ID_FRONT_THREE_REPORT
    void OnSendToMaster();                   // ID_SEND_TO_MASTER
    void OnEditTrans();                      // ID_EDIT_TRANS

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
