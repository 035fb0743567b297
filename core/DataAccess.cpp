#include "core/DataAccess.h"

#include "core/ConnectionString.h"
#include "core/MessageBox.h"
#include "core/SqlRewrite.h"
#include "core/SqliteExtensions.h"
#include "core/SqliteFileCheck.h"

#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <cctype>
#include <functional>
#include <ctime>
#include <cmath>
#include <limits>
#include <utility>
#include <cstdlib>
#include <ibase.h>
#include <sqlite3.h>

namespace {

const QString kDatabaseError = QStringLiteral("Database error");
const QString kClosedText = QStringLiteral(
    "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
const QString kNoCurrentRow = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");

enum class Engine { None, Sqlite, Firebird, Odbc };

QString NextConnectionName()
{
    static int counter = 0;
    return QStringLiteral("korval-%1").arg(++counter);
}

DbError::Reason ReasonOf(const QString& text)
{
    static const char* const conflicts[] = {"update conflicts with concurrent update",
                                            "deadlock",
                                            "lock conflict",
                                            "lock time-out",
                                            "database is locked",
                                            "database table is locked"};
    static const char* const duplicates[] = {"violation of PRIMARY or UNIQUE KEY", "UNIQUE constraint failed",
                                             "attempt to store duplicate value"};
    for (const char* c : conflicts)
        if (text.contains(QLatin1String(c), Qt::CaseInsensitive))
            return DbError::Reason::Conflict;
    for (const char* c : duplicates)
        if (text.contains(QLatin1String(c), Qt::CaseInsensitive))
            return DbError::Reason::Duplicate;
    return DbError::Reason::Other;
}

DbError ErrorFrom(const QSqlError& error)
{
    QString description = error.databaseText().trimmed();
    if (description.isEmpty())
        description = error.driverText().trimmed();
    if (description.isEmpty())
        description = QStringLiteral("Unknown database error");
    QString message = error.driverText().trimmed();
    if (message.isEmpty())
        message = kDatabaseError;
    return DbError(description, message, ReasonOf(description + QLatin1Char('\n') + message));
}

// The ODBC driver configured for Oracle, if any, else the usual name.
QString OracleOdbcDriver()
{
    for (const QString& file : {QStringLiteral("/etc/odbcinst.ini"), QStringLiteral("/usr/local/etc/odbcinst.ini")}) {
        if (!QFileInfo::exists(file))
            continue;
        QSettings ini(file, QSettings::IniFormat);
        for (const QString& group : ini.childGroups())
            if (group.contains(QLatin1String("oracle"), Qt::CaseInsensitive))
                return group;
    }
    return QStringLiteral("Oracle");
}

enum class DeclaredAs { Unknown, Date, DateTime, Real, Single, Other };

DeclaredAs Declared(const char* decltype_)
{
    if (!decltype_)
        return DeclaredAs::Unknown;
    const QByteArray d = QByteArray(decltype_).toUpper();
    if (d.contains("TIMESTAMP") || d.contains("DATETIME"))
        return DeclaredAs::DateTime;
    if (d.contains("DATE"))
        return DeclaredAs::Date;
    if (d.contains("DOUB") || d.contains("REAL") || d.contains("NUMERIC") || d.contains("DECIMAL")
        || d.contains("MONEY") || d.contains("CURRENCY"))
        return DeclaredAs::Real;
    if (d.contains("FLOA") || d.contains("SINGLE"))
        return DeclaredAs::Single;
    return DeclaredAs::Other;
}

bool IsWholeNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// One value as the callers see it, whatever the engine handed over.
FieldValue MakeField(const QVariant& v, Engine engine, DeclaredAs declared)
{
    FieldValue f;
    if (v.isNull() || !v.isValid())
        return f;
    if (IsWholeNumber(v)) {
        if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            f.type = FieldType::Double;
            f.value = v.toDouble();
            return f;
        }
        const qint64 x = v.toLongLong();
        // SQLite hands whole values of a real column over as integers.
        if (engine == Engine::Sqlite && (declared == DeclaredAs::Real || declared == DeclaredAs::Single)) {
            f.type = declared == DeclaredAs::Single ? FieldType::Float : FieldType::Double;
            f.value = double(x);
        } else if (x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max()) {
            f.type = FieldType::Int32;
            f.value = int(x);
        } else {
            f.type = FieldType::Int64;
            f.value = x;
        }
        return f;
    }
    switch (v.typeId()) {
    case QMetaType::Float:
        f.type = FieldType::Float;
        f.value = v.toFloat();
        return f;
    case QMetaType::Double:
        if (declared == DeclaredAs::Single) {
            f.type = FieldType::Float;
            f.value = engine == Engine::Firebird ? QVariant(v.toFloat()) : v;
        } else {
            f.type = FieldType::Double;
            f.value = v.toDouble();
        }
        return f;
    case QMetaType::QDate:
        f.type = FieldType::Date;
        f.value = v.toDate();
        return f;
    case QMetaType::QDateTime:
        f.type = FieldType::DateTime;
        f.value = v.toDateTime();
        return f;
    case QMetaType::QTime:
        f.type = FieldType::DateTime;
        f.value = QDateTime(QDate(1899, 12, 30), v.toTime());
        return f;
    case QMetaType::QString: {
        const QString text = v.toString();
        if (engine == Engine::Sqlite) {
            // Dates live as 'YYYY-MM-DD' text in columns declared DATE. A
            // text of that form from an expression, a view or a union (no
            // declared type) stays text: its reader decides.
            if (declared == DeclaredAs::Date) {
                const QDate date = DateTimeFromText(text).date();
                if (date.isValid()) {
                    f.type = FieldType::Date;
                    f.value = date;
                    return f;
                }
            } else if (declared == DeclaredAs::DateTime) {
                const QDateTime dt = DateTimeFromText(text);
                if (dt.isValid()) {
                    f.type = FieldType::DateTime;
                    f.value = dt;
                    return f;
                }
            }
        }
        f.type = FieldType::Text;
        f.value = text;
        return f;
    }
    default:
        f.type = FieldType::Other;
        f.value = v;
        return f;
    }
}

// Values bound to the file database: dates as the text the columns hold.
QVariant BindValue(const QVariant& v, Engine engine)
{
    if (engine != Engine::Sqlite || v.isNull())
        return v;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return v;
}

struct Row {
    std::vector<FieldValue> values;
    std::vector<QVariant> raw;  // as the engine gave them, to find the row again
    bool deleted = false;
    // A forward-only recordset reads its current row straight from the
    // engine: a value is made only when a caller asks for it, once.
    bool live = false;
    std::vector<char> made;
};

// One cell as the typed getters need it, read without making a QVariant.
// General: the cell needs the full conversion (dates, blobs, texts read as
// numbers, whole numbers beyond 32 bits, other engines).
struct Cell {
    enum Kind { General, Null, Whole, Real, Text } kind = General;
    qint64 whole = 0;  // fits 32 bits
    double real = 0;
    QString text;
};

// What the callers need to know of a statement's columns.
struct Columns {
    QStringList names;
    std::vector<DeclaredAs> declared;
    // Firebird CHAR(n) columns arrive padded to n * 4 bytes of UTF-8: the
    // text has n characters. -1 for every other column.
    std::vector<int> fixedChars;
};

const QString kExecuteFailed = QStringLiteral("Unable to execute statement");
const QString kFetchFailed = QStringLiteral("Unable to fetch row");
const QString kCountMismatch = QStringLiteral("Parameter count mismatch");

bool IsNullValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isNull();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().isNull();
    return false;
}

