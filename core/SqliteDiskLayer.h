#pragma once
// The engine's files through a thin layer of the program's own, in front
// of the system's. The engine keeps the index of a write-ahead log in a
// file mapped into memory and grows that file by one byte per memory page:
// on a disk whose blocks are smaller than a page, the rest of each page
// lies over blocks the disk never gave it, and on a full disk the first
// write there kills the program with SIGBUS. The layer has every page of
// the index backed on the disk before the engine writes into it, and a
// disk that cannot back it is a full disk the engine reports as such.
#include <sqlite3.h>

// Installed once, for every connection of the program from then on.
void InstallSqliteDiskLayer();

// For a layer put in front of another (a test's failing disk): each open
// file of it begins with this, the file below after it.
struct SqliteLayerFile {
    sqlite3_file base;
    sqlite3_file* below;
};

// The layer's file system: `below`'s, under `name`, its open files of
// `fileSize` bytes, each opened by `open`.
sqlite3_vfs SqliteLayerVfs(const sqlite3_vfs& below, const char* name, int fileSize,
                           int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*));

// Methods that hand every call on to the file below; a layer replaces
// those it changes.
sqlite3_io_methods SqliteLayerMethods();

// Opens the file below through `vfs` for `file`, whose methods the caller
// sets on success; on failure nothing is left open.
int OpenSqliteLayerFile(sqlite3_vfs* vfs, const char* name, SqliteLayerFile* file, int flags, int* outFlags);

// Closes the file below.
int CloseSqliteLayerFile(sqlite3_file* file);
