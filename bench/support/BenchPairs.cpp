/*
 * Timing, reporting and reference ("floor") helpers for the benchmarks. Pairs times the program's
 * work against a floor run straight on the sqlite3 or Firebird C API, alternating the order of the
 * two. Report then judges the median ratio against a goal. Digest folds rows into one hash so
 * RequireSame can compare the program's rows with a reference's. AddTotals, AddDrawLines and
 * AddLayOffRows share theApp and g_pConnection, so AtDrawSizes opens the application's connection
 * before it calls them. On FbFloor, Begin or BeginKeepingTotals comes first, then Run, then Fetch
 * until it returns false, then Commit.
 */
#include "bench/support/BenchPairs.h"

#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "tests/support/PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ibase.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

// Wall time of one call in seconds, from the timer's nanosecond count; an exception from work
// passes straight through.
double Seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

namespace {

// Takes a copy, so the caller's order is kept. An odd count gives the middle value ({3,1,2} gives
// 2); an even count gives the mean of the two middle values ({4,1,3,2} gives 2.5).
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

// The same pairs with nothing to reset between runs.
Ratio Pairs(int pairs, const std::function<void()>& program, const std::function<void()>& floor)
{
    return Pairs(pairs, program, floor, [] {});
}

// Each pair times program and floor once, with reset called untimed before every run. The result
// holds the min, median and max of the per-pair ratios, plus each side's own median, which need
// not divide to the median ratio.
Ratio Pairs(int pairs, const std::function<void()>& program, const std::function<void()>& floor,
            const std::function<void()>& reset)
{
    std::vector<double> ratios, programs, floors;
    // Reset stays outside Seconds, so restoring state never counts toward either side.
    const auto timed = [&reset](const std::function<void()>& work) {
        reset();
        return Seconds(work);
    };
    for (int i = 0; i < pairs; ++i) {
        double p = 0, f = 0;
        // Alternating which side runs first keeps cache warming and drift from always favouring
        // one side. With five pairs, pairs 0, 2 and 4 run the program first and pairs 1 and 3 run
        // the floor first.
        if (i % 2 == 0) {
            p = timed(program);
            f = timed(floor);
        } else {
            f = timed(floor);
            p = timed(program);
        }
        programs.push_back(p);
        floors.push_back(f);
        // A program run of 0.25 s against a floor of 0.20 s gives 1.25.
        ratios.push_back(p / f);
    }
    Ratio r;
    r.min = *std::min_element(ratios.begin(), ratios.end());
    r.max = *std::max_element(ratios.begin(), ratios.end());
    r.median = Median(ratios);
    r.programMedian = Median(programs);
    r.floorMedian = Median(floors);
    return r;
}

// Prints one line either way and returns whether the median ratio is at most goal. A median of
// 1.08 against a goal of 1.05 prints NOT MET and returns false.
bool Report(const QString& label, const Ratio& r, double goal)
{
    const bool met = r.median <= goal;
    std::printf("%-40s program %8.3f s  floor %8.3f s  ratio %.2f/%.2f/%.2f (goal <= %.2f%s)  [load %s]\n",
                qPrintable(label), r.programMedian, r.floorMedian, r.min, r.median, r.max, goal, met ? "" : ", NOT MET",
                qPrintable(Load()));
    std::fflush(stdout);
    return met;
}

// True only when KORVAL_BENCH_SCALING is exactly 1; unset or non-numeric values read as 0.
bool Scaling()
{
    return qEnvironmentVariableIntValue("KORVAL_BENCH_SCALING") == 1;
}

// Times one run of program and reports the memory growth PeakMemory saw, converted from KB to MB.
// A negative growth is printed as -1.0.
void Scale(const QString& path, TestDb::Engine engine, int lines, const std::function<void()>& program)
{
    PeakMemory memory;
    const double seconds = Seconds(program);
    const qint64 kb = memory.GrowthKb();
    std::printf("scaling | %-16s | %-8s | %8d | %8.3f s | %8.1f MB | load %s\n", qPrintable(path),
                engine == TestDb::Sqlite ? "sqlite" : "firebird", lines, seconds, kb < 0 ? -1.0 : kb / 1024.0,
                qPrintable(Load()));
    std::fflush(stdout);
}

// The first three fields of the Linux /proc/loadavg (the 1, 5 and 15 minute load averages), so a
// noisy machine shows beside each result; "?" when the file cannot be read.
QString Load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

// A mismatch throws, which ends the bench in Main's handler instead of reporting timings for
// different results.
void RequireSame(const QString& what, const QString& program, const QString& reference)
{
    if (program == reference) {
        std::printf("%s: program and reference agree (%s)\n", qPrintable(what), qPrintable(program));
        return;
    }
    throw std::runtime_error(QStringLiteral("%1: the program's rows differ from the reference's: %2 against %3")
                                 .arg(what, program, reference)
                                 .toStdString());
}

// Folds bytes in one at a time, xor then multiply, so the same bytes in another order give a
// different hash.
void Digest::Mix(const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        m_hash ^= p[i];
        m_hash *= 1099511628211ull;
    }
}

