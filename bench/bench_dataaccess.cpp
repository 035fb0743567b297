// What one statement costs through the data layer: bet lines stored the
// way the bet entry stores them (the line, then its totals by
// update-then-insert), each statement committed on its own. Against its
// floor: the same statements prepared once on the engine's own client
// (sqlite3 C API; fbclient), values bound, each committed on its own, in
// alternating pairs; each run starts from an empty draw. The lines and
// totals both leave are compared; a difference fails the bench.
//
//   bench_dataaccess [lines] [firebird] [pairs]
#include "bench/support/BenchPairs.h"
#include "tests/support/TestDb.h"

#include "core/App.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Sorting the characters gives numbers with the same digits one key: "312" and "231" both become
// "123".
QString TodKey(QString digit)
{
    std::sort(digit.begin(), digit.end());
    return digit;
}

// statements counts every statement Program sends; inserts counts the new totals rows among them.
struct Counts {
    int statements = 0;
    int inserts = 0;
};

// Adds to the number's totals; a new number gets its row.
void Book(Counts& n, const QString& column, const QString& digit, double amount)
{
    // The amount is written into the SQL with two decimals and the number quoted, so each
    // statement is parsed anew.
    const QString update = QStringLiteral("update sumtran set %1=%1+%2 where trandt=%3 and digit='%4'")
                               .arg(column, QString::asprintf("%0.2f", amount), theApp.m_strTrandt, digit);
    ++n.statements;
    // A result of zero is taken to mean no totals row exists yet for the draw and number, and the
    // insert creates it.
    if (theApp.ExecuteSQL(update) == 0) {
        ++n.statements;
        ++n.inserts;
        theApp.ExecuteSQL(QStringLiteral("insert into sumtran(trandt,digit,%1) values(%2,'%3',%4)")
                              .arg(column, theApp.m_strTrandt, digit, QString::asprintf("%0.2f", amount)));
    }
}

// One line as both store it.
struct Line {
    QString digit;
    double upper;
    double tod;
};

// Seeded with a fixed value, so every call yields the same lines and both stores get identical
// input.
std::vector<Line> Lines(int lines)
{
    QRandomGenerator random(2005);
    std::vector<Line> out;
    for (int i = 1; i <= lines; ++i) {
        Line l;
        // Three digits with leading zeros: 7 becomes "007". upper runs from 10 to 200 in tens; tod
        // is 0, 5, 10 or 15.
        l.digit = QString::asprintf("%03u", random.bounded(1000u));
        l.upper = 10 * (1 + random.bounded(20));
        l.tod = 5 * random.bounded(4);
        out.push_back(l);
    }
    return out;
}

Counts Program(const std::vector<Line>& lines)
{
    Counts n;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // Each line is its own statement; sqorder is the position plus one, and amnt2 is always 0.
        theApp.ExecuteSQL(
            QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                           "values(%1,'BENCH',1,%2,'%3',%4,0,%5,0,1)")
                .arg(theApp.m_strTrandt)
                .arg(i + 1)
                .arg(l.digit, QString::asprintf("%0.2f", l.upper), QString::asprintf("%0.2f", l.tod)));
        ++n.statements;
        Book(n, QStringLiteral("uamnt"), l.digit, l.upper);
        // A zero tod books nothing under the tod key.
        if (l.tod > 0)
            Book(n, QStringLiteral("tamnt"), TodKey(l.digit), l.tod);
    }
    return n;
}

// Throws with the engine's message on any result but SQLITE_DONE; on success the statement is
// reset for its next run.
void SqliteStep(sqlite3* db, sqlite3_stmt* stmt)
{
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(db));
    sqlite3_reset(stmt);
}

