/*
 * Writes and reads file bytes with every system error returned as a number instead of being lost.
 * ReplaceFileWhole writes a uniquely named file beside the target and syncs and closes it, renames
 * it over the target, then syncs the folder. ReadFileBytes reads a range with pread. It first asks
 * ReadFaultNow whether an installed fault hook wants the read to fail. The hook is process-wide
 * shared state set through SetReadFault.
 */
#include "core/FileBytes.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int WriteAll(int fd, const QByteArray& bytes)
{
    // A write may take fewer bytes than asked, so the loop resumes after what was taken. An
    // interrupted call is simply retried; any other error returns its errno.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return errno;
        done += put;
    }
    return 0;
}

// The rename itself is made sure of in the folder; a folder that cannot
// be synced (some network disks) still holds the whole new file.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Atomic so that a hook set on one thread is seen by reads on another.
std::atomic<ReadFault> g_readFault{nullptr};

}  // namespace

void SetReadFault(ReadFault fault)
{
    g_readFault = fault;
}

int ReadFaultNow()
{
    const ReadFault fault = g_readFault.load();
    return fault ? fault() : 0;
}

int ReplaceFileWhole(const QString& path, const QByteArray& bytes, int mode)
{
    static std::atomic<unsigned> made{0};
    const QByteArray target = QFile::encodeName(path);
    // The process id and a counter make each temporary name distinct within and across processes.
    const QByteArray temporary =
        target + ".new-" + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(++made);
    // O_EXCL refuses an existing file of that name instead of writing into it. Mode 0600 keeps the
    // bytes private until their final mode is set.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat old {};
    // A given mode must be applied or the replacement fails. Without one, the old file's
    // permission bits are copied, and a target that does not exist yet keeps 0600.
    if (mode >= 0)
        error = ::fchmod(fd, mode_t(mode)) == 0 ? 0 : errno;
    else if (::stat(target.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    if (error == 0)
        error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // A failing close can still mean lost data, so its error counts unless an earlier one is
    // already held.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    // On any failure the temporary file is removed and the target was never touched.
    if (error != 0) {
        ::unlink(temporary.constData());
        return error;
    }
    // After the rename the folder is synced too; its outcome does not change the result.
    SyncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return 0;
}

QByteArray ReadFileBytes(int fd, qint64 at, qint64 size, int* error)
{
    *error = ReadFaultNow();
    if (*error != 0)
        return QByteArray();
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return QByteArray();
        }
        // A read of zero bytes is the end of the file. For example, 100 bytes asked where only 40
        // remain gives 40 bytes and error 0.
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}
