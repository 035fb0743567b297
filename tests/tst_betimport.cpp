// Bet import from .xls and .xlsx files, the transfer of this computer's
// lines to the master database, and the rebuild of the number totals.
#include "betting/BetBook.h"
#include "betting/BetLineBooker.h"
#include "betting/BetTransfer.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/BetImport.h"
#include "reports/Spreadsheet.h"
#include "support/FailingDisk.h"
#include "support/Fixture.h"
#include "support/TestDb.h"
#include "support/XlsFile.h"
#include "support/ZipParts.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

namespace {
// A sheet's rows written as .xls (through the test's writer) or .xlsx
// (through the program's book).
bool WriteBook(const QString& path, const QString& sheetName, const QList<QVariantList>& rows)
{
    // The extension alone picks the writer. "in.xls" goes to XlsFile, while "in.xlsx" does not end
    // in ".xls" and falls through to SpreadsheetBook, so each test row names its format only
    // through the file name it passes.
    if (path.endsWith(QLatin1String(".xls"))) {
        XlsFile xls;
        // A "Sheet1" holding one text cell always comes first, so the bet sheet is never the first
        // sheet in the book. In the "missing sheet" rows the caller's sheet is "Sheet2", so the
        // book holds Sheet1 and Sheet2 but no sheet with the import name.
        xls.Sheet(QStringLiteral("Sheet1")).Cell(0, 0, QStringLiteral("x"));
        xls.Sheet(sheetName);
        // Row index r of the list becomes sheet row r counted from 0, so rows[0] (the header) is
        // the row a spreadsheet shows as 1.
        for (int r = 0; r < rows.size(); ++r)
            xls.Row(r, rows[r]);
        return xls.Save(path);
    }
    // The .xlsx branch writes cell by cell and skips invalid values, so an empty QVariantList row
    // leaves a whole sheet row with no cells.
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

// KORVAL_SOURCE_DIR is a string literal joined to the path at compile time, so fixtures are read
// from the source tree and not copied beside the test binary.
QString FixtureFile(const char* name)
{
    return QStringLiteral(KORVAL_SOURCE_DIR "/tests/fixtures/") + QLatin1String(name);
}

// Header row in the order the tests give each line: number, then the upper, lower and tod amounts.
// Every sheet the tests write starts with it.
const QVariantList kHeader = {QStringLiteral("เลข"), QStringLiteral("บน"), QStringLiteral("ล่าง"),
                              QStringLiteral("โต๊ด")};

// Fails on the given line, after the lines before it were booked.
class FailingBooker : public BetLineBooker {
public:
    // Wraps a real booker and passes each line to it until the failAt-th line, so the lines before
    // that one are booked for real before the failure.
    FailingBooker(BetLineBooker& inner, int failAt) : m_inner(inner), m_failAt(failAt) {}
    void Book(int cusno, int poyno, int sqorder, const QString& digit, double u, double l, double t) override
    {
        if (++m_count == m_failAt)
            throw DbError(QStringLiteral("injected"), QStringLiteral("injected"));
        m_inner.Book(cusno, poyno, sqorder, digit, u, l, t);
    }
    // Finish is forwarded unchanged. Begin is not overridden, so a retry starts whatever the base
    // class does.
    void Finish() override { m_inner.Finish(); }

private:
    BetLineBooker& m_inner;
    int m_failAt;
    int m_count = 0;
};

// Meets another computer's change at the last line of each of its first
// tries, after the lines before it were held for writing.
class ConflictingBooker : public BetLineBooker {
public:
    // lines is the position in a try at which the conflict is thrown. conflicts is how many tries
    // throw before one is let through.
    ConflictingBooker(BetLineBooker& inner, int lines, int conflicts)
        : m_inner(inner), m_lines(lines), m_conflicts(conflicts)
    {
    }
    void Begin() override
    {
        // Each Begin counts one try and restarts the line count, so the conflict hits the same
        // line position on every try rather than once overall.
        ++tries;
        m_count = 0;
        m_inner.Begin();
    }
    void Book(int cusno, int poyno, int sqorder, const QString& digit, double u, double l, double t) override
    {
        if (++m_count == m_lines && tries <= m_conflicts)
            throw DbError(QStringLiteral("update conflicts with concurrent update"), QStringLiteral("conflict"),
                          DbError::Reason::Conflict);
        m_inner.Book(cusno, poyno, sqorder, digit, u, l, t);
    }
    void Finish() override { m_inner.Finish(); }
    // Public so the test can read how many times the import began a slip.
    int tries = 0;

private:
    BetLineBooker& m_inner;
    int m_lines;
    int m_conflicts;
    int m_count = 0;
};
}  // namespace

// QtTest runs the private slots in the order they are declared. Each slot whose name ends in _data
// fills the rows for the slot of the same name without the suffix.
class TestBetImport : public QObject {
    Q_OBJECT
private slots:
    void importBooksLines_data();
    void importBooksLines();
    void hostileFiles_data();
    void hostileFiles();
    // Data functions defined inline add only the engine column. The rows themselves come from
    // AddEngineRows.
    void failureStoresNothing_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void failureStoresNothing();
    void importOutlastsConflicts_data();
    void importOutlastsConflicts();
    void heldTotalsRefuseTheSlipInThai_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void heldTotalsRefuseTheSlipInThai();
    void sameDatabase_data();
    void sameDatabase();
    void transferBetweenFirebirdDatabases();
    void transferBesideAChangeOfItsLine_data();
    void transferBesideAChangeOfItsLine();
    void transferKeepsTotalsBesideWriters_data();
    void transferKeepsTotalsBesideWriters();
    void transferCutShortStoresEveryLineOnce_data();
    void transferCutShortStoresEveryLineOnce();
    void transferRefusedCommitStoresEveryLineOnce_data();
    void transferRefusedCommitStoresEveryLineOnce();
    void transferCutAfterLocalCommitSendsALikeLineLater_data();
    void transferCutAfterLocalCommitSendsALikeLineLater();
    void transferTellsWhatIsLeft_data();
    void transferTellsWhatIsLeft();
    // Declared before its own test, but the data function is matched by name.
    // manyNumbersAddToTotals therefore still runs before rebuildTotals, in the order the test
    // slots are declared.
    void rebuildTotals_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void manyNumbersAddToTotals_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void manyNumbersAddToTotals();
    void rebuildTotals();
    void officeFiles_data();
    void officeFiles();
    void formulaWithoutResult_data();
    void formulaWithoutResult();
    void filledDownTextFormulas_data();
    void filledDownTextFormulas();
    void hostileXlsx_data();
    void hostileXlsx();
    void hostileXls_data();
    void hostileXls();
    void closedDrawStoresNothing_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void closedDrawStoresNothing();
};

// Every pairing of the two engines with the two file formats, so reading and booking are checked
// for each.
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
    // The computer whose lines count. The PC2 line below has to be left out of the numbering.
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Customer(2, QStringLiteral("สอง"));
    f.Bet(1, 3, "55", 10, 0, 0).Bet(1, 3, "56", 10, 0, 0);
    f.Bet(1, 9, "77", 10, 0, 0, 0, QStringLiteral("PC2"));  // another computer's slip does not count

    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    // The rows test one case each. "012" as text keeps its zeros, 12 as a number becomes "12", and
    // {} is a fully empty row. "21" carries only a tod. 0 as a number becomes "0", " " is a blank
    // number, and "4321" gets a tod key that differs from itself.
    QVERIFY(WriteBook(path, kBetImportSheet,
                      {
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
    QCOMPARE(read.rowsPassedOver, 1);  // the blank number; the empty row is no row at all
    // Eight rows less the header, the empty row and the blank-numbered row leave 5 lines.
    QCOMPARE(int(read.lines.size()), 5);

    ConnectionScope open;
    // The booker and the store share the global connection that ConnectionScope opened, so both
    // work inside the same transaction handling of that connection.
    SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    // 2 is the customer the slip is booked for.
    const BetImportResult r =
        StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, read.lines, 2, booker);
    // Slip 4 is one past PC1's highest slip 3. PC2's slip 9 is not counted.
    QCOMPARE(r.poyno, 4);
    QCOMPARE(r.lines, 5);

    const auto rows =
        db->Query(QStringLiteral("select sqorder,digit,amnt1,amnt2,amnt3,flag,poyno,cusno from trans "
                                 "where cusno=2 order by sqorder"));
    // Cells left empty come back as 0.0 amounts, and every line is stored with flag 0 and the same
    // slip.
    const QList<QVariantList> expected = {{3, "012", 100.0, 0.0, 0.0, 0, 4, 2},
                                          {4, "12", 20.5, 5.0, 0.0, 0, 4, 2},
                                          {5, "21", 0.0, 0.0, 10.0, 0, 4, 2},
                                          {6, "0", 50.0, 50.0, 50.0, 0, 4, 2},
                                          {7, "4321", 3.0, 0.0, 4.0, 0, 4, 2}};
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 8; ++c)
            QCOMPARE(rows[i][c].toString(), expected[i][c].toString());
    // Returns an empty string when the number has no totals row. That keeps "no row" distinct from
    // a row of zeros such as the one "21" is expected to have.
    auto total = [&](const QString& digit) {
        const auto t = db->Query(QStringLiteral("select uamnt,lamnt,tamnt from sumtran where digit='%1'").arg(digit));
        return t.isEmpty()
                   ? QString()
                   : QStringLiteral("%1/%2/%3").arg(t[0][0].toDouble()).arg(t[0][1].toDouble()).arg(t[0][2].toDouble());
    };
    QCOMPARE(total("12"), QStringLiteral("20.5/5/10"));  // tod of 21 lands on 12
    // "21" gets a totals row even though its only amount, the tod, was added to 12.
    QCOMPARE(total("21"), QStringLiteral("0/0/0"));
    QCOMPARE(total("012"), QStringLiteral("100/0/0"));
    QCOMPARE(total("4321"), QStringLiteral("3/0/0"));
    // The tod of "4321" is added under its digits sorted ascending, "1234", while its upper amount
    // stays under "4321".
    QCOMPARE(total("1234"), QStringLiteral("0/0/4"));
}

void TestBetImport::hostileFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QString>("message");
    // One valid row. Each failing row below is appended to it, so the error must come from the
    // later row and not from a file with no lines.
    const QList<QVariantList> good = {kHeader, {QStringLiteral("12"), 10, 0, 0}};
    for (const QString& ext : {QStringLiteral("xls"), QStringLiteral("xlsx")}) {
        const QString file = QStringLiteral("in.") + ext;
        // Row names carry the extension, such as "xls missing sheet", so each case is reported for
        // both formats.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(ext + u' ' + QLatin1String(name)));
        };
        row("missing sheet") << file << QStringLiteral("Sheet2") << good
                             << QStringLiteral("ไม่พบแผ่นงานชื่อ \"โพย\" ในไฟล์นี้");
        // Row numbers in messages count the header as row 1, so the second data row is reported as
        // row 3.
        row("text amount") << file << kBetImportSheet
                           << QList<QVariantList>{kHeader,
                                                  {QStringLiteral("12"), 10, 0, 0},
                                                  {QStringLiteral("34"), QStringLiteral("ร้อย"), 0, 0}}
                           << QStringLiteral("แถวที่ 3: จำนวนเงินบนต้องเป็นตัวเลขไม่ติดลบ");
        row("negative tod") << file << kBetImportSheet
                            << QList<QVariantList>{kHeader, {QStringLiteral("12"), 10, 0, -5}}
                            << QStringLiteral("แถวที่ 2: จำนวนเงินโต๊ดต้องเป็นตัวเลขไม่ติดลบ");
        // The empty row at index 1 still takes up a sheet row, so "123456" at index 2 is reported
        // as row 3.
        row("six digits as text") << file << kBetImportSheet
                                  << QList<QVariantList>{kHeader, {}, {QStringLiteral("123456"), 10, 0, 0}}
                                  << QStringLiteral("แถวที่ 3: เลข \"123456\" ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
        // A number typed as a number is shown in the message without quotes, while text such as
        // "1a" is shown quoted.
        row("six digits as number") << file << kBetImportSheet << QList<QVariantList>{kHeader, {123456, 10, 0, 0}}
                                    << QStringLiteral("แถวที่ 2: เลข 123456 ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
        row("letters") << file << kBetImportSheet << QList<QVariantList>{kHeader, {QStringLiteral("1a"), 10, 0, 0}}
                       << QStringLiteral("แถวที่ 2: เลข \"1a\" ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
        // A number cell holding a fraction is refused as a number, not rounded to 12.
        row("fraction") << file << kBetImportSheet << QList<QVariantList>{kHeader, {12.5, 10, 0, 0}}
                        << QStringLiteral("แถวที่ 2: เลข 12.5 ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
        // Amounts the bet entry could never take: its fields hold six characters.
        row("1e308 upper") << file << kBetImportSheet
                           << QList<QVariantList>{kHeader, {QStringLiteral("12"), 1e308, 0, 0}}
                           << QStringLiteral("แถวที่ 2: จำนวนเงินบน 1e+308 เกินกว่าที่บันทึกได้ (ไม่เกิน 999,999)");
        // The first line is valid, so the refusal names row 3 and shows 1e20 in exponent form.
        row("1e20 lower") << file << kBetImportSheet
                          << QList<QVariantList>{kHeader,
                                                 {QStringLiteral("12"), 10, 0, 0},
                                                 {QStringLiteral("13"), 0, 1e20, 0}}
                          << QStringLiteral("แถวที่ 3: จำนวนเงินล่าง 1e+20 เกินกว่าที่บันทึกได้ (ไม่เกิน 999,999)");
        // One more than the largest storable amount, 999,999, is refused.
        row("one million tod") << file << kBetImportSheet
                               << QList<QVariantList>{kHeader, {QStringLiteral("12"), 0, 0, 1000000}}
                               << QStringLiteral("แถวที่ 2: จำนวนเงินโต๊ด 1,000,000 เกินกว่าที่บันทึกได้ (ไม่เกิน 999,999)");
        // The limit itself is accepted. An empty message means the file must read without error.
        row("largest amount") << file << kBetImportSheet
                              << QList<QVariantList>{kHeader, {QStringLiteral("12"), 999999, 0, 0}} << QString();
    }
    // Values a .xls number record can hold though no amount is one (the
    // .xlsx writer cannot write them; the raw .xlsx table has them).
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity gets the "not a non-negative number" message rather than the "too large" one used
    // for finite amounts such as 1e308.
    QTest::newRow("xls infinite upper") << "in.xls" << kBetImportSheet
                                        << QList<QVariantList>{kHeader, {QStringLiteral("12"), inf, 0, 0}}
                                        << QStringLiteral("แถวที่ 2: จำนวนเงินบนต้องเป็นตัวเลขไม่ติดลบ");
    QTest::newRow("xls NaN tod") << "in.xls" << kBetImportSheet
                                 << QList<QVariantList>{kHeader, {QStringLiteral("12"), 1, 0, nan}}
                                 << QStringLiteral("แถวที่ 2: จำนวนเงินโต๊ดต้องเป็นตัวเลขไม่ติดลบ");
    // A NaN number cell is shown as "nan" in the message.
    QTest::newRow("xls NaN number") << "in.xls" << kBetImportSheet << QList<QVariantList>{kHeader, {nan, 1, 0, 0}}
                                    << QStringLiteral("แถวที่ 2: เลข nan ต้องเป็นตัวเลข 1 ถึง 5 หลัก");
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
    // Whenever an error is reported, no lines may come back with it. A file that reads cleanly may
    // of course have lines.
    QVERIFY(read.lines.empty() || read.error.isEmpty());
}

void TestBetImport::failureStoresNothing()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง"));
    // One existing line with upper 10. After the failed import there must still be exactly this
    // row and a total of 10.
    f.Bet(1, 1, "12", 10, 0, 0);

    // Not a spreadsheet at all.
    QTemporaryDir dir;
    // Plain comma-separated text under a .xls name. The reader must refuse it from its content,
    // not accept it for its extension.
    QFile text(dir.filePath(QStringLiteral("bets.xls")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("12,100,0,0\n");
    text.close();
    QCOMPARE(ReadBetImport(text.fileName()).error, QStringLiteral("อ่านไฟล์นี้ไม่ได้ ไฟล์ต้องเป็น Excel (.xls หรือ .xlsx)"));

    // A failure at the third line takes the first two back with it.
    const std::vector<BetImportLine> lines = {{2, "12", 5, 0, 0}, {3, "34", 5, 0, 0}, {4, "56", 5, 0, 0}};
    ConnectionScope open;
    SqlBetLineBooker real(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    // The first two lines are booked for real and the third throws, so what the count checks below
    // prove is a rollback of real writes.
    FailingBooker failing(real, 3);
    // The DbError passes through StoreBetImport to the caller. The booking it started is not kept.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, lines, 1, failing));
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
    QCOMPARE(db->Scalar(QStringLiteral("select sum(uamnt) from sumtran")).toDouble(), 10.0);
    // Neither the failed line's number nor "43" has a totals row left behind.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran where digit in ('34','43')")).toInt(), 0);
}

void TestBetImport::importOutlastsConflicts_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("conflicts");
    // Two engines with 1 and with 4 conflicts, the latter making the import go through several
    // retries in a row.
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (int conflicts : {1, 4}) {
            const QByteArray name =
                (engine == TestDb::Sqlite ? "sqlite " : "firebird ") + QByteArray::number(conflicts);
            QTest::newRow(name.constData()) << engine << conflicts;
        }
}

// A slip that meets another computer's change is tried again as a whole,
// as a bet line is: stored once under the next slip number, whatever the
// failed tries had held for writing.
void TestBetImport::importOutlastsConflicts()
{
    QFETCH(int, engine);
    QFETCH(int, conflicts);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Bet(1, 1, "12", 10, 0, 0);
    const std::vector<BetImportLine> lines = {{2, "12", 5, 0, 0}, {3, "34", 5, 0, 2}, {4, "43", 1, 1, 1}};
    ConnectionScope open;
    SqlBetLineBooker real(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    // Throws on the third line of each of the first `conflicts` tries.
    ConflictingBooker booker(real, 3, conflicts);
    BetImportResult r;
    QVERIFY_THROWS_NO_EXCEPTION(
        r = StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, lines, 1, booker));
    // One Begin per try: the failed tries plus the one that succeeded.
    QCOMPARE(booker.tries, conflicts + 1);
    // Slip 2 follows the existing slip 1. The failed tries did not use up slip numbers.
    QCOMPARE(r.poyno, 2);
    QCOMPARE(r.lines, 3);
    QCOMPARE(db->Query(QStringLiteral("select poyno,sqorder,digit from trans order by sqorder")),
             (QList<QVariantList>{{1, 1, "12"}, {2, 2, "12"}, {2, 3, "34"}, {2, 4, "43"}}));
    // An empty result means the totals equal a recount of the lines, so nothing from the failed
    // tries stayed in them.
    QCOMPARE(f.TotalsMismatch(), QString());
}

// Totals another computer holds for longer than a slip waits: the import
// is refused in Thai, and nothing of the slip is stored.
void TestBetImport::heldTotalsRefuseTheSlipInThai()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Bet(1, 1, "12", 10, 0, 0);
    // A second connection opens its own transaction and updates the totals row of 12. It keeps
    // that row held until the rollback after the import, which needs the same row.
    Connection other;
    other.Open(db->ConnectionString());
    other.BeginTrans();
    other.Execute(QStringLiteral("update sumtran set uamnt=uamnt+1 where trandt=%1 and digit='12'").arg(f.Date()));
    const std::vector<BetImportLine> lines = {{2, "12", 5, 0, 0}, {3, "34", 5, 0, 0}};
    ConnectionScope open;
    SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    // Stays empty if StoreBetImport does not throw, so the startsWith check below then fails.
    QString told;
    try {
        StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, lines, 1, booker);
    } catch (const DbError& e) {
        told = e.Description();
        QVERIFY(e.IsConflict());
        QCOMPARE(e.ErrorMessage(), QStringLiteral("นำเข้าไม่สำเร็จ"));
    }
    // Released only after the import has given up, so the import waited the whole time with the
    // row held.
    other.RollbackTrans();
    // The server holds the row; the file's write lock holds every table.
    const QString cause =
        engine == TestDb::Sqlite
            ? QStringLiteral("เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ (คำนวณยอดใหม่ ตัดส่ง หรือประมวลผลรายการซื้อ) นานเกินรอ ")
            : QStringLiteral("เครื่องอื่นกำลังบันทึกตัวเลขเดียวกันอยู่ตลอดเวลาที่รอ ");
    // The message is the cause for the engine followed by a fixed part saying no line of the slip
    // was saved and asking for the file to be imported again.
    QVERIFY2(told.startsWith(cause + QStringLiteral("โพยนี้ยังไม่ได้บันทึกเลยแม้แต่รายการเดียว\nกรุณานำเข้าไฟล์นี้ใหม่อีกครั้ง\n\n")),
             qPrintable(told));
    // Only the line from before the import. Neither line of the slip was stored.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
    QCOMPARE(f.TotalsMismatch(), QString());
}

void TestBetImport::sameDatabase_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Connection strings of one provider that differ only in the data source.
    const QString fb = QStringLiteral("Provider=SIBPROvider.2;User ID=korval;Data Source=%1;");
    // Host names that name this machine are treated alike, and so are database aliases that differ
    // only in case.
    QTest::newRow("localhost and 127.0.0.1") << fb.arg("localhost:korval") << fb.arg("127.0.0.1:KORVAL") << true;
    // A data source without a host counts as this machine.
    QTest::newRow("no host is local") << fb.arg("korval") << fb.arg("localhost:korval") << true;
    QTest::newRow("master machine") << fb.arg("localhost:korval") << fb.arg("192.168.1.10:korval") << false;
    // Same host but another database file.
    QTest::newRow("other file") << fb.arg("localhost:korval") << fb.arg("localhost:/data/k2.fdb") << false;
    // The same data source under another provider is a different database.
    QTest::newRow("other engine") << fb.arg("localhost:korval")
                                  << QStringLiteral("Provider=SQLOLEDB.1;Data Source=localhost:korval;") << false;
}

void TestBetImport::sameDatabase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Checked in both orders, so the comparison must be symmetric.
    QCOMPARE(SameDatabase(a, b), same);
    QCOMPARE(SameDatabase(b, a), same);
}

