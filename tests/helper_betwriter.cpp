// Enters bet lines through the real bookkeeping as fast as it can, as one
// computer of the office would, and prints "C <sqorder>" once each line
// is committed. The crash and two-computer tests start it and kill it.
// With --until-closed it stops early, after the line under way, once its
// standard input is closed: the test decides when entry ends. With
// --pause=<ms> it rests that long after each line, as a busy operator
// would rather than a loop that never lets go of the file.
//
//   helper_betwriter [--until-closed] [--pause=<ms>] <connection string> <draw-date literal> <oprno> <lines>
//                    [<first sqorder>]
#include "betting/BetBook.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    static std::atomic<bool> closed{false};
    if (args.removeAll(QStringLiteral("--until-closed")) > 0)
        std::thread([] {
            while (std::fgetc(stdin) != EOF) {
            }
            closed = true;
        }).detach();
    unsigned long pauseMs = 0;
    for (const QString& arg : args.filter(QRegularExpression(QStringLiteral("^--pause=\\d+$")))) {
        pauseMs = arg.mid(8).toULong();
        args.removeAll(arg);
    }
    if (args.size() < 5) {
        std::fprintf(stderr,
                     "usage: helper_betwriter [--until-closed] [--pause=ms] connection literal oprno lines [first]\n");
        return 2;
    }
    const int lines = args[4].toInt();
    try {
        Connection connection;
        connection.Open(args[1]);
        BetBook book(connection, args[2], args[3]);
        int sqorder = args.size() > 5 ? args[5].toInt() : book.NextSqorder();
        if (sqorder < 1)
            sqorder = 1;
        // A few numbers that share tod keys, so both computers fight over
        // the same totals rows.
        static const char* const numbers[] = {"123", "321", "12", "21", "5", "4321", "213", "99"};
        for (int i = 0; i < lines && !closed; ++i, ++sqorder) {
            BetLine line;
            line.key = {args[3], 1 + i % 3, 1 + i % 2, sqorder};
            line.digit = QString::fromLatin1(numbers[i % 8]);
            line.amounts = {double(10 + i % 7), double(i % 5), 2.5 * (i % 3)};
            book.Add(line);
            std::printf("C %d\n", sqorder);
            std::fflush(stdout);
            if (pauseMs > 0)
                QThread::msleep(pauseMs);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Description()));
        return 1;
    }
    return 0;
}
