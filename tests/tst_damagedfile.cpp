// A damaged file database is refused when the program opens it: a Thai
// message names the file and asks for its last copy, the program goes on
// with its local database as for any database that does not open, and the
// damaged file is neither read into sums nor written.
#include "tests/support/ForkedWriter.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SqliteSample.h"
#include "tests/support/TestDb.h"

#include "core/App.h"
#include "core/AppCleanClose.h"
#include "core/DataAccess.h"
#include "core/SqliteFileCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLines = 20000;

enum class Damage {
    None,
    Header,           // the file's first 100 bytes
    SchemaPage,       // the rest of page 1: the list of tables
    TransLeaf,        // a page of bet lines
    TransInterior,    // a page that leads to pages of bet lines
    IndexLeafZeroed,  // a page of an index of the bet lines, zeroed
    SumTranLeaf,      // a page of number totals
    PageTypeChanged,  // a table page marked as an index page
    LeavesSwapped,    // two pages of bet lines in each other's place
    CutShort,         // the last third of the file gone
    IndexBitFlipped,  // one bit of an index of the bet lines
    LastByteCut,      // the file one byte short, its last page an index page
    FreePageInUse,    // a free-list entry that names a page of bet lines
    TransLeafCut,     // the file one byte short, its last page a page of bet lines
};

QString ConnectionFor(const QString& file)
{
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;"
               "Password=;Data Source=%1")
        .arg(file);
}

// Pages of one table or index, as the engine's page statistics list them.
QList<qint64> PagesOf(const QString& file, const char* name, const char* type)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QList<qint64> pages;
    if (sqlite3_prepare_v2(db, "select pageno from dbstat where name = ? and pagetype = ? order by pageno", -1, &stmt,
                           nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, type, -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            pages << sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return pages;
}

// Adds bet lines one by one until the file's last page belongs to the
// index, so that cutting the file's end damages that index alone.
void GrowUntilLastPageIs(const QString& file, const char* index)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* last = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                       "values('2005-01-16','PC9',1,?,?,10,0,0,0,1)",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "select name from dbstat where pageno = (select page_count from pragma_page_count)", -1,
                       &last, nullptr);
    bool found = false;
    for (int i = 0; i < 5000 && !found; ++i) {
        const QByteArray digit = QByteArray::number((i * 37) % 1000).rightJustified(3, '0');
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, digit.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(insert);
        if (sqlite3_step(last) == SQLITE_ROW)
            found = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(last, 0)), index) == 0;
        sqlite3_reset(last);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(last);
    sqlite3_close(db);
    if (!found)
        qFatal("the last page never became a page of %s", index);
}

int PageSize(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray header = f.read(18);
    const int size = (quint8(header[16]) << 8) | quint8(header[17]);
    return size == 1 ? 65536 : size;
}

QByteArray Garbage(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

void Overwrite(const QString& file, qint64 at, const QByteArray& bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
}

QByteArray ReadAt(const QString& file, qint64 at, int size)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    f.seek(at);
    return f.read(size);
}

sqlite3* OpenRaw(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(file));
    return db;
}

void ExecRaw(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
}

void ExecOn(const QString& file, const char* sql)
{
    sqlite3* db = OpenRaw(file);
    ExecRaw(db, sql);
    sqlite3_close(db);
}

quint32 Be32At(const QString& file, qint64 at)
{
    const QByteArray b = ReadAt(file, at, 4);
    return (quint32(quint8(b[0])) << 24) | (quint32(quint8(b[1])) << 16) | (quint32(quint8(b[2])) << 8) | quint8(b[3]);
}

