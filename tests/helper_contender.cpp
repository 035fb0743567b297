// Another computer of the office that books the same numbers as the
// others, through the real bookkeeping, until its standard input is closed
// (or it has done <count> rounds):
//   correct: enters a line ("C <sqorder>"), corrects it to another number
//            ("U <sqorder> <digit>") and removes every other one ("R <sqorder>");
//   import:  imports a slip of twelve lines ("S <poyno> <lines>");
//   share:   works on every line of the draw, whoever entered it, beside
//            other computers doing the same: corrects one ("U"), removes
//            one ("R") or a whole slip ("K <lines>"), and puts lines back as
//            its own while the draw holds fewer than <lines>
//            ("P"); a line another computer removed first is "G" (gone);
//   remove-held, correct-held: removes the line <cusno> <poyno> <sqorder>
//            of <oprno>, or adds 5 to its upper amount, in a transaction it
//            keeps open <ms> after printing "HELD", then commits and prints
//            "DONE".
// Each is printed once committed. A refusal is printed on standard error
// and ends the program with 1: the operator would have had to do it again.
//
//   helper_contender correct|import <connection string> <draw-date literal> <oprno> <count>
//   helper_contender share <connection string> <draw-date literal> <oprno> <count> <lines>
//   helper_contender remove-held|correct-held <connection string> <draw-date literal> <oprno> <cusno>
//                    <poyno> <sqorder> <ms>
#include "betting/BetBook.h"
#include "betting/BetLineBooker.h"
#include "core/DataAccess.h"
#include "reports/BetImport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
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

// Amounts in satang, as an operator may type them.
double Amount(QRandomGenerator& random, int most)
{
    return double(random.bounded(most * 4)) / 4 + 1;
}

// Corrections, removals and put-backs on the lines every computer shares.
void Share(Connection& connection, const QString& trandt, const QString& oprno, int count, int lines,
           const std::atomic<bool>& closed)
{
    BetBook book(connection, trandt, oprno);
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    int sqorder = std::max(book.NextSqorder(), 1);
    const auto say = [](const QString& what) {
        std::printf("%s\n", qPrintable(what));
        std::fflush(stdout);
    };
    for (int i = 0; i < count && !closed; ++i) {
        std::vector<BetLineKey> keys;
        {
            Recordset rs;
            rs.Open(QStringLiteral("select oprno,cusno,poyno,sqorder from trans where trandt=%1").arg(trandt),
                    &connection);
            for (; !rs.IsEOF(); rs.MoveNext())
                keys.push_back(
                    {GetFieldString(rs, 0).trimmed(), GetFieldLong(rs, 1), GetFieldLong(rs, 2), GetFieldLong(rs, 3)});
        }
        if (int(keys.size()) < lines) {
            const BetLineKey key{oprno, 1 + random.bounded(2), 1 + random.bounded(2), sqorder++};
            book.Add({key, Number(random.bounded(8)), {Amount(random, 40), Amount(random, 10), Amount(random, 20)}, 0});
            say(QStringLiteral("P %1").arg(key.sqorder));
            continue;
        }
        const BetLineKey& key = keys[size_t(random.bounded(int(keys.size())))];
        const QString line = QStringLiteral("%1/%2").arg(key.oprno).arg(key.sqorder);
        const int what = random.bounded(10);
        if (what < 5) {
            const bool stored = book.Update(
                {key, Number(random.bounded(8)), {Amount(random, 40), Amount(random, 10), Amount(random, 20)}, 0});
            say((stored ? QStringLiteral("U ") : QStringLiteral("G ")) + line);
        } else if (what < 9) {
            say((book.Remove(key) ? QStringLiteral("R ") : QStringLiteral("G ")) + line);
        } else {
            say(QStringLiteral("K %1").arg(book.RemoveSlip(key.cusno, key.poyno)));
        }
    }
}

// Another computer's removal or correction of one line, kept uncommitted
// for a while.
void ChangeHeld(Connection& connection, const QString& trandt, const BetLineKey& key, bool remove, unsigned long holdMs)
{
    BetBook book(connection, trandt, key.oprno);
    TransactionScope tx(connection);
    const std::optional<BetLine> line = book.Find(key);
    if (!line)
        throw DbError(QStringLiteral("line %1 not found").arg(key.sqorder), QString());
    const QString where =
        QStringLiteral(" where trandt=%1 and oprno=? and cusno=? and poyno=? and sqorder=?").arg(trandt);
    const QVariantList params{key.oprno, key.cusno, key.poyno, key.sqorder};
    if (remove) {
        connection.Execute(QStringLiteral("delete from trans") + where, params);
        book.BookTotals(line->digit, {-line->amounts.upper, -line->amounts.lower, -line->amounts.tod}, true);
    } else {
        connection.Execute(QStringLiteral("update trans set amnt1=amnt1+5") + where, params);
        book.BookTotals(line->digit, {5, 0, 0});
    }
    std::printf("HELD\n");
    std::fflush(stdout);
    QThread::msleep(holdMs);
    tx.Commit();
    std::printf("DONE\n");
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(
            stderr,
            "usage: helper_contender correct|import|share|remove-held|correct-held connection literal oprno ...\n");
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
        if (mode == u"share") {
            Share(connection, trandt, oprno, count, args.value(6).toInt(), closed);
            return 0;
        }
        if (mode.endsWith(u"-held")) {
            ChangeHeld(connection, trandt, {oprno, args.value(5).toInt(), args.value(6).toInt(), args.value(7).toInt()},
                       mode == u"remove-held", args.value(8).toULong());
            return 0;
        }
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
