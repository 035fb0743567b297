#pragma once
// The lay-off report of one round: the statements of its five report
// layouts (for the XML report window) and the spreadsheet of the round.
#include <QString>

class Connection;

struct LayOffReportQuery {
    QString reportName;  // the named report of report/korv37.xml
    QString main;        // main statement
    QString detail;      // sub-report statement; empty for layouts 3 and 4
};

// Layouts 0 to 4 of the options dialog; the factor goes in with two
// decimals, the round and the draw-date literal as given.
LayOffReportQuery LayOffReportStatements(int cutOrder, double factor, int round, const QString& trandt, int dbKind);

// "20050116" + round as two digits + ".xlsx" for the draw date 2005-01-16.
QString LayOffSheetFileName(const QString& drawDateYmd, int round);

// Writes the spreadsheet of the round (cuttrans of the draw date trandt,
// an SQL literal; factor not applied) read on the connection. Throws
// DbError when the query fails; false when the file could not be written.
bool WriteLayOffSheet(Connection& connection, const QString& trandt, const QString& path, int round);