QByteArray Be32Bytes(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// The engine must play the journal beside the file back before it can read
// the file, which a connection that may not write refuses to do.
bool HasHotJournal(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_extended_result_codes(db, 1);
    const int rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_READONLY_ROLLBACK;
}

QByteArray Sha(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A page from the middle of the list, so that neither end hides it.
qint64 Middle(const QList<qint64>& pages)
{
    if (pages.isEmpty())
        qFatal("no such pages");
    return pages.at(pages.size() / 2);
}

void DamageFile(const QString& file, Damage damage)
{
    const int page = PageSize(file);
    auto offset = [page](qint64 pageNo) { return (pageNo - 1) * page; };
    switch (damage) {
    case Damage::None:
        break;
    case Damage::Header:
        Overwrite(file, 0, Garbage(100, 1));
        break;
    case Damage::SchemaPage:
        Overwrite(file, 100, Garbage(page - 100, 2));
        break;
    case Damage::TransLeaf:
        Overwrite(file, offset(Middle(PagesOf(file, "trans", "leaf"))), Garbage(page, 3));
        break;
    case Damage::TransInterior:
        Overwrite(file, offset(Middle(PagesOf(file, "sqlite_autoindex_trans_1", "internal"))), Garbage(page, 4));
        break;
    case Damage::IndexLeafZeroed:
        Overwrite(file, offset(Middle(PagesOf(file, "trans_digit", "leaf"))), QByteArray(page, '\0'));
        break;
    case Damage::SumTranLeaf:
        Overwrite(file, offset(Middle(PagesOf(file, "sumtran", "leaf"))), Garbage(page, 5));
        break;
    case Damage::PageTypeChanged:
        // 13 marks a table leaf, 10 an index leaf.
        Overwrite(file, offset(Middle(PagesOf(file, "trans", "leaf"))), QByteArray(1, char(10)));
        break;
    case Damage::LeavesSwapped: {
        const QList<qint64> leaves = PagesOf(file, "trans", "leaf");
        const qint64 a = leaves.at(leaves.size() / 3), b = leaves.at(2 * leaves.size() / 3);
        const QByteArray pa = ReadAt(file, offset(a), page), pb = ReadAt(file, offset(b), page);
        Overwrite(file, offset(a), pb);
        Overwrite(file, offset(b), pa);
        break;
    }
    case Damage::CutShort: {
        QFile f(file);
        f.resize(f.size() / 3 * 2 / page * page);
        break;
    }
    case Damage::IndexBitFlipped: {
        // The last byte of an index page belongs to its last entry: the
        // entry then points at another row, and the pages stay well formed.
        const qint64 at = offset(Middle(PagesOf(file, "trans_digit", "leaf"))) + page - 1;
        Overwrite(file, at, QByteArray(1, char(ReadAt(file, at, 1).at(0) ^ 0x01)));
        break;
    }
    case Damage::LastByteCut: {
        GrowUntilLastPageIs(file, "trans_digit");
        QFile f(file);
        f.resize(f.size() - 1);
        break;
    }
    case Damage::FreePageInUse: {
        // A deleted draw leaves free pages; the first leaf of the first
        // free-list trunk then names a live page of bet lines instead.
        ExecOn(file, "delete from trans where trandt in ('2005-01-10', '2005-01-11')");
        const quint32 trunk = Be32At(file, 32);
        if (trunk == 0 || Be32At(file, offset(trunk) + 4) == 0)
            qFatal("no free-list leaf to damage");
        Overwrite(file, offset(trunk) + 8, Be32Bytes(quint32(Middle(PagesOf(file, "trans", "leaf")))));
        break;
    }
    case Damage::TransLeafCut: {
        GrowUntilLastPageIs(file, "trans");
        QFile f(file);
        f.resize(f.size() - 1);
        break;
    }
    }
}

// A writer killed half-way through a transaction of 5,000 bet lines,
// after a committed one of 100: its log stays beside the file.
void KillWriterHalfWay(const QString& file)
{
    KillWriterAfter(file, [](sqlite3* db) {
        sqlite3_exec(db,
                     "PRAGMA wal_autocheckpoint=0;"
                     "with recursive n(value) as (select 1 union all select value + 1 from n where value < 100) "
                     "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                     "select '2005-02-01','PC9',1,value,'123',10,0,0,0,1 from n;"
                     "PRAGMA cache_size=5; BEGIN;"
                     "with recursive n(value) as (select 1 union all select value + 1 from n where value < 5000) "
                     "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                     "select '2005-02-02','PC9',1,value,'456',10,0,0,0,1 from n;",
                     nullptr, nullptr, nullptr);
    });
}

}  // namespace

class TestDamagedFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { theApp.CloseConnection(); }
    void damagedFileIsRefused_data();
    void damagedFileIsRefused();
    void damagedFileTakesTheFallBack_data();
    void damagedFileTakesTheFallBack();
    void unwritableFileIsRefusedWithItsReason_data();
    void unwritableFileIsRefusedWithItsReason();
    void immutableFileIsRefusedAsSuch();
    void foreignFileIsRefusedUnchanged_data();
    void foreignFileIsRefusedUnchanged();
    void logNotOfTheFileIsRefusedUnchanged_data();
    void logNotOfTheFileIsRefusedUnchanged();
    void soundFileIsPassedWhileAnotherWrites();
    void ownLogAfterACrashIsReplayed_data();
    void ownLogAfterACrashIsReplayed();
    void hotJournalThatCannotBeCopiedSaysWhy_data();
    void hotJournalThatCannotBeCopiedSaysWhy();
    void toolKeepsWhatTheStartupOpens_data();
    void toolKeepsWhatTheStartupOpens();

private:
    QString Copy(const QString& name, Damage damage);
    QTemporaryDir m_dir;
    QString m_sample;
};

void TestDamagedFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sample = m_dir.filePath(QStringLiteral("sample.mdb"));
    MakeSqliteSample(m_sample, kLines);
    // The sample itself is sound, and big enough that every kind of page
    // the cases damage exists.
    QVERIFY(PagesOf(m_sample, "trans", "leaf").size() > 20);
    QVERIFY(!PagesOf(m_sample, "sqlite_autoindex_trans_1", "internal").isEmpty());
}

QString TestDamagedFile::Copy(const QString& name, Damage damage)
{
    const QString file = m_dir.filePath(name + QStringLiteral(".mdb"));
    QFile::remove(file);
    if (!QFile::copy(m_sample, file))
        qFatal("cannot copy the sample");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    DamageFile(file, damage);
    return file;
}

