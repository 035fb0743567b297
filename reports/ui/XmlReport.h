#pragma once
// The XML reports: a report of report/korv37.xml, filled by its statement
// over a connection of its own, shown in a report window of its own.
#include <QString>

class FrameServices;
class CFrmchld;

// The window title is the string-table text of titleId. A failure (file,
// report name, sub-report item, connection, statement) is told in a box;
// the window is shown all the same, without a report. The sub-report runs
// over the connection string the open global connection reports.
CFrmchld* OpenXmlReport(FrameServices* frame, int titleId, const QString& reportName, const QString& sql,
                        const QString& subReportSql);
