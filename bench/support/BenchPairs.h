#pragma once
// What every bench shares: timing the program against its floor in
// alternating pairs, the floors written straight on each engine's own
// client (sqlite3 C API, fbclient), a generated draw, and the machine load
// printed beside every figure.
#include "tests/support/TestDb.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// The draw every bench works on (the test database's working date).
inline const QDate kDrawDate(2005, 1, 16);

// Seconds one run took; the function does the work once.
double Seconds(const std::function<void()>& work);

struct Ratio {
    double min = 0, median = 0, max = 0;
    double programMedian = 0, floorMedian = 0;  // seconds
};

// Runs program and floor one after the other `pairs` times (program first
// in odd pairs, floor first in even ones) and gives the per-pair ratios.
Ratio Pairs(int pairs, const std::function<void()>& program, const std::function<void()>& floor);
// The same, with `reset` run untimed before every run (work that changes
// what the next run finds, such as a lay-off writing its rounds).
Ratio Pairs(int pairs, const std::function<void()>& program, const std::function<void()>& floor,
            const std::function<void()>& reset);

// True when the bench is asked for the scaling table only
// (KORVAL_BENCH_SCALING=1): the program's path is run once at each size,
// with no floor, and its time and peak memory printed.
bool Scaling();

// "scaling | <path> | <engine> | <lines> | 1.234 s | 56.7 MB": one run of
// the program with its time and the memory this process added at its peak
// (a server's own memory is not in it).
void Scale(const QString& path, TestDb::Engine engine, int lines, const std::function<void()>& program);

// "label: program 1.23 s, floor 1.01 s, ratio min/median/max 1.10/1.20/1.30 (goal <= 1.15) [load 3.1]"
// Returns false (and says so) when the median is over the goal.
bool Report(const QString& label, const Ratio& r, double goal);

// The first line of /proc/loadavg, to print beside every figure.
QString Load();

// Fails the bench (a std::runtime_error) when two results differ.
void RequireSame(const QString& what, const QString& program, const QString& reference);

// Order-sensitive digest of result rows, for comparing a program's rows
// with a floor's without keeping them all.
class Digest {
public:
    void Add(const QString& text);
    void Add(qint64 whole);
    void Add(double real);
    void EndRow() { ++m_rows; }
    QString ToString() const;

private:
    quint64 m_hash = 1469598103934665603ull;
    qint64 m_rows = 0;
    void Mix(const void* data, size_t size);
};

// The draw's number totals (sumtran), by number, added to the digest.
void AddTotals(Digest& digest);

// The test database's file (SQLite) or server path, user and password.
struct Target {
    TestDb::Engine engine = TestDb::Sqlite;
    QString path;
    QString user;
    QString password;
};
Target TargetOf(const TestDb& db);

// Bet lines of one draw: random numbers of 1 to 5 digits, 50 customers,
// 40 slips; on Firebird made by the server in one statement per batch.
// Inserted on the program's connection (theApp's), committed.
void AddDrawLines(int from, int to);

// 10,000 lay-off rows of the draw: 10 rounds of 1,000 three-digit numbers,
// one supplier each.
void AddLayOffRows();

// A fresh database of the engine made ready by `prepare` (on its own
// connection), then on theApp's connection: the lay-off rows when asked,
// 100k bet lines measured, then up to `lines` measured again (and at 300k
// on the way when the scaling table is asked for).
void AtDrawSizes(TestDb::Engine engine, int lines, bool layOffRows, const std::function<void(TestDb&)>& prepare,
                 const std::function<void(const TestDb&)>& measure);

// A bench's main: "<program> [lines] [sqlite|firebird|both] [pairs]"
// (1,000,000 lines, both engines, 5 pairs unless told), run engine by
// engine; a failure is printed and gives exit code 1.
int Main(int argc, char** argv, const std::function<void(TestDb::Engine, int lines, int pairs)>& bench);

// The SQLite floor: the database opened on the C API in this process.
class SqliteFloor {
public:
    explicit SqliteFloor(const Target& target);
    ~SqliteFloor();
    sqlite3* Handle() const { return m_db; }
    sqlite3_stmt* Prepare(const QString& sql);
    void Exec(const QString& sql);

private:
    sqlite3* m_db = nullptr;
};

// The Firebird floor: an attachment of fbclient, one transaction, one
// prepared statement at a time with its output buffer.
class FbFloor {
public:
    explicit FbFloor(const Target& target);
    ~FbFloor();
    void Begin();
    // A snapshot that reserves trans for reading and cuttrans and sumtran
    // for writing, as the program's rebuilds and lay-off rounds run.
    void BeginKeepingTotals();
    void Commit();
    // A value bound to a "?" of Run: a whole number, a real or a text.
    struct Param {
        enum { Whole, Real, Text } kind = Whole;
        qint64 whole = 0;
        double real = 0;
        QByteArray text;  // UTF-8
        static Param Of(qint64 x) { return {Whole, x, 0, {}}; }
        static Param Of(double x) { return {Real, 0, x, {}}; }
        static Param Of(const QByteArray& x) { return {Text, 0, 0, x}; }
    };
    // Prepares (once per text) and runs; a select is then read with Fetch.
    void Run(const QString& sql, const std::vector<Param>& params = {});
    bool Fetch();
    // Rows the last insert, update or delete of Run touched.
    qint64 RowsAffected();
    bool IsNull(int column) const;
    // False for a text column.
    bool IsNumber(int column) const;
    QString Text(int column) const;
    double Double(int column) const;
    qint64 Whole(int column) const;
    int Columns() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The engine's own check of a file (a pragma such as "PRAGMA quick_check(1)"),
// as a user of the C API would run it: the floor of the program's checks.
// Throws when the file cannot be opened or the check does not say "ok".
// `readOnly`: on a connection that reads a log beside the file as it lies
// and writes nothing back.
void SqliteFloorCheck(const QString& file, const char* pragma, bool readOnly = false);

// The draw date as the file database keeps it ("2005-01-16"), to bind.
QByteArray SqliteDate();

// The totals rebuild written on the sqlite3 C API, in one transaction: the
// same zeroing and grouped booking as the file database's calc_sum, with a
// plain C tod key, prepared once.
class SqliteRebuildFloor {
public:
    explicit SqliteRebuildFloor(SqliteFloor& floor);
    ~SqliteRebuildFloor();
    void Run();

private:
    SqliteFloor& m_floor;
    sqlite3_stmt* m_zero = nullptr;
    sqlite3_stmt* m_book = nullptr;
    QByteArray m_date;
};

// The totals rebuild through fbclient, in one transaction that keeps the
// tables (BeginKeepingTotals): the server's calc_sumtran, as the program
// runs it.
void FbRebuildFloor(FbFloor& floor, const QString& trandt);

}  // namespace bench
