#pragma once
// Removing old draws: the dates that hold data with their record counts,
// and the statements that clear one date from the tables of a draw.
#include "core/DataAccess.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

// The tables cleared for a date, in the order they are cleared. The
// per-number limits, the closed flag and the payments stay.
const QStringList& DrawDataTables();

// The date of the column as an SQL date literal of the kind.
QString DateLiteralFromField(Recordset& rs, int column, int kind);

struct DrawDateRow {
    QString dateText;  // day/month/Buddhist year
    int count = 0;     // records of the date
    QString literal;   // the date as an SQL literal of the kind
};

// "Select ... From vcountdat ..." without the working date, in date order.
QString DrawDatesQuery(const QString& workingDateLiteral);

// Reads the dates on the connection and hands each row on as it is read.
// A database error reaches the caller after the rows read before it.
void ListDrawDates(Connection& connection, const QString& workingDateLiteral, int kind,
                   const std::function<void(const DrawDateRow&)>& addRow);

// One "delete from <table> where trandt=<literal>" per table, in order.
QStringList DrawDeleteStatements(const QString& dateLiteral);
QStringList DrawDeleteStatements(const QDate& date, int kind);

// Clears one date in a transaction on the connection: all of the draw's
// rows go, or none. Throws DbError, the draw then being whole.
void DeleteDrawDate(Connection& connection, const QString& dateLiteral);
