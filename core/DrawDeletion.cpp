/*
 * Lists the draw dates that hold data and clears the rows of one date. ListDrawDates reads the
 * counting view row by row and hands each date on with its display text and an SQL literal of the
 * connection's kind. That literal is then given to DeleteDrawDate, which runs one delete per table
 * of DrawDataTables inside a single transaction.
 */
#include "core/DrawDeletion.h"

#include "core/Dialect.h"

const QStringList& DrawDataTables()
{
    // Built once on the first call; every caller shares this list.
    static const QStringList tables = {
        QStringLiteral("cuttrans"), QStringLiteral("cutwinner"), QStringLiteral("limit"), QStringLiteral("rewprof"),
        QStringLiteral("summary"),  QStringLiteral("sumtran"),   QStringLiteral("trans"), QStringLiteral("winner"),
    };
    return tables;
}

QString DateLiteralFromField(Recordset& rs, int column, int kind)
{
    return FormatDateLiteral(rs.Field(column).value.toDate(), kind);
}

QString DrawDatesQuery(const QString& workingDateLiteral)
{
    // The literal is spliced into the text as given, so it must already be a literal of the
    // connection's kind.
    return QStringLiteral("Select \ttrandt,\tcnt From \tvcountdat Where \ttrandt <> %1 Order by \ttrandt")
        .arg(workingDateLiteral);
}

void ListDrawDates(Connection& connection, const QString& workingDateLiteral, int kind,
                   const std::function<void(const DrawDateRow&)>& addRow)
{
    Recordset rs;
    rs.Open(DrawDatesQuery(workingDateLiteral), &connection, CursorType::ForwardOnly);
    // An empty result hands on no rows.
    if (rs.IsBOF() && rs.IsEOF()) {
        rs.Close();
        return;
    }
    rs.MoveFirst();
    while (!rs.IsEOF()) {
        DrawDateRow row;
        // Column 0 holds the date and column 1 its count. The literal is made from the same date
        // column, ready to be passed back to DeleteDrawDate.
        row.count = GetFieldLong(rs, 1);
        row.dateText = GetFieldString(rs, 0);
        row.literal = DateLiteralFromField(rs, 0, kind);
        addRow(row);
        rs.MoveNext();
    }
    rs.Close();
}

QStringList DrawDeleteStatements(const QString& dateLiteral)
{
    QStringList statements;
    for (const QString& table : DrawDataTables())
        statements << QStringLiteral("delete from %1 where trandt=%2").arg(table, dateLiteral);
    return statements;
}

QStringList DrawDeleteStatements(const QDate& date, int kind)
{
    return DrawDeleteStatements(FormatDateLiteral(date, kind));
}

void DeleteDrawDate(Connection& connection, const QString& dateLiteral)
{
    // Commit is reached only after every delete has run; a throw from Execute leaves this scope
    // without it.
    TransactionScope tx(connection);
    for (const QString& statement : DrawDeleteStatements(dateLiteral))
        connection.Execute(statement);
    tx.Commit();
}