void TestBetImport::transferBetweenFirebirdDatabases()
{
    auto masterDb = TestDb::Create(TestDb::Firebird);
    auto localDb = TestDb::Create(TestDb::Firebird);
    // The two test databases must not look like one, or the transfer would have no second database
    // to move lines to.
    QVERIFY(!SameDatabase(masterDb->ConnectionString(), localDb->ConnectionString()));
    Fixture m(*masterDb), l(*localDb);
    m.Bet(1, 1, "11", 1, 0, 0).Bet(1, 1, "22", 2, 0, 0);  // PC1 has sqorder 1 and 2 there
    m.Bet(1, 1, "33", 3, 0, 0, 0, QStringLiteral("PC2"));
    // This computer's three lines: customer 5 slip 2 with "12" and "999", and customer 6 slip 1
    // with "45".
    l.Bet(5, 2, "12", 10, 0, 0).Bet(5, 2, "999", 0, 20, 0).Bet(6, 1, "45", 0, 0, 30);
    // An amount with more digits than a two-place money format, so rounding anywhere in the
    // transfer would show.
    localDb->Exec(QStringLiteral("update trans set amnt1=33.333333333 where digit='12'"));
    l.Bet(7, 1, "66", 1, 0, 0, 0, QStringLiteral("PC9"));  // another computer's line stays

    // The master refuses the second line: nothing reaches it and nothing goes locally.
    masterDb->Exec(QStringLiteral("CREATE EXCEPTION refused 'refused'"));
    // Refuses the insert of "999", the second line sent, so the first line has already been
    // written when the master fails.
    masterDb->Exec(
        QStringLiteral("CREATE TRIGGER refuse_999 FOR trans BEFORE INSERT AS BEGIN "
                       "IF (NEW.digit = '999') THEN EXCEPTION refused; END"));
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    // The refusal reaches the caller as a DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")));
    // All or nothing on both sides: the master still has its own three lines, and all four local
    // lines are still there.
    QCOMPARE(masterDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 3);
    QCOMPARE(localDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 4);

    masterDb->Exec(QStringLiteral("DROP TRIGGER refuse_999"));
    // A statement prepared on an attachment keeps the triggers it was
    // prepared with: attach again to see the master without it.
    master.Close();
    master.Open(masterDb->ConnectionString());
    // All three PC1 lines go over. The PC9 line stays.
    QCOMPARE(SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")).sent, 3);
    const auto rows =
        masterDb->Query(QStringLiteral("select sqorder,cusno,poyno,digit,amnt1,amnt2,amnt3 from trans "
                                       "where oprno='PC1' and sqorder > 2 order by sqorder"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0][0].toInt(), 3);
    QCOMPARE(rows[0][3].toString(), QStringLiteral("12"));
    QCOMPARE(rows[0][4].toDouble(), 33.333333333);  // full precision
    QCOMPARE(rows[1][3].toString(), QStringLiteral("999"));
    QCOMPARE(rows[1][5].toDouble(), 20.0);
    // The third sent line is customer 6's "45" with its tod of 30, numbered 5.
    QCOMPARE(rows[2][0].toInt(), 5);
    QCOMPARE(rows[2][1].toInt(), 6);
    QCOMPARE(rows[2][6].toDouble(), 30.0);
    // Only PC9's line is left locally. Every PC1 line was removed once the master had it.
    QCOMPARE(localDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
    QCOMPARE(localDb->Scalar(QStringLiteral("select oprno from trans")).toString(), QStringLiteral("PC9"));

    // Again: nothing left to send, nothing doubled.
    QCOMPARE(SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")).sent, 0);
    // 3 master lines plus the 3 sent, with no copy from the second transfer.
    QCOMPARE(masterDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 6);
}

void TestBetImport::transferBesideAChangeOfItsLine_data()
{
    // change is the argument that tells the helper what to do to the line. sent is the master's
    // expected lines as "digit:upper/lower/tod" joined by ';'.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("sent");
    // With the held line removed, only "321" arrives. When it is corrected, "123" arrives with 15
    // in place of 10.
    QTest::newRow("removed") << QStringLiteral("remove-held") << QStringLiteral("321:7/0/0");
    QTest::newRow("corrected") << QStringLiteral("correct-held") << QStringLiteral("123:15/0/0;321:7/0/0");
}

// Another computer removes or corrects one of the lines on the local
// database while they are sent: the master gets each line as it is once
// that change is committed, and no line stays or is sent twice.
void TestBetImport::transferBesideAChangeOfItsLine()
{
    QFETCH(QString, change);
    QFETCH(QString, sent);
    auto masterDb = TestDb::Create(TestDb::Firebird);
    auto localDb = TestDb::Create(TestDb::Firebird);
    Fixture m(*masterDb), l(*localDb);
    l.Bet(1, 1, "123", 10, 0, 0).Bet(1, 1, "321", 7, 0, 0);
    // A separate process so its change holds the local line through a connection of its own while
    // this process transfers.
    QProcess other;
    other.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_contender"),
                {change, localDb->ConnectionString(), l.Date(), QStringLiteral("PC1"), QStringLiteral("1"),
                 QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("700")});
    // The transfer starts only after the helper has written HELD, so the change is in progress
    // when the transfer reads.
    QVERIFY(other.waitForReadyRead(30000));
    QCOMPARE(other.readLine(), QByteArray("HELD\n"));
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    QString outcome;
    try {
        // Holds either the number sent or the error text, so a failed transfer shows its
        // description in the comparison below.
        outcome = QString::number(SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")).sent);
    } catch (const DbError& e) {
        outcome = e.Description();
    }
    QVERIFY(other.waitForFinished(30000));
    QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
    // One more than the separators in sent, so 1 line when removed and 2 when corrected.
    QCOMPARE(outcome, QString::number(sent.count(u';') + 1));
    QStringList rows;
    for (const QVariantList& r :
         masterDb->Query(QStringLiteral("select digit,amnt1,amnt2,amnt3 from trans order by digit")))
        rows << QStringLiteral("%1:%2/%3/%4").arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
    QCOMPARE(rows.join(u';'), sent);
    // Nothing stays here: the removed line is gone and the others left with the transfer.
    QCOMPARE(localDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 0);
}

namespace {
// The engines of the master and of this computer's local database, as
// offices have them.
struct TransferEngines {
    const char* name;
    TestDb::Engine master;
    TestDb::Engine local;
};
// Three pairings. A file database on both sides is not among them.
const TransferEngines kTransferEngines[] = {
    {"firebird to a firebird master", TestDb::Firebird, TestDb::Firebird},
    {"file to a firebird master", TestDb::Firebird, TestDb::Sqlite},
    {"firebird to a file master", TestDb::Sqlite, TestDb::Firebird},
};

// The master and the local database of the test row's engines
// (masterEngine, localEngine), their totals zeroed.
struct TransferDatabases {
    // Reads the current data row's int column through QTest::qData, so this works only while a
    // test function runs whose data function added that column as int.
    static TestDb::Engine RowEngine(const char* column)
    {
        return TestDb::Engine(*static_cast<int*>(QTest::qData(column, qMetaTypeId<int>())));
    }
    // The members are built in declaration order. Both databases exist before the fixtures that
    // hold references to them are made.
    std::unique_ptr<TestDb> masterDb = TestDb::Create(RowEngine("masterEngine"));
    std::unique_ptr<TestDb> localDb = TestDb::Create(RowEngine("localEngine"));
    Fixture m{*masterDb};
    Fixture l{*localDb};
    // Zeroing on both sides starts each test from the same totals, whatever each new database
    // holds at first.
    TransferDatabases()
    {
        m.ZeroTotals();
        l.ZeroTotals();
    }
};

// The lines of PC1 as "cusno/poyno/digit/upper/lower/tod", sorted.
QStringList LinesOfPc1(TestDb& db)
{
    // Other computers' lines are left out, so they can stay on either side without changing the
    // comparison.
    QStringList lines;
    for (const QVariantList& r :
         db.Query(QStringLiteral("select cusno,poyno,digit,amnt1,amnt2,amnt3 from trans where oprno='PC1'")))
        lines << QStringLiteral("%1/%2/%3/%4/%5/%6")
                     .arg(r[0].toInt())
                     .arg(r[1].toInt())
                     .arg(r[2].toString().trimmed())
                     .arg(r[3].toDouble())
                     .arg(r[4].toDouble())
                     .arg(r[5].toDouble());
    // The query has no order, so sorting makes the list comparable whatever order an engine
    // returns.
    lines.sort();
    return lines;
}

// A line entered here, and its text as LinesOfPc1 gives it.
QString EnterLine(Fixture& local, int cusno, int poyno, int i)
{
    // The digits cycle every six lines and include a 1-digit, a 4-digit and reordered numbers, so
    // tod keys and new totals rows come up.
    static const char* const kDigits[] = {"123", "21", "7", "4512", "99", "312"};
    const QString digit = QString::fromLatin1(kDigits[i % 6]);
    // Worked example: i = 1 gives "21" with upper 11, lower 1 and tod 0.5. i = 0 gives "123" with
    // 10, 0 and 0.
    const double upper = 10 + i, lower = i % 3, tod = 0.5 * (i % 4);
    local.Bet(cusno, poyno, digit, upper, lower, tod);
    // Built with the same formatting as LinesOfPc1, so entered and stored lines compare as plain
    // strings.
    return QStringLiteral("%1/%2/%3/%4/%5/%6").arg(cusno).arg(poyno).arg(digit).arg(upper).arg(lower).arg(tod);
}

// After the transfer that finished: every line entered is on the master
// once and none is left here, the master's record of the lines it holds
// from here and the marks of its batches here are empty, and the totals
// on both sides equal a recount.
QString TransferEndsWrong(Fixture& m, Fixture& l, QStringList entered)
{
    entered.sort();
    const QStringList there = LinesOfPc1(m.Db());
    // An exact match of sorted lists, so a missing line, an extra line and a doubled line all
    // fail.
    if (there != entered)
        return QStringLiteral("master holds %1, entered %2").arg(there.join(u' '), entered.join(u' '));
    const QStringList here = LinesOfPc1(l.Db());
    if (!here.isEmpty())
        return QStringLiteral("left here %1").arg(here.join(u' '));
    // The master's senttrans rows are its record of lines received from here. Each must be gone
    // after a finished transfer.
    const int recorded = m.Db().Scalar(QStringLiteral("select count(*) from senttrans")).toInt();
    if (recorded != 0)
        return QStringLiteral("%1 lines still recorded as sent").arg(recorded);
    // The same table on this side holds the batch marks, which must also be cleared.
    const int marked = l.Db().Scalar(QStringLiteral("select count(*) from senttrans")).toInt();
    if (marked != 0)
        return QStringLiteral("%1 batches still marked here").arg(marked);
    if (const QString wrong = m.TotalsMismatch(); !wrong.isEmpty())
        return QStringLiteral("master totals: ") + wrong;
    if (const QString wrong = l.TotalsMismatch(); !wrong.isEmpty())
        return QStringLiteral("local totals: ") + wrong;
    return {};
}
}  // namespace

// One row per engine pairing in kTransferEngines.
void TestBetImport::transferKeepsTotalsBesideWriters_data()
{
    QTest::addColumn<int>("masterEngine");
    QTest::addColumn<int>("localEngine");
    for (const TransferEngines& e : kTransferEngines)
        QTest::newRow(e.name) << int(e.master) << int(e.local);
}

// Transfers run while another computer enters lines on the master and
// this computer goes on entering its own: after each, the totals on both
// sides equal a recount of their lines and none is below 0; every line
// entered reaches the master once; removing the moved lines there leaves
// its totals as a recount has them.
void TestBetImport::transferKeepsTotalsBesideWriters()
{
    TransferDatabases d;
    // Binds references to d's four members in declaration order: master database, local database,
    // master fixture, local fixture.
    auto& [masterDb, localDb, m, l] = d;
    // Lines of PC2 already on the master, whose totals the transfer must add to rather than
    // replace.
    m.Bet(1, 1, "123", 5, 0, 0, 0, QStringLiteral("PC2")).Bet(1, 1, "21", 0, 0, 3, 0, QStringLiteral("PC2"));
    // 1234 has no totals row on the master yet.
    l.Bet(1, 1, "123", 10, 2, 1).Bet(1, 1, "321", 7, 0, 2.5).Bet(2, 1, "1234", 0, 0, 4).Bet(1, 2, "12", 3, 1, 0.25);
    l.Bet(1, 1, "99", 1, 1, 0, 0, QStringLiteral("PC9"));  // another computer's line stays
    // Counts the draw's totals rows with any amount below zero. No subtraction in the transfer or
    // removal may drive one negative.
    const auto negatives = [](TestDb& db, const QString& trandt) {
        return db
            .Scalar(QStringLiteral("select count(*) from sumtran where trandt=%1 and "
                                   "(uamnt < 0 or lamnt < 0 or tamnt < 0)")
                        .arg(trandt))
            .toInt();
    };
    // Starts a helper that keeps entering lines as oprno on db until its input is closed. The
    // QProcess is returned in a unique_ptr so it lives as long as the caller's scope.
    const auto writer = [](TestDb& db, const QString& trandt, const QString& oprno) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_betwriter"),
                 {QStringLiteral("--until-closed"), QStringLiteral("--pause=2"), db.ConnectionString(), trandt, oprno,
                  QStringLiteral("20000")});
        return p;
    };
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    // Gives the number sent, or logs the error and gives -1 so the caller's check fails with the
    // cause already printed.
    const auto transfer = [&] {
        try {
            return SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1")).sent;
        } catch (const DbError& e) {
            qWarning("%s", qPrintable(e.Description()));
            return -1;
        }
    };

    int sent = 0;
    QByteArray enteredHere;
    {
        // PC3 writes on the master while PC1 writes here, where its lines are the ones being
        // transferred.
        const auto there = writer(*masterDb, m.Date(), QStringLiteral("PC3"));
        const auto here = writer(*localDb, l.Date(), QStringLiteral("PC1"));
        QVERIFY(there->waitForStarted() && here->waitForStarted());
        // Gives both writers time to start entering before the first transfer.
        QTest::qWait(300);
        // Six transfers 200 ms apart, each racing both writers.
        for (int i = 0; i < 6; ++i) {
            const int went = transfer();
            QVERIFY(went >= 0);
            sent += went;
            QTest::qWait(200);
        }
        for (QProcess* p : {there.get(), here.get()}) {
            // Closing the input tells each writer to stop. Each must then exit with code 0 and
            // nothing on stderr, so a refused line of its own fails the test.
            p->closeWriteChannel();
            QVERIFY(p->waitForFinished(60000));
            const QByteArray refused = p->readAllStandardError();
            QVERIFY2(p->exitCode() == 0 && refused.isEmpty(), refused.constData());
        }
        enteredHere = here->readAllStandardOutput();
        // The master writer must have entered at least one line, or the run would not have tested
        // transfers beside a writer there.
        QVERIFY(there->readAllStandardOutput().count("C ") > 0);
    }
    // A last transfer after the writers stopped takes whatever the earlier ones left.
    const int last = transfer();
    QVERIFY(last >= 0);
    sent += last;
    // The four PC1 lines entered at the start plus one per "C " in the local writer's output.
    QCOMPARE(sent, 4 + int(enteredHere.count("C ")));

    QCOMPARE(localDb->Scalar(QStringLiteral("select count(*) from trans where oprno='PC1'")).toInt(), 0);
    // Only the PC9 line remains here.
    QCOMPARE(localDb->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
    QCOMPARE(l.TotalsMismatch(), QString());
    QCOMPARE(negatives(*localDb, l.Date()), 0);
    // Distinct line numbers equal the count sent, so no two sent lines share a number on the
    // master.
    QCOMPARE(masterDb->Scalar(QStringLiteral("select count(distinct sqorder) from trans where oprno='PC1'")).toInt(),
             sent);
    QCOMPARE(m.TotalsMismatch(), QString());
    QCOMPARE(negatives(*masterDb, m.Date()), 0);

    // Removing every moved line through the bet book has to take the totals back to a recount of
    // what is left, with none below zero.
    BetBook book(master, m.Date(), QStringLiteral("PC1"));
    for (const QVariantList& r :
         masterDb->Query(QStringLiteral("select cusno,poyno,sqorder from trans where oprno='PC1'")))
        QVERIFY(book.Remove({QStringLiteral("PC1"), r[0].toInt(), r[1].toInt(), r[2].toInt()}));
    QCOMPARE(m.TotalsMismatch(), QString());
    QCOMPARE(negatives(*masterDb, m.Date()), 0);
}

void TestBetImport::transferCutShortStoresEveryLineOnce_data()
{
    // Same engine pairings as the transfer beside writers.
    transferKeepsTotalsBesideWriters_data();
}

// Another run of the program transfers and is killed -9 at each moment of
// the transfer in turn, then at each moment of the transfer after it,
// which finds the lines the first left on both sides; a line is entered
// here before each run. The transfer then run to its end leaves every line
// on the master once and none here.
void TestBetImport::transferCutShortStoresEveryLineOnce()
{
    TransferDatabases d;
    auto& [masterDb, localDb, m, l] = d;
    m.Bet(1, 1, "123", 5, 0, 0, 0, QStringLiteral("PC2"));
    // Databases made before the master kept a record of the lines it holds
    // and this computer its marks: the first transfer makes the table on
    // both sides as new databases have it.
    masterDb->Exec(QStringLiteral("DROP TABLE senttrans"));
    localDb->Exec(QStringLiteral("DROP TABLE senttrans"));
    // Moments of the transfer, by the names it passes to its callback, at which the helper is
    // killed.
    const QStringList moments = {"read", "written", "master-committed", "local-committed", "cleared", "unmarked"};
    QList<QStringList> kills;
    // Six trials with one killed run, then six where the first run dies at master-committed and a
    // second run, finding that half-done transfer, dies at each moment in turn.
    for (const QString& moment : moments)
        kills << QStringList{moment};
    for (const QString& moment : moments)
        kills << QStringList{QStringLiteral("master-committed"), moment};
    QStringList entered;
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    // Each trial adds lines on top of all the earlier trials' lines, so every check also covers
    // what earlier kills left behind.
    for (int k = 0; k < kills.size(); ++k) {
        const QString trial = kills[k].join(u',');
        // Two lines on a new customer k + 1 so each trial's lines stay apart.
        entered << EnterLine(l, k + 1, 1, k) << EnterLine(l, k + 1, 1, k + 1);
        for (int run = 0; run < kills[k].size(); ++run) {
            // A further line before each killed run, on slip 2 + run, so each run also finds a
            // line the run before it never read.
            entered << EnterLine(l, k + 1, 2 + run, k + run);
            QProcess transfer;
            transfer.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_transfer"),
                           {masterDb->ConnectionString(), m.Date(), localDb->ConnectionString(), l.Date(),
                            QStringLiteral("PC1"), kills[k][run]});
            QVERIFY(transfer.waitForFinished(60000));
            // A run that exits on its own has not been cut at its moment. The test fails with the
            // helper's output.
            QVERIFY2(transfer.exitStatus() == QProcess::CrashExit,
                     qPrintable(trial + QStringLiteral(": not killed: ") + transfer.readAllStandardOutput()
                                + transfer.readAllStandardError()));
        }
        try {
            // A transfer in this process must then finish what the killed runs left, with no
            // error.
            SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1"));
        } catch (const DbError& e) {
            QFAIL(qPrintable(trial + QStringLiteral(": ") + e.Description()));
        }
        const QString wrong = TransferEndsWrong(m, l, entered);
        QVERIFY2(wrong.isEmpty(), qPrintable(trial + QStringLiteral(": ") + wrong));
    }
    // PC2's line on the master is never touched by PC1's transfers.
    QCOMPARE(masterDb->Scalar(QStringLiteral("select count(*) from trans where oprno='PC2'")).toInt(), 1);
    QStringList columns;
    // The column list is read from each engine's catalog, in column order.
    for (const QVariantList& r :
         masterDb->Query(masterDb->engine() == TestDb::Sqlite
                             ? QStringLiteral("select name from pragma_table_info('senttrans') order by cid")
                             : QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields "
                                              "where rdb$relation_name = 'SENTTRANS' order by rdb$field_position")))
        columns << r[0].toString().toLower();
    // Both the recreated table and a new database's table must have these columns in this order.
    QCOMPARE(columns.join(u' '), QStringLiteral("trandt oprno batch cusno poyno sqorder digit amnt1 amnt2 amnt3 flag"));
}

