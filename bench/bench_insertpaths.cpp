// What a row costs on its way into `trans`, on both engines side by side:
//   1. the data layer, each statement committed on its own;
//   2. the data layer, one prepared statement in one transaction;
//   3. the engine's own client: the sqlite3 C API on the file, fbclient
//      on the Firebird server, each prepared once in one transaction.
// Then the memory of a forward-only scan of 1,000,000 rows.
//
//   bench_insertpaths [rows] [scan-rows-root]
#include "bench/support/BenchPairs.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TestDb.h"

#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "core/SqliteExtensions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Result fills both fields in microseconds from nanosecond readings; the mean divides the total
// time, begin and end included, by the rows written, so a costly commit raises only the mean.
struct Timing {
    double medianUs = 0;  // of one row's statement
    double meanUs = 0;    // of the whole run per row, begin and commit included
};

// %1 takes the draw's date text by arg in Run and stays literal in every statement; the five ?
// bind oprno, sqorder, digit, amnt1 and amnt3, and cusno, amnt2, flag and poyno are fixed.
const QString kInsert = QStringLiteral(
    "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
    "values(%1,?,1,?,?,?,0,?,0,1)");

// The values follow the placeholders' order; the first tags the rows with the path that wrote them
// (P1, P2, M).
QVariantList RowValues(const QString& path, int i)
{
    // For i = 1: digit (7919 % 1000) is "919", amnt1 is 10 × 2 = 20.0 and amnt3 is 5 × 1 = 5.0;
    // amnt1 cycles 10 to 200 over 20 rows and amnt3 through 0, 5, 10, 15. The engine paths compute
    // the same values, so every path writes like rows.
    return {path, i, QString::asprintf("%03d", (i * 7919) % 1000), 10.0 * (1 + i % 20), 5.0 * (i % 4)};
}

// One way of writing rows: a run is begin, rows, end.
struct Path {
    Path(std::function<void()> b, std::function<void(int)> r, std::function<void()> e)
        : begin(std::move(b)), row(std::move(r)), end(std::move(e))
    {
    }
    std::function<void()> begin;
    std::function<void(int)> row;
    std::function<void()> end;
    // Holds one reading per row over all of a path's turns; Result reorders it in place.
    std::vector<qint64> rowNs;
    qint64 totalNs = 0;
    int rows = 0;

    // The total timer spans begin and end, but each row's timer spans only row(i), so transaction
    // costs reach the mean and not the median. Rows are numbered first to first + count − 1.
    void RunRows(int first, int count)
    {
        QElapsedTimer total;
        total.start();
        begin();
        QElapsedTimer one;
        for (int i = first; i < first + count; ++i) {
            one.start();
            row(i);
            rowNs.push_back(one.nsecsElapsed());
        }
        end();
        totalNs += total.nsecsElapsed();
        rows += count;
    }

    Timing Result()
    {
        // nth_element only puts the middle element in place; for an even count it takes the upper
        // of the two middles, not their average. rowNs must not be empty and rows must be above
        // zero.
        std::nth_element(rowNs.begin(), rowNs.begin() + rowNs.size() / 2, rowNs.end());
        return {rowNs[rowNs.size() / 2] / 1000.0, totalNs / 1000.0 / rows};
    }
};

// The paths take turns, a slice of the rows each, so that a busy moment
// of the machine falls on all of them alike.
void TakeTurns(int rows, std::vector<Path*> paths)
{
    // With rows = 10002 each round gets 10002 / 5 = 2000, and the remainder of 2 adds one to
    // rounds 0 and 1: 2001, 2001, 2000, 2000, 2000. first advances by count, so the slices run on
    // from 1 to rows without a gap, and every path gets the same numbers.
    constexpr int kRounds = 5;
    int first = 1;
    for (int round = 0; round < kRounds; ++round) {
        const int count = rows / kRounds + (round < rows % kRounds ? 1 : 0);
        for (Path* p : paths)
            p->RunRows(first, count);
        first += count;
    }
}

