#pragma once
// The report commands: which engine shows each report, with which title,
// template or report name, statement, customer choice and grouping.
#include "reports/ReportEngine.h"

#include <QString>
#include <QStringList>
#include <memory>

// The statement with each "%d" and "%s" filled in order, as the program
// formats its statements (only numbers and the draw-date literal go in).
QString FormatSql(const QString& format, const QStringList& values);

struct ReportDefinition {
    enum Engine { Statement, DataWindow, Xml };
    enum Chooser { NoChooser, WithAll, WithoutAll };
    int command;
    int titleId;  // string-table text of the title
    Engine engine;
    QString source;  // template path, or report name in report/korv37.xml
    Chooser chooser = NoChooser;
    // {} lets a table row stop after its statement without a warning.
    QString sql{};     // for all customers, or the only statement
    QString sqlOne{};  // for one chosen customer, when it differs
    int groupColumn = -1;
    int dataWindow = 0;  // 5, 6, 9, 10 or 11
    bool headerIsCustomer = false;
    bool opensConnection = true;
};

// The definition of a report command; null for other commands.
const ReportDefinition* FindReportDefinition(int command);
// Every report command defined here, in menu order.
QList<int> ReportDefinitionCommands();
// The statement of a definition for a customer (0 all), the draw-date
// literal and the database kind.
QString DefinitionStatement(const ReportDefinition& def, int cusno, const QString& trandt, int rateSet, int dbKind);
struct ReportDraw;
// A new data window (5, 6, 9, 10, 11) reading the draw; null for another number.
std::unique_ptr<ReportRowSource> MakeDataWindow(int which, const ReportDraw& draw);
