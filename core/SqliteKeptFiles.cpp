#include "core/SqliteKeptFiles.h"

#include "core/FileBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Kept {
    std::unique_ptr<QFile> file;
    QString group;  // the database file it belongs to
};

struct KeptFiles {
    QMutex mutex;
    QHash<QString, QFile*> byPath;
    std::vector<Kept> open;
    QHash<QString, int> uses;  // by database file
};

KeptFiles& Files()
{
    static KeptFiles kept;
    return kept;
}

// The database file a path names, itself or through its log's name, as
// the engine finds it: its logs lie beside the file a link points at.
QString GroupOf(const QString& path)
{
    QString file = path;
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
        if (file.endsWith(suffix)) {
            file.chop(suffix.size());
            break;
        }
    }
    const QFileInfo info(file);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

// Opened without waiting: a FIFO under the name would block a plain open.
std::unique_ptr<QFile> OpenRegular(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // No lock of the engine's is ever on anything but a regular file.
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// Whether the system lists a lock of this process on the file numbered
// `inode`; a list that cannot be read counts as one. Any device: a layered
// file system may show the inode under a device of its own.
bool ListedLockOfThisProcess(ino_t inode)
{
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return true;
    const QByteArray self = QByteArray::number(getpid());
    const QByteArray number = QByteArray::number(quint64(inode));
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 1073741826 1073742335";
    // a waiting request shows "->" before its kind, and holds nothing.
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) != "->" && fields.at(4) == self
            && fields.at(5).mid(fields.at(5).lastIndexOf(':') + 1) == number)
            return true;
    }
    return false;
}

// Whether closing `fd` would drop a lock this process holds: its
// connections', or another reader's of this process. A probe of the
// descriptor's own meets every lock on the file, this process's too; when
// it meets another process's, the system's list tells whether one of this
// process is there as well.
bool ThisProcessLocks(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &probe) == 0) {
        if (probe.l_type == F_UNLCK)
            return false;
        if (probe.l_pid == getpid())
            return true;
    }
    struct stat st {};
    return fstat(fd, &st) != 0 || ListedLockOfThisProcess(st.st_ino);
}

// Closes the kept descriptors of `group` but those whose file this process
// holds a lock on, which stay until a later try. Only while no use of the
// file lasts: nobody reads through them then.
void CloseUnused(KeptFiles& kept, const QString& group)
{
    std::erase_if(kept.open, [&](const Kept& k) {
        if (k.group != group || ThisProcessLocks(k.file->handle()))
            return false;
        kept.byPath.removeIf([&k](auto it) { return it.value() == k.file.get(); });
        return true;
    });
}

}  // namespace

KeptUse::KeptUse(const QString& file) : m_file(GroupOf(file))
{
    KeptFiles& kept = Files();
    QMutexLocker lock(&kept.mutex);
    // What the last use left open for a lock held then goes now, when it can.
    if (kept.uses[m_file]++ == 0)
        CloseUnused(kept, m_file);
}

KeptUse::~KeptUse()
{
    KeptFiles& kept = Files();
    QMutexLocker lock(&kept.mutex);
    if (--kept.uses[m_file] > 0)
        return;
    kept.uses.remove(m_file);
    CloseUnused(kept, m_file);
}

QFile& KeptOpen(const QString& path)
{
    static QFile none;
    KeptFiles& kept = Files();
    struct stat now {};
    if (::stat(QFile::encodeName(path).constData(), &now) != 0)
        return none;
    QMutexLocker lock(&kept.mutex);
    QFile*& file = kept.byPath[path];
    struct stat was {};
    if (file && (fstat(file->handle(), &was) != 0 || was.st_ino != now.st_ino || was.st_dev != now.st_dev))
        file = nullptr;
    if (!file) {
        std::unique_ptr<QFile> opened = OpenRegular(path);
        if (!opened) {
            kept.byPath.remove(path);
            return none;
        }
        file = opened.get();
        kept.open.push_back({std::move(opened), GroupOf(path)});
    }
    return *file;
}

QByteArray ReadKept(const QString& path, qint64 at, qint64 size)
{
    const KeptUse use(path);
    const QFile& file = KeptOpen(path);
    if (!file.isOpen())
        return QByteArray();
    int error = 0;
    return ReadFileBytes(file.handle(), at, size, &error);
}

int CopyKept(const QString& from, const QString& to)
{
    const KeptUse use(from);
    errno = 0;
    const QFile& in = KeptOpen(from);
    if (!in.isOpen())
        return errno != 0 ? errno : EIO;
    const QByteArray target = QFile::encodeName(to);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(in.handle(), buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                done += put;
        }
        if (error != 0)
            break;
        at += got;
    }
    if (::close(out) != 0 && error == 0)
        error = errno;
    // Made here, never taken over (O_EXCL): a copy cut short goes.
    if (error != 0)
        ::unlink(target.constData());
    return error;
}

void CloseKept(const QString& file)
{
    KeptFiles& kept = Files();
    const QString group = GroupOf(file);
    QMutexLocker lock(&kept.mutex);
    if (!kept.uses.contains(group))
        CloseUnused(kept, group);
}
