#include "core/SqliteFileCheck.h"

#include "core/DataAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <sqlite3.h>

QString SqliteQuickCheck(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    // One finding is enough to refuse the file, and stops the check early.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    QString problem;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const QString result = QString::fromUtf8(text ? text : "");
            if (result != QLatin1String("ok"))
                problem = result.isEmpty() ? QStringLiteral("quick_check gave no result") : result;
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

void CheckSqliteFile(sqlite3* db, const QString& path)
{
    static QMutex mutex;
    static QSet<QString> sound;
    const QString key = QFileInfo(path).canonicalFilePath();
    {
        QMutexLocker lock(&mutex);
        if (sound.contains(key))
            return;
    }
    const QString problem = SqliteQuickCheck(db);
    if (!problem.isEmpty())
        throw DbError(DamagedFileText(path) + QStringLiteral("\n(") + problem + u')', QStringLiteral("ฐานข้อมูลเสียหาย"));
    QMutexLocker lock(&mutex);
    sound.insert(key);
}
