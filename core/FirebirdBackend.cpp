// The Firebird server. The Qt driver opens the attachment; statements run
// through the server's own client library on it, so that our transactions
// carry the options we need: read committed (or a snapshot that reserves
// tables), and a wait for a locked row that ends after kLockTimeoutSeconds
// instead of freezing the program.
#include "core/ConnectionString.h"
#include "core/DbBackend.h"
#include "core/SqlRewrite.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <ibase.h>
#include <limits>
#include <utility>

namespace db {
namespace {

// The longest a write transaction waits for a locked row before the server gives up.
constexpr int kLockTimeoutSeconds = 10;

// Read committed, newest committed version, wait for a lock at most
// kLockTimeoutSeconds.
constexpr char kWriteTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                              isc_tpb_wait, isc_tpb_lock_timeout, 4, kLockTimeoutSeconds, 0, 0, 0};

// The status vector failed when it starts with isc_arg_gds (1) followed by a nonzero code.
struct FbStatus {
    ISC_STATUS_ARRAY v = {};
    bool Failed() const { return v[0] == 1 && v[1] != 0; }
};

DbError::Reason FbReason(const ISC_STATUS* status)
{
    // The vector holds pairs: a kind, then its value; error codes come as
    // isc_arg_gds pairs, the first being the main one.
    DbError::Reason reason = DbError::Reason::Other;
    // A conflict code returns at once. A duplicate is only remembered, so a conflict code later in
    // the vector still wins.
    for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
        const ISC_STATUS kind = *s++;
        if (kind == isc_arg_interpreted || kind == isc_arg_string || kind == isc_arg_sql_state) {
            // These kinds carry one value each, and a counted string carries two (length and
            // pointer). All are stepped over unread.
            ++s;
            continue;
        }
        if (kind == isc_arg_cstring) {
            s += 2;
            continue;
        }
        const ISC_STATUS value = *s++;
        if (kind != isc_arg_gds)
            continue;
        switch (value) {
        case isc_update_conflict:
        case isc_deadlock:
        case isc_lock_conflict:
        case isc_lock_timeout:
            return DbError::Reason::Conflict;
        case isc_unique_key_violation:
        case isc_no_dup:
            reason = DbError::Reason::Duplicate;
            break;
        default:
            break;
        }
    }
    return reason;
}

DbError FbError(const FbStatus& status, const char* what)
{
    QString text;
    const ISC_STATUS* s = status.v;
    char buffer[512];
    // fb_interpret moves s on through the vector, giving one message per call. The messages are
    // joined with " - ".
    while (fb_interpret(buffer, sizeof buffer, &s)) {
        if (!text.isEmpty())
            text += QLatin1String(" - ");
        text += QString::fromUtf8(buffer);
    }
    const ISC_LONG sqlcode = isc_sqlcode(status.v);
    // ErrorFrom builds the description and message; the reason is worked out here and replaces
    // whatever ErrorFrom chose.
    const DbError e =
        ErrorFrom(QSqlError(QString::fromLatin1(what), text, QSqlError::StatementError, QString::number(sqlcode)));
    DbError::Reason reason = FbReason(status.v);
    // A wait for a table another transaction keeps (its reservation) is
    // told by the server only in the text that follows the time-out.
    if (reason == DbError::Reason::Conflict && text.contains(QLatin1String("Acquire lock for relation")))
        reason = DbError::Reason::TablesHeld;
    // A change of a row another transaction removed and committed while
    // this one waited for it comes only as this text: tried again, the row
    // is not found.
    if (reason == DbError::Reason::Other && text.contains(QLatin1String("cannot update erased record")))
        reason = DbError::Reason::Conflict;
    return DbError(e.Description(), e.ErrorMessage(), reason);
}

isc_tr_handle FbStart(isc_db_handle* db, const char* tpb = kWriteTpb, size_t tpbLength = sizeof kWriteTpb)
{
    FbStatus status;
    isc_tr_handle tr = 0;
    // The handle must start at zero. One database is attached with the given parameter block.
    isc_start_transaction(status.v, &tr, 1, db, short(tpbLength), tpb);
    if (status.Failed())
        throw FbError(status, "Could not start transaction");
    return tr;
}

// Where kWriteTpb holds its wait for a lock, in seconds.
constexpr size_t kWriteTpbWaitAt = 7;
// The block holds isc_tpb_lock_timeout, a length byte of 4, then four value bytes, lowest first.
// Only the lowest byte at index 7 carries the seconds; the assert stops a change to kWriteTpb from
// moving it unnoticed.
static_assert(kWriteTpb[kWriteTpbWaitAt - 2] == isc_tpb_lock_timeout && kWriteTpb[kWriteTpbWaitAt] == kLockTimeoutSeconds);

