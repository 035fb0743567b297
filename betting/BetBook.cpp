/*
 * Writes the bet lines of one draw to trans and keeps the draw's per-number totals in sumtran in
 * step with them. A line's upper and lower amounts are booked on its own number and its tod amount
 * on the number's tod key. Each write runs through InTransaction, which hands the body to
 * RunInTransaction with this book's retry limits and turns a conflict that outlasted them into an
 * operator message. Statements are prepared lazily, one per StatementId, with the draw literal
 * spliced in for %s. Corrections and removals first read the line under a lock, then book the
 * negative of its old amounts before any new ones, with all bookings sorted by number.
 */
#include "betting/BetBook.h"

#include "core/DataAccess.h"
#include "core/RowBatch.h"
#include "core/Digit.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
// Index of each statement text in the book's prepared statements.
enum StatementId {
    StInsertTrans,
    StUpdateTrans,
    StDeleteTrans,
    // Each Add id is directly followed by its Insert id, because AddAmounts prepares the insert
    // under which + 1; reordering a pair would make one id serve two statement texts.
    StAddAll,
    StInsertAll,
    StAddUpperLower,
    StInsertUpperLower,
    StAddTod,
    StInsertTod,
    StClosed,
    StMaxSqorder,
};

// Replaces every "%s" with the draw literal. The date is written into the text rather than bound,
// so each statement text is fixed for this book's draw. Any QString::arg filling of %1 and %2
// happens before this call, and arg leaves "%s" untouched.
QString Trandt(const QString& sql, const QString& literal)
{
    QString text = sql;
    return text.replace(QLatin1String("%s"), literal);
}

}  // namespace

BetBook::BetBook(Connection& connection, const QString& trandtLiteral, const QString& oprno)
    : m_connection(connection), m_trandt(trandtLiteral), m_oprno(oprno)
{
}

BetBook::~BetBook() = default;

// The key CDigit::SortDigits makes of the number. Plan books upper, lower and tod on one row only
// when the number equals its key.
QString BetBook::TodKey(const QString& digit)
{
    QString key = digit;
    CDigit().SortDigits(key);
    return key;
}

// Rounds half away from zero to two decimals; for example, 0.125 becomes 12.5, then 13, then 0.13.
double BetBook::Cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// Runs before anything is written. Every amount must be finite and non-negative, and at most
// kMaxAmount once rounded to cents. A NaN or a magnitude of 1e12 or more is printed with 'g' so
// the message stays short.
void BetBook::CheckAmounts(const BetAmounts& amounts)
{
    for (const double amount : {amounts.upper, amounts.lower, amounts.tod})
        if (!std::isfinite(amount) || amount < 0 || Cents(amount) > kMaxAmount)
            throw DbError(QStringLiteral("จำนวนเงิน %1 บันทึกไม่ได้ จำนวนเงินต้องเป็นตัวเลขตั้งแต่ 0 ถึง 9,999,999.99 บาท\n"
                                         "รายการนี้ยังไม่ได้บันทึก")
                              .arg(std::fabs(amount) < 1e12 ? QString::number(amount, 'f', 2)
                                                            : QString::number(amount, 'g', 6)),
                          QStringLiteral("บันทึกไม่สำเร็จ"));
}

// The first call for an id prepares the text. Later calls reuse that Statement and ignore `sql`,
// so an id must always come with the same text.
Statement& BetBook::Prepared(int which, const QString& sql)
{
    if (!m_statements[which])
        m_statements[which] = std::make_unique<Statement>(m_connection, Trandt(sql, m_trandt));
    return *m_statements[which];
}

// Returns Execute's result, which callers treat as the number of rows the statement touched.
int BetBook::Run(int which, const QString& sql, const QVariantList& params)
{
    return Prepared(which, sql).Execute(params);
}

// Tells the operator which wait ran out. If a rebuild, cut or batch holds the draw's totals, the
// reason is TablesHeld; otherwise another computer was writing the same number, and the reason is
// Conflict.
DbError BetBook::BusyError(const DbError& last)
{
    // The cause is known: the engine's own words would tell the operator
    // nothing more.
    if (last.AreTablesHeld())
        return DbError(QStringLiteral("เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ (คำนวณยอดใหม่ ตัดส่ง หรือประมวลผลรายการซื้อ) "
                                      "นานเกินรอ รายการนี้ยังไม่ได้บันทึก\n"
                                      "กรุณารอให้เครื่องนั้นทำเสร็จแล้วบันทึกรายการนี้ใหม่อีกครั้ง"),
                       QStringLiteral("บันทึกไม่สำเร็จ"), DbError::Reason::TablesHeld);
    return DbError(QStringLiteral("เครื่องอื่นกำลังบันทึกตัวเลขเดียวกันอยู่ รายการนี้ยังไม่ได้บันทึก\n"
                                  "กรุณาบันทึกรายการนี้ใหม่อีกครั้ง"),
                   QStringLiteral("บันทึกไม่สำเร็จ"), DbError::Reason::Conflict);
}

