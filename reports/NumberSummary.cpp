/*
 * Builds and runs the number summary statement of a draw and turns each record into thirteen
 * display texts. NumberSummarySql picks the filter and order, and NumberSummaryRows runs it and
 * passes each record to NumberSummaryRow. NumberSummaryRow adds the keep limits and the excess for
 * the number's length.
 */
#include "reports/NumberSummary.h"

#include "core/DataAccess.h"
#include "core/Dialect.h"

namespace {
// "-" for no excess, the money text otherwise.
QString Excess(int total, int limit)
{
    // Example: a total of 1500 over a limit of 1000 shows 500; a total of 800 shows "-".
    const int excess = std::max(0, total - limit);
    return excess == 0 ? QStringLiteral("-") : FormatMoney(excess);
}
}  // namespace

QString NumberSummarySql(const QString& trandt, int length, int sort)
{
    QString prefix;
    switch (sort) {
    case 0:
        prefix = QStringLiteral("(uamnt+lamnt+tamnt) desc,");
        break;
    case 1:
        prefix = QStringLiteral("uamnt desc,");
        break;
    case 2:
        prefix = QStringLiteral("lamnt desc,");
        break;
    case 3:
        prefix = QStringLiteral("tamnt desc,");
        break;
    // Any other sort, such as -1, leaves the prefix empty, so rows are ordered by length and
    // number only. Numbers whose three totals add up to 0 are never fetched.
    default:
        break;
    }
    if (length != 0)
        return QStringLiteral(
                   "Select digit, uamnt,lamnt,tamnt, cuamnt,clamnt,ctamnt From sumtran Where trandt=%1 and "
                   "len(digit)=%2  and (uamnt+lamnt+tamnt) > 0 Order by %3 len(digit) asc,digit asc")
            .arg(trandt)
            .arg(length)
            .arg(prefix);
    return QStringLiteral(
               "Select digit, uamnt,lamnt,tamnt, cuamnt,clamnt,ctamnt From sumtran Where trandt=%1 and "
               "(uamnt+lamnt+tamnt) > 0 Order by %2 len(digit) asc,digit asc")
        .arg(trandt, prefix);
}

QStringList NumberSummaryRow(const QString& digit, const int v[6], const KeepLimits& k)
{
    // Thirteen empty texts: 0 number, 1-3 totals, 4-6 limits, 7-9 excess, 10-12 laid-off amounts.
    // Numbers of any other length keep 4 to 9 empty.
    QStringList row(13);
    row[0] = digit;
    for (int i = 0; i < 3; ++i) {
        row[1 + i] = FormatMoney(v[i]);
        row[10 + i] = FormatMoney(v[3 + i]);
    }
    // Limits of the number's kind; running numbers have no tod.
    int limit[3] = {0, 0, 0};
    int kinds = 0;
    if (digit.size() == 1) {
        // Running numbers take KeepKind indexes 6 and 7, two-digit ones 3 to 5, and three-digit
        // ones 0 to 2.
        limit[0] = k[6];
        limit[1] = k[7];
        kinds = 2;
    } else if (digit.size() == 2) {
        limit[0] = k[3];
        limit[1] = k[4];
        limit[2] = k[5];
        kinds = 3;
    } else if (digit.size() == 3) {
        limit[0] = k[0];
        limit[1] = k[1];
        limit[2] = k[2];
        kinds = 3;
    }
    if (kinds > 0) {
        for (int i = 0; i < 3; ++i) {
            if (i < kinds) {
                row[4 + i] = FormatMoney(limit[i]);
                row[7 + i] = Excess(v[i], limit[i]);
            } else {
                row[4 + i] = QStringLiteral("-");
                row[7 + i] = QStringLiteral("-");
            }
        }
    }
    return row;
}

QList<QStringList> NumberSummaryRows(Connection& connection, const QString& sql, const KeepLimits& k)
{
    QList<QStringList> rows;
    Recordset rs;
    rs.Open(sql, &connection, CursorType::ForwardOnly);
    while (!rs.IsEOF()) {
        const QString digit = GetFieldString(rs, 0);
        int v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = GetFieldLong(rs, 1 + i);
        rows.append(NumberSummaryRow(digit, v, k));
        rs.MoveNext();
    }
    rs.Close();
    return rows;
}
