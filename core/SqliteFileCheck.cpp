#include "core/SqliteFileCheck.h"

#include "core/DataAccess.h"
#include "core/DbBackend.h"
#include "core/FileBytes.h"
#include "core/SqliteCheckOverlay.h"
#include "core/SqliteDiskLayer.h"
#include "core/SqliteKeptFiles.h"
#include "core/SqliteLogOwner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// An account by name where it has one, else by number.
QString AccountName(uid_t uid)
{
    if (const passwd* pw = getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// The account this program runs under.
QString ThisAccount()
{
    return AccountName(geteuid());
}

// "rw-r--r-- (0644)", as a file manager or ls shows it.
QString ModeText(const struct stat& st)
{
    static const char kLetters[] = "rwxrwxrwx";
    QString bits;
    for (int i = 0; i < 9; ++i)
        bits += (st.st_mode & (0400 >> i)) ? QLatin1Char(kLetters[i]) : QLatin1Char('-');
    return QStringLiteral("%1 (%2)").arg(bits).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

// What the operator can do about a refusal: each asks for another remedy.
enum class Remedy { OtherAccount, OwnMode, Immutable, Disk };

struct Refusal {
    QString reason;  // empty when the account may write
    Remedy remedy = Remedy::OtherAccount;
};

bool IsImmutable(const QString& path, bool folder)
{
    int flags = 0;
    if (!folder) {
        // The database file or a log: read through the kept descriptor.
        const QFile& file = KeptOpen(path);
        return file.isOpen() && ioctl(file.handle(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    return immutable;
}

// Whether the account may write (and, for a folder, make files in) it, or
// for a log file also read it; else one line that says why not.
Refusal RefusalOf(const QString& path, bool folder, bool log)
{
    const QByteArray name = QFile::encodeName(path);
    const int wanted = folder ? (W_OK | X_OK) : log ? (R_OK | W_OK) : W_OK;
    if (faccessat(AT_FDCWD, name.constData(), wanted, AT_EACCESS) == 0)
        return {};
    const int error = errno;
    const QString shown = QDir::toNativeSeparators(path);
    const QString what = folder ? QStringLiteral("โฟลเดอร์") : QStringLiteral("แฟ้ม");
    if (error == EROFS)
        return {QStringLiteral("%1 %2 อยู่บนดิสก์ที่เขียนไม่ได้ (อ่านอย่างเดียว)").arg(what, shown), Remedy::Disk};
    // Refused whatever its mode says, to every account and root as well.
    if (error == EPERM && IsImmutable(path, folder))
        return {QStringLiteral("%1 %2 ถูกตั้งไว้ว่าห้ามแก้ไข (immutable, chattr +i) ซึ่งไม่ให้บัญชีใดเขียน "
                               "ไม่ว่าสิทธิ์ของ%1จะเป็นอย่างไร")
                    .arg(what, shown),
                Remedy::Immutable};
    struct stat st {};
    if (stat(name.constData(), &st) != 0)
        return {QStringLiteral("%1 %2 เขียนไม่ได้ (%3)").arg(what, shown, QString::fromLocal8Bit(strerror(error)))};
    const QString verb = folder ? QStringLiteral(
                             "สร้างแฟ้มในโฟลเดอร์นี้ "
                             "(โปรแกรมต้องสร้างแฟ้มบันทึกการเขียน -wal และ -shm ไว้ข้างแฟ้มฐานข้อมูล)")
                         : log ? QStringLiteral("อ่านและเขียนแฟ้มนี้")
                               : QStringLiteral("เขียนแฟ้มนี้");
    return {QStringLiteral("%1 %2 เป็นของบัญชีผู้ใช้ %3 และมีสิทธิ์ %4 ซึ่งไม่ให้บัญชี %5 ที่เปิดโปรแกรมนี้%6")
                .arg(what, shown, AccountName(st.st_uid), ModeText(st), ThisAccount(), verb),
            st.st_uid == geteuid() ? Remedy::OwnMode : Remedy::OtherAccount};
}

// The engine keeps its logs beside the file a link points at.
QString RealPath(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QFileInfo(path).absoluteFilePath() : real;
}

const char* const kLogSuffixes[] = {"-wal", "-shm", "-journal"};

// The engine's log files beside the file that could have brought pages
// into it, as they are before the program touches them: a log of no frame
// (a reader leaves one behind) and the index of such a log bring none.
QStringList LogsBeside(const QString& real)
{
    const QString wal = real + QStringLiteral("-wal");
    const QString journal = real + QStringLiteral("-journal");
    // A log's own header is 32 bytes; a frame follows it.
    const bool walHasFrames = QFileInfo(wal).size() > 32;
    QStringList logs;
    if (walHasFrames) {
        logs << wal;
        if (QFileInfo::exists(real + QStringLiteral("-shm")))
            logs << real + QStringLiteral("-shm");
    }
    if (QFileInfo(journal).size() > 0)
        logs << journal;
    return logs;
}

// NoRoom: the temporary folder has no room for the check of a log left
// behind, which the file takes in.
enum class Verdict { Sound, Damaged, Foreign, HotJournal, NoRoom };

struct Finding {
    Verdict verdict = Verdict::Sound;
    QString detail;
};

quint32 Be32(const char* p)
{
    const auto* u = reinterpret_cast<const uchar*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

quint32 Le32(const char* p)
{
    const auto* u = reinterpret_cast<const uchar*>(p);
    return (quint32(u[3]) << 24) | (quint32(u[2]) << 16) | (quint32(u[1]) << 8) | u[0];
}

// A read the disk refused says nothing about the file, which may be as
// sound as it was: it is the disk's failure, with the engine's own text
// for it, which the opener tells in Thai, never a damaged file.
[[noreturn]] void ThrowReadFailure(const QString& detail)
{
    throw DbError(QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR)) + QStringLiteral("\n(") + detail + u')',
                  db::kDatabaseError);
}

// `size` bytes at `at` of a kept file: fewer only at its end.
QByteArray ReadAt(const QFile& file, qint64 at, qint64 size)
{
    int error = 0;
    QByteArray bytes = ReadFileBytes(file.handle(), at, size, &error);
    if (error != 0)
        ThrowReadFailure(QString::fromLocal8Bit(strerror(error)));
    return bytes;
}

// The write-ahead log's running checksum over whole 8-byte steps.
void WalChecksum(const char* data, int size, bool bigEndian, quint32& s0, quint32& s1)
{
    for (int i = 0; i + 8 <= size; i += 8) {
        s0 += (bigEndian ? Be32(data + i) : Le32(data + i)) + s1;
        s1 += (bigEndian ? Be32(data + i + 4) : Le32(data + i + 4)) + s0;
    }
}

// Where the newest committed copy of each page lies in the log, as the
// engine reads the log: frames of the header's salt whose checksums hold,
// up to the last commit, and no further than the frames the readers are
// told of (a writer puts its commit into the log before it tells them).
struct WalPages {
    QHash<quint32, qint64> at;
    QString foreign;                     // why the log cannot be the file's own
    bool headerDamaged = false;          // frames may follow a header that does not check
    bool damagedFrame = false;           // a commit that checks follows a frame that does not
    QList<QByteArray> firstPageHeaders;  // the file's header in each committed copy of page 1
    int commits = 0;                     // the commits read
};

// Whether a frame of the log's salt checks against the running checksum
// (s0, s1) of the frames before it; the sums go on from it when it does.
bool FrameChecks(const QByteArray& frame, const QByteArray& header, bool bigEndian, quint32& s0, quint32& s1)
{
    if (Be32(frame.constData()) == 0 || frame.mid(8, 8) != header.mid(16, 8))
        return false;
    quint32 c0 = s0, c1 = s1;
    WalChecksum(frame.constData(), 8, bigEndian, c0, c1);
    WalChecksum(frame.constData() + 24, int(frame.size()) - 24, bigEndian, c0, c1);
    if (c0 != Be32(frame.constData() + 16) || c1 != Be32(frame.constData() + 20))
        return false;
    s0 = c0;
    s1 = c1;
    return true;
}

WalPages ReadWal(QFile& wal, int pageSize, quint32 maxFrames)
{
    WalPages pages;
    if (!wal.isOpen() || wal.size() < 32)
        return pages;
    const QByteArray header = ReadAt(wal, 0, 32);
    qint64 next = 32;
    const quint32 magic = Be32(header.constData());
    const int walPage = int(Be32(header.constData() + 8));
    const bool bigEndian = magic & 1;
    quint32 s0 = 0, s1 = 0;
    WalChecksum(header.constData(), 24, bigEndian, s0, s1);
    if ((magic & 0xfffffffe) != 0x377f0682 || Be32(header.constData() + 4) != 3007000
        || s0 != Be32(header.constData() + 24) || s1 != Be32(header.constData() + 28) || walPage < 512
        || walPage > 65536 || (walPage & (walPage - 1)) != 0) {
        // The engine reads nothing of such a log, and begins it again.
        pages.headerDamaged = wal.size() > 32;
        return pages;
    }
    // The frames since the last commit, put into the pages at the next one:
    // each frame is handled once, however many commits the log holds.
    std::vector<std::pair<quint32, qint64>> pending;
    QList<QByteArray> pendingFirst;
    qint64 frames = 0;
    QByteArray frame;
    for (; frames < maxFrames; ++frames) {
        frame = ReadAt(wal, next, 24 + walPage);
        next += frame.size();
        if (frame.size() != 24 + walPage || !FrameChecks(frame, header, bigEndian, s0, s1))
            break;
        const quint32 page = Be32(frame.constData());
        pending.emplace_back(page, 32 + frames * (24 + walPage) + 24);
        if (page == 1)
            pendingFirst << frame.mid(24, 100);
        if (Be32(frame.constData() + 4) != 0) {
            ++pages.commits;
            for (const auto& [number, at] : pending)
                pages.at.insert(number, at);
            pending.clear();
            pages.firstPageHeaders += pendingFirst;
            pendingFirst.clear();
        }
    }
    // A whole frame that does not check, inside the frames the readers may
    // read: where a later commit frame checks on the sums its forerunner
    // carries, a commit was written past that point, the log was damaged
    // there, and the engine stops at the damage. Frames that chain but end
    // in no commit are the unfinished save of a run before the last one,
    // which the last run wrote over in part: nothing committed is lost.
    if (frames < maxFrames && frame.size() == 24 + walPage) {
        for (QByteArray before = frame;; before = frame) {
            frame = ReadAt(wal, next, 24 + walPage);
            next += frame.size();
            // The log's own frames end where another salt begins: those of
            // the log before it began again.
            if (frame.size() != 24 + walPage || frame.mid(8, 8) != header.mid(16, 8))
                break;
            quint32 c0 = Be32(before.constData() + 16), c1 = Be32(before.constData() + 20);
            if (FrameChecks(frame, header, bigEndian, c0, c1) && Be32(frame.constData() + 4) != 0) {
                pages.damagedFrame = true;
                break;
            }
        }
    }
    if (!pages.at.isEmpty() && pageSize != 0 && walPage != pageSize)
        pages.foreign = QStringLiteral("the log's page size %1 is not the file's %2").arg(walPage).arg(pageSize);
    return pages;
}

// The file and its logs; the file is read from the overlay the check
// played a log into, where there is one.
class SideFiles {
public:
    explicit SideFiles(const QString& file, const SqliteCheckOverlay* overlay = nullptr)
        : m_file(file), m_overlay(overlay)
    {
    }
    // The file's size; -1 when it cannot be read.
    qint64 MainSize()
    {
        if (m_overlay)
            return m_overlay->Size();
        const QFile& main = KeptOpen(m_file);
        return main.isOpen() ? main.size() : -1;
    }
    // A read the disk refused is the disk's failure, never a short file.
    QByteArray ReadMain(qint64 at, qint64 size)
    {
        if (m_overlay)
            return m_overlay->Read(at, size);
        const QFile& main = KeptOpen(m_file);
        return main.isOpen() ? ReadAt(main, at, size) : QByteArray();
    }
    QFile& Wal() { return KeptOpen(m_file + QStringLiteral("-wal")); }
    QFile& Shm() { return KeptOpen(m_file + QStringLiteral("-shm")); }

private:
    QString m_file;
    const SqliteCheckOverlay* m_overlay;
};

// The two copies of the header of the log's shared index, where a writer
// tells the readers how many frames of the log they may read.
QByteArray ShmHeader(SideFiles& files)
{
    QFile& shm = files.Shm();
    if (!shm.isOpen())
        return QByteArray();
    return ReadAt(shm, 0, 96);
}

// The frames of the log a reader that starts now reads; all of them when
// the index says nothing sure.
quint32 FramesToRead(SideFiles& files)
{
    const QByteArray header = ShmHeader(files);
    if (header.size() != 96 || header.left(48) != header.mid(48) || header.at(12) == 0)
        return std::numeric_limits<quint32>::max();
    quint32 frames = 0;
    std::memcpy(&frames, header.constData() + 16, sizeof frames);  // in this machine's byte order
    return frames;
}

// Identifies the log beside the file between two moments: another
// connection that commits in between moves it on.
QByteArray WalStamp(SideFiles& files)
{
    QFile& wal = files.Wal();
    if (!wal.isOpen())
        return QByteArrayLiteral("none");
    return QByteArray::number(wal.size()) + ':' + ReadAt(wal, 0, 32) + ':' + ShmHeader(files);
}

class ReadOnlyHandle {
public:
    // With `keepIndex` the log's index beside the file is read, never
    // written: the engine builds its own in memory.
    // `vfs`: the engine's file layer that opens `file`; the usual one when null.
    ReadOnlyHandle(const QString& file, bool keepIndex, const char* vfs = nullptr)
    {
        // The path is absolute, so the engine never reads it as a URI.
        if (keepIndex)
            m_rc = sqlite3_open_v2(
                (QByteArrayLiteral("file:") + QUrl::toPercentEncoding(file, "/") + QByteArrayLiteral("?readonly_shm=1"))
                    .constData(),
                &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs);
        else
            m_rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, vfs);
        if (m_db) {
            sqlite3_extended_result_codes(m_db, 1);
            sqlite3_busy_timeout(m_db, 5000);
            // A read-only connection writes nothing into the file, not even
            // the log when it closes.
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
        }
    }
    ~ReadOnlyHandle() { sqlite3_close(m_db); }
    ReadOnlyHandle(const ReadOnlyHandle&) = delete;
    ReadOnlyHandle& operator=(const ReadOnlyHandle&) = delete;
    sqlite3* db() const { return m_db; }
    int rc() const { return m_rc; }

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_OK;
};

// An engine error that says nothing about the file's state (busy, out of
// memory, cannot read) reaches the caller as it is; a malformed file is a
// finding.
Finding EngineFinding(sqlite3* db, int rc)
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    if (rc == SQLITE_READONLY_ROLLBACK)
        return {Verdict::HotJournal, text};
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        return {Verdict::Damaged, text};
    throw DbError(text, db::kDatabaseError,
                  (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED ? DbError::Reason::Conflict
                                                                             : DbError::Reason::Other);
}

// The bet lines and their totals, which every version of the schema has:
// a file without them was not made for this program. One of ours that lost
// another table fails at the command that reads it, with the engine's word.
const char* const kOurTables[] = {"trans", "sumtran"};

// Size and free pages of the file as the connection's snapshot sees it,
// reading the pages themselves from the file and its log. The engine's own
// check leaves out the free pages in a file whose schema has views, and
// reads a page cut short as zeros.
Finding SizeAndFreeList(sqlite3* db, SideFiles& files, QSet<quint32>& free)
{
    auto pragma = [db](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        qint64 value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    };
    const qint64 pageSize = pragma("PRAGMA page_size");
    const qint64 pageCount = pragma("PRAGMA page_count");
    if (pageSize < 512 || pageCount < 1) {
        if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_IOERR)
            ThrowReadFailure(QString::fromUtf8(sqlite3_errmsg(db)));
        return {Verdict::Damaged, QString::fromUtf8(sqlite3_errmsg(db))};
    }
    const WalPages wal = ReadWal(files.Wal(), int(pageSize), FramesToRead(files));
    if (!wal.foreign.isEmpty())
        return {Verdict::Damaged, wal.foreign};
    QFile& log = files.Wal();
    const qint64 size = files.MainSize();
    if (size < 0)
        throw DbError(QStringLiteral("Cannot read the database file."), db::kDatabaseError);
    if (size % pageSize != 0)
        return {Verdict::Damaged,
                QStringLiteral("file size %1 is not a whole number of %2-byte pages").arg(size).arg(pageSize)};
    if (wal.at.isEmpty()) {
        // The page count in the header holds when it was written with the
        // header's change counter; a log may hold pages past the file's end.
        const QByteArray header = files.ReadMain(0, 100);
        if (header.size() != 100)
            return {Verdict::Damaged, QStringLiteral("page 1 cannot be read")};
        const quint32 count = Be32(header.constData() + 28);
        if (Be32(header.constData() + 92) == Be32(header.constData() + 24) && count != 0
            && size < qint64(count) * pageSize)
            return {Verdict::Damaged,
                    QStringLiteral("file of %1 pages, its header says %2").arg(size / pageSize).arg(count)};
    }
    auto page = [&](quint32 number) {
        QByteArray bytes;
        if (!wal.at.contains(number))
            bytes = files.ReadMain((number - 1) * pageSize, pageSize);
        else
            bytes = ReadAt(log, wal.at.value(number), pageSize);
        return bytes.size() == pageSize ? bytes : QByteArray();
    };
    const QByteArray first = page(1);
    if (first.isEmpty())
        return {Verdict::Damaged, QStringLiteral("page 1 cannot be read")};
    const quint32 usable = quint32(pageSize) - quint8(first.at(20));
    const quint32 declared = Be32(first.constData() + 36);
    auto take = [&](quint32 number, const char* what) -> QString {
        if (number < 2 || number > pageCount)
            return QStringLiteral("free-list %1 page %2 outside the file of %3 pages")
                .arg(QLatin1String(what))
                .arg(number)
                .arg(pageCount);
        if (free.contains(number))
            return QStringLiteral("page %1 twice on the free list").arg(number);
        if (quint32(free.size()) >= declared)
            return QStringLiteral("free list longer than the %1 pages its header counts").arg(declared);
        free.insert(number);
        return QString();
    };
    for (quint32 trunk = Be32(first.constData() + 32); trunk != 0;) {
        if (QString why = take(trunk, "trunk"); !why.isEmpty())
            return {Verdict::Damaged, why};
        const QByteArray bytes = page(trunk);
        if (bytes.isEmpty())
            return {Verdict::Damaged, QStringLiteral("free-list trunk page %1 cannot be read").arg(trunk)};
        const quint32 leaves = Be32(bytes.constData() + 4);
        if (leaves > usable / 4 - 2)
            return {Verdict::Damaged,
                    QStringLiteral("free-list trunk page %1 counts %2 leaves").arg(trunk).arg(leaves)};
        for (quint32 i = 0; i < leaves; ++i) {
            if (QString why = take(Be32(bytes.constData() + 8 + 4 * i), "leaf"); !why.isEmpty())
                return {Verdict::Damaged, why};
        }
        trunk = Be32(bytes.constData());
    }
    if (quint32(free.size()) != declared)
        return {Verdict::Damaged,
                QStringLiteral("free list of %1 pages, its header counts %2").arg(free.size()).arg(declared)};
    return {};
}

// A free page that a table or an index still uses would be handed out
// again by the next insert, over rows that are still there.
Finding FreePageInUse(sqlite3* db, const QSet<quint32>& free)
{
    if (free.isEmpty())
        return {};
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "select name, pageno from dbstat", -1, &stmt, nullptr);
    Finding finding;
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (free.contains(quint32(sqlite3_column_int64(stmt, 1)))) {
            finding = {Verdict::Damaged,
                       QStringLiteral("free page %1 is in use by %2")
                           .arg(sqlite3_column_int64(stmt, 1))
                           .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))))};
            break;
        }
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (finding.verdict == Verdict::Sound && rc != SQLITE_DONE)
        return EngineFinding(db, sqlite3_extended_errcode(db));
    return finding;
}