ConflictRetry BetBook::Retry()
{
    return {kFirstPauseMs, kLongestPauseMs, kConflictWaitMs, kLockWaitMs, {}};
}

void BetBook::SetWaiting(std::function<void(const DbError&, qint64)> waiting)
{
    m_waiting = std::move(waiting);
}

// RunInTransaction may run `body` more than once, so every body passed here resets its own results
// at the start. Errors that are not conflicts pass through unchanged.
void BetBook::InTransaction(const std::function<void()>& body)
{
    ConflictRetry retry = Retry();
    retry.waiting = m_waiting;
    try {
        RunInTransaction(m_connection, body, retry);
    } catch (const DbError& e) {
        // A conflict that comes out has outlasted every try.
        if (e.IsConflict())
            throw BusyError(e);
        throw;
    }
}

// An empty result, or a count of zero, means betting is still open.
bool BetBook::IsBettingClosed()
{
    Recordset rs;
    rs.Open(Trandt(QStringLiteral("SELECT COUNT(*) FROM TCLOSED WHERE TRANDT=%s AND CLOSED='Y'"), m_trandt),
            &m_connection);
    const bool closed = !rs.IsEOF() && rs.Field(0).value.toLongLong() > 0;
    rs.Close();
    return closed;
}

QString BetBook::ClosedMessage()
{
    return QStringLiteral("ปิดรับข้อมูลแล้ว");
}

int BetBook::NextSqorder()
{
    Recordset rs;
    rs.Open(Trandt(QStringLiteral("Select max(sqorder) From trans where trandt = %s and oprno = ?"), m_trandt),
            {m_oprno}, &m_connection);
    int next = 0;
    if (!rs.IsEOF())
        next = rs.Field(0).value.toInt() + 1;
    rs.Close();
    return next;
}

// Tries the update first and inserts only when the update touched no row and `insert` is set. A
// subtraction, where insert is false, therefore never creates a row. The parameters are the values
// followed by the digit, matching the update's placeholders.
void BetBook::AddAmounts(const QString& digit, const QString& columns, const QVariantList& values, bool insert)
{
    // The update names its columns in the order of the insert.
    QVariantList params = values;
    params << digit;
    int which;
    QString update;
    if (columns == QLatin1String("uamnt,lamnt,tamnt")) {
        which = StAddAll;
        update = QStringLiteral(
            "update sumtran set uamnt=uamnt + (?) ,lamnt=lamnt + (?) ,tamnt=tamnt + (?) where trandt=%s and digit=?");
    } else if (columns == QLatin1String("uamnt,lamnt")) {
        which = StAddUpperLower;
        update = QStringLiteral("update sumtran set uamnt=uamnt + (?) ,lamnt=lamnt + (?) where trandt=%s and digit=?");
    } else {
        which = StAddTod;
        update = QStringLiteral("update sumtran set tamnt=tamnt + (?) where trandt=%s and digit=?");
    }
    if (Run(which, update, params) > 0 || !insert)
        return;
    // One mark per value: for "uamnt,lamnt" this gives values(%s,?,?,?), with the digit bound
    // first.
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    // The insert's text depends only on `columns`, so which + 1 is always prepared with the same
    // text.
    try {
        Run(which + 1,
            QStringLiteral("Insert Into SumTran(trandt,digit,%1) values(%s,?,%2)").arg(columns, marks.join(',')),
            QVariantList{digit} + values);
    } catch (const DbError& e) {
        // Another computer created the row between our update and insert:
        // the whole line is run again and then finds it.
        if (e.IsDuplicate())
            throw DbError(e.Description(), e.ErrorMessage(), DbError::Reason::Conflict);
        throw;
    }
}

// Appends one booking when the number is its own tod key and two otherwise: upper and lower on the
// number, tod on the key. A subtraction plan never inserts.
void BetBook::Plan(std::vector<Booking>& plan, const QString& digit, const BetAmounts& a, bool subtractOnly)
{
    const QString key = TodKey(digit);
    const bool insert = !subtractOnly;
    if (key == digit) {
        plan.push_back({digit, QStringLiteral("uamnt,lamnt,tamnt"), {a.upper, a.lower, a.tod}, insert});
    } else {
        plan.push_back({digit, QStringLiteral("uamnt,lamnt"), {a.upper, a.lower}, insert});
        plan.push_back({key, QStringLiteral("tamnt"), {a.tod}, insert});
    }
}

