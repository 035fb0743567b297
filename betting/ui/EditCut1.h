#pragma once
// The screen for the laid-off amounts of a round: supplier, round, a
// number with its amounts and a list. It changes no data.
#include <QDialog>
#include <QFont>

class CLotDigit;
class QComboBox;
class QTableWidget;

class CEDitCut1 : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int {
        IDC_DIGIT = 1001,
        IDC_UPPER = 1002,
        IDC_LOWER = 1003,
        IDC_TOD = 1009,
        IDC_SUPPLIER = 1012,
        IDC_LIST = 1013,
        IDC_ROUND = 1162
    };

    explicit CEDitCut1(QWidget* parent = nullptr);

    QComboBox* m_supplier = nullptr;  // IDC_SUPPLIER
    QTableWidget* m_list = nullptr;   // IDC_LIST
    QFont m_bigFont;
    int m_nSupplier = -1;
    QString m_strRound;  // IDC_ROUND

    int FillSupplierCombo();
    void SetBigFonts();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnRoundChange();
    QComboBox* m_round = nullptr;
    CLotDigit* m_edits[4] = {};  // IDC_DIGIT, IDC_UPPER, IDC_LOWER, IDC_TOD
};