void TestDamagedFile::damagedFileIsRefused_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("sound copy") << int(Damage::None);
    QTest::newRow("header") << int(Damage::Header);
    QTest::newRow("table list page") << int(Damage::SchemaPage);
    QTest::newRow("bet lines page") << int(Damage::TransLeaf);
    QTest::newRow("bet lines key page") << int(Damage::TransInterior);
    QTest::newRow("index page zeroed") << int(Damage::IndexLeafZeroed);
    QTest::newRow("totals page") << int(Damage::SumTranLeaf);
    QTest::newRow("page type changed") << int(Damage::PageTypeChanged);
    QTest::newRow("pages swapped") << int(Damage::LeavesSwapped);
    QTest::newRow("cut short") << int(Damage::CutShort);
    QTest::newRow("index bit flipped") << int(Damage::IndexBitFlipped);
    QTest::newRow("last byte cut") << int(Damage::LastByteCut);
    // SQLite's own check passes both.
    QTest::newRow("free page in use") << int(Damage::FreePageInUse);
    QTest::newRow("bet lines page cut by one byte") << int(Damage::TransLeafCut);
}

void TestDamagedFile::damagedFileIsRefused()
{
    QFETCH(int, damage);
    const QString file = Copy(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'), Damage(damage));
    const QByteArray before = Sha(file);
    Connection c;
    if (Damage(damage) == Damage::None) {
        c.Open(ConnectionFor(file));
        Recordset rs;
        rs.Open(QStringLiteral("select count(*) from trans"), &c);
        QCOMPARE(rs.Field(0).value.toInt(), kLines);
        rs.Close();
        c.Close();
        return;
    }
    try {
        c.Open(ConnectionFor(file));
        QFAIL("the damaged file opened");
    } catch (const DbError& e) {
        QVERIFY2(e.Description().startsWith(DamagedFileText(file)), qPrintable(e.Description()));
        QVERIFY(e.Description().contains(file));
        QVERIFY(e.Description().contains(QStringLiteral("สำเนาล่าสุด")));
        QCOMPARE(e.ErrorMessage(), QStringLiteral("ฐานข้อมูลเสียหาย"));
    }
    QVERIFY(!c.IsOpen());
    QCOMPARE(Sha(file), before);
    // Refused again at the next open, and left exactly as it was.
    QVERIFY_THROWS_EXCEPTION(DbError, c.Open(ConnectionFor(file)));
    QCOMPARE(Sha(file), before);
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
}

void TestDamagedFile::damagedFileTakesTheFallBack_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("atStartup");
    QTest::addColumn<int>("damage");
    // An index that no longer matches its table passes SQLite's quick
    // check, and the rebuild reads the bet lines through it.
    for (const auto& [damage, what] : {std::pair{Damage::TransLeaf, "bet lines page"},
                                       std::pair{Damage::IndexBitFlipped, "index bit flipped"}}) {
        for (const bool startup : {false, true}) {
            const char* when = startup ? "start-up" : "command";
            QTest::addRow("%s, %s, local file", what, when) << int(TestDb::Sqlite) << startup << int(damage);
            QTest::addRow("%s, %s, local firebird", what, when) << int(TestDb::Firebird) << startup << int(damage);
        }
    }
}

void TestDamagedFile::damagedFileTakesTheFallBack()
{
    QFETCH(int, engine);
    QFETCH(bool, atStartup);
    QFETCH(int, damage);
    auto local = TestDb::CreateForApp(engine);
    QVERIFY(local);
    const QString file = Copy(QStringLiteral("configured"), Damage(damage));
    const QByteArray before = Sha(file);
    const QString configured = ConnectionFor(file);

    // What the engine hands up to be shown, in its order; it shows nothing.
    MessageScript messages;
    OperatorNotices told;
    if (atStartup) {
        QVERIFY(theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("Connection"), configured));
        QVERIFY(theApp.StartupDatabase(theApp.m_strAppDir, [&](const OperatorNotice& n) { told << n; }));
        theApp.m_strTrandt = FormatDateLiteral(QDate(2005, 1, 16), theApp.m_nDbKind);
        told << theApp.OpenConnection();
    } else {
        theApp.m_strConnection = configured;
        theApp.m_nDbKind = DbAccess;
        theApp.m_strTrandt = FormatDateLiteral(QDate(2005, 1, 16), DbAccess);
        told = theApp.OpenConnection();
    }
    QCOMPARE(told.size(), 2);
    QVERIFY(told.at(0).error);
    QVERIFY2(told.at(0).error->Description().startsWith(DamagedFileText(file)),
             qPrintable(told.at(0).error->Description()));
    QCOMPARE(told.at(0).error->ErrorMessage(), QStringLiteral("ฐานข้อมูลเสียหาย"));
    QCOMPARE(told.at(1).text, QStringLiteral("ไม่สามารถติดต่อเครื่องแม่ได้\nโปรแกรมจะใช้ฐานข้อมูลภายในเครื่อง"));

    // The run goes on with the local database; the totals rebuild works
    // there and never on the damaged file.
    QVERIFY(g_pConnection->IsOpen());
    QCOMPARE(theApp.m_strConnection, local->ConnectionString());
    QCOMPARE(theApp.m_nDbKind, int(local->Kind()));
    local->Exec(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                               "values(%1,'PC1',1,1,'123',10,0,0,0,1)")
                    .arg(FormatDateLiteral(QDate(2005, 1, 16), local->Kind())));
    theApp.RebuildDrawTotals();
    theApp.CloseConnection();
    QCOMPARE(local->Scalar(QStringLiteral("select uamnt from sumtran where digit='123'")).toDouble(), 10.0);
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(Sha(file), before);
}

