#pragma once
// Options of the lay-off report: the round, the arrangement of the amounts
// (five report layouts or the spreadsheet) and a factor for the amounts.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class FrameServices;

class CDlgRep1 : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_ROUNDS = 1074, IDC_FIRST_ORDER = 1136, IDC_FACTOR = 1159 };

    explicit CDlgRep1(QWidget* parent = nullptr);

    int m_nRound = -1;     // index in the round list
    double m_dFactor = 0;  // edit 1159, 0 to 999.99
    int m_nCutOrder = 0;   // 0 to 5; 5 is the spreadsheet

    QComboBox* m_rounds = nullptr;  // 1074
    QRadioButton* m_order[6] = {};  // 1136 to 1141
    QLineEdit* m_factor = nullptr;  // 1159
    QPushButton* m_ok = nullptr;

    // The chosen round's index (0 for round 1), or -1 when cancelled.
    int DoModal();
    // Reads the rounds through the open global connection and the settings.
    void OnInitDialog();
    void OnOK();
};

// Command ID_LAYOFF_REPORT: the options, then the report window in the frame or the
// round's spreadsheet. The options dialog sits above a modal dialog that
// runs it (the bet entry's lay-off button).
void RunLayOffReport(FrameServices& frame);
