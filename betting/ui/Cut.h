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
    explicit CCut(QWidget* parent = nullptr);

    int m_nSupplier1 = 0;                               // 1052
    int m_nPattern = 0;                                 // 1047: number length, 0 for all
    int m_nSupplier2 = -1;                              // 1053
    int m_nSupplier3 = -1;                              // 1062
    int m_nShare1 = 100, m_nShare2 = 0, m_nShare3 = 0;  // 1019, 1020, 1021
    std::vector<ExcessRow> m_excess;
    int m_nExcessCount = 0;
    int m_keepLimits[KeepKindCount] = {};

    // Button 1042 and F2.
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
