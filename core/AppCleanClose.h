#pragma once
// Whether the file database may have changed since the program last closed
// it cleanly. At a clean end the program records, beside its settings file,
// what identifies the file as it left it (path, inode, size, modification
// time, the 100-byte header with its change counter); at the next start a
// file that still matches, with no log beside it, gets the quick check.
// Any doubt (no record, an unclean end, a log beside the file, a file
// changed, replaced or copied outside the program) gets the full check.
// The record lives outside the database file, so other machines and older
// copies never see it.
#include "core/SqliteCheckProgress.h"
#include "core/SqliteOpenCheck.h"

#include <QString>

// The record beside the settings file in the program folder.
QString CleanCloseRecordPath(const QString& appDir);

// The check the file needs after what the record says.
SqliteCheckDepth CheckDepthAfterLastClose(const QString& recordPath, const QString& databasePath);

// Drops the record: from now on the file may change, and only a clean end
// records it again. Called before the program's first write.
void ForgetCleanClose(const QString& recordPath);

// Records the file as it is now; nothing when a log lies beside it (another
// connection still has it open, or a transaction was left), so that the
// next start checks it in full. A record that cannot be written only costs
// the next start its full check.
void RecordCleanClose(const QString& recordPath, const QString& databasePath);

// The start-up's plan for its first open of a file database: the depth the
// record allows (the record is dropped at once), the check watched by
// `watcher` on the caller's thread.
SqliteOpenCheckPlanner StartupCheckPlanner(const SqliteCheckWatcher& watcher);

// At the program's clean end, with the connection closed: records the
// file database in use (nothing for a server database).
void RecordCleanCloseOfDatabase();
