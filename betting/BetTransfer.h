#pragma once
// This computer's bet lines of the draw moved from its local Firebird
// database to the configured (master) one, and the number totals of a draw
// built anew from its lines.
#include <QString>
#include <functional>

class Connection;

// True when both connection strings name the same database: the same
// engine, the same server (localhost, 127.0.0.1 and no host alike) and
// the same file or alias.
bool SameDatabase(const QString& a, const QString& b);

// What a transfer did: the lines it stored on the master, the lines an
// earlier transfer cut short had already stored there and this one only
// deleted here, and this computer's lines of the draw still here after it
// (entered while it ran).
struct TransferResult {
    int sent = 0;
    int finished = 0;
    int left = 0;
};

// The moments of a transfer, in order, told to a watch as they are reached
// (tests stop the transfer at one): "read" (the lines locked here, the
// master's record of lines it holds read), "written" (everything written
// on both sides, nothing committed), "master-committed", "local-committed",
// "cleared" (the master's record of the lines cleared), "unmarked" (the
// marks here of the batches cleared there removed).
using TransferWatch = std::function<void(const char* moment)>;

// Copies the lines of trandt and oprno from local to master in one
// transaction on the master, numbered after the highest sqorder this
// computer has there, and books their amounts on the master's totals;
// exactly the copied lines are deleted locally and their amounts taken off
// the local totals. The master keeps a record of each copied line's key
// and contents here (table senttrans), written in the same transaction, so
// a transfer cut short after the master committed (killed, or the local
// commit refused) leaves no line to be stored twice: the next one finds
// those lines in the record and only deletes them here. The local
// transaction marks, in this computer's own senttrans, each batch of the
// record whose lines it deletes, so rows of the record left by a transfer
// cut short after it are never taken for a line entered later with the
// same key and contents: the next transfer clears them. The record is
// cleared once the local deletion is committed, then the marks. A failure
// before the master's commit leaves both databases as they were. Throws
// DbError with a Thai text that says what was moved and what is left.
TransferResult SendToMaster(Connection& master, const QString& masterTrandt, Connection& local,
                            const QString& localTrandt, const QString& oprno, const TransferWatch& watch = {});

// What the operator is told of a transfer that ended.
QString TransferMessage(const TransferResult& result);

// Deletes the draw's totals, laid-off amounts included, and books the sums
// of its lines again (upper and lower on the number, tod on its sorted
// digits) in one transaction on the connection that keeps the tables as
// the recount does (DrawTotalsTables), so a line entered meanwhile is
// never lost. Returns the numbers booked; a draw without lines is left
// alone (0). Throws DbError.
int RebookTotalsFromLines(Connection& connection, const QString& trandt);
