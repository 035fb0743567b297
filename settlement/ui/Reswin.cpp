/*
 * This dialog edits the house's eight payout rates for the rate set theApp.m_nRateSet, shown in
 * three groups of three, three and two. The constructor fills the members with
 * HouseRates::Defaults. OnInitDialog replaces them with the stored rates, or stores the defaults
 * as a new row when none exist. OnSave requires every field to hold digits before saving and
 * closing with 1.
 */
#include "settlement/ui/Reswin.h"

#include "core/App.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "res/CommandIds.h"
#include "res/Icons.h"
#include "settlement/DrawResult.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CReswin::CReswin(QWidget* parent) : FormDialog(parent)
{
    setWindowTitle(QStringLiteral("กำหนดเงินรางวัล"));
    const HouseRates defaults = HouseRates::Defaults();
    const QString labels[3] = {QStringLiteral("บน"), QStringLiteral("ล่าง"), QStringLiteral("โต๊ด")};
    // Edits made inside their groups in order, so Enter walks IDC_THU to IDC_RNL.
    auto group = [&](const QString& title, int first, int count) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        for (int i = first; i < first + count; ++i) {
            *Member(i) = defaults.rate[i];
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QString::number(IDC_THU + i));
            edit->setMaxLength(6);
            edit->setAlignment(Qt::AlignRight);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
            m_edits[i] = edit;
            form->addRow(labels[i - first], edit);
        }
        return box;
    };
    auto* groups = new QHBoxLayout;
    groups->addWidget(group(QStringLiteral("สามตัว"), 0, 3));
    groups->addWidget(group(QStringLiteral("สองตัว"), 3, 3));
    groups->addWidget(group(QStringLiteral("เลขวิ่ง"), 6, 2));

    m_btnSet = MakeDialogButton(this, IDC_SET, QStringLiteral("กำหนด"));
    m_btnCancel = MakeDialogButton(this, IDCANCEL, QStringLiteral("ยกเลิก"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(ButtonRow({m_btnSet, m_btnCancel}));

    connect(m_btnSet, &QPushButton::clicked, this, &CReswin::OnSave);
    connect(m_btnCancel, &QPushButton::clicked, this, &CReswin::OnCancel);
    OnInitDialog();
}

// The indexes 0 to 7 map to the members in header order, from m_strThu to m_strRnl. This is the
// same order as the edit ids.
QString* CReswin::Member(int i)
{
    QString* members[8] = {&m_strThu, &m_strThl, &m_strTht, &m_strTwu, &m_strTwl, &m_strTwt, &m_strRnu, &m_strRnl};
    return members[i];
}

void CReswin::UpdateData(bool saveAndValidate)
{
    for (int i = 0; i < 8; ++i) {
        if (saveAndValidate)
            *Member(i) = m_edits[i]->text();
        else
            m_edits[i]->setText(*Member(i));
    }
}

bool CReswin::OnInitDialog()
{
    setWindowIcon(LoadResIcon(190));
    SetButtonIcon(m_btnSet, ID_BUTTON_SAVE);
    SetButtonIcon(m_btnCancel, ID_BUTTON_CANCEL);
    try {
        HouseRates rates;
        // When no rates are stored, the members still hold the constructor's defaults, and they
        // become the new row for this rate set.
        if (LoadHouseRates(*g_pConnection, theApp.m_nRateSet, rates)) {
            for (int i = 0; i < 8; ++i)
                *Member(i) = rates.rate[i];
        } else {
            HouseRates typed;
            for (int i = 0; i < 8; ++i)
                typed.rate[i] = *Member(i);
            InsertHouseRates(*g_pConnection, theApp.m_nRateSet, typed);
        }
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    UpdateData(false);
    return true;
}

void CReswin::OnSave()
{
    UpdateData(true);
    HouseRates typed;
    for (int i = 0; i < 8; ++i) {
        typed.rate[i] = *Member(i);
        // The validator already limits input to digits, so an empty field is the only case left to
        // refuse. Focus goes to the first empty field.
        if (typed.rate[i].trimmed().isEmpty()) {
            // An empty rate would be stored as no rate at all.
            AppMessageBox(QStringLiteral("กรุณาใส่อัตราจ่ายให้ครบทุกช่อง"), QString(), MB_OK);
            m_edits[i]->setFocus();
            return;
        }
    }
    try {
        SaveHouseRates(*g_pConnection, theApp.m_nRateSet, typed);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    done(1);
}

void CReswin::OnCancel()
{
    done(0);
}

// Escape and the close box go through OnCancel, so exec() gives 0 for them as well.
void CReswin::reject()
{
    OnCancel();
}
