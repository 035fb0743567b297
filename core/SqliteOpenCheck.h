#pragma once
// How deep the open of a file database checks the file, and who watches
// the check. Unplanned, every file gets the full check, unwatched; the
// start-up plans its own first open (core/AppCleanClose.h).
#include "core/SqliteFileCheck.h"

#include <QString>
#include <functional>

struct SqliteOpenCheck {
    SqliteCheckDepth depth = SqliteCheckDepth::Full;
    SqliteCheckRunner runner;  // none: the check runs as it is
    // The record of the files the run has open (core/SqliteLogOwner.h),
    // which tells whose a log left beside the file is; none: no record.
    QString openRecord;
};

// Asked by the open, before the engine touches the file, with its path.
using SqliteOpenCheckPlanner = std::function<SqliteOpenCheck(const QString& path)>;

// The plan for the file about to be opened.
SqliteOpenCheck PlanSqliteOpenCheck(const QString& path);

// Where every open of the run records its file from now on (the program
// folder's record, set at the start-up's first open).
void KeepSqliteOpenRecordAt(const QString& recordPath);

// The planner of the opens made while this object lives (one at a time;
// the one before comes back at its end).
class SqliteOpenCheckScope {
public:
    explicit SqliteOpenCheckScope(SqliteOpenCheckPlanner planner);
    ~SqliteOpenCheckScope();
    SqliteOpenCheckScope(const SqliteOpenCheckScope&) = delete;
    SqliteOpenCheckScope& operator=(const SqliteOpenCheckScope&) = delete;

private:
    SqliteOpenCheckPlanner m_previous;
};
