// Connection, Statement and TransactionScope, the same on every engine:
// the engine's own work is done by its backend (core/DbBackend.h).
#include "core/DataAccess.h"

#include "core/ConnectionString.h"
#include "core/DataAccessImpl.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <utility>

using namespace db;

namespace {

// Connections are opened from more than one thread (a test's other
// computer, a check that runs beside the window): each gets its own name.
QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("korval-%1").arg(++counter);
}

// Prepared texts kept per connection; a program that formats its values
// into the text makes a new one for every row, so old ones are let go.
constexpr int kCacheSize = 64;

}  // namespace

// ------------------------------------------------------------- Connection

void Connection::Impl::RequireOpen() const
{
    // The reason the last open failed, so a command that goes on
    // without a connection tells why instead of a bare error.
    if (!open)
        throw DbError(lastOpenFailure.isEmpty() ? kClosedText : kClosedText + u'\n' + lastOpenFailure,
                      lastOpenFailure.isEmpty()
                          ? QStringLiteral("ยังไม่ได้เปิดการติดต่อฐานข้อมูล")
                          : QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้ ตรวจสอบเครื่องแม่และการติดต่อฐานข้อมูลแล้วลองใหม่: ")
                                + lastOpenFailure.simplified());
}

void Connection::Impl::Ready()
{
    RequireOpen();
    if (inTransaction || !backend->MustReopen())
        return;
    // The statements live on the engine's handle, which goes.
    ReleaseAll();
    backend->Reopen();
}

void Connection::Impl::Drop()
{
    ReleaseAll();
    // The backend ends what it holds (an open transaction) on the Qt
    // connection, which goes after it.
    backend.reset();
    if (!name.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    name.clear();
    open = false;
}

PreparedPtr Connection::Impl::Prepare(const QString& sql)
{
    RequireOpen();
    auto p = std::make_shared<Prepared>();
    p->stmt = backend->Prepare(sql);
    return p;
}

PreparedPtr Connection::Impl::Acquire(const QString& sql)
{
    RequireOpen();
    const auto it = cache.constFind(sql);
    if (it != cache.constEnd() && !it.value()->busy)
        return it.value();
    if (backend->IsOwnProcedure(sql))
        return nullptr;
    PreparedPtr p = Prepare(sql);
    if (it == cache.constEnd())
        Remember(sql, p);
    else
        loose.push_back(p);
    return p;
}

void Connection::Impl::Remember(const QString& sql, const PreparedPtr& p)
{
    if (cache.size() >= kCacheSize) {
        // Keep what a Statement or a recordset still holds.
        for (auto it = cache.begin(); it != cache.end();) {
            if (!it.value()->busy && it.value().use_count() == 1) {
                it.value()->Release();
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    }
    p->cached = true;
    cache.insert(sql, p);
}

void Connection::Impl::Discard(const PreparedPtr& p)
{
    if (p->cached) {
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it.value() == p) {
                cache.erase(it);
                break;
            }
        }
        p->cached = false;
    }
    p->Release();
}

void Connection::Impl::ForgetServerStatements()
{
    if (backend->StatementsOutliveTransactions())
        return;
    for (auto it = cache.begin(); it != cache.end();) {
        if (it.value()->busy) {
            ++it;
            continue;
        }
        it.value()->cached = false;
        it.value()->Release();
        it = cache.erase(it);
    }
}

void Connection::Impl::ReleaseAll()
{
    for (const PreparedPtr& p : std::as_const(cache))
        p->Release();
    cache.clear();
    for (const std::weak_ptr<Prepared>& w : loose)
        if (const PreparedPtr p = w.lock())
            p->Release();
    loose.clear();
}

int Connection::Impl::Execute(const QString& sql, const QVariantList& params)
{
    Ready();
    if (backend->IsOwnProcedure(sql))
        return backend->RunOwnProcedure(sql);
    // One transaction of the statement's own where the engine needs one,
    // for preparing a new text and for running it.
    StatementTransaction own(*backend);
    const int affected = Run(Acquire(sql), params);
    own.Commit();
    return affected;
}

int Connection::Impl::Run(const PreparedPtr& p, const QVariantList& params)
{
    try {
        const int affected = p->stmt->Run(params);
        if (p->stmt->Spent())
            Discard(p);
        return affected;
    } catch (const DbError&) {
        if (p->stmt->Spent())
            Discard(p);
        throw;
    }
}

std::unique_ptr<Connection::Impl::Cursor> Connection::Impl::Query(const QString& sql, const QVariantList& params)
{
    Ready();
    auto cursor = std::make_unique<Cursor>();
    cursor->owner = this;
    if (backend->IsOwnProcedure(sql)) {
        backend->RunOwnProcedure(sql);
        cursor->done = true;
        return cursor;
    }
    // Where the engine needs one, the recordset reads in a transaction of
    // its own, from the prepare of a new text to its last row.
    StatementTransaction own(*backend);
    PreparedPtr p;
    if (backend->RecordsetsShareStatements()) {
        p = Acquire(sql);
    } else {
        p = Prepare(sql);
        p->recordsetOwn = true;
        loose.push_back(p);
    }
    p->busy = true;
    cursor->p = p;
    const bool rows = p->stmt->StartRead(params);
    cursor->columns = p->stmt->ColumnsOf();
    if (!rows)
        cursor->Finish();
    own.Commit();
    return cursor;
}

Connection* g_pConnection = new Connection;

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    Close();
}