// Who may write what: the file's owner and mode, its folder's, as another
// account than the test's opens it (the helper becomes `nobody` when the
// test runs as root, who may write any file).
void TestDamagedFile::unwritableFileIsRefusedWithItsReason_data()
{
    QTest::addColumn<bool>("fileOwnedByOpener");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("throughLink");  // opened through a link in a folder the opener may write
    QTest::addColumn<QString>("refused");   // empty: opens; else the file, folder or log file named
    QTest::addColumn<QString>("remedy");    // "own": make it writable; "other": ask for the right or its owner
    QTest::newRow("writable") << true << 0600 << 0755 << false << QString() << QString();
    QTest::newRow("read-only file") << true << 0444 << 0755 << false << QStringLiteral("file") << QStringLiteral("own");
    QTest::newRow("another account's file")
        << false << 0644 << 0755 << false << QStringLiteral("file") << QStringLiteral("other");
    QTest::newRow("read-only folder") << true << 0600 << 0555 << false << QStringLiteral("folder")
                                      << QStringLiteral("own");
    QTest::newRow("log file left by another account")
        << true << 0600 << 0755 << false << QStringLiteral("log") << QStringLiteral("other");
    QTest::newRow("journal left by another account")
        << true << 0600 << 0755 << false << QStringLiteral("journal") << QStringLiteral("other");
    QTest::newRow("link to a file in a read-only folder")
        << true << 0600 << 0555 << true << QStringLiteral("folder") << QStringLiteral("own");
}

void TestDamagedFile::unwritableFileIsRefusedWithItsReason()
{
    QFETCH(bool, fileOwnedByOpener);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, throughLink);
    QFETCH(QString, refused);
    QFETCH(QString, remedy);
    const bool root = geteuid() == 0;
    if (!fileOwnedByOpener && !root)
        QSKIP("a file of another account needs the test to run as root");
    const uid_t opener = root ? 65534 : geteuid();
    const gid_t openerGroup = root ? 65534 : getegid();

    // The opener's own folder, in one it may enter.
    QTemporaryDir outer;
    QVERIFY(::chmod(QFile::encodeName(outer.path()).constData(), 0755) == 0);
    const QString folder = outer.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chown(QFile::encodeName(folder).constData(), opener, openerGroup) == 0);
    const QString file = folder + QStringLiteral("/Korval.mdb");
    QVERIFY(QFile::copy(m_sample, file));
    const QByteArray path = QFile::encodeName(file);
    // As the program leaves every file it opened: in write-ahead-log mode,
    // which needs its log beside the file even to read.
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    if (fileOwnedByOpener)
        QVERIFY(::chown(path.constData(), opener, openerGroup) == 0);
    QVERIFY(::chmod(path.constData(), mode_t(fileMode)) == 0);
    // The engine's log beside the file, as a run of the test's account
    // left it: not the opener's to write; a journal not even to read.
    const QString log =
        file + (refused == QLatin1String("journal") ? QStringLiteral("-journal") : QStringLiteral("-wal"));
    const int logMode = refused == QLatin1String("journal") ? 0600 : 0444;
    if (refused == QLatin1String("log") || refused == QLatin1String("journal")) {
        QFile side(log);
        QVERIFY(side.open(QIODevice::WriteOnly));
        if (refused == QLatin1String("journal"))
            side.write(Garbage(4096, 7));
        side.close();
        QVERIFY(::chmod(QFile::encodeName(log).constData(), mode_t(logMode)) == 0);
    }
    QString opened = file;
    if (throughLink) {
        const QString links = outer.filePath(QStringLiteral("links"));
        QVERIFY(QDir().mkdir(links));
        QVERIFY(::chown(QFile::encodeName(links).constData(), opener, openerGroup) == 0);
        opened = links + QStringLiteral("/Korval.mdb");
        QVERIFY(QFile::link(file, opened));
    }
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
    const QByteArray before = Sha(file);

    QProcess helper;
    helper.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_openas"), {opened});
    QVERIFY(helper.waitForFinished(60000));
    const QStringList said = QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n');
    QVERIFY2(helper.exitCode() == 0, helper.readAllStandardError().constData());
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);

    if (refused.isEmpty()) {
        QCOMPARE(said.first(), QStringLiteral("opened"));
        return;
    }
    QVERIFY2(said.first() == QStringLiteral("refused"), qPrintable(said.join(u'\n')));
    QCOMPARE(said.value(1), NotWritableCaption());
    const QString text = said.mid(2).join(u'\n');
    // Why, and for whom: the opener's account, the owner and mode of what
    // it may not write.
    const QString openerName = root ? QStringLiteral("nobody") : QString::fromLocal8Bit(getpwuid(opener)->pw_name);
    const bool isLog = refused == QLatin1String("log") || refused == QLatin1String("journal");
    const QString named = refused == QLatin1String("folder") ? folder : isLog ? log : file;
    const QString owner = QFileInfo(named).owner();
    const int mode = refused == QLatin1String("folder") ? folderMode : isLog ? logMode : fileMode;
    QVERIFY2(text.contains(opened), qPrintable(text));
    QVERIFY2(text.contains(named + u' '), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("บัญชีผู้ใช้ %1 ").arg(owner)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("(%1)").arg(mode, 4, 8, QLatin1Char('0'))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("บัญชี %1 ").arg(openerName)), qPrintable(text));
    if (refused == QLatin1String("folder"))
        QVERIFY2(text.contains(QStringLiteral("โฟลเดอร์ %1 ").arg(folder)), qPrintable(text));
    // The remedy that fits: the owner makes its own file writable; another
    // account's needs the right or its owner.
    const QString runAsOwner = QStringLiteral("เปิดโปรแกรมด้วยบัญชีที่เป็นเจ้าของแฟ้ม");
    const QString makeWritable = QStringLiteral("ให้เขียนได้ (เช่น chmod u+w)");
    QVERIFY2(text.contains(runAsOwner) == (remedy == QLatin1String("other")), qPrintable(text));
    QVERIFY2(text.contains(makeWritable) == (remedy == QLatin1String("own")), qPrintable(text));
    // Not damaged, and not to be replaced by an older copy.
    QVERIFY2(!text.contains(QStringLiteral("เสียหาย")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("สำเนาล่าสุด")), qPrintable(text));
    QCOMPARE(Sha(file), before);
    QCOMPARE(QFile::exists(file + QStringLiteral("-wal")), refused == QLatin1String("log"));
    QCOMPARE(QFile::exists(file + QStringLiteral("-journal")), refused == QLatin1String("journal"));
}

