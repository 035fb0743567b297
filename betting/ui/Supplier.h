#pragma once
// The supplier dialog: the dealers the excess is laid off to, with the
// commissions they grant and the payouts they pay.
#include "betting/ui/PartyDialog.h"

class CSupplier : public PartyDialog {
    Q_OBJECT
public:
    // Runs on the open global connection, which its caller closes.
    explicit CSupplier(QWidget* parent = nullptr);

    int& m_nSupno = m_nNumber;
    int& m_nMaxSupno = m_nMaxNumber;

    void OnNew() override;
    void OnDelete() override;
};
