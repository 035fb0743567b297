// A disk that stops taking writes under the file database is told as what
// it is: the disk, with the file's path, and that nothing of the line was
// stored; a sound file is never called damaged, and the next save after
// the disk came back is stored. A file another program holds for itself is
// told in Thai too. A disk that fails at the open, or goes away while the
// program runs, is told in Thai with the file and where the lines go, once
// for a connection that keeps meeting it; a commit the disk never
// confirmed is told as not known to be stored.
#include "betting/BetBook.h"
#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"

#include "support/FailingDisk.h"
#include "support/Fixture.h"
#include "support/ForkedWriter.h"
#include "support/MessageScript.h"
#include "support/ScopedEnv.h"
#include "support/SmallDisk.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace {

BetLine Line(int sqorder, const QString& digit)
{
    return {{QStringLiteral("PC1"), 1, 1, sqorder}, digit, {100, 20, 5}, 0};
}

// The file as another program sees it once the disk is back: every page
// and index sound, and the lines and totals stored.
QString Stored(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList out;
    for (const char* sql : {"PRAGMA integrity_check",
                            "select group_concat(sqorder || ':' || digit, ',') from (select * from trans order by sqorder)",
                            "select group_concat(digit || '=' || uamnt || '/' || lamnt || '/' || tamnt, ',') "
                            "from (select * from sumtran where uamnt <> 0 or lamnt <> 0 or tamnt <> 0 order by digit)"}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        else
            out << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out.join(u'|');
}

// English words in what the operator reads first: the text before the
// engine's own, which follows a blank line, without the paths it names
// (the file's, its disk's).
QString EnglishIn(QString text, const QStringList& paths)
{
    text = text.section(QStringLiteral("\n\n"), 0, 0);
    for (const QString& path : paths)
        text.remove(QDir::toNativeSeparators(path));
    static const QRegularExpression folder(QStringLiteral("/[^\\s()]*"));
    text.remove(folder);
    QStringList words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words.join(u' ');
}

bool HasThai(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0e01 && c.unicode() <= 0x0e5b; });
}

// What lies in a folder, each file with its size.
QStringList Listing(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        out << QStringLiteral("%1 %2").arg(f.fileName()).arg(f.size());
    return out;
}

// The disk under the file stops answering while the program runs: every
// file the engine has open fails, none opens any more; where the disk was
// taken away the file is gone from its folder too.
void TakeDiskAway(FailingDisk& failing, const QString& file, bool fileGone)
{
    failing.Set(FailingDisk::Fault::Gone);
    if (!fileGone)
        return;
    const QString away = QFileInfo(file).absolutePath() + QStringLiteral("/away");
    QDir().mkpath(away);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString name = file + QLatin1String(suffix);
        if (QFileInfo::exists(name))
            QFile::rename(name, away + u'/' + QFileInfo(name).fileName());
    }
}

