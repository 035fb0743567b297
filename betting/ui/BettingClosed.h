#pragma once
// The one check of every writer of bet lines (entry, reversals, spread
// list, slip deletion, import) before it stores or removes anything.
#include <QString>

class Connection;

// True, after telling the operator BetBook::ClosedMessage(), when betting
// is closed for the draw. Throws DbError when the flag cannot be read.
bool RefuseWhileBettingClosed(Connection& connection, const QString& trandtLiteral);
