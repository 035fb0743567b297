// The transfer of this computer's lines of a draw from its local Firebird
// database to the master (ส่งข้อมูลไปเครื่องแม่), on a Firebird master and on
// a file-database master, against the transfer as it was before the
// master kept its record of the lines it holds (the same statements
// without the record, below): what the record adds is the cost measured.
// Every run starts from the same state: the lines here with their totals,
// none of them on the master. The local database is Firebird, as the
// program's own local database is.
//
//   bench_transfer [lines] [sqlite|firebird|both] [pairs]
#include "bench/support/BenchPairs.h"

#include "betting/BetBook.h"
#include "betting/BetTransfer.h"
#include "core/DataAccess.h"
#include "core/RowBatch.h"

#include <QMap>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// The transfer without the master's record: the lines locked and deleted
// here, stored on the master with their totals, the master committed and
// then this side.
int TransferWithoutRecord(Connection& master, const QString& masterTrandt, Connection& local,
                          const QString& localTrandt, const QString& oprno)
{
    int sent = 0;
    RunInTransaction(
        local,
        [&] {
            BetBook here(local, localTrandt, oprno);
            const std::vector<BetLine> lines = here.LockLinesOfComputer();
            if (lines.empty())
                return;
            here.RemoveLockedLines(lines);
            TransactionScope tx(master, {}, BetBook::kLockWaitMs);
            BetBook there(master, masterTrandt, oprno);
            int next = std::max(there.NextSqorder(), 1);
            Statement insert(master, QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,"
                                                    "amnt3,flag,poyno) Values(%1,?,?,?,?,?,?,?,?,?)")
                                         .arg(masterTrandt));
            QMap<QString, BetAmounts> totals;
            for (const BetLine& l : lines) {
                insert.Execute({oprno, l.key.cusno, next++, l.digit, l.amounts.upper, l.amounts.lower,
                                l.amounts.tod, l.flag, l.key.poyno});
                BetAmounts& sum = totals[l.digit];
                sum.upper += l.amounts.upper;
                sum.lower += l.amounts.lower;
                sum.tod += l.amounts.tod;
            }
            there.BookTotals(totals);
            tx.Commit();
            sent = int(lines.size());
        },
        BetBook::Retry());
    return sent;
}

// `lines` lines of PC1 here with their totals; the master without lines,
// with the zero totals of every number up to three digits that the logon
// books, so the lines' totals are updates there as on a working day.
void Reset(Connection& master, const QString& masterTrandt, Connection& local, const QString& localTrandt,
           int lines)
{
    RunInTransaction(master, [&] {
        master.Execute(QStringLiteral("delete from trans where trandt=%1").arg(masterTrandt));
        master.Execute(QStringLiteral("delete from sumtran where trandt=%1").arg(masterTrandt));
        master.Execute(QStringLiteral("delete from senttrans where trandt=%1").arg(masterTrandt));
        master.Execute(
            QStringLiteral("insert into sumtran(trandt,digit) select %1, digit from presum").arg(masterTrandt));
    });
    RunInTransaction(local, [&] {
        local.Execute(QStringLiteral("delete from trans where trandt=%1").arg(localTrandt));
        local.Execute(QStringLiteral("delete from sumtran where trandt=%1").arg(localTrandt));
        RowBatch insert(local, QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,"
                                              "flag,poyno)"),
                        QStringLiteral("%1,CAST(? AS VARCHAR(64)),CAST(? AS INTEGER),CAST(? AS INTEGER),"
                                       "CAST(? AS VARCHAR(5)),CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION),"
                                       "CAST(? AS DOUBLE PRECISION),CAST(? AS INTEGER),CAST(? AS INTEGER)")
                            .arg(localTrandt));
        // Numbers of one to three digits, as a day's slips have them.
        for (int i = 0; i < lines; ++i) {
            const int length = 1 + i % 3;
            const QString digit = QString::number((i * 7919) % 1000).rightJustified(3, u'0').right(length);
            insert.Add({QStringLiteral("PC1"), 1 + i % 50, i + 1, digit, double(10 + i % 90), double(i % 7),
                        double(i % 5), 0, 1 + i % 40});
        }
        insert.Flush();
    });
    RebookTotalsFromLines(local, localTrandt);
}

void Bench(TestDb::Engine engine, int lines, int pairs)
{
    auto masterDb = TestDb::Create(engine);
    auto localDb = TestDb::Create(TestDb::Firebird);
    const QString masterTrandt = FormatDateLiteral(bench::kDrawDate, masterDb->Kind());
    const QString localTrandt = FormatDateLiteral(bench::kDrawDate, DbFirebird);
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    const auto sentAll = [&](int sent) {
        if (sent != lines)
            throw std::runtime_error("a transfer sent " + std::to_string(sent) + " of " + std::to_string(lines));
    };
    const bench::Ratio r = bench::Pairs(
        pairs, [&] { sentAll(SendToMaster(master, masterTrandt, local, localTrandt, QStringLiteral("PC1")).sent); },
        [&] { sentAll(TransferWithoutRecord(master, masterTrandt, local, localTrandt, QStringLiteral("PC1"))); },
        [&] { Reset(master, masterTrandt, local, localTrandt, lines); });
    bench::Report(QStringLiteral("transfer %1 lines to a %2 master")
                      .arg(lines)
                      .arg(engine == TestDb::Sqlite ? QStringLiteral("file") : QStringLiteral("firebird")),
                  r, 1.10);
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Bench);
}
