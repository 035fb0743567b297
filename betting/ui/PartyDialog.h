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
    // The edits' ids, which are their object names: the name, the
    // commission percents, the payouts and the set prices.
    enum ControlId : int {
        IDC_NAME = 1018,
        IDC_PCT_THU = 1019,
        IDC_PCT_THL = 1020,
        IDC_PCT_THT = 1021,
        IDC_PCT_TWU = 1022,
        IDC_PCT_TWL = 1023,
        IDC_PCT_TWT = 1024,
        IDC_PCT_RNU = 1025,
        IDC_PCT_RNL = 1026,
        IDC_PCT_FOUR = 1031,
        IDC_FOUR = 1035,
        IDC_PCT_FIVE = 1036,
        IDC_FIVE = 1037,
        IDC_PAY_THU = 1054,
        IDC_PAY_THL = 1055,
        IDC_PAY_THT = 1056,
        IDC_PAY_TWU = 1057,
        IDC_PAY_TWL = 1058,
        IDC_PAY_TWT = 1059,
        IDC_PAY_RNU = 1060,
        IDC_PAY_RNL = 1061,
        IDC_GTWU = 1062,
        IDC_GTWL = 1063
    };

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
