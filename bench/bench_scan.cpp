// A forward scan of the bet lines, 7 columns a row, read through the
// recordset's typed getters as the winnings run reads them, against the
// same scan written on the engine's own client (sqlite3 C API; fbclient in
// one transaction), at 100k lines and at the full number.
//
//   bench_scan [lines] [sqlite|firebird|both] [pairs]
#include "bench/support/BenchPairs.h"

#include "core/App.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <cstdio>
#include <sqlite3.h>

namespace {

// The %1 slot takes an already quoted date: Measure fills it with theApp.m_strTrandt for the
// program's recordset and with a quoted ISO literal of bench::kDrawDate for the sqlite floor.
// Column 0 is read as text, columns 1 to 3 as amounts and columns 4 to 6 as whole numbers, by
// index, in both scans.
const QString kScanSql = QStringLiteral("select digit,amnt1,amnt2,amnt3,cusno,flag,poyno from trans where trandt=%1");

// Reads each row through the same getters the winnings run uses and folds every value into a
// Digest, ending each row with EndRow, so the returned string can be compared with a floor's
// digest.
QString ProgramScan(const QString& sql)
{
    bench::Digest digest;
    Recordset rs;
    rs.Open(sql, g_pConnection);
    while (!rs.IsEOF()) {
        digest.Add(GetFieldString(rs, 0));
        for (int i = 1; i <= 3; ++i)
            digest.Add(double(GetFieldFloat(rs, i)));
        for (int i = 4; i <= 6; ++i)
            digest.Add(qint64(GetFieldLong(rs, i)));
        digest.EndRow();
        rs.MoveNext();
    }
    rs.Close();
    return digest.ToString();
}

QString SqliteScan(bench::SqliteFloor& floor, sqlite3_stmt* stmt)
{
    bench::Digest digest;
    // The one prepared statement is reused for every pair, so it must be reset before each pass or
    // the next pass would return no rows.
    sqlite3_reset(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        digest.Add(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                     sqlite3_column_bytes(stmt, 0)));
        for (int i = 1; i <= 3; ++i)
            digest.Add(double(float(sqlite3_column_double(stmt, i))));
        for (int i = 4; i <= 6; ++i)
            digest.Add(qint64(sqlite3_column_int(stmt, i)));
        digest.EndRow();
    }
    (void)floor;
    return digest.ToString();
}

QString FirebirdScan(bench::FbFloor& floor, const QString& sql)
{
    bench::Digest digest;
    // Every call opens and commits its own transaction, so the whole fetch is timed inside one
    // transaction on each pass.
    floor.Begin();
    floor.Run(sql);
    while (floor.Fetch()) {
        digest.Add(floor.Text(0));
        for (int i = 1; i <= 3; ++i)
            digest.Add(double(float(floor.Double(i))));
        for (int i = 4; i <= 6; ++i)
            digest.Add(floor.Whole(i));
        digest.EndRow();
    }
    floor.Commit();
    return digest.ToString();
}

bool Measure(const TestDb& db, int pairs)
{
    const QString sql = kScanSql.arg(theApp.m_strTrandt);
    // The count covers every row of trans and only feeds the label.
    const int lines = theApp.QueryScalarLong(QStringLiteral("select count(*) from trans"));
    const QString label =
        QStringLiteral("%1 scan %2 lines x 7").arg(db.engine() == TestDb::Sqlite ? "sqlite" : "firebird").arg(lines);
    QString program, reference;
    bench::Ratio r;
    if (db.engine() == TestDb::Sqlite) {
        bench::SqliteFloor floor(bench::TargetOf(db));
        sqlite3_stmt* stmt =
            floor.Prepare(kScanSql.arg(QLatin1Char('\'') + bench::kDrawDate.toString(Qt::ISODate) + QLatin1Char('\'')));
        // Pairs runs the two lambdas alternately `pairs` times; program and reference keep the
        // digest of their last pass.
        r = bench::Pairs(
            pairs, [&] { program = ProgramScan(sql); }, [&] { reference = SqliteScan(floor, stmt); });
        sqlite3_finalize(stmt);
    } else {
        bench::FbFloor floor(bench::TargetOf(db));
        r = bench::Pairs(
            pairs, [&] { program = ProgramScan(sql); }, [&] { reference = FirebirdScan(floor, sql); });
    }
    // The two digests must be identical for the timing to be reported.
    bench::RequireSame(label, program, reference);
    // The allowed ratio is 1.15 on sqlite and 1.1 on firebird.
    return bench::Report(label, r, db.engine() == TestDb::Sqlite ? 1.15 : 1.1);
}

void Bench(TestDb::Engine engine, int lines, int pairs)
{
    // The false flag and the empty preparation lambda are passed on to AtDrawSizes; Measure runs
    // at each size it sets up.
    bench::AtDrawSizes(
        engine, lines, false, [](TestDb&) {}, [pairs](const TestDb& db) { Measure(db, pairs); });
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Bench);
}
