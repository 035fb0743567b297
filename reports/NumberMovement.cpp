/*
 * Reads the sumtran totals of one draw into NumberMovement, one table per number length indexed by
 * the number's value. It also lists the five numbers with the highest amount of one kind. Each
 * function runs a single forward-only query and closes it before returning.
 */
#include "reports/NumberMovement.h"

#include "core/DataAccess.h"

NumberMovement::NumberMovement()
{
    // One slot for each value a number of that length can take (0-9, 00-99, 000-999), all zeroed,
    // so numbers without rows read as 0.
    groups[0].resize(10);
    groups[1].resize(100);
    groups[2].resize(1000);
    for (auto& g : groups)
        for (auto& v : g)
            v = {0, 0, 0};
}

NumberMovement ReadNumberMovement(Connection& connection, const QString& trandt)
{
    NumberMovement m;
    Recordset rs;
    rs.Open(QStringLiteral("select digit,uamnt,lamnt,tamnt from sumtran where trandt=%1 order by len(digit),digit")
                .arg(trandt),
            &connection, CursorType::ForwardOnly);
    while (!rs.IsEOF()) {
        // The number's own value places it, whatever rows are missing.
        const QString digit = GetFieldString(rs, 0);
        bool ok = false;
        const int number = digit.toInt(&ok);
        const int length = int(digit.size());
        // For example "07" has length 2 and value 7, and lands in groups[1][7]. Numbers that do
        // not parse or do not fit are skipped.
        if (ok && length >= 1 && length <= 3 && number >= 0 && number < int(m.groups[length - 1].size())) {
            auto& v = m.groups[length - 1][number];
            for (int k = 0; k < 3; ++k) {
                v[k] = GetFieldLong(rs, 1 + k);
                // Maxima start at 0, so a group with no positive amount keeps 0.
                m.maxima[length - 1] = std::max(m.maxima[length - 1], v[k]);
            }
        }
        rs.MoveNext();
    }
    rs.Close();
    return m;
}

QList<QPair<QString, QString>> TopFive(Connection& connection, const QString& trandt, int length, int kind)
{
    static const char* const kColumns[3] = {"uamnt", "lamnt", "tamnt"};
    const QString column = QLatin1String(kColumns[kind]);
    QList<QPair<QString, QString>> top;
    Recordset rs;
    rs.Open(QStringLiteral("select digit,%1 from sumtran where trandt=%2 and len(digit)=%3 order by %1 desc")
                .arg(column, trandt)
                .arg(length),
            &connection, CursorType::ForwardOnly);
    // Stops after five records; fewer come back when the draw has fewer numbers of that length.
    while (!rs.IsEOF() && top.size() < 5) {
        // The amount as a whole number without separators, rounded to the
        // nearest (the chart's points round up).
        top.append({GetFieldString(rs, 0), GetFieldString(rs, 1)});
        rs.MoveNext();
    }
    rs.Close();
    return top;
}