// A failure becomes an exception, which main catches to print it and return 1.
void Check(bool ok, const QString& what)
{
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

// The sqlite3 C API on a handle of its own.
struct SqliteDirect {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // Bound with SQLITE_STATIC, so it must outlive the statement; as a member it lives as long as
    // the object.
    const QByteArray oprno = "P3";

    SqliteDirect(const QString& path, const QString& sql)
    {
        // Opened without SQLITE_OPEN_CREATE, so the file TestDb made must already exist.
        Check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
              QStringLiteral("sqlite3_open_v2"));
        // The data layer's connection holds the same file and the paths take turns on it; a lock
        // still held makes this handle wait up to 5000 ms instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        // FULL makes each commit wait until the file reaches the disk; the return code is not
        // checked.
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        // The program's own SQL functions (DateSerial) on the engine's handle.
        InstallSqliteExtensions(db);
        const QByteArray text = sql.toUtf8();
        // Prepared once here; each row rebinds and resets this one statement.
        const int prepared = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
        Check(prepared == SQLITE_OK, QStringLiteral("prepare: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~SqliteDirect()
    {
        // Finalized before the close, since sqlite3_close refuses a handle with statements still
        // open.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    Path MakePath()
    {
        // IMMEDIATE takes the write lock at begin, so any wait for the lock falls outside the
        // first row's reading.
        return {[this] { sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); },
                [this](int i) {
                    // rightJustified pads on the left, as %03d does in RowValues: 5 becomes "005".
                    const QByteArray digit = QByteArray::number((i * 7919) % 1000).rightJustified(3, '0');
                    sqlite3_bind_text(stmt, 1, oprno.constData(), int(oprno.size()), SQLITE_STATIC);
                    sqlite3_bind_int(stmt, 2, i);
                    // SQLITE_TRANSIENT makes SQLite copy the text, since digit is gone when the
                    // lambda returns.
                    sqlite3_bind_text(stmt, 3, digit.constData(), int(digit.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_double(stmt, 4, 10.0 * (1 + i % 20));
                    sqlite3_bind_double(stmt, 5, 5.0 * (i % 4));
                    const int rc = sqlite3_step(stmt);
                    Check(rc == SQLITE_DONE,
                          QStringLiteral("step %1: ").arg(rc) + QString::fromUtf8(sqlite3_errmsg(db)));
                    // Reset lets the statement run again; the next row overwrites every binding.
                    sqlite3_reset(stmt);
                },
                [this] {
                    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, QStringLiteral("commit"));
                }};
    }
};

// fbclient straight on the Firebird server: one statement prepared once,
// one transaction.
struct FirebirdDirect {
    bench::FbFloor floor;
    QString sql;

    FirebirdDirect(const TestDb& db, const QString& text) : floor(bench::TargetOf(db)), sql(text) {}

    Path MakePath()
    {
        using P = bench::FbFloor::Param;
        return {[this] { floor.Begin(); },
                [this](int i) {
                    const QByteArray digit = QByteArray::number((i * 7919) % 1000).rightJustified(3, '0');
                    // The parameters follow the placeholders' order; "P3" tags the rows of this
                    // path.
                    floor.Run(sql, {P::Of(QByteArray("P3")), P::Of(qint64(i)), P::Of(digit), P::Of(10.0 * (1 + i % 20)),
                                    P::Of(5.0 * (i % 4))});
                },
                [this] { floor.Commit(); }};
    }
};

struct ScanResult {
    qint64 rows = 0;
    qint64 growthKb = 0;
    double seconds = 0;
};

// The timer starts before PeakMemory, so the seconds include opening the query. growthKb is read
// inside the block, while the recordset is still open, so its buffers count.
ScanResult Scan(const QString& sql, CursorType cursor)
{
    ScanResult r;
    QElapsedTimer timer;
    timer.start();
    const PeakMemory memory;
    double sum = 0;
    {
        Recordset rs;
        rs.Open(sql, g_pConnection, cursor);
        while (!rs.IsEOF()) {
            // Reads column 2 (a.amnt1) and column 0 (a.oprno) of each row, so every row's fields
            // are fetched.
            sum += GetFieldDouble(rs, 2);
            GetFieldString(rs, 0);
            ++r.rows;
            rs.MoveNext();
        }
        r.growthKb = memory.GrowthKb();
    }
    r.seconds = timer.elapsed() / 1000.0;
    // Uses the sum so its reads have an effect; amnt1 of the M rows is at least 10, so nothing is
    // printed.
    if (sum < 0)
        std::printf("?");
    return r;
}

struct EngineReport {
    const char* name;
    Timing autocommit, prepared, engine;
    ScanResult stream, snapshot;
    qint64 snapshotRows = 0;
};

EngineReport Run(TestDb::Engine engine, int rows, int root)
{
    EngineReport report;
    report.name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
    auto db = TestDb::Create(engine);
    db->UseAsAppDatabase(QDate(2005, 1, 16));
    const QString sql = kInsert.arg(theApp.m_strTrandt);

    theApp.OpenConnection();
    Connection& c = *g_pConnection;
    // Each Execute commits on its own, so begin and end are empty.
    Path autocommit{[] {}, [&](int i) { c.Execute(sql, RowValues(QStringLiteral("P1"), i)); }, [] {}};
    // Held outside the lambdas so what begin makes lives until end.
    std::unique_ptr<TransactionScope> tx;
    std::unique_ptr<Statement> st;
    Path prepared{[&] {
                      tx = std::make_unique<TransactionScope>(c);
                      st = std::make_unique<Statement>(c, sql);
                  },
                  [&](int i) { st->Execute(RowValues(QStringLiteral("P2"), i)); },
                  [&] {
                      tx->Commit();
                      // The statement is dropped before the transaction object.
                      st.reset();
                      tx.reset();
                  }};
    if (engine == TestDb::Sqlite) {
        // DataSource gives the file the direct handle opens beside the data layer's connection.
        SqliteDirect direct(ConnectionFields(db->ConnectionString()).DataSource(), sql);
        Path own = direct.MakePath();
        TakeTurns(rows, {&autocommit, &prepared, &own});
        report.engine = own.Result();
    } else {
        FirebirdDirect direct(*db, sql);
        Path own = direct.MakePath();
        TakeTurns(rows, {&autocommit, &prepared, &own});
        report.engine = own.Result();
    }
    report.autocommit = autocommit.Result();
    report.prepared = prepared.Result();
    // Closed and reopened so the scan starts on a fresh connection.
    theApp.CloseConnection();

    // root * root rows from a cross join of root lines with themselves.
    theApp.OpenConnection();
    {
        TransactionScope tx(c);
        Statement st(c, sql);
        // Writes root rows tagged M with sqorder 1 to root.
        for (int i = 1; i <= root; ++i)
            st.Execute(RowValues(QStringLiteral("M"), i));
        tx.Commit();
    }
    // Each M row pairs with every M row: root = 1000 gives 1,000,000 rows.
    const QString scan = QStringLiteral(
        "select a.oprno, a.digit, a.amnt1, b.sqorder, a.trandt from trans a, trans b "
        "where a.oprno='M' and b.oprno='M'");
    report.stream = Scan(scan, CursorType::ForwardOnly);
    // The same rows held whole, a tenth of them, for comparison.
    report.snapshot =
        Scan(scan + QStringLiteral(" and b.sqorder <= %1").arg(std::max(1, root / 10)), CursorType::Static);
    theApp.CloseConnection();
    return report;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A missing, non-numeric or non-positive argument (toInt gives 0) falls back to 10000 rows.
    const int rows = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 10000;
    const int root = args.size() > 2 && args.at(2).toInt() > 0 ? args.at(2).toInt() : 1000;
    std::vector<EngineReport> reports;
    // Either engine failing stops the run before anything is printed.
    try {
        reports.push_back(Run(TestDb::Sqlite, rows, root));
        reports.push_back(Run(TestDb::Firebird, rows, root));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_insertpaths: %s\n", e.what());
        return 1;
    }
    std::printf(
        "%d single-row inserts into trans; per row: median of one statement (mean of the run, "
        "begin and commit included), microseconds\n\n",
        rows);
    std::printf("%-9s %22s %22s %22s %12s %12s\n", "engine", "1 layer autocommit", "2 layer prepared+tx",
                "3 engine's client", "ratio 2/3", "ratio 1/3");
    for (const EngineReport& r : reports) {
        // A ratio above 1 means the path costs more per row than the engine's own client: 30 µs
        // against 10 µs prints 3.00.
        std::printf("%-9s %10.2f (%9.2f) %10.2f (%9.2f) %10.2f (%9.2f) %12.2f %12.2f\n", r.name, r.autocommit.medianUs,
                    r.autocommit.meanUs, r.prepared.medianUs, r.prepared.meanUs, r.engine.medianUs, r.engine.meanUs,
                    r.prepared.medianUs / r.engine.medianUs, r.autocommit.medianUs / r.engine.medianUs);
    }
    std::printf("\nforward-only scan: rows, peak memory added, seconds; a static snapshot of a tenth of the rows\n");
    for (const EngineReport& r : reports) {
        std::printf("%-9s %9lld rows %8lld kB %7.2f s   snapshot: %8lld rows %8lld kB\n", r.name,
                    (long long)r.stream.rows, (long long)r.stream.growthKb, r.stream.seconds,
                    (long long)r.snapshot.rows, (long long)r.snapshot.growthKb);
    }
    return 0;
}
