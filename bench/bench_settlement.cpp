// Winnings run of a big draw on both engines: 1,000,000 bet lines and
// 10,000 lay-off rows. Times the run against its floor, the joined SELECTs
// that read the same rows written on the engine's own client (sqlite3 C
// API; fbclient in one transaction), in alternating pairs, at 100k lines
// and at the full number; and the peak memory of each. Two runs over the
// same draw must leave the same winners, or the bench fails.
//
//   bench_settlement [lines] [sqlite|firebird|both] [pairs]
#include "bench/support/BenchPairs.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "settlement/SettlementRun.h"
#include "support/Fixture.h"
#include "support/TestDb.h"
#include "tests/support/PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

const QString kBetSql = QStringLiteral(
    "select trans.digit,trans.amnt1,trans.amnt2,trans.amnt3,customer.pct11,customer.pct12,customer.pct13,"
    "customer.pct14,customer.pct15,customer.pct16,customer.pct17,customer.pct18,customer.pct19,"
    "customer.pct110,trans.cusno,trans.flag,trans.poyno,customer.thu1,customer.thl1,customer.tht1,"
    "customer.twu1,customer.twl1,customer.twt1,customer.rnu1,customer.rnl1,customer.four1,"
    "customer.five1 from trans,customer where trans.cusno=customer.cusno and trans.trandt=%1");
const QString kCutSql = QStringLiteral(
    "select cuttrans.digit,cuttrans.uamnt,cuttrans.lamnt,cuttrans.tamnt,supplier.pct11,supplier.pct12,"
    "supplier.pct13,supplier.pct14,supplier.pct15,supplier.pct16,supplier.pct17,supplier.pct18,"
    "cuttrans.supno,cuttrans.flag,supplier.thu1,supplier.thl1,supplier.tht1,supplier.twu1,supplier.twl1,"
    "supplier.twt1,supplier.rnu1,supplier.rnl1, cuttrans.sqorder from cuttrans,supplier "
    "where cuttrans.supno=supplier.supno and cuttrans.trandt=%1");

// The floor: every column of every row read once through the engine's own
// client, as the run reads them (texts as texts, the rest as numbers).
long long ReadAllSqlite(bench::SqliteFloor& floor, sqlite3_stmt* stmt)
{
    long long cells = 0;
    double sum = 0;
    sqlite3_reset(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                continue;
            case SQLITE_TEXT:
                sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                         sqlite3_column_bytes(stmt, i))
                           .size();
                break;
            default:
                sum += sqlite3_column_double(stmt, i);
                break;
            }
            ++cells;
        }
    }
    (void)floor;
    return sum < 0 ? -cells : cells;
}

long long ReadAllFirebird(bench::FbFloor& floor, const QString& sql)
{
    long long cells = 0;
    double sum = 0;
    floor.Run(sql);
    while (floor.Fetch()) {
        for (int i = 0; i < floor.Columns(); ++i) {
            if (floor.IsNull(i))
                continue;
            sum += i == 0 ? floor.Text(i).size() : floor.Double(i);
            ++cells;
        }
    }
    return sum < 0 ? -cells : cells;
}

// The rows a table holds for the draw, kept to be written again by the
// floor through one prepared insert.
class SqliteRows {
public:
    SqliteRows(bench::SqliteFloor& floor, const QString& table, const QString& literal)
    {
        sqlite3_stmt* read = floor.Prepare(QStringLiteral("select * from %1 where trandt=%2").arg(table, literal));
        const int columns = sqlite3_column_count(read);
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i)
                m_values.push_back(sqlite3_value_dup(sqlite3_column_value(read, i)));
        }
        sqlite3_finalize(read);
        QStringList marks;
        for (int i = 0; i < columns; ++i)
            marks << QStringLiteral("?");
        m_insert = floor.Prepare(QStringLiteral("insert into %1 values(%2)").arg(table, marks.join(',')));
        m_columns = columns;
    }
    ~SqliteRows()
    {
        for (sqlite3_value* v : m_values)
            sqlite3_value_free(v);
        sqlite3_finalize(m_insert);
    }
    void Insert()
    {
        for (size_t row = 0; row + size_t(m_columns) <= m_values.size(); row += size_t(m_columns)) {
            sqlite3_reset(m_insert);
            for (int i = 0; i < m_columns; ++i)
                sqlite3_bind_value(m_insert, i + 1, m_values[row + size_t(i)]);
            if (sqlite3_step(m_insert) != SQLITE_DONE)
                throw std::runtime_error("floor: insert failed");
        }
    }

private:
    std::vector<sqlite3_value*> m_values;
    sqlite3_stmt* m_insert = nullptr;
    int m_columns = 0;
};

QString Winners(const QString& d)
{
    bench::Digest digest;
    Recordset rs;
    rs.Open(QStringLiteral("select * from winner where trandt=%1").arg(d), g_pConnection);
    // Ordered by every column the table has.
    QStringList order;
    for (int i = 1; i <= rs.FieldCount(); ++i)
        order << QString::number(i);
    rs.Close();
    rs.Open(QStringLiteral("select * from winner where trandt=%1 order by %2").arg(d, order.join(',')), g_pConnection);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (int i = 0; i < rs.FieldCount(); ++i)
            digest.Add(rs.Field(i).value.toString());
        digest.EndRow();
    }
    return digest.ToString();
}

