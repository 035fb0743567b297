// The rows of a statement as a recordset reads them, the recordset itself
// and the typed getters over its current row, the same on every engine.
#include "core/DataAccess.h"

#include "core/DataAccessImpl.h"
#include "core/SqlRewrite.h"

#include <QSqlField>
#include <QSqlRecord>
#include <cmath>
#include <limits>

using namespace db;

namespace {

// The text thrown whenever a recordset is asked for a row it is not on: before the first, after
// the last, or on an empty result.
const QString kNoCurrentRow = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");

}  // namespace

namespace db {

// Turns one engine value into the caller's FieldType. Null and invalid values come back as
// FieldType::Null. Whole numbers go through MakeWholeField, except an unsigned value above the
// qint64 maximum, which becomes a Double: 2^63 reads as about 9.22e18 instead of wrapping to a
// negative number.
FieldValue MakeField(const QVariant& v, DeclaredAs declared)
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
        return MakeWholeField(v.toLongLong(), declared);
    }
    switch (v.typeId()) {
    case QMetaType::Float:
        f.type = FieldType::Float;
        f.value = v.toFloat();
        return f;
    case QMetaType::Double:
        return MakeRealField(v.toDouble(), declared);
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
        // A time alone is put on 30 December 1899, the day DateSerial counts as zero, so noon
        // later reads as 0.5 through AsDouble.
        f.value = QDateTime(QDate(1899, 12, 30), v.toTime());
        return f;
    case QMetaType::QString:
        return MakeTextField(v.toString(), declared);
    default:
        f.type = FieldType::Other;
        f.value = v;
        return f;
    }
}

// Picks the narrowest of Int32 and Int64 that holds the value, unless the column is declared real.
// For example, -5 becomes Int32, and 3000000000 becomes Int64.
FieldValue MakeWholeField(qint64 x, DeclaredAs declared)
{
    FieldValue f;
    // SQLite hands whole values of a real column over as integers.
    if (declared == DeclaredAs::Real || declared == DeclaredAs::Single)
        return MakeRealField(double(x), declared);
    if (x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max()) {
        f.type = FieldType::Int32;
        f.value = int(x);
    } else {
        f.type = FieldType::Int64;
        f.value = x;
    }
    return f;
}

FieldValue MakeRealField(double x, DeclaredAs declared)
{
    FieldValue f;
    // The QVariant holds a double in both cases; only the reported type tells Single columns
    // apart.
    f.type = declared == DeclaredAs::Single ? FieldType::Float : FieldType::Double;
    f.value = x;
    return f;
}

// Only columns declared Date or DateTime are parsed. When DateTimeFromText gives an invalid
// result, the text falls through unchanged as Text rather than failing. A Date column keeps only
// the date part of what is parsed.
FieldValue MakeTextField(QString text, DeclaredAs declared)
{
    FieldValue f;
    // Dates live as 'YYYY-MM-DD' text in columns declared DATE. A text of
    // that form from an expression, a view or a union (no declared type)
    // stays text: its reader decides.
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
    f.type = FieldType::Text;
    f.value = std::move(text);
    return f;
}

}  // namespace db

// ------------------------------------------------------------ the cursor

bool Connection::Impl::Cursor::Step()
{
    // Once done, Step returns false without touching the statement again. A statement its
    // connection already let go ends the cursor and throws the closed text. A failing or final
    // fetch calls Finish, so the read is ended and the statement is no longer busy.
    if (done)
        return false;
    if (!p->valid) {
        done = true;
        throw DbError(kClosedText, kDatabaseError);
    }
    bool more = false;
    try {
        more = p->stmt->Fetch();
    } catch (const DbError&) {
        Finish();
        throw;
    }
    if (!more)
        Finish();
    return more;
}

