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
    // Receipts mode (template 215).
    explicit CCustpay(QWidget* parent = nullptr);
    // Payments mode with the given template (the main frame passes 216).
    CCustpay(int templateId, QWidget* parent);

    bool m_bReceipts = true;
    QComboBox* m_cboParty = nullptr;  // 1012, sorted by text
    int m_nParty = -1;
    QDateTime m_dtDraw;         // 1046
    QDateTime m_dtPaid;         // 1047
    double m_dAmount = 0;       // 1142
    QString m_strPerson;        // 1143
    double m_dOutstanding = 0;  // shown in 1146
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
