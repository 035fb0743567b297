#pragma once
// A small disk of its own for a test, mounted in a temporary folder for
// the life of the object and filled on demand: the engine and the program
// then meet a real full disk. Memory: a 2 MB memory file system. Ext4: an
// 8 MB ext4 file system of 1 KiB blocks with no reserve, on a loop device
// over a file; its blocks are smaller than a memory page, so a page of a
// file mapped into memory can lie over blocks the disk never gave it.
// Mounting needs root (and mkfs.ext4 for Ext4); where this machine does
// not allow it IsMounted is false and Why says why, for the test's skip.
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    enum class Kind { Memory, Ext4 };
    // A memory disk's `size` as the mount takes it ("2m").
    explicit SmallDisk(Kind kind = Kind::Memory, const char* size = "2m");
    explicit SmallDisk(const char* size) : SmallDisk(Kind::Memory, size) {}
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsMounted() const { return m_mounted; }
    QString Why() const { return m_why; }
    QString Path() const { return m_dir.path(); }

    // Writes a filler file until the disk takes not one byte more; Free
    // removes it.
    void Fill();
    void Free();

private:
    void MountExt4();

    QTemporaryDir m_dir;
    QTemporaryDir m_image;  // the file the ext4 disk lies in
    bool m_mounted = false;
    QString m_why;
};
