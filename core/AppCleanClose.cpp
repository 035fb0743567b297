#include "core/AppCleanClose.h"

#include "core/App.h"
#include "core/ConnectionString.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <sys/stat.h>

namespace {

const char* const kLogsBeside[] = {"-wal", "-journal", "-shm"};

bool LogBeside(const QString& databasePath)
{
    for (const char* suffix : kLogsBeside)
        if (QFileInfo::exists(databasePath + QLatin1String(suffix)))
            return true;
    return false;
}

// What identifies the file as it is now, one "key=value" a line; empty
// when it cannot be read.
QString Identity(const QString& databasePath)
{
    const QString canonical = QFileInfo(databasePath).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    struct stat st {};
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0)
        return QString();
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray header = file.read(100);
    if (header.size() != 100)
        return QString();
    return QStringList{
        QStringLiteral("file=") + canonical,
        QStringLiteral("device=%1").arg(quint64(st.st_dev)),
        QStringLiteral("inode=%1").arg(quint64(st.st_ino)),
        QStringLiteral("size=%1").arg(qint64(st.st_size)),
        QStringLiteral("mtime=%1.%2").arg(qint64(st.st_mtim.tv_sec)).arg(qint64(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0')),
        QStringLiteral("ctime=%1.%2").arg(qint64(st.st_ctim.tv_sec)).arg(qint64(st.st_ctim.tv_nsec), 9, 10, QLatin1Char('0')),
        QStringLiteral("header=") + QString::fromLatin1(header.toHex()),
    }.join(u'\n') + u'\n';
}

}  // namespace

QString CleanCloseRecordPath(const QString& appDir)
{
    QString folder = appDir;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("KORVAL.CLOSED");
}

SqliteCheckDepth CheckDepthAfterLastClose(const QString& recordPath, const QString& databasePath)
{
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return SqliteCheckDepth::Full;
    const QString recorded = QString::fromUtf8(record.readAll());
    if (LogBeside(databasePath))
        return SqliteCheckDepth::Full;
    const QString now = Identity(databasePath);
    return !now.isEmpty() && now == recorded ? SqliteCheckDepth::Quick : SqliteCheckDepth::Full;
}

void ForgetCleanClose(const QString& recordPath)
{
    // A record that stays (a read-only folder) still names the file as it
    // was: any write changes its time and size, which sends the next
    // start to the full check.
    QFile::remove(recordPath);
}

void RecordCleanClose(const QString& recordPath, const QString& databasePath)
{
    ForgetCleanClose(recordPath);
    if (LogBeside(databasePath))
        return;
    const QString identity = Identity(databasePath);
    if (identity.isEmpty())
        return;
    QSaveFile record(recordPath);
    if (!record.open(QIODevice::WriteOnly))
        return;
    record.write(identity.toUtf8());
    record.commit();
}

SqliteOpenCheckPlanner StartupCheckPlanner(const SqliteCheckWatcher& watcher)
{
    return [watcher](const QString& path) {
        const QString recordPath = CleanCloseRecordPath(theApp.m_strAppDir);
        SqliteOpenCheck plan;
        plan.depth = CheckDepthAfterLastClose(recordPath, path);
        ForgetCleanClose(recordPath);
        plan.runner = WatchedSqliteCheck(path, watcher);
        return plan;
    };
}

void RecordCleanCloseOfDatabase()
{
    if (theApp.m_nDbKind != DbAccess || (g_pConnection && g_pConnection->IsOpen()))
        return;
    const QString path = ConnectionFields(theApp.m_strConnection).DataSource();
    if (!path.isEmpty())
        RecordCleanClose(CleanCloseRecordPath(theApp.m_strAppDir), path);
}
