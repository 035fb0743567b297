// What the file database's quick check costs when the program opens a
// file: a database of the delivered schema with 1,000,000 bet lines (and
// their totals), checked on a fresh handle several times; then the first
// and a later open through the data layer, which checks a file once a run.
//
//   bench_sqlitecheck [lines]
#include "core/DataAccess.h"
#include "core/SchemaScript.h"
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

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
}

void Fill(const QString& file, int lines)
{
    CreateSqliteDatabase(file, QStringLiteral(KORVAL_SOURCE_DIR "/db/sqlite.sql"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                       "values(?,?,?,?,?,?,?,?,0,?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < lines; ++i) {
        // Ten draws of 100,000 lines from eight computers, as a season holds.
        const QByteArray date = QByteArray("2005-01-") + QByteArray::number(10 + i % 10);
        const QByteArray oprno = QByteArray("PC") + QByteArray::number(i % 8);
        const QByteArray digit = QByteArray::number((i * 7919) % 1000).rightJustified(3, '0');
        sqlite3_bind_text(insert, 1, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, oprno.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, 1 + i % 40);
        sqlite3_bind_int(insert, 4, i);
        sqlite3_bind_text(insert, 5, digit.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, 10 + i % 13);
        sqlite3_bind_double(insert, 7, i % 5);
        sqlite3_bind_double(insert, 8, i % 3);
        sqlite3_bind_int(insert, 9, 1 + i / 50);
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "insert into sumtran(trandt,digit,uamnt,lamnt,tamnt) "
             "select trandt,digit,sum(amnt1),sum(amnt2),sum(amnt3) from trans group by trandt,digit");
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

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
    Fill(file, lines);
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
