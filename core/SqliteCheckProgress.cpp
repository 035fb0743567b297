/*
 * Runs a file check on a worker thread while the caller's thread polls it about every 100 ms and
 * passes progress to a watcher. Before the check starts, the worker estimates how many engine
 * steps the row stage will take by replaying each table's first rows into an in-memory copy of the
 * schema. It then notes how many bytes it has read so far and installs a progress handler. Until
 * that handler first fires, progress is bytes read against the file size. After that, it is
 * reported steps against the estimate. A result or an exception from the check is handed back on
 * the caller's thread.
 */
#include "core/SqliteCheckProgress.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QThread>
#include <atomic>
#include <exception>
#include <sqlite3.h>
#include <unistd.h>

// Null skips the call in OnReport.
void (*g_pfnSqliteCheckStep)() = nullptr;

namespace {

// Engine steps between two reports of the progress handler.
constexpr int kStepsPerReport = 1000;
// Rows copied per table to measure what one row costs.
constexpr int kSampleRows = 500;

// Written by the check's thread and read by the polling thread, so every field is atomic. A -1 in
// readAtStart or rowSteps means not known yet, and ProgressOf then gives no fraction.
struct Watch {
    std::atomic<qint64> reports{0};
    std::atomic<pid_t> thread{0};
    std::atomic<qint64> readAtStart{-1};
    std::atomic<qint64> rowSteps{-1};  // estimated steps of stage 2
};

// Returning 0 lets the engine go on; a nonzero return would interrupt the statement.
int OnReport(void* watch)
{
    static_cast<Watch*>(watch)->reports.fetch_add(1, std::memory_order_relaxed);
    if (g_pfnSqliteCheckStep)
        g_pfnSqliteCheckStep();
    return 0;
}

// Bytes the thread has read so far (the kernel's count, which takes the
// engine's reads of the file whether or not they came from the disk
// cache); -1 when it cannot be told.
qint64 BytesReadBy(pid_t thread)
{
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(thread));
    if (thread == 0 || !io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// When prepare fails, m_stmt stays null, so get() returns null and Row() returns false.
class Stmt {
public:
    Stmt(sqlite3* db, const QByteArray& sql) { sqlite3_prepare_v2(db, sql.constData(), -1, &m_stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    bool Row() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

QByteArray Quoted(const QByteArray& name)
{
    return '"' + QByteArray(name).replace("\"", "\"\"") + '"';
}

// Steps of the check's program on `memory` as it is now.
qint64 CheckSteps(sqlite3* memory, const char* pragma)
{
    Stmt check(memory, pragma);
    while (check.Row()) {
    }
    return check.get() ? sqlite3_stmt_status(check.get(), SQLITE_STMTSTATUS_VM_STEP, 0) : -1;
}

// The engine steps the check will take after its page walk: per table, the
// steps its rows cost in an in-memory copy of the schema, times its
// highest row id (rows deleted since make it an upper bound). -1 when the
// file does not tell.
qint64 EstimateRowSteps(sqlite3* db, SqliteCheckDepth depth)
{
    const char* pragma = depth == SqliteCheckDepth::Quick ? "PRAGMA quick_check(1)" : "PRAGMA integrity_check(1)";
    sqlite3* memory = nullptr;
    if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(memory);
        return -1;
    }
    qint64 total = 0;
    QList<QByteArray> tables;
    {
        // Tables before their indexes; views and triggers cost the check nothing.
        Stmt schema(db,
                    "select type, name, sql from sqlite_master where type in ('table','index') and sql is not null "
                    "and name not like 'sqlite\\_%' escape '\\' order by type desc");
        while (schema.Row()) {
            const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 2));
            // A failed schema statement marks the estimate unknown, which makes the table loop
            // below stop at once.
            if (sqlite3_exec(memory, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                total = -1;
            if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0)), "table") == 0)
                tables << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1)));
        }
    }
    qint64 before = total < 0 ? -1 : CheckSteps(memory, pragma);
    for (const QByteArray& table : tables) {
        if (before < 0)
            break;
        // A table without a rowid fails to prepare here, and that makes the whole estimate -1.
        Stmt highest(db, "select max(rowid) from " + Quoted(table));
        if (!highest.Row()) {
            before = -1;
            break;
        }
        const qint64 rows = sqlite3_column_int64(highest.get(), 0);
        // An empty table has a NULL maximum, read as 0, and is skipped.
        if (rows <= 0)
            continue;
        Stmt read(db, "select * from " + Quoted(table) + " limit " + QByteArray::number(kSampleRows));
        const int columns = read.get() ? sqlite3_column_count(read.get()) : 0;
        QByteArray marks = "?";
        for (int i = 1; i < columns; ++i)
            marks += ",?";
        Stmt write(memory, "insert into " + Quoted(table) + " values(" + marks + ")");
        int copied = 0;
        while (write.get() && read.Row()) {
            for (int i = 0; i < columns; ++i)
                sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
            if (sqlite3_step(write.get()) != SQLITE_DONE)
                break;
            sqlite3_reset(write.get());
            ++copied;
        }
        if (copied == 0)
            continue;
        const qint64 after = CheckSteps(memory, pragma);
        // The sampled rows accumulate across tables, so after minus before isolates this table's
        // rows.
        if (after < before) {
            before = -1;
            break;
        }
        // For example, with before 2000, after 7000, 500 rows copied and a highest row id of
        // 100000, this adds 5000 * 100000 / 500 = 1000000 steps.
        total += (after - before) * rows / copied;
        before = after;
    }
    sqlite3_close(memory);
    return before < 0 ? -1 : total;
}

