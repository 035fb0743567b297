#include "betting/ui/Supplier.h"

#include "core/DataAccess.h"

#include <QLineEdit>

CSupplier::CSupplier(QWidget* parent) : PartyDialog(parent, PartyKind::Supplier, EnterAction::NextField)
{
    Initialise(QStringLiteral("กำหนดข้อมูลเจ้ามือออกตัว"), QStringLiteral("ชื่อเจ้ามือ"), 179);
}

void CSupplier::OnNew()
{
    // Default commissions, but the payouts of the supplier shown.
    m_texts[PfName].clear();
    for (int k = 0; k < 8; ++k)
        m_texts[PfPct + k] = DefaultPercentText(k);
    UpdateData(false);
    EnableEditing(true);
    Edit(PfName)->setFocus();
    m_nMode = ModeAdd;
}

void CSupplier::OnDelete()
{
    if (!IsEmpty() && AskDelete(QStringLiteral("คุณต้องการลบเจ้ามือรายนี้"))) {
        try {
            if (DeleteParty(m_nSupno) && !MoveToLastRow(true))
                ShowNoRowsLeft();
        } catch (const DbError& e) {
            ShowDbError(e);
        }
    }
    setFocus();
}
