#pragma once
// Rebuilding the number totals of a draw from its bet lines and lay-off
// rounds, on the database server.
#include <QString>

class Connection;
struct TableReservation;

// What the work that writes a draw's totals all at once keeps for itself
// (the rebuilds, a lay-off round): a rebuild reads the lines and the rounds
// and writes absolute totals, so no line, removal or round may be booked
// between its reading and its writing, and a round adds to every number it
// lays off, which entry would otherwise hold row by row. Every writer of
// those tables waits for such work (and it for them) instead of having its
// amount overwritten or giving up.
TableReservation DrawTotalsTables();

// Zeroes the six totals of every sumtran row of the draw and counts them
// again from the lines and the rounds (calc_sum, or the view t on SQL
// Server), in one transaction so no other machine ever reads zeroed
// totals, with the tables above kept. While bets are being entered it
// waits, or starts again, for at most the lock time-out. Throws DbError;
// on a failure the totals stay as they were.
void RecountDrawTotals(Connection& connection, int dbKind, const QString& trandt);
