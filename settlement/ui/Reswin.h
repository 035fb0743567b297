#pragma once
// The house's prize rates of the working rate set: payout per baht of the
// eight bet kinds. exec() gives 1 after saving, 0 otherwise.
#include "core/ui/FormDialog.h"

class QLineEdit;
class QPushButton;

class CReswin : public FormDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names: the eight rate edits
    // run from IDC_THU to IDC_RNL in the order of the members below.
    enum ControlId : int {
        IDC_SET = 1042,
        IDC_THU = 1054,
        IDC_THL = 1055,
        IDC_THT = 1056,
        IDC_TWU = 1057,
        IDC_TWL = 1058,
        IDC_TWT = 1059,
        IDC_RNU = 1060,
        IDC_RNL = 1061
    };

    explicit CReswin(QWidget* parent = nullptr);

    // thu, thl, tht, twu, twl, twt, rnu, rnl (edits IDC_THU .. IDC_RNL)
    QString m_strThu, m_strThl, m_strTht, m_strTwu, m_strTwl, m_strTwt, m_strRnu, m_strRnl;

    bool OnInitDialog();
    void OnSave();
    void OnCancel();

protected:
    void reject() override;

private:
    QString* Member(int i);
    void UpdateData(bool saveAndValidate);

    QLineEdit* m_edits[8] = {};
    QPushButton* m_btnSet = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
