#include "core/SqliteFileCheck.h"

#include "core/DataAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An account by name where it has one, else by number.
QString AccountName(uid_t uid)
{
    if (const passwd* pw = getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// The account this program runs under.
QString ThisAccount()
{
    return AccountName(geteuid());
}

// "rw-r--r-- (0644)", as a file manager or ls shows it.
QString ModeText(const struct stat& st)
{
    static const char kLetters[] = "rwxrwxrwx";
    QString bits;
    for (int i = 0; i < 9; ++i)
        bits += (st.st_mode & (0400 >> i)) ? QLatin1Char(kLetters[i]) : QLatin1Char('-');
    return QStringLiteral("%1 (%2)").arg(bits).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

// Empty when the account may write (and, for a folder, make files in) it;
// else one line that says why not.
QString Refusal(const QString& path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    const int wanted = folder ? (W_OK | X_OK) : W_OK;
    if (faccessat(AT_FDCWD, name.constData(), wanted, AT_EACCESS) == 0)
        return QString();
    const int error = errno;
    const QString shown = QDir::toNativeSeparators(path);
    const QString what = folder ? QStringLiteral("โฟลเดอร์") : QStringLiteral("แฟ้ม");
    if (error == EROFS)
        return QStringLiteral("%1 %2 อยู่บนดิสก์ที่เขียนไม่ได้ (อ่านอย่างเดียว)").arg(what, shown);
    struct stat st {};
    if (stat(name.constData(), &st) != 0)
        return QStringLiteral("%1 %2 เขียนไม่ได้ (%3)").arg(what, shown, QString::fromLocal8Bit(strerror(error)));
    return QStringLiteral("%1 %2 เป็นของบัญชีผู้ใช้ %3 และมีสิทธิ์ %4 ซึ่งไม่ให้บัญชี %5 ที่เปิดโปรแกรมนี้%6")
        .arg(what, shown, AccountName(st.st_uid), ModeText(st), ThisAccount(),
             folder ? QStringLiteral("สร้างแฟ้มในโฟลเดอร์นี้ "
                                     "(โปรแกรมต้องสร้างแฟ้มบันทึกการเขียน -wal และ -shm ไว้ข้างแฟ้มฐานข้อมูล)")
                    : QStringLiteral("เขียนแฟ้มนี้"));
}

}  // namespace

QString SqliteIntegrityCheck(sqlite3* db, SqliteCheckDepth depth)
{
    sqlite3_stmt* stmt = nullptr;
    // The quick check leaves out the comparison of each index with its
    // table, and a damaged index alone gives the rebuild wrong totals: it
    // serves only a file left as the program closed it. One finding is
    // enough to refuse the file, and stops the check early.
    const char* pragma = depth == SqliteCheckDepth::Quick ? "PRAGMA quick_check(1)" : "PRAGMA integrity_check(1)";
    int rc = sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr);
    QString problem;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const QString result = QString::fromUtf8(text ? text : "");
            if (result != QLatin1String("ok"))
                problem = result.isEmpty() ? QStringLiteral("integrity_check gave no result") : result;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        problem = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return problem;
}

QString DamagedFileText(const QString& path)
{
    return QStringLiteral(
               "ไฟล์ฐานข้อมูล %1 เสียหาย โปรแกรมจะไม่ใช้ไฟล์นี้\n"
               "กรุณานำสำเนาล่าสุดของไฟล์นี้มาใช้แทน แล้วเปิดโปรแกรมใหม่")
        .arg(QDir::toNativeSeparators(path));
}

void CheckSqliteFile(sqlite3* db, const QString& path, SqliteCheckDepth depth, const SqliteCheckRunner& runner)
{
    static QMutex mutex;
    static QSet<QString> sound;
    const QString key = QFileInfo(path).canonicalFilePath();
    {
        QMutexLocker lock(&mutex);
        if (sound.contains(key))
            return;
    }
    const auto check = [db, depth] { return SqliteIntegrityCheck(db, depth); };
    const QString problem = runner ? runner(db, depth, check) : check();
    if (!problem.isEmpty())
        throw DbError(DamagedFileText(path) + QStringLiteral("\n(") + problem + u')', QStringLiteral("ฐานข้อมูลเสียหาย"));
    QMutexLocker lock(&mutex);
    sound.insert(key);
}

QString SqliteWriteProblem(const QString& path)
{
    const QFileInfo file(path);
    QStringList reasons;
    if (QString r = Refusal(file.absoluteFilePath(), false); !r.isEmpty())
        reasons << r;
    // The engine keeps its write-ahead log and its shared index beside the
    // file, and makes them on the first read.
    if (QString r = Refusal(file.absolutePath(), true); !r.isEmpty())
        reasons << r;
    for (const char* side : {"-wal", "-shm"}) {
        const QString sidePath = file.absoluteFilePath() + QLatin1String(side);
        if (QFileInfo::exists(sidePath)) {
            if (QString r = Refusal(sidePath, false); !r.isEmpty())
                reasons << r;
        }
    }
    if (reasons.isEmpty())
        return QString();
    return QStringLiteral(
               "โปรแกรมเขียนแฟ้มฐานข้อมูล %1 ไม่ได้ จึงไม่เปิดแฟ้มนี้\n"
               "%2\n"
               "กรุณาให้ผู้ดูแลเครื่องให้สิทธิ์บัญชี %3 เขียนแฟ้มและโฟลเดอร์นี้ "
               "หรือเปิดโปรแกรมด้วยบัญชีที่เป็นเจ้าของแฟ้ม แล้วเปิดโปรแกรมใหม่\n"
               "ข้อมูลในแฟ้มนี้อาจใหม่กว่าสำเนาที่เก็บไว้ อย่านำสำเนามาแทนแฟ้มนี้")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), reasons.join(u'\n'), ThisAccount());
}

QString NotWritableCaption()
{
    return QStringLiteral("เขียนแฟ้มฐานข้อมูลไม่ได้");
}

void CheckSqliteWritable(const QString& path)
{
    const QString problem = SqliteWriteProblem(path);
    if (!problem.isEmpty())
        throw DbError(problem, NotWritableCaption());
}
