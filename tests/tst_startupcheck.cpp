// The check of the file database at start-up: a window from the first
// moment that tells what the check is doing and how far it is; the full
// check whenever the file may have changed since the program last closed
// it cleanly, the quick one only for a file left as the program closed it.
#include "app/Startup.h"
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/AppCleanClose.h"
#include "core/DataAccess.h"
#include "core/IniFile.h"
#include "core/SqliteCheckOverlay.h"
#include "core/SqliteFileCheck.h"
#include "core/SqliteKeptFiles.h"
#include "core/SqliteLogOwner.h"
#include "tests/support/CrashTrial.h"
#include "tests/support/FailingDisk.h"
#include "tests/support/ForkedWriter.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SqliteSample.h"
#include "tests/support/TestDb.h"
#include "tests/support/WhenModal.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kQuickText = QStringLiteral("ตรวจอย่างย่อ");
const QString kFullText = QStringLiteral("ตรวจทั้งไฟล์");

QString ConnectionFor(const QString& file)
{
    return SqliteConnectionFor(file);
}

void Exec(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_close(db), SQLITE_OK);
}

// A sample as the program leaves it: in write-ahead-log mode, its log
// gone with its last connection.
QString MakeFile(const QString& folder, int lines)
{
    const QString file = folder + QStringLiteral("/Korval.mdb");
    QFile::remove(file);
    MakeSqliteSampleInLogMode(file, lines);
    return file;
}

void SetTimes(const QString& file, const struct stat& from)
{
    const timespec times[2] = {from.st_atim, from.st_mtim};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

struct stat StatOf(const QString& file)
{
    struct stat st {};
    stat(QFile::encodeName(file).constData(), &st);
    return st;
}

void Overwrite(const QString& file, qint64 at, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    QCOMPARE(f.write(bytes), bytes.size());
}

// One bit of an index page of the bet lines: the entry then points at
// another row, which only the full check finds.
void FlipIndexBit(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QList<qint64> pages;
    sqlite3_prepare_v2(db, "select pageno from dbstat where name = 'trans_digit' and pagetype = 'leaf' order by pageno",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        pages << sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const qint64 pageSize = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    QVERIFY(!pages.isEmpty());
    const qint64 at = (pages.at(pages.size() / 2) - 1) * pageSize + pageSize - 1;
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    char c = 0;
    QVERIFY(f.getChar(&c));
    QVERIFY(f.seek(at));
    QVERIFY(f.putChar(char(c ^ 0x01)));
}

// The file replaced by a copy of itself, changed or not, that keeps its
// times, as a copy made with its times kept would.
void ReplaceByCopy(const QString& file, const std::function<void(const QString&)>& change)
{
    const struct stat before = StatOf(file);
    const QString copy = file + QStringLiteral(".copy");
    QFile::remove(copy);
    QVERIFY(QFile::copy(file, copy));
    if (change)
        change(copy);
    SetTimes(copy, before);
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0);
}

QByteArray Sha(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("none");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

qint64 Count(const QString& file, const char* sql)
{
    return CountOnFile(file, sql);
}

// A run of the program on `file` killed -9 (the program folder's record
// as that run left it); `work` as helper_killedatwork takes it.
void KillRunAt(const QString& folder, const QString& file, const QStringList& work)
{
    QProcess run;
    run.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_killedatwork"), QStringList{folder, file} + work);
    QVERIFY(run.waitForReadyRead(120000));
    QCOMPARE(run.readLine().trimmed(), QByteArray("ready"));
    run.kill();
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);
}

// Another program's writer on `file` killed -9 half-way: with `commits`
// 405 lines of 2005-02-02 committed into the log (with a checkpoint between
// them when asked), with `rewriteAll` then every page of the file written
// again into the log; then a transaction spilled into the file behind its
// journal in journal mode.
void KillWriterAt(const QString& file, bool commits, bool checkpoint, bool rewriteAll = false)
{
    KillWriterAfter(file, [commits, checkpoint, rewriteAll](sqlite3* db) {
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
        auto commit = [db](int lines, int from) {
            const QByteArray sql = "with recursive n(value) as (select 1 union all select value + 1 from n where value < "
                                   + QByteArray::number(lines)
                                   + ") insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,"
                                     "poyno) select '2005-02-02','PC8',1,value + "
                                   + QByteArray::number(from) + ",'456',10,0,0,0,1 from n";
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        };
        if (commits)
            commit(300, 0);
        if (checkpoint)
            sqlite3_exec(db, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
        if (commits)
            commit(105, 1000);
        if (rewriteAll)
            sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "PRAGMA cache_size=5; BEGIN;"
                     "with recursive n(value) as (select 1 union all select value + 1 from n where value < 5000) "
                     "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                     "select '2005-02-03','PC8',1,value,'456',10,0,0,0,1 from n;",
                     nullptr, nullptr, nullptr);
    });
}

// `sql` counted on the file's bytes alone, without a log beside them.
qint64 CountAlone(const QString& file, const char* sql)
{
    QTemporaryDir alone;
    const QString copy = alone.filePath(QStringLiteral("alone.mdb"));
    if (!QFile::copy(file, copy))
        return -1;
    return Count(copy, sql);
}

quint32 ChangeCounterOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(24))
        return 0;
    const QByteArray bytes = f.read(4);
    return bytes.size() == 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
}

// The file's bytes put in place of its own, as a copy tool writes over it.
void WriteOver(const QString& file, const QString& from)
{
    QFile source(from);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QFile target(file);
    QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(target.write(source.readAll()), QFileInfo(from).size());
}

ino_t InodeOf(const QString& file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

// The record of the run as a disk plugged in again shows the file: its
// device and inode numbers are others, all else is as it was.
void RenumberRecord(const QString& record)
{
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    f.close();
    int renumbered = 0;
    for (QString& line : lines) {
        for (const QString& key : {QStringLiteral("device="), QStringLiteral("inode=")}) {
            if (line.startsWith(key)) {
                line = key + QString::number(line.mid(key.size()).toULongLong() + 4099);
                ++renumbered;
            }
        }
    }
    QCOMPARE(renumbered, 2);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join(u'\n').toUtf8());
}

// What a plain open of a copy of the file with its log beside it finds
// wrong, as another program opens it: empty when it reads well.
QString OpenedPlainOnACopy(const QString& file, const QString& log)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("plain.mdb"));
    if (!QFile::copy(file, copy) || !QFile::copy(file + log, copy + log))
        return QStringLiteral("cannot copy");
    sqlite3* db = nullptr;
    QString found;
    if (sqlite3_open(QFile::encodeName(copy).constData(), &db) != SQLITE_OK)
        found = QString::fromUtf8(sqlite3_errmsg(db));
    else
        found = SqliteIntegrityCheck(db, SqliteCheckDepth::Full);
    sqlite3_close(db);
    return found;
}

// The locks this process holds on the file, as the system lists them to
// every other process.
int LocksHeldOn(const QString& file)
{
    const ino_t inode = InodeOf(file);
    QFile locks(QStringLiteral("/proc/locks"));
    if (inode == 0 || !locks.open(QIODevice::ReadOnly))
        return -1;
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 1073741826 1073742335"
    int held = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        const QList<QByteArray> device = fields.at(5).split(':');
        if (fields.at(4).toLongLong() == getpid() && device.size() == 3 && device.at(2).toULongLong() == inode)
            ++held;
    }
    return held;
}

// Another program reads the file and closes it again, in a process of its
// own (as sqlite3 on the command line, a backup or the database tool).
void ReadFromAnotherProcess(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open(name.constData(), &db);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "select count(*) from trans", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Store(Connection& connection, int from, int lines)
{
    for (int i = 0; i < lines; ++i)
        connection.Execute(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,"
                                          "poyno) values('2005-01-16','PC9',1,?,'777',10,0,0,0,1)"),
                           {from + i});
}

