#pragma once
// The logon check behind the logon dialog, without windows: the built-in
// pair, then the operator table on the configured database.
#include <QDate>
#include <QString>

enum class LogonResult {
    Success,
    WrongUserOrPassword,
    DatabaseError,
};

struct LogonOutcome {
    LogonResult result = LogonResult::WrongUserOrPassword;
    // What to tell the operator when the logon failed (empty on success).
    QString message;
    QString caption;
    unsigned type = 0;
};

// Checks the pair without showing anything. Both texts are lower-cased
// first. On success with a real operator the last user name is written to
// the settings file, and a password still kept in clear text is replaced by
// its hash. The global connection is closed again on every way out.
LogonOutcome EvaluateLogon(const QString& user, const QString& password);

// Shows the outcome's message, if any.
void ShowLogonMessage(const LogonOutcome& outcome);

// EvaluateLogon followed by ShowLogonMessage.
LogonResult CheckLogon(const QString& user, const QString& password);

// The draw date offered at logon, by today's day of the month: days 1-5
// give the 1st, 6-10 the 10th, 11-16 the 16th, 17-20 the 20th, and from the
// 21st on the 1st of the next month.
QDate DefaultDrawDate(const QDate& today);
