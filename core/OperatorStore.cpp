#include "core/OperatorStore.h"

#include "core/DataAccess.h"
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

bool OperatorNameTaken(Connection& connection, const QString& user, const QString& loadedAs)
{
    // Compared here rather than by the engine: the file database folds the
    // case of Latin letters only, and the logon lower-cases every name.
    Recordset rs;
    rs.Open(QStringLiteral("select oprno from opr"), &connection);
    bool taken = false;
    while (!taken && !rs.IsEOF()) {
        const QString name = GetFieldString(rs, 0);
        taken = name != loadedAs && name.compare(user, Qt::CaseInsensitive) == 0;
        rs.MoveNext();
    }
    rs.Close();
    return taken;
}

QString OperatorNameTakenMessage(const QString& user)
{
    return QStringLiteral(
               "มีผู้ใช้ชื่อ \"%1\" อยู่แล้ว (ชื่อที่ต่างกันเพียงตัวพิมพ์เล็กหรือใหญ่ถือเป็นชื่อเดียวกัน)\n"
               "กรุณาใช้ชื่ออื่น หรือแก้ไขรายการของผู้ใช้เดิมแทน")
        .arg(user);
}

QString OperatorNameRefusal(const QString& user)
{
    if (user.trimmed().isEmpty())
        return QStringLiteral("กรุณาใส่ชื่อผู้ใช้");
    return {};
}

QString PasswordHashFailedMessage()
{
    return QStringLiteral(
        "ไม่สามารถเข้ารหัสรหัสผ่านได้ เนื่องจากหน่วยความจำของเครื่องไม่พอ\n"
        "ไม่มีสิ่งใดถูกบันทึก กรุณาปิดโปรแกรมอื่นแล้วลองใหม่อีกครั้ง");
}
