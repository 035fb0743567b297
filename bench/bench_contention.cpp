// Several computers entering bet lines at full speed on the same numbers of
// one Firebird database: each is a process of its own booking through
// BetBook, as the bet entry does. For each count of processes it prints the
// lines entered, the lines that reached the operator as failures after the
// retries, whether every committed line is stored once and every failed
// one not at all, whether the totals equal a recount of the lines, the
// elapsed time and the machine's load.
//
//   bench_contention [lines per process] [process counts...]    (default 2500 2 4 8)
#include "tests/support/Fixture.h"
#include "tests/support/TestDb.h"

#include "betting/BetBook.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The numbers every process enters, in turn: several share a tod key, so
// the processes fight over the same totals rows.
const char* const kNumbers[] = {"123", "321", "12", "21", "5", "4321", "213", "99"};

// One process: enters the lines and prints "F <sqorder>" for each line the
// operator would have been told about; any other error ends it.
int Writer(const QStringList& args)
{
    const QString oprno = args[2];
    const int lines = args[3].toInt();
    try {
        Connection connection;
        connection.Open(args[0]);
        BetBook book(connection, args[1], oprno);
        for (int i = 0; i < lines; ++i) {
            BetLine line;
            line.key = {oprno, 1 + i % 3, 1 + i % 2, i + 1};
            line.digit = QString::fromLatin1(kNumbers[i % 8]);
            line.amounts = {double(10 + i % 7), double(i % 5), 2.5 * (i % 3)};
            try {
                book.Add(line);
            } catch (const DbError& e) {
                if (!e.IsConflict())
                    throw;
                std::printf("F %d\n", i + 1);
            }
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Description()));
        return 1;
    }
    std::fflush(stdout);
    return 0;
}

QString Load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(' ', 0, 2);
}

bool Run(int processes, int lines)
{
    auto db = TestDb::Create(TestDb::Firebird);
    Fixture f(*db);
    f.ZeroTotals();
    const QString loadBefore = Load();
    std::vector<std::unique_ptr<QProcess>> writers;
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < processes; ++p) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--writer"), db->ConnectionString(), f.Date(),
                               QStringLiteral("PC%1").arg(p + 1), QString::number(lines)});
    }
    int failed = 0;
    bool storedExactly = true;
    for (int p = 0; p < processes; ++p) {
        QProcess& w = *writers[p];
        w.waitForFinished(-1);
        if (w.exitStatus() != QProcess::NormalExit || w.exitCode() != 0) {
            std::printf("  process %d ended with: %s\n", p + 1, w.readAllStandardError().constData());
            storedExactly = false;
            continue;
        }
        QSet<int> expected;
        for (int i = 1; i <= lines; ++i)
            expected.insert(i);
        for (const QByteArray& out : w.readAllStandardOutput().split('\n'))
            if (out.startsWith("F ")) {
                expected.remove(out.mid(2).toInt());
                ++failed;
            }
        const auto rows = db->Query(QStringLiteral("select sqorder from trans where oprno='PC%1'").arg(p + 1));
        QSet<int> stored;
        for (const QVariantList& r : rows)
            stored.insert(r[0].toInt());
        if (rows.size() != stored.size() || stored != expected)
            storedExactly = false;
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    const QString mismatch = f.TotalsMismatch();
    std::printf(
        "  %2d processes  %6d lines  %3d failed  stored once each: %-3s  totals exact: %-3s  %7.1f s  "
        "load %s -> %s\n",
        processes, processes * lines, failed, storedExactly ? "yes" : "NO", mismatch.isEmpty() ? "yes" : "NO", seconds,
        qPrintable(loadBefore), qPrintable(Load()));
    if (!mismatch.isEmpty())
        std::printf("%s\n", qPrintable(mismatch));
    std::fflush(stdout);
    return storedExactly && mismatch.isEmpty();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == QLatin1String("--writer"))
        return Writer(args.mid(1));
    const int lines = args.isEmpty() ? 2500 : args.takeFirst().toInt();
    QList<int> counts;
    for (const QString& a : args)
        counts << a.toInt();
    if (counts.isEmpty())
        counts = {2, 4, 8};
    std::printf("bet lines on the same numbers of one Firebird database, %d lines per process\n", lines);
    bool ok = true;
    for (int n : counts)
        ok = Run(n, lines) && ok;
    return ok ? 0 : 1;
}
