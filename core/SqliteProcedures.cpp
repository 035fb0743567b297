// The executable procedures of the file database. Kept apart from the
// functions and table procedures so that the schema tool, which needs only
// those, does not pull in the data layer.
#include "core/DataAccess.h"
#include "core/Digit.h"
#include "core/NumberTotalsBook.h"
#include "core/SqliteExtensions.h"

#include <QByteArrayList>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <tuple>
#include <vector>

const char* const kCalcSumZeroSql =
    "UPDATE sumtran SET uamnt = 0, lamnt = 0, tamnt = 0, cuamnt = 0, clamnt = 0, ctamnt = 0"
    " WHERE trandt = ?1";
const char* const kCalcSumBookSql =
    "INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt)"
    " SELECT ?1, x.digit, COALESCE(SUM(x.u), 0), COALESCE(SUM(x.l), 0), COALESCE(SUM(x.t), 0),"
    "        COALESCE(SUM(x.cu), 0), COALESCE(SUM(x.cl), 0), COALESCE(SUM(x.ct), 0)"
    " FROM (SELECT CASE k.n WHEN 0 THEN s.digit ELSE TODKEY(s.digit) END AS digit,"
    "              CASE k.n WHEN 0 THEN s.amnt1 ELSE 0.0 END AS u, CASE k.n WHEN 0 THEN s.amnt2 ELSE 0.0 END AS l,"
    "              CASE k.n WHEN 0 THEN 0.0 ELSE s.amnt3 END AS t, 0.0 AS cu, 0.0 AS cl, 0.0 AS ct"
    "       FROM trans s CROSS JOIN (SELECT 0 AS n UNION ALL SELECT 1) k WHERE s.trandt = ?1"
    "       UNION ALL"
    "       SELECT digit, 0.0, 0.0, 0.0, uamnt, lamnt, tamnt FROM cuttrans WHERE trandt = ?1) x"
    " WHERE true GROUP BY x.digit"
    " ON CONFLICT (trandt, digit) DO UPDATE SET uamnt = excluded.uamnt, lamnt = excluded.lamnt,"
    "   tamnt = excluded.tamnt, cuamnt = excluded.cuamnt, clamnt = excluded.clamnt,"
    "   ctamnt = excluded.ctamnt";

namespace {

QString LastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

[[noreturn]] void Fail(const QString& description)
{
    throw DbError(description, QStringLiteral("SQLite"));
}

// The value of one argument expression as written in the statement
// ("DateSerial(2005,01,16)", "'2005-01-16'"), evaluated by SQLite itself.
// Only a single expression is accepted.
QByteArray EvaluateArgument(sqlite3* db, const QString& expression)
{
    const QByteArray sql = "SELECT " + expression.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, &tail) != SQLITE_OK)
        Fail(LastError(db));
    const bool single = QByteArray(tail).trimmed().isEmpty() && sqlite3_column_count(stmt) == 1;
    QByteArray value;
    bool isNull = true;
    if (single && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        value = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        isNull = false;
    }
    sqlite3_finalize(stmt);
    if (!single)
        Fail(QStringLiteral("Invalid procedure argument: %1").arg(expression));
    if (isNull)
        Fail(QStringLiteral("Procedure argument is NULL: %1").arg(expression));
    return value;
}

int ExecBound(sqlite3* db, const char* sql, const QByteArray& date)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        Fail(LastError(db));
    sqlite3_bind_text(stmt, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        Fail(LastError(db));
    return sqlite3_changes(db);
}

void ExecPlain(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString text = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        Fail(text);
    }
}

// One amount as SQLite's SUM takes it: a whole number, a real (any other
// value counts as the real it reads as), or NULL.
struct Amount {
    union {
        double real;
        sqlite3_int64 whole;
    };
    unsigned char type;

    static Amount Of(sqlite3_value* value)
    {
        Amount a;
        a.type = static_cast<unsigned char>(sqlite3_value_numeric_type(value));
        if (a.type == SQLITE_INTEGER)
            a.whole = sqlite3_value_int64(value);
        else if (a.type == SQLITE_NULL)
            a.whole = 0;
        else
            a.real = sqlite3_value_double(value);
        return a;
    }
};

