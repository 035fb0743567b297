#pragma once
// The program's own connection and recordset layer. The provider named in
// the connection string picks the engine: the file-database provider opens
// an SQLite file, SIBPROvider a Firebird server, SQLOLEDB and MSDAORA go
// through ODBC. Every failure is thrown as a DbError.
#include "core/Dialect.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class DbError : public std::runtime_error {
public:
    // What a caller can do about a failure without reading engine texts.
    enum class Reason {
        Other,
        // Another connection holds or changed the rows (Firebird update
        // conflict, deadlock, lock time-out or a row removed while this one
        // waited for it; SQLite busy or locked):
        // running the transaction again may succeed. A statement waits for
        // a row another connection holds at most 10 seconds on Firebird
        // and 5 seconds on the file database before it ends so.
        Conflict,
        // A primary-key or unique constraint refused the row.
        Duplicate,
        // A Conflict met while another connection keeps the tables for its
        // work on a draw's totals (TableReservation), not a row of them.
        TablesHeld,
        // The disk under the database took no more writes (full, or an I/O
        // error): nothing of the failed transaction is stored, and the
        // connection opens the file again before its next statement.
        Disk,
        // The disk failed once the commit's record was written, while it
        // was being made sure of: the transaction may be stored or not (the
        // engine may take it in at a later open). What shows the work reads
        // what is stored once the database answers, before it is done again.
        DiskCommitUnknown,
    };
    DbError(const QString& description, const QString& errorMessage, Reason reason = Reason::Other);
    Reason Why() const { return m_reason; }
    bool IsConflict() const { return m_reason == Reason::Conflict || m_reason == Reason::TablesHeld; }
    bool AreTablesHeld() const { return m_reason == Reason::TablesHeld; }
    bool IsDuplicate() const { return m_reason == Reason::Duplicate; }
    bool IsOutcomeUnknown() const { return m_reason == Reason::DiskCommitUnknown; }
    // The failure a connection raised before, met again while its disk is
    // still away: ShowDatabaseError shows it once, not at every statement.
    bool IsRepeat() const { return m_repeat; }
    DbError AsRepeat() const;
    // The database's own text of what went wrong.
    const QString& Description() const { return m_description; }
    // The short message text shown as the caption of the error box.
    const QString& ErrorMessage() const { return m_errorMessage; }

private:
    QString m_description;
    QString m_errorMessage;
    Reason m_reason = Reason::Other;
    bool m_repeat = false;
};

// The type of a value as the callers see it, whatever the engine returned:
// whole numbers that fit 32 bits are Int32, dates are Date whether the
// engine keeps them as dates or as text in a date column.
enum class FieldType { Null, Int16, Int32, UInt8, Int64, Float, Double, Text, Date, DateTime, Other };

struct FieldValue {
    FieldType type = FieldType::Null;
    QVariant value;
    bool IsNull() const { return type == FieldType::Null; }
};

enum class CursorType { ForwardOnly, Static, Dynamic };

// Tables a transaction keeps for itself while it works from one moment of
// the database: it begins once no other transaction is writing them, and
// no other writes them until it ends (each side waits up to the engine's
// lock time-out, then fails as a Conflict). For work that reads totals'
// sources and writes absolute totals, where a change made in between would
// be overwritten.
struct TableReservation {
    QStringList read;   // read here; others may read them too
    QStringList write;  // written here; others may only read them
    bool IsEmpty() const { return read.isEmpty() && write.isEmpty(); }
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database the connection string names. A non-empty user or
    // password replaces the one written in the string. Throws DbError,
    // also when the connection is already open.
    void Open(const QString& connectionString, const QString& user = {}, const QString& password = {});
    void Close();
    bool IsOpen() const;

    // The string of the last Open, as it was given.
    QString ConnectionString() const;
    DatabaseKind Kind() const;

    // Runs a statement that returns no rows; returns the records affected
    // (-1 for a statement that returns rows). A failure always throws: 0
    // means only that no row was touched.
    int Execute(const QString& sql);
    // The same with values bound to the "?" placeholders of the statement:
    // the way to pass anything a person typed (names, passwords, texts).
    // The prepared form of each text is kept for the life of the
    // connection, so a loop over one text prepares it once.
    int Execute(const QString& sql, const QVariantList& params);

