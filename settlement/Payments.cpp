#include "settlement/Payments.h"

#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/FirstValue.h"

#include <cmath>

namespace {

// Sums of money read in full precision: narrowed to single precision a
// large amount owed would show a cent off and its exact payment be refused.
double Scalar(Connection& connection, const QString& sql)
{
    Recordset rs;
    rs.Open(sql, &connection);
    const double value = rs.IsEOF() ? 0.0 : GetFieldDouble(rs, 0);
    rs.Close();
    return value;
}

}  // namespace

PartyKind PartyKindOf(PaymentSide side)
{
    return side == PaymentSide::Receipts ? PartyKind::Customer : PartyKind::Supplier;
}

int PaymentKey(PaymentSide side, int party)
{
    return PartyPaymentNumber(PartyKindOf(side), party);
}

QDate LatestDrawOf(Connection& connection, PaymentSide side, int party)
{
    const QString sql = side == PaymentSide::Receipts
                            ? QStringLiteral("SELECT MAX(TRANDT) FROM TRANS WHERE CUSNO=%1").arg(party)
                            : QStringLiteral("SELECT MAX(TRANDT) FROM CUTTRANS WHERE SUPNO=%1").arg(party);
    return ReadFirstValue<QDate>(connection, sql, QDate(),
                                 [](Recordset& rs) { return FieldDateTime(rs.Field(0)).date(); });
}

bool Outstanding::Settled() const
{
    return std::llround(Remaining() * 100.0) == 0;
}

Outstanding ComputeOutstanding(Connection& connection, PaymentSide side, int party, const QDate& draw, int rateSet)
{
    const QString d = FormatDateLiteral(draw, connection.Kind());
    Outstanding o;
    if (side == PaymentSide::Receipts) {
        o.due = Scalar(connection,
                       QStringLiteral("SELECT SUM(TRANS.AMNT1 * CUSTOMER.GTWU%1)+SUM(TRANS.AMNT2 * CUSTOMER.GTWL%1)"
                                      "+SUM(TRANS.AMNT3) FROM CUSTOMER,TRANS WHERE TRANDT=%2 AND LEN(TRANS.DIGIT)=2 "
                                      "AND CUSTOMER.CUSNO=%3 AND CUSTOMER.CUSNO=TRANS.CUSNO "
                                      "GROUP BY TRANS.TRANDT,LEN(TRANS.DIGIT),CUSTOMER.CUSNO")
                           .arg(rateSet)
                           .arg(d)
                           .arg(party));
        o.due += Scalar(connection, QStringLiteral("SELECT SUM(AMNT1)+SUM(AMNT2)+SUM(AMNT3) FROM TRANS "
                                                   "WHERE TRANDT=%1 AND CUSNO=%2 AND LEN(DIGIT)<>2")
                                        .arg(d)
                                        .arg(party));
    } else {
        o.due = Scalar(connection, QStringLiteral("SELECT SUM(CUTTRANS.UAMNT)+SUM(CUTTRANS.LAMNT)+SUM(CUTTRANS.TAMNT) "
                                                  "FROM CUTTRANS WHERE TRANDT=%1 AND SUPNO=%2 GROUP BY TRANDT,SUPNO")
                                       .arg(d)
                                       .arg(party));
    }
    o.paid = Scalar(connection, QStringLiteral("SELECT SUM(AMNT) FROM CUSTPAY WHERE TRANSDT=%1 AND CUSNO=%2 "
                                               "GROUP BY TRANSDT,CUSNO")
                                    .arg(d)
                                    .arg(PaymentKey(side, party)));
    return o;
}

PaymentWrite RecordPayment(Connection& connection, PaymentSide side, int party, const QDate& draw, const QDate& paid,
                           double amount, double due, const QString& person)
{
    const QString d = FormatDateLiteral(draw, connection.Kind());
    const QString q = FormatDateLiteral(paid, connection.Kind());
    const int key = PaymentKey(side, party);
    const QString where = QStringLiteral(" WHERE TRANSDT=%1 AND CUSNO=%2 AND PAYDT=%3").arg(d).arg(key).arg(q);
    const double n = Scalar(connection, QStringLiteral("SELECT Count(*) FROM CUSTPAY") + where);
    const QVariant money = QString::asprintf("%0.2f", amount).toDouble();
    const QVariant dueMoney = QString::asprintf("%0.2f", due).toDouble();
    if (n > 0 && amount == 0) {
        connection.Execute(QStringLiteral("DELETE FROM CUSTPAY") + where);
        return PaymentWrite::Deleted;
    }
    if (n > 0) {
        connection.Execute(QStringLiteral("UPDATE CUSTPAY SET AMNT=?,PAYAMNT=?,RCVPERSON=?") + where,
                           {money, dueMoney, person});
        return PaymentWrite::Updated;
    }
    connection.Execute(QStringLiteral("INSERT INTO CUSTPAY(TRANSDT,CUSNO,PAYDT,PAYAMNT,AMNT,RCVPERSON) "
                                      "VALUES( %1,%2,%3,?,?,?)")
                           .arg(d)
                           .arg(key)
                           .arg(q),
                       {dueMoney, money, person});
    return PaymentWrite::Inserted;
}