// Static rows make every value at once and keep the raw values, which Delete later matches
// against. The same Row can be refilled because everything is resized and reset first.
bool Connection::Impl::Cursor::Fetch(Row& row)
{
    if (!Step())
        return false;
    const size_t count = columns.names.size();
    row.values.resize(count);
    row.raw.resize(count);
    row.made.clear();
    row.anyMade = false;
    row.deleted = false;
    row.live = false;
    try {
        for (size_t i = 0; i < count; ++i) {
            row.raw[i] = Raw(i);
            row.values[i] = MakeField(row.raw[i], columns.declared[i]);
        }
    } catch (const DbError&) {
        Finish();
        throw;
    }
    return true;
}

// A different row still served live by this cursor is kept first, because stepping moves the
// engine off it. When the same row is reused with the same width, only the slots made on the last
// row are cleared. Live rows hold no raw values until Keep fills them.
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
        if (row.anyMade) {
            for (size_t i = 0; i < count; ++i) {
                if (row.made[i]) {
                    row.values[i] = FieldValue();
                    row.made[i] = 0;
                }
            }
        }
    } else {
        row.values.assign(count, FieldValue());
        row.made.assign(count, 0);
    }
    row.anyMade = false;
    if (!row.raw.empty())
        row.raw.clear();
    row.deleted = false;
    row.live = true;
    live = &row;
    if (!p->beforeRelease) {
        // The hook lets a connection that releases this statement keep the live row first. It
        // captures the cursor. Finish clears it, and the cursor's destructor calls Finish, so the
        // hook is gone before the cursor is.
        p->beforeRelease = [this] {
            if (live)
                Keep(*live);
        };
    }
    if (!columns.madeWithRow.empty()) {
        // Values read in the transaction of the row (Firebird blobs): made
        // now, while the transaction is sure to be open.
        try {
            for (const size_t i : columns.madeWithRow) {
                row.values[i] = Make(i);
                row.made[i] = 1;
            }
            row.anyMade = true;
        } catch (const DbError&) {
            Finish();
            throw;
        }
    }
    return true;
}

// Must run while the engine is still on this row. It fills raw from the engine and makes every
// value not made yet. Afterwards the row is an ordinary kept row, and Value, Copy and Peek read it
// from values.
void Connection::Impl::Cursor::Keep(Row& row) const
{
    if (!row.live)
        return;
    const size_t count = row.values.size();
    row.raw.resize(count);
    for (size_t i = 0; i < count; ++i) {
        row.raw[i] = Raw(i);
        if (!row.made[i])
            row.values[i] = MakeField(row.raw[i], columns.declared[i]);
    }
    row.made.clear();
    row.anyMade = false;
    row.live = false;
}

