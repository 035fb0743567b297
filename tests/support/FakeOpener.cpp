/*
 * Makes a throwaway directory the whole PATH and, unless the opener is to be missing, puts a shell
 * script named xdg-open in it; Asked reads back the file that script appends to.
 */
#include "support/FakeOpener.h"

#include <QFile>

FakeOpener::FakeOpener(int exitCode)
{
    m_path.emplace("PATH", m_dir.path().toLocal8Bit());
    if (exitCode == kMissing)
        return;
    // Absolute paths only: the PATH holds nothing else.
    const QString asked = m_dir.filePath(QStringLiteral("asked"));
    // Each run appends its first argument as one line, which is why Asked splits on newlines and
    // drops empty lines.
    QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(asked);
    if (exitCode == kStillRunning)
        script += QStringLiteral("/bin/sleep 8\nexit 1\n");
    else
        script += QStringLiteral("exit %1\n").arg(exitCode);
    QFile file(m_dir.filePath(QStringLiteral("xdg-open")));
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        qFatal("cannot write the fake opener");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakeOpener::Asked() const
{
    QFile file(m_dir.filePath(QStringLiteral("asked")));
    // No file yet means the opener never ran.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
