/*
 * Adds scalar functions and two procedures, which are table-valued virtual tables, to a
 * connection. The procedures go through the SQLite virtual-table callbacks. BestIndex maps each
 * argument's hidden-column equality to a bind position. Filter prepares the procedure's body,
 * binds the arguments, keeps copies of them and steps to the first row. Next, Eof and Column then
 * read from that statement. One module is shared by both procedures, and the ProcedureTable passed
 * as aux at registration tells them apart.
 */
#include "core/SqliteExtensions.h"

#include <QDate>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

// Sorting bytes suits ASCII only. Other text is decoded to code points, sorted and re-encoded, so
// multibyte characters stay whole. For example, "321" gives "123".
void TodKeyOf(const char* bytes, int size, std::string& key)
{
    key.assign(bytes, size_t(size));
    // A number has at most 5 digits: the key stays in the string's own
    // buffer, bytes being characters for plain ASCII. Anything else takes
    // the general way.
    if (std::none_of(key.begin(), key.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; })) {
        std::sort(key.begin(), key.end());
        return;
    }
    std::u32string chars = QString::fromUtf8(bytes, size).toStdU32String();
    std::sort(chars.begin(), chars.end());
    key = QString::fromStdU32String(chars).toUtf8().toStdString();
}

namespace {

// --- scalar functions ---------------------------------------------------

// DateSerial(y, m, d): the date as the text 'YYYY-MM-DD' that DATE columns
// hold. Month and day may run over (DateSerial(2005,13,1) is 2006-01-01).
void DateSerialFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Any NULL argument gives NULL.
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const int y = sqlite3_value_int(argv[0]);
    const int m = sqlite3_value_int(argv[1]);
    const int d = sqlite3_value_int(argv[2]);
    // Months and then days are added to January 1 so that overruns carry. For example,
    // DateSerial(2024,3,0) is 2024-03-01 minus one day, which is 2024-02-29.
    const QDate date = QDate(y, 1, 1).addMonths(m - 1).addDays(d - 1);
    // Years outside 1 to 9999 give NULL, because the text has four year digits.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string text = QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()).toStdString();
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

// LEN and CHAR_LENGTH: characters, not bytes, of the value as text.
void CharLengthFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Text is fetched before its byte count, so the count is that of the converted text. A number
    // 12.5 is counted as "12.5", which is 4.
    const unsigned char* text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    sqlite3_int64 count = 0;
    for (int i = 0; i < bytes; ++i) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx).
        if ((text[i] & 0xC0) != 0x80)
            ++count;
    }
    sqlite3_result_int64(ctx, count);
}

// TODKEY: the characters of a number sorted ascending, the row its tod
// amounts are booked under.
void TodKeyFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string key;
    // The key is copied into the result by SQLITE_TRANSIENT before the local string goes away.
    TodKeyOf(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]), key);
    sqlite3_result_text(ctx, key.data(), int(key.size()), SQLITE_TRANSIENT);
}

// IIF(condition, a, b), for SQLite libraries older than 3.32.
void IifFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Text such as 'abc' converts to 0.0 and so counts as false.
    const bool condition = sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_double(argv[0]) != 0.0;
    sqlite3_result_value(ctx, condition ? argv[1] : argv[2]);
}