// Can be called again safely. After the first call, done is set and p is null. The live pointer is
// dropped without keeping the row. A recordset-own statement goes back out of the connection's
// lists.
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
        p->stmt->EndRead();
        p->busy = false;
        if (p->recordsetOwn)
            owner->Discard(p);
    }
    p.reset();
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
    // The running cursor while a forward-only recordset still has rows to come; null after the
    // last one.
    std::unique_ptr<Connection::Impl::Cursor> stream;
    int position = 0;  // forward-only: rows moved past since the statement ran
    int pos = -1;      // index into rows; -1 before the first, size() after the last
    bool bof = true;
    bool eof = true;

    bool Streaming() const { return cursor == CursorType::ForwardOnly; }

    // The old stream is reset before Query runs, so its Finish clears the cached statement's busy
    // flag. Acquire can then hand the same prepared text back instead of preparing a new one. An
    // empty result leaves pos at -1 with both BOF and EOF set.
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
        // position counts every move, the last failed one too. This is how MoveFirst knows whether
        // the statement must run again.
        ++position;
        if (stream && stream->Next(rows[0]))
            return;
        // The stream goes first, so its Finish drops its pointer into rows before the row itself
        // is cleared.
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
        // A forward-only recordset at its end has an empty rows with pos 0, which the range test
        // also catches.
        if (bof || eof || pos < 0 || pos >= int(rows.size()))
            throw DbError(kNoCurrentRow, kDatabaseError);
        if (rows[size_t(pos)].deleted)
            throw DbError(QStringLiteral("Row handle referred to a deleted row or a row marked for deletion."),
                          kDatabaseError);
        return rows[size_t(pos)];
    }

    const Row& CurrentAt(int index) const
    {
        const Row& row = Current();
        if (index < 0 || index >= int(row.values.size()))
            throw DbError(QStringLiteral(
                              "Item cannot be found in the collection corresponding to the requested name or ordinal."),
                          kDatabaseError);
        return row;
    }

    // The current row's value, kept in the row from the first asking on.
    const FieldValue& Value(int index) const
    {
        // Makes a live value on first asking and marks it made. Next then clears it, Keep does not
        // make it again, and the returned reference stays put until the recordset moves.
        const Row& row = CurrentAt(index);
        if (row.live && !row.made[size_t(index)]) {
            Row& r = const_cast<Row&>(row);
            r.values[size_t(index)] = stream->Make(size_t(index));
            r.made[size_t(index)] = 1;
            r.anyMade = true;
        }
        return row.values[size_t(index)];
    }

    // The current row's value as a copy: on a forward-only row made
    // straight from the engine's row, with nothing kept.
    FieldValue Copy(int index) const
    {
        // Unlike Value, nothing is stored in the row, so Field on a forward-only row makes a fresh
        // value at each call.
        const Row& row = CurrentAt(index);
        if (row.live && !row.made[size_t(index)])
            return stream->Make(size_t(index));
        return row.values[size_t(index)];
    }

    // The current row's cell for the typed getters; General when it needs
    // the full conversion of Value.
    Cell Peek(int index) const
    {
        // Rows whose value is already made (static rows, kept rows or values asked for before)
        // return a default Cell, and the getters fall back to Value.
        const Row& row = CurrentAt(index);
        if (row.live && !row.made[size_t(index)])
            return stream->Peek(size_t(index));
        return Cell();
    }

    // Skips rows removed by Delete; -1 when none is left. With rows [kept, deleted, kept],
    // starting from 0 gives 2, and starting from -1 gives 0.
    int NextLive(int from) const
    {
        for (int i = from + 1; i < int(rows.size()); ++i)
            if (!rows[size_t(i)].deleted)
                return i;
        return -1;
    }

    int PreviousLive(int from) const
    {
        // Starting from the row count searches from the last row. For example, with 3 rows the
        // search checks 2, then 1, then 0.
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
    // Load runs before open is set, so a failing query leaves the recordset closed and ready to be
    // opened again.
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
    // Resetting the stream runs the cursor's Finish, which ends the engine read and frees the
    // statement for other users. Close also works on a closed recordset.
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
    // Static rows skip deleted rows. When every row is deleted or none exist, it throws and leaves
    // pos where it was.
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
        // Keep must run before Fetch steps the engine, or the current row's values would be lost.
        if (d->stream)
            d->stream->Keep(d->rows[0]);
        while (d->stream) {
            Row next;
            // The failing Fetch has already finished the cursor through Step, so only the pointer
            // is dropped. rows[0] then holds the last row read.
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
    // Past the last live row, pos becomes the row count: with 3 rows and pos 2, the result is pos
    // 3 and EOF.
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
    // Before the first live row, pos becomes -1 and BOF is set; EOF is always cleared.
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
    // Reruns with the kept params; a failure leaves the recordset open but without rows.
    d->Load();
}

void Recordset::Delete()
{
    // A live forward-only row has no raw values until Keep fills them. The WHERE built below reads
    // those values.
    if (d->stream && !d->rows.empty())
        d->stream->Keep(d->rows[0]);
    const Row& row = d->Current();
    // Only a statement that SqlRewrite reports as reading one table can delete; otherwise it
    // throws before anything runs.
    const QString table = SqlRewrite::SingleTableOf(d->sql);
    if (table.isEmpty())
        throw DbError(QStringLiteral("The current row cannot be deleted: the query does not read a single table."),
                      kDatabaseError);
    Connection* c = d->connection;
    if (!c || !c->IsOpen())
        throw DbError(kClosedText, kDatabaseError);
    const DbBackend& engine = *c->d->backend;

    // Find the row again by every selected column of the table.
    const QSqlRecord columns = c->Database().record(table);
    QStringList conditions;
    QVariantList values;
    // Each selected column that the table has becomes one condition, and computed columns are
    // skipped. For names [id, name, total] with total absent, the result is "id = ? and name = ?",
    // with NULLs matched by "is null" instead of a bound value.
    for (int i = 0; i < d->names.size(); ++i) {
        const int at = columns.indexOf(d->names.at(i));
        if (at < 0)
            continue;
        const QString column = engine.QuotedName(columns.fieldName(at));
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
    const QString sql = engine.DeleteOneRow(table, where);
    // Goes through Connection::Execute, so it joins an open transaction or runs in the statement's
    // own. Zero rows matched means the row changed or was removed since it was read.
    const int affected = c->Execute(sql, values);
    if (affected < 1)
        throw DbError(
            QStringLiteral(
                "Row cannot be located for updating. Some values may have been changed since it was last read."),
            kDatabaseError);
    // A deleted row makes Current throw and is skipped by the static moves. On a forward-only
    // recordset, the next Next clears the flag along with the row.
    d->rows[size_t(d->pos)].deleted = true;
}

int Recordset::FieldCount() const
{
    d->RequireOpen();
    // Column names are kept even for an empty result.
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
    return d->Copy(index);
}

int Recordset::RecordCount() const
{
    d->RequireOpen();
    // A forward-only recordset does not know how many rows are to come.
    if (d->Streaming())
        return -1;
    // Rows marked by Delete are not counted.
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
    // For example, 1 January 1900 at 12:00 gives 2.5.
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
    // Text is trimmed and parsed: " 12.5 " gives 12.5, while "abc" throws Type mismatch.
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
        // Null is not handled here; each caller returns 0 for Null before calling.
        return f.value.toDouble();
    }
}

qint32 ToInt32(double x)
{
    // Written in the negated form so NaN also throws Overflow, because every comparison with NaN
    // is false. The cast then truncates toward zero.
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        throw Overflow();
    return qint32(x);
}

}  // namespace

