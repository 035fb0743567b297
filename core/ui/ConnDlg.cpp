#include "core/ui/ConnDlg.h"

#include "core/App.h"
#include "core/ConnectionTemplates.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "res/CommandIds.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CConnDlg::CConnDlg(QWidget* parent) : FormDialog(parent)
{
    setWindowTitle(QStringLiteral("การติดต่อฐานข้อมูล"));

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QString::number(IDC_KIND));
    m_kind->addItems({QStringLiteral("Access Database File"), QStringLiteral("SQL Server"), QStringLiteral("Oracle"),
                      QStringLiteral("Firebird Server")});

    m_computer = new QLabel(this);
    m_computer->setObjectName(QString::number(IDC_COMPUTER));
    m_computer->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    m_sourceLabel = new QLabel(this);
    m_sourceLabel->setObjectName(QString::number(IDC_SOURCE_LABEL));
    m_source = new QLineEdit(this);
    m_source->setObjectName(QString::number(IDC_SOURCE));

    m_set = new QPushButton(QStringLiteral("กำหนด"), this);
    m_set->setObjectName(QString::number(IDC_SET));
    m_cancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    m_cancel->setObjectName(QString::number(IDCANCEL));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("รูปแบบ"), this), 0, 0);
    grid->addWidget(m_kind, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("ชื่อเครื่อง"), this), 1, 0);
    grid->addWidget(m_computer, 1, 1);
    grid->addWidget(m_sourceLabel, 2, 0);
    grid->addWidget(m_source, 2, 1);
    QHBoxLayout* buttons = ButtonRow({m_set, m_cancel});
    grid->addLayout(buttons, 3, 0, 1, 2);
    m_source->setMinimumWidth(260);

    connect(m_set, &QPushButton::clicked, this, &CConnDlg::OnSetConnection);
    connect(m_cancel, &QPushButton::clicked, this, &CConnDlg::OnCancel);

    OnInitDialog();
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CConnDlg::OnSelChangeKind);
}

bool CConnDlg::OnInitDialog()
{
    SetButtonIcon(m_set, ID_BUTTON_SAVE);
    SetButtonIcon(m_cancel, ID_BUTTON_CANCEL);

    QString running = g_pConnection ? g_pConnection->ConnectionString() : QString();
    if (running.isEmpty())
        running = theApp.m_strConnection;
    const ConnectionChoice choice = ParseConnectionChoice(running);
    m_nKind = choice.kind;
    m_strSource = choice.source;

    m_computer->setText(theApp.m_strOprno);
    UpdateData(false);
    m_sourceLabel->setText(ConnectionSourceLabel(m_nKind));
    return true;
}

void CConnDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_nKind = m_kind->currentIndex();
        m_strSource = m_source->text();
    } else {
        m_kind->setCurrentIndex(m_nKind);
        m_source->setText(m_strSource);
    }
}

void CConnDlg::OnSelChangeKind()
{
    UpdateData(true);
    m_sourceLabel->setText(ConnectionSourceLabel(m_nKind));
}

void CConnDlg::OnSetConnection()
{
    UpdateData(true);
    if (!IsSafeDataSource(m_strSource)) {
        AppMessageBox(QStringLiteral("ชื่อเครื่องหรือไฟล์ฐานข้อมูลต้องไม่มีเครื่องหมาย ; หรือการขึ้นบรรทัดใหม่"),
                      QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
        m_source->setFocus();
        return;
    }
    // Only a password this file already holds: the one of the machine's
    // password file stays out of the settings file.
    const QString connection = BuildConnectionString(
        m_nKind, m_strSource, theApp.ReadIniString(QStringLiteral("database"), QStringLiteral("Password"), QString()));
    // The main frame asks for a restart on 1: only when the string is really
    // there for the next start.
    if (!theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("Connection"), connection)
        || theApp.ReadIniString(QStringLiteral("database"), QStringLiteral("Connection"), QString()) != connection) {
        AppMessageBox(
            QStringLiteral("ไม่สามารถบันทึกการติดต่อฐานข้อมูลลงในไฟล์ได้\n") + QDir::toNativeSeparators(theApp.IniPath()),
            QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    done(1);
}

void CConnDlg::OnCancel()
{
    done(0);
}

void CConnDlg::reject()
{
    OnCancel();
}

int RunConnDlg(QWidget* parent)
{
    CConnDlg dlg(parent);
    return dlg.exec();
}
