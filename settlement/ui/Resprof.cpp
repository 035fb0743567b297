/*
 * This dialog edits the working draw's result: four three-digit prizes, a two-digit prize and a
 * six-digit first prize, typed as digits only. OnInitDialog loads the stored result for
 * theApp.m_strTrandt, or creates an empty row when there is none. OnSave insists on a full first
 * prize, stores the result and closes with 1; a cancel closes with 0.
 */
#include "settlement/ui/Resprof.h"

#include "core/App.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "res/CommandIds.h"
#include "res/Icons.h"
#include "settlement/DrawResult.h"
#include "settlement/ui/Calc.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
// The validator accepts only digits and allows an empty field. The maximum length caps how many
// digits can be typed.
QLineEdit* DigitEdit(QWidget* parent, int id, int limit)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setMaxLength(limit);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    return edit;
}
}  // namespace

CResprof::CResprof(QWidget* parent) : FormDialog(parent)
{
    setWindowTitle(QStringLiteral("กำหนดผลสลาก"));
    auto* three = new QGroupBox(QStringLiteral("สามตัว"), this);
    auto* threeLayout = new QHBoxLayout(three);
    for (int i = 0; i < 4; ++i) {
        // The edit ids run consecutively from IDC_THREE_1, so index i gets IDC_THREE_1 + i.
        m_edits[i] = DigitEdit(three, IDC_THREE_1 + i, 3);
        threeLayout->addWidget(m_edits[i]);
    }
    m_edits[4] = DigitEdit(this, IDC_TWO, 2);
    // A first prize has six digits: the stored column holds six and the
    // winnings run matches positions within six.
    m_edits[5] = DigitEdit(this, IDC_FIRST_PRIZE, 6);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("สองตัว"), m_edits[4]);
    form->addRow(QStringLiteral("รางวัลที่ 1"), m_edits[5]);

    m_btnOK = MakeDialogButton(this, IDC_SET, QStringLiteral("ตกลง"));
    m_btnCancel = MakeDialogButton(this, IDCANCEL, QStringLiteral("ยกเลิก"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(three);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({m_btnOK, m_btnCancel}));

    connect(m_btnOK, &QPushButton::clicked, this, &CResprof::OnSave);
    connect(m_btnCancel, &QPushButton::clicked, this, &CResprof::OnCancel);
    OnInitDialog();
}

void CResprof::UpdateData(bool saveAndValidate)
{
    // The order of this list must match m_edits: the four three-digit prizes, then the two-digit
    // prize, then the first prize.
    QString* members[6] = {&m_strThl1, &m_strThl2, &m_strThl3, &m_strThl4, &m_strTwo, &m_strOne};
    for (int i = 0; i < 6; ++i) {
        if (saveAndValidate)
            *members[i] = m_edits[i]->text();
        else
            m_edits[i]->setText(*members[i]);
    }
}

bool CResprof::OnInitDialog()
{
    setWindowIcon(LoadResIcon(186));
    SetButtonIcon(m_btnOK, ID_BUTTON_SAVE);
    SetButtonIcon(m_btnCancel, ID_BUTTON_CANCEL);
    try {
        DrawResult stored;
        // When there is no row, one is created so a later save has a row to update, and every
        // field stays empty.
        if (!LoadDrawResult(*g_pConnection, theApp.m_strTrandt, stored)) {
            CreateDrawResultRow(*g_pConnection, theApp.m_strTrandt);
        } else {
            // The stored values are trimmed so the edits show only the digits, with no surrounding
            // blanks.
            m_strThl1 = stored.m_strThl1.trimmed();
            m_strThl2 = stored.m_strThl2.trimmed();
            m_strThl3 = stored.m_strThl3.trimmed();
            m_strThl4 = stored.m_strThl4.trimmed();
            m_strTwo = stored.m_strTwo.trimmed();
            m_strOne = stored.m_strOne.trimmed();
        }
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    UpdateData(false);
    return true;
}

void CResprof::OnSave()
{
    UpdateData(true);
    // The validator and the length limit already allow at most six digits, so this check means
    // exactly six. The other five prizes may be short or empty.
    if (m_strOne.size() < 6) {
        AppMessageBox(QStringLiteral("รางวัลที่ 1 ต้องใส่หกหลัก"), QString(), MB_OK);
        m_edits[5]->setFocus();
        return;
    }
    const DrawResult typed{m_strThl1, m_strThl2, m_strThl3, m_strThl4, m_strTwo, m_strOne};
    try {
        // A row removed meanwhile is made again, so the run never follows
        // on a result that is not stored.
        if (SaveDrawResult(*g_pConnection, theApp.m_strTrandt, typed) == 0) {
            CreateDrawResultRow(*g_pConnection, theApp.m_strTrandt);
            SaveDrawResult(*g_pConnection, theApp.m_strTrandt, typed);
        }
    } catch (const DbError& e) {
        // Not saved: the dialog stays open and no winnings run follows.
        ShowDatabaseError(e, MB_OK);
        return;
    }
    done(1);
}

void CResprof::OnCancel()
{
    done(0);
}

// Escape and the close box go through OnCancel, so exec() gives 0 for them as well.
void CResprof::reject()
{
    OnCancel();
}
