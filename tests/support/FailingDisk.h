#pragma once
// A disk that stops taking writes, for tests: an SQLite file layer put in
// front of the engine's own, which passes everything through until it is
// told to fail, and then answers every write and sync of every file the
// engine has open (the database, its log) with an I/O error, as a disk
// that went bad or was pulled out does. The engine sees a real failure and
// handles it as its own.
//
//   FailingDisk disk;            // installed for the life of the object
//   disk.Fail(true); ...; disk.Fail(false);
//   disk.Set(FailingDisk::Fault::LogSync);
//
// It can also stop the process where it stands, as a crash or a pulled
// plug stops a writer: killed -9 just before a chosen write, sync or
// truncate of a file the engine has open, just after a sync, or before a
// barrier between the writes of the log's index. Every moment at which the
// files beside the database change is one of these, so a kill before each
// of them in turn reaches every state a crash can leave.
class FailingDisk {
public:
    // What the disk refuses, from the moment it is set.
    enum class Fault {
        None,
        // Every write, sync and truncation.
        Writes,
        // Only the sync of a write-ahead log: a commit's frames are written
        // (the system holds them), but the disk never confirms them.
        LogSync,
        // Reads as well as writes, syncs and the log's index.
        Reads,
        // As Reads, and no file opens any more: a disk that was pulled out.
        Gone,
    };

    FailingDisk();
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    // Writes, or nothing.
    void Fail(bool failing);
    void Set(Fault fault);
    // Only the reads numbered `from` to `to` (1 for the next read from
    // now on) fail, as a disk with a bad stretch answers them: the
    // engine's, and the program's own reads of its files (the check's, the
    // kept descriptors', the check's overlay); everything else goes through.
    void FailReads(long from, long to);
    // Writes and syncs refused since the object was made, and reads refused.
    int Refused() const;

    // What a kill counts: every such moment, or only the writes into the
    // database file itself (a checkpoint's).
    enum class Moment { Any, DatabaseWrite };
    // Kills this process -9 just before its `event`-th moment of that kind
    // since the object was made (1 for the first); 0: never.
    void KillAt(long event, Moment counted = Moment::Any);
    // How many of those it has made so far.
    long Events(Moment counted = Moment::Any) const;
};
