#pragma once
// The file check, watched: it runs on a thread of its own while the
// caller's thread hears how far it is, so that a window can show it.
#include "core/SqliteFileCheck.h"

#include <QString>
#include <functional>

struct SqliteCheckProgress {
    QString path;
    SqliteCheckDepth depth = SqliteCheckDepth::Full;
    // 1: the engine reads every page of the file once; 2: it goes through
    // the rows of every table (the full check also looks up each row in
    // every index of its table).
    int stage = 1;
    // How far the stage is, 0 to 1; negative when it cannot be told.
    double fraction = -1;
};

// Hears the progress on the caller's thread, about ten times a second.
using SqliteCheckWatcher = std::function<void(const SqliteCheckProgress&)>;

// A runner for CheckSqliteFile that reports to `watcher`. The rows' share
// is estimated before the check: each table's engine steps per row,
// measured on its first rows copied into memory, times its highest row id;
// the pages' share is what the check's thread has read against the size
// of the file.
SqliteCheckRunner WatchedSqliteCheck(const QString& path, const SqliteCheckWatcher& watcher);

// Called on the check's thread at each step it reports; tests slow the
// check with it.
extern void (*g_pfnSqliteCheckStep)();