// ------------------------------------------------- Firebird client calls
//
// Statements on the Firebird server run through its own client library on
// the attachment the Qt driver opened, so that our transactions carry the
// options we need: read committed, and a wait for a locked row that ends
// after kLockTimeoutSeconds instead of freezing the program.

constexpr int kLockTimeoutSeconds = 10;

// Read committed, newest committed version, wait for a lock at most
// kLockTimeoutSeconds.
const char kWriteTpb[] = {isc_tpb_version3,
                          isc_tpb_write,
                          isc_tpb_read_committed,
                          isc_tpb_rec_version,
                          isc_tpb_wait,
                          isc_tpb_lock_timeout,
                          4,
                          kLockTimeoutSeconds,
                          0,
                          0,
                          0};
struct FbStatus {
    ISC_STATUS_ARRAY v = {};
    bool Failed() const { return v[0] == 1 && v[1] != 0; }
};

DbError::Reason FbReason(const ISC_STATUS* status)
{
    // The vector holds pairs: a kind, then its value; error codes come as
    // isc_arg_gds pairs, the first being the main one.
    DbError::Reason reason = DbError::Reason::Other;
    for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
        const ISC_STATUS kind = *s++;
        if (kind == isc_arg_interpreted || kind == isc_arg_string || kind == isc_arg_sql_state) {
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
    while (fb_interpret(buffer, sizeof buffer, &s)) {
        if (!text.isEmpty())
            text += QLatin1String(" - ");
        text += QString::fromUtf8(buffer);
    }
    const ISC_LONG sqlcode = isc_sqlcode(status.v);
    const DbError e =
        ErrorFrom(QSqlError(QString::fromLatin1(what), text, QSqlError::StatementError, QString::number(sqlcode)));
    return DbError(e.Description(), e.ErrorMessage(), FbReason(status.v));
}

isc_tr_handle FbStart(isc_db_handle* db, const char* tpb, short length)
{
    FbStatus status;
    isc_tr_handle tr = 0;
    isc_start_transaction(status.v, &tr, 1, db, length, tpb);
    if (status.Failed())
        throw FbError(status, "Could not start transaction");
    return tr;
}

void FbCommit(isc_tr_handle* tr)
{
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
    if (status.Failed())
        *tr = 0;
}

XSQLDA* FbAllocate(int n)
{
    auto* da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(std::max(1, n))));
    da->version = SQLDA_VERSION1;
    da->sqln = short(std::max(1, n));
    return da;
}

// One prepared DSQL statement with the buffers of its columns.
struct FbStatement {
    isc_db_handle* db = nullptr;
    isc_stmt_handle stmt = 0;
    XSQLDA* in = nullptr;
    XSQLDA* out = nullptr;
    std::vector<short> inTypes, inLengths, inSubtypes;  // as the server described them
    std::vector<QByteArray> inData;
    std::vector<short> inNull;
    QByteArray outData;
    std::vector<short> outNull;
    int type = 0;  // isc_info_sql_stmt_*
    bool cursorOpen = false;
    // The transaction a recordset reads in outside a transaction of ours.
    isc_tr_handle ownTrans = 0;

    ~FbStatement()
    {
        FbRollback(&ownTrans);
        if (stmt) {
            FbStatus status;
            isc_dsql_free_statement(status.v, &stmt, DSQL_drop);
        }
        std::free(in);
        std::free(out);
    }

    bool ReturnsRows() const { return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd; }
    bool IsProcedure() const { return type == isc_info_sql_stmt_exec_procedure; }

    void Describe(XSQLDA* da, bool parameters)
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
    void Enlarge(XSQLDA*& da, bool parameters)
    {
        if (da->sqld <= da->sqln)
            return;
        const short n = da->sqld;
        std::free(da);
        da = FbAllocate(n);
        Describe(da, parameters);
    }

