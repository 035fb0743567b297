// Customers and slips of the bet-entry dialog: the customer list, loading
// a slip's lines, the slip actions, slip deletion and the spread list.
#include "betting/ui/Trans.h"

#include "betting/ui/BettingClosed.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/ButtonTexts.h"
#include "core/ui/DlgItem.h"
#include "core/ui/LotDigit.h"
#include "core/ui/WaitCursor.h"
#include "res/CommandIds.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows an amount whose text is "0" as "-", so an empty slot stands out in the list.
QString Shown(double amount)
{
    const QString text = AmountText(amount);
    return text == QLatin1String("0") ? QStringLiteral("-") : text;
}

// A slip action the database refused is told in Thai alone, as a refused
// line is: what was left undone and what to do. Other failures keep the
// database's own words below the advice.
void ShowSlipActionError(const DbError& e, const QString& caption, const QString& undone)
{
    // undone fills %1, so the caller's words finish each message.
    if (e.IsConflict())
        AppMessageBox(QStringLiteral("เครื่องอื่นกำลังใช้ข้อมูลของยี่ปั๊วรายนี้อยู่ %1\n"
                                     "กรุณารอสักครู่แล้วลองใหม่อีกครั้ง")
                          .arg(undone),
                      caption, MB_ICONINFORMATION);
    else if (e.IsDuplicate())
        AppMessageBox(QStringLiteral("รายการของเครื่องนี้ในใบถัดไปมีลำดับซ้ำกับใบที่จะเลื่อนไป %1\n"
                                     "กรุณาย้ายรายการที่ซ้ำไปไว้ใบอื่นก่อนแล้วลองใหม่อีกครั้ง")
                          .arg(undone),
                      caption, MB_ICONINFORMATION);
    else
        ShowDatabaseError(e, MB_ICONINFORMATION);
}
}  // namespace

// Fills the customer box and returns the index to select. That is the remembered customer from the
// ini key, else 0, which is also the result when the table is empty. The rate set chooses the THT
// and THU columns.
int CTrans::LoadCustomers()
{
    const int set = theApp.m_nRateSet;
    Recordset rs;
    rs.Open(QStringLiteral("select cusno,cusname,THT%1,THU%1 from customer order by cusno").arg(set), g_pConnection);
    const int remembered = theApp.ReadIniInt(QStringLiteral("option"), QStringLiteral("ooo"), 0);
    int index = -1;
    m_cboCustomer->clear();
    while (!rs.IsEOF()) {
        const int cusno = GetFieldLong(rs, 0);
        m_cboCustomer->addItem(QStringLiteral("%1 => %2").arg(cusno).arg(GetFieldString(rs, 1).trimmed()), cusno);
        // The remembered customer, else the first, is chosen: its rates apply.
        if (cusno == remembered || m_cboCustomer->count() == 1) {
            if (cusno == remembered)
                index = m_cboCustomer->count() - 1;
            m_dCustomerThu = GetFieldFloat(rs, 3);
            m_dCustomerTht = GetFieldFloat(rs, 2);
            m_dTodRatio = m_dCustomerThu != 0 ? m_dCustomerTht / m_dCustomerThu : 0;
        }
        rs.MoveNext();
    }
    rs.Close();
    return std::max(index, 0);
}