void TestBetImport::transferRefusedCommitStoresEveryLineOnce_data()
{
    QTest::addColumn<int>("masterEngine");
    QTest::addColumn<int>("localEngine");
    // masterRefuses picks which side's commit fails. told is the start of the first transfer's
    // error, and then is the message of the transfer run after it.
    QTest::addColumn<bool>("masterRefuses");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("then");
    for (const TransferEngines& e : kTransferEngines) {
        // The master's commit fails, so nothing reached it and all three lines are still here. The
        // next transfer sends all three.
        QTest::addRow("%s, master refuses", e.name)
            << int(e.master) << int(e.local) << true
            << QStringLiteral(
                   "ส่งข้อมูลไม่สำเร็จ ไม่มีรายการใดไปถึงเครื่องแม่ในครั้งนี้ รายการของเครื่องนี้ยังอยู่ในเครื่องนี้ครบ\n"
                   "กรุณาแก้ไขตามสาเหตุด้านล่างแล้วส่งข้อมูลอีกครั้ง\n\n")
            << QStringLiteral("ส่งข้อมูลแล้ว 3 รายการ");
        // The master committed but the local commit failed. The next transfer sends none, reports
        // that the master already has 3 from the unfinished run, and removes them here.
        QTest::addRow("%s, local refuses", e.name)
            << int(e.master) << int(e.local) << false
            << QStringLiteral(
                   "ส่งข้อมูลไปเครื่องแม่แล้ว 3 รายการ แต่ลบรายการเหล่านี้ออกจากเครื่องนี้ไม่สำเร็จ ยังอยู่ในเครื่องนี้\n"
                   "กรุณาส่งข้อมูลอีกครั้ง เครื่องแม่จะไม่รับรายการเหล่านี้ซ้ำ และจะลบออกจากเครื่องนี้ให้\n\n")
            << QStringLiteral(
                   "ส่งข้อมูลแล้ว 0 รายการ\n"
                   "รายการที่เครื่องแม่ได้รับไว้แล้วจากการส่งครั้งก่อนที่ไม่เสร็จ 3 รายการ ลบออกจากเครื่องนี้แล้ว ไม่ได้ส่งซ้ำ");
    }
}

