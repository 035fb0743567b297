/*
 * Builds the grid of NumberGrid.h for one draw from the two- and three-digit rows of sumtran.
 * Every row label is set first. Each record is then placed by its last two digits and its length,
 * and Heading gives the matching column titles.
 */
#include "reports/NumberGrid.h"

#include "core/DataAccess.h"
#include "core/Dialect.h"

namespace {
// An upper amount as money text, satang included ("250.50"); a NULL
// amount reads as an empty text.
QString AmountText(Recordset& rs, int column)
{
    const FieldValue f = rs.Field(column);
    if (f.IsNull())
        return QString();
    // A text column is shown as stored, without money formatting.
    if (f.type == FieldType::Text)
        return f.value.toString();
    return FormatMoneyToSatang(GetFieldDouble(rs, column));
}
}  // namespace

QString NumberGrid::Heading(int column)
{
    if (column == 0)
        return QStringLiteral("สองตัว");
    if (column == 1)
        return QStringLiteral("จำนวนเงิน");
    // Columns 2 to 11 carry the hundreds digit, column - 2, in their heading.
    return QStringLiteral("%1??").arg(column - 2);
}

NumberGrid ReadNumberGrid(Connection& connection, const QString& trandt)
{
    NumberGrid grid;
    for (int r = 0; r < NumberGrid::kRows; ++r)
        grid.cells[r][0] = QString::asprintf("%02d", r);
    Recordset rs;
    rs.Open(QStringLiteral("SELECT LEN(DIGIT),DIGIT,UAMNT FROM SUMTRAN WHERE TRANDT=%1 AND (LEN(DIGIT)>1) AND "
                           "(LEN(DIGIT)<4) ORDER BY LEN(DIGIT),DIGIT")
                .arg(trandt),
            &connection, CursorType::ForwardOnly);
    while (!rs.IsEOF()) {
        const QString digit = GetFieldString(rs, 1);
        const int length = GetFieldLong(rs, 0);
        bool ok = false;
        const int row = digit.right(2).toInt(&ok);
        // For example "45" goes to row 45, column 1, and "123" to row 23, column 3. An amount of
        // "0" leaves the cell empty.
        const int column = length == 2 ? 1 : digit.left(1).toInt() + 2;
        const QString text = AmountText(rs, 2);
        if (ok && row >= 0 && row < NumberGrid::kRows && column >= 1 && column < NumberGrid::kColumns && text != u"0")
            grid.cells[row][column] = text;
        rs.MoveNext();
    }
    rs.Close();
    return grid;
}