// Hashes the raw UTF-16 code units and then a separator, so "ab" followed by "c" differs from "a"
// followed by "bc".
void Digest::Add(const QString& text)
{
    Mix(text.constData(), size_t(text.size()) * sizeof(QChar));
    Mix("|", 1);
}

// Hashes the value's raw bytes in the machine's byte order.
void Digest::Add(qint64 whole)
{
    Mix(&whole, sizeof whole);
}

void Digest::Add(double real)
{
    Mix(&real, sizeof real);
}

// The row count, then the hash as 16 hex digits padded with zeros.
QString Digest::ToString() const
{
    return QStringLiteral("%1 rows, digest %2").arg(m_rows).arg(m_hash, 16, 16, QLatin1Char('0'));
}

// Reads the totals of the application's current draw ordered by digit, so the engine's row order
// cannot change the digest. Each row adds the digit text and six amounts, then ends the row.
void AddTotals(Digest& digest)
{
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
}

// Engine, path, user and password of a test database, for opening a floor on the same file or
// server.
Target TargetOf(const TestDb& db)
{
    // Read the way the program reads its connection string, quoting and all.
    const ConnectionFields fields(db.ConnectionString());
    Target t;
    t.engine = db.engine();
    t.path = fields.DataSource();
    t.user = fields.UserId();
    t.password = fields.Password();
    return t;
}

// Adds lines with sqorder from to to-1 to the current draw, in one transaction, on g_pConnection.
void AddDrawLines(int from, int to)
{
    if (g_pConnection->Kind() == DbFirebird) {
        // The server makes the lines from the number list: a statement
        // prepared for each row would take most of an hour at 1M lines.
        TransactionScope tx(*g_pConnection);
        // Each three-digit a value is joined with every presum row. Dividing the line bounds by
        // 1110 picks the range of a: from 0 to 100000 takes a from 0 to 89. Every line gets
        // sqorder 1 and oprno a-b.
        g_pConnection->Execute(
            QStringLiteral(
                "INSERT INTO trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                "SELECT %1, a.digit || '-' || b.digit, 1 + MOD(CAST(a.digit AS INTEGER) * 31 + CAST(b.digit AS INTEGER), 50), 1, "
                "b.digit || CASE WHEN MOD(CAST(a.digit AS INTEGER), 10) = 0 THEN SUBSTRING(a.digit FROM 1 FOR 2) ELSE '' END, "
                "MOD(CAST(b.digit AS INTEGER), 100), MOD(CAST(a.digit AS INTEGER), 50), MOD(CAST(b.digit AS INTEGER), 20), "
                "MOD(CAST(a.digit AS INTEGER), 2), 1 + MOD(CAST(b.digit AS INTEGER), 40) "
                "FROM presum a, presum b WHERE CHAR_LENGTH(a.digit) = 3 AND CAST(a.digit AS INTEGER) >= %2 "
                "AND CAST(a.digit AS INTEGER) < %3")
                .arg(theApp.m_strTrandt)
                .arg(from / 1110)
                .arg(to / 1110));
        tx.Commit();
        return;
    }
    // Seeded from from, so the same range gives the same lines on every run.
    QRandomGenerator random(2005u + quint32(from));
    TransactionScope tx(*g_pConnection);
    Statement st(*g_pConnection,
                 QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                                "Values(%1,'BENCH',?,?,?,?,?,?,?,?)")
                     .arg(theApp.m_strTrandt));
    for (int i = from; i < to; ++i) {
        // Length 1 to 5, and a number below 10 to the length, padded with zeros: length 3 can give
        // "007".
        const int length = 1 + int(random.bounded(5u));
        const int limit = length == 1 ? 10 : length == 2 ? 100 : length == 3 ? 1000 : length == 4 ? 10000 : 100000;
        const QString digit = QString::number(random.bounded(limit)).rightJustified(length, u'0');
        st.Execute({1 + int(random.bounded(50u)), i, digit, double(random.bounded(100u)), double(random.bounded(50u)),
                    double(random.bounded(20u)), int(random.bounded(2u)), 1 + i % 40});
    }
    tx.Commit();
}