// Runs a system command; its output when it failed, else empty.
QString Run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError())
               + (p.error() == QProcess::FailedToStart ? QStringLiteral("cannot start") : QString());
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return QString();
}

// A disk image of its own, mounted through a loop device, that can be
// taken off and attached again under another loop device, as a disk
// plugged in again comes back under another device number. Unmounted and
// detached at its end, whatever happened.
class LoopDisk {
public:
    LoopDisk()
    {
        m_image = m_dir.filePath(QStringLiteral("disk.img"));
        m_mount = m_dir.filePath(QStringLiteral("mnt"));
        QFile image(m_image);
        if (!m_dir.isValid() || !QDir().mkpath(m_mount) || !image.open(QIODevice::WriteOnly) || !image.resize(64 << 20)) {
            m_problem = QStringLiteral("cannot make the image");
            return;
        }
        image.close();
        m_problem = Run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("0"),
                                                      QStringLiteral("-F"), m_image});
        if (m_problem.isEmpty())
            m_problem = Attach();
    }
    ~LoopDisk()
    {
        Detach();
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    QString Problem() const { return m_problem; }
    QString Folder() const { return m_mount; }

    // Taken off and attached again under another loop device; the mount
    // comes back where it was.
    QString Replug()
    {
        if (QString failed = Run(QStringLiteral("umount"), {m_mount}); !failed.isEmpty())
            return failed;
        m_mounted = false;
        const QString was = m_device;
        // The old device stays attached until the new one is: the new one
        // cannot take its number.
        m_device.clear();
        const QString failed = Attach();
        Run(QStringLiteral("losetup"), {QStringLiteral("-d"), was});
        return failed;
    }

private:
    QString Attach()
    {
        if (QString failed = Run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image},
                                 &m_device);
            !failed.isEmpty())
            return failed;
        if (QString failed = Run(QStringLiteral("mount"), {m_device, m_mount}); !failed.isEmpty())
            return failed;
        m_mounted = true;
        return QString();
    }
    void Detach()
    {
        // Lazily: descriptors the program keeps of the file may still be open.
        if (m_mounted)
            Run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
        m_mounted = false;
        if (!m_device.isEmpty())
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
        m_device.clear();
    }

    QTemporaryDir m_dir;
    QString m_image;
    QString m_mount;
    QString m_device;
    QString m_problem;
    bool m_mounted = false;
};
// The most the disk under `g_watchedFolder` held at a step of the check,
// and the least the log `g_watchedLog` held.
QByteArray g_watchedFolder;
qint64 g_mostUsed = -1;
QString g_watchedLog;
qint64 g_leastLog = -1;

qint64 UsedOn(const QByteArray& folder)
{
    struct statvfs fs {};
    if (statvfs(folder.constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_blocks - fs.f_bfree) * qint64(fs.f_frsize);
}

void NoteUse()
{
    g_mostUsed = std::max(g_mostUsed, UsedOn(g_watchedFolder));
    const qint64 log = QFileInfo(g_watchedLog).size();
    g_leastLog = g_leastLog < 0 ? log : std::min(g_leastLog, log);
}

// What the start-up window shows at one moment.
struct Seen {
    qint64 ms = 0;
    bool visible = false;
    QString text;
    int percent = -1;  // the bar's
};

QWidget* FindStartupWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("StartupWindow"))
            return w;
    return nullptr;
}

// The start and a clean end as the program makes them, in a process of
// its own (tests/helper_startup): how it ended, and what it told.
struct StartInChild {
    QString crash;  // empty when it exited of itself
    bool started = false;
    QStringList said;  // "caption|text" a notice
};

StartInChild StartAndEndInChild(const QString& folder)
{
    QProcess run;
    run.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_startup"), {folder});
    StartInChild child;
    if (!run.waitForFinished(120000)) {
        run.kill();
        run.waitForFinished(60000);
        child.crash = QStringLiteral("it did not end within two minutes");
        return child;
    }
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        child.crash = QStringLiteral("it died (signal or exit code %1): %2")
                          .arg(run.exitCode())
                          .arg(QString::fromLocal8Bit(run.readAllStandardError()).right(2000));
        return child;
    }
    child.started = !lines.isEmpty() && lines.first() == QLatin1String("started");
    child.said = lines.mid(1);
    return child;
}

QByteArray ReadAllOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The small disks a full-disk test runs on.
void SmallDiskRows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ext4 of 1 KiB blocks, no reserve") << int(SmallDisk::Kind::Ext4);
    QTest::newRow("memory disk") << int(SmallDisk::Kind::Memory);
}

}  // namespace

class TestStartupCheck : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        g_pfnSqliteCheckStep = nullptr;
        StopAnsweringModals();
        if (g_pConnection && g_pConnection->IsOpen())
            g_pConnection->Close();
        KeepSqliteOpenRecordAt(QString());
    }

    void depthFollowsTheLastCleanClose_data();
    void depthFollowsTheLastCleanClose();
    void damagedFileIsRefusedAfterCleanClose_data();
    void damagedFileIsRefusedAfterCleanClose();
    void startupShowsTheCheckAsItRuns_data();
    void startupShowsTheCheckAsItRuns();
    void logLeftBesideIsTakenInOnlyWhenItsOwn_data();
    void logLeftBesideIsTakenInOnlyWhenItsOwn();
    void lockHeldWhileOpen_data();
    void lockHeldWhileOpen();
    void anotherProgramsCloseLosesNoLine_data();
    void anotherProgramsCloseLosesNoLine();
    void ownLogDamaged_data();
    void ownLogDamaged();
    void logLeftByACleanEndIsVouchedFor();
    void ownLogOnADiskAttachedAgain();
    void openRecordOnAFullDiskStaysWhole_data();
    void openRecordOnAFullDiskStaysWhole();
    void fullDiskAtStartup_data();
    void fullDiskAtStartup();
    void readErrorsAreToldAsTheDisk_data();
    void readErrorsAreToldAsTheDisk();
    void checkAfterCrashNeedsRoomForTheLog_data();
    void checkAfterCrashNeedsRoomForTheLog();
    void overlayReadsAsTheFileWouldAfterTheWrites_data();
    void overlayReadsAsTheFileWouldAfterTheWrites();
};

void TestStartupCheck::depthFollowsTheLastCleanClose_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("quick");
    QTest::newRow("closed cleanly, unchanged") << "none" << true;
    QTest::newRow("no record") << "no record" << false;
    QTest::newRow("unclean end: opened at start-up, no clean end") << "unclean end" << false;
    QTest::newRow("killed -9 after the start-up's open") << "killed" << false;
    QTest::newRow("killed -9 inside a write") << "killed write" << false;
    QTest::newRow("write-ahead log beside") << "-wal" << false;
    QTest::newRow("rollback journal beside") << "-journal" << false;
    QTest::newRow("shared index beside") << "-shm" << false;
    QTest::newRow("bet line added by another program") << "written" << false;
    QTest::newRow("bytes changed, times put back") << "bytes" << false;
    QTest::newRow("replaced by an unchanged copy with its times") << "copy" << false;
    QTest::newRow("record of another file") << "other file" << false;
    QTest::newRow("recorded while another connection had it open") << "held open" << false;
}