// The engine's check tells a page the disk would not give as a finding
// ("unable to get the page. error code=266"), or stops with the engine's
// error: either is the disk's, not the file's.
bool IsReadFailure(const QString& problem)
{
    if (problem.startsWith(QLatin1String(sqlite3_errstr(SQLITE_IOERR))))
        return true;
    static const QRegularExpression code(QStringLiteral("error code=(\\d+)"));
    for (auto it = code.globalMatch(problem); it.hasNext();) {
        if ((it.next().captured(1).toInt() & 0xff) == SQLITE_IOERR)
            return true;
    }
    return false;
}

// The checks on a connection that cannot write the file: a log beside it
// is read, never written into it.
Finding CheckOnReadOnlyConnection(const QString& file, SqliteCheckDepth depth, const SqliteCheckRunner& runner,
                                  bool keepIndex = false, const SqliteCheckOverlay* overlay = nullptr)
{
    // Outlives the handle: a copy's descriptors go once it is closed.
    const KeptUse use(file);
    SideFiles files(file, overlay);
    ReadOnlyHandle handle(file, keepIndex, overlay ? SqliteCheckOverlay::Vfs() : nullptr);
    sqlite3* db = handle.db();
    if (handle.rc() != SQLITE_OK)
        return EngineFinding(db, handle.rc());
    // One snapshot for the tables and the engine's check.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return EngineFinding(db, sqlite3_extended_errcode(db));
    QSet<QString> tables;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table'", -1, &stmt, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        tables.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return EngineFinding(db, sqlite3_extended_errcode(db));
    for (const char* table : kOurTables) {
        if (!tables.contains(QLatin1String(table)))
            return {Verdict::Foreign, QStringLiteral("no table %1").arg(QLatin1String(table))};
    }
    const auto check = [db, depth] {
        const QString problem = SqliteIntegrityCheck(db, depth);
        if (IsReadFailure(problem))
            ThrowReadFailure(problem);
        return problem;
    };
    if (const QString problem = runner ? runner(db, depth, check) : check(); !problem.isEmpty())
        return {Verdict::Damaged, problem};
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // The pages read straight from the file and its log are those of the
    // connection's snapshot only while no other connection commits: a
    // snapshot during which the log moved on is not judged, and another
    // is taken.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QByteArray walBefore = WalStamp(files);
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return EngineFinding(db, sqlite3_extended_errcode(db));
        QSet<quint32> free;
        Finding finding = SizeAndFreeList(db, files, free);
        const bool held = WalStamp(files) == walBefore;
        if (held && finding.verdict == Verdict::Sound && depth == SqliteCheckDepth::Full)
            finding = FreePageInUse(db, free);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (held)
            return finding;
    }
    // Another connection commits without a pause: it has the file open, so
    // the file passed its check then.
    return {};
}