// One column of a group as SQLite's own SUM keeps it: whole numbers
// added exactly until a real one comes, the real sum added in the order
// the values come, NULLs skipped.
struct Sum {
    double real = 0;
    sqlite3_int64 whole = 0;
    sqlite3_int64 count = 0;
    bool approx = false;
    bool overflow = false;

    void AddReal(double x)
    {
        ++count;
        real += x;
        approx = true;
    }
    void Add(const Amount& a)
    {
        if (a.type == SQLITE_NULL)
            return;
        if (a.type != SQLITE_INTEGER) {
            AddReal(a.real);
            return;
        }
        ++count;
        real += double(a.whole);
        if (!approx && !overflow && __builtin_add_overflow(whole, a.whole, &whole))
            approx = overflow = true;
    }
    // COALESCE(SUM(x), 0) as the column stores it: a NaN sum is NULL to
    // SQLite, so it books 0 as well.
    double Stored() const
    {
        if (count == 0)
            return 0;
        const double value = approx ? real : double(whole);
        return std::isnan(value) ? 0 : value;
    }
};

struct Totals {
    Sum u, l, t, cu, cl, ct;
};

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    Prepared(sqlite3* db, const char* sql, const QByteArray& date)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            Fail(LastError(db));
        sqlite3_bind_text(stmt, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    }
    ~Prepared() { sqlite3_finalize(stmt); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
};

// A bet line kept for the grouping: where the slip index puts it, the
// rows it books into, its amounts.
struct Line {
    sqlite3_int64 rowid;
    int cusno, poyno;
    unsigned own, sorted;
    union {
        double real;
        sqlite3_int64 whole;
    } amnt[3];
    unsigned char type[3];

    Amount Amnt(int i) const
    {
        Amount a;
        a.whole = amnt[i].whole;
        a.type = type[i];
        return a;
    }
};

enum class LinesRead { Yes, NotThisWay, NotModelled };

// Whether the engine runs the statement in the one step given: a read done
// here in another way models that step alone.
bool PlanIsOneStep(sqlite3* db, const QByteArray& sql, const char* step)
{
    const QByteArray explain = "EXPLAIN QUERY PLAN " + sql;
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(db, explain.constData(), -1, &plan, nullptr) != SQLITE_OK)
        return false;
    QByteArrayList steps;
    while (sqlite3_step(plan) == SQLITE_ROW)
        steps << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
    return steps == QByteArrayList{step};
}

// The engine's grouping reads the lines through the slip index, one seek
// into the table for each: at a million lines that is most of the
// rebuild. Where that is the way it reads them, they are read here in the
// table's own order, from the first to the last row the draw's index
// entries name, and put in the index's order (customer, slip, row) in
// memory. NotThisWay where the engine would read them otherwise.
template <class Group>
LinesRead ReadLinesByTable(sqlite3* db, const QByteArray& date, std::vector<Line>& lines, Group group)
{
    if (!PlanIsOneStep(db, "SELECT digit, amnt1, amnt2, amnt3 FROM trans WHERE trandt = ?1",
                       "SEARCH trans USING INDEX trans_slip (trandt=?)"))
        return LinesRead::NotThisWay;
    sqlite3_int64 first = 0, last = -1;
    {
        Prepared range(db, "SELECT min(rowid), max(rowid), count(*) FROM trans INDEXED BY trans_slip WHERE trandt = ?1",
                       date);
        if (sqlite3_step(range.stmt) != SQLITE_ROW)
            Fail(LastError(db));
        if (sqlite3_column_type(range.stmt, 0) == SQLITE_NULL)
            return LinesRead::Yes;
        first = sqlite3_column_int64(range.stmt, 0);
        last = sqlite3_column_int64(range.stmt, 1);
        lines.reserve(size_t(sqlite3_column_int64(range.stmt, 2)));
    }
    Prepared read(db,
                  "SELECT rowid, cusno, poyno, digit, amnt1, amnt2, amnt3 FROM trans NOT INDEXED"
                  " WHERE rowid BETWEEN ?2 AND ?3 AND trandt = ?1",
                  date);
    sqlite3_bind_int64(read.stmt, 2, first);
    sqlite3_bind_int64(read.stmt, 3, last);
    const auto slipPart = [&](int column, int& value) {
        if (sqlite3_column_type(read.stmt, column) != SQLITE_INTEGER)
            return false;
        const sqlite3_int64 v = sqlite3_column_int64(read.stmt, column);
        value = int(v);
        return v == value;
    };
    std::string digit, tod;
    int rc;
    while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) {
        Line line;
        line.rowid = sqlite3_column_int64(read.stmt, 0);
        if (!slipPart(1, line.cusno) || !slipPart(2, line.poyno))
            return LinesRead::NotThisWay;
        if (sqlite3_column_type(read.stmt, 3) != SQLITE_TEXT)
            return LinesRead::NotModelled;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 3));
        const int size = sqlite3_column_bytes(read.stmt, 3);
        digit.assign(bytes, size_t(size));
        TodKeyOf(bytes, size, tod);
        line.own = unsigned(group(digit));
        line.sorted = unsigned(group(tod));
        for (int i = 0; i < 3; ++i) {
            const Amount a = Amount::Of(sqlite3_column_value(read.stmt, 4 + i));
            line.amnt[i].whole = a.whole;
            line.type[i] = a.type;
        }
        lines.push_back(line);
    }
    if (rc != SQLITE_DONE)
        Fail(LastError(db));
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return std::tie(a.cusno, a.poyno, a.rowid) < std::tie(b.cusno, b.poyno, b.rowid);
    });
    return LinesRead::Yes;
}

