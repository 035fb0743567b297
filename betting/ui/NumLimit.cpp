#include "betting/ui/NumLimit.h"

#include "betting/EntryRows.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"
#include "res/CommandIds.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

QStringList NumLimitTypeTexts()
{
    return {QStringLiteral("ไม่รับ และเตือนเมื่อป้อนข้อมูลเข้า"), QStringLiteral("ไม่รับ แต่ไม่เตือนเมื่อป้อนข้อมูลเข้า"),
            QStringLiteral("รับ แต่คัดออกเมื่อเกิน"), QStringLiteral("รับ แต่จ่ายตามจำนวนเงิน"), QStringLiteral("รับ แต่ตีออกหมด")};
}

namespace {
QString TypeText(int type)
{
    const QStringList texts = NumLimitTypeTexts();
    return type >= 0 && type < texts.size() ? texts[type] : QStringLiteral("(%1)").arg(type);
}
}  // namespace

CNumLimit::CNumLimit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("จำกัดวงเงินเฉพาะตัวเลข"));
    m_listLimits = new QTableWidget(this);
    m_listLimits->setObjectName(QString::number(IDC_LIMIT_LIST));
    m_editDigit = new QLineEdit(this);
    m_editDigit->setObjectName(QString::number(IDC_DIGIT));
    m_editDigit->setMaxLength(5);
    m_editDigit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this));
    m_cboType = new QComboBox(this);
    m_cboType->setObjectName(QString::number(IDC_TYPE));
    m_cboType->addItems(NumLimitTypeTexts());
    m_editAmount = new QLineEdit(this);
    m_editAmount->setObjectName(QString::number(IDC_AMOUNT));
    m_editAmount->setAlignment(Qt::AlignRight);
    m_btnSet = new QPushButton(QStringLiteral("กำหนด"), this);
    m_btnSet->setObjectName(QString::number(IDC_SET));
    m_btnStar = new QPushButton(QStringLiteral("*"), this);
    m_btnStar->setObjectName(QString::number(IDC_STAR));
    m_btnCancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    m_btnCancel->setObjectName(QString::number(IDC_CANCEL));
    for (QPushButton* b : {m_btnSet, m_btnStar, m_btnCancel})
        b->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("ตัวเลข"), this), 0, 0);
    fields->addWidget(m_editDigit, 0, 1);
    fields->addWidget(m_btnStar, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("รูปแบบ"), this), 1, 0);
    fields->addWidget(m_cboType, 1, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("จำนวนเงิน"), this), 2, 0);
    fields->addWidget(m_editAmount, 2, 1);
    fields->addWidget(m_btnSet, 3, 1);
    fields->addWidget(m_btnCancel, 3, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_listLimits);
    setTabOrder(m_editDigit, m_cboType);
    setTabOrder(m_cboType, m_editAmount);
    setTabOrder(m_editAmount, m_btnSet);
    setTabOrder(m_btnSet, m_btnCancel);

    connect(m_btnSet, &QPushButton::clicked, this, &CNumLimit::OnSet);
    connect(m_btnStar, &QPushButton::clicked, this, &CNumLimit::OnStar);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(m_cboType, &QComboBox::currentIndexChanged, this, &CNumLimit::OnSelChangeType);
    connect(m_listLimits, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnDblClkList(row); });

    OnInitDialog();
}

bool CNumLimit::OnInitDialog()
{
    SetButtonIcon(m_btnSet, ID_BUTTON_SAVE);
    SetButtonIcon(m_btnCancel, ID_BUTTON_CANCEL);
    m_listLimits->setColumnCount(3);
    m_listLimits->setHorizontalHeaderLabels(
        {QStringLiteral("ตัวเลข"), QStringLiteral("รูปแบบ"), QStringLiteral("จำนวนเงิน")});
    m_listLimits->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_listLimits->setColumnWidth(0, 80);
    m_listLimits->setColumnWidth(1, 320);
    m_listLimits->setColumnWidth(2, 100);
    m_listLimits->setMinimumWidth(80 + 320 + 100 + 30);
    m_listLimits->setShowGrid(true);
    m_listLimits->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listLimits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listLimits->verticalHeader()->hide();
    m_listLimits->installEventFilter(this);
    UpdateData(false);
    m_editAmount->setEnabled(false);
    LoadList();
    return true;
}

