// The file database: SQLite through its own C API, on the handle of the
// Qt connection, with the program's functions and procedures installed.
#include "core/ConnectionString.h"
#include "core/DbBackend.h"
#include "core/SqlRewrite.h"
#include "core/SqliteDiskLayer.h"
#include "core/SqliteExtensions.h"
#include "core/SqliteFileCheck.h"
#include "core/SqliteKeptFiles.h"
#include "core/SqliteLogOwner.h"
#include "core/SqliteOpenCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <cctype>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace db {
namespace {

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

// The engine's handle, with what its errors need beyond it.
struct SqliteHandle {
    sqlite3* db = nullptr;
    QString path;  // as the connection string names the file
    // The disk refused a read or a write since the handle was opened: the
    // engine's view of the file may no longer be the file's own, so the
    // handle is opened again before the next transaction.
    bool diskFailed = false;
};

bool IsDiskFailure(int code)
{
    return (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_FULL;
}

// The folder the disk holding the path is mounted on, as the operator knows
// the disk: the topmost folder above it on the same device (of the deepest
// folder still there, when the path is gone).
QString DiskOf(const QString& path)
{
    QString folder = QFileInfo(path).absolutePath();
    struct stat at {};
    while (::stat(QFile::encodeName(folder).constData(), &at) != 0) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            return folder;
        folder = up;
    }
    for (;;) {
        const QString up = QFileInfo(folder).absolutePath();
        struct stat above {};
        if (up == folder || ::stat(QFile::encodeName(up).constData(), &above) != 0 || above.st_dev != at.st_dev)
            return QDir::toNativeSeparators(folder);
        folder = up;
    }
}

// "ดิสก์ /media/usb ที่เก็บไฟล์ฐานข้อมูล /media/usb/Korval.mdb"
QString DiskAndFile(const QString& path)
{
    return QStringLiteral("ดิสก์ %1 ที่เก็บไฟล์ฐานข้อมูล %2").arg(DiskOf(path), QDir::toNativeSeparators(path));
}

const QString kCheckDisk = QStringLiteral("กรุณาตรวจดิสก์นั้น (สายต่อ ไฟเลี้ยง หรือเครือข่ายเมื่อไฟล์อยู่บนเครื่องอื่น)");
const QString kFreeDisk = QStringLiteral("กรุณาลบหรือย้ายแฟ้มที่ไม่ใช้ออกจากดิสก์นั้นให้มีที่ว่าง");
// Where the lines go while the file cannot be used: a window keeps its
// connection to the file; the next open falls back to the local database.
const QString kWhereLinesGo = QStringLiteral(
    "ถ้าดิสก์ยังใช้ไม่ได้ ให้ปิดหน้าต่างนี้แล้วเปิดใหม่ ถ้าโปรแกรมยังเปิดไฟล์นี้ไม่ได้ "
    "โปรแกรมจะบันทึกรายการต่อจากนั้นลงฐานข้อมูลภายในเครื่องแทน");

// A disk that takes no more writes is told as such, in Thai, and never as
// a damaged file: the engine undoes the transaction, the file keeps what
// was stored before, and an operator told otherwise might put an older
// copy in its place.
DbError DiskError(const SqliteHandle& h, int code, const QString& engineText)
{
    const bool full = (code & 0xff) == SQLITE_FULL;
    const QString what = full ? QStringLiteral("%1 เต็ม โปรแกรมจึงเขียนไฟล์นี้ไม่ได้")
                              : QStringLiteral("%1 อ่านหรือเขียนไม่ได้ (ดิสก์ขัดข้อง)");
    const QString advice = (full ? kFreeDisk : kCheckDisk) + QStringLiteral(" แล้วบันทึกใหม่อีกครั้ง");
    return DbError(what.arg(DiskAndFile(h.path))
                       + QStringLiteral("\nสิ่งที่กำลังบันทึกอยู่ยังไม่ได้บันทึกลงไฟล์เลย ไม่มีส่วนใดถูกบันทึก "
                                        "ส่วนข้อมูลที่บันทึกไว้ก่อนหน้านี้ยังอยู่ในไฟล์ อย่านำสำเนาเก่ามาแทนไฟล์นี้\n")
                       + advice + u'\n' + kWhereLinesGo + QStringLiteral("\n\n") + engineText,
                   full ? QStringLiteral("ดิสก์เต็ม บันทึกไม่สำเร็จ") : QStringLiteral("ดิสก์ขัดข้อง บันทึกไม่สำเร็จ"),
                   DbError::Reason::Disk);
}

// The disk failed after the commit's record was written to the log, while
// the engine made sure of it: the record may lie on the disk, and the
// engine takes it in when the file is next opened alone. Telling the
// operator it was not stored would have the line typed twice.
DbError CommitUnknownError(const SqliteHandle& h, const QString& engineText)
{
    return DbError(QStringLiteral("%1 ขัดข้องระหว่างบันทึก ดิสก์ไม่ยืนยันว่าได้เก็บสิ่งที่บันทึกไว้แล้ว\n"
                                  "ไม่ทราบว่าสิ่งที่เพิ่งบันทึกอยู่ในไฟล์แล้วหรือไม่ อาจอยู่ในไฟล์แล้วก็ได้ "
                                  "กรุณาดูรายการที่บันทึกไว้ในฐานข้อมูลก่อน อย่าป้อนรายการนั้นใหม่ทันที มิฉะนั้นอาจบันทึกซ้ำ\n")
                           .arg(DiskAndFile(h.path))
                       + kCheckDisk + u'\n' + kWhereLinesGo + QStringLiteral("\n\n") + engineText,
                   QStringLiteral("ดิสก์ขัดข้อง ไม่ทราบว่าบันทึกแล้วหรือไม่"), DbError::Reason::DiskCommitUnknown);
}

// Until the write of the commit's record to the log succeeded nothing of
// the transaction counts (a full disk, or a refused write, stops before
// it); after it only the sync can fail, and the record may be on the disk.
bool CommitRecordMayBeOnDisk(int code)
{
    return (code & 0xff) == SQLITE_IOERR && code != SQLITE_IOERR_WRITE;
}

// A file database the open could not reach on its disk, told in Thai.
DbError OpenDiskError(const QString& path, bool full, const QString& engineText)
{
    const QString what =
        full ? QStringLiteral("%1 เต็ม โปรแกรมจึงเปิดไฟล์นี้ไม่ได้ (การเปิดต้องสร้างแฟ้มบันทึกการเขียนไว้ข้างไฟล์)")
             : QStringLiteral("%1 อ่านไม่ได้ หรือถูกถอดออกไปแล้ว (ดิสก์ขัดข้อง) โปรแกรมจึงเปิดไฟล์นี้ไม่ได้");
    return DbError(what.arg(DiskAndFile(path)) + QStringLiteral("\nโปรแกรมไม่ได้เขียนสิ่งใดลงไฟล์นี้ อย่านำสำเนาเก่ามาแทนไฟล์นี้\n")
                       + (full ? kFreeDisk : kCheckDisk) + QStringLiteral(" แล้วลองใหม่อีกครั้ง\n\n") + engineText,
                   full ? QStringLiteral("ดิสก์เต็ม เปิดฐานข้อมูลไม่ได้") : QStringLiteral("ดิสก์ขัดข้อง เปิดฐานข้อมูลไม่ได้"),
                   DbError::Reason::Disk);
}

// No file at the path: moved, removed, or its disk taken away. The engine
// would make an empty one there; the program never lets it.
DbError MissingFileError(const QString& path)
{
    return DbError(QStringLiteral("ไม่พบไฟล์ฐานข้อมูล %1 ไฟล์อาจถูกย้ายหรือลบ หรือดิสก์ %2 ที่เก็บไฟล์ถูกถอดออกไป "
                                  "โปรแกรมไม่ได้สร้างไฟล์ใหม่แทน\n"
                                  "กรุณาตรวจว่าดิสก์ต่ออยู่และไฟล์อยู่ที่เดิม หรือตั้งชื่อไฟล์ฐานข้อมูลให้ถูกต้อง "
                                  "แล้วลองใหม่อีกครั้ง")
                       .arg(QDir::toNativeSeparators(path), DiskOf(path)),
                   QStringLiteral("ไม่พบไฟล์ฐานข้อมูล"), DbError::Reason::Disk);
}

// What the open met, when it is the disk's doing: the engine's own texts of
// a full disk, a failing one or a file it cannot open, as the file's check
// and the engine hand them up; a full disk also by its free room.
std::optional<bool> DiskFailureAtOpen(const QString& path, const DbError& e)
{
    if (e.Why() == DbError::Reason::Disk)
        return std::nullopt;
    const QString first = e.Description().section(u'\n', 0, 0).trimmed();
    auto is = [&first](int code) { return first == QLatin1String(sqlite3_errstr(code)); };
    if (!is(SQLITE_FULL) && !is(SQLITE_IOERR) && !is(SQLITE_CANTOPEN)
        && !first.startsWith(QLatin1String("Cannot read the file")))
        return std::nullopt;
    struct statvfs fs {};
    const bool noRoom = ::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) == 0
                        && fs.f_bavail == 0;
    return is(SQLITE_FULL) || noRoom;
}

