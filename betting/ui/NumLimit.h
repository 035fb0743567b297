#pragma once
// Restrictions of single numbers for the working draw: refused with or
// without a question, a keep limit of its own, a reduced payout, or laid
// off entirely.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Texts of the restriction types 0 to 4, as the dialog lists them.
QStringList NumLimitTypeTexts();

class CNumLimit : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int {
        IDC_DIGIT = 1001,
        IDC_LIMIT_LIST = 1013,
        IDC_CANCEL = 1033,
        IDC_SET = 1066,
        IDC_AMOUNT = 1142,
        IDC_TYPE = 1144,
        IDC_STAR = 1160
    };

    // Runs on the open global connection, which its caller closes.
    explicit CNumLimit(QWidget* parent = nullptr);

    QTableWidget* m_listLimits = nullptr;  // IDC_LIMIT_LIST; item data of column 0: ltyp
    QString m_strAmount = QStringLiteral("0");
    QString m_strDigit;
    int m_nType = 0;
    bool m_bEditing = false;

    bool OnInitDialog();
    void LoadList();
    void OnSet();
    bool ValidateFields();
    static int ClassifyAmount(const QString& text);
    // The stored value of an amount text: "50%" is 0.5, empty is 0.
    static double AmountOf(const QString& text);
    void OnSelChangeType();
    void OnDblClkList(int row);
    void OnStar();
    bool InsertNumLimit(const QString& digit);

    QLineEdit* m_editDigit = nullptr;   // IDC_DIGIT
    QLineEdit* m_editAmount = nullptr;  // IDC_AMOUNT
    QComboBox* m_cboType = nullptr;     // IDC_TYPE

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateData(bool save);
    void AppendLine(const QString& digit, const QString& typeText, int type, const QString& amount);
    bool HandleKey(QKeyEvent* event);

    QPushButton* m_btnSet = nullptr;     // IDC_SET
    QPushButton* m_btnCancel = nullptr;  // IDC_CANCEL
    QPushButton* m_btnStar = nullptr;    // IDC_STAR
};
