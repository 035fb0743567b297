#include "core/OperatorStore.h"

#include "core/PasswordHash.h"

namespace {
QVariant StoredPassword(const QString& password)
{
    if (password.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    return HashPassword(password.toLower());
}
}  // namespace

QString OperatorQuery()
{
    return QStringLiteral("select oprno,passwd from opr");
}

OperatorStatement OperatorInsert(const QString& user, const QString& password)
{
    return {QStringLiteral("Insert Into Opr (oprno,passwd) values(?,?)"), {user, StoredPassword(password)}};
}

OperatorStatement OperatorUpdate(const QString& user, const QString& password, const QString& oldUser)
{
    if (password.isEmpty())
        return {QStringLiteral("Update Opr Set oprno = ? where oprno = ?"), {user, oldUser}};
    return {QStringLiteral("Update Opr Set oprno = ?,passwd = ? where oprno = ?"),
            {user, StoredPassword(password), oldUser}};
}