void BringDiskBack(FailingDisk& failing, const QString& file)
{
    const QString away = QFileInfo(file).absolutePath() + QStringLiteral("/away");
    for (const QFileInfo& f : QDir(away).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::rename(f.absoluteFilePath(), QFileInfo(file).absolutePath() + u'/' + f.fileName());
    failing.Set(FailingDisk::Fault::None);
}

// The disk under a test's files, failing on demand: a small disk of its
// own that the test fills ("full"), or the usual one refusing as `fault`
// says.
class DiskThatFails {
public:
    DiskThatFails(bool full, FailingDisk::Fault fault) : m_fault(fault)
    {
        if (!full)
            return;
        m_small = std::make_unique<SmallDisk>();
        if (m_small->IsMounted())
            m_onSmallDisk = std::make_unique<ScopedEnv>("TMPDIR", QFile::encodeName(m_small->Path()));
    }
    // Why the test cannot run on this machine; empty where it can.
    QString Missing() const
    {
        return m_small && !m_small->IsMounted()
                   ? QStringLiteral("this machine does not let the test mount a small disk: ") + m_small->Why()
                   : QString();
    }
    // Where the small disk is mounted; empty on the usual disk.
    QString SmallPath() const { return m_small ? m_small->Path() : QString(); }
    void Fail()
    {
        if (m_small)
            m_small->Fill();
        else
            m_failing.Set(m_fault);
    }
    void Mend()
    {
        m_failing.Set(FailingDisk::Fault::None);
        if (m_small)
            m_small->Free();
    }

private:
    std::unique_ptr<SmallDisk> m_small;
    std::unique_ptr<ScopedEnv> m_onSmallDisk;
    FailingDisk m_failing;
    FailingDisk::Fault m_fault;
};

// What a step that failed tells the operator: the text and the caption,
// both empty where the step went through.
struct Told {
    QString said, caption;
};

template <typename Step>
Told TellsOf(Step step)
{
    try {
        step();
    } catch (const DbError& e) {
        return {e.Description(), e.ErrorMessage()};
    }
    return {};
}

void DiskGoneRows()
{
    QTest::addColumn<bool>("fileGone");
    QTest::newRow("disk dead, the file still listed") << false;
    QTest::newRow("disk taken away with the file") << true;
}

// A file database with the line of 123 stored through a connection the
// test keeps, by the book of computer PC1.
struct BookOnFile {
    BookOnFile() : db(TestDb::Create(TestDb::Sqlite)), f(*db), file(db->AppDir() + QStringLiteral("/Korval.mdb"))
    {
        c.Open(db->ConnectionString());
        book.emplace(c, f.Date(), QStringLiteral("PC1"));
        book->Add(Line(1, QStringLiteral("123")));
    }
    std::unique_ptr<TestDb> db;
    Fixture f;
    const QString file;
    Connection c;
    std::optional<BetBook> book;
};

// Another program that keeps the file for itself: its connection in the
// engine's exclusive locking mode, having written once, holds the file's
// lock until it ends.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const QString& file)
    {
        int ready[2];
        if (pipe(ready) != 0)
            qFatal("no pipe");
        m_child = std::make_unique<RunningWriter>(file, [ready](sqlite3* db) {
            ::close(ready[0]);
            const int rc = sqlite3_exec(db,
                                        "PRAGMA locking_mode=EXCLUSIVE;"
                                        "BEGIN IMMEDIATE; create table held_here (n integer); COMMIT;",
                                        nullptr, nullptr, nullptr);
            const char answer = rc == SQLITE_OK ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                _exit(1);
        });
        ::close(ready[1]);
        char answer = 0;
        m_holding = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    bool IsHolding() const { return m_holding; }

private:
    std::unique_ptr<RunningWriter> m_child;
    bool m_holding = false;
};

}  // namespace

class TestDiskFailure : public QObject {
    Q_OBJECT
private slots:
    void diskThatStopsTakingWritesIsToldAsSuch_data();
    void diskThatStopsTakingWritesIsToldAsSuch();
    void fileHeldByAnotherProgramIsToldInThai_data();
    void fileHeldByAnotherProgramIsToldInThai();
    void openOnAFailingDiskIsRefusedInThaiLeavingNothing_data();
    void openOnAFailingDiskIsRefusedInThaiLeavingNothing();
    void diskGoneMidRunFallsBackInThai_data();
    void diskGoneMidRunFallsBackInThai();
    void heldConnectionLosingItsDiskTellsOnce_data();
    void heldConnectionLosingItsDiskTellsOnce();
    void commitTheDiskNeverConfirmedIsToldAsNotKnown();
};

void TestDiskFailure::diskThatStopsTakingWritesIsToldAsSuch_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("advice");
    QTest::newRow("I/O error") << QStringLiteral("I/O error") << QStringLiteral("ดิสก์ขัดข้อง บันทึกไม่สำเร็จ")
                               << QStringLiteral("กรุณาตรวจดิสก์");
    QTest::newRow("full") << QStringLiteral("full") << QStringLiteral("ดิสก์เต็ม บันทึกไม่สำเร็จ")
                          << QStringLiteral("ให้มีที่ว่าง");
}

