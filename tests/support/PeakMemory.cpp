#include "PeakMemory.h"

#include <QByteArray>
#include <QFile>
#include <malloc.h>

namespace {

// One field of /proc/self/status in kB, -1 when it cannot be read.
qint64 StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

}  // namespace

PeakMemory::PeakMemory()
{
    // Freed memory handed back first, so that reuse of it hides nothing.
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
    refs.close();
    m_before = reset ? StatusKb("VmRSS") : StatusKb("VmHWM");
}

qint64 PeakMemory::GrowthKb() const
{
    const qint64 peak = StatusKb("VmHWM");
    return m_before < 0 || peak < 0 ? -1 : peak - m_before;
}

bool PeakMemory::Meaningful()
{
#ifdef __SANITIZE_ADDRESS__
    return false;
#else
    return true;
#endif
}
