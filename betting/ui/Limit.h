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
    // The controls' ids, which are their object names: per bet kind the
    // limit edit and the forecast texts total, sent, profit and loss, then
    // the totals of all kinds.
    enum ControlId : int {
        IDC_LIMIT_THU = 1054,
        IDC_LIMIT_THL = 1055,
        IDC_LIMIT_THT = 1056,
        IDC_LIMIT_TWU = 1057,
        IDC_LIMIT_TWL = 1058,
        IDC_LIMIT_TWT = 1059,
        IDC_LIMIT_RNU = 1060,
        IDC_LIMIT_RNL = 1061,
        IDC_TOTAL_THU = 1153,
        IDC_TOTAL_THL = 1154,
        IDC_TOTAL_THT = 1155,
        IDC_TOTAL_TWU = 1005,
        IDC_TOTAL_TWL = 1006,
        IDC_TOTAL_TWT = 1007,
        IDC_TOTAL_RNU = 1008,
        IDC_TOTAL_RNL = 1094,
        IDC_SENT_THU = 1011,
        IDC_SENT_THL = 1012,
        IDC_SENT_THT = 1013,
        IDC_SENT_TWU = 1014,
        IDC_SENT_TWL = 1015,
        IDC_SENT_TWT = 1016,
        IDC_SENT_RNU = 1017,
        IDC_SENT_RNL = 1095,
        IDC_PROFIT_THU = 1019,
        IDC_PROFIT_THL = 1020,
        IDC_PROFIT_THT = 1021,
        IDC_PROFIT_TWU = 1025,
        IDC_PROFIT_TWL = 1026,
        IDC_PROFIT_TWT = 1027,
        IDC_PROFIT_RNU = 1031,
        IDC_PROFIT_RNL = 1032,
        IDC_LOSS_THU = 1022,
        IDC_LOSS_THL = 1023,
        IDC_LOSS_THT = 1024,
        IDC_LOSS_TWU = 1028,
        IDC_LOSS_TWL = 1029,
        IDC_LOSS_TWT = 1030,
        IDC_LOSS_RNU = 1033,
        IDC_LOSS_RNL = 1034,
        IDC_TOTAL_ALL = 1096,
        IDC_SENT_ALL = 1097,
        IDC_PROFIT_ALL = 1035,
        IDC_LOSS_ALL = 1036,
        IDC_SET = 1042,
        IDC_SUPPLIER = 1052
    };

    // The connection must be open while the dialog runs: its callers hold it.
    explicit CLimit(QWidget* parent = nullptr);

    long m_nRnl = 0, m_nRnu = 0, m_nThl = 0, m_nTht = 0, m_nThu = 0, m_nTwl = 0, m_nTwt = 0, m_nTwu = 0;
    int m_nSupplier = -1;  // IDC_SUPPLIER
    int m_nNetRowCount = 0;
    std::vector<NetTransRow> m_pNetRows;

    void OnSetLimits();  // IDC_SET
    void Recalculate();
    void LoadNetTrans();
    void FillSupplierCombo();
    void OnOK() override;

    // The limit edit of each KeepKind (IDC_LIMIT_THU .. IDC_LIMIT_RNL).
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
    // The edit's id, which is its object name.
    enum ControlId : int { IDC_DIGITS = 1139 };

    explicit CLimit2Digit(QWidget* parent = nullptr);
    QString m_strDigits;  // IDC_DIGITS

    void OnOK();

private:
    QLineEdit* m_edit = nullptr;
};