void AddLayOffRows()
{
    TransactionScope tx(*g_pConnection);
    Statement st(*g_pConnection, QStringLiteral("Insert Into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) "
                                                "Values(%1,?,?,?,?,?,?)")
                                     .arg(theApp.m_strTrandt));
    // 10,000 rows: sqorder 1 to 10 (i / 1000), digits 000 to 999, suppliers 1 to 10.
    for (int i = 0; i < 10000; ++i)
        st.Execute({1 + i / 1000, QString::number(i % 1000).rightJustified(3, u'0'), 1 + i % 10, 10.0, 5.0, 5.0});
    tx.Commit();
}

// prepare runs before the application's connection opens, and the lay-off rows go in before any
// line. Sizes grow by adding only the missing lines, with measure after each step. For 1,000,000
// lines it measures at 100,000, at 300,000 when scaling, and at 1,000,000; for 50,000 lines only
// once.
void AtDrawSizes(TestDb::Engine engine, int lines, bool layOffRows, const std::function<void(TestDb&)>& prepare,
                 const std::function<void(const TestDb&)>& measure)
{
    auto db = TestDb::Create(engine);
    db->UseAsAppDatabase(kDrawDate);
    prepare(*db);
    theApp.OpenConnection();
    if (layOffRows)
        AddLayOffRows();
    const int first = std::min(lines, 100000);
    QElapsedTimer timer;
    timer.start();
    AddDrawLines(0, first);
    std::printf("%d lines made in %.2f s\n", first, timer.elapsed() / 1000.0);
    measure(*db);
    std::vector<int> sizes;
    if (Scaling() && lines > 300000)
        sizes.push_back(300000);
    if (lines > first)
        sizes.push_back(lines);
    int made = first;
    for (const int size : sizes) {
        timer.restart();
        AddDrawLines(made, size);
        std::printf("%d more lines made in %.2f s\n", size - made, timer.elapsed() / 1000.0);
        made = size;
        measure(*db);
    }
    theApp.CloseConnection();
}

