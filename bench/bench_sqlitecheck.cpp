// What the file database's quick check costs when the program opens a
// file: a database of the delivered schema with 1,000,000 bet lines (ten
// draws, eight computers) and their totals, checked on a fresh handle several times; then the first
// and a later open through the data layer, which checks a file once a run.
//
//   bench_sqlitecheck [lines]
#include "tests/support/SqliteSample.h"

#include "core/DataAccess.h"
#include "core/SqliteFileCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double CheckMs(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer timer;
    timer.start();
    const QString problem = SqliteQuickCheck(db);
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    if (!problem.isEmpty())
        qFatal("the sample failed its check: %s", qPrintable(problem));
    return ms;
}

double OpenMs(const QString& file)
{
    Connection c;
    QElapsedTimer timer;
    timer.start();
    c.Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file));
    const double ms = timer.nsecsElapsed() / 1e6;
    c.Close();
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Korval.mdb"));
    QElapsedTimer fill;
    fill.start();
    MakeSqliteSample(file, lines);
    std::printf("%d bet lines: %.1f MB file (made in %.1f s)\n", lines, QFileInfo(file).size() / 1048576.0,
                fill.elapsed() / 1000.0);

    std::vector<double> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(CheckMs(file));
    std::sort(runs.begin(), runs.end());
    std::printf("  PRAGMA quick_check   min %8.1f ms   median %8.1f ms   max %8.1f ms\n", runs.front(), runs[2],
                runs.back());
    const double first = OpenMs(file);
    const double later = OpenMs(file);
    std::printf("  open, first of run   %8.1f ms   (with the check)\n", first);
    std::printf("  open, later          %8.1f ms   (checked already)\n", later);
    return 0;
}