// kWriteTpb with another wait for a lock, in whole seconds (at least one).
QByteArray WriteTpb(int lockWaitSeconds)
{
    QByteArray tpb(kWriteTpb, sizeof kWriteTpb);
    // Clamped to 1..127 so the seconds fit the one signed byte while the three bytes after it stay
    // zero.
    tpb[kWriteTpbWaitAt] = char(std::clamp(lockWaitSeconds, 1, 127));
    return tpb;
}

// A snapshot that reserves the tables: the server starts it once the
// transactions writing them have ended (waiting as for a locked row) and
// lets no other write them until it ends. Read tables come first, in the
// order the writers touch them: lines, then totals.
QByteArray ReservingTpb(const TableReservation& reserved, int lockWaitSeconds = kLockTimeoutSeconds)
{
    QByteArray tpb;
    // A concurrency (snapshot) transaction that waits, with a four-byte lock time-out laid out as
    // in kWriteTpb.
    for (const char c :
         {char(isc_tpb_version3), char(isc_tpb_write), char(isc_tpb_concurrency), char(isc_tpb_wait),
          char(isc_tpb_lock_timeout), char(4), char(std::clamp(lockWaitSeconds, 1, 127)), char(0), char(0), char(0)})
        tpb.append(c);
    const auto reserve = [&tpb](const QStringList& tables, char how) {
        for (const QString& table : tables) {
            // Each table is named in upper case, preceded by its lock kind and name length and
            // followed by isc_tpb_protected. A name must be at most 255 bytes to fit its length
            // byte.
            const QByteArray name = table.toUpper().toUtf8();
            tpb.append(how);
            tpb.append(char(name.size()));
            tpb.append(name);
            tpb.append(char(isc_tpb_protected));
        }
    };
    reserve(reserved.read, char(isc_tpb_lock_read));
    reserve(reserved.write, char(isc_tpb_lock_write));
    return tpb;
}

void FbCommit(isc_tr_handle* tr)
{
    // A zero handle means no transaction, so commit and rollback of nothing do nothing.
    if (!*tr)
        return;
    FbStatus status;
    isc_commit_transaction(status.v, tr);
    if (status.Failed())
        throw FbError(status, "Unable to commit transaction");
}

void FbRollback(isc_tr_handle* tr)
{
    if (!*tr)
        return;
    FbStatus status;
    isc_rollback_transaction(status.v, tr);
    // A failed rollback still drops the handle, so later calls and destructors treat the
    // transaction as ended. The error itself goes unreported.
    if (status.Failed())
        *tr = 0;
}

// Commits, or rolls back when the commit fails and throws its error.
void FbCommitOrRollback(isc_tr_handle* tr)
{
    try {
        FbCommit(tr);
    } catch (const DbError&) {
        // The commit failed with the handle still open, so it is rolled back before the commit's
        // error goes on.
        FbRollback(tr);
        throw;
    }
}

XSQLDA* FbAllocate(int n)
{
    // The allocation is zero-filled and holds at least one slot, which keeps sqln valid for a
    // statement with no columns or parameters.
    auto* da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(std::max(1, n))));
    da->version = SQLDA_VERSION1;
    da->sqln = short(std::max(1, n));
    return da;
}

class FirebirdBackend;

// One prepared DSQL statement with the buffers of its columns.
class FirebirdStatement final : public DbStatement {
public:
    FirebirdStatement(FirebirdBackend& backend, const QString& sql);
    ~FirebirdStatement() override;

    int Run(const QVariantList& params) override;
    bool StartRead(const QVariantList& params) override;
    bool Fetch() override;
    void EndRead() override;
    const Columns& ColumnsOf() const override { return m_columns; }
    QVariant Value(size_t column) const override;
    Cell Peek(size_t column) const override;
    FieldValue Make(size_t column) const override;

private:
    // Only a select cursor is fetched; an executable procedure hands back its single row through
    // execute2.
    bool ReturnsRows() const { return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd; }
    bool IsProcedure() const { return type == isc_info_sql_stmt_exec_procedure; }
    void Release();
    void Describe(XSQLDA* da, bool parameters);
    void Enlarge(XSQLDA*& da, bool parameters);
    void Prepare(isc_tr_handle* tr, const QString& sql);
    void Bind(const QVariantList& params);
    void Execute(isc_tr_handle* tr);
    // Runs in tr, which the caller ends.
    int RunIn(const QVariantList& params, isc_tr_handle* tr);
    int Affected();
    void Close();
    // The transaction the current row was read in.
    isc_tr_handle* ReadTransaction() const;
    QVariant ReadBlob(ISC_QUAD id, bool text, isc_tr_handle* tr) const;

