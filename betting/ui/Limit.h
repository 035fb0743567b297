#pragma once
// The keep limits of the draw with their forecast for a supplier, and the
// restricted digits of the run.
#include "betting/KeepLimits.h"
#include "core/ui/FormDialog.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

class CLimit : public FormDialog {
    Q_OBJECT
public:
    // The connection must be open while the dialog runs: its callers hold it.
    explicit CLimit(QWidget* parent = nullptr);

    long m_nRnl = 0, m_nRnu = 0, m_nThl = 0, m_nTht = 0, m_nThu = 0, m_nTwl = 0, m_nTwt = 0, m_nTwu = 0;
    int m_nSupplier = -1;  // 1052
    int m_nNetRowCount = 0;
    std::vector<NetTransRow> m_pNetRows;

    void OnSetLimits();  // 1042
    void Recalculate();
    void LoadNetTrans();
    void FillSupplierCombo();
    void OnOK() override;

    // The limit edit of each KeepKind (1054 .. 1061).
    QLineEdit* LimitEdit(int kind) const { return m_edits[kind]; }

private:
    long* Member(int kind);
    void UpdateData(bool save);
    QLineEdit* m_edits[KeepKindCount] = {};
    QComboBox* m_supplier = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_cancel = nullptr;
};

class CLimit2Digit : public QDialog {
    Q_OBJECT
public:
    explicit CLimit2Digit(QWidget* parent = nullptr);
    QString m_strDigits;  // 1139

    void OnOK();

private:
    QLineEdit* m_edit = nullptr;
};
