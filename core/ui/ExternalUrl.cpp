#include "core/ui/ExternalUrl.h"

#include "core/MessageBox.h"
#include "core/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// The desktop's opener, xdg-open, asked and waited for: its exit code says
// whether a program took the address (0) or not (no browser, no program for
// the file's kind, no such file). Starting it and walking away would
// report success whatever happens next.
bool OpenWithDesktop(const QUrl& url)
{
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    // Nobody reads what the opener or its program print: a full pipe would
    // stop them.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->setStandardInputFile(QProcess::nullDevice());
    {
        WaitCursor wait;
        opener->start();
        if (!opener->waitForStarted()) {
            delete opener;
            return false;
        }
        if (opener->waitForFinished(kOpenerPatienceMs)) {
            const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
            delete opener;
            return opened;
        }
    }
    // Still running: it waits on the program it started, which must go on
    // after the opener ends.
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    return true;
}

UrlOpener& CurrentUrlOpener()
{
    static UrlOpener opener = OpenWithDesktop;
    return opener;
}

}  // namespace

bool OpenExternalUrl(const QUrl& url)
{
    return CurrentUrlOpener() ? CurrentUrlOpener()(url) : false;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(CurrentUrlOpener());
    CurrentUrlOpener() = std::move(opener);
    return previous;
}

void OpenFileOrTellWhere(const QString& path, const QString& failure)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    if (!OpenExternalUrl(QUrl::fromLocalFile(full)))
        AppMessageBox(failure + u'\n' + QDir::toNativeSeparators(full), QString(), MB_ICONINFORMATION);
}
