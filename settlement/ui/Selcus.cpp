/*
 * This dialog lists the customers, with an entry for all of them first unless m_bNoAll is set. On
 * OK the chosen item's number becomes the exec() result and the name after its arrow goes into
 * m_strName. A cancel, or no selection at all, ends with -1.
 */
#include "settlement/ui/Selcus.h"

#include "core/App.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "res/CommandIds.h"
#include "res/Icons.h"
#include "settlement/Payments.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CSelcus::CSelcus(QWidget* parent, int noAll) : QDialog(parent), m_bNoAll(noAll)
{
    setWindowTitle(QStringLiteral("เลือกยี่ปั๊ว"));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QString::number(IDC_CUSTOMER));
    m_btnOK = MakeDialogButton(this, IDOK, QStringLiteral("เลือก"), true);
    m_btnCancel = MakeDialogButton(this, IDCANCEL, QStringLiteral("ยกเลิก"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ยี่ปั๊ว"), m_combo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({m_btnOK, m_btnCancel}));
    connect(m_btnOK, &QPushButton::clicked, this, &CSelcus::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &CSelcus::OnCancel);
    OnInitDialog();
}

bool CSelcus::OnInitDialog()
{
    setWindowIcon(LoadResIcon(159));
    // When offered, the entry for all customers is index 0 and its number is 0.
    if (!m_bNoAll)
        m_combo->addItem(QStringLiteral("0 => ทั้งหมด"), 0);
    SetButtonIcon(m_btnOK, ID_BUTTON_SAVE);
    SetButtonIcon(m_btnCancel, ID_BUTTON_CANCEL);
    try {
        for (const PartyLine& line : LoadPartyLines(*g_pConnection, PartyKind::Customer))
            m_combo->addItem(line.Text(), line.number);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    // Index 0 is the entry for all customers or the first customer. With an empty list the combo
    // stays at -1, so OnOK ends with -1.
    m_nIndex = 0;
    m_combo->setCurrentIndex(m_nIndex);
    return true;
}

void CSelcus::OnOK()
{
    m_nIndex = m_combo->currentIndex();
    if (m_nIndex < 0) {
        done(-1);
        return;
    }
    const QString text = m_combo->currentText();
    const int arrow = text.indexOf(QStringLiteral("=>"));
    // The name starts three characters after the arrow, which skips "=>" and one space. For "0 =>
    // X" the arrow is at 2, so mid(5) gives "X"; text without an arrow gives an empty name.
    m_strName = arrow >= 0 ? text.mid(arrow + 3) : QString();
    done(m_combo->itemData(m_nIndex).toInt());
}

void CSelcus::OnCancel()
{
    done(-1);
}

void CSelcus::reject()
{
    OnCancel();
}
