// Bet import from .xls and .xlsx files, the transfer of this computer's
// lines to the master database, and the rebuild of the number totals.
#include "betting/BetLineBooker.h"
#include "betting/BetTransfer.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/BetImport.h"
#include "reports/Spreadsheet.h"
#include "support/Fixture.h"
#include "support/TestDb.h"
#include "support/XlsFile.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// A sheet's rows written as .xls (through the test's writer) or .xlsx
// (through the program's book).
bool WriteBook(const QString& path, const QString& sheetName, const QList<QVariantList>& rows)
{
    if (path.endsWith(QLatin1String(".xls"))) {
        XlsFile xls;
        xls.Sheet(QStringLiteral("Sheet1")).Cell(0, 0, QStringLiteral("x"));
        xls.Sheet(sheetName);
        for (int r = 0; r < rows.size(); ++r)
            xls.Row(r, rows[r]);
        return xls.Save(path);
    }
    SpreadsheetBook book;
    book.AddSheet(QStringLiteral("Sheet1"))->WriteStr(0, 0, QStringLiteral("x"));
    SpreadsheetSheet* s = book.AddSheet(sheetName);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            if (v.typeId() == QMetaType::QString)
                s->WriteStr(r, c, v.toString());
            else if (v.isValid())
                s->WriteNum(r, c, v.toDouble());
        }
    return book.Save(path);
}

const QVariantList kHeader = {QStringLiteral("เลข"), QStringLiteral("บน"), QStringLiteral("ล่าง"), QStringLiteral("โต๊ด")};

// Fails on the given line, after the lines before it were booked.
class FailingBooker : public BetLineBooker {
public:
    FailingBooker(BetLineBooker& inner, int failAt) : m_inner(inner), m_failAt(failAt) {}
    void Book(int cusno, int poyno, int sqorder, const QString& digit, double u, double l, double t) override
    {
        if (++m_count == m_failAt)
            throw DbError(QStringLiteral("injected"), QStringLiteral("injected"));
        m_inner.Book(cusno, poyno, sqorder, digit, u, l, t);
    }
    void Finish() override { m_inner.Finish(); }

private:
    BetLineBooker& m_inner;
    int m_failAt;
    int m_count = 0;
};
}  // namespace

class TestBetImport : public QObject {
    Q_OBJECT
private slots:
    void importBooksLines_data();
    void importBooksLines();
    void hostileFiles_data();
    void hostileFiles();
    void failureStoresNothing_data() { QTest::addColumn<int>("engine"); AddEngineRows(); }
    void failureStoresNothing();
    void sameDatabase_data();
    void sameDatabase();
    void transferBetweenFirebirdDatabases();
    void rebuildTotals_data() { QTest::addColumn<int>("engine"); AddEngineRows(); }
    void manyNumbersAddToTotals_data() { QTest::addColumn<int>("engine"); AddEngineRows(); }
    void manyNumbersAddToTotals();
    void rebuildTotals();
};

void TestBetImport::importBooksLines_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("file");
    QTest::newRow("sqlite xls") << int(TestDb::Sqlite) << "in.xls";
    QTest::newRow("sqlite xlsx") << int(TestDb::Sqlite) << "in.xlsx";
    QTest::newRow("firebird xls") << int(TestDb::Firebird) << "in.xls";
    QTest::newRow("firebird xlsx") << int(TestDb::Firebird) << "in.xlsx";
}

