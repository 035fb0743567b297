// Another computer of the office that books the same numbers as the
// others, through the real bookkeeping, until its standard input is closed
// (or it has done <count> rounds):
//   correct: enters a line ("C <sqorder>"), corrects it to another number
//            ("U <sqorder> <digit>") and removes every other one ("R <sqorder>");
//   import:  imports a slip of twelve lines ("S <poyno> <lines>").
// Each is printed once committed. A refusal is printed on standard error
// and ends the program with 1: the operator would have had to do it again.
//
//   helper_contender correct|import <connection string> <draw-date literal> <oprno> <count>
#include "betting/BetBook.h"
#include "betting/BetLineBooker.h"
#include "core/DataAccess.h"
#include "reports/BetImport.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {
// The numbers of the entry writers, whose tod keys they share.
const char* const kNumbers[] = {"123", "321", "12", "21", "5", "4321", "213", "99"};

QString Number(int i)
{
    return QString::fromLatin1(kNumbers[i % 8]);
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: helper_contender correct|import connection literal oprno count\n");
        return 2;
    }
    static std::atomic<bool> closed{false};
    std::thread([] {
        while (std::fgetc(stdin) != EOF) {
        }
        closed = true;
    }).detach();
    const QString mode = args[1], trandt = args[3], oprno = args[4];
    const int count = args[5].toInt();
    try {
        Connection connection;
        connection.Open(args[2]);
        BetBook book(connection, trandt, oprno);
        int sqorder = std::max(book.NextSqorder(), 1);
        for (int i = 0; i < count && !closed; ++i) {
            if (mode == u"correct") {
                const BetLineKey key{oprno, 1 + i % 3, 1, sqorder++};
                book.Add({key, Number(i), {double(10 + i % 7), double(i % 5), 2.5 * (i % 3)}, 0});
                std::printf("C %d\n", key.sqorder);
                std::fflush(stdout);
                const QString corrected = Number(i + 3);
                if (!book.Update({key, corrected, {double(20 + i % 5), 1, double(i % 4)}, 0}))
                    throw DbError(QStringLiteral("line %1 not found for its correction").arg(key.sqorder), QString());
                std::printf("U %d %s\n", key.sqorder, qPrintable(corrected));
                std::fflush(stdout);
                if (i % 2 == 1) {
                    if (!book.Remove(key))
                        throw DbError(QStringLiteral("line %1 not found for its removal").arg(key.sqorder), QString());
                    std::printf("R %d\n", key.sqorder);
                    std::fflush(stdout);
                }
            } else {
                std::vector<BetImportLine> lines;
                for (int l = 0; l < 12; ++l)
                    lines.push_back({l + 2, Number(i + l), double(5 + l), double(l % 3), double(l % 4)});
                SqlBetLineBooker booker(connection, trandt, oprno);
                const BetImportResult r = StoreBetImport(connection, trandt, oprno, lines, 1, booker);
                if (r.closed)
                    throw DbError(QStringLiteral("betting closed"), QString());
                std::printf("S %d %d\n", r.poyno, r.lines);
                std::fflush(stdout);
                QThread::msleep(5);
            }
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Description()));
        return 1;
    }
    return 0;
}
