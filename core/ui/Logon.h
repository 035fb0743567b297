#pragma once
// The logon dialog run by start-up: user name, password and the draw date
// to work on for the whole run. On a database without operators it asks
// for the first operator instead: a name and a password typed twice.
#include <QDateTime>
#include "core/ui/FormDialog.h"
#include <QString>

#include "core/Logon.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class CLogon : public FormDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_LOGON = 1043, IDC_USER = 1044, IDC_PASSWD = 1045, IDC_DRAW_DATE = 1046 };

    explicit CLogon(QWidget* parent);

    // 1 after a successful logon, 0 after cancel.
    int DoModal();

    QString m_strUser;
    QString m_strPasswd;
    QDateTime m_dtDrawDate;         // read by start-up after a successful logon
    bool m_bFirstOperator = false;  // the operator table was empty at opening

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnLogon();
    void UpdateData(bool save);
    void SetFirstOperatorMode(bool on);

    QLabel* m_picture = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPasswd = nullptr;
    QLabel* m_firstOperatorNote = nullptr;
    QLabel* m_labelConfirm = nullptr;
    QLineEdit* m_editConfirm = nullptr;
    QDateEdit* m_dateDraw = nullptr;
    QPushButton* m_btnLogon = nullptr;
    QPushButton* m_btnCancel = nullptr;
    bool m_initialised = false;
};

// Shows what opening the connection had to tell, then the outcome's
// message, if any.
void ShowLogonMessage(const LogonOutcome& outcome);

// EvaluateLogon followed by ShowLogonMessage.
LogonResult CheckLogon(const QString& user, const QString& password);