// Arguments are lines (default 1,000,000), sqlite, firebird or both (default both), and pairs (at
// least 5). Any other engine word runs nothing and returns 0.
int Main(int argc, char** argv, const std::function<void(TestDb::Engine, int, int)>& bench)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const QByteArray which = argc > 2 ? QByteArray(argv[2]) : QByteArray("both");
    const int pairs = argc > 3 ? std::max(5, QByteArray(argv[3]).toInt()) : 5;
    try {
        if (which == "sqlite" || which == "both")
            bench(TestDb::Sqlite, lines, pairs);
        if (which == "firebird" || which == "both")
            bench(TestDb::Firebird, lines, pairs);
    } catch (const DbError& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Description()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------- SQLite

SqliteFloor::SqliteFloor(const Target& target)
{
    // Read-write, with a 5000 ms busy timeout, so a lock left by the program's connection is
    // waited for instead of failing at once.
    if (sqlite3_open_v2(target.path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("floor: cannot open " + target.path.toStdString());
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteFloor::~SqliteFloor()
{
    // close_v2 lets the handle close once statements still open are finalized.
    sqlite3_close_v2(m_db);
}

// The caller owns the statement and must finalize it.
sqlite3_stmt* SqliteFloor::Prepare(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(m_db));
    return stmt;
}

void SqliteFloor::Exec(const QString& sql)
{
    char* error = nullptr;
    // SQLite's message is copied before sqlite3_free releases it; "?" stands in when none was
    // given.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("floor: " + text);
    }
}

// Opens its own connection on each call, so the cost of opening is part of the floor just as it is
// on the program's side.
void SqliteFloorCheck(const QString& file, const char* pragma, bool readOnly)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the sample");
    }
    // On a read-only open, closing must not checkpoint the log into the file, so the log left by a
    // crash is still there for the next pair.
    if (readOnly)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr);
    // Passes only when the first row is the text "ok"; with a limit of 1 the check returns at most
    // one error row.
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW
                    && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (!ok)
        throw std::runtime_error("the sample failed the engine's check");
}

// The draw date in ISO form (yyyy-MM-dd), bound as text on the file database.
QByteArray SqliteDate()
{
    return kDrawDate.toString(Qt::ISODate).toUtf8();
}

