#include "betting/BetTransfer.h"

#include "betting/BetBook.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/Digit.h"
#include "core/NumberTotalsBook.h"
#include "core/RowBatch.h"
#include "core/SumTranRebuild.h"

#include <QMap>
#include <algorithm>
#include <vector>

namespace {
// "host:path" of a Firebird data source with the local host names made one.
QString NormalDataSource(const ConnectionFields& f)
{
    QString source = f.DataSource().trimmed();
    QString host;
    const int colon = source.indexOf(u':');
    // "C:\..." is a Windows path, not a host.
    if (colon > 1) {
        host = source.left(colon).toLower();
        source = source.mid(colon + 1);
    }
    if (host.isEmpty() || host == u"localhost" || host == u"127.0.0.1" || host == u"::1")
        host = QStringLiteral("localhost");
    return host + u':' + source.toLower();
}
}  // namespace

bool SameDatabase(const QString& a, const QString& b)
{
    const ConnectionFields fa(a), fb(b);
    if (fa.Provider().section(u'.', 0, 0).compare(fb.Provider().section(u'.', 0, 0), Qt::CaseInsensitive) != 0)
        return false;
    return NormalDataSource(fa) == NormalDataSource(fb);
}

int SendToMaster(Connection& master, const QString& masterTrandt, Connection& local, const QString& localTrandt,
                 const QString& oprno)
{
    int sent = 0;
    // The lines read are kept from another computer's correction or
    // removal until they are deleted here, so what reaches the master is
    // what leaves. They leave the local totals before the master commits:
    // a try that meets another computer's totals on either side is run
    // again from the start, and once the master has committed nothing is
    // left here that could meet one.
    RunInTransaction(
        local,
        [&] {
            sent = 0;
            BetBook here(local, localTrandt, oprno);
            const std::vector<BetLine> lines = here.LockLinesOfComputer();
            if (lines.empty())
                return;
            // Only what is sent: a line booked here meanwhile stays for the next transfer.
            here.RemoveLockedLines(lines);

            TransactionScope tx(master, {}, BetBook::kLockWaitMs);
            BetBook there(master, masterTrandt, oprno);
            int next = std::max(there.NextSqorder(), 1);
            Statement insert(master,
                             QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,"
                                            "flag,poyno) Values(%1,?,?,?,?,?,?,?,?,?)")
                                 .arg(masterTrandt));
            // The master's totals grow by the lines' amounts as they are
            // stored there, a sum per number booked once.
            QMap<QString, BetAmounts> totals;
            for (const BetLine& l : lines) {
                insert.Execute({oprno, l.key.cusno, next++, l.digit, l.amounts.upper, l.amounts.lower, l.amounts.tod,
                                l.flag, l.key.poyno});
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

int RebookTotalsFromLines(Connection& connection, const QString& trandt)
{
    int numbers = 0;
    RunInTransaction(
        connection,
        [&] {
            // The file database reads the lines in one pass of the table
            // (rebook_sumtran), to the same totals.
            if (connection.Kind() == DbAccess) {
                numbers = connection.Execute(QStringLiteral("execute procedure rebook_sumtran %1").arg(trandt));
                return;
            }
            numbers = 0;
            // The rows are worked out here and written all at once: a
            // statement per number kept every other machine's entry waiting
            // for a minute on a large draw. Each lands as booking the sums
            // number by number left it, to the last bit: read in single
            // precision, added to a row already booked or else its first
            // value, rows made in the order first booked.
            NumberTotalsBook<QString> book;
            {
                Recordset rs;
                rs.Open(QStringLiteral(
                            "SELECT DIGIT,SUM(AMNT1),SUM(AMNT2),SUM(AMNT3) FROM TRANS WHERE TRANDT=%1 GROUP BY DIGIT")
                            .arg(trandt),
                        &connection);
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    const QString digit = GetFieldString(rs, 0);
                    const double upper = GetFieldFloat(rs, 1), lower = GetFieldFloat(rs, 2), tod = GetFieldFloat(rs, 3);
                    book.Book(digit, BetBook::TodKey(digit), upper, lower, tod);
                    ++numbers;
                }
            }
            if (numbers == 0)
                return;
            connection.Execute(QStringLiteral("DELETE FROM SUMTRAN WHERE TRANDT=%1").arg(trandt));
            RowBatch insert(connection, QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt,tamnt)"),
                            QStringLiteral("%1,CAST(? AS VARCHAR(5)),CAST(? AS DOUBLE PRECISION),"
                                           "CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION)")
                                .arg(trandt));
            for (const auto& r : book.Rows())
                insert.Add({r.digit, r.upper, r.lower, r.tod});
            insert.Flush();
        },
        ConflictRetry(), DrawTotalsTables());
    return numbers;
}
