#pragma once
// The bookkeeping of bet lines: a line's row in trans and its running
// totals in sumtran are written together in one transaction, or not at
// all. Upper and lower are booked on the number as stored, tod on its
// sorted digits; each total is an update first and an insert when the
// update changed no row. Every writer of bet lines (bet entry, its
// reversals and spread list, the bet import) books through here.
//
//   BetBook book(connection, drawLiteral, oprno);
//   if (book.IsBettingClosed()) ...;
//   book.Add(line);
#include "core/DataAccess.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RowBatch;

struct BetAmounts {
    double upper = 0;
    double lower = 0;
    double tod = 0;
    double Sum() const { return upper + lower + tod; }
    bool operator==(const BetAmounts&) const = default;
};

// One bet line as trans keeps it. A line is addressed by the draw date and
// (oprno, cusno, poyno, sqorder): sqorder is numbered per computer.
struct BetLineKey {
    QString oprno;
    int cusno = 0;
    int poyno = 0;
    int sqorder = 0;
};

struct BetLine {
    BetLineKey key;
    QString digit;
    BetAmounts amounts;
    int flag = 0;
};

class BetBook {
public:
    // Works on an open connection; the draw date is the program's own SQL
    // literal, the operator code is bound.
    BetBook(Connection& connection, const QString& trandtLiteral, const QString& oprno);
    ~BetBook();
    BetBook(const BetBook&) = delete;
    BetBook& operator=(const BetBook&) = delete;

    // While another computer holds or has just changed the same totals, a
    // line's transaction is run again after a pause drawn at random below a
    // ceiling that doubles from kFirstPauseMs to kLongestPauseMs, so that
    // computers which collided spread out instead of colliding again. No
    // new try starts once kConflictWaitMs have passed since the first: the
    // operator then waits at most that plus one lock wait (kLockWaitMs),
    // and totals held for good end in the message after about 9 s.
    static constexpr int kFirstPauseMs = 1;
    static constexpr int kLongestPauseMs = 32;
    static constexpr int kConflictWaitMs = 8000;
    // Each try waits for another computer's rows or tables at most this
    // long, well inside kConflictWaitMs: a wait the server would end as a
    // deadlock only after its own scan is tried again instead, and the
    // window hears between tries that the line is waiting.
    static constexpr int kLockWaitMs = 1000;
    // The retries of a line, and of a batch that books like one (the import).
    static ConflictRetry Retry();

    static QString TodKey(const QString& digit);
    // Amounts go to the database as the bet entry prints them: two decimals.
    static double Cents(double amount);
    // The widest amount a field of the entry takes: seven whole digits (the
    // spread list's; the amount fields take six) and the satang.
    static constexpr double kMaxAmount = 9999999.99;
    // Throws a DbError naming the amount, before anything is written, when
    // one is not a number, is below 0 or is wider than kMaxAmount.
    static void CheckAmounts(const BetAmounts& amounts);

    // Betting closed for the draw (tclosed).
    bool IsBettingClosed();
    // What the operator is told when a line is refused because of it.
    static QString ClosedMessage();
    // One more than the highest sqorder of this computer in the draw.
    int NextSqorder();

