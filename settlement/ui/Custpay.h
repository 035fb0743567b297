#pragma once
// Receipts from customers (command ID_CUST_PAY) or payments to suppliers (ID_SUPPLIER_PAY)
// for a draw: shows what is still outstanding and records one payment per
// party, draw and payment date.
#include "settlement/Payments.h"

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class CCustpay : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int {
        IDC_PARTY = 1012,
        IDC_SAVE = 1032,
        IDC_DRAW_DATE = 1046,
        IDC_PAID_DATE = 1047,
        IDC_AMOUNT = 1142,
        IDC_PERSON = 1143,
        IDC_OUTSTANDING = 1146
    };

    // Receipts mode (template 215).
    explicit CCustpay(QWidget* parent = nullptr);
    // Payments mode with the given template (the main frame passes 216).
    CCustpay(int templateId, QWidget* parent);

    bool m_bReceipts = true;
    QComboBox* m_cboParty = nullptr;  // IDC_PARTY, sorted by text
    int m_nParty = -1;
    QDateTime m_dtDraw;         // IDC_DRAW_DATE
    QDateTime m_dtPaid;         // IDC_PAID_DATE
    double m_dAmount = 0;       // IDC_AMOUNT
    QString m_strPerson;        // IDC_PERSON
    double m_dOutstanding = 0;  // shown in IDC_OUTSTANDING
    double m_dDue = 0;

    bool OnInitDialog();
    void LoadParties();
    void OnSelChangeParty();
    void ComputeOutstanding();
    void OnSave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    // False when the amount field does not hold a number.
    bool UpdateData(bool saveAndValidate);
    PaymentSide Side() const { return m_bReceipts ? PaymentSide::Receipts : PaymentSide::Payments; }

    QDateEdit* m_draw = nullptr;
    QDateEdit* m_paid = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_person = nullptr;
    QLabel* m_outstanding = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnClose = nullptr;
};