void TestDiskFailure::diskThatStopsTakingWritesIsToldAsSuch()
{
    QFETCH(QString, disk);
    QFETCH(QString, caption);
    QFETCH(QString, advice);
    const bool full = disk == QLatin1String("full");
    DiskThatFails failing(full, FailingDisk::Fault::Writes);
    if (!failing.Missing().isEmpty())
        QSKIP(qPrintable(failing.Missing()));
    auto db = TestDb::Create(TestDb::Sqlite);
    Fixture f(*db);
    const QString file = db->AppDir() + QStringLiteral("/Korval.mdb");
    if (full)
        QVERIFY(QFileInfo(file).canonicalFilePath().startsWith(QFileInfo(failing.SmallPath()).canonicalFilePath()));
    {
        Connection c;
        c.Open(db->ConnectionString());
        BetBook book(c, f.Date(), QStringLiteral("PC1"));
        book.Add(Line(1, QStringLiteral("123")));

        // Another computer has the file open too, so the engine's log stays
        // beside it (the last to close it would take it in and free its room).
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "select count(*) from trans", nullptr, nullptr, nullptr), SQLITE_OK);
        failing.Fail();
        // Every line while the disk refuses is told the same way: a later
        // one must not call the file damaged.
        for (int sqorder = 2; sqorder <= 4; ++sqorder) {
            const auto [said, shownCaption] =
                TellsOf([&] { book.Add(Line(sqorder, QStringLiteral("45%1").arg(sqorder))); });
            QVERIFY2(!said.isEmpty(), "a line was stored on a disk that takes no writes");
            QCOMPARE(shownCaption, caption);
            QVERIFY2(said.contains(QDir::toNativeSeparators(file)), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("ดิสก์")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("ยังไม่ได้บันทึก")), qPrintable(said));
            QVERIFY2(said.contains(advice), qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("เสียหาย")) && !said.contains(QLatin1String("malformed")),
                     qPrintable(said));
        }
        failing.Mend();
        // The disk is back: the next line is stored as usual.
        book.Add(Line(5, QStringLiteral("789")));
        sqlite3_close(other);
    }
    QCOMPARE(Stored(file), QStringLiteral("ok|1:123,5:789|123=100.0/20.0/5.0,789=100.0/20.0/5.0"));
}

void TestDiskFailure::fileHeldByAnotherProgramIsToldInThai_data()
{
    QTest::addColumn<bool>("openedBefore");
    // Its first open this run checks the file; a later one (each command
    // opens the connection) goes straight to the engine.
    QTest::newRow("first open") << false;
    QTest::newRow("opened before in this run") << true;
}

void TestDiskFailure::fileHeldByAnotherProgramIsToldInThai()
{
    QFETCH(bool, openedBefore);
    auto db = TestDb::Create(TestDb::Sqlite);
    const QString file = db->AppDir() + QStringLiteral("/Korval.mdb");
    if (openedBefore) {
        Connection c;
        c.Open(db->ConnectionString());
    }
    ExclusiveHolder holder(file);
    QVERIFY(holder.IsHolding());
    Connection c;
    const auto [said, caption] = TellsOf([&] {
        c.Open(db->ConnectionString());
        Recordset rs;
        rs.Open(QStringLiteral("select count(*) from trans"), &c);
    });
    QVERIFY2(!said.isEmpty(), "the file held by another program was read");
    QCOMPARE(caption, QStringLiteral("ไฟล์ฐานข้อมูลถูกโปรแกรมอื่นใช้อยู่"));
    QVERIFY2(said.startsWith(QStringLiteral("ไฟล์ฐานข้อมูล %1 ถูกโปรแกรมอื่นเปิดใช้ค้างไว้")
                                 .arg(QDir::toNativeSeparators(file))),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("กรุณาปิดโปรแกรมที่เปิดไฟล์นี้ค้างไว้")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("เสียหาย")), qPrintable(said));
}

void TestDiskFailure::openOnAFailingDiskIsRefusedInThaiLeavingNothing_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<bool>("openedBefore");
    QTest::addColumn<QString>("caption");
    // Its first open this run checks the file; a later one (each command
    // opens the connection) goes straight to the engine.
    for (bool before : {false, true}) {
        const char* when = before ? ", opened before in this run" : ", first open";
        QTest::newRow(qPrintable(QStringLiteral("full") + QLatin1String(when)))
            << QStringLiteral("full") << before << QStringLiteral("ดิสก์เต็ม เปิดฐานข้อมูลไม่ได้");
        QTest::newRow(qPrintable(QStringLiteral("read errors") + QLatin1String(when)))
            << QStringLiteral("read errors") << before << QStringLiteral("ดิสก์ขัดข้อง เปิดฐานข้อมูลไม่ได้");
    }
}