// Prepare fails on an unknown function; nothing is run.
bool HasFunction(sqlite3* db, const char* probe)
{
    sqlite3_stmt* stmt = nullptr;
    const bool ok = sqlite3_prepare_v2(db, probe, -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return ok;
}

// --- selectable procedures -----------------------------------------------
// Each is an eponymous table-valued virtual table: the procedure's result
// columns, then its arguments as hidden columns, so "FROM buydata(d, c)"
// reads as on Firebird. A cursor runs the body with the arguments bound.

struct ProcedureTable {
    const char* name;
    const char* declaration;
    // Count of the visible columns; the hidden argument columns follow them.
    int resultColumns;
    // At most 4, the size of the arrays in ProcBestIndex and ProcedureCursor.
    int argumentCount;
    const char* body;
};

// The customer's bet lines of a draw, each amount net of the customer's
// commission (rate set 1), slip by slip in the order they were entered.
const ProcedureTable kBuyData = {
    "buydata",
    "CREATE TABLE x(poyno INTEGER, digit VARCHAR(5), bon DOUBLE PRECISION, lang DOUBLE PRECISION, "
    "tod DOUBLE PRECISION, p_trandt HIDDEN, p_cusno HIDDEN)",
    5,
    2,
    "SELECT t.poyno, t.digit,"
    " t.amnt1 * (1 - COALESCE(CASE LENGTH(t.digit) WHEN 1 THEN c.pct17 WHEN 2 THEN c.pct14"
    "   WHEN 3 THEN c.pct11 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0)),"
    " t.amnt2 * (1 - COALESCE(CASE LENGTH(t.digit) WHEN 1 THEN c.pct18 WHEN 2 THEN c.pct15"
    "   WHEN 3 THEN c.pct12 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0)),"
    " t.amnt3 * (1 - COALESCE(CASE LENGTH(t.digit) WHEN 1 THEN 0 WHEN 2 THEN c.pct16"
    "   WHEN 3 THEN c.pct13 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0))"
    " FROM trans t LEFT JOIN customer c ON c.cusno = t.cusno"
    " WHERE t.trandt = ?1 AND t.cusno = ?2"
    " ORDER BY t.poyno, t.oprno, t.sqorder",
};

// Front three: per three-digit number bet at the head (flag 1), its upper
// and tod totals above the kept amounts, never below 0.
const ProcedureTable kPlCut = {
    "plcut",
    "CREATE TABLE x(digit VARCHAR(5), uamnt DOUBLE PRECISION, tamnt DOUBLE PRECISION, "
    "p_trandt HIDDEN, p_keepu HIDDEN, p_keept HIDDEN)",
    3,
    3,
    "SELECT t.digit,"
    " MAX(COALESCE(SUM(t.amnt1), 0) - ?2, 0.0),"
    " MAX(COALESCE(SUM(t.amnt3), 0) - ?3, 0.0)"
    " FROM trans t"
    " WHERE t.trandt = ?1 AND t.flag = 1 AND LENGTH(t.digit) = 3"
    " GROUP BY t.digit ORDER BY t.digit",
};

struct ProcedureVtab {
    sqlite3_vtab base;
    sqlite3* db;
    const ProcedureTable* table;
};

// eof starts true, so a cursor that was never filtered reads as empty. rowid counts the rows from
// 1 after each filter. args keeps the arguments for the hidden columns.
struct ProcedureCursor {
    sqlite3_vtab_cursor base;
    sqlite3_stmt* stmt = nullptr;
    bool eof = true;
    sqlite3_int64 rowid = 0;
    sqlite3_value* args[4] = {};
};

void FreeArgs(ProcedureCursor* cur)
{
    for (sqlite3_value*& arg : cur->args) {
        sqlite3_value_free(arg);
        arg = nullptr;
    }
}

int ProcConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** err)
{
    const auto* table = static_cast<const ProcedureTable*>(aux);
    const int rc = sqlite3_declare_vtab(db, table->declaration);
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* vtab = new ProcedureVtab{};
    vtab->db = db;
    vtab->table = table;
    *out = &vtab->base;
    return SQLITE_OK;
}

int ProcDisconnect(sqlite3_vtab* vtab)
{
    // Also used as xDestroy, since the table keeps nothing beyond this object.
    delete reinterpret_cast<ProcedureVtab*>(vtab);
    return SQLITE_OK;
}

// Every argument must be given as an equality on its hidden column; the
// arguments reach xFilter in their declared order.
int ProcBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    const ProcedureTable* table = reinterpret_cast<ProcedureVtab*>(vtab)->table;
    int found[4] = {-1, -1, -1, -1};
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // For plcut, column 4 minus 3 result columns is argument 1 (p_keepu), which becomes
        // argvIndex 2 and binds ?2.
        const int arg = c.iColumn - table->resultColumns;
        if (arg < 0 || arg >= table->argumentCount || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        // An unusable equality on an argument rejects this plan so that the planner tries another.
        if (!c.usable)
            return SQLITE_CONSTRAINT;
        if (found[arg] < 0)
            found[arg] = i;
    }
    for (int arg = 0; arg < table->argumentCount; ++arg) {
        if (found[arg] < 0) {
            sqlite3_free(vtab->zErrMsg);
            vtab->zErrMsg = sqlite3_mprintf("%s: %d arguments expected", table->name, table->argumentCount);
            return SQLITE_ERROR;
        }
        info->aConstraintUsage[found[arg]].argvIndex = arg + 1;
        // The body applies each argument itself, so the engine need not check the equality again.
        info->aConstraintUsage[found[arg]].omit = 1;
    }
    info->estimatedCost = 1000;
    info->estimatedRows = 1000;
    return SQLITE_OK;
}

int ProcOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cur = new ProcedureCursor{};
    *out = &cur->base;
    return SQLITE_OK;
}

int ProcClose(sqlite3_vtab_cursor* base)
{
    auto* cur = reinterpret_cast<ProcedureCursor*>(base);
    sqlite3_finalize(cur->stmt);
    FreeArgs(cur);
    delete cur;
    return SQLITE_OK;
}

