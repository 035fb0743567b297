// What the record of the open file (KORVAL.OPEN, written after the
// checkpoints that write into the file) costs bet entry on the file
// database, while another connection holds a snapshot so that the log
// cannot begin again and every commit is followed by a checkpoint: bet
// lines booked one transaction each through the bookkeeping (BetBook), on
// a connection that keeps the record, against the same on a connection
// that keeps none (the engine's own checkpoints after each commit, as the
// program ran before it kept the record). Alternating pairs, each run on a
// fresh copy of the same file; opening, closing and copying are not timed.
//
//   bench_openrecord [lines] [pairs]     (200,000 lines, 5 pairs)
#include "bench/support/BenchPairs.h"
#include "tests/support/Fixture.h"
#include "tests/support/TestDb.h"

#include "betting/BetBook.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/SqliteLogOwner.h"
#include "core/SqliteOpenCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One run: a fresh copy of the file, the program's connection (with the
// record or without) and a reader that holds its snapshot until the end.
class Run {
public:
    Run(const QString& start, const QString& work, const QString& record) : m_work(work)
    {
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(work + QLatin1String(side));
        if (!QFile::copy(start, work))
            qFatal("cannot copy %s", qPrintable(start));
        KeepSqliteOpenRecordAt(record);
        m_connection.Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(work));
        m_book = std::make_unique<BetBook>(m_connection, theApp.m_strTrandt, theApp.m_strOprno);
        // Some lines in the log before the reader comes: its snapshot then
        // keeps the log from beginning again.
        Book(100);
        sqlite3_open_v2(QFile::encodeName(work).constData(), &m_reader, SQLITE_OPEN_READONLY, nullptr);
        if (sqlite3_exec(m_reader, "BEGIN; select count(*) from trans", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("reader: %s", sqlite3_errmsg(m_reader));
    }
    ~Run()
    {
        sqlite3_exec(m_reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_reader);
        m_book.reset();
        m_connection.Close();
        KeepSqliteOpenRecordAt(QString());
        // The log of a run grows to gigabytes: its pages go to the disk
        // before the next run is timed, not during it.
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(m_work + QLatin1String(side));
        ::sync();
    }
    void Book(int lines)
    {
        static const QString kDigits[] = {QStringLiteral("123"), QStringLiteral("45"), QStringLiteral("7"),
                                          QStringLiteral("908"), QStringLiteral("61")};
        for (int i = 0; i < lines; ++i, ++m_sqorder)
            m_book->Add(BetLine{{theApp.m_strOprno, 1, 1, m_sqorder}, kDigits[m_sqorder % 5], {10, 5, 0}, 0});
    }

private:
    QString m_work;
    Connection m_connection;
    std::unique_ptr<BetBook> m_book;
    sqlite3* m_reader = nullptr;
    int m_sqorder = 1;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
    theApp.m_strOprno = QStringLiteral("BENCH");
    auto db = TestDb::Create(TestDb::Sqlite);
    db->UseAsAppDatabase(QDate(2005, 1, 16));
    Fixture(*db).ZeroTotals();
    const QString start = bench::TargetOf(*db).path;
    QTemporaryDir folder;
    const QString work = folder.filePath(QStringLiteral("Korval.mdb"));
    const QString record = OpenRecordPath(folder.path());
    {
        // The file's check runs at its first open in the process: not timed.
        Run warm(start, work, record);
        warm.Book(1000);
    }
    std::vector<double> ratios, recorded, before;
    for (int pair = 0; pair < pairs; ++pair) {
        double seconds[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool withRecord = (turn == 0) == (pair % 2 == 0);
            Run run(start, work, withRecord ? record : QString());
            seconds[withRecord ? 0 : 1] = bench::Seconds([&] { run.Book(lines); });
        }
        recorded.push_back(seconds[0]);
        before.push_back(seconds[1]);
        ratios.push_back(seconds[0] / seconds[1]);
        std::printf("  pair %d (%s first): with the record %.3f s, without %.3f s, ratio %.3f\n", pair + 1,
                    pair % 2 == 0 ? "record" : "no record", seconds[0], seconds[1], ratios.back());
        std::fflush(stdout);
    }
    bench::Ratio r;
    r.min = *std::min_element(ratios.begin(), ratios.end());
    r.max = *std::max_element(ratios.begin(), ratios.end());
    r.median = Median(ratios);
    r.programMedian = Median(recorded);
    r.floorMedian = Median(before);
    std::printf("%d bet lines beside a reader's snapshot, %d pairs; floor: the same connection keeping no record\n",
                lines, pairs);
    return bench::Report(QStringLiteral("record kept after checkpoints"), r, 1.05) ? 0 : 1;
}