namespace {

// The same grouping and writing as the file database's calc_sum.
const char kZero[] =
    "UPDATE sumtran SET uamnt = 0, lamnt = 0, tamnt = 0, cuamnt = 0, clamnt = 0, ctamnt = 0"
    " WHERE trandt = ?1";
// Each trans line is counted twice through the 0/1 cross join. Row 0 books amnt1 and amnt2 under
// its digit; row 1 books amnt3 under FLOOR_TODKEY(digit). A line "321" with amnt1 10 and amnt3 5
// adds 10 upper to "321" and 5 tod to "123". cuttrans adds the cut columns. SQLite needs the WHERE
// true to parse an upsert after a SELECT.
const char kBook[] =
    "INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt)"
    " SELECT ?1, x.digit, COALESCE(SUM(x.u), 0), COALESCE(SUM(x.l), 0), COALESCE(SUM(x.t), 0),"
    "        COALESCE(SUM(x.cu), 0), COALESCE(SUM(x.cl), 0), COALESCE(SUM(x.ct), 0)"
    " FROM (SELECT CASE k.n WHEN 0 THEN s.digit ELSE FLOOR_TODKEY(s.digit) END AS digit,"
    "              CASE k.n WHEN 0 THEN s.amnt1 ELSE 0.0 END AS u, CASE k.n WHEN 0 THEN s.amnt2 ELSE 0.0 END AS l,"
    "              CASE k.n WHEN 0 THEN 0.0 ELSE s.amnt3 END AS t, 0.0 AS cu, 0.0 AS cl, 0.0 AS ct"
    "       FROM trans s CROSS JOIN (SELECT 0 AS n UNION ALL SELECT 1) k WHERE s.trandt = ?1"
    "       UNION ALL"
    "       SELECT digit, 0.0, 0.0, 0.0, uamnt, lamnt, tamnt FROM cuttrans WHERE trandt = ?1) x"
    " WHERE true GROUP BY x.digit"
    " ON CONFLICT (trandt, digit) DO UPDATE SET uamnt = excluded.uamnt, lamnt = excluded.lamnt,"
    "   tamnt = excluded.tamnt, cuamnt = excluded.cuamnt, clamnt = excluded.clamnt,"
    "   ctamnt = excluded.ctamnt";

// The digits of a number sorted, the least a tod key can cost.
void FloorTodKey(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Copies at most 16 bytes and sorts them ascending; SQLITE_TRANSIENT makes SQLite copy the
    // result, since key lives on the stack.
    const int size = sqlite3_value_bytes(argv[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    char key[16];
    const int n = std::min(size, int(sizeof key));
    std::memcpy(key, text, size_t(n));
    std::sort(key, key + n);
    sqlite3_result_text(ctx, key, n, SQLITE_TRANSIENT);
}

// Reset first, so the same prepared statement can run on every Run. Every ?1 shares the one
// binding, and SQLITE_STATIC requires date to outlive the step, as m_date does.
void Step(sqlite3* db, sqlite3_stmt* stmt, const QByteArray& date)
{
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, date.constData(), int(date.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(db));
}

}  // namespace

// The function is registered before kBook is prepared, since preparing resolves FLOOR_TODKEY by
// name.
SqliteRebuildFloor::SqliteRebuildFloor(SqliteFloor& floor) : m_floor(floor), m_date(SqliteDate())
{
    sqlite3_create_function(floor.Handle(), "FLOOR_TODKEY", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FloorTodKey,
                            nullptr, nullptr);
    m_zero = floor.Prepare(QString::fromLatin1(kZero));
    m_book = floor.Prepare(QString::fromLatin1(kBook));
}

SqliteRebuildFloor::~SqliteRebuildFloor()
{
    sqlite3_finalize(m_zero);
    sqlite3_finalize(m_book);
}

// Zeroing first leaves digits with no lines this time at zero instead of their old totals; both
// steps commit together.
void SqliteRebuildFloor::Run()
{
    m_floor.Exec(QStringLiteral("BEGIN"));
    Step(m_floor.Handle(), m_zero, m_date);
    Step(m_floor.Handle(), m_book, m_date);
    m_floor.Exec(QStringLiteral("COMMIT"));
}

// Runs the database's own calc_sumtran inside a transaction that reserves its tables, and commits.
void FbRebuildFloor(FbFloor& floor, const QString& trandt)
{
    floor.BeginKeepingTotals();
    floor.Run(QStringLiteral("EXECUTE PROCEDURE calc_sumtran %1").arg(trandt));
    floor.Commit();
}

// ----------------------------------------------------------- Firebird

namespace {

// Collects every message in the status vector, each after the prefix, and always throws.
[[noreturn]] void FbFail(const ISC_STATUS* status, const char* what)
{
    char text[512] = {};
    const ISC_STATUS* p = status;
    std::string message = std::string("floor: ") + what;
    while (fb_interpret(text, sizeof text, &p))
        message += std::string(": ") + text;
    throw std::runtime_error(message);
}

// A zeroed descriptor for at least one variable; the caller owns it and releases it with
// std::free.
XSQLDA* Allocate(int n)
{
    auto* da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(std::max(n, 1))));
    da->version = SQLDA_VERSION1;
    da->sqln = short(std::max(n, 1));
    return da;
}

// One cached statement. buffer holds the output columns at 8-byte aligned offsets, with nulls as
// their indicators; inData keeps each parameter's bytes alive until execute. select is set when
// the statement returns columns.
struct FbPrepared {
    isc_stmt_handle stmt = 0;
    XSQLDA* out = nullptr;
    XSQLDA* in = nullptr;
    std::vector<std::vector<char>> inData;
    std::vector<short> inNulls;
    std::vector<char> buffer;
    std::vector<short> nulls;
    bool select = false;
};

}  // namespace

// prepared caches statements by SQL text. current is the last executed statement, which Fetch,
// RowsAffected and the column readers use.
struct FbFloor::Impl {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QHash<QString, FbPrepared*> prepared;
    FbPrepared* current = nullptr;
    ISC_STATUS_ARRAY status = {};
};