int StepCursor(ProcedureCursor* cur)
{
    const int rc = sqlite3_step(cur->stmt);
    if (rc == SQLITE_ROW) {
        cur->eof = false;
        ++cur->rowid;
        return SQLITE_OK;
    }
    cur->eof = true;
    if (rc == SQLITE_DONE)
        return SQLITE_OK;
    auto* vtab = reinterpret_cast<ProcedureVtab*>(cur->base.pVtab);
    sqlite3_free(vtab->base.zErrMsg);
    vtab->base.zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(vtab->db));
    return rc;
}

int ProcFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv)
{
    auto* cur = reinterpret_cast<ProcedureCursor*>(base);
    auto* vtab = reinterpret_cast<ProcedureVtab*>(base->pVtab);
    // A cursor may be filtered again, for example as the inner side of a join, so earlier state is
    // dropped first.
    sqlite3_finalize(cur->stmt);
    cur->stmt = nullptr;
    FreeArgs(cur);
    cur->rowid = 0;
    cur->eof = true;

    int rc = sqlite3_prepare_v2(vtab->db, vtab->table->body, -1, &cur->stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_free(vtab->base.zErrMsg);
        vtab->base.zErrMsg = sqlite3_mprintf("%s: %s", vtab->table->name, sqlite3_errmsg(vtab->db));
        return rc;
    }
    for (int i = 0; i < argc && i < 4; ++i) {
        // argv is valid only during this call; the duplicate serves the hidden columns later.
        cur->args[i] = sqlite3_value_dup(argv[i]);
        sqlite3_bind_value(cur->stmt, i + 1, argv[i]);
    }
    // Steps to the first row at once so that xEof is right straight away.
    return StepCursor(cur);
}

int ProcNext(sqlite3_vtab_cursor* base)
{
    return StepCursor(reinterpret_cast<ProcedureCursor*>(base));
}

int ProcEof(sqlite3_vtab_cursor* base)
{
    return reinterpret_cast<ProcedureCursor*>(base)->eof ? 1 : 0;
}

int ProcColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column)
{
    auto* cur = reinterpret_cast<ProcedureCursor*>(base);
    const ProcedureTable* table = reinterpret_cast<ProcedureVtab*>(base->pVtab)->table;
    if (column < table->resultColumns) {
        sqlite3_result_value(ctx, sqlite3_column_value(cur->stmt, column));
    } else {
        const int arg = column - table->resultColumns;
        // A hidden column returns the argument it was given, so its equality still holds if the
        // engine checks it.
        if (arg < 4 && cur->args[arg])
            sqlite3_result_value(ctx, cur->args[arg]);
        else
            sqlite3_result_null(ctx);
    }
    return SQLITE_OK;
}

int ProcRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = reinterpret_cast<ProcedureCursor*>(base)->rowid;
    return SQLITE_OK;
}

sqlite3_module MakeProcedureModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    m.iVersion = 0;
    m.xCreate = nullptr;  // eponymous only: no CREATE VIRTUAL TABLE
    m.xConnect = ProcConnect;
    m.xBestIndex = ProcBestIndex;
    m.xDisconnect = ProcDisconnect;
    m.xDestroy = ProcDisconnect;
    m.xOpen = ProcOpen;
    m.xClose = ProcClose;
    m.xFilter = ProcFilter;
    m.xNext = ProcNext;
    m.xEof = ProcEof;
    m.xColumn = ProcColumn;
    m.xRowid = ProcRowid;
    return m;
}

// Built once and shared by both procedures.
const sqlite3_module kProcedureModule = MakeProcedureModule();

}  // namespace

void InstallSqliteExtensions(sqlite3* db)
{
    // Deterministic, so the planner may treat equal calls as giving one result.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "DateSerial", 3, flags, nullptr, DateSerialFunc, nullptr, nullptr);
    sqlite3_create_function(db, "LEN", 1, flags, nullptr, CharLengthFunc, nullptr, nullptr);
    sqlite3_create_function(db, "CHAR_LENGTH", 1, flags, nullptr, CharLengthFunc, nullptr, nullptr);
    sqlite3_create_function(db, "TODKEY", 1, flags, nullptr, TodKeyFunc, nullptr, nullptr);
    // Registered only when the library has no iif of its own, so a built-in one is kept.
    if (!HasFunction(db, "SELECT iif(1, 2, 3)"))
        sqlite3_create_function(db, "IIF", 3, flags, nullptr, IifFunc, nullptr, nullptr);
    for (const ProcedureTable* table : {&kBuyData, &kPlCut})
        sqlite3_create_module(db, table->name, &kProcedureModule, const_cast<ProcedureTable*>(table));
}
