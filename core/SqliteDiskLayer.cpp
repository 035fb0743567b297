#include "core/SqliteDiskLayer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

sqlite3_file* Below(sqlite3_file* f)
{
    return reinterpret_cast<SqliteLayerFile*>(f)->below;
}

int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return Below(f)->pMethods->xRead(Below(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    return Below(f)->pMethods->xWrite(Below(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    return Below(f)->pMethods->xTruncate(Below(f), size);
}
int Sync(sqlite3_file* f, int flags)
{
    return Below(f)->pMethods->xSync(Below(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return Below(f)->pMethods->xFileSize(Below(f), size);
}
int Lock(sqlite3_file* f, int level)
{
    return Below(f)->pMethods->xLock(Below(f), level);
}
int Unlock(sqlite3_file* f, int level)
{
    return Below(f)->pMethods->xUnlock(Below(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out)
{
    return Below(f)->pMethods->xCheckReservedLock(Below(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg)
{
    return Below(f)->pMethods->xFileControl(Below(f), op, arg);
}
int SectorSize(sqlite3_file* f)
{
    return Below(f)->pMethods->xSectorSize(Below(f));
}
int DeviceCharacteristics(sqlite3_file* f)
{
    return Below(f)->pMethods->xDeviceCharacteristics(Below(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return Below(f)->pMethods->xShmMap(Below(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return Below(f)->pMethods->xShmLock(Below(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f)
{
    Below(f)->pMethods->xShmBarrier(Below(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return Below(f)->pMethods->xShmUnmap(Below(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return Below(f)->pMethods->xFetch(Below(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return Below(f)->pMethods->xUnfetch(Below(f), offset, p);
}

// The program's layer.
sqlite3_vfs* g_system = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

struct File {
    SqliteLayerFile layer;
    // The log's index beside this database file, when the connection may
    // write it (one told to only read it never does); else none.
    char* index;
};

// The pages of the index at `at` made to own their blocks on the disk, as
// a write into each would, without its risk: where the disk has none left,
// the answer is an error here instead of SIGBUS at the write.
int BackPages(const File& file, void volatile* at, int size)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(at) + std::uintptr_t(size);
    int rc = 0;
    do {
        rc = madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return SQLITE_OK;
    // A system too old to be asked leaves the index as the engine made it.
    if (errno == EINVAL || errno == ENOSYS)
        return SQLITE_OK;
    // The engine fell back to reading an index it may not write.
    if (errno == EFAULT && access(file.index, W_OK) != 0)
        return SQLITE_OK;
    if (errno == ENOMEM)
        return SQLITE_NOMEM;
    const char* slash = std::strrchr(file.index, '/');
    char* folder = slash ? sqlite3_mprintf("%.*s", int(slash - file.index) + 1, file.index) : sqlite3_mprintf(".");
    struct statvfs disk {};
    const bool full = folder && statvfs(folder, &disk) == 0 && disk.f_bavail * disk.f_frsize < std::uint64_t(size);
    sqlite3_free(folder);
    return full ? SQLITE_FULL : SQLITE_IOERR_SHMSIZE;
}

int BackedShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    const int rc = ShmMap(f, region, size, extend, out);
    const File& file = *reinterpret_cast<File*>(f);
    if (rc != SQLITE_OK || !*out || !file.index)
        return rc;
    const int backed = BackPages(file, *out, size);
    // The engine keeps what it is handed, even with an error: nothing of an
    // index that cannot be backed is handed out.
    if (backed != SQLITE_OK)
        *out = nullptr;
    return backed;
}

int CloseFile(sqlite3_file* f)
{
    sqlite3_free(reinterpret_cast<File*>(f)->index);
    return CloseSqliteLayerFile(f);
}

int OpenFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    file->index = nullptr;
    const int rc = OpenSqliteLayerFile(g_system, name, &file->layer, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    // The engine names the index after the database file it opened.
    if ((flags & SQLITE_OPEN_MAIN_DB) && name && !sqlite3_uri_boolean(name, "readonly_shm", 0))
        file->index = sqlite3_mprintf("%s-shm", name);
    file->layer.base.pMethods = &g_methods;
    return SQLITE_OK;
}

}  // namespace

sqlite3_vfs SqliteLayerVfs(const sqlite3_vfs& below, const char* name, int fileSize,
                           int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*))
{
    sqlite3_vfs vfs = below;
    vfs.pNext = nullptr;
    vfs.zName = name;
    vfs.szOsFile = fileSize;
    vfs.xOpen = open;
    return vfs;
}

sqlite3_io_methods SqliteLayerMethods()
{
    sqlite3_io_methods methods{};
    methods.iVersion = 3;
    methods.xClose = CloseSqliteLayerFile;
    methods.xRead = Read;
    methods.xWrite = Write;
    methods.xTruncate = Truncate;
    methods.xSync = Sync;
    methods.xFileSize = FileSize;
    methods.xLock = Lock;
    methods.xUnlock = Unlock;
    methods.xCheckReservedLock = CheckReservedLock;
    methods.xFileControl = FileControl;
    methods.xSectorSize = SectorSize;
    methods.xDeviceCharacteristics = DeviceCharacteristics;
    methods.xShmMap = ShmMap;
    methods.xShmLock = ShmLock;
    methods.xShmBarrier = ShmBarrier;
    methods.xShmUnmap = ShmUnmap;
    methods.xFetch = Fetch;
    methods.xUnfetch = Unfetch;
    return methods;
}

int OpenSqliteLayerFile(sqlite3_vfs* vfs, const char* name, SqliteLayerFile* file, int flags, int* outFlags)
{
    file->base.pMethods = nullptr;
    file->below = static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile));
    if (!file->below)
        return SQLITE_NOMEM;
    std::memset(file->below, 0, size_t(vfs->szOsFile));
    const int rc = vfs->xOpen(vfs, name, file->below, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The engine calls no close on a file whose open failed.
        if (file->below->pMethods)
            file->below->pMethods->xClose(file->below);
        sqlite3_free(file->below);
        file->below = nullptr;
    }
    return rc;
}

int CloseSqliteLayerFile(sqlite3_file* f)
{
    sqlite3_file* below = Below(f);
    const int rc = below->pMethods ? below->pMethods->xClose(below) : SQLITE_OK;
    sqlite3_free(below);
    return rc;
}

void InstallSqliteDiskLayer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_system = sqlite3_vfs_find(nullptr);
        if (!g_system)
            return;
        g_vfs = SqliteLayerVfs(*g_system, "korval", int(sizeof(File)), OpenFile);
        g_methods = SqliteLayerMethods();
        g_methods.xClose = CloseFile;
        g_methods.xShmMap = BackedShmMap;
        sqlite3_vfs_register(&g_vfs, 1);
    });
}