// The logs beside a file as an open found them: what it made there and
// leaves when it is refused goes again. Only a file that was not there
// before, no other process has open (the engine holds a lock on the log's
// index for every connection) and holds no frame: never one a run left,
// nor one another program made meanwhile.
class SideFilesBefore {
public:
    explicit SideFilesBefore(const QString& path)
    {
        const QString real = QFileInfo(path).canonicalFilePath();
        m_base = real.isEmpty() ? QFileInfo(path).absoluteFilePath() : real;
        m_hadWal = Exists(m_base + QStringLiteral("-wal"));
        m_hadShm = Exists(m_base + QStringLiteral("-shm"));
    }

    // After the engine's handles on the file are closed.
    void RemoveMade() const
    {
        const QString wal = m_base + QStringLiteral("-wal");
        const QString shm = m_base + QStringLiteral("-shm");
        const bool newShm = !m_hadShm && Exists(shm);
        if (newShm && InUseElsewhere(shm))
            return;
        if (!m_hadWal && Exists(wal) && QFileInfo(wal).size() == 0)
            QFile::remove(wal);
        if (newShm)
            QFile::remove(shm);
    }

private:
    static bool Exists(const QString& name)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(name).constData(), &st) == 0;
    }
    // Whether another process holds a lock on the index; read through the
    // kept descriptor, whose close would drop the locks of this process.
    static bool InUseElsewhere(const QString& shm)
    {
        const QFile& file = KeptOpen(shm);
        if (!file.isOpen())
            return true;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return fcntl(file.handle(), F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    }

    QString m_base;
    bool m_hadWal = false;
    bool m_hadShm = false;
};

