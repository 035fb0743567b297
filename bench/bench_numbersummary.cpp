// One fetch of the number summary window, as every open, filter and sort
// runs it: the totals rebuilt first, the keep limits read, every number
// with totals read and made into its thirteen texts. Against its floor:
// the same statements written on the engine's own client (sqlite3 C API;
// fbclient), the texts made by the same function, at 100k lines and at
// the full number. The texts of both are compared; a difference fails the
// bench.
//
//   bench_numbersummary [lines] [sqlite|firebird|both] [pairs]
#include "bench/support/BenchPairs.h"
#include "tests/support/Fixture.h"

#include "betting/LayOff.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/SumTranRebuild.h"
#include "reports/NumberSummary.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// All lengths, largest total first: the window's first fetch.
constexpr int kLength = 0;
constexpr int kSort = 0;

// The path the window takes on each fetch, timed as a whole: totals recounted from the bet lines,
// keep limits read, then every qualifying number formatted. It throws when the draw has no limit
// row, so a draw set up without limits stops the bench rather than giving rows built from zero
// limits.
QList<QStringList> Program()
{
    // The recount runs first so that each timed run pays for it as the window does, and the fetch
    // below reads totals that match the current lines.
    RecountDrawTotals(*g_pConnection, theApp.m_nDbKind, theApp.m_strTrandt);
    KeepLimits limits{};
    if (!ReadKeepLimits(*g_pConnection, theApp.m_strTrandt, limits.data()))
        throw std::runtime_error("the draw has no keep limits");
    return NumberSummaryRows(*g_pConnection, NumberSummarySql(theApp.m_strTrandt, kLength, kSort), limits);
}

// Feeds every text in row order and calls EndRow after each row, so the two sides match only when
// they give the same texts in the same rows and the same order.
QString DigestOf(const QList<QStringList>& rows)
{
    bench::Digest digest;
    for (const QStringList& row : rows) {
        for (const QString& text : row)
            digest.Add(text);
        digest.EndRow();
    }
    return digest.ToString();
}

// The window's statement in the engine's own words: `length` the SQLite
// function, CHAR_LENGTH Firebird's.
QString FloorSql(const QString& literal, const char* length)
{
    // %1 is either the bound parameter "?1" (SQLite) or the draw date text (Firebird). Only
    // numbers with a positive total are listed. Ties on total put shorter numbers first, then go
    // by digit, so with equal totals "7" comes before "45" and "45" before "123".
    return QStringLiteral(
               "Select digit, uamnt,lamnt,tamnt, cuamnt,clamnt,ctamnt From sumtran Where trandt=%1 and "
               "(uamnt+lamnt+tamnt) > 0 Order by (uamnt+lamnt+tamnt) desc, %2(digit) asc,digit asc")
        .arg(literal, QLatin1String(length));
}