void TestStartupCheck::depthFollowsTheLastCleanClose()
{
    QFETCH(QString, change);
    QFETCH(bool, quick);
    QTemporaryDir dir;
    const QString file = MakeFile(dir.path(), 2000);
    const QString record = CleanCloseRecordPath(dir.path());
    // The program's own open and close, as a run leaves the file.
    {
        Connection c;
        c.Open(ConnectionFor(file));
        c.Close();
    }
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    sqlite3* holder = nullptr;
    if (change == QLatin1String("held open")) {
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "select count(*) from trans", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    if (change == QLatin1String("other file")) {
        QTemporaryDir other;
        RecordCleanClose(record, MakeFile(other.path(), 10));
    } else {
        RecordCleanClose(record, file);
    }
    if (holder)
        QCOMPARE(sqlite3_close(holder), SQLITE_OK);

    if (change == QLatin1String("no record")) {
        QVERIFY(QFile::remove(record));
    } else if (change == QLatin1String("unclean end")) {
        theApp.m_strAppDir = dir.path() + u'/';
        SqliteOpenCheckScope plan(StartupCheckPlanner({}));
        Connection c;
        c.Open(ConnectionFor(file));
        // killed here: nothing records the end
    } else if (change.startsWith(QLatin1String("killed"))) {
        QProcess run;
        QStringList args{dir.path(), file};
        if (change.endsWith(QLatin1String("write")))
            args << QStringLiteral("write");
        run.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_killedatwork"), args);
        QVERIFY(run.waitForReadyRead(60000));
        QCOMPARE(run.readLine().trimmed(), QByteArray("ready"));
        QVERIFY(!QFile::exists(record));
        run.kill();
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
    } else if (change.startsWith(u'-')) {
        QFile log(file + change);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(32, 'x'));
    } else if (change == QLatin1String("written")) {
        Exec(file,
             "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
             "values('2005-01-16','PC9',1,99999,'123',10,0,0,0,1)");
    } else if (change == QLatin1String("bytes")) {
        const struct stat before = StatOf(file);
        Overwrite(file, QFileInfo(file).size() / 2, QByteArray(16, '\0'));
        SetTimes(file, before);
        QCOMPARE(StatOf(file).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    } else if (change == QLatin1String("copy")) {
        ReplaceByCopy(file, {});
    }
    QCOMPARE(CheckDepthAfterLastClose(record, file) == SqliteCheckDepth::Quick, quick);
}

// Changed outside the program after a clean close, in place or by a copy
// that keeps the file's times: still checked in full, still refused.
void TestStartupCheck::damagedFileIsRefusedAfterCleanClose_data()
{
    QTest::addColumn<bool>("byCopy");
    QTest::newRow("index page changed in place") << false;
    QTest::newRow("damaged copy with the old times put in its place") << true;
}

void TestStartupCheck::damagedFileIsRefusedAfterCleanClose()
{
    QFETCH(bool, byCopy);
    QTemporaryDir dir;
    const QString file = MakeFile(dir.path(), 5000);
    const QString record = CleanCloseRecordPath(dir.path());
    RecordCleanClose(record, file);
    QCOMPARE(CheckDepthAfterLastClose(record, file), SqliteCheckDepth::Quick);
    if (byCopy)
        ReplaceByCopy(file, FlipIndexBit);
    else
        FlipIndexBit(file);
    // The quick check alone would let this file through.
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        QCOMPARE(SqliteIntegrityCheck(db, SqliteCheckDepth::Quick), QString());
        sqlite3_close(db);
    }

    theApp.m_strAppDir = dir.path() + u'/';
    SqliteOpenCheckScope plan(StartupCheckPlanner({}));
    Connection c;
    try {
        c.Open(ConnectionFor(file));
        QFAIL("the damaged file opened");
    } catch (const DbError& e) {
        QVERIFY2(e.Description().startsWith(DamagedFileText(file)), qPrintable(e.Description()));
    }
    QVERIFY(!c.IsOpen());
    // Refused: the next start checks it in full again.
    QVERIFY(!QFile::exists(record));
}

void TestStartupCheck::startupShowsTheCheckAsItRuns_data()
{
    QTest::addColumn<bool>("closedCleanly");
    QTest::newRow("no clean close: the full check") << false;
    QTest::newRow("closed cleanly: the quick check") << true;
}

void TestStartupCheck::startupShowsTheCheckAsItRuns()
{
    QFETCH(bool, closedCleanly);
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    const QString folder = db->AppDir() + u'/';
    const QString file = MakeFile(db->AppDir(), 20000);
    {
        IniFile ini(folder + "KORVAL.INI");
        QVERIFY(ini.WriteString("database", "Connection", ConnectionFor(file)));
    }
    if (closedCleanly) {
        // What the last run's clean end left.
        theApp.m_strAppDir = folder;
        theApp.m_strConnection = ConnectionFor(file);
        theApp.m_nDbKind = DbAccess;
        RecordCleanCloseOfDatabase();
        QVERIFY(QFile::exists(CleanCloseRecordPath(folder)));
    }
    // The test's check is slowed so that it lasts over a second.
    g_pfnSqliteCheckStep = [] { QThread::usleep(1000); };

    QList<Seen> seen;
    QElapsedTimer clock;
    QTimer watch;
    // At every pass of the event loop, from the start-up's first one on.
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        Seen s;
        s.ms = clock.elapsed();
        if (QWidget* w = FindStartupWindow()) {
            s.visible = w->isVisible();
            if (auto* label = w->findChild<QLabel*>(QStringLiteral("StartupText")))
                s.text = label->text();
            if (auto* bar = w->findChild<QProgressBar*>(QStringLiteral("StartupProgress")); bar && bar->isVisible())
                s.percent = bar->maximum() > 0 ? bar->value() : -1;
        }
        seen << s;
    });
    MessageScript messages;
    WhenModalOpens([&watch](QWidget* modal) {
        watch.stop();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    clock.start();
    watch.start();
    int exitCode = -1;
    QVERIFY(!InitInstance(folder, &exitCode));
    watch.stop();
    QCOMPARE(exitCode, 0);
    QCOMPARE(messages.Count(), 0);

    // A window within the first second, before the check has told anything.
    QVERIFY2(!seen.isEmpty(), "the event loop never ran before the logon window: nothing on the screen");
    QVERIFY2(seen.first().ms < 1000 && seen.first().visible, qPrintable(QString::number(seen.first().ms)));
    QCOMPARE(seen.first().text, QStringLiteral("กำลังเปิดฐานข้อมูล..."));
    // It tells which check runs, on which file, and how far it is.
    QList<int> stage2;
    for (const Seen& s : seen) {
        if (!s.text.contains(QStringLiteral("กำลังตรวจไฟล์ฐานข้อมูล")))
            continue;
        QVERIFY2(s.visible, qPrintable(s.text));
        QVERIFY2(s.text.contains(file), qPrintable(s.text));
        QVERIFY2(s.text.contains(closedCleanly ? kQuickText : kFullText), qPrintable(s.text));
        if (s.text.contains(QStringLiteral("ขั้นที่ 2 จาก 2: ")) && s.percent >= 0)
            stage2 << s.percent;
    }
    QVERIFY2(stage2.size() >= 3, qPrintable(seen.last().text));
    for (int i = 1; i < stage2.size(); ++i)
        QVERIFY(stage2[i] >= stage2[i - 1]);
    QVERIFY2(stage2.last() > stage2.first(), "the progress never moved");
    QVERIFY(stage2.last() <= 100);
    QVERIFY(!FindStartupWindow() || !FindStartupWindow()->isVisible());
    // The start forgot the record: an unclean end now means a full check.
    QVERIFY(!QFile::exists(CleanCloseRecordPath(folder)));
}

// A log left beside the file when a run ended uncleanly: taken in when it
// is the file's own as the run's record knows it; refused, with the file,
// the log and its index untouched, when the record says the file is another
// one or another copy; taken in after copies of the file and the log are
// kept beside them when the record cannot tell.
void TestStartupCheck::logLeftBesideIsTakenInOnlyWhenItsOwn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("own log after kill -9") << "own" << "-wal" << "taken in";
    QTest::newRow("own log after kill -9, checkpoints during the run") << "own, checkpoints" << "-wal" << "taken in";
    // A disk plugged in again, or disks numbered otherwise after a restart:
    // the file and its log are the same, their device and inode numbers not.
    QTest::newRow("own log after kill -9, the disk attached again under other numbers")
        << "own, plugged in again" << "-wal" << "taken in";
    QTest::newRow("own log after kill -9, checkpoints, the disk attached again under other numbers")
        << "own, checkpoints, plugged in again" << "-wal" << "taken in";
    // The file is as the run left it; the log beside it is not the one the
    // run wrote.
    QTest::newRow("the log of a copy of the file put in place of the run's own")
        << "copy's log" << "-wal" << "copies kept";
    QTest::newRow("older copy written over the file beside the newer copy's log")
        << "written over" << "-wal" << "refused";
    QTest::newRow("older copy put under the file's name beside the newer copy's log")
        << "renamed in" << "-wal" << "refused";
    // A log that wrote every page again plays back into a sound file that
    // lacks the lines only the newer copy held.
    QTest::newRow("newer copy written over the file beside a log that rewrote every page")
        << "newer copy written over" << "-wal" << "copies kept";
    // Its own inode number, which a disk plugged in again may change as
    // well, decides nothing: told apart from a file written since by
    // another machine by nothing that lasts, it is taken as that one.
    QTest::newRow("newer copy put under the file's name beside a log that rewrote every page")
        << "newer copy renamed in" << "-wal" << "copies kept";
    QTest::newRow("older copy beside another copy's hot journal") << "journal" << "-journal" << "refused";
    QTest::newRow("the run had another file open, a log left by another program")
        << "other file" << "-wal" << "refused";
    QTest::newRow("no record: the first start of this version") << "no record" << "-wal" << "copies kept";
    QTest::newRow("written by another machine since the run") << "moved on" << "-wal" << "copies kept";
}

