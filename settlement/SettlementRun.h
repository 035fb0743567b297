#pragma once
// The winnings run of one draw: every bet line at its customer's rates and
// every lay-off row at its supplier's, compared with the draw result; writes
// winner, cutwinner and summary in one transaction. Window-free: the
// winnings dialog shows its progress and totals.
#include "settlement/DrawResult.h"

#include <QHash>
#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

class Connection;

// One numlimit row of type 3: a reduced payout, either a rate per baht
// (1 or more) or a fraction of the normal rate (below 1).
struct ReducedPayEntry {
    QString number;
    int ltyp = 0;
    double amnt = 0;  // read in single precision
};

// Payout per baht in bet-kind order thu, thl, tht, twu, twl, twt, rnu, rnl,
// four, five.
struct PayRates {
    int rate[10] = {};
};

struct WinnerTotals {
    double allamnt = 0;
    double allpct = 0;
    double cutamnt = 0;
    double cutpct = 0;
    double allwin = 0;
    double cutwin = 0;
    double Profit() const { return allamnt - cutamnt - allpct + cutpct - allwin + cutwin; }
};

// What one line won: the stakes that won (0 where the part paid nothing)
// and the three payouts, upper, lower, tod.
struct LineWin {
    double stake[3] = {};
    double pay[3] = {};
    double Total() const { return pay[0] + pay[1] + pay[2]; }
};

enum PayKind { PayUpper = 0, PayLower = 1, PayTod = 2 };

// A payout the whole-baht figure cannot hold (a stake or rate beyond what
// bet entry takes, or not a number at all): stored it would be garbage.
class PayoutOutOfRange : public std::range_error {
public:
    using std::range_error::range_error;
};

class SettlementRun {
public:
    SettlementRun(const DrawResult& result, std::vector<ReducedPayEntry> reduced);

    // The reduced payouts of the draw, by number: the first one matching a
    // tod bet's digits is then the same on every engine.
    static std::vector<ReducedPayEntry> LoadReducedPayList(Connection& connection, const QString& drawLiteral);
    // The same, appended to list as they are read: when a read fails
    // (DbError thrown on), the entries read before it stay in the list.
    static void LoadReducedPayList(Connection& connection, const QString& drawLiteral,
                                   std::vector<ReducedPayEntry>& list);

    // --- the matching tests and the payout, on the result given -----------
    bool TodMatchLast3(const QString& number) const;
    bool TodMatchFirst3(const QString& number) const;
    bool FrontMatch(const QString& number) const;
    // Whole baht, truncated toward zero (in 64 bits), as a double. Throws
    // PayoutOutOfRange when the product does not fit 64 bits.
    double Payout(const QString& number, double amount, double rate, int kind) const;

    LineWin EvaluateBetRow(const QString& number, int flag, double a1, double a2, double a3,
                           const PayRates& rates) const;
    LineWin EvaluateCutRow(const QString& number, int flag, double u, double l, double t, const PayRates& rates) const;

    // Progress of a pass (0 bets, 1 lay-offs): called with the row count at
    // the start of a pass and then with the rows done now and then.
    using Progress = std::function<void(int pass, int done, int total)>;

    // Settles the draw on the connection: deletes the winners of the date,
    // settles, writes summary; all in one transaction, rolled back when a
    // statement fails (DbError is thrown on) or a line's stake or payout
    // is out of range (a DbError naming the line). False when the draw has
    // no bet lines: then only the old winners are removed and the summary
    // zeroed, and the totals are left as they were.
    bool Run(Connection& connection, const QString& drawLiteral, int rateSet, WinnerTotals& totals,
             const Progress& progress = {});

private:
    bool Find(const QString& number, int kind, double& amnt) const;
    // The two passes of Run, adding to t: the customers' bet lines (false
    // when the draw has none) and the lay-off lines of the suppliers.
    bool SettleBetLines(Connection& connection, const QString& drawLiteral, int rateSet, WinnerTotals& t,
                        const Progress& progress) const;
    void SettleLayOffs(Connection& connection, const QString& drawLiteral, int rateSet, WinnerTotals& t,
                       const Progress& progress) const;

    DrawResult m_result;
    QString m_strL3, m_strL2, m_strFirst3;
    bool m_bSixDigits = false;
    std::vector<ReducedPayEntry> m_aReduced;
    // First entry per exact number and per sorted digits, for the search.
    QHash<QString, double> m_exact;
    QHash<QString, double> m_sorted;
};
