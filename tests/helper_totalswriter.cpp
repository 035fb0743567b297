// Rebuilds the number totals of a draw, or lays its excess off, again and
// again beside bet entry, as the number summary window and the lay-off of
// another computer do. Prints "OK <ms>" for each run that went through,
// with the time it took, and "FAILED <text>" for each that did not, and
// goes on to the next.
//
//   helper_totalswriter <connection string> <draw-date literal> recount|rebook|layoff <runs> <pause ms>
//
// recount: the rebuild that every lay-off and summary fetch starts with;
// rebook: the command that books the lines' sums anew; layoff: the rebuild,
// the excess list and one round to supplier 1 of the whole excess.
#include "betting/BetTransfer.h"
#include "betting/LayOff.h"
#include "core/DataAccess.h"
#include "core/SumTranRebuild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: helper_totalswriter connection literal recount|rebook|layoff runs pause\n");
        return 2;
    }
    const QString trandt = args[2], what = args[3];
    const int runs = args[4].toInt();
    const int pauseMs = args[5].toInt();
    try {
        Connection connection;
        connection.Open(args[1]);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer took;
            took.start();
            try {
                if (what == u"recount") {
                    RecountDrawTotals(connection, connection.Kind(), trandt);
                } else if (what == u"rebook") {
                    RebookTotalsFromLines(connection, trandt);
                } else {
                    RecountDrawTotals(connection, connection.Kind(), trandt);
                    ExcessOptions options;
                    if (!ReadKeepLimits(connection, trandt, options.keepLimits))
                        throw DbError(QStringLiteral("no keep limits"), QString());
                    std::vector<ExcessRow> rows = BuildExcessList(connection, trandt, options);
                    if (!rows.empty())
                        WriteCutRound(connection, trandt, rows, CutSlot{1, 100, {}});
                }
                std::printf("OK %lld\n", static_cast<long long>(took.elapsed()));
            } catch (const DbError& e) {
                std::printf("FAILED %s\n", qPrintable(e.Description().simplified()));
            }
            std::fflush(stdout);
            QThread::msleep(static_cast<unsigned long>(pauseMs));
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Description()));
        return 1;
    }
    return 0;
}