// `committing`: the failed call was to make a transaction durable (the
// commit, or a write statement outside a transaction).
DbError SqliteError(SqliteHandle& h, const QString& message, bool committing = false)
{
    sqlite3* db = h.db;
    const int code = sqlite3_extended_errcode(db);
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    // What the engine reads back after a refused write is not the file.
    if (IsDiskFailure(code) || (h.diskFailed && (code & 0xff) == SQLITE_CORRUPT)) {
        // Told once: the handle fails again at every statement until the
        // disk answers and the file is opened again.
        const bool told = h.diskFailed;
        h.diskFailed = true;
        const DbError error = committing && CommitRecordMayBeOnDisk(code)
                                  ? CommitUnknownError(h, text)
                                  : DiskError(h, IsDiskFailure(code) ? code : SQLITE_IOERR, text);
        return told ? error.AsRepeat() : error;
    }
    DbError::Reason reason = DbError::Reason::Other;
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        reason = DbError::Reason::Conflict;
    else if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        reason = DbError::Reason::Duplicate;
    return DbError(text, message, reason);
}

// Another program keeps the file for itself (its connection in the
// engine's exclusive locking mode, or a write it holds open): this one can
// neither read nor write it until that program lets it go.
DbError HeldError(const QString& path, const DbError& engine)
{
    return DbError(
        QStringLiteral("ไฟล์ฐานข้อมูล %1 ถูกโปรแกรมอื่นเปิดใช้ค้างไว้ โดยไม่ให้โปรแกรมอื่นอ่านหรือเขียน "
                       "(เช่น โปรแกรมจัดการฐานข้อมูลที่ตั้ง locking_mode=EXCLUSIVE) โปรแกรมนี้จึงเปิดไฟล์นี้ไม่ได้ "
                       "และไม่ได้แก้ไขไฟล์นี้ ไฟล์นี้ไม่ได้ชำรุด\n"
                       "กรุณาปิดโปรแกรมที่เปิดไฟล์นี้ค้างไว้ แล้วลองใหม่อีกครั้ง\n\n")
                .arg(QDir::toNativeSeparators(path))
            + engine.Description(),
        QStringLiteral("ไฟล์ฐานข้อมูลถูกโปรแกรมอื่นใช้อยู่"), DbError::Reason::Conflict);
}

