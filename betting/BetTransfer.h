#pragma once
// This computer's bet lines of the draw moved from its local Firebird
// database to the configured (master) one, and the number totals of a draw
// built anew from its lines.
#include <QString>

class Connection;

// True when both connection strings name the same database: the same
// engine, the same server (localhost, 127.0.0.1 and no host alike) and
// the same file or alias.
bool SameDatabase(const QString& a, const QString& b);

// Copies the lines of trandt and oprno from local to master in one
// transaction on the master, numbered after the highest sqorder this
// computer has there, and books their amounts on the master's totals;
// exactly the copied lines are deleted locally and their amounts taken off
// the local totals. A failure before the master's commit leaves both
// databases as they were. Returns how many lines went. Throws DbError.
int SendToMaster(Connection& master, const QString& masterTrandt, Connection& local, const QString& localTrandt,
                 const QString& oprno);

// Deletes the draw's totals, laid-off amounts included, and books the sums
// of its lines again (upper and lower on the number, tod on its sorted
// digits) in one transaction on the connection that keeps the tables as
// the recount does (DrawTotalsTables), so a line entered meanwhile is
// never lost. Returns the numbers booked; a draw without lines is left
// alone (0). Throws DbError.
int RebookTotalsFromLines(Connection& connection, const QString& trandt);
