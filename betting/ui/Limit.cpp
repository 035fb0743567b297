/*
 * Sets the draw's keep limit for each kind and previews their effect, and separately edits the
 * restricted digits. CLimit's constructor takes the limits from the draw or else the ini file,
 * stores them through Member and shows them with UpdateData(false). It also fills the suppliers
 * and loads the net transactions once. Recalculate then rebuilds the total, sent, profit and loss
 * figures from the edits as typed and the chosen supplier's rates. OnSetLimits checks every edit,
 * saves to the database and then the ini file, and ends with 1; cancel ends with 0. CLimit2Digit
 * edits theApp's restricted digit string.
 */
#include "betting/ui/Limit.h"

#include "betting/ui/PartyCombo.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/DlgItem.h"
#include "res/CommandIds.h"
#include "res/Icons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The forecast rows on screen: caption, kind, limit edit, then the static
// texts total, sent, profit, loss.
struct ForecastRow {
    const char* caption;
    int kind;
    int ids[5];
};
// Screen order runs from running numbers up to three digits, unlike KeepKind order; kind maps each
// row to its slot, so m_edits and Member stay in KeepKind order.
const ForecastRow kRows[] = {
    {"วิ่งบน",
     KeepRnu,
     {CLimit::IDC_LIMIT_RNU, CLimit::IDC_TOTAL_RNU, CLimit::IDC_SENT_RNU, CLimit::IDC_PROFIT_RNU,
      CLimit::IDC_LOSS_RNU}},
    {"วิ่งล่าง",
     KeepRnl,
     {CLimit::IDC_LIMIT_RNL, CLimit::IDC_TOTAL_RNL, CLimit::IDC_SENT_RNL, CLimit::IDC_PROFIT_RNL,
      CLimit::IDC_LOSS_RNL}},
    {"สองตัวบน",
     KeepTwu,
     {CLimit::IDC_LIMIT_TWU, CLimit::IDC_TOTAL_TWU, CLimit::IDC_SENT_TWU, CLimit::IDC_PROFIT_TWU,
      CLimit::IDC_LOSS_TWU}},
    {"สองตัวล่าง",
     KeepTwl,
     {CLimit::IDC_LIMIT_TWL, CLimit::IDC_TOTAL_TWL, CLimit::IDC_SENT_TWL, CLimit::IDC_PROFIT_TWL,
      CLimit::IDC_LOSS_TWL}},
    {"สองตัวโต๊ด",
     KeepTwt,
     {CLimit::IDC_LIMIT_TWT, CLimit::IDC_TOTAL_TWT, CLimit::IDC_SENT_TWT, CLimit::IDC_PROFIT_TWT,
      CLimit::IDC_LOSS_TWT}},
    {"สามตัวบน",
     KeepThu,
     {CLimit::IDC_LIMIT_THU, CLimit::IDC_TOTAL_THU, CLimit::IDC_SENT_THU, CLimit::IDC_PROFIT_THU,
      CLimit::IDC_LOSS_THU}},
    {"สามตัวล่าง",
     KeepThl,
     {CLimit::IDC_LIMIT_THL, CLimit::IDC_TOTAL_THL, CLimit::IDC_SENT_THL, CLimit::IDC_PROFIT_THL,
      CLimit::IDC_LOSS_THL}},
    {"สามตัวโต๊ด",
     KeepTht,
     {CLimit::IDC_LIMIT_THT, CLimit::IDC_TOTAL_THT, CLimit::IDC_SENT_THT, CLimit::IDC_PROFIT_THT,
      CLimit::IDC_LOSS_THT}},
};
// The bottom row's four totals, which have no limit edit.
const int kAllIds[4] = {CLimit::IDC_TOTAL_ALL, CLimit::IDC_SENT_ALL, CLimit::IDC_PROFIT_ALL, CLimit::IDC_LOSS_ALL};

// A signed whole number as the edit holds it; false when it is none.
bool ReadWhole(const QLineEdit* edit, long* value)
{
    // On failure *value is left as it was, which is why callers preset it to 0; " 500 " gives 500,
    // while "5.5" and blank fail.
    bool ok = false;
    const long v = edit->text().trimmed().toLong(&ok);
    if (ok)
        *value = v;
    return ok;
}

}  // namespace