// The same statements on the C API, each its own transaction.
class SqliteStore {
public:
    explicit SqliteStore(const bench::Target& target) : m_floor(target), m_date(bench::SqliteDate())
    {
        // FULL synchronous makes each statement's own commit wait for its sync to disk.
        m_floor.Exec(QStringLiteral("PRAGMA synchronous=FULL"));
        m_line =
            m_floor.Prepare(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,"
                                           "flag,poyno) values(?1,'BENCH',1,?2,?3,?4,0,?5,0,1)"));
        for (int c = 0; c < 2; ++c) {
            const QString column = c == 0 ? QStringLiteral("uamnt") : QStringLiteral("tamnt");
            m_update[c] =
                m_floor.Prepare(QStringLiteral("update sumtran set %1=%1+?3 where trandt=?1 and digit=?2").arg(column));
            m_insert[c] =
                m_floor.Prepare(QStringLiteral("insert into sumtran(trandt,digit,%1) values(?1,?2,?3)").arg(column));
        }
    }
    ~SqliteStore()
    {
        sqlite3_finalize(m_line);
        for (int c = 0; c < 2; ++c) {
            sqlite3_finalize(m_update[c]);
            sqlite3_finalize(m_insert[c]);
        }
    }
    void Run(const std::vector<Line>& lines)
    {
        sqlite3* db = m_floor.Handle();
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const QByteArray digit = l.digit.toUtf8();
            // SQLITE_STATIC is enough here: m_date lives with the store, and digit until the end
            // of the iteration, past the step.
            sqlite3_bind_text(m_line, 1, m_date.constData(), int(m_date.size()), SQLITE_STATIC);
            sqlite3_bind_int(m_line, 2, int(i + 1));
            sqlite3_bind_text(m_line, 3, digit.constData(), int(digit.size()), SQLITE_STATIC);
            sqlite3_bind_double(m_line, 4, l.upper);
            sqlite3_bind_double(m_line, 5, l.tod);
            SqliteStep(db, m_line);
            // No BEGIN is issued, so each statement commits on its own, as in Program.
            Book(0, digit, l.upper);
            if (l.tod > 0)
                Book(1, TodKey(l.digit).toUtf8(), l.tod);
        }
    }

private:
    void Book(int c, const QByteArray& digit, double amount)
    {
        sqlite3* db = m_floor.Handle();
        for (sqlite3_stmt* stmt : {m_update[c], m_insert[c]}) {
            sqlite3_bind_text(stmt, 1, m_date.constData(), int(m_date.size()), SQLITE_STATIC);
            // SQLITE_TRANSIENT copies the digit, so the binding does not rely on the caller's
            // buffer outliving the step.
            sqlite3_bind_text(stmt, 2, digit.constData(), int(digit.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(stmt, 3, amount);
            SqliteStep(db, stmt);
            // The update found a row, so the insert is skipped; otherwise the loop runs the insert
            // with the same bindings.
            if (sqlite3_changes(db) > 0)
                return;
        }
    }
    bench::SqliteFloor m_floor;
    QByteArray m_date;
    sqlite3_stmt* m_line = nullptr;
    sqlite3_stmt* m_update[2] = {};
    sqlite3_stmt* m_insert[2] = {};
};

void FirebirdStore(bench::FbFloor& floor, const std::vector<Line>& lines)
{
    using P = bench::FbFloor::Param;
    const QString d = theApp.m_strTrandt;
    const QString line = QStringLiteral(
                             "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                             "values(%1,'BENCH',1,?,?,?,0,?,0,1)")
                             .arg(d);
    // Each statement is its own transaction, and the update commits before any insert is tried.
    const auto book = [&](const QString& column, const QString& digit, double amount) {
        floor.Begin();
        floor.Run(QStringLiteral("update sumtran set %1=%1+? where trandt=%2 and digit=?").arg(column, d),
                  {P::Of(amount), P::Of(digit.toUtf8())});
        // The count is read before Commit, while it still refers to the update.
        const bool found = floor.RowsAffected() > 0;
        floor.Commit();
        if (found)
            return;
        floor.Begin();
        floor.Run(QStringLiteral("insert into sumtran(trandt,digit,%1) values(%2,?,?)").arg(column, d),
                  {P::Of(digit.toUtf8()), P::Of(amount)});
        floor.Commit();
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        floor.Begin();
        // Values follow the placeholders: sqorder, digit, amnt1, amnt3.
        floor.Run(line, {P::Of(qint64(i + 1)), P::Of(l.digit.toUtf8()), P::Of(l.upper), P::Of(l.tod)});
        floor.Commit();
        book(QStringLiteral("uamnt"), l.digit, l.upper);
        if (l.tod > 0)
            book(QStringLiteral("tamnt"), TodKey(l.digit), l.tod);
    }
}

// A digest of the draw's lines in sqorder order and totals in number order, so equal contents give
// equal strings whatever the insertion order.
QString Stored()
{
    bench::Digest digest;
    Recordset rs;
    rs.Open(QStringLiteral("select sqorder,digit,amnt1,amnt3 from trans where trandt=%1 order by sqorder")
                .arg(theApp.m_strTrandt),
            g_pConnection);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        digest.Add(qint64(GetFieldLong(rs, 0)));
        digest.Add(GetFieldString(rs, 1));
        digest.Add(GetFieldDouble(rs, 2));
        digest.Add(GetFieldDouble(rs, 3));
        digest.EndRow();
    }
    rs.Close();
    rs.Open(
        QStringLiteral("select digit,uamnt,tamnt from sumtran where trandt=%1 order by digit").arg(theApp.m_strTrandt),
        g_pConnection);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        digest.Add(GetFieldString(rs, 0));
        digest.Add(GetFieldDouble(rs, 1));
        digest.Add(GetFieldDouble(rs, 2));
        digest.EndRow();
    }
    return digest.ToString();
}

