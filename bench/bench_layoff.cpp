// The lay-off of a draw as the lay-off dialog runs it: the totals rebuilt,
// the keep limits read, the excess list built and three rounds written to
// three suppliers. Against its floor: the same statements written on the
// engine's own client (sqlite3 C API; fbclient), the excess worked out in
// plain C++, the rounds' rows inserted by one prepared statement, at 100k
// lines and at the full number. The rounds and totals each leaves are
// compared; a difference fails the bench. Each run starts from the draw
// without the rounds the runs before it wrote.
//
//   bench_layoff [lines] [sqlite|firebird|both] [pairs]
#include "bench/support/BenchPairs.h"
#include "tests/support/Fixture.h"

#include "betting/LayOff.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/SumTranRebuild.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// The rounds AddLayOffRows wrote stay; the benched ones come after.
constexpr int kKeptRounds = 10;
// Percent of each number's excess sent to suppliers 1, 2 and 3, one per round; together 100.
constexpr int kShares[3] = {50, 30, 20};
// Above what most numbers of a 100k-line draw hold, so the list is long.
constexpr int kLimits[KeepKindCount] = {500, 500, 500, 5000, 5000, 5000, 50000, 50000};

// Makes suppliers 1 to 3 for the rounds and sets the draw's keep limits in kLimits' order.
void Prepare(TestDb& db)
{
    Fixture f(db);
    f.Supplier(1, QStringLiteral("หนึ่ง")).Supplier(2, QStringLiteral("สอง")).Supplier(3, QStringLiteral("สาม"));
    f.Limits(kLimits[0], kLimits[1], kLimits[2], kLimits[3], kLimits[4], kLimits[5], kLimits[6], kLimits[7]);
}

// All three rounds are written from the one list built before them, each with its supplier and
// share.
void Program()
{
    Connection& c = *g_pConnection;
    const QString d = theApp.m_strTrandt;
    RecountDrawTotals(c, theApp.m_nDbKind, d);
    ExcessOptions options;
    // A draw without keep limits throws rather than writing rounds.
    if (!ReadKeepLimits(c, d, options.keepLimits))
        throw std::runtime_error("the draw has no keep limits");
    std::vector<ExcessRow> rows = BuildExcessList(c, d, options);
    for (int slot = 0; slot < 3; ++slot) {
        CutSlot s;
        s.supno = slot + 1;
        s.share = kShares[slot];
        WriteCutRound(c, d, rows, s);
    }
}

// Only rounds above kKeptRounds are deleted; each run's first step rebuilds the totals.
void Reset()
{
    g_pConnection->Execute(
        QStringLiteral("delete from cuttrans where trandt=%1 and sqorder>%2").arg(theApp.m_strTrandt).arg(kKeptRounds));
}

// The rounds written and the totals they leave.
QString Written()
{
    // Rows go into the digest ordered by sqorder and digit, then the totals, so two runs that
    // wrote the same rows give the same string.
    bench::Digest digest;
    Recordset rs;
    rs.Open(QStringLiteral("select sqorder,digit,supno,uamnt,lamnt,tamnt from cuttrans where trandt=%1 and "
                           "sqorder>%2 order by sqorder,digit")
                .arg(theApp.m_strTrandt)
                .arg(kKeptRounds),
            g_pConnection);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        digest.Add(qint64(GetFieldLong(rs, 0)));
        digest.Add(GetFieldString(rs, 1));
        digest.Add(qint64(GetFieldLong(rs, 2)));
        for (int i = 3; i <= 5; ++i)
            digest.Add(GetFieldDouble(rs, i));
        digest.EndRow();
    }
    rs.Close();
    bench::AddTotals(digest);
    return digest.ToString();
}

// ------------------------------------------------- the floor's own work

// What "%0.2f" / "%0.0f" leave of an amount, read back; Qt's formatting
// as the dialog's, which rounds a half away from zero where the C library
// rounds it to even.
double Rounded(double value, const char* format)
{
    // Formatted with Qt and read back, so 2.5 with "%0.0f" gives 3.
    return QString::asprintf(format, value).toDouble();
}

// A number with what is left to lay off of each amount, rounded to cents.
struct FloorRow {
    std::string digit;
    double amount[3];
};

// One row of the totals as read: amounts as the dialog reads them (single
// precision), the laid-off amounts likewise.
struct TotalsRow {
    // Single precision here is what keeps the floor's rounding in step with the dialog's.
    std::string digit;
    float amount[3];
    float laid[3];
};