// The loaded line is dropped before the reload when it belongs to another customer. The rates are
// zeroed first, so a customer row missing from the table leaves all three at 0.
void CTrans::OnSelChangeCustomer()
{
    m_nCustomer = m_cboCustomer->currentIndex();
    const int cusno = SelectedCusno();
    LeaveLoadedLineFor(cusno, SlipNumber());
    ScopedConnection open;
    if (!open.IsOpen())
        return;
    try {
        Recordset rs;
        rs.Open(QStringLiteral("select THT%1,THU%1 from customer where cusno=%2").arg(theApp.m_nRateSet).arg(cusno),
                g_pConnection);
        m_dTodRatio = m_dCustomerThu = m_dCustomerTht = 0;
        if (!rs.IsEOF()) {
            m_dCustomerTht = GetFieldFloat(rs, 0);
            m_dCustomerThu = GetFieldFloat(rs, 1);
            m_dTodRatio = m_dCustomerThu != 0 ? m_dCustomerTht / m_dCustomerThu : 0;
        }
        rs.Close();
        LoadSlip();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}

// Rebuilds the list from the lines of the selected customer and slip for the current trading date,
// in sqorder order. Column 0 carries the line's key, its raw amounts and its flag in item roles.
// The amounts are kept as numbers because the text may show "-".
void CTrans::LoadSlip(Connection* connection)
{
    WaitCursor wait;
    m_list->setRowCount(0);
    m_nCustomer = m_cboCustomer->currentIndex();
    const int slip = SlipNumber();
    const int cusno = SelectedCusno();
    Recordset rs;
    rs.Open(QStringLiteral("Select trans.sqorder,customer.cusno,customer.cusname,trans.digit,trans.amnt1,trans.amnt2,"
                           "trans.amnt3,poyno,trans.oprno,trans.flag From trans,customer where trans.trandt = %1 and "
                           "trans.cusno = customer.cusno and trans.cusno=%2 and trans.poyno=%3 order by trans.sqorder")
                .arg(theApp.m_strTrandt)
                .arg(cusno)
                .arg(slip),
            connection, CursorType::Dynamic);
    while (!rs.IsEOF()) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto* first = new QTableWidgetItem(
            QStringLiteral("%1 => %2").arg(GetFieldLong(rs, 1)).arg(GetFieldString(rs, 2).trimmed()));
        first->setData(RoleSqorder, GetFieldLong(rs, 0));
        first->setData(RoleOprno, GetFieldString(rs, 8).trimmed());
        first->setData(RoleCusno, GetFieldLong(rs, 1));
        first->setData(RolePoyno, GetFieldLong(rs, 7));
        m_list->setItem(row, 0, first);
        m_list->setItem(row, 1, new QTableWidgetItem(GetFieldString(rs, 3).trimmed()));
        QVariantList amounts;
        for (int c = 0; c < 3; ++c) {
            const double amount = GetFieldDouble(rs, 4 + c);
            auto* item = new QTableWidgetItem(Shown(amount));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_list->setItem(row, 2 + c, item);
            amounts << amount;
        }
        first->setData(RoleAmounts, amounts);
        first->setData(RoleFlag, GetFieldLong(rs, 9));
        m_list->setItem(row, 5, new QTableWidgetItem(QString::number(GetFieldLong(rs, 7))));
        rs.MoveNext();
    }
    rs.Close();
    UpdateSlipTotal();
    // An edit goes on while its line is listed; otherwise it was given up
    // (another customer or slip, here or on another computer): it ends and
    // its fields clear, so that it is never stored here as a new line.
    if (m_bEditing && m_editKey) {
        const int edited = RowOfKey(*m_editKey);
        if (edited >= 0) {
            m_list->selectRow(edited);
            // The hint names the line as it is stored now.
            ShowHint();
        } else {
            EndEdit();
            ClearEntry();
        }
    }
}

void CTrans::LeaveLoadedLineFor(int cusno, int slip)
{
    // The edit goes on only when the loaded line belongs to this customer and slip. Without an
    // edit or a key there is nothing to end.
    if (!m_bEditing || !m_editKey || (m_editKey->cusno == cusno && m_editKey->poyno == slip))
        return;
    EndEdit();
    ClearEntry();
}

int CTrans::SlipOf(const QString& text)
{
    // Returns 0 for any text that is not a slip. The length cap keeps toInt within range. The
    // digit test refuses signs and spaces, which toInt would otherwise take. For example, "0" and
    // "12a" both give 0.
    if (text.isEmpty() || text.size() > QString::number(kMaxSlip).size())
        return 0;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return 0;
    const int slip = text.toInt();
    return slip >= 1 && slip <= kMaxSlip ? slip : 0;
}