// No account writes a file marked immutable, root included: its mode is no
// reason, the mark is.
void TestDamagedFile::immutableFileIsRefusedAsSuch()
{
    const QString file = Copy(QStringLiteral("immutable"), Damage::None);
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    int flags = 0;
    const bool marked =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    if (!marked)
        QSKIP("this account or file system cannot mark a file immutable");
    auto unmark = qScopeGuard([&] {
        const int f = ::open(path.constData(), O_RDONLY);
        int bits = 0;
        if (f >= 0 && ioctl(f, FS_IOC_GETFLAGS, &bits) == 0) {
            bits &= ~FS_IMMUTABLE_FL;
            ioctl(f, FS_IOC_SETFLAGS, &bits);
        }
        if (f >= 0)
            ::close(f);
    });
    const QByteArray before = Sha(file);
    Connection c;
    try {
        c.Open(ConnectionFor(file));
        QFAIL("the immutable file opened");
    } catch (const DbError& e) {
        QCOMPARE(e.ErrorMessage(), NotWritableCaption());
        QVERIFY2(e.Description().contains(QStringLiteral("แฟ้ม %1 ถูกตั้งไว้ว่าห้ามแก้ไข").arg(file)),
                 qPrintable(e.Description()));
        QVERIFY2(e.Description().contains(QStringLiteral("chattr -i")), qPrintable(e.Description()));
        // Its mode lets its owner write it: the mode is not the reason.
        QVERIFY2(!e.Description().contains(QStringLiteral("(0600)")), qPrintable(e.Description()));
    }
    QCOMPARE(Sha(file), before);
}

void TestDamagedFile::foreignFileIsRefusedUnchanged_data()
{
    QTest::addColumn<QByteArray>("made");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // The engine makes a database of one page and no table for this.
    QTest::newRow("empty SQLite database") << QByteArray("PRAGMA user_version = 1");
    QTest::newRow("another program's database") << QByteArray(
        "create table notes (id integer primary key, body text);"
        "insert into notes(body) values ('a'), ('b')");
    QTest::newRow("another program's database, log mode") << QByteArray(
        "create table notes (id integer primary key, body text);"
        "insert into notes(body) values ('a');"
        "PRAGMA journal_mode = WAL");
    // All but one of our tables: the bet lines alone do not make it ours.
    QTest::newRow("a database with only our bet lines")
        << QByteArray("create table trans (trandt date, digit varchar(3), amnt1 double precision)");
}

void TestDamagedFile::foreignFileIsRefusedUnchanged()
{
    QFETCH(QByteArray, made);
    const QString file = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + ".mdb");
    QFile::remove(file);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (made.size() == 1)
            f.write(made);
    }
    if (made.size() > 1)
        ExecOn(file, made.constData());
    const QByteArray before = Sha(file);
    Connection c;
    try {
        c.Open(ConnectionFor(file));
        QFAIL("the file opened");
    } catch (const DbError& e) {
        QVERIFY2(e.Description().startsWith(NotOurFileText(file)), qPrintable(e.Description()));
        QCOMPARE(e.ErrorMessage(), NotOurFileCaption());
    }
    QVERIFY(!c.IsOpen());
    QCOMPARE(Sha(file), before);
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(file + QStringLiteral("-shm")));
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

