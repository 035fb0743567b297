// A run of the program that never reaches its clean end: opens the file
// database as the start-up does (planned from the program folder's
// clean-close record), with "write" also leaves a bet line's transaction
// open, with "commit N" stores N bet lines (sqorder from 100000, number
// 777), each in its own transaction, prints "ready" and waits to be killed.
// With "serve N" it stores N lines the same way, prints "ready", and then
// for each count M read from its input stores M lines more and prints
// "committed T" (T lines in all), until it is killed. A fifth argument
// after "commit N" or "serve N" is the first sqorder instead of 100000.
// With "trial E" it books a draw's work through the bookkeeping, as bet
// entry does, and kills itself -9 just before its E-th write, sync or
// barrier of the file and its log (tests/support/FailingDisk.h; 0: never;
// "cE": before its E-th write into the file itself, inside a checkpoint):
// single lines from the first save on, one save of many lines, single
// lines while another connection holds a snapshot (the log cannot begin
// again, a checkpoint follows every commit), single lines with the log
// begun again after checkpoints, the slip of many lines removed, lines
// stored and removed again. Before each save it prints "next K at M" (the
// save changes the count of its lines by K; M moments so far), after it
// "committed T" (its lines stored now); at the end "events N C" (C of them
// writes into the file) and it waits.
//
//   helper_killedatwork <program folder> <file> [write | commit N [F] | serve N [F] | trial E]
#include "betting/BetBook.h"
#include "core/App.h"
#include "core/AppCleanClose.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "tests/support/FailingDisk.h"

#include <QCoreApplication>
#include <QFile>
#include <sqlite3.h>
#include <cstdio>
#include <iostream>
#include <string>
#include <cstdlib>
#include <unistd.h>

namespace {

void Trial(Connection& connection, const QString& file, const FailingDisk& disk)
{
    BetBook book(connection, FormatDateLiteral(QDate(2005, 1, 16), DbAccess), QStringLiteral("PC9"));
    int stored = 0;
    int sqorder = 100000;
    auto line = [&sqorder](int i, int poyno = 1) {
        static const char* const kDigits[] = {"123", "45", "7", "9081", "61", "350", "12345"};
        return BetLine{{QStringLiteral("PC9"), 1, poyno, sqorder + i}, QString::fromLatin1(kDigits[(sqorder + i) % 7]),
                       {10, 5, 2}, 0};
    };
    auto saved = [&stored](int lines) {
        stored += lines;
        std::printf("committed %d\n", stored);
        std::fflush(stdout);
    };
    auto next = [&disk](int lines) {
        std::printf("next %d at %ld\n", lines, disk.Events());
        std::fflush(stdout);
    };
    auto singles = [&](int lines) {
        for (int i = 0; i < lines; ++i, ++sqorder) {
            next(1);
            book.Add(line(0));
            saved(1);
        }
    };
    singles(150);
    next(2000);
    book.InTransaction([&] {
        for (int i = 0; i < 2000; ++i) {
            const BetLine l = line(i, 2);
            if (const std::optional<BetAmounts> amounts = book.AddRow(l))
                book.BookTotals(l.digit, *amounts);
        }
    });
    sqorder += 2000;
    saved(2000);
    {
        // Another program reading: its snapshot keeps the log from beginning again.
        sqlite3* reader = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &reader, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_db_config(reader, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
        sqlite3_exec(reader, "BEGIN; select count(*) from trans", nullptr, nullptr, nullptr);
        singles(600);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
    }
    singles(600);
    // The slip of many lines removed (its pages freed), then lines stored
    // and corrected away again.
    next(-2000);
    book.RemoveSlip(1, 2);
    saved(-2000);
    for (int i = 0; i < 100; ++i) {
        singles(1);
        next(-1);
        book.Remove({QStringLiteral("PC9"), 1, 1, sqorder - 1 - (i % 2) * 40});
        saved(-1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: helper_killedatwork folder file [write]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    theApp.m_strAppDir = QString::fromLocal8Bit(argv[1]) + u'/';
    FailingDisk disk;
    const bool trial = argc > 4 && qstrcmp(argv[3], "trial") == 0;
    // Armed before the open: its own writes count too.
    if (trial && argv[4][0] == 'c')
        disk.KillAt(std::atol(argv[4] + 1), FailingDisk::Moment::DatabaseWrite);
    else if (trial)
        disk.KillAt(std::atol(argv[4]));
    try {
        SqliteOpenCheckScope plan(StartupCheckPlanner({}));
        Connection connection;
        connection.Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(QString::fromLocal8Bit(argv[2])));
        if (argc > 3 && qstrcmp(argv[3], "write") == 0) {
            connection.BeginTrans();
            connection.Execute(QStringLiteral(
                "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                "values('2005-01-16','PC9',1,99998,'321',10,0,0,0,1)"));
        }
        if (trial) {
            Trial(connection, QString::fromLocal8Bit(argv[2]), disk);
            std::printf("events %ld %ld\n", disk.Events(), disk.Events(FailingDisk::Moment::DatabaseWrite));
            std::fflush(stdout);
            pause();
        }
        int stored = 0;
        const int first = argc > 5 ? std::atoi(argv[5]) : 100000;
        auto store = [&connection, &stored, first](int lines) {
            for (int i = 0; i < lines; ++i, ++stored)
                connection.Execute(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,"
                                                  "amnt3,flag,poyno) values('2005-01-16','PC9',1,?,'777',10,0,0,0,1)"),
                                   {first + stored});
        };
        const bool serve = argc > 4 && qstrcmp(argv[3], "serve") == 0;
        if (serve || (argc > 4 && qstrcmp(argv[3], "commit") == 0))
            store(atoi(argv[4]));
        std::printf("ready\n");
        std::fflush(stdout);
        for (std::string more; serve && std::getline(std::cin, more);) {
            store(std::stoi(more));
            std::printf("committed %d\n", stored);
            std::fflush(stdout);
        }
        pause();
    } catch (const DbError& e) {
        std::printf("refused\n%s\n", e.Description().toUtf8().constData());
        return 1;
    }
    return 0;
}