// The commit of one side is refused: the file database's by its disk, the
// server's by the server. The operator is told what reached the master and
// what is still here; the transfer run again leaves every line on the
// master once and none here.
void TestBetImport::transferRefusedCommitStoresEveryLineOnce()
{
    QFETCH(bool, masterRefuses);
    QFETCH(QString, told);
    QFETCH(QString, then);
    TransferDatabases d;
    auto& [masterDb, localDb, m, l] = d;
    // Three lines over two customers.
    const QStringList entered = {EnterLine(l, 1, 1, 0), EnterLine(l, 1, 1, 1), EnterLine(l, 2, 1, 2)};
    TestDb& refusing = masterRefuses ? *masterDb : *localDb;
    if (refusing.engine() == TestDb::Firebird) {
        // The server refuses the commit of a transaction that asked for it.
        refusing.Exec(QStringLiteral("CREATE EXCEPTION commit_refused 'commit refused'"));
        // The trigger fails any commit whose transaction set REFUSE to '1'. Only the transaction
        // the callback marks is refused, so the other commits in this test go through.
        refusing.Exec(QStringLiteral(
            "CREATE TRIGGER refuse_commit ON TRANSACTION COMMIT AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN EXCEPTION commit_refused; END"));
    }
    FailingDisk disk;
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    Connection& side = masterRefuses ? master : local;
    // Everything written, the refusing side's commit next.
    const char* const refuseAt = masterRefuses ? "written" : "master-committed";
    QString error;
    try {
        // Called at each moment of the transfer. Only refuseAt acts, so every step before it runs
        // normally.
        SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1"), [&](const char* moment) {
            if (qstrcmp(moment, refuseAt) != 0)
                return;
            if (refusing.engine() == TestDb::Sqlite)
                disk.Fail(true);
            else
                side.Execute(
                    QStringLiteral("EXECUTE BLOCK AS DECLARE r INTEGER; "
                                   "BEGIN r = RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1'); END"));
        });
    } catch (const DbError& e) {
        error = e.Description();
    }
    // The disk is working again before the checks and the second transfer, so the rerun is able to
    // commit.
    disk.Fail(false);
    // The master holds the three lines only if its commit went through. This side still holds all
    // three in either case.
    QCOMPARE(LinesOfPc1(*masterDb).size(), masterRefuses ? 0 : 3);
    QCOMPARE(LinesOfPc1(*localDb).size(), 3);

    TransferResult again;
    try {
        // The rerun must succeed, whichever side refused before.
        again = SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1"));
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.Description()));
    }
    const QString wrong = TransferEndsWrong(m, l, entered);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // Checked after the rerun, so the message and the final state are both reported when they go
    // wrong.
    QVERIFY2(error.startsWith(told), qPrintable(error));
    QCOMPARE(TransferMessage(again), then);
}

