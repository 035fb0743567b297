#pragma once
// Chooses one customer, or all of them where the caller offers it. exec()
// gives the customer number, 0 for all, -1 for a cancel; m_strName holds
// the chosen name.
#include <QDialog>

class QComboBox;
class QPushButton;

class CSelcus : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_CUSTOMER = 1084 };

    CSelcus(QWidget* parent = nullptr, int noAll = 0);

    QString m_strName;
    int m_nIndex = -1;
    int m_bNoAll = 0;

    bool OnInitDialog();
    void OnOK();
    void OnCancel();

protected:
    void reject() override;

private:
    QComboBox* m_combo = nullptr;  // 1084
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