void TestStartupCheck::logLeftBesideIsTakenInOnlyWhenItsOwn()
{
    QFETCH(QString, kind);
    QFETCH(QString, log);
    QFETCH(QString, outcome);
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    const QString file = MakeFile(folder, 2000);
    // Another copy of the same database, which holds lines this one never
    // had; this one goes on (its header rewritten each time).
    const QString restored = folder + QStringLiteral("/restored.mdb");
    const QString other = folder + QStringLiteral("/other.mdb");
    QVERIFY(QFile::copy(file, restored));
    if (kind == QLatin1String("journal")) {
        // As the database tool leaves a file; a third copy as it was then.
        Exec(restored, "PRAGMA journal_mode=DELETE");
        QVERIFY(QFile::copy(restored, other));
    }
    Exec(restored,
         "with recursive n(value) as (select 1 union all select value + 1 from n where value < 5) "
         "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
         "select '2005-01-16','PC9',1,99990 + value,'777',10,0,0,0,1 from n");
    for (const char* version : {"PRAGMA user_version=1", "PRAGMA user_version=2", "PRAGMA user_version=3"})
        Exec(file, version);
    const bool newer = kind.startsWith(QLatin1String("newer copy"));
    if (newer) {
        // The copy went on further than this file: a higher change count.
        for (const char* version : {"PRAGMA user_version=4", "PRAGMA user_version=5", "PRAGMA user_version=6",
                                    "PRAGMA user_version=7", "PRAGMA user_version=8"})
            Exec(restored, version);
        QVERIFY(ChangeCounterOf(restored) > ChangeCounterOf(file));
    }
    const qint64 lines = Count(file, "select count(*) from trans");

    const bool checkpoints = kind.contains(QLatin1String("checkpoints"));
    if (kind.startsWith(QLatin1String("own"))) {
        KillRunAt(folder, file, {QStringLiteral("commit"), checkpoints ? QStringLiteral("1500") : QStringLiteral("405")});
        if (kind.endsWith(QLatin1String("plugged in again")))
            RenumberRecord(OpenRecordPath(folder));
    } else if (kind == QLatin1String("copy's log")) {
        // A few lines, no checkpoint: the file is as the record names it.
        KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("5")});
        // A copy of the file as it lies, written to by another program.
        const QString copy = folder + QStringLiteral("/copy.mdb");
        QVERIFY(QFile::copy(file, copy));
        KillWriterAt(copy, true, false);
        QVERIFY(QFile::remove(file + log));
        QVERIFY(QFile::copy(copy + log, file + log));
        QFile::remove(file + QStringLiteral("-shm"));
    } else if (kind == QLatin1String("written over") || kind == QLatin1String("renamed in")) {
        KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("405")});
        if (kind == QLatin1String("written over"))
            WriteOver(file, restored);
        else
            QVERIFY(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(file).constData()) == 0);
    } else if (newer) {
        KillRunAt(folder, file, {});
        KillWriterAt(file, true, false, true);
        if (kind.endsWith(QLatin1String("written over")))
            WriteOver(file, restored);
        else
            QVERIFY(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(file).constData()) == 0);
    } else if (kind == QLatin1String("journal")) {
        KillRunAt(folder, file, {});
        KillWriterAt(other, false, false);
        WriteOver(file, restored);
        QVERIFY(QFile::copy(other + log, file + log));
        QFile::remove(file + QStringLiteral("-shm"));
        QFile::remove(file + QStringLiteral("-wal"));
    } else if (kind == QLatin1String("other file")) {
        QTemporaryDir elsewhere;
        KillRunAt(folder, MakeFile(elsewhere.path(), 10), {});
        KillWriterAt(file, true, false);
    } else if (kind == QLatin1String("no record")) {
        KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("405")});
        QVERIFY(QFile::remove(folder + QStringLiteral("/KORVAL.OPEN")));
    } else if (kind == QLatin1String("moved on")) {
        KillRunAt(folder, file, {});
        KillWriterAt(file, true, true);
    }
    QVERIFY(QFileInfo(file + log).size() > 0);
    const QStringList sides{file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
                            file + QStringLiteral("-journal")};
    QList<QByteArray> before;
    for (const QString& side : sides)
        before << Sha(side);
    const QStringList keptBefore = QDir(folder).entryList({QStringLiteral("Korval.mdb.kept-*")});
    QVERIFY(keptBefore.isEmpty());

    OperatorNotices told;
    QStringList said;
    const bool started = OpenAsStartup(folder, file, told, said);
    const QStringList kept = QDir(folder).entryList({QStringLiteral("Korval.mdb.kept-*")}, QDir::Files, QDir::Name);
    if (newer) {
        // The lines only the newer copy held are not lost for good: they are
        // in the file as it lies now, or in the copy kept before the playback.
        const char* only = "select count(*) from trans where sqorder between 99991 and 99995";
        const qint64 inFile = CountAlone(file, only);
        const qint64 inKept = kept.isEmpty() ? 0 : CountAlone(folder + u'/' + kept.at(0), only);
        QVERIFY2(inFile == 5 || inKept == 5,
                 qPrintable(QStringLiteral("of the 5 lines only the newer copy held: %1 in the file (of %2 lines), "
                                           "%3 in a kept copy; told: %4")
                                .arg(inFile)
                                .arg(CountAlone(file, "select count(*) from trans"))
                                .arg(inKept)
                                .arg(said.isEmpty() ? QStringLiteral("nothing") : said.join(u'\n'))));
    }

    if (outcome == QLatin1String("refused")) {
        QVERIFY2(!told.isEmpty() && told.first().error, qPrintable(said.join(u'\n')));
        QCOMPARE(told.first().error->ErrorMessage(), QStringLiteral("แฟ้มบันทึกการเขียนไม่ใช่ของไฟล์นี้"));
        QVERIFY2(told.first().error->Description().contains(file + log), qPrintable(said.join(u'\n')));
        // Moving a log aside that a plain open of a copy takes in would
        // throw its lines away: only a log that does not read well with the
        // file may be moved.
        const bool moveAside = told.first().error->Description().contains(QStringLiteral("กรุณาย้ายแฟ้ม"));
        const QString opened = OpenedPlainOnACopy(file, log);
        QVERIFY2(moveAside == !opened.isEmpty(),
                 qPrintable(QStringLiteral("a plain open of a copy: %1\n").arg(opened.isEmpty() ? "sound" : opened)
                            + said.join(u'\n')));
        if (!moveAside)
            QVERIFY2(told.first().error->Description().contains(QStringLiteral("อย่าย้ายหรือลบแฟ้ม")),
                     qPrintable(said.join(u'\n')));
        // The file, its log and the log's index as they were, byte for byte.
        for (int i = 0; i < sides.size(); ++i)
            QVERIFY2(Sha(sides.at(i)) == before.at(i), qPrintable(sides.at(i) + QStringLiteral(" changed")));
        QVERIFY(kept.isEmpty());
        return;
    }
    QVERIFY2(started, qPrintable(said.join(u'\n')));
    QCOMPARE(theApp.m_strConnection, ConnectionFor(file));
    QVERIFY(!QFile::exists(file + log));
    if (kind.startsWith(QLatin1String("own"))) {
        QVERIFY2(told.isEmpty(), qPrintable(said.join(u'\n')));
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join(u' ')));
        const qint64 committed = checkpoints ? 1500 : 405;
        QCOMPARE(Count(file, "select count(*) from trans where sqorder >= 100000"), committed);
        QCOMPARE(Count(file, "select count(*) from trans"), lines + committed);
        return;
    }
    // Copies of the file and its log as they were, the copy of the log
    // beside the copy of the file under a name the engine never takes in.
    QCOMPARE(kept.size(), 2);
    const QString keptFile = folder + u'/' + kept.at(0);
    const QString keptLog = keptFile + u'.' + log.mid(1);
    QCOMPARE(folder + u'/' + kept.at(1), keptLog);
    QVERIFY(Sha(keptFile) == before.at(0));
    QVERIFY(Sha(keptLog) == before.at(1));
    QVERIFY2(told.size() == 1 && !told.first().error, qPrintable(said.join(u'\n')));
    QCOMPARE(told.first().caption, QStringLiteral("เก็บสำเนาไว้ก่อนรวมแฟ้มบันทึกการเขียน"));
    QVERIFY2(told.first().text.contains(keptFile) && told.first().text.contains(keptLog)
                 && told.first().text.contains(file + log),
             qPrintable(told.first().text));
    const char* taken = kind == QLatin1String("no record") ? "select count(*) from trans where sqorder >= 100000"
                                                           : "select count(*) from trans where trandt = '2005-02-02'";
    QCOMPARE(Count(file, taken), 405);
    // Opened as a database tool opens a file and closed again, the kept
    // copy is still the file as it lay: no log is played into it.
    QVERIFY(Count(keptFile, taken) < 405);
    Exec(keptFile, "select count(*) from trans");
    if (newer)
        QCOMPARE(Count(keptFile, "select count(*) from trans where sqorder between 99991 and 99995"), 5);
    QVERIFY2(Sha(keptFile) == before.at(0), "the kept copy of the file changed when it was opened");
}

