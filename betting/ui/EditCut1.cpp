/*
 * Shows a supplier, a round, a number with its upper, lower and tod amounts and a four-column
 * list, and hands the chosen supplier index and round text to its caller. The constructor fills
 * the suppliers on its own scoped connection and enlarges the four number edits. Enter stores the
 * supplier index and round text into the public members and accepts. Choosing or typing a round
 * stores them too and shows the round text in a message box.
 */
#include "betting/ui/EditCut1.h"

#include "betting/ui/PartyCombo.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/LotDigit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

CEDitCut1::CEDitCut1(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("แก้ไขยอดตัดออก"));

    m_supplier = new QComboBox(this);
    m_supplier->setObjectName(QString::number(IDC_SUPPLIER));
    m_round = new QComboBox(this);
    m_round->setObjectName(QString::number(IDC_ROUND));
    // Editable with NoInsert, so typed text is never added as a fourth item; index -1 and empty
    // text start the box blank.
    m_round->setEditable(true);
    m_round->setInsertPolicy(QComboBox::NoInsert);
    m_round->addItems({QStringLiteral("Auto..."), QStringLiteral("Del..."), QStringLiteral("Insert...")});
    m_round->setCurrentIndex(-1);
    m_round->setEditText(QString());

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("เจ้ามือ"), this), 0, 0);
    form->addWidget(m_supplier, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("ครั้งที่"), this), 0, 2);
    form->addWidget(m_round, 0, 3);
    const int ids[4] = {IDC_DIGIT, IDC_UPPER, IDC_LOWER, IDC_TOD};
    const char* const labels[4] = {"ตัวเลข", "บน", "ล่าง", "โต๊ด"};
    for (int i = 0; i < 4; ++i) {
        m_edits[i] = new CLotDigit(this);
        m_edits[i]->setObjectName(QString::number(ids[i]));
        form->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), 1, i);
        form->addWidget(m_edits[i], 2, i);
    }

    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    const char* const headings[4] = {"ตัวเลข", "บน", "ล่าง", "โต๊ด"};
    const int widths[4] = {50, 120, 110, 110};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(QString::fromUtf8(headings[c]));
        item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        m_list->setHorizontalHeaderItem(c, item);
        m_list->setColumnWidth(c, widths[c]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_list);

    {
        // Without a connection the supplier combo stays empty and ends at index -1.
        ScopedConnection open;
        if (open.IsOpen()) {
            try {
                m_nSupplier = FillSupplierCombo();
            } catch (const DbError& e) {
                ShowDatabaseError(e, MB_OK);
            }
        }
        SetBigFonts();
        m_supplier->setCurrentIndex(m_supplier->count() > 0 ? m_nSupplier : -1);
    }

    connect(m_round, &QComboBox::activated, this, &CEDitCut1::OnRoundChange);
    // Typing only: a chosen item changes the text too, and says so once.
    connect(m_round->lineEdit(), &QLineEdit::textEdited, this, &CEDitCut1::OnRoundChange);
}

// Returns 0, the index the constructor selects when suppliers exist.
int CEDitCut1::FillSupplierCombo()
{
    FillSupplierCombos({m_supplier});
    return 0;
}

void CEDitCut1::SetBigFonts()
{
    // Derived from the dialog's font, so only family, size and weight differ; the number edit gets
    // a right margin of 5 pixels, the amount edits 6.
    m_bigFont = font();
    m_bigFont.setFamily(QStringLiteral("Arial"));
    m_bigFont.setPixelSize(60);
    m_bigFont.setWeight(QFont::Bold);
    for (int i = 0; i < 4; ++i) {
        m_edits[i]->setFont(m_bigFont);
        m_edits[i]->setTextMargins(0, 0, i == 0 ? 5 : 6, 0);
    }
}

void CEDitCut1::OnRoundChange()
{
    m_nSupplier = m_supplier->currentIndex();
    m_strRound = m_round->currentText();
    AppMessageBox(m_strRound);
}

void CEDitCut1::keyPressEvent(QKeyEvent* event)
{
    // The dialog is accepted only after both values are stored, so the caller reads what was on
    // screen.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_nSupplier = m_supplier->currentIndex();
        m_strRound = m_round->currentText();
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