void TestBetImport::importBooksLines()
{
    QFETCH(int, engine);
    QFETCH(QString, file);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Customer(2, QStringLiteral("สอง"));
    f.Bet(1, 3, "55", 10, 0, 0).Bet(1, 3, "56", 10, 0, 0);
    f.Bet(1, 9, "77", 10, 0, 0, 0, QStringLiteral("PC2"));  // another computer's slip does not count

    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QVERIFY(WriteBook(path, kBetImportSheet, {
        kHeader,
        {QStringLiteral("012"), 100, QVariant(), QVariant()},
        {12, 20.5, 5, 0},
        {},
        {QStringLiteral("21"), 0, 0, 10},
        {0, 50, 50, 50},
        {QStringLiteral(" "), 1, 1, 1},
        {QStringLiteral("4321"), 3, 0, 4},
    }));
    const BetImportFile read = ReadBetImport(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.rowsRead, 7);
    QCOMPARE(int(read.lines.size()), 4);

    ScopedConnection open;
    SqlBetLineBooker booker;
    const BetImportResult r = StoreBetImport(read.lines, 2, booker);
    QCOMPARE(r.poyno, 4);
    QCOMPARE(r.lines, 4);

    const auto rows = db->Query(QStringLiteral("select sqorder,digit,amnt1,amnt2,amnt3,flag,poyno,cusno from trans "
                                               "where cusno=2 order by sqorder"));
    const QList<QVariantList> expected = {
        {3, "012", 100.0, 0.0, 0.0, 0, 4, 2}, {4, "12", 20.5, 5.0, 0.0, 0, 4, 2},
        {5, "21", 0.0, 0.0, 10.0, 0, 4, 2}, {6, "4321", 3.0, 0.0, 4.0, 0, 4, 2}};
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 8; ++c)
            QCOMPARE(rows[i][c].toString(), expected[i][c].toString());
    auto total = [&](const QString& digit) {
        const auto t = db->Query(QStringLiteral("select uamnt,lamnt,tamnt from sumtran where digit='%1'").arg(digit));
        return t.isEmpty() ? QString() : QStringLiteral("%1/%2/%3").arg(t[0][0].toDouble()).arg(t[0][1].toDouble()).arg(t[0][2].toDouble());
    };
    QCOMPARE(total("12"), QStringLiteral("20.5/5/10"));  // tod of 21 lands on 12
    QCOMPARE(total("21"), QStringLiteral("0/0/0"));
    QCOMPARE(total("012"), QStringLiteral("100/0/0"));
    QCOMPARE(total("4321"), QStringLiteral("3/0/0"));
    QCOMPARE(total("1234"), QStringLiteral("0/0/4"));
}

void TestBetImport::hostileFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QString>("message");
    const QList<QVariantList> good = {kHeader, {QStringLiteral("12"), 10, 0, 0}};
    for (const QString& ext : {QStringLiteral("xls"), QStringLiteral("xlsx")}) {
        const QString file = QStringLiteral("in.") + ext;
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(ext + u' ' + QLatin1String(name))); };
        row("missing sheet") << file << QStringLiteral("Sheet2") << good << QStringLiteral("ไม่พบแผ่นงานชื่อ \"โพย\" ในไฟล์นี้");
        row("text amount") << file << kBetImportSheet
                           << QList<QVariantList>{kHeader, {QStringLiteral("12"), 10, 0, 0}, {QStringLiteral("34"), QStringLiteral("ร้อย"), 0, 0}}
                           << QStringLiteral("แถวที่ 3: จำนวนเงินบนต้องเป็นตัวเลขไม่ติดลบ");
        row("negative tod") << file << kBetImportSheet
                            << QList<QVariantList>{kHeader, {QStringLiteral("12"), 10, 0, -5}}
                            << QStringLiteral("แถวที่ 2: จำนวนเงินโต๊ดต้องเป็นตัวเลขไม่ติดลบ");
        row("six digits as text") << file << kBetImportSheet
                                  << QList<QVariantList>{kHeader, {}, {QStringLiteral("123456"), 10, 0, 0}}
                                  << QStringLiteral("แถวที่ 3: เลข \"123456\" ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
        row("six digits as number") << file << kBetImportSheet
                                    << QList<QVariantList>{kHeader, {123456, 10, 0, 0}}
                                    << QStringLiteral("แถวที่ 2: เลข 123456 ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
        row("letters") << file << kBetImportSheet << QList<QVariantList>{kHeader, {QStringLiteral("1a"), 10, 0, 0}}
                       << QStringLiteral("แถวที่ 2: เลข \"1a\" ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
        row("fraction") << file << kBetImportSheet << QList<QVariantList>{kHeader, {12.5, 10, 0, 0}}
                        << QStringLiteral("แถวที่ 2: เลข 12.5 ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
    }
}

void TestBetImport::hostileFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QVERIFY(WriteBook(path, sheet, rows));
    const BetImportFile read = ReadBetImport(path);
    QCOMPARE(read.error, message);
    QVERIFY(read.lines.empty() || !read.error.isEmpty());
}

void TestBetImport::failureStoresNothing()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง"));
    f.Bet(1, 1, "12", 10, 0, 0);

    // Not a spreadsheet at all.
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("bets.xls")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("12,100,0,0\n");
    text.close();
    QCOMPARE(ReadBetImport(text.fileName()).error, QStringLiteral("อ่านไฟล์นี้ไม่ได้ ไฟล์ต้องเป็น Excel (.xls หรือ .xlsx)"));

    // A failure at the third line takes the first two back with it.
    const std::vector<BetImportLine> lines = {{2, "12", 5, 0, 0}, {3, "34", 5, 0, 0}, {4, "56", 5, 0, 0}};
    ScopedConnection open;
    SqlBetLineBooker real;
    FailingBooker failing(real, 3);
    QVERIFY_THROWS_EXCEPTION(DbError, StoreBetImport(lines, 1, failing));
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
    QCOMPARE(db->Scalar(QStringLiteral("select sum(uamnt) from sumtran")).toDouble(), 10.0);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran where digit in ('34','43')")).toInt(), 0);
}