// The first open of a run checks the file, which needs the log's index
// beside it: on a full disk it cannot be made, on a failing one the pages
// cannot be read. Either is the disk's, told in Thai, and the refused open
// leaves the folder as it found it.
void TestDiskFailure::openOnAFailingDiskIsRefusedInThaiLeavingNothing()
{
    QFETCH(QString, disk);
    QFETCH(bool, openedBefore);
    QFETCH(QString, caption);
    DiskThatFails failing(disk == QLatin1String("full"), FailingDisk::Fault::Reads);
    if (!failing.Missing().isEmpty())
        QSKIP(qPrintable(failing.Missing()));
    auto db = TestDb::Create(TestDb::Sqlite);
    const QString file = db->AppDir() + QStringLiteral("/Korval.mdb");
    const QString folder = QFileInfo(file).absolutePath();
    if (openedBefore) {
        Connection c;
        c.Open(db->ConnectionString());
    } else {
        // In the log mode the program's runs leave the file in.
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
        QCOMPARE(sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    failing.Fail();
    const QStringList before = Listing(folder);

    const auto [said, shownCaption] = TellsOf([&] {
        Connection c;
        c.Open(db->ConnectionString());
    });
    failing.Mend();
    QVERIFY2(!said.isEmpty(), "the file opened");
    QCOMPARE(shownCaption, caption);
    QVERIFY2(said.startsWith(QStringLiteral("ดิสก์")), qPrintable(said));
    QVERIFY2(said.contains(QDir::toNativeSeparators(file)), qPrintable(said));
    QCOMPARE(EnglishIn(said, {file, folder}), QString());
    QVERIFY2(!said.contains(QStringLiteral("เสียหาย")), qPrintable(said));
    QCOMPARE(Listing(folder), before);
    // The disk back, the file opens as it was.
    Connection c;
    c.Open(db->ConnectionString());
    Recordset rs;
    rs.Open(QStringLiteral("select count(*) from trans"), &c);
    QCOMPARE(GetFieldLong(rs, 0), 0);
}

void TestDiskFailure::diskGoneMidRunFallsBackInThai_data()
{
    DiskGoneRows();
}

// The file database opened earlier in the run; then its disk goes. The
// next command's open takes the local database; the box before the
// fall-back's warning says in Thai which file failed, on which disk, and
// where the lines now go.
void TestDiskFailure::diskGoneMidRunFallsBackInThai()
{
    QFETCH(bool, fileGone);
    FailingDisk failing;
    auto local = TestDb::CreateForApp(TestDb::Firebird);
    QVERIFY(local);
    auto configured = TestDb::Create(TestDb::Sqlite);
    const QString file = configured->AppDir() + QStringLiteral("/Korval.mdb");
    theApp.m_strConnection = configured->ConnectionString();
    theApp.m_nDbKind = DbAccess;
    theApp.m_strTrandt = FormatDateLiteral(QDate(2005, 1, 16), DbAccess);
    MessageScript messages;
    QCOMPARE(theApp.OpenConnection().size(), 0);
    theApp.CloseConnection();

    TakeDiskAway(failing, file, fileGone);
    const OperatorNotices told = theApp.OpenConnection();
    const bool fellBack = g_pConnection->IsOpen();
    theApp.CloseConnection();
    BringDiskBack(failing, file);
    QVERIFY(fellBack);
    QCOMPARE(theApp.m_strConnection, local->ConnectionString());
    const QString localName = ConnectionFields(local->ConnectionString()).DataSource();

    QCOMPARE(told.size(), 2);
    QVERIFY(told.at(0).error);
    const DbError& error = *told.at(0).error;
    QVERIFY2(HasThai(error.ErrorMessage()) && EnglishIn(error.ErrorMessage(), {}).isEmpty(),
             qPrintable(error.ErrorMessage()));
    QVERIFY2(error.Description().contains(QDir::toNativeSeparators(file)), qPrintable(error.Description()));
    QVERIFY2(error.Description().contains(QStringLiteral("ดิสก์")), qPrintable(error.Description()));
    // Where the lines go from now on: the local database, by its name.
    QVERIFY2(error.Description().section(QStringLiteral("\n\n"), 0, 0).contains(localName),
             qPrintable(error.Description()));
    QCOMPARE(EnglishIn(error.Description(), {file, localName}), QString());
    // Then the fall-back's own warning.
    QCOMPARE(told.at(1).text, QStringLiteral("ไม่สามารถติดต่อเครื่องแม่ได้\nโปรแกรมจะใช้ฐานข้อมูลภายในเครื่อง"));
    QCOMPARE(messages.Count(), 0);
}

void TestDiskFailure::heldConnectionLosingItsDiskTellsOnce_data()
{
    DiskGoneRows();
}

// A window keeps its connection while the disk goes: each statement after
// that fails, and the operator hears of it once, in Thai, with the file
// and where the lines go. Once the disk is back the same connection stores
// again.
void TestDiskFailure::heldConnectionLosingItsDiskTellsOnce()
{
    QFETCH(bool, fileGone);
    FailingDisk failing;
    BookOnFile onFile;
    const QString& file = onFile.file;
    BetBook& book = *onFile.book;

    TakeDiskAway(failing, file, fileGone);
    MessageScript messages;
    int failures = 0;
    for (int sqorder = 2; sqorder <= 6; ++sqorder) {
        try {
            book.Add(Line(sqorder, QStringLiteral("45%1").arg(sqorder)));
        } catch (const DbError& e) {
            ++failures;
            ShowDatabaseError(e, MB_ICONINFORMATION);
        }
        try {
            Recordset rs;
            rs.Open(QStringLiteral("select count(*) from trans"), &onFile.c);
        } catch (const DbError& e) {
            ++failures;
            ShowDatabaseError(e, MB_OK);
        }
    }
    QCOMPARE(failures, 10);
    QCOMPARE(messages.Count(), 1);
    const MessageRequest& shown = messages.Shown().first();
    QVERIFY2(HasThai(shown.caption) && EnglishIn(shown.caption, {}).isEmpty(), qPrintable(shown.caption));
    QVERIFY2(shown.text.contains(QDir::toNativeSeparators(file)), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("ดิสก์")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("ฐานข้อมูลภายในเครื่อง")), qPrintable(shown.text));
    QCOMPARE(EnglishIn(shown.text, {file}), QString());

    BringDiskBack(failing, file);
    book.Add(Line(7, QStringLiteral("789")));
    onFile.c.Close();
    QCOMPARE(Stored(file), QStringLiteral("ok|1:123,7:789|123=100.0/20.0/5.0,789=100.0/20.0/5.0"));
    QCOMPARE(messages.Count(), 1);
}

// The line's frames reach the log and only its sync fails: the line may
// come back after the program stops, so it is not told as not stored. The
// next save, the disk sound again, is stored as usual.
void TestDiskFailure::commitTheDiskNeverConfirmedIsToldAsNotKnown()
{
    FailingDisk failing;
    BookOnFile onFile;
    const QString& file = onFile.file;
    BetBook& book = *onFile.book;

    failing.Set(FailingDisk::Fault::LogSync);
    std::optional<DbError> error;
    try {
        book.Add(Line(2, QStringLiteral("452")));
    } catch (const DbError& e) {
        error = e;
    }
    failing.Set(FailingDisk::Fault::None);
    QVERIFY2(error, "the save was told as stored");
    QVERIFY2(failing.Refused() > 0, "the disk was never asked to sync the log");
    QVERIFY(error->IsOutcomeUnknown());
    QCOMPARE(error->ErrorMessage(), QStringLiteral("ดิสก์ขัดข้อง ไม่ทราบว่าบันทึกแล้วหรือไม่"));
    const QString said = error->Description();
    QVERIFY2(said.contains(QDir::toNativeSeparators(file)), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("ไม่ทราบว่า")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("ยังไม่ได้บันทึก")), qPrintable(said));
    QCOMPARE(EnglishIn(said, {file}), QString());

    book.Add(Line(3, QStringLiteral("789")));
    onFile.c.Close();
    const QString stored = Stored(file);
    QVERIFY2(stored.startsWith(QStringLiteral("ok|1:123,")) && stored.contains(QStringLiteral("3:789")),
             qPrintable(stored));
}

QTEST_GUILESS_MAIN(TestDiskFailure)
#include "tst_diskfailure.moc"