namespace {
QString SlipBound()
{
    return QStringLiteral("ใบที่ต้องเป็นเลขจำนวนเต็มตั้งแต่ 1 ถึง %1").arg(CTrans::kMaxSlip);
}
}  // namespace

void CTrans::RefuseSlip(const QString& why)
{
    // The slip text goes back to m_strSlipShown, the last slip that was accepted.
    AppMessageBox(SlipBound() + why + QStringLiteral("\nยังคงเป็นใบที่ %1").arg(SlipNumber()),
                  QStringLiteral("คำเตือน"), MB_ICONEXCLAMATION);
    SetSlipText(m_strSlipShown);
    // Selected whole, so that the next digit starts a new slip number
    // instead of being put after the one shown.
    m_cboSlip->lineEdit()->selectAll();
}

void CTrans::OnSlipTyped(const QString& text)
{
    // Leading zeros are no part of the number ("05" is slip 5). Cleared, or
    // only zeros so far, to type another: the slip in use stays until one
    // is typed.
    QString number = text;
    // For example, "005" becomes "5", while "000" is left empty and changes nothing.
    while (number.startsWith(u'0'))
        number.remove(0, 1);
    if (number.isEmpty())
        return;
    const int slip = SlipOf(number);
    if (slip == 0) {
        // simplified() collapses runs of whitespace, and the text is cut to 20 characters so that
        // a long paste keeps the message short.
        QString shown = text.simplified();
        if (shown.size() > 20)
            shown = shown.left(20) + QStringLiteral("…");
        RefuseSlip(QStringLiteral(" จึงใช้ \"%1\" เป็นใบที่ไม่ได้").arg(shown));
        return;
    }
    LeaveLoadedLineFor(SelectedCusno(), slip);
    // The field shows the number so once it is left.
    m_strSlipShown = QString::number(slip);
    OnEditChangeSlip();
}

