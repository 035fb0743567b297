// The program's start on its file database and its clean end, in a
// process of its own, so that a test sees a crash for what it is: opens
// the database the settings file in the program folder names, as the
// start-up does (planned from the program folder's records), closes it,
// opens and closes it once more as a command does when it started, and
// records the clean end. Prints "started" or "refused", then each notice
// the start told as "caption|text" on a line of its own (line breaks in it
// as "\n"), in UTF-8.
//
//   helper_startup <program folder>
#include "core/App.h"
#include "core/AppCleanClose.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: helper_startup folder\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    OperatorNotices told;
    bool started = false;
    {
        SqliteOpenCheckScope plan(StartupCheckPlanner({}));
        started = theApp.StartupDatabase(QString::fromLocal8Bit(argv[1]), [&](const OperatorNotice& n) { told << n; });
    }
    theApp.CloseConnection();
    if (started) {
        told += theApp.OpenConnection();
        theApp.CloseConnection();
    }
    RecordCleanCloseOfDatabase();
    std::printf("%s\n", started ? "started" : "refused");
    for (const OperatorNotice& n : told) {
        QString line = n.error ? n.error->ErrorMessage() + u'|' + n.error->Description() : n.caption + u'|' + n.text;
        std::printf("%s\n", line.replace(u'\n', QStringLiteral("\\n")).toUtf8().constData());
    }
    return 0;
}
