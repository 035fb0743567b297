/*
 * This dialog records money received from customers or paid to suppliers for one draw, with the
 * mode fixed by the constructor used. Build creates and wires the controls, then OnInitDialog
 * shows the member values and LoadParties fills the party list. Choosing a party moves the draw
 * date to that party's latest draw, and ComputeOutstanding fetches what is due and what remains
 * for that party and draw, allowing entry only while something remains. ComputeOutstanding sets
 * m_dDue, m_dOutstanding and m_nParty, and OnSave relies on them when it validates, records the
 * payment and computes again.
 */
#include "settlement/ui/Custpay.h"

#include "core/App.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "res/CommandIds.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// The minimum date is set to 1899-12-30 so the picker can show the zero date that OnSelChangeParty
// falls back to for a party with no lines.
QDateEdit* DatePicker(QWidget* parent, int id)
{
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QString::number(id));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    picker->setMinimumDate(QDate(1899, 12, 30));
    return picker;
}
}  // namespace

// This constructor opens the dialog in receipts mode. The other constructor opens it in payments
// mode, and every later query goes through Side() on this flag.
CCustpay::CCustpay(QWidget* parent) : QDialog(parent), m_bReceipts(true)
{
    Build();
}

CCustpay::CCustpay(int /*templateId*/, QWidget* parent) : QDialog(parent), m_bReceipts(false)
{
    Build();
}

void CCustpay::Build()
{
    setWindowTitle(m_bReceipts ? QStringLiteral("บันทึกการรับเงิน") : QStringLiteral("บันทึกการจ่ายเงินให้เจ้ามือ"));
    // Both dates start at the current time so that UpdateData(false) has something to show before
    // any party is loaded.
    m_dtDraw = m_dtPaid = QDateTime::currentDateTime();

    m_cboParty = new QComboBox(this);
    m_cboParty->setObjectName(QString::number(IDC_PARTY));
    m_draw = DatePicker(this, IDC_DRAW_DATE);
    m_paid = DatePicker(this, IDC_PAID_DATE);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QString::number(IDC_AMOUNT));
    m_amount->setAlignment(Qt::AlignRight);
    m_person = new QLineEdit(this);
    m_person->setObjectName(QString::number(IDC_PERSON));
    m_person->setMaxLength(100);
    m_outstanding = new QLabel(QStringLiteral("ยอดคงค้าง"), this);
    m_outstanding->setObjectName(QString::number(IDC_OUTSTANDING));
    m_btnSave = MakeDialogButton(this, IDC_SAVE, QStringLiteral("บันทึก"));
    m_btnClose = MakeDialogButton(this, IDCANCEL, QStringLiteral("ปิด"));

    auto* form = new QFormLayout;
    form->addRow(m_bReceipts ? QStringLiteral("ยี่ปั๊ว") : QStringLiteral("เจ้ามือ"), m_cboParty);
    form->addRow(QStringLiteral("ประจำงวดวันที่"), m_draw);
    form->addRow(QStringLiteral("วันที่จ่าย"), m_paid);
    form->addRow(QStringLiteral("จำนวนเงิน"), m_amount);
    form->addRow(m_bReceipts ? QStringLiteral("ผู้รับเงิน") : QStringLiteral("ผู้จ่าย"), m_person);
    form->addRow(QString(), m_outstanding);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({m_btnSave, m_btnClose}));

    // Every child that exists at this point is filtered, so Enter and F2 are caught in whichever
    // control has focus. This line must therefore come after all the controls are created.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    connect(m_btnSave, &QPushButton::clicked, this, &CCustpay::OnSave);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on a user's choice, not on setCurrentIndex. This is why LoadParties
    // calls OnSelChangeParty itself after selecting the first party.
    connect(m_cboParty, &QComboBox::activated, this, [this] { OnSelChangeParty(); });
    connect(m_draw, &QDateEdit::dateChanged, this, [this] { ComputeOutstanding(); });
    // This runs last, after the connections exist, so the first selection's outstanding amount is
    // computed through the wired code.
    OnInitDialog();
}

// With false, members are pushed to the controls, and the amount is shown with two decimals. With
// true, the controls are read back with dates at midnight. A non-numeric or infinite amount shows
// a message, puts focus on the field and returns false; by then the party, dates and person are
// already updated, but m_dAmount keeps its old value.
bool CCustpay::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_cboParty->setCurrentIndex(m_nParty);
        // This blocks dateChanged so that showing the stored date does not start a query for
        // outstanding money.
        const QSignalBlocker block(m_draw);
        m_draw->setDate(m_dtDraw.date());
        m_paid->setDate(m_dtPaid.date());
        m_amount->setText(QString::number(m_dAmount, 'f', 2));
        m_person->setText(m_strPerson);
        return true;
    }
    m_nParty = m_cboParty->currentIndex();
    m_dtDraw = QDateTime(m_draw->date(), QTime(0, 0));
    m_dtPaid = QDateTime(m_paid->date(), QTime(0, 0));
    m_strPerson = m_person->text();
    bool ok = false;
    const double amount = m_amount->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount)) {
        AppMessageBox(QStringLiteral("กรุณาใส่จำนวนเงินเป็นตัวเลข"), QString(), MB_OK);
        m_amount->setFocus();
        return false;
    }
    m_dAmount = amount;
    return true;
}