void CNumLimit::UpdateData(bool save)
{
    if (save) {
        m_strDigit = m_editDigit->text();
        m_strAmount = m_editAmount->text();
        m_nType = m_cboType->currentIndex();
    } else {
        m_editDigit->setText(m_strDigit);
        m_editAmount->setText(m_strAmount);
        const QSignalBlocker block(m_cboType);
        m_cboType->setCurrentIndex(m_nType);
    }
}

void CNumLimit::AppendLine(const QString& digit, const QString& typeText, int type, const QString& amount)
{
    const int row = m_listLimits->rowCount();
    m_listLimits->insertRow(row);
    auto* number = new QTableWidgetItem(digit);
    number->setData(Qt::UserRole, type);
    m_listLimits->setItem(row, 0, number);
    m_listLimits->setItem(row, 1, new QTableWidgetItem(typeText));
    auto* value = new QTableWidgetItem(amount);
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_listLimits->setItem(row, 2, value);
}

void CNumLimit::LoadList()
{
    m_listLimits->setRowCount(0);
    try {
        Recordset rs;
        rs.Open(QStringLiteral("SELECT DIGIT,LTYP,AMNT,LTYP FROM NUMLIMIT WHERE TRANDT=%1").arg(theApp.m_strTrandt),
                g_pConnection);
        while (!rs.IsEOF()) {
            const double amount = GetFieldFloat(rs, 2);
            const QString shown = amount > 0 && amount < 1 ? QString::asprintf("%0.0f%%", amount * 100)
                                                           : QString::asprintf("%0.0f", amount);
            AppendLine(GetFieldString(rs, 0).trimmed(), TypeText(GetFieldLong(rs, 1)), GetFieldLong(rs, 3), shown);
            rs.MoveNext();
        }
        rs.Close();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
}

int CNumLimit::ClassifyAmount(const QString& text)
{
    int flags = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (c == u'%' && i == text.size() - 1)
            flags |= 0xF0;
        else
            flags |= 0x0F;
    }
    return flags;
}

double CNumLimit::AmountOf(const QString& text)
{
    double amount = AmountValue(text);
    if (text.endsWith(u'%'))
        amount /= 100;
    return amount;
}

bool CNumLimit::ValidateFields()
{
    UpdateData(true);
    m_strAmount = m_strAmount.trimmed();
    m_strDigit = m_strDigit.trimmed();
    if (m_strDigit.isEmpty())
        return false;
    // A whole number of at most 9 digits: what the amount column holds
    // without rounding.
    const int flags = ClassifyAmount(m_strAmount);
    if ((flags & 0x0F) == 0 && QString(m_strAmount).remove(u'%').size() <= 9)
        return true;
    AppMessageBox(QStringLiteral("จำนวนเงินสามารถใส่เป็นตัวเลขทั้งหมดหรือเป็นเปอร์เซนต์ก็ได้\nเช่น 500 หรือ 50%"),
                  QStringLiteral("กรุณาใส่จำนวนเงินให้ถูกต้อง"), MB_OK);
    m_editAmount->setFocus();
    return false;
}

