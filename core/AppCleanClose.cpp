#include "core/AppCleanClose.h"

#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/FileBytes.h"
#include "core/SqliteLogOwner.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const char* const kLogsBeside[] = {"-wal", "-journal", "-shm"};

bool LogBeside(const QString& databasePath)
{
    for (const char* suffix : kLogsBeside)
        if (QFileInfo::exists(databasePath + QLatin1String(suffix)))
            return true;
    return false;
}

}  // namespace

QString CleanCloseRecordPath(const QString& appDir)
{
    return RecordBesideSettings(appDir, QStringLiteral("KORVAL.CLOSED"));
}

SqliteCheckDepth CheckDepthAfterLastClose(const QString& recordPath, const QString& databasePath)
{
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return SqliteCheckDepth::Full;
    const QString recorded = QString::fromUtf8(record.readAll());
    if (LogBeside(databasePath))
        return SqliteCheckDepth::Full;
    const QString now = SqliteFileIdentity(databasePath);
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
    const QString identity = SqliteFileIdentity(databasePath);
    if (identity.isEmpty())
        return;
    ReplaceFileWhole(recordPath, identity.toUtf8());
}

SqliteOpenCheckPlanner StartupCheckPlanner(const SqliteCheckWatcher& watcher)
{
    return [watcher](const QString& path) {
        const QString recordPath = CleanCloseRecordPath(theApp.m_strAppDir);
        // The run records the files it opens beside the settings file.
        KeepSqliteOpenRecordAt(OpenRecordPath(theApp.m_strAppDir));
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
    // Its connections closed, the run left no log of its own; a log the
    // engine could not write into the file (a full disk) keeps the record,
    // which vouches for it at the next start.
    if (path.isEmpty() || !LogBeside(path))
        ForgetSqliteOpens(OpenRecordPath(theApp.m_strAppDir));
    if (!path.isEmpty())
        RecordCleanClose(CleanCloseRecordPath(theApp.m_strAppDir), path);
}