bool CCustpay::OnInitDialog()
{
    SetButtonIcon(m_btnSave, ID_BUTTON_SAVE);
    SetButtonIcon(m_btnClose, ID_BUTTON_CANCEL);
    UpdateData(false);
    LoadParties();
    return true;
}

void CCustpay::LoadParties()
{
    QVector<PartyLine> lines;
    try {
        // On a database error the list stays empty, so the branch below disables entry.
        lines = LoadPartyLines(*g_pConnection, PartyKindOf(Side()));
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    // The list keeps its lines in the order of their texts.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const PartyLine& a, const PartyLine& b) { return a.Text() < b.Text(); });
    for (const PartyLine& line : lines)
        m_cboParty->addItem(line.Text(), line.number);
    // The first party is selected at once, so its latest draw and outstanding amount show without
    // a click.
    if (m_cboParty->count() > 0) {
        m_nParty = 0;
        m_cboParty->setCurrentIndex(0);
        OnSelChangeParty();
    } else {
        m_amount->setEnabled(false);
        m_person->setEnabled(false);
        m_btnSave->setEnabled(false);
    }
}

// The item's data is the party number, while m_nParty keeps the combo index.
void CCustpay::OnSelChangeParty()
{
    const int index = m_cboParty->currentIndex();
    if (index < 0)
        return;
    const int party = m_cboParty->itemData(index).toInt();
    m_nParty = index;
    try {
        const QDate latest = LatestDrawOf(*g_pConnection, Side(), party);
        // No lines at all: the picker shows the zero date.
        m_dtDraw = QDateTime(latest.isValid() ? latest : QDate(1899, 12, 30), QTime(0, 0));
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    const QSignalBlocker block(m_draw);
    m_draw->setDate(m_dtDraw.date());
    ComputeOutstanding();
}

// The draw date comes from the picker, so a date typed there takes effect here. Entry is allowed
// only while the draw is not settled. On a database error the label, the amounts and the enabled
// state all stay as they were.
void CCustpay::ComputeOutstanding()
{
    const int index = m_cboParty->currentIndex();
    if (index < 0)
        return;
    m_nParty = index;
    m_dtDraw = QDateTime(m_draw->date(), QTime(0, 0));
    const int party = m_cboParty->itemData(index).toInt();
    try {
        const Outstanding o = ::ComputeOutstanding(*g_pConnection, Side(), party, m_dtDraw.date(), theApp.m_nRateSet);
        m_dDue = o.due;
        m_dOutstanding = o.Remaining();
        m_outstanding->setText(QString::asprintf("คงค้าง %0.2f", m_dOutstanding));
        const bool open = !o.Settled();
        m_amount->setEnabled(open);
        m_person->setEnabled(open);
        m_btnSave->setEnabled(open);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}

void CCustpay::OnSave()
{
    // Only while the save button is offered: nothing to save for a settled
    // draw or an empty list.
    if (!m_btnSave->isEnabled() || m_cboParty->currentIndex() < 0)
        return;
    if (!UpdateData(true))
        return;
    // The comparison is done in whole satang so rounding noise does not block an exact payment.
    // For example, 12.30 against 12.2999… gives 1230 on both sides and is accepted, while 12.31
    // gives 1231 and is refused.
    if (std::llround(m_dAmount * 100.0) > std::llround(m_dOutstanding * 100.0)) {
        AppMessageBox(QStringLiteral("จำนวนเงินเกินจากที่เหลือ"), QString(), MB_OK);
        return;
    }
    const int party = m_cboParty->itemData(m_nParty).toInt();
    try {
        RecordPayment(*g_pConnection, Side(), party, m_dtDraw.date(), m_dtPaid.date(), m_dAmount, m_dDue, m_strPerson);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    // The amount is computed again after every attempt, so the label shows what is stored. A draw
    // that is now fully paid disables further entry.
    ComputeOutstanding();
}

// Enter always moves focus to the next control and is consumed, so no default button fires. When a
// button has focus, Enter saves first. F2 saves from any control.
bool CCustpay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (qobject_cast<QPushButton*>(focusWidget()))
                OnSave();
            focusNextChild();
            return true;
        }
        if (key->key() == Qt::Key_F2) {
            OnSave();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
