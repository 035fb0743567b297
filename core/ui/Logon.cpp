#include "core/ui/Logon.h"

#include "core/App.h"
#include "core/Logon.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/WaitCursor.h"
#include "res/CommandIds.h"
#include "res/Icons.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CLogon::CLogon(QWidget* parent) : FormDialog(parent), m_dtDrawDate(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("172"));
    setWindowTitle(QStringLiteral("เข้าสู่ระบบ"));
    setWindowIcon(LoadResIcon(176));

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("175"));
    m_picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_picture->setPixmap(LoadResIcon(175).pixmap(96, 96));

    m_editUser = new QLineEdit(this);
    m_editUser->setObjectName(QString::number(IDC_USER));
    m_editPasswd = new QLineEdit(this);
    m_editPasswd->setObjectName(QString::number(IDC_PASSWD));
    m_editPasswd->setEchoMode(QLineEdit::Password);
    m_editConfirm = new QLineEdit(this);
    m_editConfirm->setObjectName(QStringLiteral("confirmPasswd"));
    m_editConfirm->setEchoMode(QLineEdit::Password);
    m_labelConfirm = new QLabel(QStringLiteral("ยืนยันรหัสผ่าน"), this);
    m_firstOperatorNote = new QLabel(QStringLiteral("ยังไม่มีผู้ใช้ในฐานข้อมูลนี้\n"
                                                    "กรุณาตั้งชื่อผู้ใช้คนแรก พิมพ์รหัสผ่านสองครั้ง แล้วกดตกลง\n"
                                                    "จากนั้นเพิ่มผู้ใช้คนอื่นได้ที่เมนูกำหนดรหัสผู้ใช้"),
                                     this);
    m_firstOperatorNote->setObjectName(QStringLiteral("firstOperatorNote"));
    m_firstOperatorNote->setWordWrap(true);
    m_dateDraw = new QDateEdit(this);
    m_dateDraw->setObjectName(QString::number(IDC_DRAW_DATE));
    m_dateDraw->setCalendarPopup(true);
    // Day first, as every date the program shows; the picker's calendar
    // counts Gregorian years.
    m_dateDraw->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));

    m_btnLogon = new QPushButton(QStringLiteral("ตกลง"), this);
    m_btnLogon->setObjectName(QString::number(IDC_LOGON));
    m_btnCancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    m_btnCancel->setObjectName(QString::number(IDCANCEL));
    SetButtonIcon(m_btnLogon, ID_BUTTON_SAVE);
    SetButtonIcon(m_btnCancel, ID_BUTTON_CANCEL);
    // Neither button is the default: Enter walks through the fields.
    for (QPushButton* button : {m_btnLogon, m_btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("ผู้ใช้"), this), 0, 0);
    fields->addWidget(m_editUser, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("รหัสผ่าน"), this), 1, 0);
    fields->addWidget(m_editPasswd, 1, 1);
    fields->addWidget(m_labelConfirm, 2, 0);
    fields->addWidget(m_editConfirm, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("ประจำงวดวันที่"), this), 3, 0);
    fields->addWidget(m_dateDraw, 3, 1);

    QHBoxLayout* buttons = ButtonRow({m_btnLogon, m_btnCancel});

    auto* right = new QVBoxLayout;
    right->addWidget(m_firstOperatorNote);
    right->addLayout(fields);
    right->addStretch();
    right->addLayout(buttons);

    auto* main = new QHBoxLayout(this);
    main->addWidget(m_picture, 0, Qt::AlignTop);
    main->addLayout(right, 1);

    setTabOrder(m_editUser, m_editPasswd);
    setTabOrder(m_editPasswd, m_editConfirm);
    setTabOrder(m_editConfirm, m_dateDraw);
    setTabOrder(m_dateDraw, m_btnLogon);
    setTabOrder(m_btnLogon, m_btnCancel);

    connect(m_btnLogon, &QPushButton::clicked, this, &CLogon::OnLogon);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetFirstOperatorMode(false);
}

int CLogon::DoModal()
{
    return exec() == QDialog::Accepted ? 1 : 0;
}

void CLogon::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    FormDialog::showEvent(event);
}

void CLogon::OnInitDialog()
{
    m_strUser = theApp.ReadIniString(QStringLiteral("logon"), QStringLiteral("last"), QStringLiteral("korval"));
    m_dtDrawDate = QDateTime(DefaultDrawDate(QDate::currentDate()), QTime(0, 0));
    OperatorNotices opened;
    {
        WaitCursor wait;
        SetFirstOperatorMode(OperatorTableEmpty(opened));
    }
    ShowNotices(opened);
    UpdateData(false);
    m_editUser->setFocus();
}

void CLogon::SetFirstOperatorMode(bool on)
{
    m_bFirstOperator = on;
    m_firstOperatorNote->setVisible(on);
    m_labelConfirm->setVisible(on);
    m_editConfirm->setVisible(on);
    m_editConfirm->clear();
    // The operators dialog takes names and passwords of up to 20 characters.
    const int limit = on ? 20 : 32767;
    for (QLineEdit* edit : {m_editUser, m_editPasswd, m_editConfirm})
        edit->setMaxLength(limit);
}

void CLogon::UpdateData(bool save)
{
    if (save) {
        m_strUser = m_editUser->text();
        m_strPasswd = m_editPasswd->text();
        m_dtDrawDate = QDateTime(m_dateDraw->date(), QTime(0, 0));
    } else {
        m_editUser->setText(m_strUser);
        m_editPasswd->setText(m_strPasswd);
        m_dateDraw->setDate(m_dtDrawDate.date());
    }
}

void CLogon::OnLogon()
{
    LogonOutcome outcome;
    {
        WaitCursor wait;
        UpdateData(true);
        // The two typings are compared as typed, before lower-casing.
        const QString typedPassword = m_strPasswd;
        m_strUser = m_strUser.toLower();
        m_strPasswd = m_strPasswd.toLower();
        outcome = m_bFirstOperator ? CreateFirstOperator(m_strUser, typedPassword, m_editConfirm->text())
                                   : EvaluateLogon(m_strUser, m_strPasswd);
    }
    switch (outcome.result) {
    case LogonResult::Success:
        ShowLogonMessage(outcome);  // the last user name was not remembered
        // Nothing keeps the password once it has served.
        m_strPasswd.clear();
        m_editPasswd->clear();
        m_editConfirm->clear();
        done(1);
        return;
    case LogonResult::OperatorsExist:
        SetFirstOperatorMode(false);
        ShowLogonMessage(outcome);
        m_editPasswd->setFocus();
        m_editPasswd->selectAll();
        return;
    case LogonResult::Refused:
        ShowLogonMessage(outcome);
        if (outcome.focus == LogonOutcome::Field::User) {
            m_editUser->setFocus();
            m_editUser->selectAll();
        } else if (outcome.focus == LogonOutcome::Field::Password) {
            m_editPasswd->clear();
            m_editConfirm->clear();
            m_editPasswd->setFocus();
        }
        return;
    case LogonResult::WrongUserOrPassword:
    case LogonResult::DatabaseError:
        // The controls keep what was typed for the next attempt.
        ShowLogonMessage(outcome);
        return;
    }
}

void ShowLogonMessage(const LogonOutcome& outcome)
{
    ShowNotices(outcome.opened);
    if (!outcome.message.isEmpty())
        AppMessageBox(outcome.message, outcome.caption, outcome.type);
}

LogonResult CheckLogon(const QString& user, const QString& password)
{
    const LogonOutcome outcome = EvaluateLogon(user, password);
    ShowLogonMessage(outcome);
    return outcome.result;
}
