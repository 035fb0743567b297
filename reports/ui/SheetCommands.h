#pragma once
// The spreadsheet and transfer commands that the main frame runs, and the
// seam a test fills in: the file question.
#include <QString>
#include <functional>

class QWidget;

// Asks for a file to open (save false) or to write (save true, with the
// proposed name); empty when cancelled.
using SheetFileAsker = std::function<QString(QWidget* parent, bool save, const QString& proposed)>;
SheetFileAsker SetSheetFileAsker(SheetFileAsker asker);  // returns the previous one
QString AskSheetFile(QWidget* parent, bool save, const QString& proposed);
// The file to write an .xlsx book to, asked with the proposed name; empty
// when cancelled. A typed .xls or a name without the ending gets .xlsx, and
// a file under that corrected name (which the file question did not see)
// is replaced only when the operator says so, else the name is asked again.
QString AskXlsxFile(QWidget* parent, const QString& proposed);
// Opens a spreadsheet the program has written; when nothing on the desktop
// opens it, says where it is.
void OpenWrittenSheet(const QString& path);

// ID_IMPORT_EXCEL: bet lines from a spreadsheet as a new slip of a customer.
void RunImportExcel(QWidget* parent);
// ID_SEND_TO_MASTER: the draw's bet lines of this machine to the main database.
void RunSendToMaster();
// ID_REBUILD_SUMTRAN: the number totals of the draw booked anew from its lines.
void RunRebuildSumTran();
// ID_SALES_BY_SLIP_EXPORT: the sales per slip written to a spreadsheet, then opened.
void RunSalesBySlipExport(QWidget* parent);