// Both tables lose this draw's rows, so each run starts from an empty draw.
void Reset()
{
    theApp.ExecuteSQL(QStringLiteral("delete from trans where trandt=%1").arg(theApp.m_strTrandt));
    theApp.ExecuteSQL(QStringLiteral("delete from sumtran where trandt=%1").arg(theApp.m_strTrandt));
}

void Run(TestDb::Engine engine, int count, int pairs)
{
    const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
    auto db = TestDb::Create(engine);
    db->UseAsAppDatabase(bench::kDrawDate);
    const std::vector<Line> lines = Lines(count);
    QElapsedTimer timer;
    timer.start();
    theApp.OpenConnection();
    // The open time covers only the connection; the lines are generated before the timer starts.
    const qint64 openMs = timer.elapsed();
    Reset();
    timer.restart();
    const Counts n = Program(lines);
    const qint64 totalMs = timer.elapsed();
    // The program's result is kept before the floor runs, so a floor that stores anything else
    // fails the bench below.
    const QString programRows = Stored();

    std::function<void()> floor;
    std::unique_ptr<SqliteStore> sqlite;
    std::unique_ptr<bench::FbFloor> firebird;
    if (engine == TestDb::Sqlite) {
        sqlite = std::make_unique<SqliteStore>(bench::TargetOf(*db));
        floor = [&] { sqlite->Run(lines); };
    } else {
        firebird = std::make_unique<bench::FbFloor>(bench::TargetOf(*db));
        floor = [&] { FirebirdStore(*firebird, lines); };
    }
    Reset();
    // Runs once on an empty draw to check its result before any timing.
    floor();
    bench::RequireSame(QStringLiteral("%1 %2 lines stored").arg(name).arg(count), programRows, Stored());
    const bench::Ratio r = bench::Pairs(
        pairs, [&] { Program(lines); }, floor, Reset);
    theApp.CloseConnection();

    std::printf("%s: %d lines, %d statements (%d inserts of new totals)\n", name, count, n.statements, n.inserts);
    std::printf("  open %lld ms; total %lld ms; %.3f ms per line; %.3f ms per statement\n", (long long)openMs,
                (long long)totalMs, double(totalMs) / count, double(totalMs) / n.statements);
    bench::Report(QStringLiteral("%1 statements one by one, %2 lines").arg(name).arg(count), r, 1.25);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int lines = 2000;
    int pairs = 5;
    bool firebird = false;
    bool counted = false;
    // "firebird" adds a Firebird run after SQLite; the first positive number sets the lines, later
    // ones the pairs; other arguments are ignored.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("firebird"))
            firebird = true;
        else if (args.at(i).toInt() > 0 && !counted) {
            lines = args.at(i).toInt();
            counted = true;
        } else if (args.at(i).toInt() > 0)
            pairs = std::max(5, args.at(i).toInt());
    }
    try {
        Run(TestDb::Sqlite, lines, pairs);
        if (firebird)
            Run(TestDb::Firebird, lines, pairs);
    } catch (const DbError& e) {
        std::fprintf(stderr, "bench_dataaccess: database error: %s\n", qPrintable(e.Description()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_dataaccess: %s\n", e.what());
        return 1;
    }
    return 0;
}
