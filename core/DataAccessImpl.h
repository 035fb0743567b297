#pragma once
// The inside of a Connection that Connection, Statement and Recordset
// share: the engine's backend, the prepared statements kept by their text,
// and the reading of one statement's rows. Internal to core/DataAccess*.
#include "core/DataAccess.h"
#include "core/DbBackend.h"

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace db {

// One statement prepared on a connection, run again with new values.
struct Prepared {
    std::unique_ptr<DbStatement> stmt;
    bool cached = false;
    // A recordset's own statement (engines whose recordsets do not share
    // the cached ones), let go when its reading ends.
    bool recordsetOwn = false;
    bool busy = false;  // a recordset is reading through it
    bool valid = true;  // false once its connection let it go

    // Called before the statement is let go, so a recordset still on one
    // of its rows keeps that row.
    std::function<void()> beforeRelease;

    void Release()
    {
        if (beforeRelease) {
            const std::function<void()> keep = std::move(beforeRelease);
            beforeRelease = nullptr;
            keep();
        }
        stmt.reset();
        valid = false;
    }
    ~Prepared() { Release(); }
};
using PreparedPtr = std::shared_ptr<Prepared>;

struct Row {
    std::vector<FieldValue> values;
    std::vector<QVariant> raw;  // as the engine gave them, to find the row again
    bool deleted = false;
    // A forward-only recordset reads its current row straight from the
    // engine: a value is made only when a caller asks for it. Values kept
    // in the row (made) are those a reference was handed out to and those
    // read with the row (blobs); anyMade spares the next row the clearing
    // when there are none.
    bool live = false;
    bool anyMade = false;
    std::vector<char> made;
};

// Outside a transaction of ours, the statement's own on an engine that
// runs each statement in one: committed by Commit, rolled back on every
// other way out.
class StatementTransaction {
public:
    explicit StatementTransaction(DbBackend& backend)
        : m_backend(backend), m_started(backend.BeginStatementTransaction())
    {
    }
    ~StatementTransaction()
    {
        if (m_started)
            m_backend.EndStatementTransaction(false);
    }
    StatementTransaction(const StatementTransaction&) = delete;
    StatementTransaction& operator=(const StatementTransaction&) = delete;
    void Commit()
    {
        if (!m_started)
            return;
        m_started = false;
        m_backend.EndStatementTransaction(true);
    }

private:
    DbBackend& m_backend;
    bool m_started;
};

}  // namespace db

struct Connection::Impl {
    QString name;  // of the Qt connection
    QString connectionString;
    DatabaseKind kind = DbAccess;
    std::unique_ptr<db::DbBackend> backend;  // while open
    bool open = false;
    bool inTransaction = false;
    // Prepared statements by the text the caller gave.
    QHash<QString, db::PreparedPtr> cache;
    // Prepared outside the cache (a recordset's own), let go at Close.
    std::vector<std::weak_ptr<db::Prepared>> loose;
    QString lastOpenFailure;

    QSqlDatabase Db() const { return QSqlDatabase::database(name, false); }
    void RequireOpen() const;
    // RequireOpen, and outside a transaction the engine opened again where
    // it must be (DbBackend::MustReopen).
    void Ready();
    void Drop();

    db::PreparedPtr Prepare(const QString& sql);
    // The cached prepared form of a text, or a new one when the cached one
    // is reading rows; null for a statement the program runs itself.
    db::PreparedPtr Acquire(const QString& sql);
    void Remember(const QString& sql, const db::PreparedPtr& p);
    void Discard(const db::PreparedPtr& p);
    // Lets the server statements go where the server ties them to the
    // transaction they last ran in, so they are prepared again after a
    // begin or an end.
    void ForgetServerStatements();
    void ReleaseAll();

    int Execute(const QString& sql, const QVariantList& params);
    int Run(const db::PreparedPtr& p, const QVariantList& params);

    // The rows of one running statement, fetched one at a time.
    struct Cursor {
        Impl* owner = nullptr;
        db::PreparedPtr p;
        db::Columns columns;
        bool done = false;
        db::Row* live = nullptr;
        ~Cursor() { Finish(); }
        // The engine's next row; false after the last.
        bool Step();
        // The current row, all values made (static recordsets).
        bool Fetch(db::Row& row);
        // The next row served straight from the engine (forward-only).
        bool Next(db::Row& row);
        QVariant Raw(size_t i) const { return p->stmt->Value(i); }
        FieldValue Make(size_t i) const { return p->stmt->Make(i); }
        // Makes every value of a live row not made yet: its engine row is
        // about to go.
        void Keep(db::Row& row) const;
        db::Cell Peek(size_t i) const { return p->stmt->Peek(i); }
        void Finish();
    };
    std::unique_ptr<Cursor> Query(const QString& sql, const QVariantList& params);
};
