#pragma once
// The lay-off dialog: the excess above the keep limits is sent to up to
// three suppliers, one numbered round per supplier slot.
#include "betting/LayOff.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CCut : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names. The cap edits run
    // from IDC_CAP_THU to IDC_CAP_RNL in KeepKind order.
    enum ControlId : int {
        IDC_GRID = 1013,
        IDC_SHARE1 = 1019,
        IDC_SHARE2 = 1020,
        IDC_SHARE3 = 1021,
        IDC_SET = 1042,
        IDC_PATTERN = 1047,
        IDC_SUPPLIER1 = 1052,
        IDC_SUPPLIER2 = 1053,
        IDC_CAP_THU = 1054,
        IDC_CAP_THL = 1055,
        IDC_CAP_THT = 1056,
        IDC_CAP_TWU = 1057,
        IDC_CAP_TWL = 1058,
        IDC_CAP_TWT = 1059,
        IDC_CAP_RNU = 1060,
        IDC_CAP_RNL = 1061,
        IDC_SUPPLIER3 = 1062,
        IDC_CUT_KEEP = 1161
    };

    explicit CCut(QWidget* parent = nullptr);

    int m_nSupplier1 = 0;                               // IDC_SUPPLIER1
    int m_nPattern = 0;                                 // IDC_PATTERN: number length, 0 for all
    int m_nSupplier2 = -1;                              // IDC_SUPPLIER2
    int m_nSupplier3 = -1;                              // IDC_SUPPLIER3
    int m_nShare1 = 100, m_nShare2 = 0, m_nShare3 = 0;  // IDC_SHARE1 .. IDC_SHARE3
    std::vector<ExcessRow> m_excess;
    int m_nExcessCount = 0;
    int m_keepLimits[KeepKindCount] = {};

    // Button IDC_SET and F2.
    void OnLayOff();
    // False when the draw has no keep limits and the operator did not set them.
    bool LoadKeepLimits();
    // False after an error, which has been shown.
    bool BuildExcessList();
    int WriteCutRound(int slot, float share);
    void OnPatternChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Cancel and Escape end the dialog with the framework's cancel result 2.
    void reject() override { done(2); }

private:
    bool OnInitDialog();
    // False (with the message shown) when a share or a supplier is wrong
    // or the operator declines shares above 100 %.
    bool ReadSlots();
    QComboBox* SupplierCombo(int slot) const { return m_suppliers[slot - 1]; }

    QComboBox* m_suppliers[3] = {};
    QComboBox* m_pattern = nullptr;
    QLineEdit* m_shares[3] = {};
    QLineEdit* m_caps[KeepKindCount] = {};
    QCheckBox* m_cutKeep = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// ID_UNDO_LAST_CUT: deletes the draw's latest lay-off round after asking,
// the round asked about or nothing.
void UndoLastCut();