// Why no folder could be made in the temporary folder.
int FolderError(const QString& folder)
{
    if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    struct statvfs fs {};
    if (statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_bavail == 0 || fs.f_favail == 0))
        return ENOSPC;
    return EIO;
}

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// A log left beside the file is played back on a copy in the temporary
// folder: when no copy can be made there, the operator is told why and
// what to change.
QString CheckCopyRefusedText(const QString& real, const QString& log, int error)
{
    const QString temp = QDir::toNativeSeparators(QDir::tempPath());
    const QString elsewhere = QStringLiteral(
        "หรือตั้งตัวแปร TMPDIR ให้ชี้ไปยังโฟลเดอร์อื่นที่บัญชี %1 เขียนได้และมีที่ว่างพอ แล้วเปิดโปรแกรมใหม่")
                                  .arg(ThisAccount());
    QString why;
    QString advice;
    if (IsNoRoom(error)) {
        // The copy of the log, and the pages it writes past what memory holds.
        const qint64 need = 2 * QFileInfo(log).size();
        why = QStringLiteral("ดิสก์ของโฟลเดอร์ชั่วคราวไม่มีที่ว่างพอ (ต้องการประมาณ %1 MB)")
                  .arg((need + (1 << 20) - 1) >> 20);
        advice = QStringLiteral("กรุณาลบแฟ้มที่ไม่ใช้ออกจากดิสก์นั้นให้มีที่ว่าง ") + elsewhere;
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        why = QStringLiteral("บัญชี %1 ไม่มีสิทธิ์สร้างแฟ้มในโฟลเดอร์ชั่วคราวนั้น").arg(ThisAccount());
        advice = QStringLiteral("กรุณาให้ผู้ดูแลเครื่องให้สิทธิ์บัญชี %1 เขียนโฟลเดอร์นั้น ").arg(ThisAccount()) + elsewhere;
    } else {
        why = QStringLiteral("ทำสำเนาไม่ได้ (%1)").arg(QString::fromLocal8Bit(strerror(error)));
        advice = QStringLiteral("กรุณาตรวจโฟลเดอร์นั้น ") + elsewhere;
    }
    return QStringLiteral(
               "ตรวจไฟล์ฐานข้อมูล %1 ไม่ได้: ก่อนใช้ไฟล์นี้ โปรแกรมต้องเล่นแฟ้มบันทึก %2 ที่ค้างอยู่ "
               "บนสำเนาในโฟลเดอร์ชั่วคราว %3 เพื่อตรวจก่อน แต่%4\n"
               "ไฟล์และแฟ้มบันทึกยังอยู่ตามเดิม ไม่ได้ถูกแก้ไข\n%5")
        .arg(QDir::toNativeSeparators(real), QDir::toNativeSeparators(log), temp, why, advice);
}

