#pragma once
// The statements of the operators dialog. User names and passwords are
// bound, never written into the text; a password is stored as the salted
// hash of its lower-cased text, because the logon lower-cases what is typed
// before it checks.
#include <QString>
#include <QVariantList>

struct OperatorStatement {
    QString sql;
    QVariantList params;
};

// All operators, as the dialog browses them.
QString OperatorQuery();
// A new operator; an empty password stores NULL, which the logon takes
// as the empty password.
OperatorStatement OperatorInsert(const QString& user, const QString& password);
// The operator loaded as oldUser, possibly renamed; an empty password
// leaves the stored one as it is.
OperatorStatement OperatorUpdate(const QString& user, const QString& password, const QString& oldUser);
