// The rebuild of a draw's number totals from its bet lines and lay-off
// rounds, against the same statements run on the engine's own client in
// one transaction (sqlite3 C API with a plain C tod key; fbclient running
// the server's procedure in a snapshot that keeps the lines, rounds and
// totals from other writers, as the program does), at 100k lines and at
// the full number. The
// totals each leaves are compared row by row; a difference fails the
// bench.
//
// Then the rebook of the totals from the lines alone (ประมวลผล), against the
// same reading, deleting and writing on the engine's own client (rows
// prepared once on SQLite, 100 to a statement on the server, as the
// program), and beside the rebuild above, which it should not outlast by
// much: both keep every other machine's entry waiting while they run.
//
//   bench_rebuild [lines] [sqlite|firebird|both] [pairs]
#include "bench/support/BenchPairs.h"

#include "betting/BetTransfer.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/SumTranRebuild.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

// The rows the rebook leaves, worked out as the program books the sums:
// read in single precision, each added to the row it lands on, or the
// row's first value when there is none yet.
struct RebookRows {
    struct Totals {
        double upper = 0, lower = 0, tod = 0;
    };
    std::map<std::string, Totals> rows;

    void Book(const std::string& digit, double upper, double lower, double tod)
    {
        const float u = float(upper), l = float(lower), t = float(tod);
        std::string key = digit;
        std::sort(key.begin(), key.end());
        const auto add = [this](const std::string& at, const double* u, const double* l, const double* t) {
            const auto [it, fresh] = rows.try_emplace(at);
            const auto put = [fresh](double& column, const double* amount) {
                if (amount)
                    column = fresh ? *amount : column + *amount;
            };
            put(it->second.upper, u);
            put(it->second.lower, l);
            put(it->second.tod, t);
        };
        const double du = u, dl = l, dt = t;
        if (key == digit) {
            add(digit, &du, &dl, &dt);
        } else {
            add(digit, &du, &dl, nullptr);
            add(key, nullptr, nullptr, &dt);
        }
    }
};

const char kRebookRead[] = "SELECT DIGIT,SUM(AMNT1),SUM(AMNT2),SUM(AMNT3) FROM TRANS WHERE TRANDT=%1 GROUP BY DIGIT";

// The rebook on the sqlite3 C API in one write transaction.
void SqliteRebookFloor(bench::SqliteFloor& floor)
{
    const QByteArray date = bench::SqliteDate();
    sqlite3* db = floor.Handle();
    const auto prepare = [&](const char* sql) {
        sqlite3_stmt* stmt = floor.Prepare(QString::fromLatin1(sql));
        sqlite3_bind_text(stmt, 1, date.constData(), int(date.size()), SQLITE_STATIC);
        return stmt;
    };
    const auto fail = [db] { throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(db)); };
    floor.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    RebookRows rebook;
    sqlite3_stmt* read = prepare(QString::fromLatin1(kRebookRead).arg(QStringLiteral("?1")).toLatin1().constData());
    int rc;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW)
        rebook.Book(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)), sqlite3_column_double(read, 1),
                    sqlite3_column_double(read, 2), sqlite3_column_double(read, 3));
    sqlite3_finalize(read);
    if (rc != SQLITE_DONE)
        fail();
    sqlite3_stmt* remove = prepare("DELETE FROM SUMTRAN WHERE TRANDT=?1");
    rc = sqlite3_step(remove);
    sqlite3_finalize(remove);
    if (rc != SQLITE_DONE)
        fail();
    sqlite3_stmt* insert = prepare("INSERT INTO SUMTRAN(TRANDT,DIGIT,UAMNT,LAMNT,TAMNT) VALUES(?1,?2,?3,?4,?5)");
    for (const auto& [digit, t] : rebook.rows) {
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 2, digit.data(), int(digit.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, t.upper);
        sqlite3_bind_double(insert, 4, t.lower);
        sqlite3_bind_double(insert, 5, t.tod);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            fail();
        }
    }
    sqlite3_finalize(insert);
    floor.Exec(QStringLiteral("COMMIT"));
}

