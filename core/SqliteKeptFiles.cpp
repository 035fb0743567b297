#include "core/SqliteKeptFiles.h"

#include "core/FileBytes.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct KeptFiles {
    QMutex mutex;
    QHash<QString, QFile*> byPath;
    std::vector<std::unique_ptr<QFile>> open;
};

KeptFiles& Kept()
{
    static KeptFiles kept;
    return kept;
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

}  // namespace

QFile& KeptOpen(const QString& path)
{
    static QFile none;
    KeptFiles& kept = Kept();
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
        kept.open.push_back(std::move(opened));
    }
    return *file;
}

QByteArray ReadKept(const QString& path, qint64 at, qint64 size)
{
    const QFile& file = KeptOpen(path);
    if (!file.isOpen())
        return QByteArray();
    int error = 0;
    return ReadFileBytes(file.handle(), at, size, &error);
}

int CopyKept(const QString& from, const QString& to)
{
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
    KeptFiles& kept = Kept();
    QMutexLocker lock(&kept.mutex);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile* gone = kept.byPath.take(file + QLatin1String(suffix));
        std::erase_if(kept.open, [gone](const std::unique_ptr<QFile>& f) { return f.get() == gone; });
    }
}
