/*
 * Keeps one mutex over two values: the planner of the current scope and the record path every open
 * uses. A plan asks the planner, or takes the unwatched full check when there is none, and falls
 * back to the kept record when the plan names no record. Each scope puts back the planner it
 * replaced.
 */
#include "core/SqliteOpenCheck.h"

#include <QMutex>

namespace {

QMutex g_mutex;
SqliteOpenCheckPlanner g_planner;
QString g_openRecord;

}  // namespace

SqliteOpenCheck PlanSqliteOpenCheck(const QString& path)
{
    SqliteOpenCheckPlanner planner;
    {
        QMutexLocker lock(&g_mutex);
        planner = g_planner;
    }
    // The planner is called on a copy, after the lock is released, so it can itself take this
    // mutex without deadlocking.
    SqliteOpenCheck plan = planner ? planner(path) : SqliteOpenCheck{};
    if (plan.openRecord.isEmpty()) {
        QMutexLocker lock(&g_mutex);
        plan.openRecord = g_openRecord;
    }
    return plan;
}

void KeepSqliteOpenRecordAt(const QString& recordPath)
{
    QMutexLocker lock(&g_mutex);
    g_openRecord = recordPath;
}

SqliteOpenCheckScope::SqliteOpenCheckScope(SqliteOpenCheckPlanner planner)
{
    QMutexLocker lock(&g_mutex);
    m_previous = std::exchange(g_planner, std::move(planner));
}

SqliteOpenCheckScope::~SqliteOpenCheckScope()
{
    QMutexLocker lock(&g_mutex);
    g_planner = std::move(m_previous);
}
