/*
 * A dialog that runs the winnings settlement for the current draw and shows its seven totals. On
 * opening it loads the draw result, first showing the result dialog when none exists yet, and then
 * the reduced-payout list. OK builds a SettlementRun from those two. The run's progress callback
 * drives a status label and a progress bar, and on success the totals fill the table's second
 * column.
 */
#include "settlement/ui/Calc.h"

#include "core/App.h"
#include "core/Dialect.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/DlgItem.h"
#include "core/ui/WaitCursor.h"
#include "res/CommandIds.h"
#include "res/Icons.h"
#include "settlement/ui/Resprof.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Caption order matches the values array in OnOK; the last row is the profit.
const char* const kLines[7] = {"ยอดซื้อทั้งหมด", "ยอดออกตัว",     "เปอร์เซ็นต์ให้ยี่ปั๊ว", "เปอร์เซ็นต์ออกตัว",
                               "ถูกรางวัล",    "ออกตัวถูกรางวัล", "รวมกำไรขาดทุน"};
}

CCalc::CCalc(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ประมวลผลการถูกรางวัล"));
    m_list = new QTableWidget(this);
    m_list->setObjectName(QString::number(IDC_RESULT_LIST));
    m_status = new QLabel(QStringLiteral("ประมวลผลรายการซื้อ"), this);
    m_status->setObjectName(QString::number(IDC_STATUS));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_btnOK = MakeDialogButton(this, IDOK, QStringLiteral("ตกลง"), true);
    m_btnCancel = MakeDialogButton(this, IDCANCEL, QStringLiteral("ยกเลิก"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addLayout(ButtonRow({m_btnOK, m_btnCancel}));

    // OnOK never closes the dialog, so the totals stay on screen after a run.
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

bool CCalc::OnInitDialog()
{
    setWindowIcon(LoadResIcon(137));
    SetButtonIcon(m_btnOK, ID_BUTTON_SAVE);
    SetButtonIcon(m_btnCancel, ID_BUTTON_CANCEL);
    m_status->hide();
    m_progress->hide();

    m_list->setColumnCount(2);
    m_list->setRowCount(7);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMinimumWidth(360);
    m_list->setColumnWidth(0, 204);
    m_list->setColumnWidth(1, 136);
    for (int row = 0; row < 7; ++row) {
        auto* caption = new QTableWidgetItem(QString::fromUtf8(kLines[row]));
        caption->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room from the start for a loss of hundreds of millions.
        auto* amount = new QTableWidgetItem(FormatMoney(-999999999.99));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_list->setItem(row, 0, caption);
        m_list->setItem(row, 1, amount);
    }
    FitList();
    for (int row = 0; row < 7; ++row)
        m_list->item(row, 1)->setText(QString());

    // A database error is shown and the dialog still opens, with m_result as far as it was loaded.
    try {
        bool found = LoadDrawResult(*g_pConnection, theApp.m_strTrandt, m_result);
        if (!found) {
            // The result dialog makes the row when it opens; after a cancel
            // the run works on that empty row.
            CResprof dlg(this);
            dlg.exec();
            found = LoadDrawResult(*g_pConnection, theApp.m_strTrandt, m_result);
        }
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    // The reduced payouts are loaded even when loading the result failed.
    LoadReducedPayList();
    return true;
}

void CCalc::LoadReducedPayList()
{
    // Cleared first because the loader appends to the list it is given.
    m_aReduced.clear();
    try {
        // A failed read keeps the entries read before it.
        SettlementRun::LoadReducedPayList(*g_pConnection, theApp.m_strTrandt, m_aReduced);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}

bool CCalc::OnOK()
{
    // An unset result needs an explicit Yes to continue; the default button is No.
    if (!m_result.IsSet()
        && AppMessageBox(QStringLiteral("ยังไม่ได้กำหนดผลสลากของงวดนี้\nต้องการประมวลผลต่อหรือไม่"), QString(),
                         MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2)
               != IDYES)
        return false;

    // The run receives its own copy of the reduced list, taken by value.
    SettlementRun run(m_result, m_aReduced);
    WinnerTotals totals;
    bool settled = false;
    {
        WaitCursor wait;
        try {
            settled = run.Run(*g_pConnection, theApp.m_strTrandt, theApp.m_nRateSet, totals,
                              [this](int pass, int done, int total) {
                                  // A call with done 0 marks the start of a pass: it sets the
                                  // label for that pass and resets the bar's range.
                                  if (done == 0) {
                                      m_status->setText(pass == 0 ? QStringLiteral("ประมวลผลรายการซื้อ")
                                                                  : QStringLiteral("ประมวลผลรายการออกตัว"));
                                      m_status->show();
                                      m_progress->show();
                                      m_progress->setRange(0, total);
                                  }
                                  // Clamped, because the rows read can exceed the count taken at
                                  // the start of the pass.
                                  m_progress->setValue(qMin(done, total));
                              });
        } catch (const DbError& e) {
            // Rolled back: the winners of the last good run stay as they were.
            ShowDatabaseError(e, MB_OK);
        }
        // The label and the bar are hidden whether the run succeeded or threw.
        m_status->hide();
        m_progress->hide();
    }
    // Both an error and a draw with no bet lines leave the previous figures in the table.
    if (!settled)
        return false;
    m_totals = totals;
    // These values are in the same order as kLines.
    const double values[7] = {totals.allamnt, totals.cutamnt, totals.allpct,  totals.cutpct,
                              totals.allwin,  totals.cutwin,  totals.Profit()};
    for (int row = 0; row < 7; ++row)
        m_list->item(row, 1)->setText(FormatMoney(values[row]));
    FitList();
    return true;
}

void CCalc::FitList()
{
    FitColumnsToTexts(m_list);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The table's minimum size is made to fit every column and row exactly, since the scroll bars
    // are turned off.
    int width = 2 * m_list->frameWidth();
    for (int c = 0; c < m_list->columnCount(); ++c)
        width += m_list->columnWidth(c);
    int height = 2 * m_list->frameWidth();
    for (int r = 0; r < m_list->rowCount(); ++r)
        height += m_list->rowHeight(r);
    m_list->setMinimumSize(width, height);
}