    FirebirdBackend& m_backend;
    isc_stmt_handle stmt = 0;
    XSQLDA* in = nullptr;
    XSQLDA* out = nullptr;
    // Kept apart because Bind overwrites the XSQLVAR type, length and subtype with those of each
    // value.
    std::vector<short> inTypes, inLengths, inSubtypes;  // as the server described them
    // Each parameter's bytes live here until the statement executes, since sqldata points into
    // them.
    std::vector<QByteArray> inData;
    std::vector<short> inNull;
    QByteArray outData;
    std::vector<short> outNull;
    int type = 0;  // isc_info_sql_stmt_*
    bool cursorOpen = false;
    // An executable procedure hands its one row over at once.
    bool procedureRow = false;
    // A successful run touches exactly one row (an insert of one row of
    // values): no need to ask the server how many.
    bool touchesOneRow = false;
    // The transaction a recordset reads in outside a transaction of ours.
    isc_tr_handle ownTrans = 0;
    Columns m_columns;
    // CHAR(n) columns arrive padded to n * 4 bytes of UTF-8: the text has
    // n characters. -1 for every other column.
    std::vector<int> fixedChars;
    // The factor of a scaled whole number (NUMERIC, DECIMAL), worked out
    // once rather than for every cell read.
    std::vector<double> scales;
};

class FirebirdBackend final : public DbBackend {
public:
    // Any transaction still open when the connection goes is rolled back, the statement's own
    // first.
    ~FirebirdBackend() override
    {
        FbRollback(&m_statementTrans);
        FbRollback(&m_trans);
    }

    void Open(const ConnectionFields& cs, const QString& qtName, const QString& user, const QString& password) override
    {
        // The connection is registered under qtName with the UTF8 character set, so text to and
        // from the server is UTF-8.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), qtName);
        db.setDatabaseName(cs.DataSource());
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open())
            throw ErrorFrom(db.lastError());
        const QVariant handle = db.driver()->handle();
        // The driver hands its attachment over as an isc_db_handle (a plain
        // number to Qt's type system).
        if (!handle.isValid() || handle.metaType().sizeOf() != qsizetype(sizeof(isc_db_handle)))
            throw DbError(QStringLiteral("The Firebird driver gives no database handle."), kDatabaseError);
        // Statements from here on use this attachment directly through the client library,
        // alongside the Qt driver.
        m_db = *static_cast<const isc_db_handle*>(handle.constData());
    }

    void Begin() override { m_trans = FbStart(&m_db); }
    void BeginReserving(const TableReservation& reserved) override
    {
        const QByteArray tpb = ReservingTpb(reserved);
        m_trans = FbStart(&m_db, tpb.constData(), size_t(tpb.size()));
    }
    void BeginWaiting(const TableReservation& reserved, int lockWaitMs) override
    {
        // The server counts the wait in whole seconds.
        const int seconds = (lockWaitMs + 999) / 1000;
        // With no tables to reserve, a read-committed transaction with the shorter or longer wait
        // is enough.
        const QByteArray tpb = reserved.IsEmpty() ? WriteTpb(seconds) : ReservingTpb(reserved, seconds);
        m_trans = FbStart(&m_db, tpb.constData(), size_t(tpb.size()));
    }
    void Commit() override { FbCommit(&m_trans); }
    void Rollback() override { FbRollback(&m_trans); }

    std::unique_ptr<DbStatement> Prepare(const QString& sql) override
    {
        return std::make_unique<FirebirdStatement>(*this, sql);
    }

    bool BeginStatementTransaction() override
    {
        // Within any open transaction the statement runs there instead, and the caller must not
        // end one.
        if (m_trans || m_statementTrans)
            return false;
        m_statementTrans = FbStart(&m_db);
        return true;
    }

    void EndStatementTransaction(bool commit) override
    {
        // After TakeStatementTransaction has taken the handle it is zero here, so both branches
        // then do nothing.
        if (commit)
            FbCommitOrRollback(&m_statementTrans);
        else
            FbRollback(&m_statementTrans);
    }

    QString DeleteOneRow(const QString& table, const QString& where) const override
    {
        // Firebird's ROWS clause limits the delete to the first matching row.
        return QStringLiteral("delete from %1 where %2 rows 1").arg(table, where);
    }

    isc_db_handle* Db() { return &m_db; }
    isc_tr_handle* Transaction() { return &m_trans; }
    // Where a statement runs now: the statement's own transaction, ours,
    // or none.
    isc_tr_handle* Current()
    {
        // The statement's own transaction comes first, because it is opened only when ours is not.
        if (m_statementTrans)
            return &m_statementTrans;
        return m_trans ? &m_trans : nullptr;
    }
    // A recordset reads in the statement's own transaction until it ends.
    isc_tr_handle TakeStatementTransaction() { return std::exchange(m_statementTrans, 0); }

