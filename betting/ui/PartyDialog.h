#pragma once
// What the customer and supplier dialogs share: one party with its
// commissions and payouts of the rate set in use, checked before it is
// stored, and deleted only when nothing still names its number.
#include "betting/PartyRates.h"
#include "core/ui/MasterDataDialog.h"

#include <array>

class PartyDialog : public MasterDataDialog {
    Q_OBJECT
public:
    // The fields as last loaded or read from the controls.
    PartyTexts m_texts;
    // The edit of a field; null for a field the kind has not.
    QLineEdit* Edit(int field) const { return m_fieldEdits[field]; }

protected:
    PartyDialog(QWidget* parent, PartyKind kind, EnterAction enter);

    // Construction: the edits and layout, the query and the highest
    // number, editing off and the last party shown.
    void Initialise(const QString& title, const QString& nameLabel, int iconId);
    void UpdateData(bool save);
    void LoadRecord() override;
    bool SaveRecord() override;
    // Called with an update just before it runs.
    virtual void BeforeUpdate(const PartyStatement& statement) {}
    // Deletes the party unless rows elsewhere still name it (then says
    // why and returns false); throws DbError.
    bool DeleteParty(int number);

    PartyKind m_kind;
    int m_nNumber = 0;     // the party shown
    int m_nMaxNumber = 0;  // the highest number last read

private:
    void BuildLayout(const QString& nameLabel);

    std::array<QLineEdit*, PfCount> m_fieldEdits{};
};
