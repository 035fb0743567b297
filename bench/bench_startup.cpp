// From the program's start to its logon window on a file database, after a
// clean close (the quick check) and after the program was killed (the
// full check), in alternating pairs with the bare check on the sqlite3 C
// API in this process (quick_check and integrity_check). Each start is a
// new process, as the operator's is: this bench runs itself as the probe,
// which runs the windowed start-up until the logon opens.
//
//   bench_startup [lines ...] [pairs=N] [dir=FOLDER]
// The sample of each size is made once in FOLDER ($TMPDIR/korval_bench_startup
// unless told) and used again by later runs.
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "bench/support/BenchPairs.h"
#include "core/AppCleanClose.h"
#include "core/IniFile.h"
#include "core/ui/Logon.h"
#include "tests/support/SqliteSample.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

// The probe: start-up until the logon window is up, then out at once.
int Probe(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        if (qobject_cast<CLogon*>(QApplication::activeModalWidget())) {
            poll.stop();
            std::printf("logon\n");
            std::fflush(stdout);
            // Stays at the logon until the bench kills it.
            QTimer::singleShot(600000, [] { _exit(0); });
        }
    });
    poll.start(5);
    int exitCode = 0;
    InitInstance(folder, &exitCode);
    return 2;
}

// Starts the probe and waits for its logon window; the process is left
// at the logon.
std::unique_ptr<QProcess> StartToLogon(const QString& folder)
{
    auto p = std::make_unique<QProcess>();
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("probe"), folder});
    while (!p->canReadLine()) {
        if (!p->waitForReadyRead(600000))
            throw std::runtime_error("the probe never reached its logon window");
    }
    if (p->readLine().trimmed() != "logon")
        throw std::runtime_error("the probe said something else");
    return p;
}

void Kill(QProcess& p)
{
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(60000);
}

void Measure(const QString& base, int lines, int pairs)
{
    const QString folder = QStringLiteral("%1/%2").arg(base).arg(lines);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/Korval.mdb");
    if (!QFileInfo::exists(file)) {
        QElapsedTimer fill;
        fill.start();
        MakeSqliteSample(file + QStringLiteral(".part"), lines);
        QFile::rename(file + QStringLiteral(".part"), file);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        std::printf("%d bet lines made in %.1f s\n", lines, fill.elapsed() / 1000.0);
    }
    {
        IniFile ini(folder + QStringLiteral("/KORVAL.INI"));
        ini.WriteString(QStringLiteral("database"), QStringLiteral("Connection"),
                        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file));
    }
    const QString record = CleanCloseRecordPath(folder);
    std::printf("%d bet lines: %.1f MB file\n", lines, QFileInfo(file).size() / 1048576.0);
    std::fflush(stdout);

    // Each start is killed at its logon, where the connection is closed and
    // the file as a clean end leaves it; the clean end's record is what
    // the pairs below give or withhold.
    auto run = [&] {
        auto p = StartToLogon(folder);
        Kill(*p);
    };
    // Warms the disk cache and leaves the file as the program leaves it.
    run();

    const bench::Ratio clean = bench::Pairs(
        pairs, run, [&] { bench::SqliteFloorCheck(file, "PRAGMA quick_check(1)"); },
        [&] { RecordCleanClose(record, file); });
    bench::Report(QStringLiteral("  start to logon after a clean close, %1 lines").arg(lines), clean, 1.5);

    // Killed at its logon: the next start finds no clean close.
    {
        RecordCleanClose(record, file);
        auto p = StartToLogon(folder);
        Kill(*p);
    }
    const bench::Ratio killed =
        bench::Pairs(pairs, run, [&] { bench::SqliteFloorCheck(file, "PRAGMA integrity_check(1)"); });
    bench::Report(QStringLiteral("  start to logon after kill -9, %1 lines").arg(lines), killed, 1.1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "probe") == 0)
        return Probe(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    int pairs = 5;
    QString base = QDir::tempPath() + QStringLiteral("/korval_bench_startup");
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("pairs="))
            pairs = std::max(5, arg.mid(6).toInt());
        else if (arg.startsWith("dir="))
            base = QString::fromLocal8Bit(arg.mid(4));
        else
            sizes.push_back(std::max(1, arg.toInt()));
    }
    if (sizes.empty())
        sizes = {760000, 7200000};
    try {
        for (const int lines : sizes)
            Measure(base, lines, pairs);
    } catch (const std::exception& e) {
        std::printf("bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
