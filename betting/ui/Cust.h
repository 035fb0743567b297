#pragma once
// The customer dialog: the sub-dealers with their commissions, payouts,
// four- and five-digit rates and two-digit set prices.
#include "betting/ui/PartyDialog.h"

class CCust : public PartyDialog {
    Q_OBJECT
public:
    // Runs on the open global connection, which its caller closes.
    explicit CCust(QWidget* parent = nullptr);

    int& m_nCusno = m_nNumber;
    int& m_nMaxCusno = m_nMaxNumber;

    void OnNew() override;
    void OnDelete() override;

protected:
    void BeforeUpdate(const PartyStatement& statement) override;
};
