#pragma once
// What one committed entry becomes, without windows: the rows an entry
// format stores from the typed number and amount texts, the amounts the
// restriction check looks at, the restriction check itself on the table
// held in memory, and the series of numbers the reversals produce.
#include "betting/BetBook.h"

#include <QString>
#include <QStringList>
#include <vector>

// Amount texts as the bet entry reads them (atof: leading number, else 0).
double AmountValue(const QString& text);
// "-" for a text "0", the text otherwise: how a list line shows an amount.
QString ShownAmount(const QString& text);
// An amount to the satang it is stored with, the satang only where there
// are any ("12.50", "25", "0"): how the entry lists it and loads it back.
QString AmountText(double amount);

// Upper, lower and tod of the typed texts as the format means them, before
// any division; returns their sum.
double SplitAmounts(int format, const QString& f1, const QString& f2, const QString& f3, BetAmounts& out);

struct EntryRow {
    QString digit;
    BetAmounts amounts;
    int flag = 0;
    QString shown[3];  // list columns 2, 3, 4
};

struct EntryPlan {
    // The format stores nothing for a number of this length.
    bool nothing = false;
    // A two-digit tod: the operator may be asked first.
    bool todQuestion = false;
    // The field that holds the tod, for the tod expansion (1 to 3), or 0.
    int todField = 0;
    // Formats that divide the first amount put the divided text back.
    QString field1;
    std::vector<EntryRow> rows;
};

// The rows of one entry in the order they are stored and listed.
EntryPlan PlanEntry(int format, const QString& digit, const QString& f1, const QString& f2, const QString& f3,
                    int position);

// One restriction of the draw as the bet entry keeps it in memory.
struct NumLimitEntry {
    QString digit;
    int ltyp = 0;
    double amnt = 0;
};
constexpr int kNumLimitEntries = 1024;

// The restriction that decides about an entry: the first of type 0 or 1
// on the number itself, or on its tod key when tod is bet; null if none.
const NumLimitEntry* DecidingLimit(const std::vector<NumLimitEntry>& limits, const QString& digit, bool withTod);

// Series of numbers.
QStringList NineteenSet(QChar d);
// The arrangements of three characters in position order (duplicates kept).
QStringList SixArrangements(const QString& s);
// The distinct permutations of a three-digit number, in the order the
// entry stores them (doubled digit first for a number with a pair).
QStringList DistinctPermutations(const QString& n);
// The three-digit numbers made of three different positions of a longer
// number (i outer, k inner), duplicates kept.
QStringList ThreeOfFive(const QString& n);
// The restriction dialog's "*": the distinct numbers made of the digits.
QStringList NumLimitPermutations(const QString& n);
// The spread list: distinct three-digit numbers holding the typed digits.
QStringList SpreadNumbers(const QString& typed);
