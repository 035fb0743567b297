#include "core/Logon.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/PasswordHash.h"

#include <QDebug>

namespace {
// Closes the recordset and the global connection however the check ends,
// so the next attempt (or the next command) opens a fresh connection.
class ConnectionScope {
public:
    ConnectionScope() { theApp.OpenConnection(); }
    ~ConnectionScope()
    {
        try {
            rs.Close();
        } catch (const DbError&) {
        }
        try {
            theApp.CloseConnection();
        } catch (const DbError&) {
        }
    }
    Recordset rs;
};

LogonOutcome Wrong()
{
    LogonOutcome outcome;
    outcome.result = LogonResult::WrongUserOrPassword;
    outcome.message = QStringLiteral("ผู้ใช้หรือรหัสผ่านไม่ถูกต้อง");
    outcome.caption = QStringLiteral("คำเตือน");
    outcome.type = MB_ICONINFORMATION;
    return outcome;
}

LogonOutcome Succeeded()
{
    LogonOutcome outcome;
    outcome.result = LogonResult::Success;
    return outcome;
}

// Replaces an old clear-text password by its hash. The logon itself has
// already succeeded, so a failure here only leaves the row as it was.
void Rehash(const QString& user, const QString& password)
{
    try {
        g_pConnection->Execute(QStringLiteral("Update Opr Set passwd=? where oprno=?"),
                               {HashPassword(password), user});
    } catch (const DbError& e) {
        qWarning().noquote() << "operator password not rehashed:" << e.Description();
    }
}
}  // namespace

LogonOutcome EvaluateLogon(const QString& typedUser, const QString& typedPassword)
{
    const QString user = typedUser.toLower();
    const QString password = typedPassword.toLower();

    // An empty setting switches the built-in pair off rather than letting
    // an empty user name in.
    const QString builtinUser = theApp.BuiltinLogonUser();
    if (!builtinUser.isEmpty() && user == builtinUser && password == theApp.BuiltinLogonPassword())
        return Succeeded();

    ConnectionScope scope;
    bool nullPassword = false;
    QString stored;
    try {
        scope.rs.Open(QStringLiteral("Select passwd From Opr Where oprno=?"), {user}, g_pConnection);
        if (scope.rs.IsBOF() && scope.rs.IsEOF())
            return Wrong();
        scope.rs.MoveFirst();
        const FieldValue field = scope.rs.Field(0);
        nullPassword = field.IsNull();
        if (!nullPassword)
            stored = GetFieldString(scope.rs, 0);
        scope.rs.Close();
    } catch (const DbError& e) {
        LogonOutcome outcome;
        outcome.result = LogonResult::DatabaseError;
        outcome.message = e.ErrorMessage().isEmpty() ? e.Description() : e.ErrorMessage();
        outcome.caption = AppName();
        outcome.type = MB_OK;
        return outcome;
    }

    if (nullPassword) {
        if (!password.isEmpty())
            return Wrong();
    } else {
        if (!VerifyPassword(password, stored))
            return Wrong();
        if (!IsPasswordHash(stored))
            Rehash(user, password);
    }
    theApp.WriteIniString(QStringLiteral("logon"), QStringLiteral("last"), user);
    return Succeeded();
}

void ShowLogonMessage(const LogonOutcome& outcome)
{
    if (!outcome.message.isEmpty())
        AppMessageBox(outcome.message, outcome.caption, outcome.type);
}

LogonResult CheckLogon(const QString& user, const QString& password)
{
    const LogonOutcome outcome = EvaluateLogon(user, password);
    ShowLogonMessage(outcome);
    return outcome.result;
}

QDate DefaultDrawDate(const QDate& today)
{
    const int d = today.day();
    const int y = today.year();
    const int m = today.month();
    if (d <= 5)
        return QDate(y, m, 1);
    if (d <= 10)
        return QDate(y, m, 10);
    if (d <= 16)
        return QDate(y, m, 16);
    if (d <= 20)
        return QDate(y, m, 20);
    return QDate(y, m, 1).addMonths(1);
}
