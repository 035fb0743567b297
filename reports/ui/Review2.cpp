#include "reports/ui/Review2.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/DlgItem.h"
#include "reports/NumberGrid.h"
#include "reports/ui/ReportList.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QStringList Headings()
{
    QStringList out;
    for (int c = 0; c < NumberGrid::kColumns; ++c)
        out.append(NumberGrid::Heading(c));
    return out;
}
}  // namespace

CReview2::CReview2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CReview2"));
    m_wndList = CreateReportList(this, NumberGrid::kRows, Headings(), 90);
    m_wndList->setColumnWidth(0, 60);
    NumberGrid grid;
    try {
        grid = ReadNumberGrid(*g_pConnection, theApp.m_strTrandt);
    } catch (const DbError& e) {
        ShowDatabaseError(e, 0x40 /* MB_ICONINFORMATION */);
        for (int r = 0; r < NumberGrid::kRows; ++r)
            grid.cells[r][0] = QString::asprintf("%02d", r);
    }
    for (int r = 0; r < NumberGrid::kRows; ++r) {
        for (int c = 0; c < NumberGrid::kColumns; ++c) {
            auto* item = new QTableWidgetItem(grid.cells[r][c]);
            item->setTextAlignment(c == 0 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
            m_wndList->setItem(r, c, item);
        }
    }
    FitColumnsToTexts(m_wndList);
}