void TestBetImport::transferCutAfterLocalCommitSendsALikeLineLater_data()
{
    QTest::addColumn<int>("masterEngine");
    QTest::addColumn<int>("localEngine");
    QTest::addColumn<QString>("killedAt");
    // The two moments after the lines were removed here and before the master's record of them is
    // cleared, for each engine pairing.
    for (const TransferEngines& e : kTransferEngines)
        for (const char* moment : {"local-committed", "cleared"})
            QTest::addRow("%s, killed at %s", e.name, moment)
                << int(e.master) << int(e.local) << QString::fromLatin1(moment);
}

// A transfer killed once the lines have left here, before the master's
// record of them is done with: numbering here starts again at 1, so the
// next line entered can be the very first one sent (same slip, number,
// amounts). It is a new bet: the next transfer stores it on the master too.
void TestBetImport::transferCutAfterLocalCommitSendsALikeLineLater()
{
    QFETCH(QString, killedAt);
    TransferDatabases d;
    auto& [masterDb, localDb, m, l] = d;
    // "1/1/123/10/0/0" and "1/1/21/11/1/0.5".
    QStringList entered = {EnterLine(l, 1, 1, 0), EnterLine(l, 1, 1, 1)};
    QProcess transfer;
    transfer.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_transfer"),
                   {masterDb->ConnectionString(), m.Date(), localDb->ConnectionString(), l.Date(),
                    QStringLiteral("PC1"), killedAt});
    QVERIFY(transfer.waitForFinished(60000));
    // The helper must have been killed at killedAt rather than finishing the transfer.
    QVERIFY2(transfer.exitStatus() == QProcess::CrashExit,
             transfer.readAllStandardOutput() + transfer.readAllStandardError());
    // The lines have already left this side.
    QCOMPARE(LinesOfPc1(*localDb), QStringList());

    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    // Entered as the entry window numbers it: after the highest line here.
    BetBook here(local, l.Date(), QStringLiteral("PC1"));
    // The same customer, slip, number and amounts as the first line sent: "123" with upper 10 on
    // customer 1, slip 1.
    BetLine again{{QStringLiteral("PC1"), 1, 1, here.NextSqorder()}, QStringLiteral("123"), {10, 0, 0}, 0};
    QCOMPARE(here.AddNumbered(again), 1);
    // The master must end up holding that text twice, the first line and its like entered
    // afterwards.
    entered << entered.first();
    try {
        SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1"));
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.Description()));
    }
    const QString wrong = TransferEndsWrong(m, l, entered);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestBetImport::transferTellsWhatIsLeft_data()
{
    QTest::addColumn<int>("masterEngine");
    QTest::addColumn<int>("localEngine");
    // A Firebird local with either kind of master.
    QTest::newRow("firebird master") << int(TestDb::Firebird) << int(TestDb::Firebird);
    QTest::newRow("file master") << int(TestDb::Sqlite) << int(TestDb::Firebird);
}