// Sorting by number makes every transaction update sumtran rows in the same order. Because the
// sort is stable, a subtraction planned before an addition on the same row is still run first.
void BetBook::BookInOrder(std::vector<Booking> plan)
{
    // Stable: the statements of one row keep the order they were planned in.
    std::stable_sort(plan.begin(), plan.end(), [](const Booking& a, const Booking& b) { return a.row < b.row; });
    for (const Booking& b : plan)
        AddAmounts(b.row, b.columns, b.values, b.insert);
}

void BetBook::BookTotals(const QString& digit, const BetAmounts& a, bool subtractOnly)
{
    std::vector<Booking> plan;
    Plan(plan, digit, a, subtractOnly);
    BookInOrder(std::move(plan));
}

// Merges a batch's totals per sumtran row. QMap iterates its keys in ascending order, so rows are
// taken in the same order BookInOrder uses. Each entry creates its number's row even when upper
// and lower are zero.
void BetBook::BookTotals(const QMap<QString, BetAmounts>& totals)
{
    // Upper and lower go to the number, tod to its tod key.
    QMap<QString, BetAmounts> rows;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        BetAmounts& row = rows[it.key()];
        row.upper += it->upper;
        row.lower += it->lower;
        rows[TodKey(it.key())].tod += it->tod;
    }
    // The numbers of this draw that already have totals, in one query.
    QSet<QString> known;
    Recordset rs;
    rs.Open(Trandt(QStringLiteral("select digit from sumtran where trandt=%s"), m_trandt), &m_connection);
    while (!rs.IsEOF()) {
        // Trimmed so that stored digits compare equal to the map's keys.
        known.insert(GetFieldString(rs, 0).trimmed());
        rs.MoveNext();
    }
    rs.Close();
    // New numbers' rows go in many to a statement: a round trip per number
    // would cost seconds for a large batch on a server.
    RowBatch fresh(m_connection, QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt,tamnt)"),
                   Trandt(QStringLiteral("%s,CAST(? AS VARCHAR(5)),CAST(? AS DOUBLE PRECISION),"
                                         "CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION)"),
                          m_trandt));
    try {
        // In the order of the numbers, as every booking takes its rows: the
        // new rows held so far go in before the next update.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (known.contains(it.key())) {
                // Held inserts go in before this update, so statements still follow number order.
                // The update inserts the row if it has vanished since the select.
                fresh.Flush();
                AddAmounts(it.key(), QStringLiteral("uamnt,lamnt,tamnt"), {it->upper, it->lower, it->tod}, true);
            } else {
                fresh.Add({it.key(), it->upper, it->lower, it->tod});
            }
        }
        fresh.Flush();
    } catch (const DbError& e) {
        // Another computer created one of the rows meanwhile.
        if (e.IsDuplicate())
            throw DbError(e.Description(), e.ErrorMessage(), DbError::Reason::Conflict);
        throw;
    }
}

namespace {
// Whole amounts are rounded to the nearest integer, away from zero on a half (2.5 becomes 3);
// other amounts are rounded to cents.
QVariant Amount(double value, bool whole)
{
    if (whole)
        return QVariant(qint64(std::llround(value)));
    return QVariant(BetBook::Cents(value));
}

// The amounts as the trans row keeps them, so the totals book exactly what was stored.
BetAmounts Stored(const BetAmounts& a, bool whole)
{
    return {Amount(a.upper, whole).toDouble(), Amount(a.lower, whole).toDouble(), Amount(a.tod, whole).toDouble()};
}
}  // namespace

// An insert that reports anything but one row gives nullopt, and the caller then books no totals.
std::optional<BetAmounts> BetBook::AddRow(const BetLine& line, bool wholeAmounts)
{
    CheckAmounts(line.amounts);
    const int rows = Run(
        StInsertTrans,
        QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,"
                       "poyno) Values(%s,?,?,?,?,?,?,?,?,?)"),
        {m_oprno, line.key.cusno, line.key.sqorder, line.digit, Amount(line.amounts.upper, wholeAmounts),
         Amount(line.amounts.lower, wholeAmounts), Amount(line.amounts.tod, wholeAmounts), line.flag, line.key.poyno});
    if (rows != 1)
        return std::nullopt;
    return Stored(line.amounts, wholeAmounts);
}