    // Transactions. While one is open every statement and recordset of this
    // connection runs inside it; otherwise each statement is committed on
    // its own. A second BeginTrans is refused with a DbError; Close (and
    // the destructor) roll an open transaction back. Firebird transactions
    // are read committed, those that keep tables snapshots. A loop that
    // reads rows and writes on the same connection belongs in one
    // transaction: on the file database a write beside a forward-only
    // recordset still reading, after another connection wrote, fails as a
    // Conflict.
    void BeginTrans();
    // The same, keeping the tables for this transaction (above). The file
    // database's transactions already keep every table from other writers.
    void BeginTrans(const TableReservation& reserved);
    // The same, waiting for a row or table another connection holds at
    // most lockWaitMs (0: the engine's own wait, above) before a Conflict.
    void BeginTrans(const TableReservation& reserved, int lockWaitMs);
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // The underlying Qt connection (valid while open).
    QSqlDatabase Database() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Recordset;
    friend class Statement;
};

// Writes that belong together:
//   TransactionScope tx(*g_pConnection); ...; tx.Commit();
// Every way out of the block without Commit rolls back.
class TransactionScope {
public:
    explicit TransactionScope(Connection& connection);
    TransactionScope(Connection& connection, const TableReservation& reserved, int lockWaitMs = 0);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    void Commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

// How long a transaction that meets another connection's locks or changes
// is tried again: after a pause drawn at random below a ceiling that
// doubles from firstPauseMs to longestPauseMs, so that connections which
// collided spread out instead of colliding again; no new try starts once
// waitMs have passed since the first.
// lockWaitMs bounds each try's wait for another connection (0: the
// engine's own, above); kept below waitMs, a wait that would have ended in
// a deadlock or a lock time-out is tried again within the window. waiting
// is told between tries how long the work has waited so far, so a window
// can say why it stands still.
struct ConflictRetry {
    int firstPauseMs = 1;
    int longestPauseMs = 32;
    int waitMs = 8000;
    int lockWaitMs = 0;
    std::function<void(const DbError& last, qint64 waitedMs)> waiting;
};

// Runs body in one transaction (keeping the tables when reserved names
// any) and commits it; while it fails as a Conflict it is rolled back and
// run again within the retry's time, after which the last Conflict is
// thrown. Any other error is thrown at once.
void RunInTransaction(Connection& connection, const std::function<void()>& body, const ConflictRetry& retry = {},
                      const TableReservation& reserved = {});

// A statement prepared once and run many times with new values bound to
// its "?" placeholders. It outlives transactions; after its connection is
// closed and opened again it is prepared again at its next Execute.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Records affected; throws DbError.
    int Execute(const QVariantList& params);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // A forward-only recordset fetches its rows as it moves and keeps only
    // the current one: MoveFirst runs the statement again, MoveLast reads
    // forward to the last row, MovePrevious throws. Outside a transaction
    // on Firebird it reads in a transaction of its own, ended when the
    // last row is read or the recordset is closed. Static and dynamic
    // recordsets read the whole result when opened (and at Requery).
    void Open(const QString& sql, Connection* connection, CursorType cursor = CursorType::ForwardOnly);
    // With values bound to the "?" placeholders (kept for Requery).
    void Open(const QString& sql, const QVariantList& params, Connection* connection,
              CursorType cursor = CursorType::ForwardOnly);
    void Close();
    bool IsOpen() const;

    bool IsBOF() const;
    bool IsEOF() const;
    // Moving past either end sets BOF/EOF; moving when already there, or
    // MoveFirst/MoveLast on an empty recordset, throws DbError.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    // Runs the statement again; the current row becomes the first.
    void Requery();
    // Deletes the current row from the table the statement reads.
    void Delete();

    int FieldCount() const;
    QString FieldName(int index) const;
    // The current row's column; throws DbError when there is no current row.
    FieldValue Field(int index) const;
    // -1 for a forward-only recordset, which does not know its size.
    int RecordCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    // The typed getters read the current row without making a FieldValue.
    friend QString GetFieldString(Recordset& rs, int column);
    friend int GetFieldLong(Recordset& rs, int column);
    friend float GetFieldFloat(Recordset& rs, int column);
    friend double GetFieldDouble(Recordset& rs, int column);
    friend QString GetFieldText(Recordset& rs, int column);
};

// The one box for a database error: its description as text, its message
// text as caption. Returns the button pressed. Every dialog and command
// that catches a DbError shows it through here. A repeat is not shown
// again: the default button is returned.
int ShowDatabaseError(const DbError& error, unsigned type = 0 /* MB_OK */);

// The one connection of the program, closed between commands.
extern Connection* g_pConnection;

// The current row's column read as each kind of value: NULL reads as 0 or
// empty; no current row or a bad column throws DbError, as Field does.
QString GetFieldString(Recordset& rs, int column);
int GetFieldLong(Recordset& rs, int column);
float GetFieldFloat(Recordset& rs, int column);
// Amounts at full precision, where single precision is not what is meant.
double GetFieldDouble(Recordset& rs, int column);
QString GetFieldText(Recordset& rs, int column);
