#pragma once
// The logon check behind the logon dialog, without windows: the built-in
// pair (only when the settings file sets one), then the operator table on
// the configured database; on a database without operators, the creation
// of the first one.
#include "core/App.h"

#include <QDate>
#include <QString>

enum class LogonResult {
    Success,
    WrongUserOrPassword,
    DatabaseError,
    // The first operator was not created: a blank name, passwords that
    // differ, or a password that could not be hashed.
    Refused,
    // Someone created an operator meanwhile: log on as usual.
    OperatorsExist,
};

struct LogonOutcome {
    enum class Field { None, User, Password };

    LogonResult result = LogonResult::WrongUserOrPassword;
    // What to tell the operator: why the logon failed, or, after a logon
    // that succeeded, that the user name could not be remembered.
    QString message;
    QString caption;
    unsigned type = 0;
    // Where a refused first operator is corrected.
    Field focus = Field::None;
    // What opening the connection had to tell (a fall-back to the local
    // database), shown before the message.
    OperatorNotices opened;
};

// Checks the pair without showing anything. Both texts are lower-cased
// first. On success with a real operator the last user name is written to
// the settings file, and a password kept in clear text or in an older hash
// form is replaced by its Argon2id hash. The global connection is closed
// again on every way out.
LogonOutcome EvaluateLogon(const QString& user, const QString& password);

// True when the operator table could be read and has no row: the logon
// then offers to create the first operator. `opened` gets what opening the
// connection had to tell.
bool OperatorTableEmpty(OperatorNotices& opened);

// Creates the first operator from a name and a password typed twice and
// logs on as that operator. Lower-cased as the logon does; the password is
// stored hashed (an empty one as NULL, like every operator's). The built-in
// pair, when set, logs on without creating anyone. Refused for a blank name
// or passwords that differ; OperatorsExist when the table has a row by now.
LogonOutcome CreateFirstOperator(const QString& user, const QString& password, const QString& confirm);

// The draw date offered at logon, by today's day of the month: days 1-5
// give the 1st, 6-10 the 10th, 11-16 the 16th, 17-20 the 20th, and from the
// 21st on the 1st of the next month.
QDate DefaultDrawDate(const QDate& today);