void TestDamagedFile::logNotOfTheFileIsRefusedUnchanged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("log");
    // The file as it was before a draw was deleted and the log written
    // into it, beside the log of the changes made after that.
    QTest::addColumn<bool>("withIndex");  // the log's index copied beside it too
    QTest::newRow("older copy beside its newer log") << QStringLiteral("older copy") << QStringLiteral("-wal") << false;
    QTest::newRow("older copy beside its newer log and the log's index")
        << QStringLiteral("older copy") << QStringLiteral("-wal") << true;
    QTest::newRow("another database's log") << QStringLiteral("other log") << QStringLiteral("-wal") << false;
    QTest::newRow("another program's hot journal")
        << QStringLiteral("other journal") << QStringLiteral("-journal") << false;
}

void TestDamagedFile::logNotOfTheFileIsRefusedUnchanged()
{
    QFETCH(QString, kind);
    QFETCH(QString, log);
    QFETCH(bool, withIndex);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Korval.mdb"));
    const QString source = dir.filePath(QStringLiteral("source.db"));
    QVERIFY(QFile::copy(m_sample, file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (kind == QLatin1String("older copy")) {
        ExecOn(file, "PRAGMA journal_mode=WAL");
        QVERIFY(QFile::copy(file, source));
        sqlite3* db = OpenRaw(source);
        ExecRaw(db, "delete from trans where trandt = '2005-01-10'");
        ExecRaw(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        ExecRaw(db, "PRAGMA wal_autocheckpoint=0");
        ExecRaw(db, "update trans set amnt1 = amnt1 + 1 where trandt = '2005-01-11'");
        ExecRaw(db, "delete from trans where trandt = '2005-01-12'");
        QVERIFY(QFile::copy(source + log, file + log));
        if (withIndex)
            QVERIFY(QFile::copy(source + QStringLiteral("-shm"), file + QStringLiteral("-shm")));
        sqlite3_close(db);
    } else if (kind == QLatin1String("other log")) {
        ExecOn(file, "PRAGMA journal_mode=WAL");
        sqlite3* db = OpenRaw(source);
        ExecRaw(db, "PRAGMA journal_mode=WAL");
        ExecRaw(db, "PRAGMA wal_autocheckpoint=0");
        ExecRaw(db, "create table notes (id integer primary key, body text)");
        ExecRaw(db,
                "with recursive n(value) as (select 1 union all select value + 1 from n where value < 200) "
                "insert into notes(body) select hex(randomblob(200)) from n");
        QVERIFY(QFile::copy(source + log, file + log));
        sqlite3_close(db);
    } else {
        sqlite3* db = OpenRaw(source);
        ExecRaw(db, "create table notes (id integer primary key, body text)");
        ExecRaw(db,
                "with recursive n(value) as (select 1 union all select value + 1 from n where value < 2000) "
                "insert into notes(body) select hex(randomblob(200)) from n");
        // A small cache writes the change into the file before the commit,
        // with the journal that undoes it synced first: a writer that stops
        // here leaves a hot journal.
        ExecRaw(db, "PRAGMA cache_size=1");
        ExecRaw(db, "BEGIN");
        ExecRaw(db, "delete from notes where id % 2 = 0");
        QVERIFY(QFile::copy(source + log, file + log));
        ExecRaw(db, "ROLLBACK");
        sqlite3_close(db);
    }
    QVERIFY(QFileInfo(file + log).size() > 0);
    if (log == QLatin1String("-journal"))
        QVERIFY(HasHotJournal(file));
    const QByteArray before = Sha(file);
    const QByteArray logBefore = Sha(file + log);
    const QByteArray indexBefore = withIndex ? Sha(file + QStringLiteral("-shm")) : QByteArray();
    const qint64 sizeBefore = QFileInfo(file).size();
    Connection c;
    for (int open = 0; open < 2; ++open) {
        QString said, caption;
        try {
            c.Open(ConnectionFor(file));
        } catch (const DbError& e) {
            said = e.Description();
            caption = e.ErrorMessage();
        }
        // Neither the file nor the log is touched, refused or not.
        QCOMPARE(QFileInfo(file).size(), sizeBefore);
        QCOMPARE(Sha(file), before);
        QVERIFY(QFile::exists(file + log));
        QCOMPARE(Sha(file + log), logBefore);
        if (withIndex)
            QVERIFY2(Sha(file + QStringLiteral("-shm")) == indexBefore, "the log's index was written");
        else
            QVERIFY(!QFile::exists(file + QStringLiteral("-shm")));
        QVERIFY2(!c.IsOpen(), "the file opened with a log not its own");
        const QStringList named = withIndex ? QStringList{file + log, file + QStringLiteral("-shm")} : QStringList{file + log};
        QVERIFY2(said.startsWith(LogsNotOfFileText(file, named)), qPrintable(said));
        QCOMPARE(caption, DamagedCaption());
    }
}

// A writer killed half-way leaves the file's own log beside it: the next
// open takes in what was committed and drops what was not, as always. The
// program keeps its files in write-ahead-log mode; a file the database tool
// made and no run has opened yet is in journal mode.
void TestDamagedFile::ownLogAfterACrashIsReplayed_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("log");
    QTest::newRow("write-ahead log") << QByteArray("PRAGMA journal_mode=WAL") << QStringLiteral("-wal");
    QTest::newRow("hot journal") << QByteArray("PRAGMA journal_mode=DELETE") << QStringLiteral("-journal");
}

void TestDamagedFile::ownLogAfterACrashIsReplayed()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, log);
    const QString file = Copy(QStringLiteral("crashed"), Damage::None);
    ExecOn(file, mode.constData());
    KillWriterHalfWay(file);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFileInfo(file + log).size() > 0);
    if (log == QLatin1String("-journal"))
        QVERIFY(HasHotJournal(file));

    Connection c;
    c.Open(ConnectionFor(file));
    Recordset rs;
    rs.Open(QStringLiteral("select count(*), sum(case when trandt = '2005-02-01' then 1 else 0 end) from trans"), &c);
    QCOMPARE(rs.Field(0).value.toInt(), kLines + 100);
    QCOMPARE(rs.Field(1).value.toInt(), 100);
    rs.Close();
    c.Close();
    QVERIFY(!QFile::exists(file + log));
}

