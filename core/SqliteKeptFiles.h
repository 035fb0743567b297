#pragma once
// The program's own descriptors of a file database and its logs, beside
// the engine's connections. They are never closed while the program runs:
// closing any descriptor of a file drops every lock this process holds on
// it, those of the engine's connections too. Another program that opens
// the file and closes it again would then take itself for the file's last
// user, write the log into the file and remove it under the running
// program. So whatever reads the file outside the engine (the check, the
// record of its identity, the copies kept of it) reads through these.
#include <QByteArray>
#include <QString>

class QFile;

// The regular file at `path`, open for reading until the program ends; a
// closed QFile when there is none or it cannot be opened (a FIFO or a
// device is never waited for). When another file lies under the name now,
// it gets a descriptor of its own and the old one stays open too.
// Reading it with seek and read is for one thread at a time.
QFile& KeptOpen(const QString& path);

// `size` bytes at `at` of the file at `path`, read through its kept
// descriptor from any thread; fewer at its end, empty when it cannot be read.
QByteArray ReadKept(const QString& path, qint64 at, qint64 size);

// Copies the file at `from` as it is now to the new file `to` (the
// owner's alone), reading through its kept descriptor: 0 when the copy is
// whole, else the system's error, and then no copy is left.
int CopyKept(const QString& from, const QString& to);

// Closes the descriptors of `file` and its logs: only for a copy that no
// connection of the program has open, which would otherwise keep its space
// on the disk until the program ends.
void CloseKept(const QString& file);
