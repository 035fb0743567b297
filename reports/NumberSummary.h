#pragma once
// The number summary of a draw: every number bought with its
// totals, the keep limit of its kind, the excess over it and what has been
// laid off, filtered by number length and sorted.
#include "betting/LayOff.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

class Connection;

// Keep limits in KeepKind order (read with ReadKeepLimits of the lay-off).
using KeepLimits = std::array<int, KeepKindCount>;

// The statement of a fetch: length 0 all, 1 to 3 one length; sort 0 by
// total, 1 upper, 2 lower, 3 tod (largest first), -1 by number.
QString NumberSummarySql(const QString& trandt, int length, int sort);

// The thirteen texts of one number: its totals (upper, lower, tod, then
// the laid-off three) in whole baht, its limits and excess.
QStringList NumberSummaryRow(const QString& digit, const int totals[6], const KeepLimits& limits);

// The thirteen texts of each row of the statement, run on the connection.
// Throws DbError.
QList<QStringList> NumberSummaryRows(Connection& connection, const QString& sql, const KeepLimits& limits);