// Another run of the program writes the file while this one checks it:
// its commits and checkpoints move the log and the free pages on, and the
// check must judge one state of the file, never a mix of two.
void TestDamagedFile::soundFileIsPassedWhileAnotherWrites()
{
    const QString file = Copy(QStringLiteral("busy"), Damage::None);
    ExecOn(file, "PRAGMA journal_mode=WAL");
    ExecOn(file, "delete from trans where trandt = '2005-01-10'");
    RunningWriter other(file, [](sqlite3* db) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint=20", nullptr, nullptr, nullptr);
        for (int round = 0;; ++round) {
            const QByteArray sql = QByteArray(
                                       "BEGIN IMMEDIATE;"
                                       "with recursive n(value) as (select 1 union all select value + 1 from n "
                                       "where value < 20) "
                                       "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,"
                                       "poyno) select '2005-03-01','PC9',1,value + ")
                                   + QByteArray::number(round * 20)
                                   + ",'123',10,0,0,0,1 from n;"
                                     "delete from trans where rowid in (select rowid from trans where trandt = "
                                     "'2005-01-1"
                                   + QByteArray::number(1 + round % 9) + "' limit 15);COMMIT;";
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            // An operator's pace, quick as it may be.
            usleep(5000);
        }
    });
    QVERIFY(other.IsStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file + QStringLiteral("-wal")).size() > 0, 10000);
    for (int i = 0; i < 10; ++i) {
        try {
            VerifySqliteFile(file);
        } catch (const DbError& e) {
            QFAIL(qPrintable(QStringLiteral("check %1 refused the file: %2").arg(i).arg(e.Description())));
        }
    }
}

// A journal left by a writer that stopped is played back on a copy in the
// temporary folder first; when no copy can be made there the refusal says
// why (no room, no right), names the folder and says what to do, and the
// file and its journal stay as they were.
void TestDamagedFile::hotJournalThatCannotBeCopiedSaysWhy_data()
{
    QTest::addColumn<QString>("temporary");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no space") << QStringLiteral("full disk") << QStringLiteral("ไม่มีที่ว่างพอ");
    QTest::newRow("no right") << QStringLiteral("read-only folder") << QStringLiteral("ไม่มีสิทธิ์สร้างแฟ้ม");
}