// A line entered here while the transfer runs stays for the next one, and
// the operator is told so.
void TestBetImport::transferTellsWhatIsLeft()
{
    TransferDatabases d;
    auto& [masterDb, localDb, m, l] = d;
    // "1/1/123/10/0/0" and "1/1/21/11/1/0.5".
    QStringList entered = {EnterLine(l, 1, 1, 0), EnterLine(l, 1, 1, 1)};
    Connection master, local;
    master.Open(masterDb->ConnectionString());
    local.Open(localDb->ConnectionString());
    TransferResult first;
    try {
        // At "read" the two lines are already read, so the line entered in the callback stays here
        // for the next transfer.
        first = SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1"), [&](const char* moment) {
            if (qstrcmp(moment, "read") == 0)
                entered << EnterLine(l, 2, 1, 2);
        });
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.Description()));
    }
    // Reports 2 lines sent and 1 still here, entered while sending, and asks for another transfer.
    QCOMPARE(TransferMessage(first),
             QStringLiteral("ส่งข้อมูลแล้ว 2 รายการ\nยังเหลือในเครื่องนี้ 1 รายการ ที่บันทึกระหว่างส่ง กรุณาส่งข้อมูลอีกครั้ง"));
    // The second transfer takes only that last line.
    const TransferResult second = SendToMaster(master, m.Date(), local, l.Date(), QStringLiteral("PC1"));
    QCOMPARE(TransferMessage(second), QStringLiteral("ส่งข้อมูลแล้ว 1 รายการ"));
    const QString wrong = TransferEndsWrong(m, l, entered);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// More new numbers than one statement of totals holds, next to numbers
// that already have totals.
void TestBetImport::manyNumbersAddToTotals()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    // Draw totals for 12 exist before the import, including a cut-side amount of 4 that the import
    // must not change.
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt,tamnt,cuamnt) values(%1,'12',1,2,3,4)")
                 .arg(theApp.m_strTrandt));
    std::vector<BetImportLine> lines;
    // 250 numbers from 100 to 349, each with upper 2 and lower 1.
    for (int i = 100; i < 350; ++i)
        lines.push_back({0, QString::number(i), 2, 1, 0});
    lines.push_back({0, QStringLiteral("12"), 10, 0, 0});
    lines.push_back({0, QStringLiteral("21"), 0, 5, 7});
    lines.push_back({0, QStringLiteral("12"), 1, 0, 1});
    {
        ConnectionScope open;
        SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
        // 250 + 3 = 253 lines.
        QCOMPARE(StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, lines, 1, booker).lines, 253);
    }
    const auto t =
        db->Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt from sumtran where digit in "
                                 "('12','21','100','349') order by digit"));
    // For 12: upper 1 + 10 + 1 = 12, lower 2, tod 3 + 1 from the second 12 line + 7 from "21" =
    // 11, and cuamnt 4 unchanged. "21" keeps lower 5, while its tod went to 12.
    const QList<QVariantList> expected = {
        {"100", 2, 1, 0, 0}, {"12", 12, 2, 11, 4}, {"21", 0, 5, 0, 0}, {"349", 2, 1, 0, 0}};
    QCOMPARE(t.size(), expected.size());
    for (int i = 0; i < t.size(); ++i)
        for (int c = 0; c < 5; ++c)
            QCOMPARE(t[i][c].toString(), expected[i][c].toString());
    // One row for each number and each tod key (100 -> 001, 21 -> 12).
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran")).toInt(), 279);
    // 250 × 2 + 12 = 512. The other rows add no upper amount.
    QCOMPARE(db->Scalar(QStringLiteral("select sum(uamnt) from sumtran")).toDouble(), 512.0);
    // Every line once, in order, though they went in many to a statement.
    const QVariantList lineSums = db->Query(QStringLiteral("select count(*),count(distinct sqorder),min(sqorder),"
                                                           "max(sqorder),sum(amnt1) from trans"))
                                      .value(0);
    // Lines are numbered 1 to 253 once each. Upper amounts sum to 250 × 2 + 10 + 0 + 1 = 511.
    QCOMPARE(lineSums, (QVariantList{253, 253, 1, 253, 511}));
}

void TestBetImport::rebuildTotals()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    // Upper on 12 is 100 + 5. The tod of "21" goes to 12. "555" is its own tod key.
    f.Bet(1, 1, "12", 100, 0, 0).Bet(1, 1, "21", 0, 0, 10).Bet(2, 1, "12", 5, 7, 0).Bet(2, 1, "555", 1, 2, 3);
    f.Cut(1, 1, "12", 50, 0, 0);
    // A totals row for a number with no lines in this draw. The rebuild drops it.
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt,tamnt) values(%1,'77',9,9,9)").arg(f.Date()));
    {
        ConnectionScope open;
        // 3, as many as the totals rows the rebuild leaves.
        QCOMPARE(RebookTotalsFromLines(*g_pConnection, theApp.m_strTrandt), 3);
    }
    const auto rows =
        db->Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran order by digit"));
    // 12 comes out as 105/7/10 with every cut amount 0, even though a cut on 12 was recorded
    // before the rebuild.
    const QList<QVariantList> expected = {
        {"12", 105, 7, 10, 0, 0, 0}, {"21", 0, 0, 0, 0, 0, 0}, {"555", 1, 2, 3, 0, 0, 0}};
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 7; ++c)
            QCOMPARE(rows[i][c].toString(), expected[i][c].toString());

    // A draw without lines keeps its totals.
    theApp.m_strTrandt = f.DateOf(QDate(2005, 2, 1));
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt) values(%1,'88',4)").arg(theApp.m_strTrandt));
    ConnectionScope open;
    // With no lines the rebuild reports 0 and leaves the draw's existing row of 88 as it was.
    QCOMPARE(RebookTotalsFromLines(*g_pConnection, theApp.m_strTrandt), 0);
    QCOMPARE(db->Scalar(QStringLiteral("select uamnt from sumtran where digit='88'")).toDouble(), 4.0);
}

