#include "core/ui/Opr.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/OperatorStore.h"
#include "core/PasswordHash.h"
#include "res/Icons.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

COpr::COpr(QWidget* parent) : MasterDataDialog(parent, EnterAction::Edit)
{
    setWindowTitle(QStringLiteral("กำหนดรหัสผู้ใช้"));

    m_editUser = MakeEdit(IDC_USER, EditKind::Text, 20);
    m_editPasswd = MakeEdit(IDC_PASSWD, EditKind::Password, 20);
    m_editUser->setMinimumWidth(180);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ชื่อผู้ใช้"), m_editUser);
    form->addRow(QStringLiteral("รหัสผ่าน"), m_editPasswd);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeButtonRow());
    FinishTabOrder();

    OnInitDialog();
}

COpr::~COpr()
{
    CloseConnection();
}

void COpr::OnInitDialog()
{
    m_connection.emplace();
    OpenRecordset(OperatorQuery());
    m_nMode = ModeBrowse;
    setWindowIcon(LoadResIcon(159));
    EnableEditing(false);
    if (!IsEmpty())
        ShowLastRow(false);
    setFocus();
}

void COpr::UpdateData(bool save)
{
    if (save) {
        m_strUser = m_editUser->text();
        m_strPasswd = m_editPasswd->text();
    } else {
        SetFieldText(m_editUser, m_strUser);
        SetFieldText(m_editPasswd, m_strPasswd);
    }
}

void COpr::LoadRecord()
{
    m_strUser = GetFieldString(*m_pRs, 0);
    // The stored password (a hash) stays in the table.
    m_strPasswd.clear();
    m_strOldUser = m_strUser;
    UpdateData(false);
}

bool COpr::SaveRecord()
{
    UpdateData(true);
    const QString refusal = OperatorNameRefusal(m_strUser);
    if (!refusal.isEmpty()) {
        RefuseName(refusal);
        return false;
    }
    try {
        // Checked before the write, so the operator reads what to do
        // instead of the engine's key violation.
        if (OperatorNameTaken(*g_pConnection, m_strUser, m_nMode == ModeAdd ? QString() : m_strOldUser)) {
            RefuseName(OperatorNameTakenMessage(m_strUser));
            return false;
        }
        const OperatorStatement st = m_nMode == ModeAdd ? OperatorInsert(m_strUser, m_strPasswd)
                                                        : OperatorUpdate(m_strUser, m_strPasswd, m_strOldUser);
        g_pConnection->Execute(st.sql, st.params);
    } catch (const DbError& e) {
        // Another machine took the name since the check.
        if (e.IsDuplicate())
            RefuseName(OperatorNameTakenMessage(m_strUser));
        else
            ShowDbError(e);
        return false;
    } catch (const PasswordHashError&) {
        AppMessageBox(PasswordHashFailedMessage(), QStringLiteral("ผิดพลาด"), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void COpr::RefuseName(const QString& message)
{
    AppMessageBox(message, QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
    m_editUser->setFocus();
    m_editUser->selectAll();
}

void COpr::OnNew()
{
    m_strUser.clear();
    m_strPasswd.clear();
    UpdateData(false);
    EnableEditing(true);
    m_editUser->setFocus();
    m_nMode = ModeAdd;
}

void COpr::OnDelete()
{
    if (!IsEmpty() && AskDelete(QStringLiteral("คุณต้องการลบผู้ใช้รายนี้"))) {
        try {
            m_pRs->Delete();
            ShowLastRow(true);
        } catch (const DbError& e) {
            ShowDbError(e);
        }
    }
    setFocus();
}

void COpr::OnClose()
{
    done(1);
}

void COpr::done(int result)
{
    MasterDataDialog::done(result);
    CloseConnection();
}

void COpr::CloseConnection()
{
    if (!m_connection)
        return;
    try {
        if (m_pRs->IsOpen())
            m_pRs->Close();
    } catch (const DbError&) {
    }
    m_connection.reset();
}