CLimit::CLimit(QWidget* parent) : FormDialog(parent)
{
    setWindowTitle(QStringLiteral("กำหนดรายการอั้น"));
    setWindowIcon(LoadResIcon(141));

    auto* grid = new QGridLayout;
    const char* headings[] = {"อั้น", "รวม", "ส่ง", "กำไร", "ขาดทุน"};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(headings[c]), this), 0, c + 1, Qt::AlignRight);
    int r = 1;
    for (const ForecastRow& row : kRows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.caption), this), r, 0);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(row.ids[0]));
        edit->setAlignment(Qt::AlignRight);
        m_edits[row.kind] = edit;
        grid->addWidget(edit, r, 1);
        for (int c = 1; c < 5; ++c) {
            auto* text = new QLabel(QStringLiteral("0"), this);
            text->setObjectName(QString::number(row.ids[c]));
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            text->setMinimumWidth(90);
            grid->addWidget(text, r, c + 1);
        }
        ++r;
    }
    // After the eight kind rows r is 9; the totals start in column 2 since this row has no limit
    // edit.
    grid->addWidget(new QLabel(QStringLiteral("รวม"), this), r, 0);
    for (int c = 0; c < 4; ++c) {
        auto* text = new QLabel(QStringLiteral("0"), this);
        text->setObjectName(QString::number(kAllIds[c]));
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(text, r, c + 2);
    }

    m_supplier = new QComboBox(this);
    m_supplier->setObjectName(QString::number(IDC_SUPPLIER));
    auto* supplierRow = new QHBoxLayout;
    supplierRow->addWidget(new QLabel(QStringLiteral("เลือกเจ้ามือ"), this));
    supplierRow->addWidget(m_supplier, 1);

    m_set = MakeDialogButton(this, IDC_SET, QStringLiteral("กำหนด"));
    m_cancel = MakeDialogButton(this, IDCANCEL, QStringLiteral("ยกเลิก"));
    SetButtonIcon(m_set, ID_BUTTON_SAVE);
    SetButtonIcon(m_cancel, ID_BUTTON_CANCEL);
    QHBoxLayout* buttons = ButtonRow({m_set, m_cancel});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(supplierRow);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(m_set, &QPushButton::clicked, this, &CLimit::OnSetLimits);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });

    // The draw's own limits, else those of the last save.
    int limits[KeepKindCount];
    // Each ini key comes from KeepKindKey and defaults to 0, so with no saved limits anywhere
    // every limit shows 0.
    if (!ReadKeepLimits(*g_pConnection, theApp.m_strTrandt, limits))
        for (int k = 0; k < KeepKindCount; ++k)
            limits[k] = theApp.ReadIniInt(QStringLiteral("limit"), QString::fromLatin1(KeepKindKey(k)), 0);
    for (int k = 0; k < KeepKindCount; ++k)
        *Member(k) = limits[k];
    // The members must hold the limits and m_nSupplier must be set before UpdateData(false) copies
    // both to the controls, and the net rows must be loaded before Recalculate. The supplier
    // signal is connected last so that setting the index here does not recalculate twice.
    FillSupplierCombo();
    UpdateData(false);
    LoadNetTrans();
    Recalculate();
    connect(m_supplier, &QComboBox::currentIndexChanged, this, [this] { Recalculate(); });
}

// kind must lie in 0 to KeepKindCount - 1; the table follows KeepKind order, from three digits
// down to running numbers.
long* CLimit::Member(int kind)
{
    long* members[KeepKindCount] = {&m_nThu, &m_nThl, &m_nTht, &m_nTwu, &m_nTwl, &m_nTwt, &m_nRnu, &m_nRnl};
    return members[kind];
}

// Saving takes only the supplier index, since OnSetLimits writes the limit members itself. Loading
// writes every limit member to its edit and selects m_nSupplier.
void CLimit::UpdateData(bool save)
{
    if (save) {
        m_nSupplier = m_supplier->currentIndex();
        return;
    }
    for (int k = 0; k < KeepKindCount; ++k)
        m_edits[k]->setText(QString::number(*Member(k)));
    m_supplier->setCurrentIndex(m_nSupplier);
}

void CLimit::FillSupplierCombo()
{
    // m_nSupplier becomes 0 only when at least one supplier was added; otherwise it keeps its
    // value.
    if (FillSupplierCombos({m_supplier}) > 0)
        m_nSupplier = 0;
}

void CLimit::LoadNetTrans()
{
    std::vector<NetTransRow> rows = ::LoadNetTrans(*g_pConnection, theApp.m_strTrandt);
    // An empty result keeps the rows and count already held.
    if (rows.empty())
        return;
    m_pNetRows = std::move(rows);
    m_nNetRowCount = int(m_pNetRows.size());
}

