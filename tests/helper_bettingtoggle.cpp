// Closes and reopens betting for a draw again and again, as the operator of
// one computer would, and prints the state each toggle left: "Y" closed,
// "N" open. It prints "ready" once connected and starts on a line read from
// its input, so that the two-computer test can start two at once.
//
//   helper_bettingtoggle <connection string> <draw-date literal> <toggles>
#include "betting/CloseBetting.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: helper_bettingtoggle connection literal toggles\n");
        return 2;
    }
    try {
        Connection connection;
        connection.Open(args[1]);
        std::printf("ready\n");
        std::fflush(stdout);
        char go[8];
        if (!std::fgets(go, sizeof go, stdin))
            return 2;
        for (int i = 0, n = args[3].toInt(); i < n; ++i) {
            std::printf("%s\n", ToggleBetting(connection, args[2]) ? "Y" : "N");
            std::fflush(stdout);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Description()));
        return 1;
    }
    return 0;
}