private:
    isc_db_handle m_db = 0;
    isc_tr_handle m_trans = 0;           // BeginTrans
    isc_tr_handle m_statementTrans = 0;  // a statement's own, outside ours
};

FirebirdStatement::FirebirdStatement(FirebirdBackend& backend, const QString& sql) : m_backend(backend)
{
    // Preparing needs a transaction: the one the statement is about to
    // run in, ours, or one for the moment.
    isc_tr_handle moment = 0;
    // When no transaction is open, the one started here is committed right after preparing.
    // FbCommit ignores the zero handle when none was started.
    isc_tr_handle* tr = backend.Current();
    if (!tr) {
        moment = FbStart(backend.Db());
        tr = &moment;
    }
    try {
        Prepare(tr, SqlRewrite::BuiltinLength(sql));
        FbCommit(&moment);
    } catch (const DbError&) {
        FbRollback(&moment);
        // No destructor runs for a statement that failed to prepare.
        Release();
        throw;
    }
    // Column names, declared kinds and fetch layouts are worked out once here rather than on every
    // row.
    for (int i = 0; i < out->sqld; ++i) {
        const XSQLVAR& v = out->sqlvar[i];
        m_columns.names << QString::fromUtf8(v.aliasname, v.aliasname_length).trimmed();
        // The lowest bit of sqltype only marks a nullable column, so it is masked off before
        // comparing types.
        const int t = v.sqltype & ~1;
        m_columns.declared.push_back(t == SQL_FLOAT ? DeclaredAs::Single : DeclaredAs::Unknown);
        if (t == SQL_BLOB)
            m_columns.madeWithRow.push_back(size_t(i));
        // CHAR(n) in UTF-8 comes padded to 4 bytes a character.
        fixedChars.push_back(t == SQL_TEXT && v.sqlsubtype != 1 ? std::max(1, v.sqllen / 4) : -1);
        // A scale of -2 stores 12345 for 123.45, so the factor is 0.01.
        scales.push_back(v.sqlscale < 0 ? std::pow(10.0, v.sqlscale) : 1.0);
    }
    // "insert into t values (?)" counts one row without asking the server. "insert into t select
    // ..." is asked, as is any other statement.
    touchesOneRow = StartsWithWord(sql, QLatin1String("insert"))
                    && sql.contains(QLatin1String("values"), Qt::CaseInsensitive)
                    && !sql.contains(QLatin1String("select"), Qt::CaseInsensitive);
}

FirebirdStatement::~FirebirdStatement()
{
    // A read not finished through EndRead is rolled back here.
    FbRollback(&ownTrans);
    Release();
}

void FirebirdStatement::Release()
{
    if (stmt) {
        FbStatus status;
        // DSQL_drop frees the handle on the server; any error from that is ignored.
        isc_dsql_free_statement(status.v, &stmt, DSQL_drop);
        stmt = 0;
    }
    std::free(in);
    std::free(out);
    in = nullptr;
    out = nullptr;
}

void FirebirdStatement::Describe(XSQLDA* da, bool parameters)
{
    FbStatus status;
    if (parameters)
        isc_dsql_describe_bind(status.v, &stmt, SQL_DIALECT_V6, da);
    else
        isc_dsql_describe(status.v, &stmt, SQL_DIALECT_V6, da);
    if (status.Failed())
        throw FbError(status, parameters ? "Could not describe input statement" : "Could not describe statement");
}

// Room for every column (or parameter) the server reported.
void FirebirdStatement::Enlarge(XSQLDA*& da, bool parameters)
{
    // The server writes the count it needs into sqld. When that exceeds the slots given, the area
    // is reallocated and described again, so a prepare with one slot and five columns ends with
    // five.
    if (da->sqld <= da->sqln)
        return;
    const short n = da->sqld;
    std::free(da);
    da = FbAllocate(n);
    Describe(da, parameters);
}

