/*
 * Builds an empty, read-only table of thirteen columns with one row selectable at a time: the
 * number, then its upper, lower and tod amounts, keep limits, excess and amounts sent, filling the
 * widget with no margin.
 */
#include "betting/ui/EditTrans.h"


#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

CEditTrans::CEditTrans(QWidget* parent) : QWidget(parent)
{
    static const char* const headings[13] = {"ตัวเลข", "บน",     "ล่าง",    "โต๊ด",     "อั้นบน",     "อั้นล่าง",   "อั้นโต๊ด",
                                             "เกินบน", "เกินล่าง", "เกินโต๊ด", "ยอดส่งบน", "ยอดส่งล่าง", "ยอดส่งโต๊ด"};
    m_list = new QTableWidget(0, 13, this);
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // The number column is left-aligned and the twelve amount columns right-aligned, all 60 pixels
    // wide.
    for (int c = 0; c < 13; ++c) {
        auto* item = new QTableWidgetItem(QString::fromUtf8(headings[c]));
        item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        m_list->setHorizontalHeaderItem(c, item);
        m_list->setColumnWidth(c, 60);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}
