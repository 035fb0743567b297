#pragma once
// The winnings dialog: each OK settles the working draw again from scratch
// and shows the six totals with the house's profit or loss.
#include "settlement/SettlementRun.h"

#include <QDialog>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class CCalc : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_RESULT_LIST = 1013, IDC_STATUS = 1076, IDC_PROGRESS = 1077 };

    explicit CCalc(QWidget* parent = nullptr);

    QProgressBar* m_progress = nullptr;  // IDC_PROGRESS
    QTableWidget* m_list = nullptr;      // IDC_RESULT_LIST: the seven result lines
    std::vector<ReducedPayEntry> m_aReduced;
    DrawResult m_result;  // as read, leading blanks kept
    WinnerTotals m_totals;

    bool OnInitDialog();
    void LoadReducedPayList();
    // The run; false when nothing was settled (no lines, refused, failed).
    bool OnOK();

private:
    // The seven lines and their amounts shown whole, without scrolling.
    void FitList();

    QLabel* m_status = nullptr;  // IDC_STATUS
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