void FirebirdStatement::Prepare(isc_tr_handle* tr, const QString& sql)
{
    FbStatus status;
    isc_dsql_allocate_statement(status.v, m_backend.Db(), &stmt);
    if (status.Failed())
        throw FbError(status, "Could not allocate statement");
    out = FbAllocate(1);
    const QByteArray text = sql.toUtf8();
    // out holds one slot here; prepare also describes the output into it, so Enlarge may have to
    // grow it.
    isc_dsql_prepare(status.v, tr, &stmt, 0, text.constData(), SQL_DIALECT_V6, out);
    if (status.Failed())
        throw FbError(status, "Could not prepare statement");
    Enlarge(out, false);
    in = FbAllocate(1);
    Describe(in, true);
    Enlarge(in, true);
    for (int i = 0; i < in->sqld; ++i) {
        inTypes.push_back(short(in->sqlvar[i].sqltype & ~1));
        inLengths.push_back(in->sqlvar[i].sqllen);
        inSubtypes.push_back(in->sqlvar[i].sqlsubtype);
    }
    inData.resize(size_t(in->sqld));
    inNull.assign(size_t(in->sqld), 0);

    // isc_dsql_sql_info answers with the item, a two-byte length, then the value, lowest byte
    // first. The statement kind is read from position 3 over that length.
    char item = isc_info_sql_stmt_type;
    char info[16] = {};
    isc_dsql_sql_info(status.v, &stmt, 1, &item, sizeof info, info);
    if (status.Failed())
        throw FbError(status, "Could not get query info");
    const short length = short(isc_vax_integer(info + 1, 2));
    type = int(isc_vax_integer(info + 3, length));

    // One buffer for every column, each value aligned for its type.
    qsizetype size = 0;
    std::vector<qsizetype> offsets;
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        qsizetype bytes = v.sqllen;
        // VARCHAR data comes with a two-byte length before its bytes.
        if ((v.sqltype & ~1) == SQL_VARYING)
            bytes += 2;
        // Each column starts on an eight-byte boundary. INTEGER, VARCHAR(10) and DOUBLE sit at 0,
        // 8 and 24 in 32 bytes.
        size = (size + 7) & ~qsizetype(7);
        offsets.push_back(size);
        size += bytes;
    }
    // outData and outNull are not resized again, so the pointers stored below stay valid for the
    // statement's life.
    outData.resize(std::max<qsizetype>(size, 1));
    outNull.assign(size_t(std::max<short>(out->sqld, 1)), 0);
    for (int i = 0; i < out->sqld; ++i) {
        out->sqlvar[i].sqldata = outData.data() + offsets[size_t(i)];
        out->sqlvar[i].sqlind = &outNull[size_t(i)];
    }
}

void FirebirdStatement::Bind(const QVariantList& params)
{
    // The number of values must equal the parameters the server described.
    if (params.size() != in->sqld)
        throw DbError(kCountMismatch, kCountMismatch);
    for (int i = 0; i < in->sqld; ++i) {
        XSQLVAR& var = in->sqlvar[i];
        const QVariant& value = params.at(i);
        QByteArray& data = inData[size_t(i)];
        short& null = inNull[size_t(i)];
        var.sqlind = &null;
        var.sqlscale = 0;
        var.sqlsubtype = inSubtypes[size_t(i)];
        if (IsNullValue(value)) {
            null = -1;
            // A null keeps the described type with its null bit set, over a zero-filled buffer big
            // enough for that type.
            var.sqltype = short(inTypes[size_t(i)] | 1);
            var.sqllen = inLengths[size_t(i)];
            data.fill('\0', std::max<qsizetype>(var.sqllen + 2, 8));
            var.sqldata = data.data();
            continue;
        }
        null = 0;
        // Each value is sent in a type of its own kind, and the server converts it to the
        // parameter's type.
        if (IsWholeNumber(value)) {
            const qint64 x = value.toLongLong();
            data = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
            var.sqltype = SQL_INT64 | 1;
            var.sqllen = sizeof x;
            var.sqldata = data.data();
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Float:
        case QMetaType::Double: {
            const double x = value.toDouble();
            data = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
            var.sqltype = SQL_DOUBLE | 1;
            var.sqllen = sizeof x;
            break;
        }
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            struct tm t = {};
            t.tm_year = d.year() - 1900;
            t.tm_mon = d.month() - 1;
            t.tm_mday = d.day();
            ISC_DATE x = 0;
            isc_encode_sql_date(&t, &x);
            data = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
            var.sqltype = SQL_TYPE_DATE | 1;
            var.sqllen = sizeof x;
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            struct tm t = {};
            t.tm_year = dt.date().year() - 1900;
            t.tm_mon = dt.date().month() - 1;
            t.tm_mday = dt.date().day();
            t.tm_hour = dt.time().hour();
            t.tm_min = dt.time().minute();
            t.tm_sec = dt.time().second();
            ISC_TIMESTAMP x = {};
            isc_encode_timestamp(&t, &x);
            // The server's time counts tenths of a millisecond, so milliseconds are scaled by ten;
            // struct tm has no room for them.
            x.timestamp_time += ISC_TIME(dt.time().msec() * 10);
            data = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
            var.sqltype = SQL_TIMESTAMP | 1;
            var.sqllen = sizeof x;
            break;
        }
        default: {
            const QByteArray text =
                value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            // A VARCHAR of this kind holds at most 32765 bytes, so longer text is cut. The length
            // prefix is written in the machine's byte order.
            const short length = short(std::min<qsizetype>(text.size(), 32765));
            data = QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + text.left(length);
            var.sqltype = SQL_VARYING | 1;
            var.sqllen = length;
            // Text for a text parameter keeps the column's character
            // set; for any other it is the connection's UTF-8.
            if (inTypes[size_t(i)] != SQL_TEXT && inTypes[size_t(i)] != SQL_VARYING)
                var.sqlsubtype = 4;
            break;
        }
        }
        var.sqldata = data.data();
    }
}