// The rebook through fbclient in a snapshot that keeps the tables, the rows
// written 100 to a statement.
void FbRebookFloor(bench::FbFloor& floor, const QString& trandt)
{
    floor.BeginKeepingTotals();
    RebookRows rebook;
    floor.Run(QString::fromLatin1(kRebookRead).arg(trandt));
    while (floor.Fetch())
        rebook.Book(floor.Text(0).toStdString(), floor.IsNull(1) ? 0 : floor.Double(1),
                    floor.IsNull(2) ? 0 : floor.Double(2), floor.IsNull(3) ? 0 : floor.Double(3));
    floor.Run(QStringLiteral("DELETE FROM SUMTRAN WHERE TRANDT=%1").arg(trandt));
    const auto insert = [&](int rows) {
        QStringList selects;
        for (int i = 0; i < rows; ++i)
            selects << QStringLiteral(
                           "SELECT %1,CAST(? AS VARCHAR(5)),CAST(? AS DOUBLE PRECISION),"
                           "CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION) FROM RDB$DATABASE")
                           .arg(trandt);
        return QStringLiteral("INSERT INTO SUMTRAN(TRANDT,DIGIT,UAMNT,LAMNT,TAMNT) ")
               + selects.join(QStringLiteral(" UNION ALL "));
    };
    const QString full = insert(100);
    std::vector<bench::FbFloor::Param> params;
    int held = 0;
    for (const auto& [digit, t] : rebook.rows) {
        params.push_back(bench::FbFloor::Param::Of(QByteArray::fromStdString(digit)));
        params.push_back(bench::FbFloor::Param::Of(t.upper));
        params.push_back(bench::FbFloor::Param::Of(t.lower));
        params.push_back(bench::FbFloor::Param::Of(t.tod));
        if (++held == 100) {
            floor.Run(full, params);
            params.clear();
            held = 0;
        }
    }
    if (held > 0)
        floor.Run(insert(held), params);
    floor.Commit();
}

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
    bool met = bench::Report(label, r, 1.25);

    const QString rebookLabel =
        QStringLiteral("%1 rebook %2 lines").arg(db.engine() == TestDb::Sqlite ? "sqlite" : "firebird").arg(lines);
    const auto rebook = [] { RebookTotalsFromLines(*g_pConnection, theApp.m_strTrandt); };
    if (db.engine() == TestDb::Sqlite) {
        bench::SqliteFloor floor(bench::TargetOf(db));
        const auto run = [&] { SqliteRebookFloor(floor); };
        run();
        floorRows = Totals();
        rebook();
        programRows = Totals();
        r = bench::Pairs(pairs, rebook, run);
    } else {
        bench::FbFloor floor(bench::TargetOf(db));
        const QString d = theApp.m_strTrandt;
        const auto run = [&] { FbRebookFloor(floor, d); };
        run();
        floorRows = Totals();
        rebook();
        programRows = Totals();
        r = bench::Pairs(pairs, rebook, run);
        // The grouped read of the lines, which the rebook cannot go below,
        // against its whole floor (the rest is writing the rows).
        const double read = bench::Seconds([&] {
            floor.BeginKeepingTotals();
            floor.Run(QString::fromLatin1(kRebookRead).arg(d));
            while (floor.Fetch()) {
            }
            floor.Commit();
        });
        const double whole = bench::Seconds(run);
        std::printf("firebird rebook parts: the grouped read %.3f s of the floor's %.3f s  [load %s]\n", read, whole,
                    qPrintable(bench::Load()));
    }
    bench::RequireSame(rebookLabel, programRows, floorRows);
    met = bench::Report(rebookLabel, r, 1.25) && met;
    // Against the rebuild through the program, each finding what the other left.
    r = bench::Pairs(pairs, rebook, program);
    return bench::Report(rebookLabel + QStringLiteral(" / rebuild"), r, 1.5) && met;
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