void TestStartupCheck::lockHeldWhileOpen_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("second");
    QTest::newRow("before its first checkpoint") << 20 << false;
    QTest::newRow("after its checkpoints") << 1500 << false;
    QTest::newRow("a second connection opened and closed beside it") << 20 << true;
    QTest::newRow("a second connection beside it, both past checkpoints") << 1500 << true;
}

// The program's hold on its file database. While a connection of the
// program is open, the engine keeps a lock on the file; another program
// that opens the file and closes it again sees that lock and leaves the
// log alone. Without the lock that other program takes itself for the
// file's last user: it writes the log into the file and deletes it under
// the running program, which then commits into a log that has no name any
// more, and loses those lines at a crash.
//
// The lock of an open connection stays through every checkpoint, record
// and open the program makes, so that the log it writes keeps its name.
void TestStartupCheck::lockHeldWhileOpen()
{
    QFETCH(int, lines);
    QFETCH(bool, second);
    QTemporaryDir folder;
    const QString file = MakeFile(folder.path(), 100);
    KeepSqliteOpenRecordAt(OpenRecordPath(folder.path()));
    Connection connection;
    connection.Open(ConnectionFor(file));
    Store(connection, 100000, 5);
    QVERIFY(LocksHeldOn(file) >= 1);
    if (second) {
        Connection beside;
        beside.Open(ConnectionFor(file));
        Store(beside, 200000, lines);
        QVERIFY2(LocksHeldOn(file) >= 1, "the second connection's open or checkpoints dropped the lock");
        beside.Close();
    }
    Store(connection, 300000, lines);
    QVERIFY2(LocksHeldOn(file) >= 1, "the lock went with a checkpoint or an open");

    ReadFromAnotherProcess(file);
    QVERIFY2(QFileInfo::exists(file + QStringLiteral("-wal")), "another program's close removed the log");
    Store(connection, 400000, 5);
    connection.Close();
    QCOMPARE(Count(file, "select count(*) from trans where sqorder >= 100000"), qint64(10 + lines * (second ? 2 : 1)));
}

void TestStartupCheck::anotherProgramsCloseLosesNoLine_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("then");
    QTest::newRow("a read before the first checkpoint") << 10 << 50;
    QTest::newRow("a read after checkpoints") << 1500 << 50;
    QTest::newRow("a read after checkpoints, many lines after it") << 1500 << 1500;
}

// The program writes; another program reads the file and closes it; the
// program writes on and is killed -9. The next start opens its own file
// with every line it committed, and never saw its log removed.
void TestStartupCheck::anotherProgramsCloseLosesNoLine()
{
    QFETCH(int, first);
    QFETCH(int, then);
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    const QString file = MakeFile(folder, 500);
    const qint64 lines = Count(file, "select count(*) from trans");

    QProcess run;
    run.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_killedatwork"),
              {folder, file, QStringLiteral("serve"), QString::number(first)});
    QVERIFY(run.waitForReadyRead(120000));
    QCOMPARE(run.readLine().trimmed(), QByteArray("ready"));
    const ino_t log = InodeOf(file + QStringLiteral("-wal"));
    QVERIFY(log != 0);

    ReadFromAnotherProcess(file);
    const bool keptAfterRead = InodeOf(file + QStringLiteral("-wal")) == log;

    run.write(QByteArray::number(then) + '\n');
    QVERIFY(run.waitForReadyRead(120000));
    QCOMPARE(run.readLine().trimmed(), QByteArray("committed ") + QByteArray::number(first + then));
    const bool keptAfterWrites = InodeOf(file + QStringLiteral("-wal")) == log;
    run.kill();
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);

    OperatorNotices told;
    QStringList said;
    const bool started = OpenAsStartup(folder, file, told, said);
    QVERIFY2(started, qPrintable(said.join(u'\n')));
    QVERIFY2(told.isEmpty(), qPrintable(said.join(u'\n')));
    QCOMPARE(Count(file, "select count(*) from trans where sqorder >= 100000"), qint64(first + then));
    QCOMPARE(Count(file, "select count(*) from trans"), lines + first + then);
    QVERIFY2(keptAfterRead && keptAfterWrites, "the log was removed under the running program");
}


void TestStartupCheck::ownLogDamaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("the log's header") << "header";
    QTest::newRow("a frame in the middle of the log") << "frame";
}

