#include "FailingDisk.h"

#include "core/FileBytes.h"
#include "core/SqliteDiskLayer.h"

#include <atomic>
#include <cerrno>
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
std::atomic<long> g_reads{0};
std::atomic<long> g_readsFailFrom{0};
std::atomic<long> g_readsFailTo{0};
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// Each open file of ours carries the file below it after it.
struct File {
    SqliteLayerFile layer;
    bool log;       // a write-ahead log
    bool database;  // the database file itself, not a log
};

sqlite3_file* Real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->layer.below;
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

// One more read of the disk: whether it lies in the bad stretch.
bool InBadStretch()
{
    const long read = ++g_reads;
    const bool bad = read >= g_readsFailFrom && read <= g_readsFailTo;
    if (bad)
        ++g_refused;
    return bad;
}

// The program's own reads of its files go to the same disk.
int ProgramRead()
{
    return InBadStretch() ? EIO : 0;
}

int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    if (InBadStretch() || Refuse(FailingDisk::Fault::Reads))
        return SQLITE_IOERR_READ;
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    if (Refuse(FailingDisk::Fault::Reads))
        return SQLITE_IOERR_SHMMAP;
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
void ShmBarrier(sqlite3_file* f)
{
    Moment(false);
    Real(f)->pMethods->xShmBarrier(Real(f));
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

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    file->layer.base.pMethods = nullptr;
    if (Refuse(FailingDisk::Fault::Gone))
        return SQLITE_CANTOPEN;
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = OpenSqliteLayerFile(g_base, name, &file->layer, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    file->layer.base.pMethods = &g_methods;
    file->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    return SQLITE_OK;
}

}  // namespace

FailingDisk::FailingDisk()
{
    // In front of the program's own layer, as the disk is behind it.
    InstallSqliteDiskLayer();
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = SqliteLayerVfs(*g_base, "korval-failing-disk", int(sizeof(File)), Open);
    // Every call the disk does not fail goes on to the file below.
    g_methods = SqliteLayerMethods();
    g_methods.xRead = Read;
    g_methods.xWrite = Write;
    g_methods.xTruncate = Truncate;
    g_methods.xSync = Sync;
    g_methods.xShmMap = ShmMap;
    g_methods.xShmBarrier = ShmBarrier;
    g_methods.xFetch = Fetch;
    g_fault = Fault::None;
    g_refused = 0;
    g_events = 0;
    g_databaseWrites = 0;
    g_killAt = 0;
    g_readsFailFrom = 0;
    g_readsFailTo = 0;
    // The default for every connection opened from now on.
    sqlite3_vfs_register(&g_vfs, 1);
}

FailingDisk::~FailingDisk()
{
    SetReadFault(nullptr);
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

void FailingDisk::FailReads(long from, long to)
{
    g_readsFailFrom = 0;
    g_readsFailTo = 0;
    g_reads = 0;
    g_readsFailFrom = from;
    g_readsFailTo = to;
    SetReadFault(ProgramRead);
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
