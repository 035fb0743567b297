#pragma once
// The file database's checks, run when the program opens a file. A damaged
// file reads without a word and gives wrong sums (a table or an index that
// shows a part of its rows, or other rows), and the totals rebuild would
// then write those sums over the right ones: a file that fails is not used.
// A file this account may read but not write is refused at the open too,
// with its reason, rather than at the first write of a command.
#include <QString>
#include <QStringList>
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

// The checks of a file before the program writes to it, in order: its
// header; on a read-only connection, which reads a log beside the file but
// never writes it into the file, the program's tables, SQLite's full check,
// the file's size against its pages and its free pages; a log or a journal
// left by a writer that stopped is played back first, from a copy of it in
// the temporary folder over the file itself (core/SqliteCheckOverlay.h). Throws DbError in
// Thai: a file that fails with a log beside it names the log, which may not
// belong to it; a file that is no database of this program says so; any
// other is damaged and its last copy is asked for. Nothing is written to
// the file or its logs.
// At the quick depth the free pages are not looked for among the pages in
// use: the file is as the program left it.
// A log left beside the file by a run that stopped is judged first after
// the record of the files a run had open (`openRecord`, see
// core/SqliteLogOwner.h): a log of another copy is refused in Thai before
// anything reads it. The check itself takes no log in and writes nothing
// beside the file.
void VerifySqliteFile(const QString& path, SqliteCheckDepth depth = SqliteCheckDepth::Full,
                      const SqliteCheckRunner& runner = {}, const QString& openRecord = {});

// VerifySqliteFile once per file and run: it reads the whole file, and the
// program opens its connection for every command. The engine opens the
// file next and takes in a log left beside it: one the record cannot vouch
// for is taken in only after copies of the file and the log as they were
// are kept beside them, which a note (TakeSqliteFileNotes) names. Without
// room in the temporary folder for the check on the log, the file's own
// log that the record vouches for is taken in first, and the file checked
// after.
void CheckSqliteFile(const QString& path, SqliteCheckDepth depth = SqliteCheckDepth::Full,
                     const SqliteCheckRunner& runner = {}, const QString& openRecord = {});

// What the checks of the opens since the last call have to tell the
// operator, in the order they arose; the opener shows them.
struct SqliteFileNote {
    QString text;
    QString caption;
};
QList<SqliteFileNote> TakeSqliteFileNotes();

// The Thai texts of the refusals, and their captions.
QString DamagedFileText(const QString& path);
QString DamagedCaption();
QString LogsNotOfFileText(const QString& path, const QStringList& logs);
QString NotOurFileText(const QString& path);
QString NotOurFileCaption();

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