// The parameter block is a version byte, then for each item a tag, a one-byte length and the
// bytes. UTF8 as the character set makes text arrive as UTF-8, as Text and the parameter subtype
// expect.
FbFloor::FbFloor(const Target& target) : d(std::make_unique<Impl>())
{
    std::string dpb;
    dpb += char(isc_dpb_version1);
    const auto add = [&dpb](char item, const QByteArray& value) {
        dpb += item;
        dpb += char(value.size());
        dpb.append(value.constData(), size_t(value.size()));
    };
    add(isc_dpb_user_name, target.user.toUtf8());
    add(isc_dpb_password, target.password.toUtf8());
    add(isc_dpb_lc_ctype, "UTF8");
    const QByteArray path = target.path.toUtf8();
    if (isc_attach_database(d->status, short(path.size()), path.constData(), &d->db, short(dpb.size()), dpb.data()))
        FbFail(d->status, "attach");
}

FbFloor::~FbFloor()
{
    // Statements are dropped and their descriptors freed before the detach; an open transaction is
    // rolled back.
    for (FbPrepared* p : std::as_const(d->prepared)) {
        isc_dsql_free_statement(d->status, &p->stmt, DSQL_drop);
        std::free(p->out);
        std::free(p->in);
        delete p;
    }
    if (d->tr)
        isc_rollback_transaction(d->status, &d->tr);
    isc_detach_database(d->status, &d->db);
}

// A write transaction, read committed with record versions, that waits on lock conflicts.
void FbFloor::Begin()
{
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_wait};
    if (isc_start_transaction(d->status, &d->tr, 1, &d->db, short(sizeof tpb), tpb))
        FbFail(d->status, "start transaction");
}

// A snapshot transaction that reserves its tables at start: TRANS protected for reading, CUTTRANS
// and SUMTRAN protected for writing. Each reservation is the lock kind, the name's length, the
// name and the protection.
void FbFloor::BeginKeepingTotals()
{
    std::string tpb = {char(isc_tpb_version3), char(isc_tpb_write), char(isc_tpb_concurrency), char(isc_tpb_wait)};
    for (const auto& [table, how] : {std::pair{"TRANS", isc_tpb_lock_read}, std::pair{"CUTTRANS", isc_tpb_lock_write},
                                     std::pair{"SUMTRAN", isc_tpb_lock_write}}) {
        tpb += char(how);
        tpb += char(std::strlen(table));
        tpb += table;
        tpb += char(isc_tpb_protected);
    }
    if (isc_start_transaction(d->status, &d->tr, 1, &d->db, short(tpb.size()), tpb.data()))
        FbFail(d->status, "start transaction");
}

// An open cursor is closed before committing; a successful commit clears d->tr, which the
// destructor checks.
void FbFloor::Commit()
{
    if (d->current && d->current->select)
        isc_dsql_free_statement(d->status, &d->current->stmt, DSQL_close);
    d->current = nullptr;
    if (isc_commit_transaction(d->status, &d->tr))
        FbFail(d->status, "commit");
}