// Files saved by a spreadsheet program (tests/fixtures/office-slip.fods,
// saved as .xls and .xlsx): amounts worked out by formulas, numbers shown
// with leading zeros by their number format, a bet on 0 and an unused row.
void TestBetImport::officeFiles_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("file");
    // Both saved formats on both engines.
    for (const char* file : {"office-slip.xls", "office-slip.xlsx"}) {
        QTest::addRow("sqlite %s", file) << int(TestDb::Sqlite) << QString::fromLatin1(file);
        QTest::addRow("firebird %s", file) << int(TestDb::Firebird) << QString::fromLatin1(file);
    }
}

void TestBetImport::officeFiles()
{
    QFETCH(int, engine);
    QFETCH(QString, file);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง"));
    // Only reading, before any database work, so a read error stops the test before booking.
    const BetImportFile read = ReadBetImport(FixtureFile(file.toLatin1().constData()));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // Each entry gives sheet row, number and upper/lower/tod. Row 4 is missing because it is
    // passed over.
    const QStringList expected = {
        QStringLiteral("2 012 100/0/0"),   // "000" format; upper =50+50
        QStringLiteral("3 0 25/0/0"),      // the running number 0; upper =B2/4
        QStringLiteral("5 345 10/20/30"),  // =B5*2, =SUM(B5:C5)
        QStringLiteral("6 07 5.5/0/0"),    // "00" format
        QStringLiteral("7 00012 1/2/3"),   // a formula number in "00000" format
    };
    QStringList lines;
    for (const BetImportLine& l : read.lines)
        lines << QStringLiteral("%1 %2 %3/%4/%5").arg(l.row).arg(l.digit).arg(l.upper).arg(l.lower).arg(l.tod);
    QCOMPARE(lines, expected);
    QCOMPARE(read.rowsPassedOver, 1);  // row 4: number 0, amounts 0

    ConnectionScope open;
    SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    // The five lines booked on customer 1.
    QCOMPARE(StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, read.lines, 1, booker).lines, 5);
    // The leading zeros shown by the number format are kept in what is stored.
    QCOMPARE(db->Query(QStringLiteral("select digit from trans order by sqorder")),
             (QList<QVariantList>{{"012"}, {"0"}, {"345"}, {"07"}, {"00012"}}));
    QCOMPARE(db->Scalar(QStringLiteral("select uamnt from sumtran where digit='0'")).toDouble(), 25.0);
    QCOMPARE(db->Scalar(QStringLiteral("select tamnt from sumtran where digit='345'")).toDouble(), 30.0);
}

// A formula whose result the file does not hold is never read as 0: the
// whole file is refused, naming the cell.
void TestBetImport::formulaWithoutResult_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    // The shared part of the message, after the part naming the row, column and cell.
    const QString advice = QStringLiteral(
        "เป็นสูตรที่ไฟล์ไม่ได้เก็บผลลัพธ์ที่เป็นตัวเลขไว้ จึงไม่รู้ค่า "
        "กรุณาเปิดไฟล์ในโปรแกรมตารางคำนวณแล้วบันทึกไฟล์เป็น .xlsx ก่อนนำเข้า");
    // With its stored results removed, the office file's first formula is at B2.
    QTest::newRow("xlsx saved without results") << "strip" << QStringLiteral("แถวที่ 2 คอลัมน์ B (เซลล์ B2): ") + advice;
    // The raw sheet has a formula in D3 with no stored value.
    QTest::newRow("xlsx formula alone") << "raw" << QStringLiteral("แถวที่ 3 คอลัมน์ D (เซลล์ D3): ") + advice;
    // A .xls fixture whose formula at C3 holds an error result.
    QTest::newRow("xls error result") << "xls" << QStringLiteral("แถวที่ 3 คอลัมน์ C (เซลล์ C3): ") + advice;
}

void TestBetImport::formulaWithoutResult()
{
    QFETCH(QString, source);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("in.xlsx"));
    if (source == u"strip") {
        // The spreadsheet program's own file, its stored results taken out.
        auto parts = ReadZip(FixtureFile("office-slip.xlsx"));
        QVERIFY(!parts.isEmpty());
        // Only worksheet parts are changed. The shared strings and other parts stay as saved.
        for (auto& [name, data] : parts)
            if (name.startsWith(QLatin1String("xl/worksheets/")))
                data = QString::fromUtf8(data)
                           .remove(QRegularExpression(QStringLiteral("(?<=</f>)<v>[^<]*</v>")))
                           .toUtf8();
        QVERIFY(WriteZip(path, parts));
    } else if (source == u"raw") {
        // B2 holds a plain 5, and D3 holds the formula B2*2 with no <v>, so only D3 has no known
        // value.
        QVERIFY(WriteSheetXlsx(
            path, kBetImportSheet,
            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>12</t></is></c><c r=\"B2\"><v>5</v></c></row>"
            "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>13</t></is></c><c r=\"D3\"><f>B2*2</f></c></row>"));
    } else {
        path = FixtureFile("office-formula-error.xls");
    }
    const BetImportFile read = ReadBetImport(path);
    QCOMPARE(read.error, message);
    QVERIFY(read.lines.empty());
}

// Numbers worked out by a text formula filled down a column
// (tests/fixtures/office-filled-text.fods, saved as .xls): the program wrote
// the formula once as shared, so the first cell's text result comes after
// that record. The file format lets an array or data-table record stand in
// the same place; those rows rewrite the shared record's type.
void TestBetImport::filledDownTextFormulas_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("between");
    // The name of each test row and the record type put in place of the shared formula record.
    const struct {
        const char* name;
        int type;
    } records[] = {{"shared formula", 0x04BC}, {"array", 0x0221}, {"data table", 0x0236}};
    for (const auto& r : records) {
        QTest::addRow("sqlite %s", r.name) << int(TestDb::Sqlite) << r.type;
        QTest::addRow("firebird %s", r.name) << int(TestDb::Firebird) << r.type;
    }
}

void TestBetImport::filledDownTextFormulas()
{
    QFETCH(int, engine);
    QFETCH(int, between);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xls"));
    QVERIFY(QFile::copy(FixtureFile("office-filled-text.xls"), path));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Read whole, patched in memory and written back at the same size.
        QByteArray data = f.readAll();
        // The shared formula record of A2:A4, as the program wrote it.
        const qsizetype at = data.indexOf(QByteArray("\xBC\x04\x18\x00", 4));
        QVERIFY(at > 0);
        QCOMPARE(data.indexOf(QByteArray("\xBC\x04\x18\x00", 4), at + 1), qsizetype(-1));
        // Only the type is overwritten and the length stays. For the "shared formula" row the same
        // value is written back, so the file stays as saved.
        qToLittleEndian<quint16>(quint16(between), data.data() + at);
        f.seek(0);
        f.write(data);
    }
    const BetImportFile read = ReadBetImport(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QStringList lines;
    for (const BetImportLine& l : read.lines)
        lines << QStringLiteral("%1 %2 %3/%4/%5").arg(l.row).arg(l.digit).arg(l.upper).arg(l.lower).arg(l.tod);
    // The text results keep their leading zeros, as in "007".
    QCOMPARE(lines, (QStringList{QStringLiteral("2 012 10/0/5"), QStringLiteral("3 345 20/0/10"),
                                 QStringLiteral("4 007 0/30/0")}));

    // The database is made only after the reading checks pass.
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง"));
    ConnectionScope open;
    SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    QCOMPARE(StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, read.lines, 1, booker).lines, 3);
    QCOMPARE(db->Query(QStringLiteral("select digit,amnt1,amnt2,amnt3 from trans order by sqorder")),
             (QList<QVariantList>{{"012", 10.0, 0.0, 5.0}, {"345", 20.0, 0.0, 10.0}, {"007", 0.0, 30.0, 0.0}}));
    QCOMPARE(f.TotalsMismatch(), QString());
}

