#include "betting/BetTransfer.h"

#include "betting/BetBook.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "core/Digit.h"
#include "core/SumTranRebuild.h"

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
    struct Line {
        int cusno, sqorder, flag, poyno;
        QString digit;
        double amnt1, amnt2, amnt3;
    };
    TransactionScope localTx(local);
    std::vector<Line> lines;
    {
        Recordset rs;
        rs.Open(QStringLiteral("Select trandt,oprno,cusno,digit,amnt1,amnt2,amnt3,flag,poyno,sqorder From trans "
                               "where trandt = %1 and oprno = ? order by sqorder")
                    .arg(localTrandt),
                {oprno}, &local);
        for (; !rs.IsEOF(); rs.MoveNext())
            lines.push_back({GetFieldLong(rs, 2), GetFieldLong(rs, 9), GetFieldLong(rs, 7), GetFieldLong(rs, 8),
                             GetFieldString(rs, 3), GetFieldDouble(rs, 4), GetFieldDouble(rs, 5),
                             GetFieldDouble(rs, 6)});
    }
    if (lines.empty())
        return 0;
    {
        TransactionScope tx(master);
        int next = 1;
        {
            Recordset rs;
            rs.Open(QStringLiteral("Select max(sqorder) From trans where trandt = %1 and oprno = ?").arg(masterTrandt),
                    {oprno}, &master);
            if (!rs.IsEOF())
                next = rs.Field(0).value.toInt() + 1;
        }
        Statement insert(
            master, QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                                   "Values(%1,?,?,?,?,?,?,?,?,?)")
                        .arg(masterTrandt));
        for (const Line& l : lines)
            insert.Execute({oprno, l.cusno, next++, l.digit, l.amnt1, l.amnt2, l.amnt3, l.flag, l.poyno});
        tx.Commit();
    }
    // Only what went: a line booked here meanwhile stays for the next transfer.
    Statement remove(local, QStringLiteral("delete from trans where trandt = %1 and oprno = ? and sqorder = ? and "
                                           "cusno = ? and poyno = ?")
                                .arg(localTrandt));
    for (const Line& l : lines)
        remove.Execute({oprno, l.sqorder, l.cusno, l.poyno});
    localTx.Commit();
    return int(lines.size());
}

int RebookTotalsFromLines(Connection& connection, const QString& trandt)
{
    struct Sum {
        QString digit;
        double u, l, t;
    };
    std::vector<Sum> sums;
    RunInTransaction(
        connection,
        [&] {
            sums.clear();
            {
                Recordset rs;
                rs.Open(QStringLiteral(
                            "SELECT DIGIT,SUM(AMNT1),SUM(AMNT2),SUM(AMNT3) FROM TRANS WHERE TRANDT=%1 GROUP BY DIGIT")
                            .arg(trandt),
                        &connection);
                for (; !rs.IsEOF(); rs.MoveNext())
                    sums.push_back(
                        {GetFieldString(rs, 0), GetFieldFloat(rs, 1), GetFieldFloat(rs, 2), GetFieldFloat(rs, 3)});
            }
            if (sums.empty())
                return;
            connection.Execute(QStringLiteral("DELETE FROM SUMTRAN WHERE TRANDT=%1").arg(trandt));
            BetBook totals(connection, trandt, QString());
            for (const Sum& s : sums)
                totals.BookTotals(s.digit, {s.u, s.l, s.t});
        },
        ConflictRetry(), DrawTotalsTables());
    return int(sums.size());
}