// In scaling mode only the program is run over sizes. Otherwise a floor is built for the engine,
// both sides are run once and their digests compared, and then timed pairs follow.
void Measure(const TestDb& db, int pairs)
{
    const char* engine = db.engine() == TestDb::Sqlite ? "sqlite" : "firebird";
    const QString d = theApp.m_strTrandt;
    // The count of this draw's bet lines serves only the labels and the choice of goal.
    const int lines = theApp.QueryScalarLong(QStringLiteral("select count(*) from trans where trandt=%1").arg(d));
    QList<QStringList> programRows;
    // Results go into programRows by reference, so the last run's rows remain for the comparison.
    const auto program = [&] { programRows = Program(); };
    if (bench::Scaling()) {
        bench::Scale(QStringLiteral("number summary"), db.engine(), lines, program);
        return;
    }
    QList<QStringList> floorRows;
    std::function<void()> floor;
    // The floor closures capture these by reference, so they must live until the timing and the
    // finalize calls below are done.
    std::unique_ptr<bench::SqliteFloor> sqlite;
    std::unique_ptr<bench::SqliteRebuildFloor> rebuild;
    std::unique_ptr<bench::FbFloor> firebird;
    // These stay null on Firebird, and sqlite3_finalize on a null statement does nothing.
    sqlite3_stmt* limitsStmt = nullptr;
    sqlite3_stmt* rowsStmt = nullptr;
    if (db.engine() == TestDb::Sqlite) {
        sqlite = std::make_unique<bench::SqliteFloor>(bench::TargetOf(db));
        rebuild = std::make_unique<bench::SqliteRebuildFloor>(*sqlite);
        limitsStmt =
            sqlite->Prepare(QStringLiteral("Select thu,thl,tht,twu,twl,twt,rnu,rnl from \"limit\" where trandt=?1"));
        rowsStmt = sqlite->Prepare(FloorSql(QStringLiteral("?1"), "length"));
        // The closure captures the date by value, which keeps the bytes bound with SQLITE_STATIC
        // alive through every step.
        const QByteArray date = bench::SqliteDate();
        floor = [&, limitsStmt, rowsStmt, date] {
            rebuild->Run();
            KeepLimits limits{};
            sqlite3_reset(limitsStmt);
            sqlite3_bind_text(limitsStmt, 1, date.constData(), int(date.size()), SQLITE_STATIC);
            if (sqlite3_step(limitsStmt) != SQLITE_ROW)
                throw std::runtime_error("floor: no keep limits");
            for (int k = 0; k < KeepKindCount; ++k)
                limits[size_t(k)] = int(std::ceil(sqlite3_column_double(limitsStmt, k)));
            sqlite3_reset(limitsStmt);
            QList<QStringList> rows;
            sqlite3_reset(rowsStmt);
            sqlite3_bind_text(rowsStmt, 1, date.constData(), int(date.size()), SQLITE_STATIC);
            // Holds the six totals in select order (uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt),
            // as NumberSummaryRow takes them.
            int v[6];
            while (sqlite3_step(rowsStmt) == SQLITE_ROW) {
                const QString digit = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rowsStmt, 0)),
                                                        sqlite3_column_bytes(rowsStmt, 0));
                for (int i = 0; i < 6; ++i)
                    v[i] = int(std::ceil(sqlite3_column_double(rowsStmt, 1 + i)));
                rows.append(NumberSummaryRow(digit, v, limits));
            }
            floorRows = std::move(rows);
        };
    } else {
        firebird = std::make_unique<bench::FbFloor>(bench::TargetOf(db));
        const QString limitsSql =
            QStringLiteral("Select thu,thl,tht,twu,twl,twt,rnu,rnl from limit where trandt=%1").arg(d);
        const QString rowsSql = FloorSql(d, "char_length");
        floor = [&, limitsSql, rowsSql] {
            bench::FbRebuildFloor(*firebird, d);
            firebird->Begin();
            firebird->Run(limitsSql);
            if (!firebird->Fetch())
                throw std::runtime_error("floor: no keep limits");
            KeepLimits limits{};
            for (int k = 0; k < KeepKindCount; ++k)
                limits[size_t(k)] = int(std::ceil(firebird->Double(k)));
            // Only the first limit row is used; the rest are drained before the next statement
            // runs on the same floor.
            while (firebird->Fetch()) {
            }
            QList<QStringList> rows;
            firebird->Run(rowsSql);
            int v[6];
            while (firebird->Fetch()) {
                const QString digit = firebird->Text(0);
                for (int i = 0; i < 6; ++i)
                    v[i] = int(std::ceil(firebird->Double(1 + i)));
                rows.append(NumberSummaryRow(digit, v, limits));
            }
            firebird->Commit();
            floorRows = std::move(rows);
        };
    }
    // One untimed run of each side fills both row lists, so the comparison is done before any
    // timing.
    floor();
    program();
    bench::RequireSame(QStringLiteral("%1 number summary of %2 lines").arg(engine).arg(lines), DigestOf(programRows),
                       DigestOf(floorRows));
    const bench::Ratio r = bench::Pairs(pairs, program, floor);
    sqlite3_finalize(limitsStmt);
    sqlite3_finalize(rowsStmt);
    const QString label = QStringLiteral("%1 number summary %2 lines").arg(engine).arg(lines);
    bench::Report(label, r, 1.25);
    // What the operator waits for at each fetch.
    const double goal = db.engine() == TestDb::Firebird ? 5.0 : lines <= 100000 ? 1.0 : 3.0;
    // Firebird's goal is 5 s; SQLite's is 1 s up to 100,000 lines and 3 s above that (250,000
    // lines gives 3.0). A missed goal is only printed as NOT MET and does not end the bench.
    std::printf("%-40s median %.3f s (goal <= %.1f s%s)  [load %s]\n", qPrintable(label), r.programMedian, goal,
                r.programMedian <= goal ? "" : ", NOT MET", qPrintable(bench::Load()));
}

void Bench(TestDb::Engine engine, int lines, int pairs)
{
    // Each draw gets its eight keep limits here; without them Program throws.
    const auto prepare = [](TestDb& db) { Fixture(db).Limits(500, 500, 500, 5000, 5000, 5000, 50000, 50000); };
    bench::AtDrawSizes(engine, lines, true, prepare, [pairs](const TestDb& db) { Measure(db, pairs); });
}

}  // namespace

int main(int argc, char** argv)
{
    // Main reads the command line and calls Bench for the chosen engines.
    return bench::Main(argc, argv, Bench);
}