// Checks and converts amounts as AddRow does, but queues the row in a RowBatch made on first use.
// WriteHeldRows sends the queue to the database. The returned stored amounts let the caller total
// the batch, for example with BookTotals on a map.
BetAmounts BetBook::HoldRow(const BetLine& line, bool wholeAmounts)
{
    CheckAmounts(line.amounts);
    if (!m_held)
        m_held = std::make_unique<RowBatch>(
            m_connection,
            QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno)"),
            Trandt(QStringLiteral("%s,CAST(? AS VARCHAR(64)),CAST(? AS INTEGER),CAST(? AS INTEGER),"
                                  "CAST(? AS VARCHAR(5)),CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION),"
                                  "CAST(? AS DOUBLE PRECISION),CAST(? AS INTEGER),CAST(? AS INTEGER)"),
                   m_trandt));
    m_held->Add({m_oprno, line.key.cusno, line.key.sqorder, line.digit, Amount(line.amounts.upper, wholeAmounts),
                 Amount(line.amounts.lower, wholeAmounts), Amount(line.amounts.tod, wholeAmounts), line.flag,
                 line.key.poyno});
    return Stored(line.amounts, wholeAmounts);
}

void BetBook::WriteHeldRows()
{
    if (m_held)
        m_held->Flush();
}

// Releases the batch; the next HoldRow starts a new one.
void BetBook::DropHeldRows()
{
    m_held.reset();
}

void BetBook::Add(const BetLine& line, bool wholeAmounts)
{
    // Rejects bad amounts before a transaction is started.
    CheckAmounts(line.amounts);
    InTransaction([&] {
        // Totals only for a row that is really there.
        if (const std::optional<BetAmounts> stored = AddRow(line, wholeAmounts))
            BookTotals(line.digit, *stored);
    });
}

// `condition` is appended after the draw filter. With `locked`, the select comes from
// LockingSelect for this connection's engine, so the rows are read under a lock.
std::vector<BetLine> BetBook::Lines(const QString& condition, const QVariantList& params, bool locked)
{
    const QString columns = QStringLiteral("oprno,cusno,poyno,sqorder,digit,amnt1,amnt2,amnt3,flag");
    const QString where = QStringLiteral("trandt=%s and ") + condition;
    Recordset rs;
    rs.Open(Trandt(locked ? LockingSelect(columns, QStringLiteral("trans"), where, m_connection.Kind())
                          : QStringLiteral("select %1 from trans where %2").arg(columns, where),
                   m_trandt),
            params, &m_connection);
    std::vector<BetLine> lines;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        BetLine line;
        line.key = {GetFieldString(rs, 0), GetFieldLong(rs, 1), GetFieldLong(rs, 2), GetFieldLong(rs, 3)};
        line.digit = GetFieldString(rs, 4).trimmed();
        line.amounts = {GetFieldDouble(rs, 5), GetFieldDouble(rs, 6), GetFieldDouble(rs, 7)};
        line.flag = GetFieldLong(rs, 8);
        lines.push_back(line);
    }
    return lines;
}

std::optional<BetLine> BetBook::Line(const BetLineKey& key, bool locked)
{
    const std::vector<BetLine> lines = Lines(QStringLiteral("oprno=? and sqorder=? and cusno=? and poyno=?"),
                                             {key.oprno, key.sqorder, key.cusno, key.poyno}, locked);
    if (lines.empty())
        return std::nullopt;
    return lines.front();
}

std::optional<BetLine> BetBook::Find(const BetLineKey& key)
{
    return Line(key, false);
}

std::vector<BetLine> BetBook::LockLinesOfComputer()
{
    std::vector<BetLine> lines = Lines(QStringLiteral("oprno=?"), {m_oprno}, true);
    // Sorted here because the select carries no order clause.
    std::sort(lines.begin(), lines.end(),
              [](const BetLine& a, const BetLine& b) { return a.key.sqorder < b.key.sqorder; });
    return lines;
}

// Returns the number given to the line, as read inside the last run of the transaction.
int BetBook::AddNumbered(const BetLine& line, bool wholeAmounts)
{
    CheckAmounts(line.amounts);
    BetLine numbered = line;
    InTransaction([&] {
        // Another window's line waits here until this one is committed, and
        // then reads its number.
        Lines(QStringLiteral("oprno=? and sqorder=(select max(sqorder) from trans where trandt=%s and oprno=?)"),
              {m_oprno, m_oprno}, true);
        numbered.key.sqorder = NextSqorder();
        if (const std::optional<BetAmounts> stored = AddRow(numbered, wholeAmounts))
            BookTotals(numbered.digit, *stored);
    });
    return numbered.key.sqorder;
}

bool BetBook::Update(const BetLine& line)
{
    BetLine storedNow;
    return Correct(line, nullptr, storedNow) == Correction::Stored;
}