// The program's own log after a crash, damaged on the disk. A header that
// does not check: the engine would begin the log again and drop all it
// holds, so the file is refused with the log named, and nothing changes.
// One damaged frame in the middle: the engine takes the lines up to it and
// drops those after; copies of the file and the log are kept first, and
// the note says that lines after that point may be missing.
void TestStartupCheck::ownLogDamaged()
{
    QFETCH(QString, damage);
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    const QString file = MakeFile(folder, 500);
    const qint64 lines = Count(file, "select count(*) from trans");
    KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("60")});
    const QString wal = file + QStringLiteral("-wal");
    const qint64 frames = (QFileInfo(wal).size() - 32) / (24 + 4096);
    QVERIFY2(frames > 20, qPrintable(QString::number(QFileInfo(wal).size())));
    if (damage == QLatin1String("header"))
        Overwrite(wal, 8, QByteArray(8, '\x5a'));
    else
        Overwrite(wal, 32 + (frames / 2) * (24 + 4096) + 24 + 2000, QByteArray(1, '\x5a'));
    const QStringList sides{file, wal, file + QStringLiteral("-shm")};
    QList<QByteArray> before;
    for (const QString& side : sides)
        before << Sha(side);

    OperatorNotices told;
    QStringList said;
    const bool started = OpenAsStartup(folder, file, told, said);
    const QStringList kept = QDir(folder).entryList({QStringLiteral("Korval.mdb.kept-*")}, QDir::Files, QDir::Name);
    for (const QString& text : said)
        QVERIFY2(!text.contains(QStringLiteral("locking protocol")), qPrintable(text));
    if (damage == QLatin1String("header")) {
        QVERIFY2(!told.isEmpty() && told.first().error, qPrintable(said.join(u'\n')));
        QCOMPARE(told.first().error->ErrorMessage(), DamagedCaption());
        QVERIFY2(told.first().error->Description().contains(wal), qPrintable(said.join(u'\n')));
        for (int i = 0; i < sides.size(); ++i)
            QVERIFY2(Sha(sides.at(i)) == before.at(i), qPrintable(sides.at(i) + QStringLiteral(" changed")));
        QVERIFY(kept.isEmpty());
        return;
    }
    QVERIFY2(started && theApp.m_strConnection == ConnectionFor(file), qPrintable(said.join(u'\n')));
    QVERIFY2(told.size() == 1 && !told.first().error, qPrintable(said.join(u'\n')));
    QCOMPARE(told.first().caption, QStringLiteral("เก็บสำเนาไว้ก่อนรวมแฟ้มบันทึกการเขียน"));
    QVERIFY2(told.first().text.contains(QStringLiteral("รายการที่บันทึกหลังจากจุดนั้นอาจหายไป")),
             qPrintable(told.first().text));
    QCOMPARE(kept.size(), 2);
    QVERIFY(told.first().text.contains(folder + u'/' + kept.at(0)));
    QVERIFY(Sha(folder + u'/' + kept.at(0)) == before.at(0));
    QVERIFY(Sha(folder + u'/' + kept.at(1)) == before.at(1));
    // The lines up to the damaged frame are taken in, and none after it.
    const qint64 taken = Count(file, "select count(*) from trans where sqorder >= 100000");
    QVERIFY2(taken > 0 && taken < 60, qPrintable(QString::number(taken)));
    QCOMPARE(Count(file, "select count(*) from trans"), lines + taken);
}

// A clean end whose log could not be written into the file (the disk
// full or failing at the close): the log stays, and so does the record of
// the run, so that the next start, with the disk back, takes the log in as
// the file's own, without a word and without copies.
void TestStartupCheck::logLeftByACleanEndIsVouchedFor()
{
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    const QString file = MakeFile(folder, 200);
    const qint64 lines = Count(file, "select count(*) from trans");
    FailingDisk disk;
    QVERIFY(theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("Connection"), ConnectionFor(file)));
    {
        SqliteOpenCheckScope plan(StartupCheckPlanner({}));
        QVERIFY(theApp.StartupDatabase(folder, [](const OperatorNotice&) {}));
    }
    // A command of the run, the program's own connection open.
    QVERIFY(theApp.OpenConnection().isEmpty());
    Store(*g_pConnection, 100000, 50);
    disk.Fail(true);
    theApp.CloseConnection();
    RecordCleanCloseOfDatabase();
    disk.Fail(false);
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 32);
    QVERIFY(QFile::exists(OpenRecordPath(folder)));

    OperatorNotices told;
    QStringList said;
    QVERIFY2(OpenAsStartup(folder, file, told, said), qPrintable(said.join(u'\n')));
    QVERIFY2(told.isEmpty(), qPrintable(said.join(u'\n')));
    QVERIFY(QDir(folder).entryList({QStringLiteral("Korval.mdb.kept-*")}).isEmpty());
    QCOMPARE(Count(file, "select count(*) from trans"), lines + 50);
}

// The run killed -9 with its lines in the log, on a disk that is then
// taken off and attached again under another device number (a USB disk
// plugged in again, disks numbered otherwise after a restart): the next
// start takes the log in as the file's own, without a word or copies.
void TestStartupCheck::ownLogOnADiskAttachedAgain()
{
    if (geteuid() != 0)
        QSKIP("a loop device needs root");
    LoopDisk disk;
    if (!disk.Problem().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no loop device: ") + disk.Problem()));
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    const QString file = MakeFile(disk.Folder(), 500);
    const qint64 lines = Count(file, "select count(*) from trans");
    KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("405")});
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 32);
    CloseKept(file);
    const dev_t before = StatOf(file).st_dev;
    const QString replugged = disk.Replug();
    QVERIFY2(replugged.isEmpty(), qPrintable(replugged));
    QVERIFY(StatOf(file).st_dev != before);

    OperatorNotices told;
    QStringList said;
    QVERIFY2(OpenAsStartup(folder, file, told, said), qPrintable(said.join(u'\n')));
    QVERIFY2(told.isEmpty(), qPrintable(said.join(u'\n')));
    QCOMPARE(theApp.m_strConnection, ConnectionFor(file));
    QVERIFY(QDir(disk.Folder()).entryList({QStringLiteral("Korval.mdb.kept-*")}).isEmpty());
    QCOMPARE(Count(file, "select count(*) from trans where sqorder >= 100000"), 405);
    QCOMPARE(Count(file, "select count(*) from trans"), lines + 405);
    CloseKept(file);
}

void TestStartupCheck::openRecordOnAFullDiskStaysWhole_data()
{
    SmallDiskRows();
}

// The record of the open files, beside the settings file on a disk that is
// full, after the file changed: the new record cannot be written, and the
// old one stays byte for byte, never an empty or a half one.
void TestStartupCheck::openRecordOnAFullDiskStaysWhole()
{
    QFETCH(int, kind);
    SmallDisk disk{SmallDisk::Kind(kind)};
    if (!disk.IsMounted())
        QSKIP(qPrintable(QStringLiteral("this machine does not let the test mount a small disk: ") + disk.Why()));
    const QString file = MakeFile(disk.Path(), 100);
    const QString record = OpenRecordPath(disk.Path());
    RecordSqliteOpen(record, file);
    const QByteArray before = ReadAllOf(record);
    QVERIFY(before.contains("file="));
    Exec(file, "PRAGMA user_version=7");
    disk.Fill();
    RecordSqliteOpen(record, file);
    const QByteArray after = ReadAllOf(record);
    disk.Free();
    QVERIFY2(after == before, qPrintable(QStringLiteral("the record on the full disk (%1 bytes, %2 before): %3")
                                             .arg(after.size())
                                             .arg(before.size())
                                             .arg(QString::fromUtf8(after))));
    QCOMPARE(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("KORVAL")),
             QStringList{QStringLiteral("KORVAL.OPEN")});
    // With room again the record follows the file.
    RecordSqliteOpen(record, file);
    QVERIFY(ReadAllOf(record) != before);
    QVERIFY(ReadAllOf(record).contains("file="));
}