void Exec(SqliteHandle& h, const char* sql, bool committing = false)
{
    if (sqlite3_exec(h.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw SqliteError(h, kExecuteFailed, committing);
}

// Dates are bound as the text the columns hold.
QString BindText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return v.toString();
}

void Bind(SqliteHandle& h, sqlite3_stmt* stmt, const QVariantList& params)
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
                const QByteArray text = BindText(v).toUtf8();
                rc = sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw SqliteError(h, kExecuteFailed);
    }
}

class SqliteStatement final : public DbStatement {
public:
    SqliteStatement(SqliteHandle& h, const QString& sql) : m_h(h)
    {
        sqlite3* db = h.db;
        const QByteArray utf8 = SqlRewrite::QuoteLimitTable(sql).toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, &tail)
            != SQLITE_OK)
            throw SqliteError(h, kExecuteFailed);
        if (!m_stmt)
            throw DbError(QStringLiteral("The statement is empty."), kExecuteFailed);
        for (; tail && *tail; ++tail) {
            if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
                throw DbError(QStringLiteral("Unable to execute multiple statements at a time"), kExecuteFailed);
        }
        const int count = sqlite3_column_count(m_stmt);
        m_columns.declared.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            QString column = QString::fromUtf8(sqlite3_column_name(m_stmt, i)).remove(QLatin1Char('"'));
            const qsizetype dot = column.lastIndexOf(QLatin1Char('.'));
            m_columns.names << (dot < 0 ? column : column.mid(dot + 1));
            m_columns.declared.push_back(Declared(sqlite3_column_decltype(m_stmt, i)));
        }
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    int Run(const QVariantList& params) override
    {
        sqlite3_reset(m_stmt);
        Bind(m_h, m_stmt, params);
        const bool commits = sqlite3_get_autocommit(m_h.db) && !sqlite3_stmt_readonly(m_stmt);
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const DbError error = SqliteError(m_h, kExecuteFailed, commits);
            sqlite3_reset(m_stmt);
            throw error;
        }
        const int affected = sqlite3_column_count(m_stmt) > 0 ? -1 : sqlite3_changes(m_h.db);
        sqlite3_reset(m_stmt);
        return affected;
    }

    bool StartRead(const QVariantList& params) override
    {
        sqlite3_reset(m_stmt);
        Bind(m_h, m_stmt, params);
        return true;
    }

    bool Fetch() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw SqliteError(m_h, kFetchFailed);
    }

    void EndRead() override { sqlite3_reset(m_stmt); }

    const Columns& ColumnsOf() const override { return m_columns; }

    QVariant Value(size_t column) const override
    {
        const int i = int(column);
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)),
                              sqlite3_column_bytes(m_stmt, i));
        default: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i));
        }
        }
    }

    FieldValue Make(size_t column) const override
    {
        const int i = int(column);
        const DeclaredAs declared = m_columns.declared[column];
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return MakeWholeField(sqlite3_column_int64(m_stmt, i), declared);
        case SQLITE_FLOAT:
            return MakeRealField(sqlite3_column_double(m_stmt, i), declared);
        case SQLITE_TEXT:
            return MakeTextField(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                                   sqlite3_column_bytes(m_stmt, i)),
                                 declared);
        default:
            return MakeField(Value(column), declared);
        }
    }

    Cell Peek(size_t column) const override
    {
        Cell c;
        const int i = int(column);
        const DeclaredAs declared = m_columns.declared[column];
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_NULL:
            c.kind = Cell::Null;
            break;
        case SQLITE_INTEGER: {
            const qint64 x = sqlite3_column_int64(m_stmt, i);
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
            c.real = sqlite3_column_double(m_stmt, i);
            break;
        case SQLITE_TEXT:
            if (declared != DeclaredAs::Date && declared != DeclaredAs::DateTime) {
                c.kind = Cell::Text;
                c.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                           sqlite3_column_bytes(m_stmt, i));
            }
            break;
        default:
            break;
        }
        return c;
    }

private:
    SqliteHandle& m_h;
    sqlite3_stmt* m_stmt = nullptr;
    Columns m_columns;
};

// Where a connection records the file it has open, and what of the log it
// last found written into the file.
struct OpenRecordHook {
    QString record;
    QString file;
    QString log;            // beside the file a link points at, as the engine keeps it
    int logHandle = -1;     // the kept descriptor of the log, which stays while the connection has it
    QByteArray generation;  // of the log at the last record: a log begun again has another
    int backfilled = 0;     // frames of that log in the file at the last record
};