void FirebirdStatement::Execute(isc_tr_handle* tr)
{
    FbStatus status;
    if (cursorOpen) {
        // A cursor left open from an earlier run is closed first, so the statement can be executed
        // again.
        isc_dsql_free_statement(status.v, &stmt, DSQL_close);
        cursorOpen = false;
    }
    XSQLDA* input = in->sqld > 0 ? in : nullptr;
    if (IsProcedure())
        isc_dsql_execute2(status.v, tr, &stmt, SQL_DIALECT_V6, input, out->sqld > 0 ? out : nullptr);
    else
        isc_dsql_execute(status.v, tr, &stmt, SQL_DIALECT_V6, input);
    if (status.Failed())
        throw FbError(status, "Unable to execute query");
    // Only a select leaves an open cursor to fetch from.
    cursorOpen = ReturnsRows();
}

int FirebirdStatement::RunIn(const QVariantList& params, isc_tr_handle* tr)
{
    Bind(params);
    try {
        Execute(tr);
        if (ReturnsRows()) {
            // A select run with Run is not read; its cursor is closed and the result is -1.
            Close();
            return -1;
        }
        return touchesOneRow ? 1 : Affected();
    } catch (const DbError&) {
        Close();
        throw;
    }
}

int FirebirdStatement::Run(const QVariantList& params)
{
    if (isc_tr_handle* tr = m_backend.Current())
        return RunIn(params, tr);
    // Outside a transaction of ours each statement has one of its own.
    isc_tr_handle own = FbStart(m_backend.Db());
    try {
        // The statement's own transaction commits only when it succeeded and is rolled back when
        // it threw.
        const int affected = RunIn(params, &own);
        FbCommit(&own);
        return affected;
    } catch (const DbError&) {
        FbRollback(&own);
        throw;
    }
}

// Records inserted, updated and deleted by the last run.
int FirebirdStatement::Affected()
{
    FbStatus status;
    char item = isc_info_sql_records;
    char info[64] = {};
    isc_dsql_sql_info(status.v, &stmt, 1, &item, sizeof info, info);
    if (status.Failed())
        throw FbError(status, "Could not get statement info");
    int total = -1;
    // Any answer other than the records item gives -1.
    if (info[0] != isc_info_sql_records)
        return total;
    // After the item and its two-byte length come sub-items, each a kind, a two-byte length and a
    // value. An update of three rows gives update count 3, and the other counts add nothing.
    for (const char* p = info + 3; *p != isc_info_end && p < info + sizeof info - 3;) {
        const char kind = *p++;
        const short length = short(isc_vax_integer(p, 2));
        p += 2;
        const int value = int(isc_vax_integer(p, length));
        p += length;
        const bool counts =
            kind == isc_info_req_insert_count || kind == isc_info_req_update_count || kind == isc_info_req_delete_count;
        if (counts)
            total = std::max(total, 0) + value;
    }
    return total;
}

bool FirebirdStatement::StartRead(const QVariantList& params)
{
    Bind(params);
    // A statement transaction opened for this read is taken over; the read then runs in it until
    // EndRead.
    ownTrans = m_backend.TakeStatementTransaction();
    Execute(ReadTransaction());
    // A procedure with outputs has its row already in out, and Fetch hands it over once.
    procedureRow = IsProcedure() && out->sqld > 0;
    return ReturnsRows() || procedureRow;
}

