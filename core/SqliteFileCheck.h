#pragma once
// The file database's own consistency check, run when the program opens a
// file. A damaged file reads without a word and gives wrong sums (a table
// that shows a part of its rows), and the totals rebuild would then write
// those sums over the right ones: a file that fails is not used.
#include <QString>

struct sqlite3;

// SQLite's quick check on an open handle: empty when the file is sound,
// else what the engine found (its first finding, or its error).
QString SqliteQuickCheck(sqlite3* db);

// Throws DbError with a Thai text that names the file and asks for its
// last copy when the check fails. The check reads the whole file, so a file
// that passed is not checked again in the same run (the program opens its
// connection for every command).
void CheckSqliteFile(sqlite3* db, const QString& path);

// The Thai text of a damaged file.
QString DamagedFileText(const QString& path);