void Measure(const TestDb& db, int pairs)
{
    const char* engine = db.engine() == TestDb::Sqlite ? "sqlite" : "firebird";
    const QString d = theApp.m_strTrandt;
    const int lines = theApp.QueryScalarLong(QStringLiteral("select count(*) from trans where trandt=%1").arg(d));

    DrawResult result;
    LoadDrawResult(*g_pConnection, d, result);
    SettlementRun run(result, SettlementRun::LoadReducedPayList(*g_pConnection, d));
    const auto program = [&] {
        WinnerTotals totals;
        run.Run(*g_pConnection, d, 1, totals);
    };
    if (bench::Scaling()) {
        bench::Scale(QStringLiteral("winnings run"), db.engine(), lines, program);
        return;
    }
    PeakMemory runMemory;
    program();
    const qint64 runPeak = runMemory.GrowthKb();
    const QString first = Winners(d);

    const QString literal = QLatin1Char('\'') + bench::kDrawDate.toString(Qt::ISODate) + QLatin1Char('\'');
    bench::Ratio r;
    long long cells = 0;
    qint64 floorPeak = 0;
    if (db.engine() == TestDb::Sqlite) {
        bench::SqliteFloor floor(bench::TargetOf(db));
        sqlite3_stmt* bets = floor.Prepare(kBetSql.arg(literal));
        sqlite3_stmt* cuts = floor.Prepare(kCutSql.arg(literal));
        // The run's own writes, which the floor does as well: the same
        // winner rows (as the program's first run left them) deleted and
        // written again, the summary row replaced, all in one transaction.
        // Only the judging of each line is left to the program.
        SqliteRows winners(floor, QStringLiteral("winner"), literal);
        SqliteRows cutWinners(floor, QStringLiteral("cutwinner"), literal);
        SqliteRows summary(floor, QStringLiteral("summary"), literal);
        const auto read = [&] {
            floor.Exec(QStringLiteral("BEGIN"));
            floor.Exec(QStringLiteral(
                           "UPDATE SUMMARY SET ALLAMNT=0,ALLPCT=0,CUTAMNT=0, CUTPCT=0,ALLWIN=0,CUTWIN=0 WHERE TRANDT=%1")
                           .arg(literal));
            floor.Exec(QStringLiteral("DELETE FROM WINNER WHERE TRANDT=%1").arg(literal));
            floor.Exec(QStringLiteral("DELETE FROM CUTWINNER WHERE TRANDT=%1").arg(literal));
            cells = ReadAllSqlite(floor, bets);
            winners.Insert();
            cells += ReadAllSqlite(floor, cuts);
            cutWinners.Insert();
            floor.Exec(QStringLiteral("DELETE FROM SUMMARY WHERE TRANDT=%1").arg(literal));
            summary.Insert();
            floor.Exec(QStringLiteral("COMMIT"));
        };
        PeakMemory floorMemory;
        read();
        floorPeak = floorMemory.GrowthKb();
        r = bench::Pairs(pairs, program, read);
        sqlite3_finalize(bets);
        sqlite3_finalize(cuts);
    } else {
        bench::FbFloor floor(bench::TargetOf(db));
        const auto read = [&] {
            floor.Begin();
            cells = ReadAllFirebird(floor, kBetSql.arg(literal)) + ReadAllFirebird(floor, kCutSql.arg(literal));
            floor.Commit();
        };
        PeakMemory floorMemory;
        read();
        floorPeak = floorMemory.GrowthKb();
        r = bench::Pairs(pairs, program, read);
    }
    bench::RequireSame(QStringLiteral("%1 winners of %2 lines, first run and last").arg(engine).arg(lines), Winners(d),
                       first);
    std::printf("%-8s lines %8d  cells %lld  peak memory added: run %lld kB, floor %lld kB\n", engine, lines, cells,
                (long long)runPeak, (long long)floorPeak);
    bench::Report(QStringLiteral("%1 winnings run %2 lines").arg(engine).arg(lines), r, 1.3);
}

void Bench(TestDb::Engine engine, int lines, int pairs)
{
    const auto prepare = [](TestDb& db) {
        Fixture f(db);
        for (int c = 1; c <= 50; ++c)
            f.Customer(c, QStringLiteral("ลูกค้า %1").arg(c));
        for (int s = 1; s <= 10; ++s)
            f.Supplier(s, QStringLiteral("เจ้ามือ %1").arg(s));
        f.Result("183208", "98", "167", "221", "129", "858").ReducedPay("08", 0.5).ReducedPay("208", 300);
    };
    bench::AtDrawSizes(engine, lines, true, prepare, [pairs](const TestDb& db) { Measure(db, pairs); });
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Bench);
}
