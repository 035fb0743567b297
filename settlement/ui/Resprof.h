#pragma once
// The draw result dialog: the four three-digit lower prizes, the two-digit
// prize and the six-digit first prize of the working draw. exec() gives 1
// when the result was saved, 0 when closed without saving.
#include "core/ui/FormDialog.h"

class QLineEdit;
class QPushButton;

class CResprof : public FormDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int {
        IDC_TWO = 1040,
        IDC_FIRST_PRIZE = 1041,
        IDC_SET = 1042,
        IDC_THREE_1 = 1067,
        IDC_THREE_2 = 1068,
        IDC_THREE_3 = 1069,
        IDC_THREE_4 = 1070
    };

    explicit CResprof(QWidget* parent = nullptr);

    QString m_strThl1, m_strThl2, m_strThl3, m_strThl4;
    QString m_strTwo;
    QString m_strOne;

    bool OnInitDialog();
    void OnSave();
    void OnCancel();

protected:
    void reject() override;

private:
    void UpdateData(bool saveAndValidate);

    QLineEdit* m_edits[6] = {};  // IDC_THREE_1 .. IDC_THREE_4, IDC_TWO, IDC_FIRST_PRIZE
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
