#pragma once
// The file database's checks, run when the program opens a file. A damaged
// file reads without a word and gives wrong sums (a table or an index that
// shows a part of its rows, or other rows), and the totals rebuild would
// then write those sums over the right ones: a file that fails is not used.
// A file this account may read but not write is refused at the open too,
// with its reason, rather than at the first write of a command.
#include <QString>
#include <functional>

struct sqlite3;

// Full: every page, and every index against its table. Quick: the pages
// and the rows without the index comparison, for a file the program left
// cleanly and that nothing changed since (core/AppCleanClose.h).
enum class SqliteCheckDepth { Full, Quick };

// SQLite's consistency check on an open handle: empty when the file is
// sound, else what the engine found (its first finding, or its error).
QString SqliteIntegrityCheck(sqlite3* db, SqliteCheckDepth depth = SqliteCheckDepth::Full);

// Runs `check` on the handle and returns its finding; the start-up's
// runner shows the operator how far it is (core/SqliteCheckProgress.h).
using SqliteCheckRunner =
    std::function<QString(sqlite3* db, SqliteCheckDepth depth, const std::function<QString()>& check)>;

// Throws DbError with a Thai text that names the file and asks for its
// last copy when the check fails. The check reads the whole file, so a file
// that passed is not checked again in the same run (the program opens its
// connection for every command).
void CheckSqliteFile(sqlite3* db, const QString& path, SqliteCheckDepth depth = SqliteCheckDepth::Full,
                     const SqliteCheckRunner& runner = {});

// The Thai text of a damaged file.
QString DamagedFileText(const QString& path);

// Why this account cannot write the database file, its folder (where the
// engine keeps its log beside the file) or a log file already there; empty
// when it can.
QString SqliteWriteProblem(const QString& path);

// Throws DbError with the Thai text of SqliteWriteProblem, which never
// calls the file damaged: the file is as good as before, only its
// permissions (or a read-only disk) keep the program from writing it.
void CheckSqliteWritable(const QString& path);

// The caption of that error.
QString NotWritableCaption();
