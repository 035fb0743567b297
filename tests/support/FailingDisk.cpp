#include "FailingDisk.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace {

std::atomic<FailingDisk::Fault> g_fault{FailingDisk::Fault::None};
std::atomic<int> g_refused{0};
std::atomic<long> g_events{0};
std::atomic<long> g_databaseWrites{0};
std::atomic<long> g_killAt{0};
std::atomic<bool> g_killAtDatabaseWrite{false};
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// Each open file of ours carries the engine's own file after it.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool log;       // a write-ahead log
    bool database;  // the database file itself, not a log
};

sqlite3_file* Real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

// One more moment at which the files change: the chosen one is not reached.
void Moment(bool databaseWrite)
{
    const long event = ++g_events;
    const long write = databaseWrite ? ++g_databaseWrites : 0;
    if (g_killAt != 0 && (g_killAtDatabaseWrite ? write : event) == g_killAt)
        kill(getpid(), SIGKILL);
}

bool Refuse(FailingDisk::Fault from)
{
    if (g_fault < from)
        return false;
    ++g_refused;
    return true;
}

// Writes, syncs and truncations.
bool RefuseWrite()
{
    return g_fault != FailingDisk::Fault::LogSync && Refuse(FailingDisk::Fault::Writes);
}

int Close(sqlite3_file* f)
{
    sqlite3_file* real = Real(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    sqlite3_free(real);
    return rc;
}

int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    Moment(reinterpret_cast<File*>(f)->database);
    if (RefuseWrite())
        return SQLITE_IOERR_WRITE;
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}

int Sync(sqlite3_file* f, int flags)
{
    Moment(false);
    const bool logSync = g_fault == FailingDisk::Fault::LogSync && reinterpret_cast<File*>(f)->log;
    if (logSync ? Refuse(FailingDisk::Fault::LogSync) : RefuseWrite())
        return SQLITE_IOERR_FSYNC;
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    // Just after: the log's frames are on the disk, its index not yet told.
    Moment(false);
    return rc;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    Moment(false);
    if (RefuseWrite())
        return SQLITE_IOERR_TRUNCATE;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}

int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    if (Refuse(FailingDisk::Fault::Reads))
        return SQLITE_IOERR_READ;
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out)
{
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg)
{
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f)
{
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f)
{
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    if (Refuse(FailingDisk::Fault::Reads))
        return SQLITE_IOERR_SHMMAP;
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f)
{
    Moment(false);
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    // No memory map while reads fail: every page comes through Read.
    if (g_fault >= FailingDisk::Fault::Reads) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return Real(f)->pMethods->xUnfetch(Real(f), offset, p);
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    if (Refuse(FailingDisk::Fault::Gone))
        return SQLITE_CANTOPEN;
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    file->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_base->szOsFile));
    if (!file->real)
        return SQLITE_NOMEM;
    std::memset(file->real, 0, size_t(g_base->szOsFile));
    const int rc = g_base->xOpen(g_base, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The engine calls no close on a file whose open failed.
        if (file->real->pMethods)
            file->real->pMethods->xClose(file->real);
        sqlite3_free(file->real);
        return rc;
    }
    file->base.pMethods = &g_methods;
    file->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    return SQLITE_OK;
}

}  // namespace

FailingDisk::FailingDisk()
{
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = *g_base;
    g_vfs.zName = "korval-failing-disk";
    g_vfs.szOsFile = int(sizeof(File));
    g_vfs.xOpen = Open;
    g_methods = sqlite3_io_methods{};
    g_methods.iVersion = 3;
    g_methods.xClose = Close;
    g_methods.xRead = Read;
    g_methods.xWrite = Write;
    g_methods.xTruncate = Truncate;
    g_methods.xSync = Sync;
    g_methods.xFileSize = FileSize;
    g_methods.xLock = Lock;
    g_methods.xUnlock = Unlock;
    g_methods.xCheckReservedLock = CheckReservedLock;
    g_methods.xFileControl = FileControl;
    g_methods.xSectorSize = SectorSize;
    g_methods.xDeviceCharacteristics = DeviceCharacteristics;
    g_methods.xShmMap = ShmMap;
    g_methods.xShmLock = ShmLock;
    g_methods.xShmBarrier = ShmBarrier;
    g_methods.xShmUnmap = ShmUnmap;
    g_methods.xFetch = Fetch;
    g_methods.xUnfetch = Unfetch;
    g_fault = Fault::None;
    g_refused = 0;
    g_events = 0;
    g_databaseWrites = 0;
    g_killAt = 0;
    // The default for every connection opened from now on.
    sqlite3_vfs_register(&g_vfs, 1);
}

FailingDisk::~FailingDisk()
{
    g_fault = Fault::None;
    sqlite3_vfs_unregister(&g_vfs);
    sqlite3_vfs_register(g_base, 1);
}

void FailingDisk::Fail(bool failing)
{
    g_fault = failing ? Fault::Writes : Fault::None;
}

void FailingDisk::Set(Fault fault)
{
    g_fault = fault;
}

int FailingDisk::Refused() const
{
    return g_refused;
}

void FailingDisk::KillAt(long event, Moment counted)
{
    g_killAtDatabaseWrite = counted == Moment::DatabaseWrite;
    g_killAt = event;
}

long FailingDisk::Events(Moment counted) const
{
    return counted == Moment::DatabaseWrite ? g_databaseWrites : g_events;
}
