#include "betting/ui/Cust.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/FileBytes.h"
#include "core/MessageBox.h"

#include <QLineEdit>

CCust::CCust(QWidget* parent) : PartyDialog(parent, PartyKind::Customer, EnterAction::Edit)
{
    Initialise(QStringLiteral("กำหนดข้อมูลยี่ปั๊ว"), QStringLiteral("ชื่อยี่ปั๊ว"), 159);
}

void CCust::OnNew()
{
    // The new customer starts with the rates of the one shown.
    m_texts[PfName].clear();
    UpdateData(false);
    EnableEditing(true);
    Edit(PfName)->setFocus();
    m_nMode = ModeAdd;
}

void CCust::OnDelete()
{
    if (m_nMode == ModeEdit)
        return;
    if (!IsEmpty() && AskDelete()) {
        try {
            m_nCusno = static_cast<int>(m_pRs->Field(0).value.toLongLong());
            if (DeleteParty(m_nCusno) && !MoveToLastRow(true))
                ShowNoRowsLeft();
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_OK);
        }
    }
    setFocus();
}

void CCust::BeforeUpdate(const PartyStatement& statement)
{
    // The last update, for looking into what was stored; the name is
    // written in as it was bound. It holds the customer's name and rates:
    // readable by the owner alone from before its first byte, as the
    // settings file is.
    ReplaceFileWhole(theApp.m_strAppDir + QStringLiteral("sql.txt"),
                     StatementWithValues(statement.sql, statement.params).toUtf8(), 0600);
}
