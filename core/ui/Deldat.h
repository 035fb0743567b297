#pragma once
// Deleting old draws: lists every draw date with data except the working
// one; the ticked dates are cleared when OK is pressed.
#include <QDialog>

class QPushButton;
class QTableWidget;

class CDeldat : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_DRAW_LIST = 1093 };

    explicit CDeldat(QWidget* parent = nullptr);

    QTableWidget* m_list = nullptr;  // IDC_DRAW_LIST: date, record count; item data = date literal

    bool OnInitDialog();
    void LoadDates();
    void AddDateRow(int row, const QString& dateText, int count);
    void DeleteDates();
    void OnOK();
    void OnCancel();

protected:
    void reject() override;

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