BetBook::Correction BetBook::Update(const BetLine& line, const BetLine& loaded, BetLine& storedNow)
{
    return Correct(line, &loaded, storedNow);
}

// Gives Gone when the line is not found or the update touches no row. Gives ChangedMeanwhile, with
// the current row in storedNow, when `loaded` is given and the row no longer matches it. Gives
// Stored otherwise. Without `loaded`, no comparison is made. Amounts are always stored in cents,
// never as whole numbers.
BetBook::Correction BetBook::Correct(const BetLine& line, const BetLine* loaded, BetLine& storedNow)
{
    CheckAmounts(line.amounts);
    Correction end = Correction::Gone;
    const BetAmounts stored = Stored(line.amounts, false);
    // Compares at cents, so differences below half a cent do not count as a change.
    const auto same = [](const BetAmounts& a, const BetAmounts& b) {
        return Cents(a.upper) == Cents(b.upper) && Cents(a.lower) == Cents(b.lower) && Cents(a.tod) == Cents(b.tod);
    };
    InTransaction([&] {
        end = Correction::Gone;
        const std::optional<BetLine> old = Line(line.key, true);
        if (!old) {
            // Moved by another computer to another slip or customer: the
            // same row, under the computer's own number.
            if (loaded) {
                // Only an unambiguous match on the computer's own number counts as the same line.
                const std::vector<BetLine> moved = Lines(QStringLiteral("oprno=? and sqorder=?"),
                                                         {line.key.oprno, line.key.sqorder}, true);
                if (moved.size() == 1) {
                    storedNow = moved.front();
                    end = Correction::ChangedMeanwhile;
                }
            }
            return;
        }
        // Read under the lock: another computer's correction has either
        // ended before it or waits for this transaction. The whole line
        // counts: its number, amounts and digit place.
        if (loaded
            && (old->digit != loaded->digit || !same(old->amounts, loaded->amounts) || old->flag != loaded->flag)) {
            storedNow = *old;
            end = Correction::ChangedMeanwhile;
            return;
        }
        const int rows =
            Run(StUpdateTrans,
                QStringLiteral("Update Trans Set digit = ?, amnt1 = ?, amnt2 = ?, amnt3 = ?, flag = ? "
                               "Where trandt = %s and oprno = ? and sqorder = ? and cusno = ? and poyno = ?"),
                {line.digit, stored.upper, stored.lower, stored.tod, line.flag, line.key.oprno, line.key.sqorder,
                 line.key.cusno, line.key.poyno});
        if (rows != 1)
            return;
        end = Correction::Stored;
        // The line's former amounts leave the number they were booked on.
        std::vector<Booking> plan;
        // For a line changed from 10 to 15 on the same number, the plan books -10 and then +15 on
        // that row; the subtraction never creates a row.
        Plan(plan, old->digit, {-old->amounts.upper, -old->amounts.lower, -old->amounts.tod}, true);
        Plan(plan, line.digit, stored, false);
        BookInOrder(std::move(plan));
    });
    return end;
}

bool BetBook::Remove(const BetLineKey& key)
{
    bool removed = false;
    InTransaction([&] {
        removed = false;
        const std::optional<BetLine> old = Line(key, true);
        if (!old)
            return;
        // Totals are subtracted only when the delete removed exactly one row.
        if (Delete(key) != 1)
            return;
        removed = true;
        BookTotals(old->digit, {-old->amounts.upper, -old->amounts.lower, -old->amounts.tod}, true);
    });
    return removed;
}

int BetBook::Delete(const BetLineKey& key)
{
    return Run(StDeleteTrans,
               QStringLiteral("Delete From Trans Where trandt=%s and oprno=? and sqorder=? and cusno=? and poyno=?"),
               {key.oprno, key.sqorder, key.cusno, key.poyno});
}

int BetBook::RemoveSlip(int cusno, int poyno)
{
    int removed = 0;
    InTransaction([&] {
        removed = RemoveLockedLines(Lines(QStringLiteral("cusno=? and poyno=?"), {cusno, poyno}, true));
    });
    return removed;
}

// Expects lines read under a lock in the current transaction. Lines already gone are skipped, and
// all subtractions are booked together, in number order, after the deletes.
int BetBook::RemoveLockedLines(const std::vector<BetLine>& lines)
{
    int removed = 0;
    std::vector<Booking> plan;
    for (const BetLine& old : lines) {
        if (Delete(old.key) != 1)
            continue;
        ++removed;
        Plan(plan, old.digit, {-old.amounts.upper, -old.amounts.lower, -old.amounts.tod}, true);
    }
    BookInOrder(std::move(plan));
    return removed;
}
