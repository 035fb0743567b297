// What the program keeps open of its file database. Its own descriptors of
// the file and its logs keep the engine's locks from being dropped while a
// connection of the program has the file open; once the last one is
// closed they go, and with them the space of every log the engine removed.
// Each command opens and closes its connection, and begins a new log: over
// an office's day nothing of them may pile up.
#include "betting/BetBook.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/SqliteLogOwner.h"
#include "core/SqliteOpenCheck.h"
#include "tests/support/CrashTrial.h"
#include "tests/support/SqliteSample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// The descriptors of this process, and those of them on files in `folder`:
// how many of those are of removed files, and the disk space these hold.
struct Descriptors {
    int all = 0;
    QStringList inFolder;
    int removed = 0;
    qint64 removedBytes = 0;

    QString Shown() const
    {
        QMap<QString, int> names;
        for (const QString& name : inFolder)
            ++names[name];
        QStringList shown;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            shown << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        return QStringLiteral("%1 descriptors on the folder's files, %2 of removed files holding %3 bytes: %4")
            .arg(inFolder.size())
            .arg(removed)
            .arg(removedBytes)
            .arg(shown.join(QStringLiteral(", ")));
    }
};

Descriptors DescriptorsOn(const QString& folder)
{
    Descriptors d;
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = fds.filePath(fd);
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        ++d.all;
        const QString name = QFile::decodeName(QByteArray(target, int(n)));
        if (!name.startsWith(prefix))
            continue;
        d.inFolder << name.mid(prefix.size());
        struct stat st {};
        if (name.endsWith(QLatin1String(" (deleted)")) && ::stat(QFile::encodeName(link).constData(), &st) == 0) {
            ++d.removed;
            d.removedBytes += qint64(st.st_blocks) * 512;
        }
    }
    return d;
}

// The locks this process holds on the file, as the system lists them.
int LocksHeldOn(const QString& file)
{
    struct stat st {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !locks.open(QIODevice::ReadOnly))
        return -1;
    int held = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) != "->" && fields.at(4).toLongLong() == getpid()
            && fields.at(5).split(':').value(2).toULongLong() == quint64(st.st_ino))
            ++held;
    }
    return held;
}

// A reader that keeps one snapshot of the file until it is let go, then
// closes its connection as a program does: the last connection to close
// removes the log. In another process (as the engine's shell or a backup
// would read), or on a connection of this process's own.
class Reader {
public:
    enum Where { None, OtherProcess, ThisProcess };

