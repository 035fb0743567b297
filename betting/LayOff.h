#pragma once
// The lay-off without windows: the excess of each number above what the
// bookmaker keeps, and the rounds that send it to the suppliers.
#include <QString>
#include <QStringList>
#include <vector>

class Connection;

// Keep limits in bet-kind order thu, thl, tht, twu, twl, twt, rnu, rnl;
// the caps of the lay-off dialog come in the same order.
enum KeepKind { KeepThu, KeepThl, KeepTht, KeepTwu, KeepTwl, KeepTwt, KeepRnu, KeepRnl, KeepKindCount };

struct ExcessRow {
    QString digit;
    double amount[3] = {0, 0, 0};  // upper, lower, tod
};

// The keep-limit index that upper, lower and tod of a number of this length
// are measured against, -1 where nothing is laid off; the caps follow the
// same index, except that four- and five-digit numbers take no cap.
int ExcessKindOf(int numberLength, int amount);
int CapKindOf(int numberLength, int amount);

// The row of `limit` for the draw; false when the draw has none. Throws DbError.
bool ReadKeepLimits(Connection& connection, const QString& trandt, int limits[KeepKindCount]);

// "Does the number contain one of these characters?"
bool HasRestrictedDigit(const QString& digit, const QString& restrictedDigits);

struct ExcessOptions {
    int pattern = 0;  // number length, 0 for all
    bool cutKeep = false;
    QString restrictedDigits;
    int keepLimits[KeepKindCount] = {};
};

// The excess list of the draw from the totals in sumtran (rebuild them
// first), largest total first. Throws DbError; reads only.
std::vector<ExcessRow> BuildExcessList(Connection& connection, const QString& trandt, const ExcessOptions& options);

// One supplier slot of a lay-off.
struct CutSlot {
    int supno = 0;
    int share = 0;                // percent
    QString caps[KeepKindCount];  // cap texts as typed: "500", "10%", empty
};

// The number at the start of the text (spaces skipped, a sign allowed), 0
// when there is none: how a cap is read.
int LeadingInt(const QString& text);

// Writes one round for the slot, numbered highest + 1 of the draw, and adds
// it to the laid-off totals: one transaction that keeps the draw's tables
// (another computer's round waits for it, and it for that one), the rows
// sent a hundred to a statement prepared once, so a failure leaves no part
// of the round; while bet entry or another computer holds the same totals
// it is written again, for a bounded time, after which the refusal is told
// in Thai. The caps change the list in place, so later slots start from
// the capped amounts. Returns the round. Throws DbError.
int WriteCutRound(Connection& connection, const QString& trandt, std::vector<ExcessRow>& rows, const CutSlot& slot);

// The highest round of the draw, 0 when none. Throws DbError.
int HighestCutRound(Connection& connection, const QString& trandt);

// A round as it was read: its number and its rows. Round numbers come
// back after an undo, so the rows are what tell one round from a later one
// that took its number.
struct CutRound {
    int round = 0;
    QStringList rows;  // number, supplier, amounts and flag of each row
    bool operator==(const CutRound&) const = default;
};
// The round with its rows as stored now (none when it is gone). Throws DbError.
CutRound ReadCutRound(Connection& connection, const QString& trandt, int round);
// The highest round of the draw with its rows; round 0 when none.
CutRound LatestCutRound(Connection& connection, const QString& trandt);

// Deletes the round from cuttrans when its rows are still those read;
// the totals count them until the next rebuild. Returns the rows deleted:
// 0, with nothing deleted, when another computer undid the round or
// changed it, or wrote a new round under its number meanwhile. Waits for
// another computer's round or undo as a round does, and is refused in Thai
// the same way. Throws DbError.
int DeleteCutRound(Connection& connection, const QString& trandt, const CutRound& asked);
