#pragma once
// Bytes of a file read and written with every error seen.
//
// A small file of the program's own is replaced only by a whole new one.
// The new bytes go to a file of their own beside it, written, made sure of
// on the disk and closed, each step checked; only then is it renamed over
// the old one. A full or failing disk at any step leaves the old file as
// it was, never an empty or half-written one under its name.
#include <QByteArray>
#include <QString>

// 0 when `path` now holds `bytes`, made sure of on the disk; else the
// system's error, and the file at `path` is as it was. The new file keeps
// the old one's mode, or gets `mode` where one is given; it is the
// owner's alone until then, so a secret is never readable on the way.
int ReplaceFileWhole(const QString& path, const QByteArray& bytes, int mode = -1);

// `size` bytes at `at` of the open file `fd`: fewer only at its end. On a
// read the disk refused, empty, and `*error` is the system's error (else 0).
QByteArray ReadFileBytes(int fd, qint64 at, qint64 size, int* error);

// A disk that fails the program's own reads of its files (the check's, the
// kept descriptors', the check's overlay), as the tests' failing disk fails
// the engine's: the system's error for the read about to be made, or 0.
// None is set outside the tests.
using ReadFault = int (*)();
void SetReadFault(ReadFault fault);
// 0, or the error the read about to be made fails with.
int ReadFaultNow();