// The grouping of the old statement, done in one read of the lines: every
// group's sums add the same values in the same order, so the totals are
// the same to the last bit. Writes only the rows whose stored totals
// differ, so a rebuild of unchanged books writes nothing. Gives false,
// having written nothing, where the rows hold what the fast way does not
// model (a number that is not text, a sum of whole numbers that
// overflows); the statement then runs as it is.
bool CalcSumInOnePass(sqlite3* db, const QByteArray& date, int& groups)
{
    std::unordered_map<std::string, size_t> index;
    std::vector<Totals> sums;
    std::vector<std::string> keys;
    const auto group = [&](const std::string& key) {
        const auto [it, added] = index.try_emplace(key, sums.size());
        if (added) {
            sums.emplace_back();
            keys.push_back(key);
        }
        return it->second;
    };
    // One line as the statement's grouping met it: its number's row, then
    // its tod key's row, each with zeros in the columns it does not book.
    const auto add = [&](size_t own, size_t sorted, const Amount& a1, const Amount& a2, const Amount& a3) {
        Totals& o = sums[own];
        o.u.Add(a1);
        o.l.Add(a2);
        o.t.AddReal(0.0);
        o.cu.AddReal(0.0);
        o.cl.AddReal(0.0);
        o.ct.AddReal(0.0);
        Totals& t = sums[sorted];
        t.u.AddReal(0.0);
        t.l.AddReal(0.0);
        t.t.Add(a3);
        t.cu.AddReal(0.0);
        t.cl.AddReal(0.0);
        t.ct.AddReal(0.0);
    };

    std::vector<Line> lines;
    switch (ReadLinesByTable(db, date, lines, group)) {
    case LinesRead::Yes:
        for (const Line& line : lines)
            add(line.own, line.sorted, line.Amnt(0), line.Amnt(1), line.Amnt(2));
        break;
    case LinesRead::NotModelled:
        return false;
    case LinesRead::NotThisWay: {
        index.clear();
        sums.clear();
        keys.clear();
        // The same FROM and WHERE as the statement, so the engine reads the
        // lines in the same order.
        Prepared read(db, "SELECT digit, amnt1, amnt2, amnt3 FROM trans WHERE trandt = ?1", date);
        std::string digit, tod;
        int rc;
        while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(read.stmt, 0) != SQLITE_TEXT)
                return false;
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 0));
            const int size = sqlite3_column_bytes(read.stmt, 0);
            digit.assign(bytes, size_t(size));
            TodKeyOf(bytes, size, tod);
            const size_t own = group(digit);
            add(own, group(tod), Amount::Of(sqlite3_column_value(read.stmt, 1)),
                 Amount::Of(sqlite3_column_value(read.stmt, 2)), Amount::Of(sqlite3_column_value(read.stmt, 3)));
        }
        if (rc != SQLITE_DONE)
            Fail(LastError(db));
        break;
    }
    }
    lines = {};
    {
        Prepared rounds(db, "SELECT digit, uamnt, lamnt, tamnt FROM cuttrans WHERE trandt = ?1", date);
        std::string digit;
        int rc;
        while ((rc = sqlite3_step(rounds.stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(rounds.stmt, 0) != SQLITE_TEXT)
                return false;
            digit.assign(reinterpret_cast<const char*>(sqlite3_column_text(rounds.stmt, 0)),
                         size_t(sqlite3_column_bytes(rounds.stmt, 0)));
            Totals& own = sums[group(digit)];
            own.u.AddReal(0.0);
            own.l.AddReal(0.0);
            own.t.AddReal(0.0);
            own.cu.Add(Amount::Of(sqlite3_column_value(rounds.stmt, 1)));
            own.cl.Add(Amount::Of(sqlite3_column_value(rounds.stmt, 2)));
            own.ct.Add(Amount::Of(sqlite3_column_value(rounds.stmt, 3)));
        }
        if (rc != SQLITE_DONE)
            Fail(LastError(db));
    }
    for (const Totals& s : sums) {
        for (const Sum* c : {&s.u, &s.l, &s.t, &s.cu, &s.cl, &s.ct}) {
            if (c->overflow)
                return false;
        }
    }

    // What the rows hold now: a row already right is not written again.
    std::unordered_map<std::string, std::array<double, 6>> stored;
    {
        Prepared rows(db, "SELECT digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt FROM sumtran WHERE trandt = ?1",
                      date);
        int rc;
        while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(rows.stmt, 0) != SQLITE_TEXT)
                return false;
            std::array<double, 6> v{};
            for (int i = 0; i < 6; ++i) {
                if (sqlite3_column_type(rows.stmt, 1 + i) != SQLITE_FLOAT &&
                    sqlite3_column_type(rows.stmt, 1 + i) != SQLITE_INTEGER)
                    return false;
                v[size_t(i)] = sqlite3_column_double(rows.stmt, 1 + i);
            }
            stored.emplace(std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt, 0)),
                                       size_t(sqlite3_column_bytes(rows.stmt, 0))),
                           v);
        }
        if (rc != SQLITE_DONE)
            Fail(LastError(db));
    }

    // Rows no line or round names any more go to 0, as the zeroing did.
    Prepared zero(db,
                  "UPDATE sumtran SET uamnt = 0, lamnt = 0, tamnt = 0, cuamnt = 0, clamnt = 0, ctamnt = 0"
                  " WHERE trandt = ?1 AND digit = ?2",
                  date);
    for (const auto& [digit, v] : stored) {
        if (index.count(digit))
            continue;
        if (std::all_of(v.begin(), v.end(), [](double x) { return SameBits(x, 0.0); }))
            continue;
        sqlite3_bind_text(zero.stmt, 2, digit.data(), int(digit.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(zero.stmt);
        sqlite3_reset(zero.stmt);
        if (rc != SQLITE_DONE)
            Fail(LastError(db));
    }

    // Booked in the grouping's order (by number), so that new rows come in
    // the order the statement inserted them.
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    Prepared book(db,
                  "INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                  " ON CONFLICT (trandt, digit) DO UPDATE SET uamnt = excluded.uamnt, lamnt = excluded.lamnt,"
                  "   tamnt = excluded.tamnt, cuamnt = excluded.cuamnt, clamnt = excluded.clamnt,"
                  "   ctamnt = excluded.ctamnt",
                  date);
    for (const size_t i : order) {
        const Totals& s = sums[i];
        const std::array<double, 6> v{s.u.Stored(), s.l.Stored(), s.t.Stored(),
                                      s.cu.Stored(), s.cl.Stored(), s.ct.Stored()};
        const auto it = stored.find(keys[i]);
        if (it != stored.end() &&
            std::equal(v.begin(), v.end(), it->second.begin(), [](double a, double b) { return SameBits(a, b); }))
            continue;
        sqlite3_bind_text(book.stmt, 2, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
        for (int c = 0; c < 6; ++c)
            sqlite3_bind_double(book.stmt, 3 + c, v[size_t(c)]);
        const int rc = sqlite3_step(book.stmt);
        sqlite3_reset(book.stmt);
        if (rc != SQLITE_DONE)
            Fail(LastError(db));
    }
    groups = int(keys.size());
    return true;
}

// Rebuilds the totals of a draw as the incremental bookkeeping keeps them:
// upper and lower of each number from its bet lines, tod under the TODKEY,
// the laid-off amounts from all rounds. Rows no bet or round names (the
// zero rows of the logon, numbers of an undone round) are set to 0 and kept.
// The engine's grouping (kCalcSumBookSql) keeps the rows of one number in
// the order they come; the one read here adds the same amounts in that same
// order, so the totals are the same to the last bit.
int CalcSum(sqlite3* db, const QByteArray& date)
{
    ExecPlain(db, "SAVEPOINT calc_sum");
    try {
        int booked = 0;
        if (!CalcSumInOnePass(db, date, booked)) {
            ExecBound(db, kCalcSumZeroSql, date);
            booked = ExecBound(db, kCalcSumBookSql, date);
        }
        ExecPlain(db, "RELEASE calc_sum");
        return booked;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO calc_sum; RELEASE calc_sum", nullptr, nullptr, nullptr);
        throw;
    }
}

// The rebook's reading: the number's sums of the lines as the statement
// "SELECT digit, SUM(amnt1), SUM(amnt2), SUM(amnt3) FROM trans WHERE
// trandt = ?1 GROUP BY digit" gives them, in its order.
struct NumberSums {
    std::string digit;
    double upper, lower, tod;  // NULL reads as 0
};

const char* const kRebookSumsSql =
    "SELECT digit, SUM(amnt1), SUM(amnt2), SUM(amnt3) FROM trans WHERE trandt = ?1 GROUP BY digit";

// The engine groups through the number index, a seek into the table for
// each line: most of the rebook's time at a million lines. Where that is
// its way, the lines are read here in the table's own order instead; a
// number's lines come in the same order (the index keeps equal numbers in
// row order), so every sum adds the same values in the same order. False
// where the rows hold what this read does not model.
bool ReadNumberSumsByTable(sqlite3* db, const QByteArray& date, std::vector<NumberSums>& out)
{
    if (!PlanIsOneStep(db, kRebookSumsSql, "SEARCH trans USING INDEX trans_digit (trandt=?)"))
        return false;
    Prepared range(db, "SELECT min(rowid), max(rowid) FROM trans INDEXED BY trans_digit WHERE trandt = ?1", date);
    if (sqlite3_step(range.stmt) != SQLITE_ROW)
        Fail(LastError(db));
    if (sqlite3_column_type(range.stmt, 0) == SQLITE_NULL)
        return true;
    Prepared read(db,
                  "SELECT digit, amnt1, amnt2, amnt3 FROM trans NOT INDEXED"
                  " WHERE rowid BETWEEN ?2 AND ?3 AND trandt = ?1",
                  date);
    sqlite3_bind_int64(read.stmt, 2, sqlite3_column_int64(range.stmt, 0));
    sqlite3_bind_int64(read.stmt, 3, sqlite3_column_int64(range.stmt, 1));
    std::unordered_map<std::string, size_t> index;
    std::vector<std::array<Sum, 3>> sums;
    std::vector<std::string> keys;
    std::string digit;
    int rc;
    while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) {
        if (sqlite3_column_type(read.stmt, 0) != SQLITE_TEXT)
            return false;
        digit.assign(reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 0)),
                     size_t(sqlite3_column_bytes(read.stmt, 0)));
        const auto [it, added] = index.try_emplace(digit, sums.size());
        if (added) {
            sums.emplace_back();
            keys.push_back(digit);
        }
        for (int i = 0; i < 3; ++i)
            sums[it->second][size_t(i)].Add(Amount::Of(sqlite3_column_value(read.stmt, 1 + i)));
    }
    if (rc != SQLITE_DONE)
        Fail(LastError(db));
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        for (const Sum& c : sums[i]) {
            // The statement fails on it; it is left to say so.
            if (c.overflow)
                return false;
        }
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    out.reserve(order.size());
    for (const size_t i : order) {
        // SUM of no value, or of a NaN, is NULL.
        const auto value = [](const Sum& c) {
            const double v = c.count == 0 ? 0 : c.approx ? c.real : double(c.whole);
            return std::isnan(v) ? 0 : v;
        };
        out.push_back({keys[i], value(sums[i][0]), value(sums[i][1]), value(sums[i][2])});
    }
    return true;
}

