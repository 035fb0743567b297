#pragma once
// The program's own descriptors of a file database and its logs, beside
// the engine's connections. Closing any descriptor of a file drops every
// lock this process holds on it, those of the engine's connections too.
// Another program that opens the file and closes it again would then take
// itself for the file's last user, write the log into the file and remove
// it under the running program. So whatever reads the file outside the
// engine (the check, the record of its identity, the copies kept of it)
// reads through these, and they stay open while a use of the file lasts
// (a connection of the program, a check). When the last use of a file
// ends, its descriptors and those of its logs are closed, save one whose
// file this process still holds a lock on: a log the engine removed then
// gives its space back to the disk, and a day of commands never runs out
// of descriptors.
#include <QByteArray>
#include <QString>

class QFile;

// A use of the file database at `file` (or of the file whose log it names):
// while one lasts, the descriptors kept of the file and its logs stay open.
// The file's connections and checks each hold one, from before their first
// read until after the engine let go of the file.
class KeptUse {
public:
    explicit KeptUse(const QString& file);
    ~KeptUse();
    KeptUse(const KeptUse&) = delete;
    KeptUse& operator=(const KeptUse&) = delete;

private:
    QString m_file;
};

// The regular file at `path`, open for reading while a use of its file
// lasts (KeptOpen is only called inside one); a closed QFile when there is
// none or it cannot be opened (a FIFO or a device is never waited for).
// When another file lies under the name now, it gets a descriptor of its
// own and the old one stays open too. Reading it with seek and read is for
// one thread at a time.
QFile& KeptOpen(const QString& path);

// `size` bytes at `at` of the file at `path`, read through its kept
// descriptor from any thread; fewer at its end, empty when it cannot be read.
QByteArray ReadKept(const QString& path, qint64 at, qint64 size);

// Copies the file at `from` as it is now to the new file `to` (the
// owner's alone), reading through its kept descriptor: 0 when the copy is
// whole, else the system's error, and then no copy is left.
int CopyKept(const QString& from, const QString& to);

// Closes the descriptors of `file` and its logs now, where no use of the
// file lasts and this process holds no lock on them.
void CloseKept(const QString& file);
