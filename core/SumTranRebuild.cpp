#include "core/SumTranRebuild.h"

#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/FirstValue.h"

namespace {

// Server databases made before calc_sumtran keep their own procedures until
// their script is applied again.
bool HasCalcSumTran(Connection& connection)
{
    return ReadFirstValue(connection,
                          QStringLiteral("select count(*) from rdb$procedures "
                                         "where rdb$procedure_name = 'CALC_SUMTRAN'"),
                          0, [](Recordset& rs) { return GetFieldLong(rs, 0); })
           > 0;
}

}  // namespace

TableReservation DrawTotalsTables()
{
    return {{QStringLiteral("trans")}, {QStringLiteral("cuttrans"), QStringLiteral("sumtran")}};
}

void RecountDrawTotals(Connection& connection, int dbKind, const QString& trandt)
{
    RunInTransaction(
        connection,
        [&] {
            if (dbKind == DbSqlServer) {
                connection.Execute(
                    QStringLiteral("update st set st.uamnt=t.uamnt,st.lamnt=t.lamnt,st.tamnt=t.tamnt,"
                                   "st.cuamnt=t.cuamnt,st.clamnt=t.clamnt,st.ctamnt=t.ctamnt from sumtran st "
                                   "inner join t on st.trandt=t.trandt and st.digit=t.digit where st.trandt=%1")
                        .arg(trandt));
            } else if (dbKind == DbFirebird && HasCalcSumTran(connection)) {
                // Zeroes and books each row in one write, and only when it changes.
                connection.Execute(QStringLiteral("execute procedure calc_sumtran %1").arg(trandt));
            } else {
                // A server database made by an older script may carry a calc_sum
                // that only adds: its totals are zeroed first. The file database's
                // own calc_sum zeroes them itself, in the same pass as it books them.
                if (dbKind != DbAccess)
                    connection.Execute(
                        QStringLiteral("UPDATE SUMTRAN SET UAMNT=0,LAMNT=0,TAMNT=0,CUAMNT=0,CLAMNT=0,CTAMNT=0 "
                                       "WHERE TRANDT=%1")
                            .arg(trandt));
                // The file database runs the procedure through the data layer with
                // the same sums as the server's own.
                connection.Execute(QStringLiteral("execute procedure calc_sum %1").arg(trandt));
            }
        },
        ConflictRetry(), DrawTotalsTables());
}
