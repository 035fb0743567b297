// A disk that stops taking writes under the file database is told as what
// it is: the disk, with the file's path, and that nothing of the line was
// stored; a sound file is never called damaged, and the next save after
// the disk came back is stored. A file another program holds for itself is
// told in Thai too.
#include "betting/BetBook.h"
#include "core/DataAccess.h"

#include "support/FailingDisk.h"
#include "support/Fixture.h"
#include "support/ForkedWriter.h"
#include "support/ScopedEnv.h"
#include "support/SmallDisk.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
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
    std::unique_ptr<SmallDisk> small;
    std::unique_ptr<ScopedEnv> onSmallDisk;
    if (full) {
        small = std::make_unique<SmallDisk>();
        if (!small->IsMounted())
            QSKIP(qPrintable(QStringLiteral("this machine does not let the test mount a small disk: ") + small->Why()));
        onSmallDisk = std::make_unique<ScopedEnv>("TMPDIR", QFile::encodeName(small->Path()));
    }
    FailingDisk failing;
    auto db = TestDb::Create(TestDb::Sqlite);
    Fixture f(*db);
    const QString file = db->AppDir() + QStringLiteral("/Korval.mdb");
    if (full)
        QVERIFY(QFileInfo(file).canonicalFilePath().startsWith(QFileInfo(small->Path()).canonicalFilePath()));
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
        if (full)
            small->Fill();
        else
            failing.Fail(true);
        // Every line while the disk refuses is told the same way: a later
        // one must not call the file damaged.
        for (int sqorder = 2; sqorder <= 4; ++sqorder) {
            QString said, shownCaption;
            try {
                book.Add(Line(sqorder, QStringLiteral("45%1").arg(sqorder)));
            } catch (const DbError& e) {
                said = e.Description();
                shownCaption = e.ErrorMessage();
            }
            QVERIFY2(!said.isEmpty(), "a line was stored on a disk that takes no writes");
            QCOMPARE(shownCaption, caption);
            QVERIFY2(said.contains(QDir::toNativeSeparators(file)), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("ดิสก์")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("ยังไม่ได้บันทึก")), qPrintable(said));
            QVERIFY2(said.contains(advice), qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("เสียหาย")) && !said.contains(QLatin1String("malformed")),
                     qPrintable(said));
        }
        if (full)
            small->Free();
        else
            failing.Fail(false);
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
    QString said, caption;
    try {
        c.Open(db->ConnectionString());
        Recordset rs;
        rs.Open(QStringLiteral("select count(*) from trans"), &c);
    } catch (const DbError& e) {
        said = e.Description();
        caption = e.ErrorMessage();
    }
    QVERIFY2(!said.isEmpty(), "the file held by another program was read");
    QCOMPARE(caption, QStringLiteral("ไฟล์ฐานข้อมูลถูกโปรแกรมอื่นใช้อยู่"));
    QVERIFY2(said.startsWith(QStringLiteral("ไฟล์ฐานข้อมูล %1 ถูกโปรแกรมอื่นเปิดใช้ค้างไว้")
                                 .arg(QDir::toNativeSeparators(file))),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("กรุณาปิดโปรแกรมที่เปิดไฟล์นี้ค้างไว้")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("เสียหาย")), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestDiskFailure)
#include "tst_diskfailure.moc"
