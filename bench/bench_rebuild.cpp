// The rebuild of a draw's number totals from its bet lines and lay-off
// rounds, against the same statements run on the engine's own client in
// one transaction (sqlite3 C API with a plain C tod key; fbclient running
// the server's procedure), at 100k lines and at the full number. The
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

// The same grouping and writing as the file database's calc_sum.
const char kZero[] = "UPDATE sumtran SET uamnt = 0, lamnt = 0, tamnt = 0, cuamnt = 0, clamnt = 0, ctamnt = 0"
                     " WHERE trandt = ?1";
const char kBook[] =
    "INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt)"
    " SELECT ?1, x.digit, COALESCE(SUM(x.u), 0), COALESCE(SUM(x.l), 0), COALESCE(SUM(x.t), 0),"
    "        COALESCE(SUM(x.cu), 0), COALESCE(SUM(x.cl), 0), COALESCE(SUM(x.ct), 0)"
    " FROM (SELECT digit, amnt1 AS u, amnt2 AS l, 0.0 AS t, 0.0 AS cu, 0.0 AS cl, 0.0 AS ct"
    "       FROM trans WHERE trandt = ?1"
    "       UNION ALL"
    "       SELECT FLOOR_TODKEY(digit), 0.0, 0.0, amnt3, 0.0, 0.0, 0.0 FROM trans WHERE trandt = ?1"
    "       UNION ALL"
    "       SELECT digit, 0.0, 0.0, 0.0, uamnt, lamnt, tamnt FROM cuttrans WHERE trandt = ?1) x"
    " WHERE true GROUP BY x.digit"
    " ON CONFLICT (trandt, digit) DO UPDATE SET uamnt = excluded.uamnt, lamnt = excluded.lamnt,"
    "   tamnt = excluded.tamnt, cuamnt = excluded.cuamnt, clamnt = excluded.clamnt,"
    "   ctamnt = excluded.ctamnt";

// The digits of a number sorted, the least a tod key can cost.
void FloorTodKey(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int size = sqlite3_value_bytes(argv[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    char key[16];
    const int n = std::min(size, int(sizeof key));
    std::memcpy(key, text, size_t(n));
    std::sort(key, key + n);
    sqlite3_result_text(ctx, key, n, SQLITE_TRANSIENT);
}

void Step(sqlite3* db, sqlite3_stmt* stmt, const QByteArray& date)
{
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, date.constData(), int(date.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(db));
}

QString Totals()
{
    bench::Digest digest;
    Recordset rs;
    rs.Open(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran where trandt=%1 "
                           "order by digit")
                .arg(theApp.m_strTrandt),
            g_pConnection);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        digest.Add(GetFieldString(rs, 0));
        for (int i = 1; i <= 6; ++i)
            digest.Add(GetFieldDouble(rs, i));
        digest.EndRow();
    }
    return digest.ToString();
}

bool Measure(const TestDb& db, int pairs)
{
    const int lines = theApp.QueryScalarLong(QStringLiteral("select count(*) from trans"));
    const QString label = QStringLiteral("%1 rebuild %2 lines")
                              .arg(db.engine() == TestDb::Sqlite ? "sqlite" : "firebird")
                              .arg(lines);
    const auto program = [] { RebuildSumTran(*g_pConnection, theApp.m_nDbKind, theApp.m_strTrandt); };
    QString programRows, floorRows;
    bench::Ratio r;
    if (db.engine() == TestDb::Sqlite) {
        bench::SqliteFloor floor(bench::TargetOf(db));
        sqlite3_create_function(floor.Handle(), "FLOOR_TODKEY", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                FloorTodKey, nullptr, nullptr);
        sqlite3_stmt* zero = floor.Prepare(QString::fromLatin1(kZero));
        sqlite3_stmt* book = floor.Prepare(QString::fromLatin1(kBook));
        // The draw date as the file database keeps it.
        const QByteArray date = bench::kDrawDate.toString(Qt::ISODate).toUtf8();
        const auto run = [&] {
            floor.Exec(QStringLiteral("BEGIN"));
            Step(floor.Handle(), zero, date);
            Step(floor.Handle(), book, date);
            floor.Exec(QStringLiteral("COMMIT"));
        };
        run();
        floorRows = Totals();
        program();
        programRows = Totals();
        r = bench::Pairs(pairs, program, run);
        sqlite3_finalize(zero);
        sqlite3_finalize(book);
    } else {
        bench::FbFloor floor(bench::TargetOf(db));
        const QString d = theApp.m_strTrandt;
        const auto run = [&] {
            floor.Begin();
            floor.Run(QStringLiteral("UPDATE SUMTRAN SET UAMNT=0,LAMNT=0,TAMNT=0,CUAMNT=0,CLAMNT=0,CTAMNT=0 WHERE TRANDT=%1").arg(d));
            floor.Run(QStringLiteral("EXECUTE PROCEDURE calc_sum %1").arg(d));
            floor.Commit();
        };
        run();
        floorRows = Totals();
        program();
        programRows = Totals();
        r = bench::Pairs(pairs, program, run);
        // Where the server's time goes: the lines read, the tod key of each,
        // the grouping the procedure loops over.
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
        const double grouped = part(QStringLiteral(
            "SELECT x.digit, SUM(x.u), SUM(x.l), SUM(x.t) FROM (SELECT CAST(s.digit AS VARCHAR(10)) AS digit, s.amnt1 AS u, "
            "s.amnt2 AS l, CAST(0 AS DOUBLE PRECISION) AS t FROM trans s WHERE s.trandt = %1 UNION ALL "
            "SELECT TODKEY(s.digit), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), s.amnt3 FROM trans s "
            "WHERE s.trandt = %1) x GROUP BY x.digit").arg(d));
        std::printf("firebird parts: lines read %.3f s, their tod keys %.3f s, the grouping read alone %.3f s  [load %s]\n",
                    scan, keys, grouped, qPrintable(bench::Load()));
    }
    bench::RequireSame(label, programRows, floorRows);
    return bench::Report(label, r, 1.25);
}

void Bench(TestDb::Engine engine, int lines, int pairs)
{
    bench::AtDrawSizes(engine, lines, true, [](TestDb&) {}, [pairs](const TestDb& db) { Measure(db, pairs); });
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Bench);
}