QString GetFieldString(Recordset& rs, int column)
{
    // Peek serves a live engine cell directly, without making and storing a FieldValue.
    const Cell c = rs.d->Peek(column);
    switch (c.kind) {
    case Cell::Null:
        return {};
    case Cell::Text:
        return c.text;
    case Cell::Whole:
        // Printed as unsigned 32 bits, so -1 reads "4294967295".
        return QString::number(quint32(qint32(c.whole)));
    case Cell::Real:
        // Rounds half to even under the default rounding mode: 2.5 gives "2" and 3.5 gives "4".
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
        // Values outside 32 bits throw Overflow, for example 3000000000.
        if (x < std::numeric_limits<qint32>::min() || x > std::numeric_limits<qint32>::max())
            throw Overflow();
        return QString::number(quint32(qint32(x)));
    }
    case FieldType::Float:
    case FieldType::Double:
        // rounds halves to even, as the platform's conversion did
        return QString::number(quint32(ToInt32(std::nearbyint(f.value.toDouble()))));
    default:
        // Other is the one type this reaches; it throws Type mismatch.
        throw TypeMismatch();
    }
}

namespace {

// A number cell as AsDouble takes it; false when the cell needs the full
// conversion.
bool PeekDouble(const Cell& c, double& x)
{
    // Text and General cells return false, so text goes through AsDouble's parsing and dates
    // through their serial.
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

// Rounds toward positive infinity: 2.1 gives 3, -2.9 gives -2, the text "7.2" gives 8, and a date
// gives the ceiling of its serial. Null reads as 0.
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
    // Reads at double precision first, then narrows to float.
    return float(GetFieldDouble(rs, column));
}

double GetFieldDouble(Recordset& rs, int column)
{
    double x = 0;
    // A Null cell reads 0 here through PeekDouble.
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
        // FormatMoney takes the value as int, with no range check on this path.
        return FormatMoney(int(c.whole));
    case Cell::Real:
        // Truncates toward zero before formatting: 12.9 gives 12, and -12.9 gives -12.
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
        // Int64, dates, Null and Other all read as empty text here, with no error.
        return {};
    }
}