    // A new line (key.oprno is this book's): its row and its totals.
    // Whole-number lines (the spread list) store the amounts as integers.
    // Throws DbError; after kConflictWaitMs a Conflict with a Thai text.
    void Add(const BetLine& line, bool wholeAmounts = false);
    // The same for a window of this computer, whatever line.key.sqorder
    // says: the sqorder is read from the database inside the line's
    // transaction, once the computer's latest line is held, so that two
    // windows under the same computer name (a terminal server) never give
    // two lines the same one, in any slip. Returns the sqorder it is
    // stored under.
    int AddNumbered(const BetLine& line, bool wholeAmounts = false);
    // The row of a new line inside the caller's transaction, without its
    // totals: the amounts as stored, or nothing when no row was written.
    // A batch (the bet import) sums them per number and books each sum once
    // with BookTotals, the same totals with far fewer statements.
    std::optional<BetAmounts> AddRow(const BetLine& line, bool wholeAmounts = false);
    // The same row held back and written with others many to a statement
    // (a round trip each costs most of an import's time on a server): at
    // the latest by WriteHeldRows, which the caller runs before it commits.
    // Returns the amounts as they will be stored.
    BetAmounts HoldRow(const BetLine& line, bool wholeAmounts = false);
    void WriteHeldRows();
    // Forgets the rows held by a try that failed, before the batch is run again.
    void DropHeldRows();
    // Rewrites the stored line named by line.key with the new number,
    // amounts and flag; the totals move from the amounts it had to the new
    // ones. False when no such line is stored any more (nothing booked).
    bool Update(const BetLine& line);
    // How a correction of a loaded line ended.
    enum class Correction { Stored, Gone, ChangedMeanwhile };
    // The same, only while the stored line still has the number, amounts,
    // digit place, customer and slip it was loaded with (loaded): when
    // another computer changed it meanwhile nothing is written, and
    // storedNow is the line as stored (moved: under its new key).
    Correction Update(const BetLine& line, const BetLine& loaded, BetLine& storedNow);
    // Removes the stored line and takes its stored amounts off the totals.
    // False when it was not there (nothing subtracted).
    bool Remove(const BetLineKey& key);
    // Removes every line of a customer's slip, of every computer, with
    // their totals; returns how many were removed.
    int RemoveSlip(int cusno, int poyno);
    // Removes lines read under lock in the caller's transaction (by
    // LockLinesOfComputer) and takes their amounts off the totals, inside
    // that transaction; returns how many were removed.
    int RemoveLockedLines(const std::vector<BetLine>& lines);
    // The stored line, if any.
    std::optional<BetLine> Find(const BetLineKey& key);
    // Every line of this book's computer in the draw, in sqorder order,
    // kept from other computers' corrections and removals until the
    // caller's transaction ends: what is read is what the caller then
    // moves or removes.
    std::vector<BetLine> LockLinesOfComputer();

    // Adds amounts (negative to subtract) to the totals inside the caller's
    // transaction: upper and lower on the number, tod on its tod key.
    void BookTotals(const QString& digit, const BetAmounts& amounts, bool subtractOnly = false);
    // The same for many numbers at once (a batch's sums per number): the
    // numbers without totals yet get their rows many to a statement, not
    // each after an update that finds nothing.
    void BookTotals(const QMap<QString, BetAmounts>& totals);

    // Runs body in one transaction, again while another connection holds
    // the rows (for a bounded time, above). Every booking method uses it.
    void InTransaction(const std::function<void()>& body);
    // Told between the tries of a line that waits for another computer.
    void SetWaiting(std::function<void(const DbError& last, qint64 waitedMs)> waiting);

    // The message given when the retries ran out: its cause in Thai (a row
    // another computer is saving, or the draw's totals another computer
    // keeps for its rebuild, lay-off or rebook), in Thai only.
    static DbError BusyError(const DbError& last);

private:
    // One statement on one totals row. The rows a transaction books are
    // taken in the order of their numbers, on every computer, so two
    // transactions may wait for each other but never in a circle.
    struct Booking {
        QString row;
        QString columns;
        QVariantList values;
        bool insert = true;
    };
    static void Plan(std::vector<Booking>& plan, const QString& digit, const BetAmounts& amounts, bool subtractOnly);
    void BookInOrder(std::vector<Booking> plan);

    // The lines of the draw the condition names. Locked, they stay so until
    // the transaction ends: another computer's correction or removal of one
    // waits for this transaction (or this for it), so the amounts read are
    // those of the row this transaction then changes or removes.
    std::vector<BetLine> Lines(const QString& condition, const QVariantList& params, bool locked);
    std::optional<BetLine> Line(const BetLineKey& key, bool locked);
    // A correction, checked against the line as loaded when one is given.
    Correction Correct(const BetLine& line, const BetLine* loaded, BetLine& storedNow);
    int Delete(const BetLineKey& key);

    Statement& Prepared(int which, const QString& sql);
    int Run(int which, const QString& sql, const QVariantList& params);
    void AddAmounts(const QString& digit, const QString& columns, const QVariantList& values, bool insert);

    Connection& m_connection;
    QString m_trandt;
    QString m_oprno;
    std::unique_ptr<Statement> m_statements[16];
    std::unique_ptr<RowBatch> m_held;
    std::function<void(const DbError&, qint64)> m_waiting;
};
