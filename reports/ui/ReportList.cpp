#include "reports/ui/ReportList.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

QTableWidget* CreateReportList(QWidget* parent, int rows, const QStringList& headings, int columnWidth)
{
    auto* list = new QTableWidget(rows, int(headings.size()), parent);
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    list->setObjectName(QString::number(ReportList::IDC_LIST));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    for (int c = 0; c < headings.size(); ++c) {
        list->setHorizontalHeaderItem(c, new QTableWidgetItem(headings[c]));
        list->setColumnWidth(c, columnWidth);
    }
    return list;
}