    void Prepare(isc_tr_handle* tr, const QString& sql)
    {
        FbStatus status;
        isc_dsql_allocate_statement(status.v, db, &stmt);
        if (status.Failed())
            throw FbError(status, "Could not allocate statement");
        out = FbAllocate(1);
        const QByteArray text = sql.toUtf8();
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
            if ((v.sqltype & ~1) == SQL_VARYING)
                bytes += 2;
            size = (size + 7) & ~qsizetype(7);
            offsets.push_back(size);
            size += bytes;
        }
        outData.resize(std::max<qsizetype>(size, 1));
        outNull.assign(size_t(std::max<short>(out->sqld, 1)), 0);
        for (int i = 0; i < out->sqld; ++i) {
            out->sqlvar[i].sqldata = outData.data() + offsets[size_t(i)];
            out->sqlvar[i].sqlind = &outNull[size_t(i)];
        }
    }

    void Bind(const QVariantList& params)
    {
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
                var.sqltype = short(inTypes[size_t(i)] | 1);
                var.sqllen = inLengths[size_t(i)];
                data.fill('\0', std::max<qsizetype>(var.sqllen + 2, 8));
                var.sqldata = data.data();
                continue;
            }
            null = 0;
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
                x.timestamp_time += ISC_TIME(dt.time().msec() * 10);
                data = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
                var.sqltype = SQL_TIMESTAMP | 1;
                var.sqllen = sizeof x;
                break;
            }
            default: {
                const QByteArray text =
                    value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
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

    void Execute(isc_tr_handle* tr)
    {
        FbStatus status;
        if (cursorOpen) {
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
        cursorOpen = ReturnsRows();
    }

    // Records inserted, updated and deleted by the last run.
    int Affected()
    {
        FbStatus status;
        char item = isc_info_sql_records;
        char info[64] = {};
        isc_dsql_sql_info(status.v, &stmt, 1, &item, sizeof info, info);
        if (status.Failed())
            throw FbError(status, "Could not get statement info");
        int total = -1;
        if (info[0] != isc_info_sql_records)
            return total;
        for (const char* p = info + 3; *p != isc_info_end && p < info + sizeof info - 3;) {
            const char kind = *p++;
            const short length = short(isc_vax_integer(p, 2));
            p += 2;
            const int value = int(isc_vax_integer(p, length));
            p += length;
            const bool counts = kind == isc_info_req_insert_count || kind == isc_info_req_update_count
                                || kind == isc_info_req_delete_count;
            if (counts)
                total = std::max(total, 0) + value;
        }
        return total;
    }

    // False after the last row.
    bool Fetch()
    {
        FbStatus status;
        const ISC_STATUS rc = isc_dsql_fetch(status.v, &stmt, SQL_DIALECT_V6, out);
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

    void Close()
    {
        if (!cursorOpen)
            return;
        FbStatus status;
        isc_dsql_free_statement(status.v, &stmt, DSQL_close);
        cursorOpen = false;
    }

    QVariant Value(int i, isc_tr_handle* tr) const
    {
        const XSQLVAR& v = out->sqlvar[i];
        if ((v.sqltype & 1) && *v.sqlind < 0)
            return QVariant();
        const char* data = v.sqldata;
        const double scale = v.sqlscale < 0 ? std::pow(10.0, v.sqlscale) : 1.0;
        switch (v.sqltype & ~1) {
        case SQL_VARYING: {
            const short length = *reinterpret_cast<const short*>(data);
            if (v.sqlsubtype == 1)  // OCTETS
                return QByteArray(data + 2, length);
            return QString::fromUtf8(data + 2, length);
        }
        case SQL_TEXT:
            if (v.sqlsubtype == 1)
                return QByteArray(data, v.sqllen);
            return QString::fromUtf8(data, v.sqllen);
        case SQL_SHORT: {
            const short x = *reinterpret_cast<const short*>(data);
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
            return QVariant(double(*reinterpret_cast<const float*>(data)));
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
            return ReadBlob(*reinterpret_cast<const ISC_QUAD*>(data), v.sqlsubtype == 1, tr);
        default:
            return QVariant();
        }
    }

    QVariant ReadBlob(ISC_QUAD id, bool text, isc_tr_handle* tr) const
    {
        FbStatus status;
        isc_blob_handle blob = 0;
        isc_open_blob2(status.v, db, tr, &blob, &id, 0, nullptr);
        if (status.Failed())
            throw FbError(status, "Unable to open BLOB");
        QByteArray bytes;
        char segment[8192];
        for (;;) {
            unsigned short length = 0;
            const ISC_STATUS rc = isc_get_segment(status.v, &blob, &length, sizeof segment, segment);
            if (rc != 0 && rc != isc_segment)
                break;
            bytes.append(segment, length);
        }
        FbStatus closing;
        isc_close_blob(closing.v, &blob);
        if (text)
            return QString::fromUtf8(bytes);
        return bytes;
    }

    Columns Describe() const
    {
        Columns c;
        for (int i = 0; i < out->sqld; ++i) {
            const XSQLVAR& v = out->sqlvar[i];
            c.names << QString::fromUtf8(v.aliasname, v.aliasname_length).trimmed();
            const int t = v.sqltype & ~1;
            c.declared.push_back(t == SQL_FLOAT ? DeclaredAs::Single : DeclaredAs::Unknown);
            // CHAR(n) in UTF-8 comes padded to 4 bytes a character.
            c.fixedChars.push_back(t == SQL_TEXT && v.sqlsubtype != 1 ? std::max(1, v.sqllen / 4) : -1);
        }
        return c;
    }
};

// One statement prepared on a connection, run again with new values.
struct Prepared {
    QString text;                      // as sent to the engine
    sqlite3_stmt* stmt = nullptr;      // file database
    std::unique_ptr<FbStatement> fb;   // Firebird
    std::unique_ptr<QSqlQuery> query;  // ODBC
    Columns columns;
    bool cached = false;
    int placeholders = 0;
    // A successful run touches exactly one row (a Firebird insert of one
    // row of values): no need to ask the server how many.
    bool touchesOneRow = false;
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
        if (stmt) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        fb.reset();
        query.reset();
        valid = false;
    }
    ~Prepared() { Release(); }
};
using PreparedPtr = std::shared_ptr<Prepared>;

// Prepared texts kept per connection; a program that formats its values
// into the text makes a new one for every row, so old ones are let go.
constexpr int kCacheSize = 64;

DbError SqliteError(sqlite3* db, const QString& message)
{
    const int code = sqlite3_extended_errcode(db);
    DbError::Reason reason = DbError::Reason::Other;
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        reason = DbError::Reason::Conflict;
    else if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        reason = DbError::Reason::Duplicate;
    return DbError(QString::fromUtf8(sqlite3_errmsg(db)), message, reason);
}

void BindSqlite(sqlite3* db, sqlite3_stmt* stmt, const QVariantList& params)
{
    if (params.size() != sqlite3_bind_parameter_count(stmt))
        throw DbError(kCountMismatch, kCountMismatch);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        int rc = SQLITE_OK;
        if (IsNullValue(v)) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (IsWholeNumber(v)) {
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else {
            switch (v.typeId()) {
            case QMetaType::Float:
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = BindValue(v, Engine::Sqlite).toString().toUtf8();
                rc = sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw SqliteError(db, kExecuteFailed);
    }
}

QVariant SqliteValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
    }
    }
}

// A value for every placeholder, none left over from the last run.
void BindQt(Prepared& p, const QVariantList& params)
{
    if (params.size() != p.placeholders)
        throw DbError(kCountMismatch, kCountMismatch);
    for (int i = 0; i < params.size(); ++i)
        p.query->bindValue(i, params.at(i));
}

// Columns of a statement run through QtSql.
Columns QtColumns(const QSqlRecord& record, Engine engine)
{
    Columns c;
    const int count = record.count();
    c.declared.assign(size_t(count), DeclaredAs::Unknown);
    c.fixedChars.assign(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        c.names << record.fieldName(i);
        if (engine == Engine::Firebird) {
            // The driver widens FLOAT to double; its own type code tells.
            constexpr int kFirebirdFloat = 482;
            constexpr int kFirebirdChar = 452;
            const int type = record.field(i).typeID() & ~1;
            if (type == kFirebirdFloat)
                c.declared[size_t(i)] = DeclaredAs::Single;
            else if (type == kFirebirdChar)
                c.fixedChars[size_t(i)] = std::max(1, record.field(i).length() / 4);
        }
    }
    return c;
}

// The "?" placeholders of a statement, outside quotes and comments.
int CountPlaceholders(const QString& sql)
{
    int count = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            i = end < 0 ? sql.size() : end;
        } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? sql.size() : end;
        } else if (c == QLatin1Char('/') && sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == QLatin1Char('?')) {
            ++count;
        }
    }
    return count;
}

bool StartsWithWord(const QString& sql, QLatin1String word)
{
    int i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    return QStringView(sql).mid(i).startsWith(word, Qt::CaseInsensitive);
}

}  // namespace

// ---------------------------------------------------------------- DbError

DbError::DbError(const QString& description, const QString& errorMessage, Reason reason)
    : std::runtime_error(description.toStdString()),
      m_description(description),
      m_errorMessage(errorMessage),
      m_reason(reason)
{
}

// ------------------------------------------------------------- Connection

struct Connection::Impl {
    QString name;
    QString connectionString;
    DatabaseKind kind = DbAccess;
    Engine engine = Engine::None;
    bool open = false;
    bool inTransaction = false;
    sqlite3* sqlite = nullptr;
    isc_db_handle fbDb = 0;
    isc_tr_handle fbTrans = 0;              // BeginTrans on Firebird
    isc_tr_handle* prepareTrans = nullptr;  // where a new text is prepared
    // Prepared statements by the text the caller gave.
    QHash<QString, PreparedPtr> cache;
    // Prepared outside the cache (a recordset's own), let go at Close.
    std::vector<std::weak_ptr<Prepared>> loose;

    QSqlDatabase Db() const { return QSqlDatabase::database(name, false); }

    void RequireOpen() const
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
    QString lastOpenFailure;

    void Drop()
    {
        ReleaseAll();
        FbRollback(&fbTrans);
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
        sqlite = nullptr;
        fbDb = 0;
    }

    void OpenSqlite(const ConnectionFields& cs);
    void OpenFirebird(const ConnectionFields& cs, const QString& user, const QString& password);
    void OpenOdbc(const ConnectionFields& cs, const QString& user, const QString& password);

    // "execute procedure ..." on the file database runs in our own code.
    bool IsSqliteProcedure(const QString& sql, QString* procedure, QStringList* args) const
    {
        return engine == Engine::Sqlite && StartsWithWord(sql, QLatin1String("execute"))
               && SqlRewrite::ParseExecuteProcedure(sql, procedure, args);
    }

    PreparedPtr Prepare(const QString& sql);
    // The cached prepared form of a text, or a new one when the cached one
    // is reading rows; null for a file-database procedure.
    PreparedPtr Acquire(const QString& sql);
    void Remember(const QString& sql, const PreparedPtr& p);
    void Discard(const PreparedPtr& p);
    // Lets the server statements go: each is tied to the transaction it
    // last ran in, so they are prepared again after a begin or an end.
    void ForgetServerStatements();
    void ReleaseAll();