// Edits holding no whole number count as 0, and no range check is made here. Rates are read only
// with a supplier selected; otherwise a default SupplierRates is used.
void CLimit::Recalculate()
{
    try {
        // The limits as typed at this moment, saved or not.
        int limits[KeepKindCount];
        for (int k = 0; k < KeepKindCount; ++k) {
            long v = 0;
            limits[k] = ReadWhole(m_edits[k], &v) ? int(v) : 0;
        }
        SupplierRates rates;
        if (m_supplier->currentIndex() >= 0)
            ReadSupplierRates(*g_pConnection, m_supplier->currentData().toInt(), rates);
        const Forecast f = ComputeForecast(m_pNetRows, limits, rates);
        for (const ForecastRow& row : kRows) {
            const ForecastLine& line = f.kind[row.kind];
            const qint64 figures[4] = {line.total, line.sent, line.profit, line.loss};
            for (int c = 0; c < 4; ++c)
                SetDlgItemMoney(this, row.ids[c + 1], double(figures[c]));
        }
        const qint64 all[4] = {f.all.total, f.all.sent, f.all.profit, f.all.loss};
        for (int c = 0; c < 4; ++c)
            SetDlgItemMoney(this, kAllIds[c], double(all[c]));
    } catch (const DbError&) {
        // The forecast is a guide: what was shown so far stays.
    }
}

// After the base class's handling, the forecast is refreshed from the edits.
void CLimit::OnOK()
{
    FormDialog::OnOK();
    Recalculate();
}

// Every edit is checked before any member changes, so a rejected value leaves all members as they
// were. The upper bound INT32_MAX keeps each value fit for int. The ini file is written only after
// the database save succeeds, so it holds the last saved limits the constructor falls back on.
void CLimit::OnSetLimits()
{
    // A keep limit is a whole number of baht, never below 0.
    for (int k = 0; k < KeepKindCount; ++k) {
        long v = 0;
        if (!ReadWhole(m_edits[k], &v) || v < 0 || v > INT32_MAX) {
            AppMessageBox(QStringLiteral("กรุณาป้อนจำนวนเงินอั้นเป็นตัวเลขจำนวนเต็มที่ไม่ติดลบ"), QStringLiteral("ผิดพลาด"),
                          MB_ICONEXCLAMATION);
            m_edits[k]->setFocus();
            m_edits[k]->selectAll();
            return;
        }
    }
    int limits[KeepKindCount];
    for (int k = 0; k < KeepKindCount; ++k) {
        long v = 0;
        ReadWhole(m_edits[k], &v);
        *Member(k) = v;
        limits[k] = int(v);
    }
    UpdateData(true);
    try {
        SaveKeepLimits(*g_pConnection, theApp.m_strTrandt, limits);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
        return;
    }
    for (int k = 0; k < KeepKindCount; ++k)
        theApp.WriteIniInt(QStringLiteral("limit"), QString::fromLatin1(KeepKindKey(k)), limits[k]);
    done(1);
}

CLimit2Digit::CLimit2Digit(QWidget* parent) : QDialog(parent), m_strDigits(theApp.m_strRestrictedDigits)
{
    setWindowTitle(QStringLiteral("กำหนดรายการอั้นเฉพาะตัวเลข"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(IDC_DIGITS));
    // At most 10 characters, starting from the application-wide string.
    m_edit->setMaxLength(10);
    m_edit->setText(m_strDigits);
    auto* ok = new QPushButton(QStringLiteral("ตกลง"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    SetButtonIcon(ok, ID_BUTTON_SAVE);
    SetButtonIcon(cancel, ID_BUTTON_CANCEL);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("กำหนดตัวเลข"), this));
    row->addWidget(m_edit, 1);
    QHBoxLayout* buttons = ButtonRow({ok, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("หมายเหตุ : รายการจะตีออกตัวเลขที้งหมดที่ตรงกับตัวเลขที่กำหนด"), this));
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CLimit2Digit::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An empty refusal means the text is accepted. It then replaces theApp's restricted digits, which
// the lay-off passes on when building its excess list. Cancel leaves the string unchanged.
void CLimit2Digit::OnOK()
{
    const QString refusal = RestrictedDigitsRefusal(m_edit->text());
    if (!refusal.isEmpty()) {
        AppMessageBox(refusal, QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_strDigits = m_edit->text();
    theApp.m_strRestrictedDigits = m_strDigits;
    accept();
}
