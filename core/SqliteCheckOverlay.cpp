/*
 * Gives SQLite a database that reads as a file on disk but keeps every write to itself. Written
 * 4096-byte blocks stay in memory up to 64 MiB and beyond that in an unlinked file in the folder
 * of the overlay's name, so the file underneath is only ever read. A SqliteCheckOverlay opens the
 * file, records its size and registers its shared State under the given name. When the engine
 * opens that name as its main database, the registered layer finds the State, and each connection
 * holds a share of it. Other files, and calls that touch no file, pass to the layer below.
 */
#include "core/SqliteCheckOverlay.h"

#include "core/FileBytes.h"
#include "core/SqliteDiskLayer.h"

#include "core/SqliteKeptFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the overlay keeps of a write, whatever the engine's page size.
constexpr qint64 kBlock = 4096;
// Written blocks kept in memory up to this; the rest go to a file.
constexpr qint64 kMemoryBound = qint64(64) << 20;

// Bytes read at `at` (fewer at the file's end), -1 on an error.
qint64 ReadFully(int fd, char* into, qint64 size, qint64 at)
{
    // A nonzero fault from ReadFaultNow fails the read with that error number before any byte is
    // read.
    if (const int fault = ReadFaultNow()) {
        errno = fault;
        return -1;
    }
    qint64 got = 0;
    while (got < size) {
        // pread leaves the descriptor's offset alone, so reads at different places do not disturb
        // one another. A zero return is the file's end and leaves got short.
        const ssize_t n = ::pread(fd, into + got, size_t(size - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// 0, or the system's error.
int WriteFully(int fd, const char* from, qint64 size, qint64 at)
{
    for (qint64 put = 0; put < size;) {
        const ssize_t n = ::pwrite(fd, from + put, size_t(size - put), off_t(at + put));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return would loop forever, so it is reported as EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        put += n;
    }
    return 0;
}

}  // namespace

struct SqliteCheckOverlay::State {
    struct Block {
        // Only one of the two is used: memory holds kBlock bytes, or else spilledAt gives the
        // block's offset in the spill file.
        std::unique_ptr<char[]> memory;
        qint64 spilledAt = -1;  // where in the file of written blocks, without memory
    };

    QMutex mutex;
    int base = -1;          // the kept descriptor of the database file
    qint64 baseLimit = 0;   // the file's bytes from here on were cut off by the engine
    // The size the engine sees. It starts at the file's size, grows with writes past the end and
    // is set by Truncate. baseLimit never exceeds it.
    qint64 size = 0;
    // Keyed by block number (offset / kBlock). A block here wholly replaces the file's bytes in
    // its range.
    std::unordered_map<qint64, Block> blocks;
    // Bytes held by in-memory blocks, checked against kMemoryBound. Truncate lowers it when it
    // drops such blocks.
    qint64 inMemory = 0;
    QString folder;
    // Opened on the first block that does not fit in memory. spillEnd is where the next spilled
    // block goes, and spill room is never handed out twice.
    int spill = -1;
    qint64 spillEnd = 0;
    // Once set, WriteAt returns it without writing. The constructor sets it when the file cannot
    // be opened.
    int error = 0;
    // The log's index, shared by the connections of the overlay.
    std::vector<std::unique_ptr<char[]>> index;
    // Connections that have mapped the index. The last unmap frees it.
    int indexUsers = 0;

    ~State()
    {
        if (spill >= 0)
            ::close(spill);
    }

    // Bytes read at `at` (fewer at the end), -1 on an error.
    qint64 ReadAt(qint64 at, char* into, qint64 n)
    {
        // Reads stop at size. For example, with size 10000, at 8000 and n 4096, end is 10000 and
        // 2000 bytes come back. At or past size nothing is copied and 0 is returned.
        const qint64 end = std::min(at + n, size);
        for (qint64 pos = at; pos < end;) {
            const qint64 b = pos / kBlock;
            qint64 to = std::min(end, (b + 1) * kBlock);
            if (const auto it = blocks.find(b); it != blocks.end()) {
                const qint64 within = pos - b * kBlock;
                if (it->second.memory)
                    std::memcpy(into + (pos - at), it->second.memory.get() + within, size_t(to - pos));
                else if (ReadFully(spill, into + (pos - at), to - pos, it->second.spilledAt + within) != to - pos)
                    return -1;
                pos = to;
                continue;
            }
            // A run of blocks the engine never wrote: read from the file at once.
            while (to < end && blocks.find(to / kBlock) == blocks.end())
                to = std::min(end, to + kBlock);
            // Zeroed first, so bytes between baseLimit and size, or past the file's real end, read
            // as zeros.
            std::memset(into + (pos - at), 0, size_t(to - pos));
            // Only bytes below baseLimit come from the file. With baseLimit 5000, pos 4096 and to
            // 8192, it reads 904 bytes and the rest stays zero.
            if (pos < baseLimit && ReadFully(base, into + (pos - at), std::min(to, baseLimit) - pos, pos) < 0)
                return -1;
            pos = to;
        }
        return std::max<qint64>(0, end - at);
    }

    // 0, or the system's error; the first error stays, later writes fail.
    int WriteAt(qint64 at, const char* from, qint64 n)
    {
        if (error != 0)
            return error;
        // The write is split at block edges. For example, at 4000 with n 200 puts 96 bytes in
        // block 0 and 104 bytes in block 1.
        for (qint64 pos = at; pos < at + n;) {
            const qint64 b = pos / kBlock;
            const qint64 within = pos - b * kBlock;
            const qint64 to = std::min(at + n, (b + 1) * kBlock);
            if (const auto it = blocks.find(b); it != blocks.end()) {
                if (it->second.memory)
                    std::memcpy(it->second.memory.get() + within, from + (pos - at), size_t(to - pos));
                else if (const int e = WriteFully(spill, from + (pos - at), to - pos, it->second.spilledAt + within))
                    return error = e;
                pos = to;
                continue;
            }
            // The block as it reads now, the write put into it.
            auto bytes = std::make_unique<char[]>(size_t(kBlock));
            std::memset(bytes.get(), 0, size_t(kBlock));
            // The block is filled from what reads now, which is the file or zeros, since b is not
            // yet in blocks. This way the bytes around the write are kept. Past size the block
            // stays zero.
            if (b * kBlock < size && ReadAt(b * kBlock, bytes.get(), kBlock) < 0)
                return error = EIO;
            std::memcpy(bytes.get() + within, from + (pos - at), size_t(to - pos));
            Block block;
            if (inMemory + kBlock <= kMemoryBound) {
                block.memory = std::move(bytes);
                inMemory += kBlock;
            } else {
                if (spill < 0 && (error = OpenSpill()) != 0)
                    return error;
                if (const int e = WriteFully(spill, bytes.get(), kBlock, spillEnd))
                    return error = e;
                block.spilledAt = spillEnd;
                spillEnd += kBlock;
            }
            // Added only once its bytes are in place, so a failed spill leaves no entry that
            // points nowhere.
            blocks.emplace(b, std::move(block));
            pos = to;
        }
        size = std::max(size, at + n);
        return 0;
    }

    int Truncate(qint64 to)
    {
        if (to < size) {
            // File bytes past the cut never show again, even when the file grows back.
            baseLimit = std::min(baseLimit, to);
            for (auto it = blocks.begin(); it != blocks.end();) {
                // Only blocks that start at or past the new end are dropped. With to 5000, block 1
                // (4096..8192) stays.
                if (it->first * kBlock >= to) {
                    if (it->second.memory)
                        inMemory -= kBlock;
                    it = blocks.erase(it);
                } else {
                    ++it;
                }
            }
            // What lay past the new end reads as zeros when the file grows again.
            if (const auto it = blocks.find(to / kBlock); it != blocks.end()) {
                // With to 5000 this is 904: bytes 904..4096 of block 1 are zeroed. When to is a
                // multiple of kBlock, that block was already dropped and find fails.
                const qint64 within = to % kBlock;
                if (it->second.memory) {
                    std::memset(it->second.memory.get() + within, 0, size_t(kBlock - within));
                } else {
                    const std::vector<char> zeros(size_t(kBlock - within), 0);
                    if (const int e = WriteFully(spill, zeros.data(), kBlock - within, it->second.spilledAt + within))
                        return error = e;
                }
            }
        }
        // Growing only moves size. Because baseLimit stays at or below the old size, the new room
        // reads as zeros.
        size = to;
        return 0;
    }

    // The file of written blocks, gone from the folder at once: its room
    // goes back to the disk when the check ends, whatever way it ends.
    int OpenSpill()
    {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/written-pages"));
        // O_EXCL makes this fail if the name already exists. The caller keeps that errno as the
        // overlay's error.
        spill = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (spill < 0)
            return errno;
        ::unlink(path.constData());
        return 0;
    }
};

namespace {

using State = SqliteCheckOverlay::State;

// Weak pointers: once an overlay is gone its name can no longer be opened, while connections
// already open keep their State alive.
QMutex g_overlaysMutex;
QHash<QByteArray, std::weak_ptr<State>> g_overlays;
sqlite3_vfs* g_under = nullptr;

// Laid over the raw sqlite3_file the engine allocates; Register sizes that allocation to fit. base
// must stay first. state is a heap-allocated shared_ptr because the engine's memory is never
// constructed.
struct OverlayFile {
    sqlite3_file base;
    std::shared_ptr<State>* state;
    // Whether this connection is counted in indexUsers.
    bool mapped;
};

State& StateOf(sqlite3_file* f)
{
    return **reinterpret_cast<OverlayFile*>(f)->state;
}

// Out-of-room errors become SQLITE_FULL so the engine reports a full disk. Other errors become
// `other`.
int SqliteError(int error, int other)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? SQLITE_FULL : other;
}

// Close calls this too. The mapped flag makes each connection lower the count at most once.
int OverlayShmUnmap(sqlite3_file* f, int)
{
    auto* file = reinterpret_cast<OverlayFile*>(f);
    State& state = StateOf(f);
    QMutexLocker lock(&state.mutex);
    if (file->mapped && --state.indexUsers == 0)
        state.index.clear();
    file->mapped = false;
    return SQLITE_OK;
}

int OverlayClose(sqlite3_file* f)
{
    auto* file = reinterpret_cast<OverlayFile*>(f);
    OverlayShmUnmap(f, 0);
    // Drops only this connection's share. The State lives on while the overlay or another
    // connection holds it.
    delete file->state;
    file->state = nullptr;
    return SQLITE_OK;
}

int OverlayRead(sqlite3_file* f, void* into, int amount, sqlite3_int64 at)
{
    State& state = StateOf(f);
    QMutexLocker lock(&state.mutex);
    const qint64 got = state.ReadAt(at, static_cast<char*>(into), amount);
    if (got < 0)
        return SQLITE_IOERR_READ;
    if (got < amount) {
        // The engine expects the unread tail zeroed with SQLITE_IOERR_SHORT_READ, as when it reads
        // a page past size.
        std::memset(static_cast<char*>(into) + got, 0, size_t(amount - got));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int OverlayWrite(sqlite3_file* f, const void* from, int amount, sqlite3_int64 at)
{
    State& state = StateOf(f);
    QMutexLocker lock(&state.mutex);
    const int error = state.WriteAt(at, static_cast<const char*>(from), amount);
    return error == 0 ? SQLITE_OK : SqliteError(error, SQLITE_IOERR_WRITE);
}

int OverlayTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    State& state = StateOf(f);
    QMutexLocker lock(&state.mutex);
    const int error = state.Truncate(size);
    return error == 0 ? SQLITE_OK : SqliteError(error, SQLITE_IOERR_TRUNCATE);
}

int OverlaySync(sqlite3_file*, int)
{
    // Nothing needs to be made durable: writes never reach the real file.
    return SQLITE_OK;
}

int OverlayFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    State& state = StateOf(f);
    QMutexLocker lock(&state.mutex);
    *size = state.size;
    return SQLITE_OK;
}

// The overlay is this process's alone, and its connections follow one
// another: no lock is needed, and none is ever held by another.
int OverlayLock(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int OverlayCheckReservedLock(sqlite3_file*, int* held)
{
    *held = 0;
    return SQLITE_OK;
}

int OverlayFileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int OverlaySectorSize(sqlite3_file*)
{
    // Matches kBlock.
    return 4096;
}

int OverlayDeviceCharacteristics(sqlite3_file*)
{
    // A write never changes bytes outside its range, because WriteAt merges it into the whole
    // block.
    return SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

int OverlayShmMap(sqlite3_file* f, int region, int regionSize, int extend, void volatile** at)
{
    auto* file = reinterpret_cast<OverlayFile*>(f);
    State& state = StateOf(f);
    QMutexLocker lock(&state.mutex);
    if (!file->mapped) {
        file->mapped = true;
        ++state.indexUsers;
    }
    // Regions are heap memory in State, so every connection of one overlay sees the same log
    // index. Without extend, a missing region comes back null and the engine treats the index as
    // not yet made.
    if (size_t(region) >= state.index.size()) {
        if (!extend) {
            *at = nullptr;
            return SQLITE_OK;
        }
        // Every region up to the one asked for is added, zeroed. The first regionSize is taken to
        // hold for all of them.
        while (state.index.size() <= size_t(region)) {
            state.index.push_back(std::make_unique<char[]>(size_t(regionSize)));
            std::memset(state.index.back().get(), 0, size_t(regionSize));
        }
    }
    *at = state.index[size_t(region)].get();
    return SQLITE_OK;
}

int OverlayShmLock(sqlite3_file*, int, int, int)
{
    // No lock is needed, for the reasons given above OverlayLock.
    return SQLITE_OK;
}

void OverlayShmBarrier(sqlite3_file*)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Version 2 includes the shared-memory entries. OverlayLock serves as both lock and unlock.
const sqlite3_io_methods kOverlayMethods = {
    2,
    OverlayClose,
    OverlayRead,
    OverlayWrite,
    OverlayTruncate,
    OverlaySync,
    OverlayFileSize,
    OverlayLock,
    OverlayLock,
    OverlayCheckReservedLock,
    OverlayFileControl,
    OverlaySectorSize,
    OverlayDeviceCharacteristics,
    OverlayShmMap,
    OverlayShmLock,
    OverlayShmBarrier,
    OverlayShmUnmap,
    nullptr,
    nullptr,
};

// The database is the overlay under its name; its logs and the engine's
// temporary files are plain files, as the usual layer makes them.
int OverlayOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    // Logs and temporary files go to the layer below, in the same buffer sized by Register.
    if (!(flags & SQLITE_OPEN_MAIN_DB))
        return g_under->xOpen(g_under, name, f, flags, outFlags);
    // Cleared before any failing return, so the engine does not close a file that never opened.
    f->pMethods = nullptr;
    std::shared_ptr<State> state;
    {
        QMutexLocker lock(&g_overlaysMutex);
        // A null name is looked up as an empty key.
        state = g_overlays.value(QByteArray(name ? name : "")).lock();
    }
    // Never the file under the name itself.
    if (!state)
        return SQLITE_CANTOPEN;
    auto* file = reinterpret_cast<OverlayFile*>(f);
    // Assigned field by field because the engine's buffer holds no constructed object.
    file->state = new std::shared_ptr<State>(std::move(state));
    file->mapped = false;
    file->base.pMethods = &kOverlayMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

// The overlay's name as it was given: the usual layer would follow the
// links in the temporary folder's path to another name.
int OverlayFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    // Relative names are left to the layer below.
    if (name[0] != '/')
        return g_under->xFullPathname(g_under, name, size, out);
    const size_t length = std::strlen(name);
    // The name and its terminator must fit in out.
    if (length + 1 > size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

int OverlayDelete(sqlite3_vfs*, const char* name, int sync)
{
    return g_under->xDelete(g_under, name, sync);
}

int OverlayAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_under->xAccess(g_under, name, flags, result);
}

void* OverlayDlOpen(sqlite3_vfs*, const char* name)
{
    return g_under->xDlOpen(g_under, name);
}

void OverlayDlError(sqlite3_vfs*, int size, char* out)
{
    g_under->xDlError(g_under, size, out);
}

void (*OverlayDlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return g_under->xDlSym(g_under, library, symbol);
}

void OverlayDlClose(sqlite3_vfs*, void* library)
{
    g_under->xDlClose(g_under, library);
}

int OverlayRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_under->xRandomness(g_under, size, out);
}

int OverlaySleep(sqlite3_vfs*, int micro)
{
    return g_under->xSleep(g_under, micro);
}

int OverlayCurrentTime(sqlite3_vfs*, double* now)
{
    return g_under->xCurrentTime(g_under, now);
}

int OverlayGetLastError(sqlite3_vfs*, int size, char* out)
{
    // The layer below may leave this entry empty, and then 0 is returned.
    return g_under->xGetLastError ? g_under->xGetLastError(g_under, size, out) : 0;
}

int OverlayCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_under->xCurrentTimeInt64(g_under, now);
}

constexpr char kVfsName[] = "korval-check-overlay";

// Registered once beside the usual layer, never in its place.
void Register()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The program's own layer below, whatever stands in front of it
        // as the default when the overlay is first used.
        InstallSqliteDiskLayer();
        // The layer registered under that name is preferred; otherwise the current default is
        // used.
        g_under = sqlite3_vfs_find("korval");
        if (!g_under)
            g_under = sqlite3_vfs_find(nullptr);
        // The file size is the larger of the two because one buffer serves both overlay files and
        // files opened below.
        static sqlite3_vfs vfs = {
            2,
            std::max(int(sizeof(OverlayFile)), g_under->szOsFile),
            g_under->mxPathname,
            nullptr,
            kVfsName,
            nullptr,
            OverlayOpen,
            OverlayDelete,
            OverlayAccess,
            OverlayFullPathname,
            OverlayDlOpen,
            OverlayDlError,
            OverlayDlSym,
            OverlayDlClose,
            OverlayRandomness,
            OverlaySleep,
            OverlayCurrentTime,
            OverlayGetLastError,
            OverlayCurrentTimeInt64,
            nullptr,
            nullptr,
            nullptr,
        };
        // Zero: the default layer stays as it was.
        sqlite3_vfs_register(&vfs, 0);
    });
}

}  // namespace