    int Execute(const QString& sql, const QVariantList& params);
    int Run(const PreparedPtr& p, const QVariantList& params, const QString& sql);
    // Runs in tr, which the caller ends.
    int RunFirebird(Prepared& p, const QVariantList& params, isc_tr_handle* tr);

    // The rows of one running statement, fetched one at a time.
    struct Cursor {
        Impl* owner = nullptr;
        PreparedPtr p;
        Columns columns;
        bool done = false;
        bool procedureRow = false;
        ~Cursor() { Finish(); }
        // Server texts: CHAR(n) values without the padding beyond n.
        QVariant Unpadded(QVariant v, size_t column) const
        {
            const int width = columns.fixedChars[column];
            if (width > 0 && v.typeId() == QMetaType::QString) {
                QString text = v.toString();
                while (text.size() > width && text.endsWith(QLatin1Char(' ')))
                    text.chop(1);
                return text;
            }
            return v;
        }
        // The engine's next row; false after the last.
        bool Step();
        // The current row, all values made (static recordsets).
        bool Fetch(Row& row);
        // The next row served straight from the engine (forward-only).
        bool Next(Row& row);
        QVariant Raw(size_t i) const;
        FieldValue Make(size_t i) const { return MakeField(Raw(i), owner->engine, columns.declared[i]); }
        // Makes every value of a live row not made yet: its engine row is
        // about to go.
        void Keep(Row& row) const;
        Cell Peek(size_t i) const;
        void Finish();
        Row* live = nullptr;
    };
    std::unique_ptr<Cursor> Query(const QString& sql, const QVariantList& params);
};

void Connection::Impl::OpenSqlite(const ConnectionFields& cs)
{
    const QString path = cs.DataSource();
    // Never let the engine make an empty file where the database should be.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("Could not find file '%1'.").arg(path), kDatabaseError);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A second connection of this program (the totals refresh) waits for
    // the first instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw ErrorFrom(db.lastError());
    // Before anything reads or writes the file.
    if (const QVariant h = db.driver()->handle(); h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        CheckSqliteFile(*static_cast<sqlite3* const*>(h.constData()), path);
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
            throw ErrorFrom(q.lastError());
        if (!q.next() || q.value(0).toLongLong() == 0)
            throw DbError(QStringLiteral("Unrecognized database format '%1'.").arg(path), kDatabaseError);
        // Each statement is durable on its own once it returns.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The SQLite driver gives no database handle."), kDatabaseError);
    sqlite = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_extended_result_codes(sqlite, 1);
    InstallSqliteExtensions(sqlite);
}

void Connection::Impl::OpenFirebird(const ConnectionFields& cs, const QString& user, const QString& password)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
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
    fbDb = *static_cast<const isc_db_handle*>(handle.constData());
}

void Connection::Impl::OpenOdbc(const ConnectionFields& cs, const QString& user, const QString& password)
{
    QString odbc;
    if (kind == DbSqlServer) {
        odbc = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;").arg(OdbcValue(cs.DataSource()));
        const QString catalog = cs.Value(QStringLiteral("Initial Catalog"));
        if (!catalog.isEmpty())
            odbc += QStringLiteral("DATABASE=%1;").arg(OdbcValue(catalog));
    } else {
        odbc = QStringLiteral("DRIVER={%1};DBQ=%2;").arg(OracleOdbcDriver(), OdbcValue(cs.DataSource()));
    }
    odbc += QStringLiteral("UID=%1;PWD=%2;").arg(OdbcValue(user), OdbcValue(password));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(odbc);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=5"));
    if (!db.open())
        throw ErrorFrom(db.lastError());
}

PreparedPtr Connection::Impl::Prepare(const QString& sql)
{
    RequireOpen();
    auto p = std::make_shared<Prepared>();
    if (engine == Engine::Sqlite) {
        p->text = SqlRewrite::QuoteLimitTable(sql);
        const QByteArray utf8 = p->text.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(sqlite, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &p->stmt, &tail)
            != SQLITE_OK)
            throw SqliteError(sqlite, kExecuteFailed);
        if (!p->stmt)
            throw DbError(QStringLiteral("The statement is empty."), kExecuteFailed);
        for (; tail && *tail; ++tail) {
            if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
                throw DbError(QStringLiteral("Unable to execute multiple statements at a time"), kExecuteFailed);
        }
        const int count = sqlite3_column_count(p->stmt);
        p->columns.declared.reserve(size_t(count));
        p->columns.fixedChars.assign(size_t(count), -1);
        for (int i = 0; i < count; ++i) {
            QString column = QString::fromUtf8(sqlite3_column_name(p->stmt, i)).remove(QLatin1Char('"'));
            const qsizetype dot = column.lastIndexOf(QLatin1Char('.'));
            p->columns.names << (dot < 0 ? column : column.mid(dot + 1));
            p->columns.declared.push_back(Declared(sqlite3_column_decltype(p->stmt, i)));
        }
    } else if (engine == Engine::Firebird) {
        p->text = SqlRewrite::BuiltinLength(sql);
        p->fb = std::make_unique<FbStatement>();
        p->fb->db = &fbDb;
        // Preparing needs a transaction: the one the statement is about to
        // run in, ours, or one for the moment.
        isc_tr_handle moment = 0;
        isc_tr_handle* tr = prepareTrans ? prepareTrans : &fbTrans;
        if (!*tr) {
            moment = FbStart(&fbDb, kWriteTpb, sizeof kWriteTpb);
            tr = &moment;
        }
        try {
            p->fb->Prepare(tr, p->text);
            FbCommit(&moment);
        } catch (const DbError&) {
            FbRollback(&moment);
            throw;
        }
        p->columns = p->fb->Describe();
        p->touchesOneRow = StartsWithWord(sql, QLatin1String("insert"))
                           && sql.contains(QLatin1String("values"), Qt::CaseInsensitive)
                           && !sql.contains(QLatin1String("select"), Qt::CaseInsensitive);
    } else {
        p->text = sql;
        p->query = std::make_unique<QSqlQuery>(Db());
        p->query->setForwardOnly(true);
        if (!p->query->prepare(sql))
            throw ErrorFrom(p->query->lastError());
        p->placeholders = CountPlaceholders(sql);
    }
    return p;
}

PreparedPtr Connection::Impl::Acquire(const QString& sql)
{
    RequireOpen();
    const auto it = cache.constFind(sql);
    if (it != cache.constEnd() && !it.value()->busy)
        return it.value();
    QString procedure;
    QStringList args;
    if (IsSqliteProcedure(sql, &procedure, &args))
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
    if (engine != Engine::Odbc)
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
    RequireOpen();
    QString procedure;
    QStringList args;
    if (IsSqliteProcedure(sql, &procedure, &args))
        return RunSqliteProcedure(sqlite, procedure, args);
    if (engine == Engine::Firebird && !fbTrans) {
        // One transaction of the statement's own, for preparing a new text
        // and for running it.
        isc_tr_handle own = FbStart(&fbDb, kWriteTpb, sizeof kWriteTpb);
        try {
            prepareTrans = &own;
            const PreparedPtr p = Acquire(sql);
            prepareTrans = nullptr;
            const int affected = RunFirebird(*p, params, &own);
            FbCommit(&own);
            return affected;
        } catch (const DbError&) {
            prepareTrans = nullptr;
            FbRollback(&own);
            throw;
        }
    }
    return Run(Acquire(sql), params, sql);
}

