#pragma once
// A small disk of its own for a test (a 2 MB memory file system), mounted
// in a temporary folder for the life of the object and filled on demand:
// the engine and the program then meet a real full disk. Mounting needs
// root; where this machine does not allow it IsMounted is false and Why
// says why, for the test's skip.
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    // `size` as the mount takes it ("2m").
    explicit SmallDisk(const char* size = "2m");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsMounted() const { return m_mounted; }
    QString Why() const { return m_why; }
    QString Path() const { return m_dir.path(); }

    // Writes a filler file until the disk takes no more; Free removes it.
    void Fill();
    void Free();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};