void CTrans::OnEditChangeSlip()
{
    ScopedConnection open;
    if (!open.IsOpen())
        return;
    try {
        LoadSlip();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}

void CTrans::OnReload()
{
    OnEditChangeSlip();
}

void CTrans::OnSetSlipNumber(const QString& slip)
{
    SetSlipText(slip);
    m_editDigit->setFocus();
    OnEditChangeSlip();
}

// The combo's entries are actions, not slips. Its index is cleared and the slip text restored, so
// that the field keeps showing a number.
void CTrans::OnSelChangeSlip(int item)
{
    // The field still shows the slip from before the action.
    const QString slipText = m_strSlipShown;
    m_cboSlip->setCurrentIndex(-1);
    SetSlipText(slipText);
    UpdateData(true);
    const int cusno = SelectedCusno();
    // A zero-time single shot runs the change after this handler has returned, so the combo's own
    // handling of the selection is over first.
    auto post = [this](const QString& text) { QTimer::singleShot(0, this, [this, text] { OnSetSlipNumber(text); }); };
    if (item == 0) {  // Auto...
        int next = 1;
        {
            ScopedConnection open;
            if (!open.IsOpen())
                return;
            try {
                // The next slip is one past the highest slip of this customer on the trading date.
                next =
                    theApp.QueryScalarLong(QStringLiteral("SELECT MAX(POYNO) FROM TRANS WHERE CUSNO=%1 AND TRANDT=%2")
                                               .arg(cusno)
                                               .arg(theApp.m_strTrandt))
                    + 1;
            } catch (const DbError& e) {
                ShowSlipActionError(e, QStringLiteral("หาใบถัดไปไม่สำเร็จ"),
                                    QStringLiteral("จึงยังหาใบถัดไปไม่ได้ ยังคงเป็นใบเดิม"));
                return;
            }
        }
        if (next > kMaxSlip) {
            RefuseSlip(QStringLiteral(" ใบถัดไปของยี่ปั๊วรายนี้จึงเกินกว่าที่ตั้งได้"));
            return;
        }
        post(QString::number(next));
    } else if (item == 2) {  // Insert...
        // Every slip from n+1 upward moves up by one, leaving n+1 empty to be shown. For example,
        // from slip 3, slips 4 and 5 become 5 and 6. A non-positive slip does nothing.
        int n = IntOf(slipText);
        if (n <= 0)
            return;
        if (n >= kMaxSlip) {
            RefuseSlip(QStringLiteral(" จึงแทรกใบต่อจากใบที่ %1 ไม่ได้").arg(n));
            return;
        }
        ++n;
        {
            ScopedConnection open;
            if (!open.IsOpen())
                return;
            try {
                g_pConnection->Execute(QStringLiteral("update TRANS set poyno=poyno+1 WHERE CUSNO=%1 AND TRANDT=%2 and "
                                                      "poyno>=%3")
                                           .arg(cusno)
                                           .arg(theApp.m_strTrandt)
                                           .arg(n));
            } catch (const DbError& e) {
                ShowSlipActionError(e, QStringLiteral("แทรกใบไม่สำเร็จ"),
                                    QStringLiteral("จึงยังแทรกใบไม่ได้ ไม่มีใบใดถูกเลื่อน"));
                return;
            }
            SetSlipText(QString::number(n));
            m_editDigit->setFocus();
        }
        OnEditChangeSlip();
    } else if (item == 1) {  // Del...
        ScopedConnection open;
        if (!open.IsOpen())
            return;
        try {
            // While betting is closed the dialog is not opened at all.
            if (RefuseWhileBettingClosed(*g_pConnection, theApp.m_strTrandt))
                return;
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_ICONINFORMATION);
            return;
        }
        CDelpoy dlg(this, m_cboCustomer->currentText());
        dlg.m_nCusno = cusno;
        // The slip proposed is the one whose lines the dialog shows.
        dlg.m_strSlip = QString::number(IntOf(slipText));
        if (dlg.exec() == QDialog::Accepted) {
            const int deleted = IntOf(dlg.m_strSlip);
            if (m_bEditing && m_editKey && m_editKey->cusno == cusno && m_editKey->poyno == deleted)
                LoadedLineDeleted();
            // Rows are removed from the end, so that removing one does not shift the rows still to
            // be visited.
            for (int row = m_list->rowCount() - 1; row >= 0; --row) {
                const BetLineKey key = LineKey(row);
                if (key.cusno == cusno && key.poyno == deleted)
                    m_list->removeRow(row);
            }
        }
        // Reloads the slip shown before the action, whether or not anything was deleted.
        post(slipText);
    }
}

