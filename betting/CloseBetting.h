#pragma once
// Closing and reopening betting for a draw (tclosed): a draw without a
// row is open, "Y" closed, any other status open.
#include <QString>

class Connection;

// Closes betting for the draw when it is open, reopens it when it is
// closed, in one transaction; returns true when betting is now closed.
// Computers toggling the same draw at once take turns, each toggling the
// state the one before it left. Throws DbError, the flag then being as it
// was (a row without a status cannot be toggled: the insert meant for a
// draw without a row fails on it).
bool ToggleBetting(Connection& connection, const QString& trandtLiteral);