// After each commit: the record names the log as soon as it began again,
// before any checkpoint writes from it into the file, so that a file a
// checkpoint left half-written is still known as the run's own with its
// log. Then the engine's own checkpoint, at its usual size of the log, and
// the record of the file as the checkpoint left it: a log left by this run
// later is judged against the file as this run last wrote it. Only a
// checkpoint that wrote pages into the file changes it: while a reader
// keeps the log from beginning again, the checkpoint after each commit
// writes none, and the record stays as it is.
int CheckpointAndRecord(void* context, sqlite3* db, const char* name, int frames)
{
    auto* hook = static_cast<OpenRecordHook*>(context);
    if (hook->logHandle < 0)
        hook->logHandle = KeptOpen(hook->log).handle();
    QByteArray header(32, Qt::Uninitialized);
    if (hook->logHandle < 0 || ::pread(hook->logHandle, header.data(), 32, 0) != 32)
        header.clear();
    if (const QByteArray generation = WalGenerationOf(header); generation != hook->generation) {
        hook->generation = generation;
        hook->backfilled = 0;
        RecordSqliteOpen(hook->record, hook->file);
    }
    constexpr int kCheckpointFrames = 1000;
    if (frames < kCheckpointFrames)
        return SQLITE_OK;
    int logged = -1;
    int backfilled = -1;
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &logged, &backfilled);
    if (backfilled > hook->backfilled) {
        hook->backfilled = backfilled;
        RecordSqliteOpen(hook->record, hook->file);
    }
    return SQLITE_OK;
}

class SqliteBackend final : public DbBackend {
public:
    // The engine lets go of the file before the program's use of it ends,
    // which then gives back what it kept of the file.
    ~SqliteBackend() override { CloseEngine(); }

    void Open(const ConnectionFields& cs, const QString& qtName, const QString& user, const QString& password) override
    {
        InstallSqliteDiskLayer();
        const QString path = cs.DataSource();
        // Never let the engine make an empty file where the database should be.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            throw MissingFileError(path);
        m_h.path = path;
        m_qtName = qtName;
        m_use.emplace(path);
        const SideFilesBefore before(path);
        try {
            // Refused here, with its reason, rather than at the first write;
            // and before the damage check, which would fail for want of its log.
            CheckSqliteWritable(path);
            // Planned and run before the engine opens the file: a log beside it
            // is one another run left, and a log that is not its own would be
            // written into it at the first read.
            const SqliteOpenCheck plan = PlanSqliteOpenCheck(path);
            CheckSqliteFile(path, plan.depth, plan.runner, plan.openRecord);
            // Before the engine takes in a log: a run that stops from here on
            // leaves a log that is the file's own.
            RecordSqliteOpen(plan.openRecord, path);
            if (!plan.openRecord.isEmpty()) {
                m_opened = std::make_unique<OpenRecordHook>();
                m_opened->record = plan.openRecord;
                m_opened->file = path;
                m_opened->log = QFileInfo(path).canonicalFilePath() + QStringLiteral("-wal");
            }
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName);
            db.setDatabaseName(path);
            // A second connection of this program (the totals refresh) waits for
            // the first instead of failing at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
            Attach(db);
        } catch (const DbError& e) {
            // A refused open leaves nothing of its own beside the file.
            CloseEngine();
            before.RemoveMade();
            // Still refused after the wait: no writer of this program holds
            // a file in write-ahead-log mode from its readers that long.
            if (e.IsConflict())
                throw HeldError(path, e);
            if (const std::optional<bool> full = DiskFailureAtOpen(path, e))
                throw OpenDiskError(path, *full, e.Description());
            throw;
        }
    }

    bool MustReopen() const override { return m_h.diskFailed; }
    // After its disk failed, which the handle told once: while the file
    // cannot be reached, every statement fails with that, not told again.
    void Reopen() override
    {
        CloseEngine();
        // The log may be made anew when the file is opened again.
        if (m_opened)
            m_opened->logHandle = -1;
        try {
            if (!QFileInfo(m_h.path).isFile())
                throw MissingFileError(m_h.path);
            const SideFilesBefore before(m_h.path);
            try {
                QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
                Attach(db);
            } catch (const DbError&) {
                CloseEngine();
                before.RemoveMade();
                throw;
            }
        } catch (const DbError& e) {
            const std::optional<bool> full = DiskFailureAtOpen(m_h.path, e);
            throw (full ? OpenDiskError(m_h.path, *full, e.Description()) : e).AsRepeat();
        }
        m_h.diskFailed = false;
    }

    // Takes the write lock now, so that two writers queue at the begin
    // instead of failing half-way.
    void Begin() override { Exec(m_h, "BEGIN IMMEDIATE"); }
    // Only the begin waits for the file: it holds the write lock after,
    // and the connection's own wait (its open's) comes back for the rest.
    static constexpr int kBusyTimeoutMs = 5000;
    void BeginWaiting(const TableReservation&, int lockWaitMs) override
    {
        sqlite3_busy_timeout(m_h.db, lockWaitMs);
        try {
            Begin();
        } catch (const DbError& e) {
            sqlite3_busy_timeout(m_h.db, kBusyTimeoutMs);
            // The write lock of the file keeps every table: another
            // connection held the draw's tables, not one row of them.
            if (e.Why() == DbError::Reason::Conflict)
                throw DbError(e.Description(), e.ErrorMessage(), DbError::Reason::TablesHeld);
            throw;
        }
        sqlite3_busy_timeout(m_h.db, kBusyTimeoutMs);
    }
    void Commit() override { Exec(m_h, "COMMIT", true); }
    void Rollback() override
    {
        // A failed statement may have ended the transaction already.
        if (m_h.db && !sqlite3_get_autocommit(m_h.db))
            Exec(m_h, "ROLLBACK");
    }

    std::unique_ptr<DbStatement> Prepare(const QString& sql) override
    {
        // The handle a failed reopen let go.
        if (!m_h.db)
            Reopen();
        return std::make_unique<SqliteStatement>(m_h, sql);
    }

    bool IsOwnProcedure(const QString& sql) const override
    {
        QString procedure;
        QStringList args;
        return Parse(sql, &procedure, &args);
    }

    int RunOwnProcedure(const QString& sql) override
    {
        QString procedure;
        QStringList args;
        Parse(sql, &procedure, &args);
        return RunSqliteProcedure(m_h.db, procedure, args);
    }

    QString QuotedName(const QString& name) const override
    {
        QString quoted = name;
        return QLatin1Char('"') + quoted.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    }

    QString DeleteOneRow(const QString& table, const QString& where) const override
    {
        return QStringLiteral("delete from %1 where rowid in (select rowid from %1 where %2 limit 1)")
            .arg(QuotedName(table), where);
    }