int Connection::Impl::RunFirebird(Prepared& p, const QVariantList& params, isc_tr_handle* tr)
{
    FbStatement& s = *p.fb;
    s.Bind(params);
    try {
        s.Execute(tr);
        if (s.ReturnsRows()) {
            s.Close();
            return -1;
        }
        return p.touchesOneRow ? 1 : s.Affected();
    } catch (const DbError&) {
        s.Close();
        throw;
    }
}

int Connection::Impl::Run(const PreparedPtr& p, const QVariantList& params, const QString& sql)
{
    if (engine == Engine::Sqlite) {
        sqlite3_stmt* stmt = p->stmt;
        sqlite3_reset(stmt);
        BindSqlite(sqlite, stmt, params);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const DbError error = SqliteError(sqlite, kExecuteFailed);
            sqlite3_reset(stmt);
            throw error;
        }
        const int affected = sqlite3_column_count(stmt) > 0 ? -1 : sqlite3_changes(sqlite);
        sqlite3_reset(stmt);
        return affected;
    }

    if (engine == Engine::Firebird) {
        if (fbTrans)
            return RunFirebird(*p, params, &fbTrans);
        // Outside a transaction of ours each statement has one of its own.
        isc_tr_handle own = FbStart(&fbDb, kWriteTpb, sizeof kWriteTpb);
        try {
            const int affected = RunFirebird(*p, params, &own);
            FbCommit(&own);
            return affected;
        } catch (const DbError&) {
            FbRollback(&own);
            throw;
        }
    }

    QSqlQuery& q = *p->query;
    try {
        BindQt(*p, params);
    } catch (const DbError&) {
        if (!inTransaction)
            Discard(p);
        throw;
    }
    if (!q.exec()) {
        const DbError error = ErrorFrom(q.lastError());
        // Outside a transaction of ours the statement ran in one of its
        // own, left open by the failure: letting the statement go ends it.
        if (!inTransaction)
            Discard(p);
        throw error;
    }
    if (!q.isSelect())
        return p->touchesOneRow ? 1 : q.numRowsAffected();
    int affected = -1;
    // Firebird's executable procedures count as row-returning.
    if (engine == Engine::Firebird && StartsWithWord(sql, QLatin1String("execute")))
        affected = q.numRowsAffected();
    q.finish();
    // A row-returning statement keeps its own transaction open until the
    // statement goes.
    if (!inTransaction)
        Discard(p);
    return affected;
}

std::unique_ptr<Connection::Impl::Cursor> Connection::Impl::Query(const QString& sql, const QVariantList& params)
{
    RequireOpen();
    auto cursor = std::make_unique<Cursor>();
    cursor->owner = this;
    QString procedure;
    QStringList args;
    if (IsSqliteProcedure(sql, &procedure, &args)) {
        RunSqliteProcedure(sqlite, procedure, args);
        cursor->done = true;
        return cursor;
    }
    if (engine == Engine::Sqlite) {
        PreparedPtr p = Acquire(sql);
        sqlite3_reset(p->stmt);
        BindSqlite(sqlite, p->stmt, params);
        p->busy = true;
        cursor->p = std::move(p);
        cursor->columns = cursor->p->columns;
        return cursor;
    }
    if (engine == Engine::Firebird) {
        // Outside a transaction of ours the recordset reads in one of its
        // own, from the prepare of a new text to its last row.
        isc_tr_handle own = fbTrans ? 0 : FbStart(&fbDb, kWriteTpb, sizeof kWriteTpb);
        PreparedPtr p;
        try {
            prepareTrans = own ? &own : nullptr;
            p = Acquire(sql);
            prepareTrans = nullptr;
            p->fb->Bind(params);
        } catch (const DbError&) {
            prepareTrans = nullptr;
            FbRollback(&own);
            throw;
        }
        FbStatement& s = *p->fb;
        s.ownTrans = own;
        p->busy = true;
        cursor->p = p;
        cursor->columns = p->columns;
        s.Execute(s.ownTrans ? &s.ownTrans : &fbTrans);
        // An executable procedure hands its one row over at once.
        cursor->procedureRow = s.IsProcedure() && s.out->sqld > 0;
        if (!s.ReturnsRows() && !cursor->procedureRow)
            cursor->Finish();
        return cursor;
    }
    // A recordset over ODBC runs a statement of its own; dropping it at
    // the end ends the transaction the server gave it.
    PreparedPtr p = Prepare(sql);
    loose.push_back(p);
    p->busy = true;
    cursor->p = p;
    QSqlQuery& q = *p->query;
    BindQt(*p, params);
    if (!q.exec())
        throw ErrorFrom(q.lastError());
    if (q.isSelect())
        cursor->columns = QtColumns(q.record(), engine);
    else
        cursor->Finish();
    return cursor;
}

bool Connection::Impl::Cursor::Step()
{
    if (done)
        return false;
    if (!p->valid) {
        done = true;
        throw DbError(kClosedText, kDatabaseError);
    }
    const Engine engine = owner->engine;
    if (engine == Engine::Sqlite) {
        const int rc = sqlite3_step(p->stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            Finish();
            return false;
        }
        const DbError error = SqliteError(owner->sqlite, kFetchFailed);
        Finish();
        throw error;
    }
    if (engine == Engine::Firebird) {
        FbStatement& s = *p->fb;
        try {
            if (procedureRow)
                procedureRow = false;
            else if (!s.cursorOpen || !s.Fetch()) {
                Finish();
                return false;
            }
        } catch (const DbError&) {
            Finish();
            throw;
        }
        return true;
    }
    QSqlQuery& q = *p->query;
    if (!q.next()) {
        if (q.lastError().isValid()) {
            const DbError error = ErrorFrom(q.lastError());
            Finish();
            throw error;
        }
        Finish();
        return false;
    }
    return true;
}

QVariant Connection::Impl::Cursor::Raw(size_t i) const
{
    switch (owner->engine) {
    case Engine::Sqlite:
        return SqliteValue(p->stmt, int(i));
    case Engine::Firebird: {
        FbStatement& s = *p->fb;
        return Unpadded(s.Value(int(i), s.ownTrans ? &s.ownTrans : &owner->fbTrans), i);
    }
    default:
        return Unpadded(p->query->value(int(i)), i);
    }
}

bool Connection::Impl::Cursor::Fetch(Row& row)
{
    if (!Step())
        return false;
    const size_t count = columns.names.size();
    row.values.resize(count);
    row.raw.resize(count);
    row.made.clear();
    row.deleted = false;
    row.live = false;
    try {
        for (size_t i = 0; i < count; ++i) {
            row.raw[i] = Raw(i);
            row.values[i] = MakeField(row.raw[i], owner->engine, columns.declared[i]);
        }
    } catch (const DbError&) {
        Finish();
        throw;
    }
    return true;
}

