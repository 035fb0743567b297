/*
 * Builds and runs the lay-off report's options dialog. The constructor lays out the round list,
 * the factor edit and six arrangement buttons, and OnInitDialog fills them from the settings and
 * from the round count in the database. OnOK checks the factor, writes the choices back to the
 * settings and accepts, and DoModal turns the result into a round index. RunLayOffReport then
 * opens one of five report layouts through OpenXmlReport or, for the sixth choice, writes the
 * round's spreadsheet and opens it.
 */
#include "reports/ui/DlgRep1.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/FrameServices.h"
#include "reports/LayOffReport.h"
#include "reports/ui/SheetCommands.h"
#include "reports/ui/XmlReport.h"
#include "res/CommandIds.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgRep1::CDlgRep1(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("รายงานการออกตัว"));
    m_rounds = new QComboBox(this);
    m_rounds->setObjectName(QString::number(IDC_ROUNDS));
    m_factor = new QLineEdit(this);
    m_factor->setObjectName(QString::number(IDC_FACTOR));
    auto* group = new QGroupBox(QStringLiteral("จัดเรียงจำนวนเงิน"), this);
    auto* groupLayout = new QVBoxLayout(group);
    // The caption order is the cut order stored in the settings: indexes 0 to 4 pick report
    // layouts and index 5 is the spreadsheet.
    const QString captions[6] = {QStringLiteral("บน,โต็ด,ล่าง"), QStringLiteral("บน,ล่าง,โต็ด"),
                                 QStringLiteral("สลับตามเลข"),  QStringLiteral("ตามหลักตัวเลข"),
                                 QStringLiteral("แบบการคูณ"),   QStringLiteral("Excel")};
    for (int i = 0; i < 6; ++i) {
        m_order[i] = new QRadioButton(captions[i], group);
        m_order[i]->setObjectName(QString::number(IDC_FIRST_ORDER + i));
        groupLayout->addWidget(m_order[i]);
    }
    m_ok = new QPushButton(QStringLiteral("ตกลง"), this);
    m_ok->setObjectName(QString::number(IDOK));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    SetButtonIcon(m_ok, ID_BUTTON_SAVE);
    SetButtonIcon(cancel, ID_BUTTON_CANCEL);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("ครั้งที่"), this), 0, 0);
    top->addWidget(m_rounds, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("แปลงค่า"), this), 1, 0);
    top->addWidget(m_factor, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CDlgRep1::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

void CDlgRep1::OnInitDialog()
{
    // Without an open connection there are no rounds, so the list and OK stay disabled and the
    // dialog can only be cancelled.
    const int rounds = g_pConnection->IsOpen() ? theApp.GetMaxCutOrder() : 0;
    bool ok = false;
    m_dFactor =
        theApp.ReadIniString(QStringLiteral("option"), QStringLiteral("mulcut"), QStringLiteral("1")).toDouble(&ok);
    if (!ok)
        m_dFactor = 0;
    m_factor->setText(QString::number(m_dFactor));
    const int order = theApp.ReadIniInt(QStringLiteral("Option"), QStringLiteral("CutOrder"), 0);
    // A stored order outside 0 to 5 leaves every button unchecked, and OnOK then falls to 5, the
    // spreadsheet.
    if (order >= 0 && order <= 5)
        m_order[order]->setChecked(true);
    m_rounds->setEnabled(rounds != 0);
    m_ok->setEnabled(rounds != 0);
    for (int r = 1; r <= rounds; ++r)
        m_rounds->addItem(QString::number(r));
    // The last round is preselected: with 3 rounds the list holds 1, 2, 3 and index 2 is chosen.
    // With no rounds the index is -1, which means no selection.
    m_rounds->setCurrentIndex(rounds - 1);
}

void CDlgRep1::OnOK()
{
    if (!m_ok->isEnabled())
        return;
    // Only the first five buttons are tested, so the sixth button, or no checked button at all,
    // gives 5.
    m_nCutOrder = 5;
    for (int i = 0; i < 5; ++i)
        if (m_order[i]->isChecked()) {
            m_nCutOrder = i;
            break;
        }
    bool ok = false;
    const double factor = m_factor->text().trimmed().toDouble(&ok);
    // A non-numeric or out-of-range entry, such as "abc" or 1000, keeps the dialog open with the
    // whole edit selected for retyping.
    if (!ok || factor < 0 || factor > 999.99) {
        AppMessageBox(QStringLiteral("กรุณาใส่ตัวเลขระหว่าง 0 ถึง 999.99"), QString(), MB_ICONEXCLAMATION);
        m_factor->setFocus();
        m_factor->selectAll();
        return;
    }
    m_dFactor = factor;
    m_nRound = m_rounds->currentIndex();
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("CutOrder"), m_nCutOrder);
    // Stored with two decimals, so 2.5 is written as 2.50.
    theApp.WriteIniString(QStringLiteral("option"), QStringLiteral("mulcut"), QString::asprintf("%0.2f", m_dFactor));
    accept();
}

int CDlgRep1::DoModal()
{
    return exec() == QDialog::Accepted ? m_nRound : -1;
}

void RunLayOffReport(FrameServices& frame)
{
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : frame.FrameWindow();
    // The ScopedConnection lives until the function returns, so it spans the dialog, the
    // statements and the spreadsheet writing.
    ScopedConnection open;
    CDlgRep1 dlg(parent);
    const int index = dlg.DoModal();
    if (index < 0)
        return;
    // The list index is zero-based and the round is one-based: index 0 is round 1.
    const int round = index + 1;
    // Orders 0 to 4 each give a report name and statements, which take the factor and the round.
    if (dlg.m_nCutOrder < 5) {
        const LayOffReportQuery q =
            LayOffReportStatements(dlg.m_nCutOrder, dlg.m_dFactor, round, theApp.m_strTrandt, theApp.m_nDbKind);
        OpenXmlReport(&frame, ID_LAYOFF_REPORT, q.reportName, q.main, q.detail);
        return;
    }
    const QString path =
        AskXlsxFile(parent, LayOffSheetFileName(theApp.m_dtTrandt.date().toString(QStringLiteral("yyyyMMdd")), round));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    try {
        // A false return means the file was not written. Database failures arrive as DbError and
        // are shown by ShowDatabaseError instead.
        if (!WriteLayOffSheet(*g_pConnection, theApp.m_strTrandt, path, round)) {
            AppMessageBox(QStringLiteral("บันทึกไฟล์ %1 ไม่ได้").arg(path), QString(), MB_ICONEXCLAMATION);
            return;
        }
    } catch (const DbError& e) {
        ShowDatabaseError(e);
        return;
    }
    OpenWrittenSheet(path);
}