// A previous select's cursor is closed before another statement runs. A statement is prepared on
// the first sight of its text and reused afterwards; the reference into the hash creates the empty
// entry that is then filled.
void FbFloor::Run(const QString& sql, const std::vector<Param>& params)
{
    if (d->current && d->current->select)
        isc_dsql_free_statement(d->status, &d->current->stmt, DSQL_close);
    FbPrepared*& p = d->prepared[sql];
    if (!p) {
        p = new FbPrepared;
        if (isc_dsql_allocate_statement(d->status, &d->db, &p->stmt))
            FbFail(d->status, "allocate");
        p->out = Allocate(1);
        const QByteArray text = sql.toUtf8();
        if (isc_dsql_prepare(d->status, &d->tr, &p->stmt, 0, text.constData(), SQL_DIALECT_V6, p->out))
            FbFail(d->status, "prepare");
        // Prepare describes only one output column; when there are more, the descriptor is
        // enlarged and described again.
        if (p->out->sqld > p->out->sqln) {
            const int n = p->out->sqld;
            std::free(p->out);
            p->out = Allocate(n);
            isc_dsql_describe(d->status, &p->stmt, SQL_DIALECT_V6, p->out);
        }
        p->select = p->out->sqld > 0;
        size_t size = 0;
        std::vector<size_t> offsets;
        // Each column starts at the next multiple of 8, and VARCHAR takes 2 more bytes for its
        // length. A VARCHAR(5) then a DOUBLE give offsets 0 and 8, 16 bytes in all. The buffer is
        // never resized afterwards, since sqldata points into it.
        for (int i = 0; i < p->out->sqld; ++i) {
            XSQLVAR& v = p->out->sqlvar[i];
            size = (size + 7) & ~size_t(7);
            offsets.push_back(size);
            size += size_t(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
        }
        p->buffer.assign(std::max<size_t>(size, 1), 0);
        p->nulls.assign(size_t(std::max<int>(p->out->sqld, 1)), 0);
        for (int i = 0; i < p->out->sqld; ++i) {
            p->out->sqlvar[i].sqldata = p->buffer.data() + offsets[size_t(i)];
            p->out->sqlvar[i].sqlind = &p->nulls[size_t(i)];
        }
        p->in = Allocate(1);
        isc_dsql_describe_bind(d->status, &p->stmt, SQL_DIALECT_V6, p->in);
        if (p->in->sqld > p->in->sqln) {
            const int n = p->in->sqld;
            std::free(p->in);
            p->in = Allocate(n);
            isc_dsql_describe_bind(d->status, &p->stmt, SQL_DIALECT_V6, p->in);
        }
        p->inData.resize(size_t(p->in->sqld));
        p->inNulls.assign(size_t(std::max<int>(p->in->sqld, 1)), 0);
    }
    // Parameters are positional and their count must match the statement's markers.
    if (int(params.size()) != p->in->sqld)
        throw std::runtime_error("floor: parameter count");
    for (size_t i = 0; i < params.size(); ++i) {
        XSQLVAR& v = p->in->sqlvar[i];
        std::vector<char>& data = p->inData[i];
        const Param& value = params[i];
        // Indicator 0 means not null. Each parameter is described as the C type it carries, and
        // the server converts it to the column's own type.
        v.sqlind = &p->inNulls[i];
        v.sqlscale = 0;
        switch (value.kind) {
        case Param::Whole:
            data.resize(sizeof(ISC_INT64));
            std::memcpy(data.data(), &value.whole, sizeof(ISC_INT64));
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = sizeof(ISC_INT64);
            break;
        case Param::Real:
            data.resize(sizeof(double));
            std::memcpy(data.data(), &value.real, sizeof(double));
            v.sqltype = SQL_DOUBLE | 1;
            v.sqllen = sizeof(double);
            break;
        case Param::Text: {
            const short length = short(value.text.size());
            // VARCHAR layout: a 2-byte length followed by the bytes.
            data.resize(size_t(length) + 2);
            std::memcpy(data.data(), &length, 2);
            std::memcpy(data.data() + 2, value.text.constData(), size_t(length));
            v.sqltype = SQL_VARYING | 1;
            v.sqllen = length;
            v.sqlsubtype = 4;  // UTF-8
            break;
        }
        }
        v.sqldata = data.data();
    }
    // The input descriptor goes only to statements that have parameters.
    if (isc_dsql_execute(d->status, &d->tr, &p->stmt, SQL_DIALECT_V6, p->in->sqld > 0 ? p->in : nullptr))
        FbFail(d->status, "execute");
    d->current = p;
}

bool FbFloor::Fetch()
{
    // Needs a select run by Run. Code 100 is the end of the cursor, which is then closed and
    // current cleared, so no column may be read after false.
    const ISC_STATUS rc = isc_dsql_fetch(d->status, &d->current->stmt, SQL_DIALECT_V6, d->current->out);
    if (rc == 100) {
        isc_dsql_free_statement(d->status, &d->current->stmt, DSQL_close);
        d->current = nullptr;
        return false;
    }
    if (rc)
        FbFail(d->status, "fetch");
    return true;
}

// Sums the insert, update and delete counts of the last statement run; a select's count is left
// out. An update touching 1,110 rows gives 1110.
qint64 FbFloor::RowsAffected()
{
    static const char items[] = {isc_info_sql_records};
    char buffer[64] = {};
    if (isc_dsql_sql_info(d->status, &d->current->stmt, sizeof items, items, sizeof buffer, buffer))
        FbFail(d->status, "row count");
    qint64 rows = 0;
    // The reply begins with the item byte and a 2-byte length, hence the start 3 bytes in. Then
    // entries of item, 2-byte length and value follow until the end marker.
    if (buffer[0] != isc_info_sql_records)
        return 0;
    // isc_info_req_insert_count, ..._update_count, ..._delete_count, each
    // a length of 2 bytes and a count.
    const char* p = buffer + 3;
    while (*p != isc_info_end) {
        const char item = *p++;
        const short length = short(isc_vax_integer(p, 2));
        p += 2;
        const qint64 count = isc_vax_integer(p, length);
        p += length;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
            rows += count;
    }
    return rows;
}

// The number of output columns of the current statement, which is valid only while one is current.
int FbFloor::Columns() const
{
    return d->current->out->sqld;
}

// Null only if the column allows nulls (the low bit of its type) and its indicator is negative.
bool FbFloor::IsNull(int column) const
{
    const XSQLVAR& v = d->current->out->sqlvar[column];
    return (v.sqltype & 1) && *v.sqlind < 0;
}

// Any type other than CHAR and VARCHAR counts, so a column accepted here may still be one Double
// rejects.
bool FbFloor::IsNumber(int column) const
{
    const int type = d->current->out->sqlvar[column].sqltype & ~1;
    return type != SQL_TEXT && type != SQL_VARYING;
}

// VARCHAR uses its length prefix; CHAR returns all sqllen bytes, trailing padding included.
QString FbFloor::Text(int column) const
{
    const XSQLVAR& v = d->current->out->sqlvar[column];
    if ((v.sqltype & ~1) == SQL_VARYING)
        return QString::fromUtf8(v.sqldata + 2, *reinterpret_cast<const short*>(v.sqldata));
    return QString::fromUtf8(v.sqldata, v.sqllen);
}

double FbFloor::Double(int column) const
{
    const XSQLVAR& v = d->current->out->sqlvar[column];
    // A negative scale turns a stored integer into its decimal value: 12345 with scale -2 gives
    // 123.45. DOUBLE and FLOAT ignore it.
    const double scale = v.sqlscale < 0 ? std::pow(10.0, v.sqlscale) : 1.0;
    switch (v.sqltype & ~1) {
    case SQL_DOUBLE:
        return *reinterpret_cast<const double*>(v.sqldata);
    case SQL_FLOAT:
        return *reinterpret_cast<const float*>(v.sqldata);
    case SQL_SHORT:
        return *reinterpret_cast<const short*>(v.sqldata) * scale;
    case SQL_LONG:
        return *reinterpret_cast<const ISC_LONG*>(v.sqldata) * scale;
    case SQL_INT64:
        return double(*reinterpret_cast<const ISC_INT64*>(v.sqldata)) * scale;
    default:
        throw std::runtime_error("floor: not a number column");
    }
}

// Integer types are returned as stored, without the scale. Others go through Double and round half
// away from zero, so 2.5 gives 3.
qint64 FbFloor::Whole(int column) const
{
    const XSQLVAR& v = d->current->out->sqlvar[column];
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
        return *reinterpret_cast<const short*>(v.sqldata);
    case SQL_LONG:
        return *reinterpret_cast<const ISC_LONG*>(v.sqldata);
    case SQL_INT64:
        return *reinterpret_cast<const ISC_INT64*>(v.sqldata);
    default:
        return qint64(std::llround(Double(column)));
    }
}

}  // namespace bench