bool Connection::Impl::Cursor::Next(Row& row)
{
    if (live && live != &row)
        Keep(*live);
    live = nullptr;
    if (!Step())
        return false;
    const size_t count = columns.names.size();
    // Only the values made on the last row need clearing.
    if (row.live && row.made.size() == count) {
        for (size_t i = 0; i < count; ++i) {
            if (row.made[i]) {
                row.values[i] = FieldValue();
                row.made[i] = 0;
            }
        }
    } else {
        row.values.assign(count, FieldValue());
        row.made.assign(count, 0);
    }
    if (!row.raw.empty())
        row.raw.clear();
    row.deleted = false;
    row.live = true;
    live = &row;
    if (!p->beforeRelease) {
        p->beforeRelease = [this] {
            if (live)
                Keep(*live);
        };
    }
    if (owner->engine == Engine::Firebird) {
        // A blob is read in the transaction of the row: made now, while
        // the transaction is sure to be open.
        const XSQLDA* out = p->fb->out;
        try {
            for (size_t i = 0; i < count; ++i) {
                if ((out->sqlvar[i].sqltype & ~1) == SQL_BLOB) {
                    row.values[i] = Make(i);
                    row.made[i] = 1;
                }
            }
        } catch (const DbError&) {
            Finish();
            throw;
        }
    }
    return true;
}

void Connection::Impl::Cursor::Keep(Row& row) const
{
    if (!row.live)
        return;
    const size_t count = row.values.size();
    row.raw.resize(count);
    for (size_t i = 0; i < count; ++i) {
        row.raw[i] = Raw(i);
        if (!row.made[i])
            row.values[i] = MakeField(row.raw[i], owner->engine, columns.declared[i]);
    }
    row.made.clear();
    row.live = false;
}

Cell Connection::Impl::Cursor::Peek(size_t i) const
{
    Cell c;
    if (owner->engine == Engine::Sqlite) {
        sqlite3_stmt* stmt = p->stmt;
        const DeclaredAs declared = columns.declared[i];
        switch (sqlite3_column_type(stmt, int(i))) {
        case SQLITE_NULL:
            c.kind = Cell::Null;
            break;
        case SQLITE_INTEGER: {
            const qint64 x = sqlite3_column_int64(stmt, int(i));
            // Whole values of a real column are reals to the callers.
            if (declared == DeclaredAs::Real || declared == DeclaredAs::Single) {
                c.kind = Cell::Real;
                c.real = double(x);
            } else if (x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max()) {
                c.kind = Cell::Whole;
                c.whole = x;
            }
            break;
        }
        case SQLITE_FLOAT:
            c.kind = Cell::Real;
            c.real = sqlite3_column_double(stmt, int(i));
            break;
        case SQLITE_TEXT:
            if (declared != DeclaredAs::Date && declared != DeclaredAs::DateTime) {
                c.kind = Cell::Text;
                c.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, int(i))),
                                           sqlite3_column_bytes(stmt, int(i)));
            }
            break;
        default:
            break;
        }
        return c;
    }
    if (owner->engine != Engine::Firebird)
        return c;
    const XSQLVAR& v = p->fb->out->sqlvar[i];
    if ((v.sqltype & 1) && *v.sqlind < 0) {
        c.kind = Cell::Null;
        return c;
    }
    const char* data = v.sqldata;
    const double scale = v.sqlscale < 0 ? std::pow(10.0, v.sqlscale) : 1.0;
    auto whole = [&](qint64 x) {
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
            const int width = columns.fixedChars[i];
            if (width > 0) {
                qsizetype n = c.text.size();
                while (n > width && c.text.at(n - 1) == QLatin1Char(' '))
                    --n;
                c.text.truncate(n);
            }
        }
        break;
    default:
        break;
    }
    return c;
}

void Connection::Impl::Cursor::Finish()
{
    if (done && !p)
        return;
    done = true;
    live = nullptr;
    if (!p)
        return;
    p->beforeRelease = nullptr;
    // A statement its connection let go (closed) needs nothing more.
    if (p->valid) {
        if (p->stmt) {
            sqlite3_reset(p->stmt);
            p->busy = false;
        } else if (p->fb) {
            p->fb->Close();
            try {
                FbCommit(&p->fb->ownTrans);
            } catch (const DbError&) {
                FbRollback(&p->fb->ownTrans);
            }
            p->busy = false;
        } else {
            owner->Discard(p);
        }
    }
    p.reset();
}