void CNumLimit::OnSet()
{
    const QString kept = m_strDigit;
    if (ValidateFields()) {
        const double amount = AmountOf(m_strAmount);
        int changed = 0;
        try {
            if (m_bEditing)
                changed = theApp.ExecuteSQL(
                    QStringLiteral("UPDATE NUMLIMIT SET DIGIT=?,LTYP=?,AMNT=? WHERE TRANDT=%1 AND DIGIT=?")
                        .arg(theApp.m_strTrandt),
                    {m_strDigit, m_nType, amount, kept});
            else
                changed =
                    theApp.ExecuteSQL(QStringLiteral("INSERT INTO NUMLIMIT(TRANDT,DIGIT,LTYP,AMNT) VALUES(%1,?,?,?)")
                                          .arg(theApp.m_strTrandt),
                                      {m_strDigit, m_nType, amount});
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_ICONINFORMATION);
        }
        if (changed > 0) {
            int row = -1;
            if (m_bEditing) {
                const auto rows = m_listLimits->selectionModel()->selectedRows();
                row = rows.isEmpty() ? m_listLimits->currentRow() : rows.first().row();
            }
            if (row >= 0) {
                m_listLimits->item(row, 0)->setText(m_strDigit);
            } else {
                AppendLine(m_strDigit, QString(), m_nType, QString());
                row = m_listLimits->rowCount() - 1;
            }
            m_listLimits->item(row, 1)->setText(m_cboType->currentText());
            m_listLimits->item(row, 0)->setData(Qt::UserRole, m_nType);
            m_listLimits->item(row, 2)->setText(m_strAmount);
        }
    }
    m_bEditing = false;
}

void CNumLimit::OnSelChangeType()
{
    UpdateData(true);
    if (m_nType == 0 || m_nType == 1 || m_nType == 4) {
        m_editAmount->setEnabled(false);
        m_strAmount = QStringLiteral("0");
        UpdateData(false);
    } else {
        m_editAmount->setEnabled(true);
    }
}

void CNumLimit::OnDblClkList(int row)
{
    if (row < 0 || row >= m_listLimits->rowCount())
        return;
    m_listLimits->selectRow(row);
    m_strDigit = m_listLimits->item(row, 0)->text();
    m_strAmount = m_listLimits->item(row, 2)->text();
    m_nType = m_listLimits->item(row, 0)->data(Qt::UserRole).toInt();
    UpdateData(false);
    OnSelChangeType();
    m_bEditing = true;
}

bool CNumLimit::InsertNumLimit(const QString& digit)
{
    const int changed = theApp.ExecuteSQL(
        QStringLiteral("INSERT INTO NUMLIMIT(TRANDT,DIGIT,LTYP,AMNT) VALUES(%1,?,?,?)").arg(theApp.m_strTrandt),
        {digit, m_nType, AmountOf(m_strAmount)});
    if (changed > 0)
        AppendLine(digit, m_cboType->currentText(), m_nType, m_strAmount);
    return changed > 0;
}

void CNumLimit::OnStar()
{
    // The amount is checked as Set checks it before any number is stored.
    if (!ValidateFields())
        return;
    try {
        for (const QString& digit : NumLimitPermutations(m_strDigit)) {
            try {
                InsertNumLimit(digit);
            } catch (const DbError& e) {
                // A permutation that already has its limit keeps it.
                if (!e.IsDuplicate())
                    throw;
            }
        }
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_ICONINFORMATION);
    }
}

bool CNumLimit::HandleKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focusWidget() == m_btnSet)
            OnSet();
        focusNextChild();
        return true;
    }
    if (event->key() == Qt::Key_Delete && focusWidget() == m_listLimits) {
        const auto rows = m_listLimits->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return true;
        const int row = rows.first().row();
        try {
            if (theApp.ExecuteSQL(
                    QStringLiteral("DELETE FROM NUMLIMIT WHERE TRANDT=%1 AND DIGIT=?").arg(theApp.m_strTrandt),
                    {m_listLimits->item(row, 0)->text()})
                > 0)
                m_listLimits->removeRow(row);
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_ICONINFORMATION);
        }
        return true;
    }
    return false;
}

bool CNumLimit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_listLimits)
        if (HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
    return QDialog::eventFilter(watched, event);
}

void CNumLimit::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(event))
        return;
    QDialog::keyPressEvent(event);
}