void TestStartupCheck::fullDiskAtStartup_data()
{
    SmallDiskRows();
}

// A run killed -9 left its log beside the file, on a disk full to its last
// byte. The start-up opens the file or refuses it in Thai as a full disk;
// it never crashes. Its clean end leaves the record of the files it had
// open whole, so that the next start, with room made, takes the log in as
// the file's own: no copies, no note, every line.
void TestStartupCheck::fullDiskAtStartup()
{
    QFETCH(int, kind);
    SmallDisk disk{SmallDisk::Kind(kind)};
    if (!disk.IsMounted())
        QSKIP(qPrintable(QStringLiteral("this machine does not let the test mount a small disk: ") + disk.Why()));
    const QString folder = disk.Path();
    const QString file = MakeFile(folder, 100);
    const qint64 lines = Count(file, "select count(*) from trans");
    theApp.m_strAppDir = folder + u'/';
    QVERIFY(theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("Connection"), ConnectionFor(file)));
    KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("40")});
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 32);
    const QString record = OpenRecordPath(folder);
    QVERIFY(QFileInfo(record).size() > 0);
    disk.Fill();

    const StartInChild run = StartAndEndInChild(folder);
    QVERIFY2(run.crash.isEmpty(), qPrintable(QStringLiteral("the start-up on the full disk crashed: ") + run.crash));
    // Opened without a word, or refused as a full disk (and the run went on
    // on the local database).
    if (!run.said.isEmpty()) {
        QVERIFY2(run.said.first().startsWith(QStringLiteral("ดิสก์เต็ม เปิดฐานข้อมูลไม่ได้|")),
                 qPrintable(run.said.join(u'\n')));
    }
    const QByteArray recorded = ReadAllOf(record);
    QVERIFY2(recorded.contains("file=" + QFile::encodeName(QFileInfo(file).canonicalFilePath()) + '\n'),
             qPrintable(QStringLiteral("the record of the open files after the clean end (%1 bytes): %2")
                            .arg(recorded.size())
                            .arg(QString::fromUtf8(recorded))));

    disk.Free();
    OperatorNotices told;
    QStringList said;
    QVERIFY2(OpenAsStartup(folder, file, told, said), qPrintable(said.join(u'\n')));
    QVERIFY2(told.isEmpty(), qPrintable(said.join(u'\n')));
    QVERIFY(QDir(folder).entryList({QStringLiteral("Korval.mdb.kept-*")}).isEmpty());
    QCOMPARE(Count(file, "select count(*) from trans"), lines + 40);
}

void TestStartupCheck::readErrorsAreToldAsTheDisk_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("closed cleanly, reads 20 to 45 fail") << "clean" << 20 << 45;
    QTest::newRow("no clean end, reads 5 to 30 fail") << "unclean" << 5 << 30;
    QTest::newRow("no clean end, reads 60 to 85 fail") << "unclean" << 60 << 85;
    QTest::newRow("a killed run's log beside, reads 5 to 30 fail") << "killed" << 5 << 30;
}

// The disk answers a stretch of the start-up's reads with an I/O error.
// The file is as sound as before: the start opens it, or refuses it as a
// failing disk in Thai, never as a damaged file whose last copy should
// replace it. With the disk back the file opens with every line.
void TestStartupCheck::readErrorsAreToldAsTheDisk()
{
    QFETCH(QString, left);
    QFETCH(int, from);
    QFETCH(int, to);
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    const QString file = MakeFile(folder, 2000);
    qint64 lines = Count(file, "select count(*) from trans");
    if (left == QLatin1String("clean")) {
        RecordCleanClose(CleanCloseRecordPath(folder), file);
    } else if (left == QLatin1String("killed")) {
        KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("405")});
        lines += 405;
    }

    OperatorNotices told;
    QStringList said;
    bool started = false;
    {
        FailingDisk disk;
        disk.FailReads(from, to);
        started = OpenAsStartup(folder, file, told, said);
        QVERIFY2(disk.Refused() > 0, "no read failed");
    }
    for (const QString& text : said) {
        QVERIFY2(!text.contains(QStringLiteral("เสียหาย")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("สำเนาล่าสุด")), qPrintable(text));
    }
    if (!started || !told.isEmpty()) {
        QVERIFY2(!told.isEmpty() && told.first().error, qPrintable(said.join(u'\n')));
        QCOMPARE(told.first().error->ErrorMessage(), QStringLiteral("ดิสก์ขัดข้อง เปิดฐานข้อมูลไม่ได้"));
        QVERIFY2(told.first().error->Description().startsWith(QStringLiteral("ดิสก์")), qPrintable(said.join(u'\n')));
        QVERIFY2(told.first().error->Description().contains(file), qPrintable(said.join(u'\n')));
    }

    told.clear();
    said.clear();
    QVERIFY2(OpenAsStartup(folder, file, told, said), qPrintable(said.join(u'\n')));
    QVERIFY2(told.isEmpty(), qPrintable(said.join(u'\n')));
    QCOMPARE(Count(file, "select count(*) from trans"), lines);
}

// The check after a crash plays the log left beside the file over the
// file itself: the temporary folder needs room for the log, not for a copy
// of the file. Without room even for the log, the file whose record
// vouches for its log takes it in and opens; a log it cannot vouch for is
// refused as before, with why, and nothing beside the file changes.
void TestStartupCheck::checkAfterCrashNeedsRoomForTheLog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("opens");
    QTest::newRow("own log, a temporary folder far smaller than the file") << "own" << false << true;
    QTest::newRow("own log, no room in the temporary folder even for the log") << "own" << true << true;
    QTest::newRow("no record, a temporary folder far smaller than the file") << "no record" << false << true;
    QTest::newRow("no record, no room in the temporary folder") << "no record" << true << false;
}