// Lets the engine take in the log beside `file` as it does at an open: a
// connection that reads the file, and whose close as its last writes the
// log into the file and removes it.
void TakeInLog(const QString& file, const char* vfs)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, vfs);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

// The file as the engine sees it once it has taken in the log left beside
// it (`log`: its -wal or -journal, or none), checked on an overlay in the
// temporary folder: the engine plays a copy of the log into the overlay,
// which reads the pages the log does not bring from the file itself, as it
// would into the file, and nothing beside the file is written. The folder
// needs room for the log, not for the file. A log without a frame (`log`
// empty) brings nothing: the engine then reads the file as it is.
// Without room for the log, `mayTakeIn` (the log is the file's own) finds
// NoRoom rather than refusing the file.
Finding CheckPlayedCopy(const QString& real, const QString& log, const QString& named, SqliteCheckDepth depth,
                        const SqliteCheckRunner& runner, bool mayTakeIn = false)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("check.db"));
    int error = dir.isValid() ? 0 : FolderError(QDir::tempPath());
    if (error == 0) {
        QFile name(copy);
        if (!name.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            error = FolderError(dir.path());
    }
    if (error == 0 && !log.isEmpty())
        error = CopyKept(log, copy + log.mid(real.size()));
    std::unique_ptr<SqliteCheckOverlay> overlay;
    if (error == 0) {
        overlay = std::make_unique<SqliteCheckOverlay>(real, copy);
        // Its close writes the log into the overlay and removes it.
        TakeInLog(copy, SqliteCheckOverlay::Vfs());
        error = overlay->Error();
    }
    if (error != 0 && mayTakeIn && IsNoRoom(error))
        return {Verdict::NoRoom, QString::fromLocal8Bit(strerror(error))};
    if (error != 0)
        throw DbError(CheckCopyRefusedText(real, named, error), QStringLiteral("ตรวจไฟล์ฐานข้อมูลไม่ได้"));
    Finding finding = CheckOnReadOnlyConnection(copy, depth, runner, false, overlay.get());
    if (finding.verdict == Verdict::HotJournal)
        finding.verdict = Verdict::Damaged;
    return finding;
}