// False after the last row.
bool FirebirdStatement::Fetch()
{
    if (procedureRow) {
        procedureRow = false;
        return true;
    }
    if (!cursorOpen)
        return false;
    FbStatus status;
    const ISC_STATUS rc = isc_dsql_fetch(status.v, &stmt, SQL_DIALECT_V6, out);
    // Code 100 ends the cursor; the cursor is closed and no row is reported.
    if (rc == 100) {
        Close();
        return false;
    }
    if (status.Failed()) {
        const DbError error = FbError(status, "Could not fetch next item");
        Close();
        throw error;
    }
    return true;
}

void FirebirdStatement::EndRead()
{
    Close();
    try {
        // A commit failure of the read's own transaction is not passed on: the transaction is
        // rolled back and the read simply ends.
        FbCommit(&ownTrans);
    } catch (const DbError&) {
        FbRollback(&ownTrans);
    }
}

void FirebirdStatement::Close()
{
    if (!cursorOpen)
        return;
    FbStatus status;
    isc_dsql_free_statement(status.v, &stmt, DSQL_close);
    cursorOpen = false;
}

isc_tr_handle* FirebirdStatement::ReadTransaction() const
{
    // Without its own transaction, the read uses the backend's open transaction.
    return ownTrans ? const_cast<isc_tr_handle*>(&ownTrans) : m_backend.Transaction();
}

QVariant FirebirdStatement::Value(size_t column) const
{
    const XSQLVAR& v = out->sqlvar[column];
    // A nullable column whose indicator is negative holds NULL.
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return QVariant();
    const char* data = v.sqldata;
    const double scale = scales[column];
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        const short length = *reinterpret_cast<const short*>(data);
        if (v.sqlsubtype == 1)  // OCTETS
            return QByteArray(data + 2, length);
        return QString::fromUtf8(data + 2, length);
    }
    case SQL_TEXT: {
        if (v.sqlsubtype == 1)
            return QByteArray(data, v.sqllen);
        // Without the padding beyond the column's width.
        QString text = QString::fromUtf8(data, v.sqllen);
        const int width = fixedChars[column];
        // Only trailing spaces beyond the column's width are cut. CHAR(3) holding 'ab ' arrives as
        // 12 bytes and comes back as "ab " with its own space kept.
        while (text.size() > width && text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    }
    case SQL_SHORT: {
        const short x = *reinterpret_cast<const short*>(data);
        // A scaled column comes back as a double; an unscaled one comes back as a whole number.
        return v.sqlscale < 0 ? QVariant(x * scale) : QVariant(int(x));
    }
    case SQL_LONG: {
        const ISC_LONG x = *reinterpret_cast<const ISC_LONG*>(data);
        return v.sqlscale < 0 ? QVariant(x * scale) : QVariant(int(x));
    }
    case SQL_INT64: {
        const ISC_INT64 x = *reinterpret_cast<const ISC_INT64*>(data);
        return v.sqlscale < 0 ? QVariant(double(x) * scale) : QVariant(qint64(x));
    }
    case SQL_FLOAT:
        // A FLOAT column stays single precision for its readers.
        return QVariant(*reinterpret_cast<const float*>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QVariant(*reinterpret_cast<const double*>(data));
    case SQL_TYPE_DATE: {
        struct tm t = {};
        isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(data), &t);
        return QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    }
    case SQL_TYPE_TIME: {
        const ISC_TIME x = *reinterpret_cast<const ISC_TIME*>(data);
        // The server's time counts tenths of a millisecond, so it is divided by ten to get
        // milliseconds.
        return QTime::fromMSecsSinceStartOfDay(int(x / 10));
    }
    case SQL_TIMESTAMP: {
        const auto* x = reinterpret_cast<const ISC_TIMESTAMP*>(data);
        struct tm t = {};
        isc_decode_sql_date(&x->timestamp_date, &t);
        return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                         QTime::fromMSecsSinceStartOfDay(int(x->timestamp_time / 10)));
    }
    case SQL_BOOLEAN:
        return QVariant(*reinterpret_cast<const unsigned char*>(data) != 0);
    case SQL_BLOB:
        // For a BLOB, subtype 1 means text, so it comes back as a string. The BLOB is read in the
        // transaction of the current row.
        return ReadBlob(*reinterpret_cast<const ISC_QUAD*>(data), v.sqlsubtype == 1, ReadTransaction());
    default:
        return QVariant();
    }
}

