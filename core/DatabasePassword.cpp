/*
 * Finds the password for the local database server. The environment variable comes first;
 * otherwise the first line of a password file is used, and another environment variable can
 * override that file's path. A missing file yields an empty string, and any other failure raises
 * DbError.
 */
#include "core/DatabasePassword.h"

#include "core/DataAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Far above any password; a larger file is not the setup's.
constexpr qint64 kLongestFile = 4096;
}  // namespace

QString DatabasePasswordFile()
{
    const QString fromEnv = qEnvironmentVariable("KORVAL_DB_PASSWORD_FILE");
    return fromEnv.isEmpty() ? QStringLiteral("/etc/korvala/korval.password") : fromEnv;
}

QString ReadDatabasePasswordFile()
{
    const QString path = DatabasePasswordFile();
    if (!QFileInfo::exists(path))
        return QString();
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kLongestFile + 1);
    if (!file.isOpen() || file.error() != QFileDevice::NoError || bytes.size() > kLongestFile) {
        // The size is given as the reason only when opening and reading both succeeded; otherwise
        // Qt's own error text explains the failure.
        const QString reason = file.isOpen() && file.error() == QFileDevice::NoError
                                   ? QStringLiteral("the file is too large")
                                   : file.errorString();
        throw DbError(QStringLiteral("อ่านรหัสผ่านฐานข้อมูลจากไฟล์ %1 ไม่ได้ (%2)\n"
                                     "ให้ผู้ดูแลเครื่องรัน scripts/firebird.sh ด้วย sudo จากบัญชีผู้ใช้ที่ใช้โปรแกรมนี้ "
                                     "หรือกำหนดรหัสผ่านใน [database] Password ของ KORVAL.INI")
                          .arg(QDir::toNativeSeparators(path), reason),
                      QStringLiteral("ไม่สามารถอ่านรหัสผ่านฐานข้อมูลได้"));
    }
    // Only the first line counts, and a trailing CR is dropped as well, so a file holding
    // "secret\r\nmore" gives "secret".
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString LocalServerPassword()
{
    const QString fromEnv = qEnvironmentVariable("KORVAL_DB_PASSWORD");
    return fromEnv.isEmpty() ? ReadDatabasePasswordFile() : fromEnv;
}