// Whether another process has the file open now: a log beside it is then
// that connection's, in use, not one left behind. The engine holds a lock
// on the log's index while a connection has it, and a writer in journal
// mode one on the file; another process's lock shows, this process's own
// never do.
bool HeldByAnotherProcess(QFile& file, off_t at)
{
    if (!file.isOpen())
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return fcntl(file.handle(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool LogsInUse(const QString& real)
{
    const off_t kIndexInUse = 128;            // the index's lock kept by every connection
    const off_t kWriterInJournal = 0x40000001;  // the file's lock kept by a writer
    // The file's own lock, which a connection in write-ahead-log mode keeps
    // while it is open: one in exclusive locking mode keeps no index.
    const off_t kOpenInLog = 0x40000002;
    return HeldByAnotherProcess(KeptOpen(real + QStringLiteral("-shm")), kIndexInUse)
           || HeldByAnotherProcess(KeptOpen(real), kWriterInJournal) || HeldByAnotherProcess(KeptOpen(real), kOpenInLog);
}

QMutex g_notesMutex;
QList<SqliteFileNote> g_notes;

QString FoundText(const Finding& finding)
{
    return QStringLiteral("\n(") + finding.detail + u')';
}

}  // namespace

QString SqliteIntegrityCheck(sqlite3* db, SqliteCheckDepth depth)
{
    sqlite3_stmt* stmt = nullptr;
    // The quick check leaves out the comparison of each index with its
    // table, and a damaged index alone gives the rebuild wrong totals: it
    // serves only a file left as the program closed it. One finding is
    // enough to refuse the file, and stops the check early.
    const char* pragma = depth == SqliteCheckDepth::Quick ? "PRAGMA quick_check(1)" : "PRAGMA integrity_check(1)";
    int rc = sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr);
    QString problem;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const QString result = QString::fromUtf8(text ? text : "");
            if (result != QLatin1String("ok"))
                problem = result.isEmpty() ? QStringLiteral("integrity_check gave no result") : result;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        problem = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return problem;
}

QString DamagedFileText(const QString& path)
{
    return QStringLiteral(
               "ไฟล์ฐานข้อมูล %1 เสียหาย โปรแกรมจะไม่ใช้ไฟล์นี้\n"
               "กรุณานำสำเนาล่าสุดของไฟล์นี้มาใช้แทน แล้วเปิดโปรแกรมใหม่")
        .arg(QDir::toNativeSeparators(path));
}

QString DamagedCaption()
{
    return QStringLiteral("ฐานข้อมูลเสียหาย");
}

QString LogsNotOfFileText(const QString& path, const QStringList& logs)
{
    QStringList shown;
    for (const QString& log : logs)
        shown << QDir::toNativeSeparators(log);
    return QStringLiteral(
               "ไฟล์ฐานข้อมูล %1 เมื่ออ่านรวมกับแฟ้มบันทึกการเขียนที่อยู่ข้างไฟล์ (%2) ไม่ผ่านการตรวจ "
               "โปรแกรมจะไม่ใช้ไฟล์นี้ และไม่ได้แก้ไขไฟล์ใด ๆ\n"
               "แฟ้ม %2 อาจไม่ใช่ของไฟล์นี้ เช่น เมื่อนำสำเนาเก่าของไฟล์มาวางไว้ข้างแฟ้มบันทึกของไฟล์ที่ใหม่กว่า "
               "หรือคัดลอกไฟล์มาไว้ในโฟลเดอร์ที่มีแฟ้มบันทึกของไฟล์อื่น\n"
               "กรุณาให้ผู้ดูแลเครื่องตรวจว่าแฟ้มเหล่านี้เป็นของไฟล์ใด หรือนำสำเนาล่าสุดของไฟล์นี้มาใช้แทน "
               "แล้วเปิดโปรแกรมใหม่")
        .arg(QDir::toNativeSeparators(path), shown.join(QStringLiteral(", ")));
}

QString NotOurFileText(const QString& path)
{
    return QStringLiteral(
               "ไฟล์ %1 ไม่ใช่ฐานข้อมูลของโปรแกรมนี้ โปรแกรมจะไม่ใช้ไฟล์นี้ และไม่ได้แก้ไขไฟล์นี้\n"
               "กรุณาตรวจชื่อไฟล์ฐานข้อมูลที่ตั้งไว้ให้โปรแกรม แล้วเปิดโปรแกรมใหม่")
        .arg(QDir::toNativeSeparators(path));
}

QString NotOurFileCaption()
{
    return QStringLiteral("ไม่ใช่ฐานข้อมูลของโปรแกรมนี้");
}

namespace {
// Why a log whose frames go on past a damaged one is kept before it is
// taken in: the engine stops at the damage and drops what follows it.
QString DamagedFrameText()
{
    return QStringLiteral("ซึ่งเสียหายตรงกลาง โปรแกรมฐานข้อมูลจะรับรายการได้ถึงจุดที่เสียหายเท่านั้น "
                          "รายการที่บันทึกหลังจากจุดนั้นอาจหายไป");
}

// `opening`: the engine opens the file next and takes in a log left beside
// it, so one the record cannot vouch for is first kept as it lies.
void Verify(const QString& path, SqliteCheckDepth depth, const SqliteCheckRunner& runner, const QString& openRecord,
            bool opening)
{
    InstallSqliteDiskLayer();
    static QMutex checking;
    QMutexLocker lock(&checking);
    const KeptUse use(path);
    const QString real = RealPath(path);
    const QStringList logs = LogsBeside(real);
    const QString walPath = real + QStringLiteral("-wal");
    const QString shmPath = real + QStringLiteral("-shm");
    const bool hadWal = QFileInfo::exists(walPath);
    const bool hadShm = QFileInfo::exists(shmPath);
    Finding finding;

    // 0. A log left behind is taken in only when it is the file's own. Its
    // frames are read as the engine reads them when it takes it in: all of
    // them, whatever the index beside it says.
    const bool inUse = LogsInUse(real);
    const bool walLeft = hadWal && !inUse;
    const bool leftBehind = !logs.isEmpty() && !inUse;
    const WalPages walBeside =
        walLeft ? ReadWal(KeptOpen(walPath), 0, std::numeric_limits<quint32>::max()) : WalPages{};
    const LogBesideFile judged{WalGeneration(walPath), walBeside.firstPageHeaders, walBeside.commits};
    const LogOwnerFinding owner =
        leftBehind ? JudgeLogOwner(openRecord, real, judged) : LogOwnerFinding{LogOwner::Own, {}};
    if (owner.owner == LogOwner::Foreign) {
        // Played on a copy first: the advice to move the log aside holds
        // only for a log that does not read well with the file.
        const QString journal = real + QStringLiteral("-journal");
        const QString played = walLeft && QFileInfo(walPath).size() > 32 ? walPath : journal;
        const bool playsSound = CheckPlayedCopy(real, played, played, depth, runner).verdict == Verdict::Sound;
        throw DbError(LogOfAnotherCopyText(path, logs, owner.why, playsSound), LogOfAnotherCopyCaption());
    }

    // 1. The header, read as bytes: a file too short for one is no
    // database at all, and the engine would take an empty one for a new one.
    {
        QFile& file = KeptOpen(real);
        if (!file.isOpen())
            throw DbError(QStringLiteral("Cannot read the file '%1'.").arg(real), db::kDatabaseError);
        const QByteArray header = ReadAt(file, 0, 100);
        if (header.size() < 100)
            finding = {Verdict::Foreign, QStringLiteral("%1 bytes, shorter than a database header").arg(header.size())};
        else if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
            finding = {Verdict::Damaged, QStringLiteral("no database header")};
    }
    // The engine begins a log whose header does not check again, and what
    // its frames held is gone.
    if (finding.verdict == Verdict::Sound && walBeside.headerDamaged)
        finding = {Verdict::Damaged, QStringLiteral("the header of the log %1 is damaged").arg(walPath)};

    // 2. Our tables, every page and index, the file's size and its free
    // pages, on a read-only connection. A log left behind is taken in
    // first, on a copy: the check then reads what the engine will.
    // The run's own log, which the record vouches for, is taken in at this
    // open whatever the check finds: without room in the temporary folder
    // for the check on the log, the file takes it in first and is checked
    // after, rather than refused after a crash.
    const bool mayTakeIn = opening && owner.owner == LogOwner::Own && !walBeside.damagedFrame;
    if (finding.verdict == Verdict::Sound && walLeft)
        finding = CheckPlayedCopy(real, QFileInfo(walPath).size() > 32 ? walPath : QString(), walPath, depth, runner,
                                  mayTakeIn);
    else if (finding.verdict == Verdict::Sound)
        finding = CheckOnReadOnlyConnection(real, depth, runner, hadShm && !inUse);

    // 3. A journal left by a writer that stopped half-way must be played
    // back before the file can be read, and playing it back writes: that
    // is done on a copy, and the file itself only once the copy is sound.
    if (finding.verdict == Verdict::HotJournal) {
        const QString journal = real + QStringLiteral("-journal");
        finding = CheckPlayedCopy(real, journal, journal, depth, runner);
    }
    const bool tookIn = finding.verdict == Verdict::NoRoom;
    if (tookIn) {
        TakeInLog(real, nullptr);
        finding = CheckOnReadOnlyConnection(real, depth, runner, QFileInfo::exists(shmPath));
    }

    if (finding.verdict == Verdict::Sound) {
        // Kept before the engine takes the log in, so that no playback
        // can lose a line for good.
        QStringList why;
        if (owner.owner == LogOwner::Unsure)
            why << QStringLiteral("และโปรแกรมไม่แน่ใจว่าเป็นของไฟล์นี้: ") + owner.why;
        if (leftBehind && walBeside.damagedFrame)
            why << DamagedFrameText();
        if (opening && !why.isEmpty()) {
            const QStringList copies = KeepCopiesBeforePlayback(real, logs);
            QMutexLocker noted(&g_notesMutex);
            g_notes.append({CopiesKeptText(path, logs, why.join(u'\n'), copies), CopiesKeptCaption()});
        }
        return;
    }
    // A read-only connection leaves an empty log and the log's index
    // behind where the file had none.
    if (!hadWal && QFileInfo(walPath).size() == 0)
        QFile::remove(walPath);
    if (!hadShm)
        QFile::remove(shmPath);
    if (!logs.isEmpty() && !tookIn)
        throw DbError(LogsNotOfFileText(path, logs) + FoundText(finding), DamagedCaption());
    if (finding.verdict == Verdict::Foreign)
        throw DbError(NotOurFileText(path) + FoundText(finding), NotOurFileCaption());
    throw DbError(DamagedFileText(path) + FoundText(finding), DamagedCaption());
}
}  // namespace

void VerifySqliteFile(const QString& path, SqliteCheckDepth depth, const SqliteCheckRunner& runner,
                      const QString& openRecord)
{
    Verify(path, depth, runner, openRecord, false);
}

QList<SqliteFileNote> TakeSqliteFileNotes()
{
    QMutexLocker lock(&g_notesMutex);
    return std::exchange(g_notes, {});
}

void CheckSqliteFile(const QString& path, SqliteCheckDepth depth, const SqliteCheckRunner& runner,
                     const QString& openRecord)
{
    static QMutex mutex;
    static QSet<QString> sound;
    const QString key = RealPath(path);
    {
        QMutexLocker lock(&mutex);
        if (sound.contains(key))
            return;
    }
    Verify(path, depth, runner, openRecord, true);
    QMutexLocker lock(&mutex);
    sound.insert(key);
}

QString SqliteWriteProblem(const QString& path)
{
    const KeptUse use(path);
    const QFileInfo file(RealPath(path));
    QList<Refusal> refusals;
    if (Refusal r = RefusalOf(file.absoluteFilePath(), false, false); !r.reason.isEmpty())
        refusals << r;
    // The engine keeps its write-ahead log and its shared index beside the
    // file, and makes them on the first read.
    if (Refusal r = RefusalOf(file.absolutePath(), true, false); !r.reason.isEmpty())
        refusals << r;
    // A log left there is read and written back (or removed) at the open.
    for (const char* side : kLogSuffixes) {
        const QString sidePath = file.absoluteFilePath() + QLatin1String(side);
        if (QFileInfo::exists(sidePath)) {
            if (Refusal r = RefusalOf(sidePath, false, true); !r.reason.isEmpty())
                refusals << r;
        }
    }
    if (refusals.isEmpty())
        return QString();
    QStringList reasons;
    unsigned remedies = 0;
    for (const Refusal& r : refusals) {
        reasons << r.reason;
        remedies |= 1u << unsigned(r.remedy);
    }
    auto wanted = [remedies](Remedy r) { return (remedies & (1u << unsigned(r))) != 0; };
    QStringList advice;
    if (wanted(Remedy::OtherAccount) || wanted(Remedy::Disk))
        advice << QStringLiteral(
                      "กรุณาให้ผู้ดูแลเครื่องให้สิทธิ์บัญชี %1 เขียนแฟ้มและโฟลเดอร์นี้ "
                      "หรือเปิดโปรแกรมด้วยบัญชีที่เป็นเจ้าของแฟ้ม แล้วเปิดโปรแกรมใหม่")
                      .arg(ThisAccount());
    if (wanted(Remedy::OwnMode))
        advice << QStringLiteral(
                      "กรุณาเปลี่ยนสิทธิ์ของแฟ้มและโฟลเดอร์ของบัญชี %1 ที่บอกไว้ให้เขียนได้ "
                      "(เช่น chmod u+w) แล้วเปิดโปรแกรมใหม่")
                      .arg(ThisAccount());
    if (wanted(Remedy::Immutable))
        advice << QStringLiteral("กรุณาให้ผู้ดูแลเครื่องเอาค่าห้ามแก้ไขออก (chattr -i) แล้วเปิดโปรแกรมใหม่");
    return QStringLiteral(
               "โปรแกรมเขียนแฟ้มฐานข้อมูล %1 ไม่ได้ จึงไม่เปิดแฟ้มนี้\n"
               "%2\n"
               "%3\n"
               "ข้อมูลในแฟ้มนี้อาจใหม่กว่าสำเนาที่เก็บไว้ อย่านำสำเนามาแทนแฟ้มนี้")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reasons.join(u'\n'), advice.join(u'\n'));
}

QString NotWritableCaption()
{
    return QStringLiteral("เขียนแฟ้มฐานข้อมูลไม่ได้");
}

void CheckSqliteWritable(const QString& path)
{
    const QString problem = SqliteWriteProblem(path);
    if (!problem.isEmpty())
        throw DbError(problem, NotWritableCaption());
}