QVariant FirebirdStatement::ReadBlob(ISC_QUAD id, bool text, isc_tr_handle* tr) const
{
    FbStatus status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status.v, m_backend.Db(), tr, &blob, &id, 0, nullptr);
    if (status.Failed())
        throw FbError(status, "Unable to open BLOB");
    QByteArray bytes;
    char segment[8192];
    for (;;) {
        unsigned short length = 0;
        // isc_segment marks a partial segment and reading goes on. Any other nonzero code ends the
        // loop with the bytes read so far.
        const ISC_STATUS rc = isc_get_segment(status.v, &blob, &length, sizeof segment, segment);
        if (rc != 0 && rc != isc_segment)
            break;
        bytes.append(segment, length);
    }
    FbStatus closing;
    // The close status is not checked; the bytes already read are returned.
    isc_close_blob(closing.v, &blob);
    if (text)
        return QString::fromUtf8(bytes);
    return bytes;
}

FieldValue FirebirdStatement::Make(size_t column) const
{
    const XSQLVAR& v = out->sqlvar[column];
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return {};
    const char* data = v.sqldata;
    const DeclaredAs declared = m_columns.declared[column];
    // Scaled numbers become real fields and unscaled ones whole fields, each typed by the declared
    // kind of the column.
    auto whole = [&](qint64 x) {
        return v.sqlscale < 0 ? MakeRealField(double(x) * scales[column], declared) : MakeWholeField(x, declared);
    };
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
        return whole(*reinterpret_cast<const short*>(data));
    case SQL_LONG:
        return whole(*reinterpret_cast<const ISC_LONG*>(data));
    case SQL_INT64:
        return whole(*reinterpret_cast<const ISC_INT64*>(data));
    case SQL_FLOAT: {
        // A FLOAT column stays single precision for its readers.
        FieldValue f;
        f.type = FieldType::Float;
        f.value = *reinterpret_cast<const float*>(data);
        return f;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return MakeRealField(*reinterpret_cast<const double*>(data), declared);
    case SQL_VARYING:
    case SQL_TEXT:
        // Non-binary text is taken from Peek, so padding is cut the same way for both readers.
        if (v.sqlsubtype != 1)
            return MakeTextField(Peek(column).text, declared);
        break;
    default:
        break;
    }
    // Dates, times, booleans, BLOBs and binary text go through the QVariant that Value makes.
    return MakeField(Value(column), declared);
}

Cell FirebirdStatement::Peek(size_t column) const
{
    Cell c;
    const XSQLVAR& v = out->sqlvar[column];
    if ((v.sqltype & 1) && *v.sqlind < 0) {
        c.kind = Cell::Null;
        return c;
    }
    const char* data = v.sqldata;
    const double scale = scales[column];
    auto whole = [&](qint64 x) {
        // A whole number outside the 32-bit range sets no kind, so the Cell keeps the kind it was
        // constructed with.
        if (v.sqlscale < 0) {
            c.kind = Cell::Real;
            c.real = double(x) * scale;
        } else if (x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max()) {
            c.kind = Cell::Whole;
            c.whole = x;
        }
    };
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
        whole(*reinterpret_cast<const short*>(data));
        break;
    case SQL_LONG:
        whole(*reinterpret_cast<const ISC_LONG*>(data));
        break;
    case SQL_INT64:
        whole(*reinterpret_cast<const ISC_INT64*>(data));
        break;
    case SQL_FLOAT:
        c.kind = Cell::Real;
        c.real = double(*reinterpret_cast<const float*>(data));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        c.kind = Cell::Real;
        c.real = *reinterpret_cast<const double*>(data);
        break;
    case SQL_VARYING:
        if (v.sqlsubtype != 1) {
            c.kind = Cell::Text;
            c.text = QString::fromUtf8(data + 2, *reinterpret_cast<const short*>(data));
        }
        break;
    case SQL_TEXT:
        if (v.sqlsubtype != 1) {
            c.kind = Cell::Text;
            c.text = QString::fromUtf8(data, v.sqllen);
            const int width = fixedChars[column];
            qsizetype n = c.text.size();
            // The padding is cut by shortening the text in place, with the same width rule as
            // Value.
            while (n > width && c.text.at(n - 1) == QLatin1Char(' '))
                --n;
            c.text.truncate(n);
        }
        break;
    default:
        break;
    }
    return c;
}

}  // namespace

std::unique_ptr<DbBackend> MakeFirebirdBackend()
{
    // The only way to create the backend here; its type stays inside this file.
    return std::make_unique<FirebirdBackend>();
}

}  // namespace db
