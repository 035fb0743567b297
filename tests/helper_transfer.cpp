// Another run of the program that moves this computer's bet lines of a
// draw to the master database (betting/BetTransfer.h) and is killed -9 at
// the named moment of it, as a crash or a pulled plug stops it. Prints
// "done S F" (lines sent, lines finished) when the moment never came.
//
//   helper_transfer <master connection> <master draw literal> <local connection> <local draw literal>
//                   <oprno> <moment>
#include "betting/BetTransfer.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: helper_transfer master literal local literal oprno moment\n");
        return 2;
    }
    const QByteArray stopAt = args[6].toUtf8();
    try {
        Connection master, local;
        master.Open(args[1]);
        local.Open(args[3]);
        const TransferResult result = SendToMaster(master, args[2], local, args[4], args[5], [&](const char* moment) {
            if (std::strcmp(moment, stopAt.constData()) == 0)
                ::kill(::getpid(), SIGKILL);
        });
        std::printf("done %d %d\n", result.sent, result.finished);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Description()));
        return 1;
    }
    return 0;
}