void TestStartupCheck::checkAfterCrashNeedsRoomForTheLog()
{
    QFETCH(QString, kind);
    QFETCH(bool, full);
    QFETCH(bool, opens);
    // Room for the log the run leaves (its size as the engine's checkpoints
    // leave it), a fraction of the file.
    SmallDisk small("6m");
    if (!small.IsMounted())
        QSKIP(qPrintable(QStringLiteral("this machine does not let the test mount a small disk: ") + small.Why()));
    auto local = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(local);
    const QString folder = local->AppDir();
    const QString file = MakeFile(folder, 250000);
    const qint64 lines = Count(file, "select count(*) from trans");
    KillRunAt(folder, file, {QStringLiteral("commit"), QStringLiteral("405")});
    if (kind == QLatin1String("no record"))
        QVERIFY(QFile::remove(folder + QStringLiteral("/KORVAL.OPEN")));
    const QString wal = file + QStringLiteral("-wal");
    const qint64 logSize = QFileInfo(wal).size();
    QVERIFY(logSize > 32);
    const QByteArray temp = QFile::encodeName(small.Path());
    struct statvfs fs {};
    QVERIFY(statvfs(temp.constData(), &fs) == 0);
    const qint64 room = qint64(fs.f_blocks) * qint64(fs.f_frsize);
    QVERIFY2(QFileInfo(file).size() > 4 * room && logSize < room,
             qPrintable(QStringLiteral("file %1, log %2, temporary folder %3 bytes")
                            .arg(QFileInfo(file).size())
                            .arg(logSize)
                            .arg(room)));
    if (full)
        small.Fill();
    const QStringList sides{file, wal, file + QStringLiteral("-shm")};
    QList<QByteArray> before;
    for (const QString& side : sides)
        before << Sha(side);

    ScopedEnv tempDir("TMPDIR", temp);
    g_watchedFolder = temp;
    g_mostUsed = -1;
    g_watchedLog = wal;
    g_leastLog = -1;
    const qint64 usedBefore = UsedOn(temp);
    g_pfnSqliteCheckStep = NoteUse;
    OperatorNotices told;
    QStringList said;
    const bool started = OpenAsStartup(folder, file, told, said);
    g_pfnSqliteCheckStep = nullptr;
    const QStringList kept = QDir(folder).entryList({QStringLiteral("Korval.mdb.kept-*")}, QDir::Files, QDir::Name);

    if (!opens) {
        QVERIFY2(!started && !told.isEmpty() && told.first().error, qPrintable(said.join(u'\n')));
        QCOMPARE(told.first().error->ErrorMessage(), QStringLiteral("ตรวจไฟล์ฐานข้อมูลไม่ได้"));
        const QString text = told.first().error->Description();
        QVERIFY2(text.contains(QStringLiteral("ไม่มีที่ว่างพอ")) && text.contains(QStringLiteral("TMPDIR")),
                 qPrintable(text));
        for (int i = 0; i < sides.size(); ++i)
            QVERIFY2(Sha(sides.at(i)) == before.at(i), qPrintable(sides.at(i) + QStringLiteral(" changed")));
        QVERIFY(kept.isEmpty());
        return;
    }
    QVERIFY2(started, qPrintable(said.join(u'\n')));
    QCOMPARE(Count(file, "select count(*) from trans"), lines + 405);
    if (kind == QLatin1String("own")) {
        QVERIFY2(told.isEmpty(), qPrintable(said.join(u'\n')));
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join(u' ')));
    } else {
        // Kept beside the file, as before any log the record cannot vouch for.
        QCOMPARE(kept.size(), 2);
    }
    if (full) {
        // Taken in on the file before its check.
        QVERIFY2(g_leastLog >= 0 && g_leastLog <= 32, qPrintable(QString::number(g_leastLog)));
    } else {
        // Checked as it will be with the log taken in, the log still beside
        // the file as it lay; the temporary folder held no more than the log.
        QCOMPARE(g_leastLog, logSize);
        QVERIFY(g_mostUsed >= 0);
        QVERIFY2(g_mostUsed - usedBefore <= logSize,
                 qPrintable(QStringLiteral("%1 bytes used in the temporary folder during the check, the log %2")
                                .arg(g_mostUsed - usedBefore)
                                .arg(logSize)));
    }
}

// What the engine writes over the file during the check after a crash
// reads back as a file written so would, the file itself untouched: writes
// at any place and length, the file cut short and grown again, more than
// memory holds; without room for what memory cannot hold, the write fails
// as on a full disk and the overlay says why.
void TestStartupCheck::overlayReadsAsTheFileWouldAfterTheWrites_data()
{
    QTest::addColumn<QStringList>("steps");  // "write AT SIZE" or "cut SIZE"
    QTest::addColumn<bool>("full");          // the overlay's folder on a full disk
    QTest::newRow("pages and parts of pages, and past the end")
        << QStringList{"write 8192 4096", "write 10 100", "write 4000 200", "write 3000000 65536", "write 3100000 10"}
        << false;
    QTest::newRow("cut short inside a page, then grown again")
        << QStringList{"write 4096 8192", "cut 6000", "write 20000 4096", "write 5000 100", "cut 1000000"} << false;
    QTest::newRow("more written than memory holds")
        << QStringList{"write 0 90000000", "write 70000010 5000", "cut 80001000", "write 85000000 4096",
                       "write 100 10"}
        << false;
    QTest::newRow("no room for what memory cannot hold") << QStringList{"write 0 90000000"} << true;
}

void TestStartupCheck::overlayReadsAsTheFileWouldAfterTheWrites()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, full);
    std::unique_ptr<SmallDisk> small;
    if (full) {
        small = std::make_unique<SmallDisk>();
        if (!small->IsMounted())
            QSKIP(qPrintable(QStringLiteral("this machine does not let the test mount a small disk: ") + small->Why()));
        small->Fill();
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Korval.mdb"));
    const QString model = dir.filePath(QStringLiteral("model.mdb"));
    QByteArray start(3 << 20, Qt::Uninitialized);
    for (int i = 0; i < start.size(); ++i)
        start[i] = char((i * 7 + i / 4096) & 0xff);
    for (const QString& name : {file, model}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(start), start.size());
    }
    const QString name = (full ? small->Path() : dir.path()) + QStringLiteral("/check.db");
    SqliteCheckOverlay overlay(file, name);
    sqlite3_vfs* vfs = sqlite3_vfs_find(SqliteCheckOverlay::Vfs());
    QVERIFY(vfs);
    std::vector<char> memory(size_t(vfs->szOsFile));
    auto* opened = reinterpret_cast<sqlite3_file*>(memory.data());
    int flags = 0;
    QCOMPARE(vfs->xOpen(vfs, QFile::encodeName(name).constData(), opened,
                        SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE, &flags),
             SQLITE_OK);
    QFile expected(model);
    QVERIFY(expected.open(QIODevice::ReadWrite));
    int refused = SQLITE_OK;
    for (int n = 0; n < steps.size() && refused == SQLITE_OK; ++n) {
        const QStringList step = steps.at(n).split(u' ');
        if (step.at(0) == QLatin1String("cut")) {
            QCOMPARE(opened->pMethods->xTruncate(opened, step.at(1).toLongLong()), SQLITE_OK);
            QVERIFY(expected.resize(step.at(1).toLongLong()));
            continue;
        }
        // In the engine's pieces: a page at most.
        const qint64 at = step.at(1).toLongLong();
        const qint64 size = step.at(2).toLongLong();
        for (qint64 done = 0; done < size && refused == SQLITE_OK;) {
            QByteArray piece(int(std::min<qint64>(65536, size - done)), Qt::Uninitialized);
            for (int i = 0; i < piece.size(); ++i)
                piece[i] = char((at + done + i + 31 * n) % 251);
            refused = opened->pMethods->xWrite(opened, piece.constData(), piece.size(), at + done);
            if (refused == SQLITE_OK) {
                QVERIFY(expected.seek(at + done));
                QCOMPARE(expected.write(piece), piece.size());
            }
            done += piece.size();
        }
    }
    if (full) {
        QCOMPARE(refused, SQLITE_FULL);
        QCOMPARE(overlay.Error(), ENOSPC);
    } else {
        QCOMPARE(refused, SQLITE_OK);
        QCOMPARE(overlay.Error(), 0);
        QVERIFY(expected.flush());
        QCOMPARE(overlay.Size(), expected.size());
        sqlite3_int64 size = 0;
        QCOMPARE(opened->pMethods->xFileSize(opened, &size), SQLITE_OK);
        QCOMPARE(qint64(size), expected.size());
        QVERIFY(expected.seek(0));
        for (qint64 at = 0; at < expected.size(); at += 1 << 20) {
            const QByteArray want = expected.read(1 << 20);
            const QByteArray got = overlay.Read(at, 1 << 20);
            if (got != want) {
                qint64 first = 0;
                while (first < want.size() && first < got.size() && got.at(first) == want.at(first))
                    ++first;
                QFAIL(qPrintable(QStringLiteral("differs at byte %1").arg(at + first)));
            }
        }
    }
    QCOMPARE(opened->pMethods->xClose(opened), SQLITE_OK);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.readAll() == start, "the file itself changed");
}

QTEST_MAIN(TestStartupCheck)
#include "tst_startupcheck.moc"