// Hostile .xlsx files through the import's own reader: each is refused
// with a Thai message, or read as it is, without taking the machine.
void TestBetImport::hostileXlsx_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    // Cell A2 holding the text 12, the valid number most rows start with.
    const QByteArray a2 = "<c r=\"A2\" t=\"inlineStr\"><is><t>12</t></is></c>";
    // lines is how many lines the read must return, 0 for refused files.
    auto sheet = [&](const char* name, const QByteArray& data, const QString& message, int lines = 0) {
        QTest::newRow(name) << "sheet" << data << message << lines;
    };
    const QString farRow = QStringLiteral("ไฟล์นี้มีแถวที่ \"%1\" ซึ่งเกินขนาดของแผ่นงาน ไฟล์นี้อาจเสีย จึงไม่ได้นำเข้า");
    const QString badCell = QStringLiteral("แถวที่ 2: ตำแหน่งเซลล์ \"%1\" ในไฟล์ไม่ถูกต้อง ไฟล์นี้อาจเสีย จึงไม่ได้นำเข้า");
    const QString notNumber = QStringLiteral("แถวที่ 2 คอลัมน์ %1 (เซลล์ %1%2): ค่าในเซลล์ไม่ใช่ตัวเลข ไฟล์นี้อาจเสีย");
    // Far past the last row of a sheet. Its cells have no r attribute of their own.
    sheet("row 2,000,000,000", "<row r=\"2000000000\"><c t=\"inlineStr\"><is><t>12</t></is></c><c><v>5</v></c></row>",
          farRow.arg("2000000000"));
    // Too large for any 64-bit integer. The message quotes the text as given.
    sheet("row past 64 bits", "<row r=\"99999999999999999999\"><c><v>12</v></c></row>",
          farRow.arg("99999999999999999999"));
    sheet("row -5", "<row r=\"-5\"><c><v>12</v></c></row>", farRow.arg("-5"));
    // Row 1048576 is the last row a sheet can hold and is accepted. The file has no header, yet
    // its one row becomes a line.
    sheet("last row of a sheet",
          "<row r=\"1048576\"><c r=\"A1048576\"><v>12</v></c><c r=\"B1048576\"><v>5</v></c></row>", QString(), 1);
    sheet("row reference overflows", "<row r=\"2\">" + a2 + "<c r=\"B99999999999999999999\"><v>5</v></c></row>",
          badCell.arg("B99999999999999999999"));
    sheet("column reference overflows", "<row r=\"2\">" + a2 + "<c r=\"ZZZZZZZZZZZZZZB2\"><v>5</v></c></row>",
          badCell.arg("ZZZZZZZZZZZZZZB2"));
    // XFE is one column past XFD, the last one a sheet can hold.
    sheet("column past the sheet", "<row r=\"2\">" + a2 + "<c r=\"XFE2\"><v>5</v></c></row>", badCell.arg("XFE2"));
    sheet("garbage amount", "<row r=\"2\">" + a2 + "<c r=\"B2\"><v>12abc</v></c></row>", notNumber.arg("B").arg(2));
    sheet("garbage number", "<row r=\"2\"><c r=\"A2\"><v>1x2</v></c><c r=\"B2\"><v>5</v></c></row>",
          notNumber.arg("A").arg(2));
    // NaN, INF and 1e400 (past the largest double) count as not a number at all. 1e308 is a number
    // and is refused as too large, like the amounts written through the writers.
    sheet("NaN amount", "<row r=\"2\">" + a2 + "<c r=\"C2\"><v>NaN</v></c></row>", notNumber.arg("C").arg(2));
    sheet("INF amount", "<row r=\"2\">" + a2 + "<c r=\"D2\"><v>INF</v></c></row>", notNumber.arg("D").arg(2));
    sheet("1e400 amount", "<row r=\"2\">" + a2 + "<c r=\"B2\"><v>1e400</v></c></row>", notNumber.arg("B").arg(2));
    sheet("1e308 amount", "<row r=\"2\">" + a2 + "<c r=\"B2\"><v>1e308</v></c></row>",
          QStringLiteral("แถวที่ 2: จำนวนเงินบน 1e+308 เกินกว่าที่บันทึกได้ (ไม่เกิน 999,999)"));
    // A shared string index past the end of the list is reported as not a number rather than read
    // past the list.
    sheet("shared string past the list", "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>99999999999</v></c></row>",
          notNumber.arg("A").arg(2));
    QByteArray rows = "<row><c t=\"inlineStr\"><is><t>เลข</t></is></c></row>";
    // Rows 2 to kMaxImportLines + 1 give exactly kMaxImportLines lines. The numbers cycle through
    // r % 100.
    for (int r = 2; r <= kMaxImportLines + 1; ++r)
        rows += "<row><c><v>" + QByteArray::number(r % 100) + "</v></c><c><v>1</v></c></row>";
    sheet("20,000 lines", rows, QString(), kMaxImportLines);
    // One line more than the limit refuses the whole file.
    sheet("20,001 lines", rows + "<row><c><v>7</v></c><c><v>1</v></c></row>",
          QStringLiteral("โพยนี้มีเกิน 20,000 รายการ ซึ่งเกินกว่าที่นำเข้าได้ในครั้งเดียว กรุณาแบ่งเป็นหลายไฟล์"));
    QByteArray cells;
    const QByteArray row100 = "<row>" + QByteArray("<c><v>1</v></c>").repeated(100) + "</row>";
    // kMaxCells / 100 full rows and one single cell: one cell past kMaxCells when kMaxCells is a
    // multiple of 100.
    cells = row100.repeated(SpreadsheetBook::kMaxCells / 100) + "<row><c><v>1</v></c></row>";
    const QString tooLarge = QStringLiteral("ไฟล์นี้ใหญ่เกินกว่าจะเป็นโพย (ข้อมูลเกิน 16 MB หรือเกิน 400,000 เซลล์) จึงไม่ได้นำเข้า");
    sheet("400,001 cells", cells, tooLarge);
    QTest::newRow("shared strings bomb") << "bomb" << QByteArray() << tooLarge << 0;
    QTest::newRow("truncated zip") << "truncated" << QByteArray()
                                   << QStringLiteral("อ่านไฟล์นี้ไม่ได้ ไฟล์ต้องเป็น Excel (.xls หรือ .xlsx)") << 0;
}

void TestBetImport::hostileXlsx()
{
    QFETCH(QString, build);
    QFETCH(QByteArray, sheetData);
    QFETCH(QString, message);
    QFETCH(int, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xlsx"));
    if (build == u"sheet") {
        QVERIFY(WriteSheetXlsx(path, kBetImportSheet, sheetData));
    } else if (build == u"bomb") {
        // 40 MB of one text packed into a few tens of kB.
        QVERIFY(WriteSheetXlsx(path, kBetImportSheet, "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>",
                               "<sst><si><t>" + QByteArray(40 * 1024 * 1024, 'a') + "</t></si></sst>"));
        // The packed file is under 1 MB, so the refusal has to come from the unpacked size, not
        // from the file's size.
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    } else {
        QVERIFY(QFile::copy(FixtureFile("office-slip.xlsx"), path));
        QFile f(path);
        // Half the office file, which cuts the zip short.
        QVERIFY(f.resize(f.size() / 2));
    }
    const BetImportFile read = ReadBetImport(path);
    QCOMPARE(read.error, message);
    QCOMPARE(int(read.lines.size()), lines);
}

void TestBetImport::hostileXls_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("message");
    const QString unreadable = QStringLiteral("อ่านไฟล์นี้ไม่ได้ ไฟล์ต้องเป็น Excel (.xls หรือ .xlsx)");
    QTest::newRow("truncated") << "truncated" << unreadable;
    QTest::newRow("directory past the end") << "directory" << unreadable;
    QTest::newRow("allocation table loops") << "loop" << unreadable;
    QTest::newRow("claims 65536 rows of 256 cells")
        << "huge" << QStringLiteral("ไฟล์นี้ใหญ่เกินกว่าจะเป็นโพย (ข้อมูลเกิน 16 MB หรือเกิน 400,000 เซลล์) จึงไม่ได้นำเข้า");
}

void TestBetImport::hostileXls()
{
    QFETCH(QString, build);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xls"));
    XlsFile xls;
    // A valid file with a header and one line, which each build then damages.
    xls.Sheet(kBetImportSheet).Row(0, kHeader).Row(1, {QStringLiteral("12"), 10, 0, 0});
    if (build == u"huge")
        xls.Cell(65535, 255, 1);
    QVERIFY(xls.Save(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    if (build == u"truncated") {
        // Half the file.
        data.truncate(data.size() / 2);
    } else if (build == u"directory") {
        // The compound file header field at offset 0x30 is set to a sector far beyond the file's
        // end.
        qToLittleEndian<quint32>(0x7FFFFF00, data.data() + 0x30);
    } else if (build == u"loop") {
        // The workbook stream's first sector points back at itself.
        const quint32 fatSector = qFromLittleEndian<quint32>(data.constData() + 0x4C);
        qToLittleEndian<quint32>(0, data.data() + (fatSector + 1) * 512);
    }
    // Emptied and rewritten from the start, so the truncated build really ends shorter.
    f.resize(0);
    f.seek(0);
    f.write(data);
    f.close();
    const BetImportFile read = ReadBetImport(path);
    QCOMPARE(read.error, message);
    QVERIFY(read.lines.empty());
}

// An import is refused while betting is closed for the draw, as the bet
// entry refuses a line: nothing stored.
void TestBetImport::closedDrawStoresNothing()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Bet(1, 1, "12", 10, 0, 0);
    // Marks the draw closed.
    db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(f.Date()));
    const std::vector<BetImportLine> lines = {{2, "12", 5, 0, 0}, {3, "34", 5, 0, 0}};
    ConnectionScope open;
    SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    // A closed draw comes back as a result with closed set, not as an exception.
    const BetImportResult r = StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, lines, 1, booker);
    QVERIFY(r.closed);
    QCOMPARE(r.lines, 0);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
    // The existing line and its total of 10 are all there is.
    QCOMPARE(db->Scalar(QStringLiteral("select sum(uamnt) from sumtran")).toDouble(), 10.0);

    // Reopens the draw. The same booker then stores both lines.
    db->Exec(QStringLiteral("update tclosed set closed='N'"));
    QVERIFY(!StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, lines, 1, booker).closed);
    // The existing line plus the two imported.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 3);
}

// Creates the application object and runs every test slot. The moc output is included here because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestBetImport)
#include "tst_betimport.moc"
