#include "reports/ui/Review.h"
#include "betting/ui/Limit.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/DlgItem.h"
#include "core/ui/WaitCursor.h"
#include "reports/ui/Preview.h"
#include "reports/ui/ReportList.h"
#include "res/CommandIds.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

namespace {
const char* const kHeadings[13] = {"ตัวเลข", "บน",     "ล่าง",    "โต๊ด",     "อั้นบน",     "อั้นล่าง",   "อั้นโต๊ด",
                                   "เกินบน", "เกินล่าง", "เกินโต๊ด", "ยอดส่งบน", "ยอดส่งล่าง", "ยอดส่งโต๊ด"};

struct MenuCommand {
    int id;
    const char* text;
};
// An id of 0 is a separator.
const MenuCommand kMenu[] = {
    {ID_SHOW_ALL, "ทั้งหมด"},
    {ID_SHOW_THREE_DIGITS, "เฉพาะเลขสามตัว"},
    {ID_SHOW_TWO_DIGITS, "เฉพาะเลขสองตัว"},
    {ID_SHOW_RUNNING, "เฉพาะเลขเลขวิ่ง"},
    {0, nullptr},
    {ID_SORT_BY_TOTAL, "เรียงตามจำนวนเงินทั้งหมด (บน+ล่าง+โต๊ด) จากมากไปน้อย"},
    {ID_SORT_BY_UPPER, "เรียงตามจำนวนเงินทั้งหมดบน จากมากไปน้อย"},
    {ID_SORT_BY_LOWER, "เรียงตามจำนวนเงินล่าง จากมากไปน้อย"},
    {ID_SORT_BY_TOD, "เรียงตามจำนวนเงินโต๊ด จากมากไปน้อย"},
    {0, nullptr},
    {ID_SORT_BY_NUMBER, "เรียงตามตัวเลข"},
    {0, nullptr},
    {ID_FETCH, "ดึงข้อมูล"},
};
}  // namespace

CReview::CReview(QWidget* parent) : QWidget(parent), m_menuPopup(new QMenu(this))
{
    setObjectName(QStringLiteral("CReview"));
    QStringList headings;
    for (const char* h : kHeadings)
        headings.append(QString::fromUtf8(h));
    m_wndList = CreateReportList(this, 0, headings, 80);
    for (const MenuCommand& m : kMenu) {
        if (m.id == 0) {
            m_menuPopup->addSeparator();
            continue;
        }
        QAction* action = m_menuPopup->addAction(QString::fromUtf8(m.text));
        action->setObjectName(QString::number(m.id));
        const int id = m.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    m_wndList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_wndList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menuPopup->popup(m_wndList->viewport()->mapToGlobal(pos)); });
    Fetch();
}

void CReview::RunCommand(int id)
{
    switch (id) {
    case ID_SHOW_ALL:
        m_nLength = 0;
        break;
    case ID_SHOW_THREE_DIGITS:
        m_nLength = 3;
        break;
    case ID_SHOW_TWO_DIGITS:
        m_nLength = 2;
        break;
    case ID_SHOW_RUNNING:
        m_nLength = 1;
        break;
    case ID_SORT_BY_TOTAL:
        m_nSort = 0;
        break;
    case ID_SORT_BY_UPPER:
        m_nSort = 1;
        break;
    case ID_SORT_BY_LOWER:
        m_nSort = 2;
        break;
    case ID_SORT_BY_TOD:
        m_nSort = 3;
        break;
    case ID_SORT_BY_NUMBER:
        m_nSort = -1;
        break;
    case ID_FETCH:
        break;
    default:
        return;
    }
    Fetch();
}

void CReview::Fetch()
{
    ScopedConnection open;
    RecalcSumTran(WaitCursorWhileRunning());
    // Put down while a box waits for the operator.
    std::optional<WaitCursor> wait(std::in_place);
    QList<QStringList> rows;
    try {
        for (;;) {
            if (ReadKeepLimits(*g_pConnection, theApp.m_strTrandt, m_keepLimits.data()))
                break;
            wait.reset();
            const bool yes = AppMessageBox(QStringLiteral("คุณต้องการกำหนดรายการอั้นหรือไม่"), QStringLiteral("ยืนยัน"),
                                           MB_YESNO | MB_ICONQUESTION)
                             == IDYES;
            wait.emplace();
            if (!yes)
                break;
            // The dialog works on the connection this fetch holds open.
            CLimit limits;
            limits.exec();
        }
        m_strSql = NumberSummarySql(theApp.m_strTrandt, m_nLength, m_nSort);
        rows = NumberSummaryRows(*g_pConnection, m_strSql, m_keepLimits);
    } catch (const DbError& e) {
        wait.reset();
        ShowDatabaseError(e, MB_OK);
        wait.emplace();
    }
    m_wndList->setRowCount(0);
    m_wndList->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 13; ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
            m_wndList->setItem(r, c, item);
        }
    }
    FitColumnsToTexts(m_wndList);
}

void CReview::Print()
{
    ScopedConnection open;
    const QDate date = theApp.m_dtTrandt.date();
    OpenReportChild(dynamic_cast<FrameServices*>(window()), QStringLiteral("รายงานข้อมูลตารางรวม"),
                    QStringLiteral("Report\\rep15.wrp"), m_strSql, date.toString(QStringLiteral("dd-MM-yyyy")), -1);
}

void CReview::OnChildCommand(int id)
{
    if (id == ID_FILE_PRINT)
        Print();
}