// The excess of one number above its limits, net of what was laid off.
bool Excess(const TotalsRow& t, const int keep[KeepKindCount], const std::unordered_set<std::string>& layOffAll,
            const std::unordered_map<std::string, int>& ownLimit, FloorRow& out)
{
    // Numbers listed for full lay-off keep nothing; otherwise a positive own limit replaces the
    // keep limit of the amount's kind.
    const auto own = ownLimit.find(t.digit);
    const bool keepNothing = layOffAll.count(t.digit) > 0;
    double excess[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
        // The keep kind comes from the number's length and the amount; a negative kind leaves that
        // amount's excess at 0.
        const int k = ExcessKindOf(int(t.digit.size()), a);
        if (k < 0)
            continue;
        const int limit = keepNothing ? 0 : own != ownLimit.end() && own->second > 0 ? own->second : keep[k];
        // Amount 800 over limit 500 gives 300; amount 400 gives 0, never a negative excess.
        excess[a] = std::max(double(t.amount[a]) - limit, 0.0);
    }
    // The first test is before the laid-off amounts are taken off: a number with no excess at all
    // is skipped.
    if (excess[0] + excess[1] + excess[2] == 0)
        return false;
    for (int a = 0; a < 3; ++a)
        out.amount[a] = std::max(excess[a] - double(t.laid[a]), 0.0);
    if (out.amount[0] + out.amount[1] + out.amount[2] == 0)
        return false;
    out.digit = t.digit;
    for (double& a : out.amount)
        a = Rounded(a, "%0.2f");
    return true;
}

double Sent(double amount, int share)
{
    // The share is worked in single precision: amount 5 at share 50 is 2.5, which rounds to 3.
    return Rounded(amount * (float(share) / 100), "%0.0f");
}

// Rows with a positive total, or numbers listed for full lay-off, largest total first; columns 1
// to 3 are the amounts and 4 to 6 the laid-off amounts, the order both floors read.
const char kExcessSql[] =
    "Select digit, uamnt,lamnt,tamnt, cuamnt,clamnt,ctamnt From sumtran Where trandt=%1 and ((uamnt+lamnt+tamnt) > 0)"
    " or ((digit in (select n.digit from numlimit n where n.ltyp=4 and n.trandt=%1)) and (trandt=%1))"
    " Order by (uamnt+lamnt+tamnt) desc, digit";
// "limit" is a word of SQLite's own and named in quotes there.
const char kLimitSql[] = "Select thu,thl,tht,twu,twl,twt,rnu,rnl from limit where trandt=%1";
// Same columns as kLimitSql, in the KeepKindCount order the floors read them.
const char kSqliteLimitSql[] = "Select thu,thl,tht,twu,twl,twt,rnu,rnl from \"limit\" where trandt=%1";
// Numbers with ltyp 4 keep nothing; ltyp 2 rows give a number its own limit.
const char kAllSql[] = "select digit from numlimit where ltyp=4 and trandt=%1";
const char kOwnSql[] = "select digit,amnt from numlimit where ltyp=2 and trandt=%1";
// %1 is the date; the six ? are round, digit, supplier and the three amounts sent.
const char kInsertSql[] = "Insert Into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) Values(%1,?,?,?,?,?,?)";
// On a date with no rounds max gives NULL; both floors then start at round 1.
const char kRoundSql[] = "select max(sqorder) from cuttrans where trandt=%1";
// Adds one round's amounts to the laid-off columns of sumtran, only for the numbers that round
// holds; %2 is the round.
const char kAddSql[] =
    "Update sumtran set cuamnt=cuamnt+(select c.uamnt from cuttrans c where c.trandt=sumtran.trandt and c.sqorder=%2"
    " and c.digit=sumtran.digit),clamnt=clamnt+(select c.lamnt from cuttrans c where c.trandt=sumtran.trandt and"
    " c.sqorder=%2 and c.digit=sumtran.digit),ctamnt=ctamnt+(select c.tamnt from cuttrans c where"
    " c.trandt=sumtran.trandt and c.sqorder=%2 and c.digit=sumtran.digit) where trandt=%1 and digit in"
    " (select c.digit from cuttrans c where c.trandt=%1 and c.sqorder=%2)";

// The first arg fills every %1 with the date, the second every %2 with the round; a round of 0
// leaves the text as the first arg left it.
QString Sql(const char* text, const QString& date, int round = 0)
{
    QString sql = QString::fromLatin1(text).arg(date);
    return round > 0 ? sql.arg(round) : sql;
}

class SqliteLayOff {
public:
    // m_floor is declared before m_rebuild, so it exists when m_rebuild is built on it.
    explicit SqliteLayOff(const bench::Target& target) : m_floor(target), m_rebuild(m_floor) {}

