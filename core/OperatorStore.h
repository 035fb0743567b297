#pragma once
// The statements of the operators dialog and the first-operator logon.
// User names and passwords are bound, never written into the text; a
// password is stored as the Argon2id hash of its lower-cased text, because
// the logon lower-cases what is typed before it checks.
#include <QString>
#include <QVariantList>

class Connection;

struct OperatorStatement {
    QString sql;
    QVariantList params;
};

// All operators, as the dialog browses them.
QString OperatorQuery();
// A new operator; an empty password stores NULL, which the logon takes
// as the empty password. Both throw PasswordHashError when the password
// cannot be hashed.
OperatorStatement OperatorInsert(const QString& user, const QString& password);
// The operator loaded as oldUser, possibly renamed; an empty password
// leaves the stored one as it is.
OperatorStatement OperatorUpdate(const QString& user, const QString& password, const QString& oldUser);

// True when an operator other than the row loaded as `loadedAs` (empty
// when adding) already has this name in any letter case. Reads the table
// on the connection; throws DbError.
bool OperatorNameTaken(Connection& connection, const QString& user, const QString& loadedAs);
// What the operator is told when the name is taken.
QString OperatorNameTakenMessage(const QString& user);
// Why a typed name cannot be an operator's (blank); empty when it can.
QString OperatorNameRefusal(const QString& user);
// What the operator is told when a password could not be hashed.
QString PasswordHashFailedMessage();