SqliteCheckOverlay::SqliteCheckOverlay(const QString& real, const QString& name)
    : m_use(real), m_state(std::make_shared<State>())
{
    Register();
    // Cleared so that a failure which sets no errno becomes EIO.
    errno = 0;
    const QFile& file = KeptOpen(real);
    struct stat st {};
    if (file.isOpen() && fstat(file.handle(), &st) == 0) {
        m_state->base = file.handle();
        m_state->size = st.st_size;
        m_state->baseLimit = st.st_size;
    } else {
        // size stays 0, so reads find nothing, and every write returns this error.
        m_state->error = errno != 0 ? errno : EIO;
    }
    m_state->folder = QFileInfo(name).absolutePath();
    QMutexLocker lock(&g_overlaysMutex);
    // Replaces any earlier overlay under the same name.
    g_overlays.insert(QFile::encodeName(name), m_state);
    m_name = QFile::encodeName(name);
}

SqliteCheckOverlay::~SqliteCheckOverlay()
{
    QMutexLocker lock(&g_overlaysMutex);
    // Later opens of the name fail. Connections already open keep their State.
    g_overlays.remove(m_name);
}

const char* SqliteCheckOverlay::Vfs()
{
    // Registers first, so the name is valid for opening as soon as it is returned.
    Register();
    return kVfsName;
}

qint64 SqliteCheckOverlay::Size() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->size;
}

QByteArray SqliteCheckOverlay::Read(qint64 at, qint64 size) const
{
    // An error and a read at or past the end both give an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    QMutexLocker lock(&m_state->mutex);
    const qint64 got = m_state->ReadAt(at, bytes.data(), size);
    if (got < 0)
        return QByteArray();
    bytes.truncate(got);
    return bytes;
}

int SqliteCheckOverlay::Error() const
{
    // The open failure or the first write-side failure. Read failures are not kept here.
    QMutexLocker lock(&m_state->mutex);
    return m_state->error;
}