void TestBetImport::sameDatabase_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    const QString fb = QStringLiteral("Provider=SIBPROvider.2;User ID=korval;Data Source=%1;");
    QTest::newRow("localhost and 127.0.0.1") << fb.arg("localhost:korval") << fb.arg("127.0.0.1:KORVAL") << true;
    QTest::newRow("no host is local") << fb.arg("korval") << fb.arg("localhost:korval") << true;
    QTest::newRow("master machine") << fb.arg("localhost:korval") << fb.arg("192.168.1.10:korval") << false;
    QTest::newRow("other file") << fb.arg("localhost:korval") << fb.arg("localhost:/data/k2.fdb") << false;
    QTest::newRow("other engine")
        << fb.arg("localhost:korval") << QStringLiteral("Provider=SQLOLEDB.1;Data Source=localhost:korval;") << false;
}

void TestBetImport::sameDatabase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(SameDatabase(a, b), same);
    QCOMPARE(SameDatabase(b, a), same);
}

void TestBetImport::transferBetweenFirebirdDatabases()
{
    auto masterDb = TestDb::Create(TestDb::Firebird);
    auto localDb = TestDb::Create(TestDb::Firebird);
    QVERIFY(!SameDatabase(masterDb->ConnectionString(), localDb->ConnectionString()));
    Fixture m(*masterDb), l(*localDb);
    m.Bet(1, 1, "11", 1, 0, 0).Bet(1, 1, "22", 2, 0, 0);             // PC1 has sqorder 1 and 2 there
    m.Bet(1, 1, "33", 3, 0, 0, 0, QStringLiteral("PC2"));
    l.Bet(5, 2, "12", 10, 0, 0).Bet(5, 2, "999", 0, 20, 0).Bet(6, 1, "45", 0, 0, 30);
    localDb->Exec(QStringLiteral("update trans set amnt1=33.333333333 where digit='12'"));
    l.Bet(7, 1, "66", 1, 0, 0, 0, QStringLiteral("PC9"));            // another computer's line stays

    // The master refuses the second line: nothing reaches it and nothing goes locally.
    masterDb->Exec(QStringLiteral("CREATE EXCEPTION refused 'refused'"));
    masterDb->Exec(QStringLiteral("CREATE TRIGGER refuse_999 FOR trans BEFORE INSERT AS BEGIN "
                                  "IF (NEW.digit = '999') THEN EXCEPTION refused; END"));
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    QVERIFY_THROWS_EXCEPTION(DbError, SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")));
    QCOMPARE(masterDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 3);
    QCOMPARE(localDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 4);

    masterDb->Exec(QStringLiteral("DROP TRIGGER refuse_999"));
    // A statement prepared on an attachment keeps the triggers it was
    // prepared with: attach again to see the master without it.
    master.Close();
    master.Open(masterDb->ConnectionString());
    QCOMPARE(SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")), 3);
    const auto rows = masterDb->Query(QStringLiteral("select sqorder,cusno,poyno,digit,amnt1,amnt2,amnt3 from trans "
                                                     "where oprno='PC1' and sqorder > 2 order by sqorder"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0][0].toInt(), 3);
    QCOMPARE(rows[0][3].toString(), QStringLiteral("12"));
    QCOMPARE(rows[0][4].toDouble(), 33.333333333);  // full precision
    QCOMPARE(rows[1][3].toString(), QStringLiteral("999"));
    QCOMPARE(rows[1][5].toDouble(), 20.0);
    QCOMPARE(rows[2][0].toInt(), 5);
    QCOMPARE(rows[2][1].toInt(), 6);
    QCOMPARE(rows[2][6].toDouble(), 30.0);
    QCOMPARE(localDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
    QCOMPARE(localDb->Scalar(QStringLiteral("select oprno from trans")).toString(), QStringLiteral("PC9"));

    // Again: nothing left to send, nothing doubled.
    QCOMPARE(SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")), 0);
    QCOMPARE(masterDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 6);
}

// More new numbers than one statement of totals holds, next to numbers
// that already have totals.
void TestBetImport::manyNumbersAddToTotals()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt,tamnt,cuamnt) values(%1,'12',1,2,3,4)")
                 .arg(theApp.m_strTrandt));
    std::vector<BetImportLine> lines;
    for (int i = 100; i < 350; ++i)
        lines.push_back({0, QString::number(i), 2, 1, 0});
    lines.push_back({0, QStringLiteral("12"), 10, 0, 0});
    lines.push_back({0, QStringLiteral("21"), 0, 5, 7});
    lines.push_back({0, QStringLiteral("12"), 1, 0, 1});
    {
        ScopedConnection open;
        SqlBetLineBooker booker;
        QCOMPARE(StoreBetImport(lines, 1, booker).lines, 253);
    }
    const auto t = db->Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt from sumtran where digit in "
                                            "('12','21','100','349') order by digit"));
    const QList<QVariantList> expected = {
        {"100", 2, 1, 0, 0}, {"12", 12, 2, 11, 4}, {"21", 0, 5, 0, 0}, {"349", 2, 1, 0, 0}};
    QCOMPARE(t.size(), expected.size());
    for (int i = 0; i < t.size(); ++i)
        for (int c = 0; c < 5; ++c)
            QCOMPARE(t[i][c].toString(), expected[i][c].toString());
    // One row for each number and each tod key (100 -> 001, 21 -> 12).
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran")).toInt(), 279);
    QCOMPARE(db->Scalar(QStringLiteral("select sum(uamnt) from sumtran")).toDouble(), 512.0);
    // Every line once, in order, though they went in many to a statement.
    const QVariantList lineSums = db->Query(QStringLiteral("select count(*),count(distinct sqorder),min(sqorder),"
                                                           "max(sqorder),sum(amnt1) from trans")).value(0);
    QCOMPARE(lineSums, (QVariantList{253, 253, 1, 253, 511}));
}