// Stage 1 example: start 1000000, now 5000000 and a file of 8000000 bytes give 0.5. Stage 2
// example: 300 reports * 1000 / 600000 steps gives 0.5.
SqliteCheckProgress ProgressOf(const Watch& watch, const QString& path, SqliteCheckDepth depth, qint64 fileSize)
{
    SqliteCheckProgress p;
    p.path = path;
    p.depth = depth;
    const qint64 reports = watch.reports.load(std::memory_order_relaxed);
    if (reports == 0) {
        const qint64 start = watch.readAtStart.load();
        const qint64 now = start < 0 ? -1 : BytesReadBy(watch.thread.load());
        if (now >= 0 && fileSize > 0)
            p.fraction = qBound(0.0, double(now - start) / double(fileSize), 1.0);
        return p;
    }
    p.stage = 2;
    const qint64 steps = watch.rowSteps.load();
    if (steps > 0)
        p.fraction = qBound(0.0, double(reports) * kStepsPerReport / double(steps), 1.0);
    return p;
}

}  // namespace

SqliteCheckRunner WatchedSqliteCheck(const QString& path, const SqliteCheckWatcher& watcher)
{
    return [path, watcher](sqlite3* db, SqliteCheckDepth depth, const std::function<QString()>& check) {
        Watch watch;
        QString problem;
        std::exception_ptr failure;
        // The thread captures locals by reference; they outlive it because the loop below returns
        // only after the thread has finished.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                // Set first, so that BytesReadBy counts this thread's reads.
                watch.thread = gettid();
                watch.rowSteps = EstimateRowSteps(db, depth);
                // Taken after the estimate, so the estimate's own reads are not counted in stage
                // 1.
                watch.readAtStart = BytesReadBy(watch.thread);
                sqlite3_progress_handler(db, kStepsPerReport, OnReport, &watch);
                problem = check();
            } catch (...) {
                failure = std::current_exception();
            }
            // Removed after a throw as well, so the handler never outlives `watch`.
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
        }));
        const qint64 fileSize = QFileInfo(path).size();
        worker->start();
        // wait() returns true once the thread has finished; each 100 ms timeout reports once on
        // this thread.
        while (!worker->wait(QDeadlineTimer(100))) {
            if (watcher)
                watcher(ProgressOf(watch, path, depth, fileSize));
        }
        if (failure)
            std::rethrow_exception(failure);
        return problem;
    };
}
