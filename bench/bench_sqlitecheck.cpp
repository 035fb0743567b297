// What checking the file database costs when the program opens a file: a
// database of the delivered schema with 100,000 and 1,000,000 bet lines
// (ten draws, eight computers) and their totals. In alternating pairs, the
// program's whole check (may the account write the file; then on a
// read-only connection our tables, SQLite's full integrity check, the
// file's size and its free pages) against SQLite's full check alone,
// straight on the sqlite3 C API: once on the file as made, whose free list
// is empty, and once after a draw was deleted, whose free pages are then
// checked against every page in use. Beside it the quick check that leaves
// indexes out, and the first and a later open through the data layer,
// which checks a file once a run.
// With "crash": the check at the start after a crash, on a file of about
// 1 GB (8,000,000 lines) beside the log of a writer that stopped, against
// SQLite's full check of the file read with its log on a read-only
// connection; with the bytes the check wrote (into the temporary folder).
//
//   bench_sqlitecheck [crash] [lines ...] [pairs=N]
#include "bench/support/BenchPairs.h"
#include "tests/support/SqliteSample.h"

#include "core/DataAccess.h"
#include "core/SqliteFileCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

sqlite3* OpenHandle(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the sample");
    return db;
}

void ProgramCheck(const QString& file)
{
    CheckSqliteWritable(file);
    VerifySqliteFile(file);
}

double OpenSeconds(const QString& file)
{
    Connection c;
    const double s = bench::Seconds(
        [&] { c.Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file)); });
    c.Close();
    return s;
}

// The sample of `lines` lines in `dir`, as the program keeps it.
QString MakeFile(const QTemporaryDir& dir, int lines, QElapsedTimer& fill)
{
    const QString file = dir.filePath(QStringLiteral("Korval.mdb"));
    fill.start();
    MakeSqliteSample(file, lines);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

void Measure(int lines, int pairs)
{
    QTemporaryDir dir;
    QElapsedTimer fill;
    const QString file = MakeFile(dir, lines, fill);
    std::printf("%d bet lines: %.1f MB file (made in %.1f s)\n", lines, QFileInfo(file).size() / 1048576.0,
                fill.elapsed() / 1000.0);

    const bench::Ratio full = bench::Pairs(
        pairs, [&] { ProgramCheck(file); }, [&] { bench::SqliteFloorCheck(file, "PRAGMA integrity_check(1)"); });
    bench::Report(QStringLiteral("  check on open, %1 lines, no free pages").arg(lines), full, 1.05);

    const QString deleted = dir.filePath(QStringLiteral("Deleted.mdb"));
    QFile::copy(file, deleted);
    {
        sqlite3* db = OpenHandle(deleted);
        sqlite3_exec(db, "delete from trans where trandt = '2005-01-10'", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA freelist_count", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        std::printf("  a draw deleted: %lld free pages\n", sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    const bench::Ratio freed = bench::Pairs(
        pairs, [&] { ProgramCheck(deleted); }, [&] { bench::SqliteFloorCheck(deleted, "PRAGMA integrity_check(1)"); });
    bench::Report(QStringLiteral("  check on open, %1 lines, a draw deleted").arg(lines), freed, 1.15);

    std::vector<double> quick;
    for (int i = 0; i < pairs; ++i)
        quick.push_back(bench::Seconds([&] { bench::SqliteFloorCheck(file, "PRAGMA quick_check(1)"); }));
    std::sort(quick.begin(), quick.end());
    std::printf("  quick check (no index against its table)  min %.3f s  median %.3f s  max %.3f s  [load %s]\n",
                quick.front(), quick[quick.size() / 2], quick.back(), qPrintable(bench::Load()));
    const double first = OpenSeconds(file);
    const double later = OpenSeconds(file);
    std::printf("  open through the data layer: first of run %.3f s, later %.3f s (checked already)\n", first, later);
    std::fflush(stdout);
}

// Bytes this process has written so far (the kernel's count).
qint64 BytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A writer that committed `lines` more lines and stopped: its log and the
// log's index stay beside the file, as after a crash.
void LeaveLog(const QString& file, int lines)
{
    sqlite3* db = OpenHandle(file);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    const QByteArray sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "with recursive n(value) as (select 1 union all select value + 1 from n where value < "
                           + QByteArray::number(lines)
                           + ") insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                             "select '2005-01-20','PC9',1,value + 90000000,substr('000' || (value * 7919 % 1000), "
                             "-3),10,0,0,0,1 from n";
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot write the log");
}

void MeasureAfterCrash(int lines, int pairs)
{
    QTemporaryDir dir;
    QElapsedTimer fill;
    const QString file = MakeFile(dir, lines, fill);
    LeaveLog(file, 20000);
    std::printf("%d bet lines: %.1f MB file, a log of %.1f MB left beside it (made in %.1f s)\n", lines,
                QFileInfo(file).size() / 1048576.0, QFileInfo(file + QStringLiteral("-wal")).size() / 1048576.0,
                fill.elapsed() / 1000.0);
    std::vector<double> written;
    const bench::Ratio r = bench::Pairs(
        pairs,
        [&] {
            const qint64 before = BytesWritten();
            VerifySqliteFile(file);
            written.push_back((BytesWritten() - before) / 1048576.0);
        },
        [&] { bench::SqliteFloorCheck(file, "PRAGMA integrity_check(1)", true); });
    bench::Report(QStringLiteral("  check at the start after a crash, %1 lines").arg(lines), r, 1.15);
    std::sort(written.begin(), written.end());
    std::printf("  written by the check: min %.1f MB  max %.1f MB\n", written.front(), written.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    int pairs = 5;
    bool crash = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "crash")
            crash = true;
        else if (arg.startsWith("pairs="))
            pairs = std::max(5, arg.mid(6).toInt());
        else
            sizes.push_back(std::max(1, arg.toInt()));
    }
    if (sizes.empty())
        sizes = crash ? std::vector<int>{8000000} : std::vector<int>{100000, 1000000};
    try {
        for (const int lines : sizes) {
            if (crash)
                MeasureAfterCrash(lines, pairs);
            else
                Measure(lines, pairs);
        }
    } catch (const std::exception& e) {
        std::printf("bench_sqlitecheck: %s\n", e.what());
        return 1;
    }
    return 0;
}