void TestDamagedFile::hotJournalThatCannotBeCopiedSaysWhy()
{
    QFETCH(QString, temporary);
    QFETCH(QString, reason);
    const bool root = geteuid() == 0;
    const uid_t opener = root ? 65534 : geteuid();
    const gid_t openerGroup = root ? 65534 : getegid();
    // The opener's own file and folder, with the file's own hot journal.
    QTemporaryDir outer;
    QVERIFY(::chmod(QFile::encodeName(outer.path()).constData(), 0755) == 0);
    const QString folder = outer.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/Korval.mdb");
    QVERIFY(QFile::copy(m_sample, file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    ExecOn(file, "PRAGMA journal_mode=DELETE");
    KillWriterHalfWay(file);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(HasHotJournal(file));
    for (const QString& path : {folder, file, file + QStringLiteral("-journal")})
        QVERIFY(::chown(QFile::encodeName(path).constData(), opener, openerGroup) == 0);
    const QByteArray before = Sha(file);
    const QByteArray journalBefore = Sha(file + QStringLiteral("-journal"));

    std::unique_ptr<SmallDisk> small;
    QTemporaryDir readOnly;
    QString tempFolder;
    if (temporary == QLatin1String("full disk")) {
        small = std::make_unique<SmallDisk>();
        if (!small->IsMounted())
            QSKIP(qPrintable(QStringLiteral("this machine does not let the test mount a small disk: ") + small->Why()));
        small->Fill();
        tempFolder = small->Path();
    } else {
        QVERIFY(::chmod(QFile::encodeName(readOnly.path()).constData(), 0555) == 0);
        tempFolder = readOnly.path();
    }
    ScopedEnv temp("TMPDIR", QFile::encodeName(tempFolder));
    QProcess helper;
    helper.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_openas"), {file});
    QVERIFY(helper.waitForFinished(60000));
    QVERIFY2(helper.exitCode() == 0, helper.readAllStandardError().constData());
    const QStringList said = QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n');
    QVERIFY(::chmod(QFile::encodeName(readOnly.path()).constData(), 0700) == 0);

    QVERIFY2(said.first() == QStringLiteral("refused"), qPrintable(said.join(u'\n')));
    QCOMPARE(said.value(1), QStringLiteral("ตรวจไฟล์ฐานข้อมูลไม่ได้"));
    const QString text = said.mid(2).join(u'\n');
    QVERIFY2(text.contains(file), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("โฟลเดอร์ชั่วคราว %1").arg(tempFolder)), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("TMPDIR")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("เสียหาย")), qPrintable(text));
    QCOMPARE(Sha(file), before);
    QCOMPARE(Sha(file + QStringLiteral("-journal")), journalBefore);
}

QTEST_GUILESS_MAIN(TestDamagedFile)

void TestDamagedFile::toolKeepsWhatTheStartupOpens_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QByteArray>("log");  // the mode of the writer killed half-way on the file; none: no log
    const std::pair<Damage, const char*> damages[] = {
        {Damage::None, "sound copy"},
        {Damage::Header, "header"},
        {Damage::SchemaPage, "table list page"},
        {Damage::TransLeaf, "bet lines page"},
        {Damage::IndexLeafZeroed, "index page zeroed"},
        {Damage::PageTypeChanged, "page type changed"},
        {Damage::CutShort, "cut short"},
        {Damage::IndexBitFlipped, "index bit flipped"},
        {Damage::LastByteCut, "last byte cut"},
        {Damage::FreePageInUse, "free page in use"},
    };
    for (const auto& [damage, what] : damages)
        QTest::newRow(what) << int(damage) << QByteArray();
    for (const auto& [damage, what] : {std::pair{Damage::None, "sound copy"},
                                       std::pair{Damage::IndexBitFlipped, "index bit flipped"},
                                       std::pair{Damage::FreePageInUse, "free page in use"}}) {
        QTest::addRow("%s, with the log of a writer killed half-way", what)
            << int(damage) << QByteArray("PRAGMA journal_mode=WAL");
        QTest::addRow("%s, with the journal of a writer killed half-way", what)
            << int(damage) << QByteArray("PRAGMA journal_mode=DELETE");
    }
}

// The database tool keeps a file (exit 0) exactly when the start-up, which
// cannot vouch for the file, opens it: each gets the same files as they
// lay, logs and all.
void TestDamagedFile::toolKeepsWhatTheStartupOpens()
{
    QFETCH(int, damage);
    QFETCH(QByteArray, log);
    const QString file = Copy(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u','),
                              Damage(damage));
    if (!log.isEmpty()) {
        ExecOn(file, log.constData());
        KillWriterHalfWay(file);
        if (QTest::currentTestFailed())
            return;
    }
    QTemporaryDir forTool, forStart;
    const QString atTool = forTool.filePath(QStringLiteral("Korval.mdb"));
    const QString atStart = forStart.filePath(QStringLiteral("Korval.mdb"));
    for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (!QFileInfo::exists(file + side))
            continue;
        QVERIFY(QFile::copy(file + side, atTool + side));
        QVERIFY(QFile::copy(file + side, atStart + side));
    }

    QProcess tool;
    tool.start(QStringLiteral(KORVAL_BINARY_DIR "/bin/korvaldb"), {QStringLiteral("sqlite"), atTool});
    QVERIFY(tool.waitForFinished(300000));
    const QString told = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && (tool.exitCode() == 0 || tool.exitCode() == 1),
             qPrintable(told));

    QString refused;
    {
        theApp.m_strAppDir = forStart.path() + u'/';
        SqliteOpenCheckScope plan(StartupCheckPlanner({}));
        Connection c;
        try {
            c.Open(ConnectionFor(atStart));
            c.Close();
        } catch (const DbError& e) {
            refused = e.ErrorMessage() + QStringLiteral(": ") + e.Description();
        }
    }
    QVERIFY2((tool.exitCode() == 0) == refused.isEmpty(),
             qPrintable(QStringLiteral("the tool: %1\nthe start-up: %2")
                            .arg(told.trimmed(), refused.isEmpty() ? QStringLiteral("opened") : refused)));
    QCOMPARE(refused.isEmpty(), Damage(damage) == Damage::None);
}

#include "tst_damagedfile.moc"