void ReadNumberSums(sqlite3* db, const QByteArray& date, std::vector<NumberSums>& out)
{
    if (ReadNumberSumsByTable(db, date, out))
        return;
    out.clear();
    Prepared read(db, kRebookSumsSql, date);
    int rc;
    while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) {
        out.push_back({std::string(reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 0)),
                                   size_t(sqlite3_column_bytes(read.stmt, 0))),
                       sqlite3_column_double(read.stmt, 1), sqlite3_column_double(read.stmt, 2),
                       sqlite3_column_double(read.stmt, 3)});
    }
    if (rc != SQLITE_DONE)
        Fail(LastError(db));
}

// The totals of the draw deleted, laid-off amounts and zero rows included,
// and booked anew from the sums of its lines alone, to the last bit as
// booking each number's sums with the statements of a bet line left them:
// each sum read in single precision, upper and lower on the number, tod on
// its sorted digits, added to a row already booked or else its first
// value, rows made in the order first booked. A draw without lines is left
// alone. Returns the numbers read.
int RebookSumTran(sqlite3* db, const QByteArray& date)
{
    std::vector<NumberSums> numbers;
    ReadNumberSums(db, date, numbers);
    if (numbers.empty())
        return 0;
    NumberTotalsBook<std::string> book;
    std::string digit, key;
    for (const NumberSums& n : numbers) {
        // The program's own text of the number, as it was read and written
        // back; bytes are characters for plain ASCII.
        if (std::none_of(n.digit.begin(), n.digit.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; })) {
            digit = n.digit;
            key = digit;
            std::sort(key.begin(), key.end());
        } else {
            QString text = QString::fromUtf8(n.digit.data(), qsizetype(n.digit.size()));
            digit = text.toUtf8().toStdString();
            CDigit().SortDigits(text);
            key = text.toUtf8().toStdString();
        }
        book.Book(digit, key, float(n.upper), float(n.lower), float(n.tod));
    }
    ExecPlain(db, "SAVEPOINT rebook_sumtran");
    try {
        ExecBound(db, "DELETE FROM sumtran WHERE trandt = ?1", date);
        Prepared insert(db, "INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt) VALUES (?1, ?2, ?3, ?4, ?5)",
                        date);
        for (const auto& r : book.Rows()) {
            sqlite3_bind_text(insert.stmt, 2, r.digit.data(), int(r.digit.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert.stmt, 3, r.upper);
            sqlite3_bind_double(insert.stmt, 4, r.lower);
            sqlite3_bind_double(insert.stmt, 5, r.tod);
            const int rc = sqlite3_step(insert.stmt);
            sqlite3_reset(insert.stmt);
            if (rc != SQLITE_DONE)
                Fail(LastError(db));
        }
        ExecPlain(db, "RELEASE rebook_sumtran");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO rebook_sumtran; RELEASE rebook_sumtran", nullptr, nullptr, nullptr);
        throw;
    }
    return int(numbers.size());
}

}  // namespace

int RunSqliteProcedure(sqlite3* db, const QString& name, const QStringList& args)
{
    if (name.compare(QLatin1String("calc_sum"), Qt::CaseInsensitive) == 0) {
        if (args.size() != 1)
            Fail(QStringLiteral("calc_sum expects 1 argument, %1 given").arg(args.size()));
        return CalcSum(db, EvaluateArgument(db, args.first()));
    }
    if (name.compare(QLatin1String("rebook_sumtran"), Qt::CaseInsensitive) == 0) {
        if (args.size() != 1)
            Fail(QStringLiteral("rebook_sumtran expects 1 argument, %1 given").arg(args.size()));
        return RebookSumTran(db, EvaluateArgument(db, args.first()));
    }
    Fail(QStringLiteral("Procedure unknown: %1").arg(name));
}
