/*
 * Lays off the draw's excess above the keep limits to up to three suppliers, and separately undoes
 * the latest round. The constructor builds the controls, and OnInitDialog fills them from the ini
 * option, the supplier list and the share members. On the set button or F2, OnLayOff runs these
 * steps in order: it checks the slots with ReadSlots, opens a connection and makes sure keep
 * limits exist through LoadKeepLimits. It then rebuilds m_excess with BuildExcessList and writes
 * one round per slot with a positive share through WriteCutRound. A pattern change only rebuilds
 * the excess list; UndoLastCut works alone on its own connection.
 */
#include "betting/ui/Cut.h"

#include "betting/ui/Limit.h"
#include "betting/ui/PartyCombo.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/WaitCursor.h"
#include "res/CommandIds.h"
#include "res/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Cap edits by KeepKind.
const int kCapIds[KeepKindCount] = {CCut::IDC_CAP_THU, CCut::IDC_CAP_THL, CCut::IDC_CAP_THT, CCut::IDC_CAP_TWU,
                                    CCut::IDC_CAP_TWL, CCut::IDC_CAP_TWT, CCut::IDC_CAP_RNU, CCut::IDC_CAP_RNL};
// Captions in the same KeepKind order as kCapIds, so entry k labels cap edit k.
const char* const kCapCaptions[KeepKindCount] = {"สามตัวบน",  "สามตัวล่าง", "สามตัวโต๊ด", "สองตัวบน",
                                                 "สองตัวล่าง", "สองตัวโต๊ด", "วิ่งบน",     "วิ่งล่าง"};

}  // namespace

CCut::CCut(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ตัดออกตัว"));
    setWindowIcon(LoadResIcon(136));

    // Only there for its window class; nothing is ever shown in it.
    auto* grid = new QWidget(this);
    grid->setObjectName(QString::number(IDC_GRID));
    grid->hide();

    // The item index is the pattern value itself, read back with currentIndex into m_nPattern, so
    // these four items must keep this order.
    m_pattern = new QComboBox(this);
    m_pattern->setObjectName(QString::number(IDC_PATTERN));
    m_pattern->addItems({QStringLiteral("0 => ทั้งหมด"), QStringLiteral("1 => เลขวิ่ง"), QStringLiteral("2 => สองตัว"),
                         QStringLiteral("3 => สามตัว")});

    auto* slotGrid = new QGridLayout;
    const int supplierIds[3] = {IDC_SUPPLIER1, IDC_SUPPLIER2, IDC_SUPPLIER3};
    const int shareIds[3] = {IDC_SHARE1, IDC_SHARE2, IDC_SHARE3};
    slotGrid->addWidget(new QLabel(QStringLiteral("เจ้ามือ"), this), 0, 1);
    slotGrid->addWidget(new QLabel(QStringLiteral("ส่วนแบ่ง %"), this), 0, 2);
    for (int i = 0; i < 3; ++i) {
        m_suppliers[i] = new QComboBox(this);
        m_suppliers[i]->setObjectName(QString::number(supplierIds[i]));
        m_shares[i] = new QLineEdit(this);
        m_shares[i]->setObjectName(QString::number(shareIds[i]));
        m_shares[i]->setAlignment(Qt::AlignRight);
        slotGrid->addWidget(new QLabel(QString::number(i + 1), this), i + 1, 0);
        slotGrid->addWidget(m_suppliers[i], i + 1, 1);
        slotGrid->addWidget(m_shares[i], i + 1, 2);
    }

    auto* caps = new QGridLayout;
    caps->addWidget(new QLabel(QStringLiteral("จำกัดการส่งให้จำนวนเงินไม่เกิน"), this), 0, 0, 1, 4);
    for (int k = 0; k < KeepKindCount; ++k) {
        m_caps[k] = new QLineEdit(this);
        m_caps[k]->setObjectName(QString::number(kCapIds[k]));
        m_caps[k]->setAlignment(Qt::AlignRight);
        // Two kinds per row: kind k goes on row 1 + k / 2, its label in column (k % 2) * 2 and its
        // edit just right of it; for k = 5 that is row 3, columns 2 and 3.
        caps->addWidget(new QLabel(QString::fromUtf8(kCapCaptions[k]), this), 1 + k / 2, (k % 2) * 2);
        caps->addWidget(m_caps[k], 1 + k / 2, (k % 2) * 2 + 1);
    }
    m_cutKeep = new QCheckBox(QStringLiteral("ตัดยอดเก็บ"), this);
    m_cutKeep->setObjectName(QString::number(IDC_CUT_KEEP));

    m_ok = MakeDialogButton(this, IDC_SET, QStringLiteral("ตกลง"));
    m_cancel = MakeDialogButton(this, IDCANCEL, QStringLiteral("ยกเลิก"));
    SetButtonIcon(m_ok, ID_BUTTON_SAVE);
    SetButtonIcon(m_cancel, ID_BUTTON_CANCEL);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cutKeep);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pattern);
    layout->addLayout(slotGrid);
    layout->addLayout(caps);
    layout->addLayout(buttons);
    layout->addWidget(grid);

    connect(m_ok, &QPushButton::clicked, this, &CCut::OnLayOff);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before the pattern signal is connected, so setting the index here cannot start
    // OnPatternChange and an excess rebuild.
    OnInitDialog();
    connect(m_pattern, &QComboBox::currentIndexChanged, this, &CCut::OnPatternChange);
    // F2 lays off wherever the focus is.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Needs its own connection; when it cannot open, nothing is filled and false is returned. A
