// The rebuild of a draw's number totals from its bet lines and lay-off
// rounds, against the same statements run on the engine's own client in
// one transaction (sqlite3 C API with a plain C tod key; fbclient running
// the server's procedure in a snapshot that keeps the lines, rounds and
// totals from other writers, as the program does), at 100k lines and at
// the full number. The
// totals each leaves are compared row by row; a difference fails the
// bench.
//
//   bench_rebuild [lines] [sqlite|firebird|both] [pairs]
#include "bench/support/BenchPairs.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/SumTranRebuild.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>

namespace {

QString Totals()
{
    bench::Digest digest;
    bench::AddTotals(digest);
    return digest.ToString();
}

bool Measure(const TestDb& db, int pairs)
{
    const int lines = theApp.QueryScalarLong(QStringLiteral("select count(*) from trans"));
    const QString label =
        QStringLiteral("%1 rebuild %2 lines").arg(db.engine() == TestDb::Sqlite ? "sqlite" : "firebird").arg(lines);
    const auto program = [] { RecountDrawTotals(*g_pConnection, theApp.m_nDbKind, theApp.m_strTrandt); };
    if (bench::Scaling()) {
        bench::Scale(QStringLiteral("rebuild"), db.engine(), lines, program);
        return true;
    }
    QString programRows, floorRows;
    bench::Ratio r;
    if (db.engine() == TestDb::Sqlite) {
        bench::SqliteFloor floor(bench::TargetOf(db));
        bench::SqliteRebuildFloor rebuild(floor);
        const auto run = [&] { rebuild.Run(); };
        run();
        floorRows = Totals();
        program();
        programRows = Totals();
        r = bench::Pairs(pairs, program, run);
    } else {
        bench::FbFloor floor(bench::TargetOf(db));
        const QString d = theApp.m_strTrandt;
        const auto run = [&] { bench::FbRebuildFloor(floor, d); };
        run();
        floorRows = Totals();
        program();
        programRows = Totals();
        r = bench::Pairs(pairs, program, run);
        // Where the server's time goes: the lines read, a TODKEY call for
        // each, and the grouping's sort with no key work (each line under its
        // own number twice), below which the procedure cannot go.
        const auto part = [&](const QString& sql) {
            return bench::Seconds([&] {
                floor.Begin();
                floor.Run(sql);
                while (floor.Fetch()) {
                }
                floor.Commit();
            });
        };
        const double scan = part(QStringLiteral("select count(*), sum(amnt3) from trans where trandt=%1").arg(d));
        const double keys = part(QStringLiteral("select max(TODKEY(digit)) from trans where trandt=%1").arg(d));
        const double grouped = part(
            QStringLiteral(
                "SELECT x.digit, SUM(x.u), SUM(x.l), SUM(x.t) FROM (SELECT CAST(s.digit AS VARCHAR(10)) AS digit, s.amnt1 AS u, "
                "s.amnt2 AS l, CAST(0 AS DOUBLE PRECISION) AS t FROM trans s WHERE s.trandt = %1 UNION ALL "
                "SELECT CAST(s.digit AS VARCHAR(10)), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), s.amnt3 FROM trans s "
                "WHERE s.trandt = %1) x GROUP BY x.digit")
                .arg(d));
        std::printf(
            "firebird parts: lines read %.3f s, a TODKEY per line %.3f s, the grouping's sort alone %.3f s  [load %s]\n",
            scan, keys, grouped, qPrintable(bench::Load()));
    }
    bench::RequireSame(label, programRows, floorRows);
    return bench::Report(label, r, 1.25);
}

void Bench(TestDb::Engine engine, int lines, int pairs)
{
    bench::AtDrawSizes(
        engine, lines, true, [](TestDb&) {}, [pairs](const TestDb& db) { Measure(db, pairs); });
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Bench);
}