void Connection::Open(const QString& connectionString, const QString& user, const QString& password)
{
    // A command that forgot to close must not go on unnoticed.
    if (d->open)
        throw DbError(QStringLiteral("Operation is not allowed when the object is open."), kDatabaseError);
    const ConnectionFields cs(connectionString);
    d->connectionString = connectionString;
    d->kind = DbKindFromConnection(cs.Provider());
    const QString u = user.isEmpty() ? cs.UserId() : user;
    const QString p = password.isEmpty() ? cs.Password() : password;
    d->name = NextConnectionName();
    try {
        d->backend = MakeDbBackend(d->kind);
        d->backend->Open(cs, d->name, u, p);
    } catch (const DbError& e) {
        d->lastOpenFailure = e.Description();
        d->Drop();
        throw;
    } catch (...) {
        d->Drop();
        throw;
    }
    d->open = true;
    d->lastOpenFailure.clear();
}

void Connection::Close()
{
    if (d->open) {
        if (d->inTransaction) {
            try {
                RollbackTrans();
            } catch (const DbError&) {
                // closing drops the engine's transaction anyway
            }
        }
        d->Drop();
    }
    d->inTransaction = false;
}

void Connection::BeginTrans()
{
    BeginTrans(TableReservation());
}

void Connection::BeginTrans(const TableReservation& reserved)
{
    BeginTrans(reserved, 0);
}

void Connection::BeginTrans(const TableReservation& reserved, int lockWaitMs)
{
    d->Ready();
    if (d->inTransaction)
        throw DbError(QStringLiteral("A transaction is already open on this connection."), kDatabaseError);
    d->ForgetServerStatements();
    if (lockWaitMs > 0)
        d->backend->BeginWaiting(reserved, lockWaitMs);
    else if (reserved.IsEmpty())
        d->backend->Begin();
    else
        d->backend->BeginReserving(reserved);
    d->inTransaction = true;
}

void Connection::CommitTrans()
{
    d->RequireOpen();
    if (!d->inTransaction)
        throw DbError(QStringLiteral("No transaction is open on this connection."), kDatabaseError);
    d->ForgetServerStatements();
    d->backend->Commit();
    d->inTransaction = false;
}

void Connection::RollbackTrans()
{
    d->RequireOpen();
    if (!d->inTransaction)
        throw DbError(QStringLiteral("No transaction is open on this connection."), kDatabaseError);
    d->inTransaction = false;
    d->ForgetServerStatements();
    d->backend->Rollback();
}

bool Connection::InTransaction() const
{
    return d->inTransaction;
}

bool Connection::IsOpen() const
{
    return d->open;
}

QString Connection::ConnectionString() const
{
    return d->connectionString;
}

DatabaseKind Connection::Kind() const
{
    return d->kind;
}

int Connection::Execute(const QString& sql)
{
    return Execute(sql, QVariantList());
}

int Connection::Execute(const QString& sql, const QVariantList& params)
{
    return d->Execute(sql, params);
}

QSqlDatabase Connection::Database() const
{
    return d->open ? d->Db() : QSqlDatabase();
}

// ------------------------------------------------------ TransactionScope

TransactionScope::TransactionScope(Connection& connection) : m_connection(connection)
{
    m_connection.BeginTrans();
}

TransactionScope::TransactionScope(Connection& connection, const TableReservation& reserved, int lockWaitMs)
    : m_connection(connection)
{
    m_connection.BeginTrans(reserved, lockWaitMs);
}

TransactionScope::~TransactionScope()
{
    if (m_done)
        return;
    try {
        if (m_connection.IsOpen() && m_connection.InTransaction())
            m_connection.RollbackTrans();
    } catch (const DbError&) {
    }
}

void TransactionScope::Commit()
{
    m_connection.CommitTrans();
    m_done = true;
}

void RunInTransaction(Connection& connection, const std::function<void()>& body, const ConflictRetry& retry,
                      const TableReservation& reserved)
{
    QElapsedTimer waited;
    waited.start();
    int ceiling = std::max(retry.firstPauseMs, 1);
    for (;;) {
        try {
            TransactionScope tx(connection, reserved, retry.lockWaitMs);
            body();
            tx.Commit();
            return;
        } catch (const DbError& e) {
            if (!e.IsConflict() || waited.elapsed() >= retry.waitMs)
                throw;
            if (retry.waiting)
                retry.waiting(e, waited.elapsed());
        }
        // Never past the end of the wait.
        const qint64 pause =
            std::min<qint64>(1 + QRandomGenerator::global()->bounded(ceiling), retry.waitMs - waited.elapsed());
        if (pause > 0)
            QThread::msleep(static_cast<unsigned long>(pause));
        ceiling = std::min(2 * ceiling, std::max(retry.longestPauseMs, 1));
    }
}

// ------------------------------------------------------------- Statement

struct Statement::Impl {
    Connection* connection = nullptr;
    QString sql;
    PreparedPtr prepared;  // null for a statement the program runs itself
};

Statement::Statement(Connection& connection, const QString& sql) : d(std::make_unique<Impl>())
{
    d->connection = &connection;
    d->sql = sql;
    d->prepared = connection.d->Acquire(sql);
}

Statement::~Statement() = default;

int Statement::Execute(const QVariantList& params)
{
    Connection::Impl& c = *d->connection->d;
    c.Ready();
    StatementTransaction own(*c.backend);
    // Prepared again when its connection let it go (closed and opened
    // again, a transaction begun or ended on a server).
    if (!d->prepared || !d->prepared->valid || d->prepared->busy)
        d->prepared = c.Acquire(d->sql);
    const int affected = d->prepared ? c.Run(PreparedPtr(d->prepared), params) : c.Execute(d->sql, params);
    own.Commit();
    return affected;
}