    void Run()
    {
        m_rebuild.Run();
        // The SQLite side quotes its own date literal from bench::SqliteDate.
        const QString d = QStringLiteral("'%1'").arg(QString::fromLatin1(bench::SqliteDate()));
        int keep[KeepKindCount];
        {
            Stmt s(m_floor, Sql(kSqliteLimitSql, d));
            if (sqlite3_step(s.stmt) != SQLITE_ROW)
                throw std::runtime_error("floor: no keep limits");
            for (int k = 0; k < KeepKindCount; ++k)
                keep[k] = int(std::ceil(sqlite3_column_double(s.stmt, k)));
        }
        std::unordered_set<std::string> layOffAll;
        std::unordered_map<std::string, int> ownLimit;
        {
            Stmt s(m_floor, Sql(kAllSql, d));
            while (sqlite3_step(s.stmt) == SQLITE_ROW)
                layOffAll.insert(Text(s.stmt, 0));
            Stmt own(m_floor, Sql(kOwnSql, d));
            while (sqlite3_step(own.stmt) == SQLITE_ROW)
                ownLimit[Text(own.stmt, 0)] = int(std::ceil(sqlite3_column_double(own.stmt, 1)));
        }
        std::vector<FloorRow> rows;
        {
            Stmt s(m_floor, Sql(kExcessSql, d));
            TotalsRow t;
            FloorRow row;
            // Each totals row read is worked through Excess at once; only numbers with something
            // left are kept.
            while (sqlite3_step(s.stmt) == SQLITE_ROW) {
                t.digit = Text(s.stmt, 0);
                for (int a = 0; a < 3; ++a) {
                    t.amount[a] = float(sqlite3_column_double(s.stmt, 1 + a));
                    t.laid[a] = float(sqlite3_column_double(s.stmt, 4 + a));
                }
                if (Excess(t, keep, layOffAll, ownLimit, row))
                    rows.push_back(row);
            }
        }
        // Each round has its own transaction and reads its number inside it, after the round
        // before it is committed.
        for (int slot = 0; slot < 3; ++slot) {
            m_floor.Exec(QStringLiteral("BEGIN"));
            int round = 0;
            {
                Stmt s(m_floor, Sql(kRoundSql, d));
                if (sqlite3_step(s.stmt) == SQLITE_ROW)
                    round = sqlite3_column_int(s.stmt, 0) + 1;
            }
            Stmt insert(m_floor, Sql(kInsertSql, d));
            for (const FloorRow& row : rows) {
                // Reset before binding; on a fresh statement it does nothing.
                sqlite3_reset(insert.stmt);
                sqlite3_bind_int(insert.stmt, 1, round);
                // SQLITE_STATIC holds because rows is not changed while the statement runs.
                sqlite3_bind_text(insert.stmt, 2, row.digit.data(), int(row.digit.size()), SQLITE_STATIC);
                sqlite3_bind_int(insert.stmt, 3, slot + 1);
                for (int a = 0; a < 3; ++a)
                    sqlite3_bind_double(insert.stmt, 4 + a, Sent(row.amount[a], kShares[slot]));
                if (sqlite3_step(insert.stmt) != SQLITE_DONE)
                    throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(m_floor.Handle()));
            }
            // Prepared anew for each round, since the round's number is in the text.
            Stmt add(m_floor, Sql(kAddSql, d, round));
            if (sqlite3_step(add.stmt) != SQLITE_DONE)
                throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(m_floor.Handle()));
            m_floor.Exec(QStringLiteral("COMMIT"));
        }
    }

private:
    // A statement prepared for one use: a round's number is in its text.
    struct Stmt {
        Stmt(bench::SqliteFloor& floor, const QString& sql) : stmt(floor.Prepare(sql)) {}
        ~Stmt() { sqlite3_finalize(stmt); }
        sqlite3_stmt* stmt;
    };
    static std::string Text(sqlite3_stmt* stmt, int column)
    {
        // column_text is called before column_bytes, so the count is that of the text form, and a
        // number's text is taken whole by its length.
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                           size_t(sqlite3_column_bytes(stmt, column)));
    }
    bench::SqliteFloor m_floor;
    bench::SqliteRebuildFloor m_rebuild;
};