void TestBetImport::rebuildTotals()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Bet(1, 1, "12", 100, 0, 0).Bet(1, 1, "21", 0, 0, 10).Bet(2, 1, "12", 5, 7, 0).Bet(2, 1, "555", 1, 2, 3);
    f.Cut(1, 1, "12", 50, 0, 0);
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt,tamnt) values(%1,'77',9,9,9)").arg(f.Date()));
    {
        ScopedConnection open;
        QCOMPARE(RebuildSumTran(theApp.m_strTrandt), 3);
    }
    const auto rows = db->Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran order by digit"));
    const QList<QVariantList> expected = {{"12", 105, 7, 10, 0, 0, 0}, {"21", 0, 0, 0, 0, 0, 0}, {"555", 1, 2, 3, 0, 0, 0}};
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 7; ++c)
            QCOMPARE(rows[i][c].toString(), expected[i][c].toString());

    // A draw without lines keeps its totals.
    theApp.m_strTrandt = f.DateOf(QDate(2005, 2, 1));
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt) values(%1,'88',4)").arg(theApp.m_strTrandt));
    ScopedConnection open;
    QCOMPARE(RebuildSumTran(theApp.m_strTrandt), 0);
    QCOMPARE(db->Scalar(QStringLiteral("select uamnt from sumtran where digit='88'")).toDouble(), 4.0);
}

QTEST_MAIN(TestBetImport)
#include "tst_betimport.moc"
