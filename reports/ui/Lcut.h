#pragma once
// How much of the front-three upper and tod money the bookmaker keeps.
#include "core/ui/FormDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class FrameServices;

class CLcut : public FormDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_UPPER = 105, IDC_TOD = 106, IDC_TOTAL_UPPER = 1149, IDC_TOTAL_TOD = 1150 };

    explicit CLcut(QWidget* parent = nullptr);

    quint32 m_nKeepUpper = 0;  // edit 105
    quint32 m_nKeepTod = 0;    // edit 106

    QLabel* m_totalUpper = nullptr;  // 1149
    QLabel* m_totalTod = nullptr;    // 1150
    QLineEdit* m_editUpper = nullptr;
    QLineEdit* m_editTod = nullptr;

    // Reads the totals through the open global connection.
    void OnInitDialog();
    // The kept amounts into the members; a wrong entry keeps the dialog open.
    void OnOK() override;
    void Accept();

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Command ID_FRONT_THREE_REPORT: the dialog, then the report "REP11" in the frame.
void RunFrontThreeReport(FrameServices& frame);
