#pragma once
// The engine behind a Connection, as the data layer sees it. Each engine
// lives in a file of its own (SqliteBackend, FirebirdBackend, OdbcBackend);
// Connection, Statement and Recordset speak to them only through this
// interface, and MakeDbBackend is the one place that picks among them.
// Internal to the data layer: nothing outside core/DataAccess* and the
// backends includes it.
#include "core/DataAccess.h"

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class ConnectionFields;

namespace db {

extern const QString kDatabaseError;
extern const QString kClosedText;
extern const QString kExecuteFailed;
extern const QString kFetchFailed;
extern const QString kCountMismatch;

// The type a column was declared with, where the engine keeps values of
// another type in it (SQLite: dates as text, whole reals as integers;
// Firebird: FLOAT widened to double).
enum class DeclaredAs { Unknown, Date, DateTime, Real, Single, Other };

// What the callers need to know of a statement's columns.
struct Columns {
    QStringList names;
    std::vector<DeclaredAs> declared;
    // Columns whose value must be made while their row is current, before
    // the next fetch (Firebird blobs, read in the row's transaction).
    std::vector<size_t> madeWithRow;
};

// One value as the callers see it, whatever the engine handed over.
FieldValue MakeField(const QVariant& v, DeclaredAs declared);
// The same for a whole number, a real and a text (dates kept as text)
// the engine handed over, for engines that read their rows in place.
FieldValue MakeWholeField(qint64 x, DeclaredAs declared);
FieldValue MakeRealField(double x, DeclaredAs declared);
FieldValue MakeTextField(QString text, DeclaredAs declared);

// One cell as the typed getters need it, read without making a QVariant.
// General: the cell needs the full conversion (dates, blobs, texts read as
// numbers, whole numbers beyond 32 bits, engines without a fast read).
struct Cell {
    enum Kind { General, Null, Whole, Real, Text } kind = General;
    qint64 whole = 0;  // fits 32 bits
    double real = 0;
    QString text;
};

// One statement prepared on an engine. The connection keeps it (cached by
// its text or held by a Statement or a recordset) and lets it go by
// destroying it.
class DbStatement {
public:
    virtual ~DbStatement() = default;

    // Runs with the values bound to its "?" placeholders and reads no
    // rows; the records affected, -1 for a statement that returns rows.
    virtual int Run(const QVariantList& params) = 0;

    // Starts reading rows; false when the statement gives none, and
    // reading is over. Fetch moves to the next row (false after the last);
    // EndRead lets the engine's cursor go, whether or not all was read.
    virtual bool StartRead(const QVariantList& params) = 0;
    virtual bool Fetch() = 0;
    virtual void EndRead() = 0;
    // The columns of the rows; valid after StartRead.
    virtual const Columns& ColumnsOf() const = 0;
    // The current row's value as the engine gave it; texts of fixed width
    // without their padding.
    virtual QVariant Value(size_t column) const = 0;
    // The current row's cell for the typed getters, read in place.
    virtual Cell Peek(size_t column) const = 0;
    // The current row's value as the callers see it. An engine that can
    // builds it straight from its row, without the QVariant of Value.
    virtual FieldValue Make(size_t column) const { return MakeField(Value(column), ColumnsOf().declared[column]); }

    // True once the connection must let this statement go: on an engine
    // that ties a statement to a transaction of its own, dropping the
    // statement ends that transaction.
    virtual bool Spent() const { return false; }
};

class DbBackend {
public:
    virtual ~DbBackend() = default;

    // Attaches to the database through the Qt connection named qtName
    // (added here, removed by the connection after the backend is gone).
    virtual void Open(const ConnectionFields& cs, const QString& qtName, const QString& user,
                      const QString& password) = 0;

    virtual void Begin() = 0;
    // A transaction that keeps the tables (Connection::BeginTrans); an
    // engine whose every transaction keeps them from other writers begins
    // as usual.
    virtual void BeginReserving(const TableReservation&) { Begin(); }
    // Either of the above, waiting for what another connection holds at
    // most lockWaitMs; an engine without such a wait begins as usual.
    virtual void BeginWaiting(const TableReservation& reserved, int lockWaitMs)
    {
        (void)lockWaitMs;
        reserved.IsEmpty() ? Begin() : BeginReserving(reserved);
    }
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // True once the disk under the database refused a read or a write: the
    // engine's picture of the file may then differ from the file, so the
    // connection opens it again (Reopen) before its next statement outside
    // a transaction, after letting every prepared statement go.
    virtual bool MustReopen() const { return false; }
    virtual void Reopen() {}

    virtual std::unique_ptr<DbStatement> Prepare(const QString& sql) = 0;

    // Statements the program runs in its own code rather than the
    // engine's (the file database's "execute procedure ...").
    virtual bool IsOwnProcedure(const QString& sql) const { return false; }
    virtual int RunOwnProcedure(const QString& sql) { return 0; }

    // Outside a transaction of the connection, an engine may run each
    // statement in a transaction of its own, from the prepare of a new
    // text to its end: false when nothing was started. A recordset's
    // StartRead takes the transaction over until its reading ends.
    virtual bool BeginStatementTransaction() { return false; }
    virtual void EndStatementTransaction(bool commit) {}

    // False where a server ties prepared statements to the transaction
    // they ran in: the connection prepares them again after a begin or
    // an end.
    virtual bool StatementsOutliveTransactions() const { return true; }
    // False where a recordset reads through a statement of its own, let
    // go when its reading ends, instead of the connection's cached one.
    virtual bool RecordsetsShareStatements() const { return true; }

    // A table or column name as the engine's statements write it.
    virtual QString QuotedName(const QString& name) const { return name; }
    // Deletes at most one row of table matching where.
    virtual QString DeleteOneRow(const QString& table, const QString& where) const;
};

// The backend for the kind a connection string names: the one place that
// chooses by engine.
std::unique_ptr<DbBackend> MakeDbBackend(DatabaseKind kind);
std::unique_ptr<DbBackend> MakeSqliteBackend();
std::unique_ptr<DbBackend> MakeFirebirdBackend();
// SQL Server or Oracle.
std::unique_ptr<DbBackend> MakeOdbcBackend(DatabaseKind kind);

// Shared by the backends.
DbError::Reason ReasonOf(const QString& text);
DbError ErrorFrom(const QSqlError& error);
bool IsWholeNumber(const QVariant& v);
bool IsNullValue(const QVariant& v);
// Whether the statement's first word is word, whatever its case.
bool StartsWithWord(const QString& sql, QLatin1String word);

}  // namespace db
