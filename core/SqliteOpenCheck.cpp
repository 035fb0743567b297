#include "core/SqliteOpenCheck.h"

#include <QMutex>

namespace {

QMutex g_mutex;
SqliteOpenCheckPlanner g_planner;

}  // namespace

SqliteOpenCheck PlanSqliteOpenCheck(const QString& path)
{
    SqliteOpenCheckPlanner planner;
    {
        QMutexLocker lock(&g_mutex);
        planner = g_planner;
    }
    return planner ? planner(path) : SqliteOpenCheck{};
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
