/*
 * Forks a child that opens its own SQLite connection to the file, runs the work and dies by
 * SIGKILL with the connection open; KillWriterAfter waits and checks the signal, and
 * RunningWriter's destructor kills and reaps it.
 */
#include "ForkedWriter.h"

#include <QFile>
#include <QtTest>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's side: never returns.
[[noreturn]] void RunChild(const QByteArray& path, const std::function<void(sqlite3*)>& work)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.constData(), &db);
    work(db);
    ::kill(getpid(), SIGKILL);
    _exit(1);
}

}  // namespace

void KillWriterAfter(const QString& file, const std::function<void(sqlite3*)>& work)
{
    const QByteArray path = QFile::encodeName(file);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0)
        RunChild(path, work);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

RunningWriter::RunningWriter(const QString& file, const std::function<void(sqlite3*)>& work)
{
    const QByteArray path = QFile::encodeName(file);
    m_child = fork();
    if (m_child == 0) {
        // The child dies with its parent too, so a crashed test leaves no writer behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        RunChild(path, [&work](sqlite3* db) {
            work(db);
            for (;;)
                pause();
        });
    }
}

RunningWriter::~RunningWriter()
{
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
}
