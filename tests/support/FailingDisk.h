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
class FailingDisk {
public:
    FailingDisk();
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    void Fail(bool failing);
    // Writes and syncs refused since the object was made.
    int Refused() const;
};
