/*
 * Asks how much of the front-three upper and tod money is kept, showing the day's totals read from
 * the database, then opens the front-three report with those amounts. Accept parses both edits and
 * stores them in m_nKeepUpper and m_nKeepTod before accepting. RunFrontThreeReport takes the
 * statements for the trading date and the kept amounts, writes the amounts into the statement
 * text, and hands that text to OpenXmlReport.
 */
#include "reports/ui/Lcut.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonTexts.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/FrameServices.h"
#include "reports/FrontThree.h"
#include "reports/ui/XmlReport.h"
#include "res/CommandIds.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CLcut::CLcut(QWidget* parent) : FormDialog(parent)
{
    setWindowTitle(QStringLiteral("ออกตัวสามตัวหน้า"));
    m_totalUpper = new QLabel(this);
    m_totalUpper->setObjectName(QString::number(IDC_TOTAL_UPPER));
    m_totalTod = new QLabel(this);
    m_totalTod->setObjectName(QString::number(IDC_TOTAL_TOD));
    // Both edits start at 0, so accepting without typing stores 0 for both.
    m_editUpper = new QLineEdit(QStringLiteral("0"), this);
    m_editUpper->setObjectName(QString::number(IDC_UPPER));
    m_editTod = new QLineEdit(QStringLiteral("0"), this);
    m_editTod->setObjectName(QString::number(IDC_TOD));
    m_ok = new QPushButton(ThaiButtonText(QDialogButtonBox::Ok), this);
    m_ok->setObjectName(QString::number(IDOK));
    m_cancel = new QPushButton(ThaiButtonText(QDialogButtonBox::Cancel), this);
    m_cancel->setObjectName(QString::number(IDCANCEL));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("ยอดรวมสามตัวบน"), this), 0, 0);
    grid->addWidget(m_totalUpper, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("ยอดเก็บสามตัวบน"), this), 1, 0);
    grid->addWidget(m_editUpper, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ยอดรวมสามตัวโต๊ด"), this), 2, 0);
    grid->addWidget(m_totalTod, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("ยอดเก็บสามตัวโต๊ด"), this), 3, 0);
    grid->addWidget(m_editTod, 3, 1);
    QHBoxLayout* buttons = ButtonRow({m_ok, m_cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CLcut::Accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

void CLcut::OnInitDialog()
{
    // Without an open connection the total labels stay blank, but the edits can still be accepted.
    if (!g_pConnection->IsOpen())
        return;
    const FrontThreeTotals totals = ReadFrontThreeTotals(*g_pConnection, theApp.m_strTrandt);
    m_totalUpper->setText(FormatMoney(totals.upper));
    m_totalTod->setText(FormatMoney(totals.tod));
}

void CLcut::OnOK()
{
    // Enter moves to the next field; only the button stores.
    FormDialog::OnOK();
}

void CLcut::Accept()
{
    const std::optional<quint32> upper = ParseKeptAmount(m_editUpper->text());
    const std::optional<quint32> tod = ParseKeptAmount(m_editTod->text());
    // The upper edit is checked first, so when both are wrong the focus goes to it.
    QLineEdit* wrong = !upper ? m_editUpper : !tod ? m_editTod : nullptr;
    if (wrong) {
        AppMessageBox(QStringLiteral("กรุณาใส่จำนวนเต็มตั้งแต่ 0 ขึ้นไป"), QString(), MB_ICONEXCLAMATION);
        wrong->setFocus();
        wrong->selectAll();
        return;
    }
    // This point is reached only when both entries parsed, so both optionals hold values.
    m_nKeepUpper = *upper;
    m_nKeepTod = *tod;
    accept();
}

namespace {
// The report runs over a connection of its own from statement text: the
// kept amounts (whole numbers the dialog parsed) take the places of the
// statement's "?" in order.
QString WithAmounts(const QString& sql, const QVariantList& amounts)
{
    QString text;
    qsizetype next = 0;
    for (QChar c : sql) {
        // A "?" beyond the last amount is copied unchanged. For example, "a >= ? and b >= ?" with
        // 500 and 20 becomes "a >= 500 and b >= 20".
        if (c == u'?' && next < amounts.size())
            text += QString::number(amounts[next++].toULongLong());
        else
            text += c;
    }
    return text;
}
}  // namespace

void RunFrontThreeReport(FrameServices& frame)
{
    // The ScopedConnection lives until the function returns, covering the dialog's read of the
    // totals and the building of the statements.
    ScopedConnection open;
    CLcut dlg(frame.FrameWindow());
    if (dlg.exec() != QDialog::Accepted)
        return;
    const FrontThreeQuery q =
        FrontThreeStatements(theApp.m_strTrandt, theApp.m_nDbKind, dlg.m_nKeepUpper, dlg.m_nKeepTod);
    // The main and detail statements each take their own parameter list.
    OpenXmlReport(&frame, ID_CUSTOMER_PURCHASE_SUMMARY_REPORT, q.reportName, WithAmounts(q.main, q.mainParams),
                  WithAmounts(q.detail, q.detailParams));
}
