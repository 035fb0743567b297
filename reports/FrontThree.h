#pragma once
// The front-three lay-off list: the three-digit numbers bet at the head of
// the first prize (flag 1), above the upper and tod amounts the bookmaker
// keeps. Nothing is written.
#include <QString>
#include <QVariantList>
#include <optional>

class Connection;

// A kept amount as typed: a whole number from 0 up; nothing otherwise.
std::optional<quint32> ParseKeptAmount(const QString& text);

// The statements of the report "REP11" with the kept amounts and the draw
// date bound to their "?" placeholders (params, in order).
struct FrontThreeQuery {
    QString reportName;
    QString main, detail;
    QVariantList mainParams, detailParams;
};
FrontThreeQuery FrontThreeStatements(const QString& trandt, int dbKind, quint32 keepUpper, quint32 keepTod);

// Totals of the draw's flag-1 lines of every length, truncated to whole
// baht, read on the connection. Throws DbError.
struct FrontThreeTotals {
    double upper = 0, tod = 0;
};
FrontThreeTotals ReadFrontThreeTotals(Connection& connection, const QString& trandt);
