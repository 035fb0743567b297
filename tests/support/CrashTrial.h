#pragma once
// The program's own writer killed at a chosen moment, and the next start:
// a fresh copy of a file database is worked on by tests/helper_killedatwork
// ("trial"), which books a draw's work (the first save, single lines, one
// save of many lines, lines beside a reader's snapshot, checkpoints and the
// log begun again, a slip removed, lines corrected away) and is killed -9
// just before the chosen write, sync or
// barrier of the file and its log; then the file is opened as the start-up
// opens it. Every line whose save returned must be there, and the save
// under way when the writer died is there whole or not at all.
#include "core/App.h"

#include <QString>
#include <QStringList>

// The start-up's first open of `file` with `folder` as the program folder,
// as the program makes it, its connection closed again: whether it
// started, and what it told ("caption|text" a notice).
bool OpenAsStartup(const QString& folder, const QString& file, OperatorNotices& told, QStringList& said);

// The connection string of a file database.
QString SqliteConnectionFor(const QString& file);

struct CrashTrial {
    QString moment;         // the helper's argument: "E", or "cE" for a write into the file
    bool killed = false;    // the writer died before its work was done
    qint64 committed = 0;   // lines whose save returned
    qint64 underWay = 0;    // how the save under way when it died changes that count
    bool started = false;   // the next start opened the file (not the fall-back)
    QStringList said;       // what that start told
    QStringList kept;       // copies it kept beside the file
    qint64 stored = -1;     // the helper's lines found in the file after it

    // Every committed line there, the save under way whole or not at all,
    // the file opened without a word.
    bool Sound() const;
    QString Describe() const;
    // What kind of unsound start it was: the first notice's caption, or
    // "lines lost" when nothing was said.
    QString Kind() const;
};

// One trial on a copy of `start` laid at `folder`/Korval.mdb (the files of
// the trial before removed first). With `laterSaves`, a second run of the
// program after the killed one stores that many single lines (sqorder from
// 900000) and is killed -9 as well, before the start.
CrashTrial RunCrashTrial(const QString& folder, const QString& start, const QString& moment, int laterSaves = 0);

// The moments a whole trial run has: every write, sync and barrier, and
// the writes into the file itself; and at which moment each save began.
struct CrashTrialMoments {
    long all = 0;
    long databaseWrites = 0;
    QList<long> saveStarts;  // the moment count before each save
    QList<int> saveLines;    // how it changes the count of the writer's lines
};
CrashTrialMoments CountCrashTrialMoments(const QString& folder, const QString& start);
