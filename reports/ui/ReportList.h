#pragma once
// The list of the number windows: a read-only table with grid lines, one
// row selected at a time.
#include <QStringList>

class QTableWidget;
class QWidget;

namespace ReportList {
// The list's id, which is its object name.
enum ControlId : int { IDC_LIST = 1013 };
}  // namespace ReportList

QTableWidget* CreateReportList(QWidget* parent, int rows, const QStringList& headings, int columnWidth);
