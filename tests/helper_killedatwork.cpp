// A run of the program that never reaches its clean end: opens the file
// database as the start-up does (planned from the program folder's
// clean-close record), with "write" also leaves a bet line's transaction
// open, with "commit N" stores N bet lines (sqorder from 100000, number
// 777), each in its own transaction, prints "ready" and waits to be killed.
// With "serve N" it stores N lines the same way, prints "ready", and then
// for each count M read from its input stores M lines more and prints
// "committed T" (T lines in all), until it is killed.
//
//   helper_killedatwork <program folder> <file> [write | commit N | serve N]
#include "core/App.h"
#include "core/AppCleanClose.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: helper_killedatwork folder file [write]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    theApp.m_strAppDir = QString::fromLocal8Bit(argv[1]) + u'/';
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
        int stored = 0;
        auto store = [&connection, &stored](int lines) {
            for (int i = 0; i < lines; ++i, ++stored)
                connection.Execute(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,"
                                                  "amnt3,flag,poyno) values('2005-01-16','PC9',1,?,'777',10,0,0,0,1)"),
                                   {100000 + stored});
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
