#include "core/Logon.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/OperatorStore.h"
#include "core/PasswordHash.h"

#include <QDebug>

namespace {
const QString kWarning = QStringLiteral("คำเตือน");

LogonOutcome Wrong()
{
    LogonOutcome outcome;
    outcome.result = LogonResult::WrongUserOrPassword;
    outcome.message = QStringLiteral("ผู้ใช้หรือรหัสผ่านไม่ถูกต้อง");
    outcome.caption = kWarning;
    outcome.type = MB_ICONINFORMATION;
    return outcome;
}

LogonOutcome Succeeded()
{
    LogonOutcome outcome;
    outcome.result = LogonResult::Success;
    return outcome;
}

// An operator has logged on: remember the name for the next logon. The
// logon stands even when the settings file cannot take it, but the
// operator is told.
LogonOutcome LoggedOnAs(const QString& user)
{
    LogonOutcome outcome = Succeeded();
    if (!theApp.WriteIniString(QStringLiteral("logon"), QStringLiteral("last"), user)) {
        outcome.message = SettingsNotSavedText();
        outcome.caption = kWarning;
        outcome.type = MB_OK | MB_ICONEXCLAMATION;
    }
    return outcome;
}

LogonOutcome Refused(const QString& message, LogonOutcome::Field focus)
{
    LogonOutcome outcome;
    outcome.result = LogonResult::Refused;
    outcome.message = message;
    outcome.caption = kWarning;
    outcome.type = MB_OK | MB_ICONEXCLAMATION;
    outcome.focus = focus;
    return outcome;
}

LogonOutcome FromDbError(const DbError& e)
{
    LogonOutcome outcome;
    outcome.result = LogonResult::DatabaseError;
    outcome.message = e.ErrorMessage().isEmpty() ? e.Description() : e.ErrorMessage();
    outcome.caption = AppName();
    outcome.type = MB_OK;
    return outcome;
}

// The pair of the settings file; off unless both keys are set. The
// configured texts are lower-cased like the typed ones, so a capital in
// the file cannot lock the pair out.
bool IsBuiltinPair(const QString& user, const QString& password)
{
    const QString builtinUser = theApp.BuiltinLogonUser().toLower();
    const QString builtinPassword = theApp.BuiltinLogonPassword().toLower();
    if (builtinUser.isEmpty() || builtinPassword.isEmpty())
        return false;
    return user == builtinUser && password == builtinPassword;
}

// Replaces a clear-text or older hash by today's. The logon itself has
// already succeeded, so a failure here only leaves the row as it was.
void Rehash(Connection& connection, const QString& user, const QString& password)
{
    try {
        connection.Execute(QStringLiteral("Update Opr Set passwd=? where oprno=?"), {HashPassword(password), user});
    } catch (const DbError& e) {
        qWarning().noquote() << "operator password not rehashed:" << e.Description();
    } catch (const PasswordHashError& e) {
        qWarning().noquote() << "operator password not rehashed:" << e.what();
    }
}

// Rows of the operator table; throws DbError.
int OperatorCount(Connection& connection)
{
    Recordset rs;
    rs.Open(QStringLiteral("Select Count(*) From Opr"), &connection);
    const int count = rs.Field(0).value.toInt();
    rs.Close();
    return count;
}
}  // namespace

namespace {
LogonOutcome CheckOperator(const ConnectionScope& open, const QString& user, const QString& password)
{
    bool nullPassword = false;
    QString stored;
    try {
        Recordset rs;
        rs.Open(QStringLiteral("Select passwd From Opr Where oprno=?"), {user}, &open.Get());
        if (rs.IsBOF() && rs.IsEOF())
            return Wrong();
        rs.MoveFirst();
        nullPassword = rs.Field(0).IsNull();
        if (!nullPassword)
            stored = GetFieldString(rs, 0);
        rs.Close();
    } catch (const DbError& e) {
        return FromDbError(e);
    }

    if (nullPassword) {
        if (!password.isEmpty())
            return Wrong();
    } else {
        if (!VerifyPassword(password, stored))
            return Wrong();
        if (PasswordNeedsRehash(stored))
            Rehash(open.Get(), user, password);
    }
    return LoggedOnAs(user);
}
}  // namespace

LogonOutcome EvaluateLogon(const QString& typedUser, const QString& typedPassword)
{
    const QString user = typedUser.toLower();
    const QString password = typedPassword.toLower();

    if (IsBuiltinPair(user, password))
        return Succeeded();

    ConnectionScope open;
    LogonOutcome outcome = CheckOperator(open, user, password);
    outcome.opened = open.Notices();
    return outcome;
}

bool OperatorTableEmpty(OperatorNotices& opened)
{
    ConnectionScope open;
    opened = open.Notices();
    try {
        return OperatorCount(open.Get()) == 0;
    } catch (const DbError& e) {
        // The logon that follows reports what is wrong with the database.
        qWarning().noquote() << "operator table not read:" << e.Description();
        return false;
    }
}

LogonOutcome CreateFirstOperator(const QString& typedUser, const QString& typedPassword, const QString& confirm)
{
    const QString user = typedUser.toLower();
    const QString password = typedPassword.toLower();
    if (IsBuiltinPair(user, password))
        return Succeeded();

    const QString refusal = OperatorNameRefusal(user);
    if (!refusal.isEmpty())
        return Refused(refusal, LogonOutcome::Field::User);
    // Compared as typed: the operator meant one and the same password.
    if (typedPassword != confirm)
        return Refused(QStringLiteral("รหัสผ่านที่พิมพ์ทั้งสองครั้งไม่ตรงกัน\n"
                                      "กรุณาพิมพ์รหัสผ่านใหม่ทั้งสองช่อง"),
                       LogonOutcome::Field::Password);

    LogonOutcome exists;
    exists.result = LogonResult::OperatorsExist;
    exists.message = QStringLiteral(
        "มีผู้ใช้ในระบบแล้ว\n"
        "กรุณาเข้าสู่ระบบด้วยชื่อผู้ใช้และรหัสผ่านที่ได้รับ");
    exists.caption = kWarning;
    exists.type = MB_OK | MB_ICONINFORMATION;
    // What the open had to tell goes with every answer given after it.
    OperatorNotices opened;
    auto told = [&opened](LogonOutcome outcome) {
        outcome.opened = opened;
        return outcome;
    };
    try {
        // Hashed before the transaction: it takes a while and needs no rows.
        const OperatorStatement insert = OperatorInsert(user, password);
        ConnectionScope open;
        opened = open.Notices();
        TransactionScope tx(open.Get());
        // Only while the table is empty: once there are operators, new ones
        // are added by an operator who has logged on.
        if (OperatorCount(open.Get()) > 0)
            return told(exists);
        open.Get().Execute(insert.sql, insert.params);
        tx.Commit();
    } catch (const PasswordHashError&) {
        return Refused(PasswordHashFailedMessage(), LogonOutcome::Field::Password);
    } catch (const DbError& e) {
        // Another machine created an operator of that name meanwhile.
        if (e.IsDuplicate())
            return told(exists);
        return told(FromDbError(e));
    }
    return told(LoggedOnAs(user));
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
