#include "reports/FrontThree.h"

#include "core/Dialect.h"
#include "core/FirstValue.h"

#include <QRegularExpression>
#include <cmath>

std::optional<quint32> ParseKeptAmount(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = t.toULongLong(&ok);
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(value);
}

FrontThreeQuery FrontThreeStatements(const QString& trandt, int dbKind, quint32 keepUpper, quint32 keepTod)
{
    FrontThreeQuery q;
    q.reportName = QStringLiteral("REP11");
    const QVariant u = qlonglong(keepUpper), t = qlonglong(keepTod);
    if (dbKind == DbSqlServer) {
        q.main = QStringLiteral(
                     "SELECT CASE WHEN (SUM(AMNT1) - ?) > 0 THEN (SUM(AMNT1) - ?) ELSE 0 END SUMUAMNT,CASE WHEN "
                     "(SUM(AMNT3) - ?) > 0 THEN (SUM(AMNT3) - ?) ELSE 0 END SUMTAMNT FROM  TRANS WHERE FLAG=1 AND "
                     "LEN(DIGIT)=3 AND TRANDT = %1 GROUP BY TRANDT,FLAG,LEN(DIGIT)")
                     .arg(trandt);
        q.detail = QStringLiteral(
                       "SELECT DIGIT,CASE WHEN (SUM(AMNT1) - ?) > 0 THEN (SUM(AMNT1) - ?) ELSE 0 END UAMNT,CASE WHEN "
                       "(SUM(AMNT3) - ?) > 0 THEN (SUM(AMNT3) - ?) ELSE 0 END TAMNT FROM  TRANS WHERE FLAG=1 AND "
                       "LEN(DIGIT)=3 AND TRANDT = %1 GROUP BY DIGIT,TRANDT,FLAG,LEN(DIGIT)")
                       .arg(trandt);
        q.mainParams = q.detailParams = {u, u, t, t};
    } else {
        q.main = QStringLiteral("SELECT SUM(UAMNT) SUMUAMNT,SUM(TAMNT) SUMTAMNT FROM PLCUT(%1,?,?)").arg(trandt);
        q.detail = QStringLiteral("SELECT DIGIT,UAMNT,TAMNT FROM PLCUT(%1,?,?) ORDER BY DIGIT").arg(trandt);
        q.mainParams = q.detailParams = {u, t};
    }
    return q;
}

FrontThreeTotals ReadFrontThreeTotals(Connection& connection, const QString& trandt)
{
    // Read in single precision, as the figures always were.
    const auto sum = [&connection, &trandt](const char* column) {
        return ReadFirstValue(
            connection,
            QStringLiteral("SELECT SUM(%1) FROM TRANS WHERE TRANDT=%2 AND FLAG=1 GROUP BY TRANDT,FLAG")
                .arg(QLatin1String(column), trandt),
            0.0, [](Recordset& rs) { return double(GetFieldFloat(rs, 0)); });
    };
    FrontThreeTotals totals;
    totals.upper = std::trunc(sum("AMNT1"));
    totals.tod = std::trunc(sum("AMNT3"));
    return totals;
}