static int IntOfSlip(const QString& text)
{
    // Trims, then parses. " 12 " gives 12, and text that is not a number gives 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

int CTrans::IntOf(const QString& text)
{
    return IntOfSlip(text);
}

// --- slip deletion -------------------------------------------------------------------------

CDelpoy::CDelpoy(QWidget* parent, const QString& customer) : QDialog(parent), m_strCustomer(customer)
{
    setWindowTitle(QStringLiteral("ลบข้อมูลใบโพย"));
    auto* customerLabel = new QLabel(customer, this);
    customerLabel->setObjectName(QString::number(IDC_CUSTOMER));
    // Text gets in only as typing would let it: pasted or dropped text cut
    // to the field would delete a slip nobody typed.
    m_editSlip = new CLotDigit(this);
    // The look of a plain field, as the dialog always had.
    m_editSlip->setPalette(QApplication::palette(m_editSlip));
    m_editSlip->setObjectName(QString::number(IDC_SLIP));
    // Every slip the entry takes, whole.
    const int digits = int(QString::number(CTrans::kMaxSlip).size());
    // The field takes as many digits as kMaxSlip has.
    m_editSlip->setMaxLength(digits);
    m_editSlip->SetDigitsOnly(true);
    // Key presses pass through eventFilter first.
    m_editSlip->installEventFilter(this);
    auto* del = new QPushButton(ThaiDeleteText(), this);
    del->setObjectName(QString::number(IDOK));
    del->setDefault(true);
    auto* cancel = new QPushButton(ThaiButtonText(QDialogButtonBox::Cancel), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("คุณกำลังทำการลบข้อมูลการซื้อของ"), this), 0, 0, 1, 2);
    grid->addWidget(customerLabel, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("ใบที่"), this), 2, 0);
    grid->addWidget(m_editSlip, 2, 1);
    grid->addWidget(del, 3, 0);
    grid->addWidget(cancel, 3, 1);
    // Delete runs OnOK, which checks and removes before accepting.
    connect(del, &QPushButton::clicked, this, &CDelpoy::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CDelpoy::eventFilter(QObject* watched, QEvent* event)
{
    // A digit past the longest slip is told, as in the entry's slip field,
    // instead of being dropped without a word.
    if (watched == m_editSlip && event->type() == QEvent::KeyPress) {
        // Text that is selected will be replaced, so it does not count toward the length. With a
        // limit of 3, "123" with nothing selected refuses another digit. With "12" selected, the
        // new digit is taken.
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1 && typed[0] >= u'0' && typed[0] <= u'9'
            && m_editSlip->text().size() - m_editSlip->selectedText().size() >= m_editSlip->maxLength()) {
            AppMessageBox(SlipBound(), QStringLiteral("คำเตือน"), MB_ICONEXCLAMATION);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int CDelpoy::exec()
{
    // The proposed slip is selected, so typing replaces it.
    m_editSlip->setText(m_strSlip);
    m_editSlip->selectAll();
    return QDialog::exec();
}

void CDelpoy::OnOK()
{
    if (CTrans::SlipOf(m_editSlip->text()) == 0) {
        AppMessageBox(SlipBound(), QStringLiteral("คำเตือน"), MB_ICONEXCLAMATION);
        return;
    }
    m_strSlip = m_editSlip->text();
    try {
        // The totals lose exactly the rows that go.
        BetBook book(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
        // m_nRemoved is the count that RemoveSlip returns.
        const auto remove = [&] { m_nRemoved = book.RemoveSlip(m_nCusno, IntOfSlip(m_strSlip)); };
        // It may wait for another computer as a save does, and says so.
        if (auto* entry = qobject_cast<CTrans*>(parentWidget()))
            entry->Saving(book, remove);
        else
            remove();
    } catch (const DbError& e) {
        // On a database error the dialog stays open, so the slip can be tried again or the dialog
        // cancelled.
        ShowDatabaseError(e, MB_ICONINFORMATION);
        return;
    }
    accept();
}

// --- spread list ---------------------------------------------------------------------------

CShowDigit::CShowDigit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("รายการกระจาย"));
    m_listNumbers = new QListWidget(this);
    m_listNumbers->setObjectName(QString::number(IDC_NUMBER_LIST));
    m_editDigits = new QLineEdit(this);
    m_editDigits->setObjectName(QString::number(IDC_DIGITS));
    // The digits are limited to at most 8 characters, all of them 0 to 9, and each amount to 7.
    m_editDigits->setMaxLength(8);
    m_editDigits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this));
    m_editUpper = new QLineEdit(QStringLiteral("0"), this);
    m_editUpper->setObjectName(QString::number(IDC_UPPER));
    m_editLower = new QLineEdit(QStringLiteral("0"), this);
    m_editLower->setObjectName(QString::number(IDC_LOWER));
    for (QLineEdit* e : {m_editUpper, m_editLower})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), this));
    m_stTotal = new QLabel(m_strTotal, this);
    m_stTotal->setObjectName(QString::number(IDC_TOTAL));
    auto* ok = new QPushButton(QStringLiteral("ตกลง"), this);
    ok->setObjectName(QString::number(IDOK));
    // With no auto-default button, Enter reaches keyPressEvent, which chooses what it does.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    cancel->setAutoDefault(false);
    SetButtonIcon(ok, ID_BUTTON_SAVE);
    SetButtonIcon(cancel, ID_BUTTON_CANCEL);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("ตัวเลข"), this), 0, 0);
    grid->addWidget(m_editDigits, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("บน"), this), 1, 0);
    grid->addWidget(m_editUpper, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ล่าง"), this), 2, 0);
    grid->addWidget(m_editLower, 2, 1);
    grid->addWidget(m_stTotal, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addLayout(buttons);
    left->addStretch();
    layout->addLayout(left);
    layout->addWidget(m_listNumbers);
    setTabOrder(m_editDigits, m_editUpper);
    setTabOrder(m_editUpper, m_editLower);
    setTabOrder(m_editLower, ok);
    setTabOrder(ok, cancel);
    // Leaving the digits field rebuilds the list through eventFilter.
    m_editDigits->installEventFilter(this);
    connect(ok, &QPushButton::clicked, this, &CShowDigit::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CShowDigit::GenerateNumbers(const QString& typed, QStringList& out)
{
    // Returns the number of generated numbers and fills out with them.
    out = SpreadNumbers(typed);
    return int(out.size());
}

void CShowDigit::Rebuild()
{
    // m_strDigits records the text the list was built from, which accept compares against.
    m_strDigits = m_editDigits->text();
    m_listNumbers->clear();
    m_nCount = GenerateNumbers(m_strDigits, m_numbers);
    m_listNumbers->addItems(m_numbers);
    m_strTotal = QStringLiteral("รวม %1 ประตู").arg(m_nCount);
    m_stTotal->setText(m_strTotal);
}

bool CShowDigit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editDigits && event->type() == QEvent::FocusOut)
        Rebuild();
    return QDialog::eventFilter(watched, event);
}

void CShowDigit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button) {
            // Enter on a button clicks it. Anywhere else, focus moves to the next field.
            button->click();
        } else {
            // Leaving the digits by Enter lists their numbers at once.
            if (focusWidget() == m_editDigits)
                Rebuild();
            focusNextChild();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CShowDigit::accept()
{
    // An empty field gives 0.
    m_nUpper = m_editUpper->text().toInt();
    m_nLower = m_editLower->text().toInt();
    // The list is rebuilt when the digits changed after the last build, or when nothing was built
    // yet. Otherwise m_numbers stands as built.
    if (m_editDigits->text() != m_strDigits || m_numbers.isEmpty())
        Rebuild();
    QDialog::accept();
}

void CTrans::OnSpreadList()
{
    CShowDigit dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int slip = SlipNumber();
    const int cusno = SelectedCusno();
    const QString customerText = m_cboCustomer->currentText();
    const QString slipText = QString::number(slip);
    // Both amounts are whole numbers from the dialog. A sum of zero stores nothing, and
    // NothingToStore names the digits.
    if (dlg.m_nUpper + dlg.m_nLower <= 0) {
        NothingToStore(dlg.m_strDigits);
        return;
    }
    // The spread list stores lines as the entry does: not while betting is
    // closed, not without a customer.
    if (!CustomerChosen() || !BookWhileOpen())
        return;
    const Series series(this);
    for (const QString& number : dlg.m_numbers) {
        if (m_series.stopped) {
            m_series.notStored << number;
            continue;
        }
        // A restricted number is checked as the reversals check theirs:
        // not accepted is left out without a word, the others are asked
        // about one by one.
        if (LimitRefuses(number, false))
            continue;
        // Each number is stored with the same upper and lower amounts and no tod. A failed save is
        // named, and the rest still go on.
        if (!SaveEntryInt(cusno, slip, number, dlg.m_nUpper, dlg.m_nLower, 0)) {
            NotStored({number});
            continue;
        }
        int shownCusno;
        const int line = ShowLine(0, customerText, shownCusno, slipText);
        ShowLineAmounts(line, number, dlg.m_nUpper, dlg.m_nLower, 0);
    }
}
