#include "SmallDisk.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The output of a tool that failed, for the skip's reason.
QString Run(const QString& program, const QStringList& args)
{
    const QString found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                  QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (found.isEmpty())
        return program + QStringLiteral(" is not installed");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(found, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    return QString();
}

}  // namespace

SmallDisk::SmallDisk(Kind kind, const char* size)
{
    if (!m_dir.isValid()) {
        m_why = m_dir.errorString();
        return;
    }
    if (kind == Kind::Ext4) {
        MountExt4();
        return;
    }
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                QByteArray("size=").append(size).append(",mode=1777").constData()) == 0)
        m_mounted = true;
    else
        m_why = QString::fromLocal8Bit(std::strerror(errno));
}

void SmallDisk::MountExt4()
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("mounting a loop device needs root");
        return;
    }
    if (!m_image.isValid()) {
        m_why = m_image.errorString();
        return;
    }
    const QString image = m_image.filePath(QStringLiteral("disk.img"));
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(8 << 20)) {
            m_why = file.errorString();
            return;
        }
    }
    m_why = Run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                             QStringLiteral("0"), QStringLiteral("-b"), QStringLiteral("1024"), image});
    // A loop device of its own, freed again when the disk is unmounted.
    if (m_why.isEmpty())
        m_why = Run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"),
                                             QStringLiteral("loop"), image, m_dir.path()});
    if (m_why.isEmpty()) {
        m_mounted = true;
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 01777);
    }
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    const QByteArray path = QFile::encodeName(m_dir.path());
    // Files a crashed child left open would hold a plain unmount: the
    // disk goes from the folder at once and when they close.
    if (::umount2(path.constData(), 0) != 0)
        ::umount2(path.constData(), MNT_DETACH);
}

void SmallDisk::Fill()
{
    const QByteArray name = QFile::encodeName(m_dir.filePath(QStringLiteral("filler")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Large writes first, then ever smaller ones down to single bytes, each
    // made sure of: nothing the system holds back is left to be refused later.
    const QByteArray block(1 << 16, 'x');
    for (qsizetype size = block.size(); size >= 1; size /= 4) {
        while (::write(fd, block.constData(), size_t(size)) == size && ::fsync(fd) == 0) {
        }
    }
    ::fsync(fd);
    ::close(fd);
    ::sync();
}

void SmallDisk::Free()
{
    QFile::remove(m_dir.filePath(QStringLiteral("filler")));
    ::sync();
}