private:
    // Closes the engine's handle on the file, where one is open.
    void CloseEngine()
    {
        if (m_h.db)
            sqlite3_wal_hook(m_h.db, nullptr, nullptr);
        m_h.db = nullptr;
        if (!QSqlDatabase::contains(m_qtName))
            return;
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        db.close();
    }

    static bool Parse(const QString& sql, QString* procedure, QStringList* args)
    {
        return StartsWithWord(sql, QLatin1String("execute")) && SqlRewrite::ParseExecuteProcedure(sql, procedure, args);
    }

    // Opens the engine's handle on the Qt connection and makes it the
    // program's: the file's log mode, its durability, its functions.
    void Attach(QSqlDatabase& db)
    {
        if (!db.open())
            throw ErrorFrom(db.lastError());
        {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
                throw ErrorFrom(q.lastError());
            if (!q.next() || q.value(0).toLongLong() == 0)
                throw DbError(QStringLiteral("Unrecognized database format '%1'.").arg(m_h.path), kDatabaseError);
            // Each statement is durable on its own once it returns.
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
        const QVariant handle = db.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            throw DbError(QStringLiteral("The SQLite driver gives no database handle."), kDatabaseError);
        m_h.db = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_extended_result_codes(m_h.db, 1);
        InstallSqliteExtensions(m_h.db);
        if (m_opened)
            sqlite3_wal_hook(m_h.db, CheckpointAndRecord, m_opened.get());
    }

    // First, so that it ends last: from before the checks of the open
    // until after the engine's handle is closed.
    std::optional<KeptUse> m_use;
    SqliteHandle m_h;
    QString m_qtName;
    std::unique_ptr<OpenRecordHook> m_opened;  // none: no record kept
};

}  // namespace

std::unique_ptr<DbBackend> MakeSqliteBackend()
{
    return std::make_unique<SqliteBackend>();
}

}  // namespace db
