#pragma once
// Whose log lies beside a file database. A log left by a run that stopped
// is written into the file at the next open; a log of another copy of the
// same database (the file restored from a backup, or copied in beside an
// old log) plays back into a sound file that has silently lost the lines
// only it held. So each run records, beside its settings file, the files
// it has open as they are on the disk (path, device, inode, size, times and
// the 100-byte header with its change counter), again after each of its
// checkpoints; a clean end drops the record. A leftover log is the file's
// own only when that record matches the file as it is now; the device and
// inode numbers, which a disk plugged in again changes, never decide it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What identifies the file as it is now, one "key=value" a line; empty
// when it cannot be read.
QString SqliteFileIdentity(const QString& databasePath);

// A record of the program's beside its settings file in `appDir`.
QString RecordBesideSettings(const QString& appDir, const QString& name);

// The record of the files a run has open, beside the settings file.
QString OpenRecordPath(const QString& appDir);

// Records the file as it is now in the record at `recordPath` (nothing
// when the path is empty), with the generation of its write-ahead log (the
// log's checkpoint count and salts, new each time the log begins again);
// the entries of other files stay.
void RecordSqliteOpen(const QString& recordPath, const QString& databasePath);

// The generation of the write-ahead log at `walPath` (bytes 12 to 23 of
// its header), read through the kept descriptor; empty when there is none.
QByteArray WalGeneration(const QString& walPath);
// The same from the log's first 32 bytes.
QByteArray WalGenerationOf(const QByteArray& header);

// Drops the record: the run ended cleanly, no log of it is left.
void ForgetSqliteOpens(const QString& recordPath);

enum class LogOwner {
    Own,      // the file is as the run that left the log last wrote it
    Foreign,  // the record names another file, or this one replaced since
    Unsure,   // no record, or the file written since by another connection
};

struct LogOwnerFinding {
    LogOwner owner = LogOwner::Unsure;
    QString why;  // in Thai, for the operator
};

// What the check read of a write-ahead log left beside the file.
struct LogBesideFile {
    QByteArray generation;              // WalGeneration; empty: no such log
    QList<QByteArray> firstPageHeaders;  // the file's header in each committed copy of its first page
    int commits = 0;                     // its commits: a log without one brings nothing into the file
};

// Whose is a log left beside the file, after the record. A file that moved
// on since the record is still the run's own when the log is the very log
// the record names and every change of the header came from that log: a
// checkpoint of it stopped half-way writes nothing else into the file.
LogOwnerFinding JudgeLogOwner(const QString& recordPath, const QString& databasePath,
                              const LogBesideFile& log = {});

// Copies of the file and its logs as they are, beside them under one new
// name, each log's copy under a name the engine never takes in, so that
// the copy of the file opens as the file lay; the names of the copies.
// Throws DbError in Thai when they cannot be made (nothing is left behind).
QStringList KeepCopiesBeforePlayback(const QString& databasePath, const QStringList& logs);

// The Thai texts: a log of another copy refused (`playsSound`: a copy of
// the file read with that log passes the check, so the log is never to be
// moved aside); copies kept before a log the program was not sure of was
// taken in.
QString LogOfAnotherCopyText(const QString& path, const QStringList& logs, const QString& why, bool playsSound);
QString LogOfAnotherCopyCaption();
QString CopiesKeptText(const QString& path, const QStringList& logs, const QString& why, const QStringList& copies);
QString CopiesKeptCaption();
