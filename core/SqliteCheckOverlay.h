#pragma once
// A file database as the engine leaves it once it has taken in a log left
// beside it, for the check after a crash, without a copy of the file: the
// engine reads the pages it has not written from the file itself, through
// the program's kept descriptor (core/SqliteKeptFiles.h), and what it
// writes stays here, in memory and past a bound in a file of the written
// pages alone beside the overlay's name. Nothing is written to the file.
// The engine opens the overlay under its name with the file layer Vfs();
// its logs are files of their own beside that name, the log's index is
// kept in memory. One connection at a time.
#include "core/SqliteKeptFiles.h"

#include <QByteArray>
#include <QString>
#include <memory>

class SqliteCheckOverlay {
public:
    // `real`: the database file as it is now; `name`: an absolute path in a
    // folder of the check's own, where an empty file holds the name (the
    // engine makes its logs beside a file that is there).
    SqliteCheckOverlay(const QString& real, const QString& name);
    ~SqliteCheckOverlay();
    SqliteCheckOverlay(const SqliteCheckOverlay&) = delete;
    SqliteCheckOverlay& operator=(const SqliteCheckOverlay&) = delete;

    // The name of the engine's file layer that opens the overlay's name;
    // it opens no other database.
    static const char* Vfs();

    qint64 Size() const;
    // `size` bytes at `at`; fewer at its end, empty when they cannot be read.
    QByteArray Read(qint64 at, qint64 size) const;
    // 0, or the system's error of the first write the overlay could not
    // keep (ENOSPC: no room left in the folder for the written pages).
    int Error() const;

    struct State;

private:
    // The file's kept descriptor stays open while the overlay reads it.
    KeptUse m_use;
    std::shared_ptr<State> m_state;
    QByteArray m_name;
};
