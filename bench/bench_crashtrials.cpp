// The program's own writer on the file database killed -9 at moments of
// its work, and the next start after each kill (tests/support/CrashTrial.h):
// every moment of the open and the first saves in turn, then moments drawn
// at random over the whole run and over the writes into the file itself
// (inside checkpoints). Prints how many starts opened the file with every
// committed line, and each that did not: a refusal, a note, copies kept,
// or lines lost. Not a timing: the count of sound starts is its figure.
//
//   bench_crashtrials [random trials] [seed]     (800, 2005)
#include "tests/support/CrashTrial.h"
#include "tests/support/SqliteSample.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int randomTrials = argc > 1 ? std::atoi(argv[1]) : 800;
    QRandomGenerator random(argc > 2 ? quint32(std::atoi(argv[2])) : 2005u);
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    if (!local)
        return 1;
    const QString folder = local->AppDir();
    QTemporaryDir spare;
    const QString start = spare.filePath(QStringLiteral("start.mdb"));
    MakeSqliteSampleInLogMode(start, 200);
    const CrashTrialMoments moments = CountCrashTrialMoments(folder, start);
    std::printf("one run: %ld moments, %ld of them writes into the file, %lld saves\n", moments.all,
                moments.databaseWrites, static_cast<long long>(moments.saveStarts.size()));
    QStringList chosen;
    for (long m = 1; m <= moments.saveStarts.value(3); ++m)
        chosen << QString::number(m);
    const int firstSave = int(chosen.size());
    for (int i = 0; i < randomTrials; ++i) {
        if (i % 4 == 3)
            chosen << u'c' + QString::number(1 + random.bounded(int(moments.databaseWrites)));
        else
            chosen << QString::number(1 + random.bounded(int(moments.all)));
    }
    int sound = 0, unreached = 0;
    QMap<QString, int> kinds;
    for (const QString& moment : chosen) {
        const CrashTrial trial = RunCrashTrial(folder, start, moment);
        if (!trial.killed) {
            ++unreached;
            continue;
        }
        if (trial.Sound()) {
            ++sound;
            continue;
        }
        ++kinds[trial.Kind()];
        std::printf("  %s\n", qPrintable(trial.Describe().left(400)));
        std::fflush(stdout);
    }
    std::printf("%lld kills (%d at every moment of the open and the first saves, %d at random, a quarter of them "
                "inside checkpoints): %d sound; %d moments not reached\n",
                static_cast<long long>(chosen.size() - unreached), firstSave, randomTrials, sound, unreached);
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        std::printf("  %4d %s\n", it.value(), qPrintable(it.key()));
    return sound == chosen.size() - unreached ? 0 : 1;
}
