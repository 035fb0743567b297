#include "core/ui/Deldat.h"

#include "core/App.h"
#include "core/Dialect.h"
#include "core/DrawDeletion.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/WaitCursor.h"
#include "res/CommandIds.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CDeldat::CDeldat(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ลบข้อมูลการซื้อออกจากระบบ"));

    m_list = new QTableWidget(this);
    m_list->setObjectName(QString::number(IDC_DRAW_LIST));
    m_ok = new QPushButton(QStringLiteral("ตกลง"), this);
    m_ok->setObjectName(QString::number(IDOK));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    m_cancel->setObjectName(QString::number(IDCANCEL));

    QHBoxLayout* buttons = ButtonRow({m_ok, m_cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CDeldat::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CDeldat::OnCancel);

    OnInitDialog();
}

bool CDeldat::OnInitDialog()
{
    SetButtonIcon(m_ok, ID_BUTTON_SAVE);
    SetButtonIcon(m_cancel, ID_BUTTON_CANCEL);

    m_list->setColumnCount(2);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    auto* date = new QTableWidgetItem(QStringLiteral("วันที่"));
    date->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* count = new QTableWidgetItem(QStringLiteral("จำนวนข้อมูล"));
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_list->setHorizontalHeaderItem(0, date);
    m_list->setHorizontalHeaderItem(1, count);
    m_list->setColumnWidth(0, 85);
    m_list->setColumnWidth(1, 120);
    m_list->setMinimumWidth(85 + 120 + 30);

    LoadDates();
    // The whole date with its year, whatever the font: never "16/11/...".
    m_list->resizeColumnToContents(0);
    m_list->setColumnWidth(0, qMax(85, m_list->columnWidth(0)));
    return true;
}

void CDeldat::LoadDates()
{
    try {
        ListDrawDates(*g_pConnection, theApp.m_strTrandt, theApp.m_nDbKind, [this](const DrawDateRow& r) {
            const int row = m_list->rowCount();
            AddDateRow(row, r.dateText, r.count);
            m_list->item(row, 0)->setData(Qt::UserRole, r.literal);
        });
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}

void CDeldat::AddDateRow(int row, const QString& dateText, int count)
{
    m_list->insertRow(row);
    auto* date = new QTableWidgetItem(dateText);
    date->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    date->setCheckState(Qt::Unchecked);
    date->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* amount = new QTableWidgetItem(FormatMoney(count));
    amount->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_list->setItem(row, 0, date);
    m_list->setItem(row, 1, amount);
}

void CDeldat::DeleteDates()
{
    QStringList ticked;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const QTableWidgetItem* date = m_list->item(row, 0);
        if (date->checkState() == Qt::Checked)
            ticked << date->data(Qt::UserRole).toString();
    }
    {
        // A date that fails is told (what failed and that its data is still
        // whole) and the next date goes on.
        WaitCursor wait;
        for (const QString& literal : ticked) {
            try {
                DeleteDrawDate(*g_pConnection, literal);
            } catch (const DbError& e) {
                const QString date = FormatBuddhistDate(DateFromLiteral(literal));
                AppMessageBox(QStringLiteral("ลบข้อมูลวันที่ %1 ไม่สำเร็จ ข้อมูลของวันนี้ยังอยู่ครบ "
                                             "กรุณาลองใหม่อีกครั้ง\n\n%2")
                                  .arg(date, e.Description()),
                              e.ErrorMessage(), MB_OK | MB_ICONEXCLAMATION);
            }
        }
    }
    accept();
}

void CDeldat::OnOK()
{
    DeleteDates();
}

void CDeldat::OnCancel()
{
    done(QDialog::Rejected);
}

void CDeldat::reject()
{
    OnCancel();
}