// database error while filling the suppliers is shown, yet the selections and shares below are
// still set.
bool CCut::OnInitDialog()
{
    ScopedConnection open;
    if (!open.IsOpen())
        return false;
    m_cutKeep->setChecked(theApp.ReadIniInt(QStringLiteral("option"), QStringLiteral("cutkeep"), 0) != 0);
    try {
        FillSupplierCombos({m_suppliers[0], m_suppliers[1], m_suppliers[2]});
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    m_nPattern = 0;
    m_pattern->setCurrentIndex(m_nPattern);
    // The first slot gets m_nSupplier1 only when suppliers exist; slots 2 and 3 start at -1, with
    // no supplier chosen.
    m_suppliers[0]->setCurrentIndex(m_suppliers[0]->count() > 0 ? m_nSupplier1 : -1);
    m_suppliers[1]->setCurrentIndex(m_nSupplier2);
    m_suppliers[2]->setCurrentIndex(m_nSupplier3);
    // With the defaults 100, 0 and 0 the first slot takes the whole excess.
    const int shares[3] = {m_nShare1, m_nShare2, m_nShare3};
    for (int i = 0; i < 3; ++i)
        m_shares[i]->setText(QString::number(shares[i]));
    return true;
}

// Installed on every child, so F2 pressed in any edit or combo lays off; returning true keeps the
// key from that child, and every other event goes on as usual.
bool CCut::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        OnLayOff();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CCut::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        OnLayOff();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter never lays off nor closes: only the button and F2 do.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Checks slots 1 to 3 in order and stops at the first bad one, focusing its control. Each slot's
// values are stored into the members as it passes, so a later failure leaves the earlier slots
// already updated. For shares 60, 50 and 0 the total 110 asks for confirmation, with No as the
// default button.
bool CCut::ReadSlots()
{
    int* shares[3] = {&m_nShare1, &m_nShare2, &m_nShare3};
    int* suppliers[3] = {&m_nSupplier1, &m_nSupplier2, &m_nSupplier3};
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int share = m_shares[i]->text().trimmed().toInt(&ok);
        if (!ok || share < 0 || share > 100) {
            AppMessageBox(QStringLiteral("กรุณาป้อนส่วนแบ่งเป็นตัวเลขจำนวนเต็มระหว่าง 0 ถึง 100"), QStringLiteral("ผิดพลาด"),
                          MB_ICONEXCLAMATION);
            m_shares[i]->setFocus();
            m_shares[i]->selectAll();
            return false;
        }
        *shares[i] = share;
        *suppliers[i] = m_suppliers[i]->currentIndex();
        // A slot with share 0 may have no supplier; only a positive share needs one.
        if (share > 0 && *suppliers[i] < 0) {
            AppMessageBox(QStringLiteral("กรุณาเลือกเจ้ามือของช่องที่ %1 ก่อนตัดออกตัว").arg(i + 1), QStringLiteral("ผิดพลาด"),
                          MB_ICONEXCLAMATION);
            m_suppliers[i]->setFocus();
            return false;
        }
        total += share;
    }
    m_nPattern = m_pattern->currentIndex();
    // Shares above 100 % in total lay off more than the excess, so they go ahead only on an
    // explicit Yes.
    if (total > 100
        && AppMessageBox(QStringLiteral("ส่วนแบ่งรวมกัน %1% เกิน 100%\nต้องการตัดออกตัวมากกว่ายอดเกินหรือไม่").arg(total),
                         QStringLiteral("ยืนยัน"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return false;
    return true;
}

// Uses the already open global connection and lets database errors reach the caller. When the draw
// has no limits and the operator answers Yes, CLimit is shown modally and the read is tried again,
// so the loop ends only on limits found or a No.
bool CCut::LoadKeepLimits()
{
    for (;;) {
        if (ReadKeepLimits(*g_pConnection, theApp.m_strTrandt, m_keepLimits))
            return true;
        if (AppMessageBox(QStringLiteral("คุณต้องการกำหนดรายการอั้นหรือไม่"), QStringLiteral("ยืนยัน"),
                          MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return false;
        CLimit dlg(this);
        dlg.exec();
    }
}

// RecalcSumTran runs first so the excess comes from fresh totals. m_excess and its count are
// cleared before the query, so a failure leaves both empty rather than stale. The options come
// from the current controls and m_keepLimits, which must have been read before this call.
bool CCut::BuildExcessList()
{
    if (!RecalcSumTran(WaitCursorWhileRunning()))
        return false;
    WaitCursor wait;
    // Read again here so the list follows the combo even when called from OnPatternChange, where
    // ReadSlots has not run.
    m_nPattern = m_pattern->currentIndex();
    m_excess.clear();
    m_nExcessCount = 0;
    ExcessOptions options;
    options.pattern = m_nPattern;
    options.cutKeep = m_cutKeep->isChecked();
    options.restrictedDigits = theApp.m_strRestrictedDigits;
    std::copy(std::begin(m_keepLimits), std::end(m_keepLimits), options.keepLimits);
    try {
        m_excess = ::BuildExcessList(*g_pConnection, theApp.m_strTrandt, options);
    } catch (const DbError& e) {
        m_excess.clear();
        ShowDatabaseError(e, MB_OK);
        return false;
    }
    m_nExcessCount = int(m_excess.size());
    return true;
}

// slot runs 1 to 3. The supplier number comes from the combo item's data, not its index, and the
// share is truncated, so 60.0 gives 60. The cap edits are passed as typed, one per KeepKind, and
// database errors reach the caller.
int CCut::WriteCutRound(int slot, float share)
{
    CutSlot s;
    QComboBox* combo = SupplierCombo(slot);
    s.supno = combo->currentData().toInt();
    s.share = int(share);
    for (int k = 0; k < KeepKindCount; ++k)
        s.caps[k] = m_caps[k]->text();
    WaitCursor wait;
    return ::WriteCutRound(*g_pConnection, theApp.m_strTrandt, m_excess, s);
}

// Unlike LoadKeepLimits it never asks: a draw without limits is rebuilt with every limit 0, and
// nothing is written.
void CCut::OnPatternChange()
{
    ScopedConnection open;
    if (!open.IsOpen())
        return;
    try {
        if (!ReadKeepLimits(*g_pConnection, theApp.m_strTrandt, m_keepLimits))
            std::fill(std::begin(m_keepLimits), std::end(m_keepLimits), 0);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
        return;
    }
    BuildExcessList();
}

// ReadSlots runs before the connection opens, so its messages come with no connection held. The
// dialog ends with 1 once a round is written and 0 when nothing is over; otherwise it stays open,
// for example when every share is 0 or the first write fails.
void CCut::OnLayOff()
{
    if (!ReadSlots())
        return;
    bool written = false;
    bool nothingOver = false;
    {
        ScopedConnection open;
        if (!open.IsOpen())
            return;
        try {
            if (!LoadKeepLimits()) {
                AppMessageBox(QStringLiteral("ไม่สามารถตัดออกตัวได้\nเนื่องจากคุณยังไม่ได้กำหนดรายการอั้น"),
                              QStringLiteral("ผิดพลาด"), MB_ICONEXCLAMATION);
                return;
            }
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_OK);
            return;
        }
        // The cut-keep choice is saved only once limits exist, and before the list that uses it is
        // built.
        theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("cutkeep"), m_cutKeep->isChecked() ? 1 : 0);
        if (!BuildExcessList())
            return;
        nothingOver = m_excess.empty();
        const int shares[3] = {m_nShare1, m_nShare2, m_nShare3};
        // Slots run in order, skipping those with share 0, and the loop never starts when the
        // excess is empty; each slot writes its own round from the same m_excess.
        for (int slot = 1; slot <= 3 && !nothingOver; ++slot) {
            if (shares[slot - 1] <= 0)
                continue;
            try {
                WriteCutRound(slot, float(shares[slot - 1]));
                written = true;
            } catch (const DbError& e) {
                // The failed round left nothing; the rounds before it stand.
                ShowDatabaseError(e, MB_OK);
                break;
            }
        }
    }
    // Told with the connection closed again, as before any other wait.
    if (nothingOver) {
        AppMessageBox(QStringLiteral("ไม่มียอดเกิน"));
        done(0);
        return;
    }
    if (written)
        done(1);
}

// Round 0 means the draw has no lay-off yet, and only a notice is shown. Otherwise the operator
// confirms, with No as default, and DeleteCutRound gets the whole round asked about; 0 rows
// deleted means it changed meanwhile and nothing was removed.
void UndoLastCut()
{
    ScopedConnection open;
    if (!open.IsOpen())
        return;
    try {
        // The round is taken with its rows: another computer may undo it
        // and lay off again under the same number while the question is up.
        const CutRound asked = LatestCutRound(*g_pConnection, theApp.m_strTrandt);
        const int round = asked.round;
        if (round > 0
            && AppMessageBox(QStringLiteral("คุณต้องการยกเลิกการออกตัวครั้งที่ %1 ?").arg(round), QStringLiteral("ยืนยัน"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                   != IDYES)
            return;
        if (round != 0) {
            int deleted = 0;
            {
                // The wait cursor covers only the delete and is gone before any message box.
                WaitCursor wait;
                deleted = DeleteCutRound(*g_pConnection, theApp.m_strTrandt, asked);
            }
            if (deleted == 0)
                AppMessageBox(QStringLiteral("การออกตัวครั้งที่ %1 ที่ถามไว้ ถูกยกเลิกหรือเปลี่ยนไปจากเครื่องอื่นแล้ว "
                                             "จึงไม่ได้ลบรายการใดเลย\n"
                                             "หากยังต้องการยกเลิกการออกตัวครั้งล่าสุด กรุณาสั่งยกเลิกใหม่อีกครั้ง")
                                  .arg(round),
                              QStringLiteral("ยกเลิกการออกตัวไม่สำเร็จ"), MB_ICONEXCLAMATION);
        } else {
            AppMessageBox(QStringLiteral("ไม่มีรายการออกตัว"), QStringLiteral("Korvala"), MB_ICONINFORMATION);
        }
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}
