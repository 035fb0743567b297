#pragma once
// Another program's writer on a file database, in a process of its own:
// a forked child with its own connection to the file, killed -9 as a
// crash or a pulled plug would stop it, so that what it leaves beside the
// file (its log, its journal, its locks) is the engine's own doing.
#include <QString>
#include <functional>
#include <sys/types.h>

struct sqlite3;

// Runs `work` on the child's connection to `file`, then kills the child -9
// where it stands, its connection still open; returns once the child has
// died by that signal (a test failure where it did not).
void KillWriterAfter(const QString& file, const std::function<void(sqlite3*)>& work);

// A child that runs `work` on its connection to `file` (and then waits)
// until the object ends: it is killed -9 then, or when the test dies.
class RunningWriter {
public:
    RunningWriter(const QString& file, const std::function<void(sqlite3*)>& work);
    ~RunningWriter();
    RunningWriter(const RunningWriter&) = delete;
    RunningWriter& operator=(const RunningWriter&) = delete;

    bool IsStarted() const { return m_child > 0; }

private:
    pid_t m_child = -1;
};
