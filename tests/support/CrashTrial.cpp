/*
 * Runs one crash trial and reads its outcome. RunHelper lays a fresh copy of the start file in a
 * folder of its own, runs helper_killedatwork with "trial" and the chosen moment, and collects
 * what it printed. RunCrashTrial turns the last "next" and "committed" lines into underWay and
 * committed, may let a second run store more lines and be killed, then opens the file as the
 * start-up does and counts the helper's lines there. CountCrashTrialMoments runs a whole trial
 * that is never killed, to learn its moment counts and where each save begins.
 */
#include "CrashTrial.h"

#include "core/AppCleanClose.h"
#include "core/SqliteKeptFiles.h"
#include "core/SqliteOpenCheck.h"
#include "tests/support/SqliteSample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The helper's run on a fresh copy at `file`; its output lines, and
// whether it died.
QList<QByteArray> RunHelper(const QString& folder, const QString& file, const QString& start, const QString& moment,
                            bool* killed)
{
    // Both clean-close records of the trial before are removed, so this helper's start is planned
    // without them.
    for (const QString& name : {QStringLiteral("KORVAL.OPEN"), QStringLiteral("KORVAL.CLOSED")})
        QFile::remove(folder + u'/' + name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::copy(start, file);
    // The copy is made readable and writable by its owner so the helper can write it.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QProcess run;
    run.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_killedatwork"),
              {folder, file, QStringLiteral("trial"), moment});
    QByteArray out;
    *killed = true;
    // A helper killed -9 is NotRunning but may still have unread output; the loop drains it before
    // ending.
    while (run.state() != QProcess::NotRunning || run.bytesAvailable() > 0) {
        run.waitForReadyRead(200);
        out += run.readAll();
        // The helper got through and now waits in pause(); it never ends by itself, so it is
        // killed here.
        if (out.contains("events ")) {
            *killed = false;
            run.kill();
            run.waitForFinished(60000);
            out += run.readAll();
            break;
        }
        if (run.state() == QProcess::NotRunning)
            out += run.readAll();
    }
    // Output ending in a newline leaves an empty last element, which the callers' prefix checks
    // skip.
    return out.split('\n');
}

// A folder of its own for each trial's file: the program checks a file
// once per path and run, and each trial's start must check its file anew.
QString TrialFile(const QString& folder)
{
    static int trials = 0;
    // The counter lives for the whole test process, e.g. the third call gives
    // folder/trial-3/Korval.mdb.
    return folder + QStringLiteral("/trial-%1/Korval.mdb").arg(++trials);
}

}  // namespace

QString SqliteConnectionFor(const QString& file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;"
                          "Password=;Data Source=%1")
        .arg(file);
}

bool OpenAsStartup(const QString& folder, const QString& file, OperatorNotices& told, QStringList& said)
{
    if (!theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("Connection"), SqliteConnectionFor(file)))
        return false;
    bool started = false;
    {
        SqliteOpenCheckScope plan(StartupCheckPlanner({}));
        started = theApp.StartupDatabase(folder, [&](const OperatorNotice& n) { told << n; });
    }
    theApp.CloseConnection();
    for (const OperatorNotice& n : told)
        said << (n.error ? n.error->ErrorMessage() + u'|' + n.error->Description() : n.caption + u'|' + n.text);
    return started;
}

bool CrashTrial::Sound() const
{
    // E.g. committed 150 with the 2000-line save under way: 150 or 2150 found are sound; for the
    // slip removal underWay is -2000.
    return started && said.isEmpty() && kept.isEmpty()
           && (stored == committed || (underWay != 0 && stored == committed + underWay));
}

QString CrashTrial::Describe() const
{
    return QStringLiteral("killed before moment %1%2: %3 lines committed, %4 under way, %5 found; %6%7")
        .arg(moment, killed ? QString() : QStringLiteral(" (not reached)"))
        .arg(committed)
        .arg(underWay)
        .arg(stored)
        .arg(started ? QStringLiteral("opened") : QStringLiteral("refused"))
        .arg(said.isEmpty() ? QString() : QStringLiteral(", told: ") + said.join(QStringLiteral(" / ")))
        + (kept.isEmpty() ? QString() : QStringLiteral(", copies kept: ") + kept.join(u' '));
}

QString CrashTrial::Kind() const
{
    // A notice is "caption|text"; its first section is the caption.
    if (!said.isEmpty())
        return said.first().section(u'|', 0, 0) + (started ? QString() : QStringLiteral(" (refused)"));
    if (!kept.isEmpty())
        return QStringLiteral("copies kept");
    return started ? QStringLiteral("lines lost") : QStringLiteral("refused");
}

CrashTrial RunCrashTrial(const QString& folder, const QString& start, const QString& moment, int laterSaves)
{
    CrashTrial trial;
    trial.moment = moment;
    const QString file = TrialFile(folder);
    const QList<QByteArray> lines = RunHelper(folder, file, start, moment, &trial.killed);
    for (const QByteArray& line : lines) {
        if (line.startsWith("next ")) {
            // From "next K at M" only K is kept; a following "committed T" sets underWay back to
            // 0, so it stays nonzero only if the helper died inside a save.
            trial.underWay = line.mid(5).split(' ').first().toLongLong();
        } else if (line.startsWith("committed ")) {
            trial.committed = line.mid(10).toLongLong();
            trial.underWay = 0;
        }
    }
    if (laterSaves > 0 && trial.killed) {
        // The next run takes the log in as its own, saves single lines
        // after the trial's and is killed -9 in its turn.
        QProcess run;
        run.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_killedatwork"),
                  {folder, file, QStringLiteral("commit"), QString::number(laterSaves), QStringLiteral("900000")});
        // "ready" comes only after all the lines are stored, so they count as committed.
        const bool ready = run.waitForReadyRead(120000) && run.readLine().trimmed() == "ready";
        run.kill();
        run.waitForFinished(60000);
        if (ready)
            trial.committed += laterSaves;
        else
            trial.said << QStringLiteral("the second run|") + QString::fromUtf8(run.readAll());
    }
    OperatorNotices told;
    trial.started = OpenAsStartup(folder, file, told, trial.said)
                    && theApp.m_strConnection == SqliteConnectionFor(file);
    const QString trialFolder = QFileInfo(file).absolutePath();
    trial.kept = QDir(trialFolder).entryList({QStringLiteral("Korval.mdb.kept-*")}, QDir::Files, QDir::Name);
    trial.stored = CountOnFile(file, "select count(*) from trans where sqorder >= 100000");
    // The start's connection is closed: the descriptors the program kept
    // of the file go with the trial's folder.
    CloseKept(file);
    QDir(trialFolder).removeRecursively();
    return trial;
}

CrashTrialMoments CountCrashTrialMoments(const QString& folder, const QString& start)
{
    bool killed = false;
    CrashTrialMoments moments;
    const QString file = TrialFile(folder);
    // Moment "0" arms no kill, so the run always reaches its "events" line.
    const QList<QByteArray> lines = RunHelper(folder, file, start, QStringLiteral("0"), &killed);
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.split(' ');
        // "next K at M" splits into four words: K at index 1, M at index 3.
        if (words.first() == "next" && words.size() == 4) {
            moments.saveLines << words.at(1).toInt();
            moments.saveStarts << words.at(3).toLong();
        } else if (words.first() == "events" && words.size() == 3) {
            moments.all = words.at(1).toLong();
            moments.databaseWrites = words.at(2).toLong();
        }
    }
    return moments;
}
