// The program's own writer on the file database killed -9 at moments of
// its work (tests/support/CrashTrial.h), and the next start after each.
#include "tests/support/CrashTrial.h"
#include "tests/support/SqliteSample.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCrashTrial : public QObject {
    Q_OBJECT
private slots:
    void ownWriterKilledAtAnyMoment_data();
    void ownWriterKilledAtAnyMoment();
    void twoCrashesInARow_data();
    void twoCrashesInARow();
};

void TestCrashTrial::ownWriterKilledAtAnyMoment_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("the first save") << "first";
    QTest::newRow("a save of many lines") << "many";
    QTest::newRow("single lines beside a reader's snapshot") << "reader";
    QTest::newRow("single lines, the log begun again") << "again";
    QTest::newRow("a slip of many lines removed, lines corrected away") << "removed";
    QTest::newRow("inside a checkpoint") << "checkpoint";
}

// The program's own writer killed -9 at moments spread over each stage of
// its work: the next start opens the file without a word, with every line
// whose save returned, and the save under way whole or not at all.
void TestCrashTrial::ownWriterKilledAtAnyMoment()
{
    QFETCH(QString, stage);
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    QTemporaryDir spare;
    const QString start = spare.filePath(QStringLiteral("start.mdb"));
    MakeSqliteSampleInLogMode(start, 200);
    const CrashTrialMoments moments = CountCrashTrialMoments(folder, start);
    QCOMPARE(moments.saveLines.size(), 1552);
    // The saves: 150 single lines, one of 2,000, 600 beside the reader, 600
    // more, the 2,000 removed, 100 lines stored and removed again.
    const long many = moments.saveStarts.at(150);
    const long reader = moments.saveStarts.at(151);
    const long again = moments.saveStarts.at(751);
    const long removed = moments.saveStarts.at(1351);
    QStringList chosen;
    // Every moment of the open and of the first two saves, where the log
    // and its index are made.
    for (long m = 1; stage == QLatin1String("first") && m <= moments.saveStarts.at(2); ++m)
        chosen << QString::number(m);
    for (int i = 0, trials = 12; i < trials && stage != QLatin1String("first"); ++i) {
        if (stage == QLatin1String("many"))
            chosen << QString::number(many + 1 + i * (reader - many) / trials);
        else if (stage == QLatin1String("reader"))
            chosen << QString::number(reader + 1 + (i * 7919) % (again - reader));
        else if (stage == QLatin1String("again"))
            chosen << QString::number(again + 1 + (i * 7919) % (removed - again));
        else if (stage == QLatin1String("removed"))
            chosen << QString::number(removed + 1 + (i * 7919) % (moments.all - removed));
        else
            chosen << u'c' + QString::number(1 + (i * 37) % moments.databaseWrites);
    }
    QStringList unsound;
    for (const QString& moment : chosen) {
        const CrashTrial trial = RunCrashTrial(folder, start, moment);
        if (!trial.Sound() || !trial.killed)
            unsound << trial.Describe();
    }
    QVERIFY2(unsound.isEmpty(), qPrintable(QStringLiteral("%1 of %2 trials:\n").arg(unsound.size()).arg(chosen.size())
                                          + unsound.join(u'\n')));
}

void TestCrashTrial::twoCrashesInARow_data()
{
    QTest::addColumn<int>("quarter");
    QTest::addColumn<int>("later");
    for (const int quarter : {1, 2, 3})
        for (const int later : {1, 2, 6})
            QTest::addRow("killed %d/4 into the save of many lines, then after %d saves", quarter, later)
                << quarter << later;
}

// The writer killed inside its save of many lines, whose frames stay in
// the log past its last commit; the next run takes the log in, writes its
// own saves over the first of those frames and is killed too. The frames
// left past its end still chain to each other but end in no commit: the
// start after them opens the file without a word, every line there.
void TestCrashTrial::twoCrashesInARow()
{
    QFETCH(int, quarter);
    QFETCH(int, later);
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    static QTemporaryDir spare;
    const QString start = spare.filePath(QStringLiteral("start.mdb"));
    static CrashTrialMoments moments;
    if (moments.saveStarts.isEmpty()) {
        MakeSqliteSampleInLogMode(start, 200);
        moments = CountCrashTrialMoments(folder, start);
    }
    QCOMPARE(moments.saveLines.value(150), 2000);
    const long many = moments.saveStarts.at(150);
    const long after = moments.saveStarts.at(151);
    const CrashTrial trial =
        RunCrashTrial(folder, start, QString::number(many + quarter * (after - many) / 4), later);
    QVERIFY2(trial.killed && trial.Sound(), qPrintable(trial.Describe()));
}

QTEST_GUILESS_MAIN(TestCrashTrial)
#include "tst_crashtrial.moc"