// The limits, lay-off lists and excess list are read in one transaction; each round is written and
// committed in its own.
void FirebirdLayOff(bench::FbFloor& floor)
{
    const QString d = theApp.m_strTrandt;
    bench::FbRebuildFloor(floor, d);
    floor.Begin();
    int keep[KeepKindCount];
    floor.Run(Sql(kLimitSql, d));
    if (!floor.Fetch())
        throw std::runtime_error("floor: no keep limits");
    for (int k = 0; k < KeepKindCount; ++k)
        keep[k] = int(std::ceil(floor.Double(k)));
    // Reads to the end of the result before the next Run.
    while (floor.Fetch()) {
    }
    std::unordered_set<std::string> layOffAll;
    std::unordered_map<std::string, int> ownLimit;
    floor.Run(Sql(kAllSql, d));
    while (floor.Fetch())
        layOffAll.insert(floor.Text(0).toStdString());
    floor.Run(Sql(kOwnSql, d));
    while (floor.Fetch())
        ownLimit[floor.Text(0).toStdString()] = int(std::ceil(floor.Double(1)));
    std::vector<FloorRow> rows;
    floor.Run(Sql(kExcessSql, d));
    TotalsRow t;
    FloorRow row;
    while (floor.Fetch()) {
        t.digit = floor.Text(0).toStdString();
        for (int a = 0; a < 3; ++a) {
            t.amount[a] = float(floor.Double(1 + a));
            t.laid[a] = float(floor.Double(4 + a));
        }
        if (Excess(t, keep, layOffAll, ownLimit, row))
            rows.push_back(row);
    }
    floor.Commit();
    for (int slot = 0; slot < 3; ++slot) {
        floor.BeginKeepingTotals();
        floor.Run(Sql(kRoundSql, d));
        int round = 1;
        // A NULL max, no rounds yet, leaves round 1.
        if (floor.Fetch() && !floor.IsNull(0))
            round = int(floor.Whole(0)) + 1;
        while (floor.Fetch()) {
        }
        const QString insert = Sql(kInsertSql, d);
        for (const FloorRow& r : rows) {
            floor.Run(insert, {bench::FbFloor::Param::Of(qint64(round)),
                               bench::FbFloor::Param::Of(QByteArray::fromStdString(r.digit)),
                               bench::FbFloor::Param::Of(qint64(slot + 1)),
                               bench::FbFloor::Param::Of(Sent(r.amount[0], kShares[slot])),
                               bench::FbFloor::Param::Of(Sent(r.amount[1], kShares[slot])),
                               bench::FbFloor::Param::Of(Sent(r.amount[2], kShares[slot]))});
        }
        // The totals are brought up to date within the round's transaction, before its commit.
        floor.Run(Sql(kAddSql, d, round));
        floor.Commit();
    }
}

void Measure(const TestDb& db, int pairs)
{
    const char* engine = db.engine() == TestDb::Sqlite ? "sqlite" : "firebird";
    // The draw's line count names the run and chooses whether the time goal applies.
    const int lines =
        theApp.QueryScalarLong(QStringLiteral("select count(*) from trans where trandt=%1").arg(theApp.m_strTrandt));
    if (bench::Scaling()) {
        bench::Scale(QStringLiteral("lay-off"), db.engine(), lines, Program);
        Reset();
        return;
    }
    std::function<void()> floor;
    std::unique_ptr<SqliteLayOff> sqlite;
    std::unique_ptr<bench::FbFloor> firebird;
    if (db.engine() == TestDb::Sqlite) {
        // Held in unique_ptrs outside the branches so the objects outlive the lambda that refers
        // to them.
        sqlite = std::make_unique<SqliteLayOff>(bench::TargetOf(db));
        floor = [&] { sqlite->Run(); };
    } else {
        firebird = std::make_unique<bench::FbFloor>(bench::TargetOf(db));
        floor = [&] { FirebirdLayOff(*firebird); };
    }
    // Floor and program each start from a Reset, so both work on the same draw; differing digests
    // fail the bench.
    Reset();
    floor();
    const QString floorRows = Written();
    Reset();
    Program();
    const QString programRows = Written();
    bench::RequireSame(QStringLiteral("%1 lay-off of %2 lines").arg(engine).arg(lines), programRows, floorRows);
    // Reset goes to Pairs so each timed run starts without the rounds before it.
    const bench::Ratio r = bench::Pairs(pairs, Program, floor, Reset);
    // Leaves the draw with only the kept rounds once measuring ends.
    Reset();
    const QString label = QStringLiteral("%1 lay-off %2 lines").arg(engine).arg(lines);
    bench::Report(label, r, 1.25);
    // What the operator waits for, against the time the dialog may take.
    if (lines <= 100000) {
        // Applies only at up to 100,000 lines: 1 s on SQLite, 2 s on Firebird, against the
        // program's median.
        const double goal = db.engine() == TestDb::Sqlite ? 1.0 : 2.0;
        std::printf("%-40s median %.3f s (goal <= %.1f s%s)  [load %s]\n", qPrintable(label), r.programMedian, goal,
                    r.programMedian <= goal ? "" : ", NOT MET", qPrintable(bench::Load()));
    }
}

void Bench(TestDb::Engine engine, int lines, int pairs)
{
    // Prepare readies each database, and Measure runs once on each draw size.
    bench::AtDrawSizes(engine, lines, true, Prepare, [pairs](const TestDb& db) { Measure(db, pairs); });
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Bench);
}
