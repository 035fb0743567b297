#pragma once
// Runs a report command of the main frame: opens the connection, asks for
// the customer where the report needs one, fills the statement and opens
// the report in its engine.
#include <QString>
#include <functional>

class FrameServices;
class QWidget;

// The customer chooser the report commands use: -1 cancelled, 0 all
// customers, otherwise the customer number. allowAll offers the entry for
// all customers.
using ReportCustomerChooser = std::function<int(QWidget* parent, bool allowAll)>;
// Puts a chooser in place (the customer chooser dialog, tests); returns the
// previous one; without one the customer chooser dialog asks.
ReportCustomerChooser SetReportCustomerChooser(ReportCustomerChooser chooser);
int SelectCustomer(QWidget* parent, bool allowAll);

// The report command `command` (a definition of ReportDefinitions.h).
void RunReportCommand(FrameServices& frame, int command);