int ShowDatabaseError(const DbError& error, unsigned type)
{
    // What the operator can do first; the engine's text stays below it.
    QString text = error.Description();
    if (error.IsConflict())
        text = QStringLiteral("ข้อมูลนี้กำลังถูกใช้จากเครื่องอื่น กรุณารอสักครู่แล้วลองใหม่อีกครั้ง\n\n") + text;
    else if (error.IsDuplicate())
        text = QStringLiteral("ข้อมูลนี้มีอยู่ในระบบแล้ว กรุณาตรวจสอบแล้วป้อนใหม่\n\n") + text;
    return AppMessageBox(text, error.ErrorMessage(), type);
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
    switch (d->kind) {
    case DbFirebird:
        d->engine = Engine::Firebird;
        break;
    case DbSqlServer:
    case DbOracle:
        d->engine = Engine::Odbc;
        break;
    default:
        d->engine = Engine::Sqlite;
        break;
    }
    const QString u = user.isEmpty() ? cs.UserId() : user;
    const QString p = password.isEmpty() ? cs.Password() : password;
    d->name = NextConnectionName();
    try {
        switch (d->engine) {
        case Engine::Firebird:
            d->OpenFirebird(cs, u, p);
            break;
        case Engine::Odbc:
            d->OpenOdbc(cs, u, p);
            break;
        default:
            d->OpenSqlite(cs);
            break;
        }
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

namespace {

void ExecSqlite(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw SqliteError(db, kExecuteFailed);
}

}  // namespace

void Connection::BeginTrans()
{
    d->RequireOpen();
    if (d->inTransaction)
        throw DbError(QStringLiteral("A transaction is already open on this connection."), kDatabaseError);
    if (d->engine == Engine::Sqlite) {
        // Take the write lock now, so that two writers queue at the begin
        // instead of failing half-way.
        ExecSqlite(d->sqlite, "BEGIN IMMEDIATE");
    } else if (d->engine == Engine::Firebird) {
        d->fbTrans = FbStart(&d->fbDb, kWriteTpb, sizeof kWriteTpb);
    } else {
        d->ForgetServerStatements();
        QSqlDatabase db = d->Db();
        if (!db.transaction())
            throw ErrorFrom(db.lastError());
    }
    d->inTransaction = true;
}

void Connection::CommitTrans()
{
    d->RequireOpen();
    if (!d->inTransaction)
        throw DbError(QStringLiteral("No transaction is open on this connection."), kDatabaseError);
    if (d->engine == Engine::Sqlite) {
        ExecSqlite(d->sqlite, "COMMIT");
    } else if (d->engine == Engine::Firebird) {
        FbCommit(&d->fbTrans);
    } else {
        d->ForgetServerStatements();
        QSqlDatabase db = d->Db();
        if (!db.commit())
            throw ErrorFrom(db.lastError());
    }
    d->inTransaction = false;
}

void Connection::RollbackTrans()
{
    d->RequireOpen();
    if (!d->inTransaction)
        throw DbError(QStringLiteral("No transaction is open on this connection."), kDatabaseError);
    d->inTransaction = false;
    if (d->engine == Engine::Sqlite) {
        // A failed statement may have ended the transaction already.
        if (!sqlite3_get_autocommit(d->sqlite))
            ExecSqlite(d->sqlite, "ROLLBACK");
    } else if (d->engine == Engine::Firebird) {
        FbRollback(&d->fbTrans);
    } else {
        d->ForgetServerStatements();
        QSqlDatabase db = d->Db();
        if (!db.rollback())
            throw ErrorFrom(db.lastError());
    }
}

bool Connection::InTransaction() const
{
    return d->inTransaction;
}

// ------------------------------------------------------ TransactionScope

TransactionScope::TransactionScope(Connection& connection) : m_connection(connection)
{
    m_connection.BeginTrans();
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

// ------------------------------------------------------------- Statement

struct Statement::Impl {
    Connection* connection = nullptr;
    QString sql;
    PreparedPtr prepared;  // null for a file-database procedure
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
    c.RequireOpen();
    // Prepared again when its connection let it go (closed and opened
    // again, a transaction begun or ended on a server).
    if (!d->prepared || !d->prepared->valid || d->prepared->busy)
        d->prepared = c.Acquire(d->sql);
    if (!d->prepared)
        return c.Execute(d->sql, params);
    const PreparedPtr p = d->prepared;
    return c.Run(p, params, d->sql);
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

// -------------------------------------------------------------- Recordset

struct Recordset::Impl {
    Connection* connection = nullptr;
    QString sql;
    QVariantList params;
    CursorType cursor = CursorType::ForwardOnly;
    bool open = false;
    QStringList names;
    // Static and dynamic: the whole result. Forward-only: the current row
    // only, the rest is fetched as the recordset moves.
    std::vector<Row> rows;
    std::unique_ptr<Connection::Impl::Cursor> stream;
    int position = 0;  // forward-only: rows moved past since the statement ran
    int pos = -1;      // index into rows; -1 before the first, size() after the last
    bool bof = true;
    bool eof = true;

    bool Streaming() const { return cursor == CursorType::ForwardOnly; }

    void Load()
    {
        if (!connection)
            throw DbError(kClosedText, kDatabaseError);
        connection->d->RequireOpen();
        stream.reset();
        rows.clear();
        std::unique_ptr<Connection::Impl::Cursor> c = connection->d->Query(sql, params);
        names = c->columns.names;
        Row row;
        if (Streaming()) {
            position = 0;
            // The row stays where the cursor serves it from.
            rows.emplace_back();
            try {
                if (c->Next(rows.back()))
                    stream = std::move(c);
                else
                    rows.clear();
            } catch (const DbError&) {
                rows.clear();
                throw;
            }
        } else {
            while (c->Fetch(row))
                rows.push_back(std::move(row));
        }
        if (rows.empty()) {
            pos = -1;
            bof = eof = true;
        } else {
            pos = 0;
            bof = eof = false;
        }
    }

    // Forward-only: the next row in place of the current one.
    void Advance()
    {
        ++position;
        if (stream && stream->Next(rows[0]))
            return;
        stream.reset();
        rows.clear();
        pos = 0;
        eof = true;
    }

    void RequireOpen() const
    {
        if (!open)
            throw DbError(QStringLiteral("Operation is not allowed when the object is closed."), kDatabaseError);
    }

    const Row& Current() const
    {
        RequireOpen();
        if (bof || eof || pos < 0 || pos >= int(rows.size()))
            throw DbError(kNoCurrentRow, kDatabaseError);
        if (rows[size_t(pos)].deleted)
            throw DbError(QStringLiteral("Row handle referred to a deleted row or a row marked for deletion."),
                          kDatabaseError);
        return rows[size_t(pos)];
    }

    // The current row's value, made on first asking.
    const FieldValue& Value(int index) const
    {
        const Row& row = Current();
        if (index < 0 || index >= int(row.values.size()))
            throw DbError(QStringLiteral(
                              "Item cannot be found in the collection corresponding to the requested name or ordinal."),
                          kDatabaseError);
        if (row.live && !row.made[size_t(index)]) {
            Row& r = const_cast<Row&>(row);
            r.values[size_t(index)] = stream->Make(size_t(index));
            r.made[size_t(index)] = 1;
        }
        return row.values[size_t(index)];
    }

    // The current row's cell for the typed getters; General when it needs
    // the full conversion of Value.
    Cell Peek(int index) const
    {
        const Row& row = Current();
        if (index < 0 || index >= int(row.values.size()))
            throw DbError(QStringLiteral(
                              "Item cannot be found in the collection corresponding to the requested name or ordinal."),
                          kDatabaseError);
        if (row.live && !row.made[size_t(index)])
            return stream->Peek(size_t(index));
        return Cell();
    }

    int NextLive(int from) const
    {
        for (int i = from + 1; i < int(rows.size()); ++i)
            if (!rows[size_t(i)].deleted)
                return i;
        return -1;
    }

    int PreviousLive(int from) const
    {
        for (int i = std::min(from, int(rows.size())) - 1; i >= 0; --i)
            if (!rows[size_t(i)].deleted)
                return i;
        return -1;
    }
};

namespace {

DbError NoBackward()
{
    return DbError(QStringLiteral("Rowset does not support fetching backward."), kDatabaseError);
}

}  // namespace

Recordset::Recordset() : d(std::make_unique<Impl>()) {}

Recordset::~Recordset() = default;

void Recordset::Open(const QString& sql, Connection* connection, CursorType cursor)
{
    Open(sql, QVariantList(), connection, cursor);
}

void Recordset::Open(const QString& sql, const QVariantList& params, Connection* connection, CursorType cursor)
{
    if (d->open)
        throw DbError(QStringLiteral("Operation is not allowed when the object is open."), kDatabaseError);
    d->connection = connection;
    d->sql = sql;
    d->params = params;
    d->cursor = cursor;
    d->Load();
    d->open = true;
}

void Recordset::Close()
{
    d->open = false;
    d->stream.reset();
    d->rows.clear();
    d->names.clear();
    d->pos = -1;
    d->bof = d->eof = true;
}

bool Recordset::IsOpen() const
{
    return d->open;
}

bool Recordset::IsBOF() const
{
    d->RequireOpen();
    return d->bof;
}

bool Recordset::IsEOF() const
{
    d->RequireOpen();
    return d->eof;
}

void Recordset::MoveFirst()
{
    d->RequireOpen();
    if (d->Streaming()) {
        // Back to the start means running the statement again.
        if (d->position != 0 || d->eof)
            d->Load();
        if (d->eof)
            throw DbError(kNoCurrentRow, kDatabaseError);
        return;
    }
    const int first = d->NextLive(-1);
    if (first < 0)
        throw DbError(kNoCurrentRow, kDatabaseError);
    d->pos = first;
    d->bof = d->eof = false;
}

void Recordset::MoveLast()
{
    d->RequireOpen();
    if (d->Streaming()) {
        // Reads forward to the last row.
        if (d->eof)
            throw NoBackward();
        if (d->stream)
            d->stream->Keep(d->rows[0]);
        while (d->stream) {
            Row next;
            if (!d->stream->Fetch(next)) {
                d->stream.reset();
                break;
            }
            ++d->position;
            d->rows[0] = std::move(next);
        }
        return;
    }
    const int last = d->PreviousLive(int(d->rows.size()));
    if (last < 0)
        throw DbError(kNoCurrentRow, kDatabaseError);
    d->pos = last;
    d->bof = d->eof = false;
}

void Recordset::MoveNext()
{
    d->RequireOpen();
    if (d->eof)
        throw DbError(kNoCurrentRow, kDatabaseError);
    if (d->Streaming()) {
        d->Advance();
        d->bof = false;
        return;
    }
    const int next = d->NextLive(d->pos);
    if (next < 0) {
        d->pos = int(d->rows.size());
        d->eof = true;
    } else {
        d->pos = next;
    }
    d->bof = false;
}

void Recordset::MovePrevious()
{
    d->RequireOpen();
    if (d->Streaming())
        throw NoBackward();
    if (d->bof)
        throw DbError(kNoCurrentRow, kDatabaseError);
    const int previous = d->PreviousLive(d->pos);
    if (previous < 0) {
        d->pos = -1;
        d->bof = true;
    } else {
        d->pos = previous;
    }
    d->eof = false;
}

void Recordset::Requery()
{
    d->RequireOpen();
    d->Load();
}

void Recordset::Delete()
{
    if (d->stream && !d->rows.empty())
        d->stream->Keep(d->rows[0]);
    const Row& row = d->Current();
    const QString table = SqlRewrite::SingleTableOf(d->sql);
    if (table.isEmpty())
        throw DbError(QStringLiteral("The current row cannot be deleted: the query does not read a single table."),
                      kDatabaseError);
    Connection* c = d->connection;
    if (!c || !c->IsOpen())
        throw DbError(kClosedText, kDatabaseError);
    const Engine engine = c->d->engine;

    // Find the row again by every selected column of the table.
    const QSqlRecord columns = c->Database().record(table);
    QStringList conditions;
    QVariantList values;
    for (int i = 0; i < d->names.size(); ++i) {
        const int at = columns.indexOf(d->names.at(i));
        if (at < 0)
            continue;
        QString column = columns.fieldName(at);
        if (engine == Engine::Sqlite)
            column = QLatin1Char('"') + column.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        const QVariant& v = row.raw[size_t(i)];
        if (v.isNull()) {
            conditions << column + QLatin1String(" is null");
        } else {
            conditions << column + QLatin1String(" = ?");
            values << v;
        }
    }
    if (conditions.isEmpty())
        throw DbError(
            QStringLiteral("The current row cannot be deleted: no column of table %1 is selected.").arg(table),
            kDatabaseError);
    const QString where = conditions.join(QLatin1String(" and "));
    QString sql;
    if (engine == Engine::Sqlite) {
        QString quoted = table;
        quoted = QLatin1Char('"') + quoted.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        sql =
            QStringLiteral("delete from %1 where rowid in (select rowid from %1 where %2 limit 1)").arg(quoted, where);
    } else if (engine == Engine::Firebird) {
        sql = QStringLiteral("delete from %1 where %2 rows 1").arg(table, where);
    } else {
        sql = QStringLiteral("delete from %1 where %2").arg(table, where);
    }
    const int affected = c->Execute(sql, values);
    if (affected < 1)
        throw DbError(
            QStringLiteral(
                "Row cannot be located for updating. Some values may have been changed since it was last read."),
            kDatabaseError);
    d->rows[size_t(d->pos)].deleted = true;
}

int Recordset::FieldCount() const
{
    d->RequireOpen();
    return d->names.size();
}

QString Recordset::FieldName(int index) const
{
    d->RequireOpen();
    if (index < 0 || index >= d->names.size())
        throw DbError(
            QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."),
            kDatabaseError);
    return d->names.at(index);
}

FieldValue Recordset::Field(int index) const
{
    return d->Value(index);
}

int Recordset::RecordCount() const
{
    d->RequireOpen();
    // A forward-only recordset does not know how many rows are to come.
    if (d->Streaming())
        return -1;
    int n = 0;
    for (const Row& r : d->rows)
        if (!r.deleted)
            ++n;
    return n;
}

// ---------------------------------------------------------------- getters

namespace {

DbError TypeMismatch()
{
    return DbError(QStringLiteral("Type mismatch."), kDatabaseError);
}

DbError Overflow()
{
    return DbError(QStringLiteral("Overflow."), kDatabaseError);
}

// Days since 30 December 1899, as a date is counted when taken as a number.
double DateSerial(const QDateTime& dt)
{
    static const QDate zero(1899, 12, 30);
    return double(zero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

double AsDouble(const FieldValue& f)
{
    switch (f.type) {
    case FieldType::Date:
        return DateSerial(QDateTime(f.value.toDate(), QTime(0, 0)));
    case FieldType::DateTime:
        return DateSerial(f.value.toDateTime());
    case FieldType::Text: {
        bool ok = false;
        const double x = f.value.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw TypeMismatch();
        return x;
    }
    case FieldType::Other:
        throw TypeMismatch();
    default:
        return f.value.toDouble();
    }
}

qint32 ToInt32(double x)
{
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        throw Overflow();
    return qint32(x);
}

}  // namespace

QString GetFieldString(Recordset& rs, int column)
{
    const Cell c = rs.d->Peek(column);
    switch (c.kind) {
    case Cell::Null:
        return {};
    case Cell::Text:
        return c.text;
    case Cell::Whole:
        return QString::number(quint32(qint32(c.whole)));
    case Cell::Real:
        return QString::number(quint32(ToInt32(std::nearbyint(c.real))));
    case Cell::General:
        break;
    }
    const FieldValue& f = rs.d->Value(column);
    switch (f.type) {
    case FieldType::Null:
        return {};
    case FieldType::Date:
        return FormatBuddhistDate(f.value.toDate());
    case FieldType::DateTime:
        return FormatBuddhistDate(f.value.toDateTime().date());
    case FieldType::Text:
        // Shown whole, however long.
        return f.value.toString();
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::UInt8:
    case FieldType::Int64: {
        const qint64 x = f.value.toLongLong();
        if (x < std::numeric_limits<qint32>::min() || x > std::numeric_limits<qint32>::max())
            throw Overflow();
        return QString::number(quint32(qint32(x)));
    }
    case FieldType::Float:
    case FieldType::Double:
        // rounds halves to even, as the platform's conversion did
        return QString::number(quint32(ToInt32(std::nearbyint(f.value.toDouble()))));
    default:
        throw TypeMismatch();
    }
}

namespace {

// A number cell as AsDouble takes it; false when the cell needs the full
// conversion.
bool PeekDouble(const Cell& c, double& x)
{
    switch (c.kind) {
    case Cell::Null:
        x = 0;
        return true;
    case Cell::Whole:
        x = double(c.whole);
        return true;
    case Cell::Real:
        x = c.real;
        return true;
    default:
        return false;
    }
}

}  // namespace

int GetFieldLong(Recordset& rs, int column)
{
    const Cell c = rs.d->Peek(column);
    if (c.kind == Cell::Null)
        return 0;
    double x = 0;
    if (PeekDouble(c, x))
        return ToInt32(std::ceil(x));
    const FieldValue& f = rs.d->Value(column);
    if (f.IsNull())
        return 0;
    return ToInt32(std::ceil(AsDouble(f)));
}

float GetFieldFloat(Recordset& rs, int column)
{
    return float(GetFieldDouble(rs, column));
}

double GetFieldDouble(Recordset& rs, int column)
{
    double x = 0;
    if (PeekDouble(rs.d->Peek(column), x))
        return x;
    const FieldValue& f = rs.d->Value(column);
    if (f.IsNull())
        return 0.0;
    return AsDouble(f);
}

QString GetFieldText(Recordset& rs, int column)
{
    const Cell c = rs.d->Peek(column);
    switch (c.kind) {
    case Cell::Null:
        return {};
    case Cell::Text:
        return c.text;
    case Cell::Whole:
        return FormatMoney(int(c.whole));
    case Cell::Real:
        return FormatMoney(std::trunc(c.real));
    case Cell::General:
        break;
    }
    const FieldValue& f = rs.d->Value(column);
    switch (f.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::UInt8:
        return FormatMoney(f.value.toInt());
    case FieldType::Float:
    case FieldType::Double:
        return FormatMoney(std::trunc(f.value.toDouble()));
    case FieldType::Text:
        return f.value.toString();
    default:
        return {};
    }
}