    Reader(Where where, const QString& file) : m_where(where)
    {
        const QByteArray name = QFile::encodeName(file);
        if (where == ThisProcess) {
            m_ready = sqlite3_open(name.constData(), &m_db) == SQLITE_OK && HoldSnapshot(m_db);
            return;
        }
        if (where != OtherProcess || ::pipe(m_go) != 0 || ::pipe(m_back) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            sqlite3* db = nullptr;
            char said = sqlite3_open(name.constData(), &db) == SQLITE_OK && HoldSnapshot(db) ? 'r' : 'x';
            (void)!::write(m_back[1], &said, 1);
            (void)!::read(m_go[0], &said, 1);
            const bool closed =
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_close(db) == SQLITE_OK;
            _exit(closed ? 0 : 1);
        }
        char said = 0;
        m_ready = m_child > 0 && ::read(m_back[0], &said, 1) == 1 && said == 'r';
    }
    ~Reader() { LetGo(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Ready() const { return m_where == None || m_ready; }

    // Ends the snapshot and closes the connection; true when it did.
    bool LetGo()
    {
        bool closed = true;
        if (m_db) {
            closed = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK
                     && sqlite3_close(m_db) == SQLITE_OK;
            m_db = nullptr;
        }
        if (m_child > 0) {
            const char go = 'g';
            int status = 0;
            closed = ::write(m_go[1], &go, 1) == 1 && waitpid(m_child, &status, 0) == m_child && WIFEXITED(status)
                     && WEXITSTATUS(status) == 0;
            m_child = -1;
        }
        for (int fd : {m_go[0], m_go[1], m_back[0], m_back[1]})
            if (fd >= 0)
                ::close(fd);
        m_go[0] = m_go[1] = m_back[0] = m_back[1] = -1;
        return closed;
    }

private:
    static bool HoldSnapshot(sqlite3* db)
    {
        return sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
               && sqlite3_exec(db, "select count(*) from trans", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    Where m_where;
    bool m_ready = false;
    sqlite3* m_db = nullptr;
    pid_t m_child = -1;
    int m_go[2] = {-1, -1};
    int m_back[2] = {-1, -1};
};

}  // namespace

class TestKeptFiles : public QObject {
    Q_OBJECT
private slots:
    void lastCloseGivesBackWhatWasKept_data();
    void lastCloseGivesBackWhatWasKept();
    void refusedOpenKeepsNothing_data();
    void refusedOpenKeepsNothing();
};

void TestKeptFiles::lastCloseGivesBackWhatWasKept_data()
{
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("reader");
    QTest::addColumn<int>("threads");
    QTest::newRow("open, book a line, close, again and again") << 200 << 1 << int(Reader::None) << 1;
    QTest::newRow("many lines, past the log's checkpoints") << 3 << 600 << int(Reader::None) << 1;
    QTest::newRow("two computers of this process, on threads of their own") << 60 << 2 << int(Reader::None) << 2;
    QTest::newRow("beside another program's reader holding a snapshot") << 3 << 600 << int(Reader::OtherProcess) << 1;
    QTest::newRow("beside a reader of this process holding a snapshot") << 20 << 20 << int(Reader::ThisProcess) << 1;
}

// The program's own connection layer books lines in cycles of open, book,
// close. After the last close no descriptor of the process is left on the
// file, its logs or a log the engine removed, however many logs the
// cycles began. A reader of this process keeps its locks through every
// close of the program's: the descriptors of the files it holds stay while
// it does, and go at the first close after it let go.
void TestKeptFiles::lastCloseGivesBackWhatWasKept()
{
    QFETCH(int, cycles);
    QFETCH(int, lines);
    QFETCH(int, reader);
    QFETCH(int, threads);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Korval.mdb"));
    MakeSqliteSampleInLogMode(file, 100);
    // The record of the open file, and so the hook after each commit, as
    // the program keeps them.
    KeepSqliteOpenRecordAt(OpenRecordPath(folder.path()));
    const QString date = FormatDateLiteral(QDate(2005, 1, 16), DbAccess);
    // The cycles of one computer (PC1, PC2, ...); what failed, if any.
    auto bookCycles = [&](int computer, int from, int count) -> QString {
        const QString oprno = QStringLiteral("PC%1").arg(computer + 1);
        for (int cycle = from; cycle < from + count; ++cycle) {
            Connection connection;
            try {
                connection.Open(SqliteConnectionFor(file));
                BetBook book(connection, date, oprno);
                for (int line = 0; line < lines; ++line)
                    book.Add({{oprno, 1, 1, 500000 + cycle * lines + line}, QStringLiteral("123"), {10, 0, 0}, 0});
            } catch (const DbError& e) {
                return QStringLiteral("%1: cycle %2 of %3 failed with %4 descriptors open: %5\n%6")
                    .arg(oprno)
                    .arg(cycle + 1)
                    .arg(cycles)
                    .arg(DescriptorsOn(folder.path()).all)
                    .arg(e.ErrorMessage(), e.Description());
            }
            connection.Close();
        }
        return QString();
    };

    // The first open checks the file; the reader comes after it.
    QString failed = bookCycles(0, 0, 1);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Reader beside(Reader::Where(reader), file);
    QVERIFY(beside.Ready());
    failed = bookCycles(0, 1, 1);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const int afterSecond = DescriptorsOn(folder.path()).all;
    std::vector<QString> failedOn(static_cast<size_t>(threads));
    {
        std::vector<std::unique_ptr<QThread>> others;
        for (int computer = 1; computer < threads; ++computer) {
            others.emplace_back(
                QThread::create([&, computer] { failedOn[size_t(computer)] = bookCycles(computer, 0, cycles); }));
            others.back()->start();
        }
        failedOn[0] = bookCycles(0, 2, cycles - 2);
        for (const auto& other : others)
            other->wait();
    }
    for (const QString& failure : failedOn)
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const Descriptors afterAll = DescriptorsOn(folder.path());
    QVERIFY2(afterAll.all <= afterSecond,
             qPrintable(QStringLiteral("from %1 descriptors after the second cycle to %2: %3")
                            .arg(afterSecond)
                            .arg(afterAll.all)
                            .arg(afterAll.Shown())));
    QVERIFY2(afterAll.removed == 0, qPrintable(afterAll.Shown()));
    if (reader == Reader::ThisProcess) {
        QVERIFY2(LocksHeldOn(file) >= 1, "a close of the program dropped the reader's lock on the file");
        QVERIFY(beside.LetGo());
        failed = bookCycles(0, cycles, 1);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    } else {
        QVERIFY2(afterAll.inFolder.isEmpty(), qPrintable(afterAll.Shown()));
        // The reader is the log's last user now, and removes it.
        QVERIFY(beside.LetGo());
    }
    const Descriptors afterReader = DescriptorsOn(folder.path());
    QVERIFY2(afterReader.inFolder.isEmpty(), qPrintable(afterReader.Shown()));
    QVERIFY2(!QFileInfo::exists(file + QStringLiteral("-wal")), "the log stayed after the last connection");
    const qint64 booked = CountOnFile(file, "select count(*) from trans where sqorder >= 500000");
    QCOMPARE(booked, qint64(cycles * threads + (reader == Reader::ThisProcess ? 1 : 0)) * lines);
}

void TestKeptFiles::refusedOpenKeepsNothing_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a file without a database header") << qint64(0) << QByteArray(16, 'x');
    QTest::newRow("a file whose first page is damaged") << qint64(100) << QByteArray(3996, char(0x5a));
    QTest::newRow("a database of another program") << qint64(-1) << QByteArray();
}

// An open the check refuses (the command then tells the operator, and the
// next one tries the file again) leaves nothing of the file open either.
void TestKeptFiles::refusedOpenKeepsNothing()
{
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Korval.mdb"));
    if (at < 0) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "create table other(x); insert into other values(1)", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_close(db), SQLITE_OK);
    } else {
        MakeSqliteSampleInLogMode(file, 100);
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::ReadWrite) && damaged.seek(at));
        QCOMPARE(damaged.write(bytes), bytes.size());
    }
    KeepSqliteOpenRecordAt(OpenRecordPath(folder.path()));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        Connection connection;
        QVERIFY_THROWS_EXCEPTION(DbError, connection.Open(SqliteConnectionFor(file)));
        const Descriptors left = DescriptorsOn(folder.path());
        QVERIFY2(left.inFolder.isEmpty(),
                 qPrintable(QStringLiteral("after refused open %1: %2").arg(attempt).arg(left.Shown())));
    }
}

QTEST_GUILESS_MAIN(TestKeptFiles)
#include "tst_keptfiles.moc"
