#pragma once
// Bet lines of one new slip read from a spreadsheet (.xls or .xlsx): the
// sheet named kBetImportSheet, row 1 a header, then one line per row with
// the number in column A and the upper, lower and tod amounts in B, C, D.
// The whole file is checked before anything is stored, and the lines are
// stored in one transaction.
#include <QString>
#include <vector>

class BetLineBooker;
class Connection;

extern const QString kBetImportSheet;  // "โพย"
// The most lines one imported slip may hold (the README says so): far above
// any real slip, low enough that a runaway sheet is refused, not stored.
constexpr int kMaxImportLines = 20000;
// The largest amount the bet entry's amount fields take (six characters).
constexpr double kMaxImportAmount = 999999;

struct BetImportLine {
    int row = 0;  // the spreadsheet's row number, as the operator sees it
    QString digit;
    double upper = 0, lower = 0, tod = 0;
};

struct BetImportFile {
    QString error;  // a Thai message naming the row; empty when the file is good
    std::vector<BetImportLine> lines;
    int rowsPassedOver = 0;  // rows after the header with something in A to D but no line
    int rowsZeroWithoutAmount = 0;  // of those, the rows whose number cell is 0 with no amount
};

BetImportFile ReadBetImport(const QString& path);

struct BetImportResult {
    bool closed = false;  // betting is closed for the draw: nothing stored
    int poyno = 0;
    int lines = 0;
};

// Books the lines as a new slip of the customer, after every slip and line
// this computer (oprno) has in the draw (trandt, an SQL date literal), on
// the connection in one transaction; stores nothing when betting is closed
// for the draw, as the bet entry does. Throws DbError; then nothing is stored.
BetImportResult StoreBetImport(Connection& connection, const QString& trandt, const QString& oprno,
                               const std::vector<BetImportLine>& lines, int cusno, BetLineBooker& booker);
