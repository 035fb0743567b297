// The bookkeeping of bet lines on both engines: what each entry format
// stores, totals that always equal a recount from trans, edits and
// removals, failures that book nothing, two computers at once, the wait
// for another computer's totals and a program killed at random moments.
#include "betting/BetBook.h"
#include "betting/EntryRows.h"
#include "core/App.h"
#include "core/DataAccess.h"

#include "support/Fixture.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>

namespace {

// Returns one "digit:upper/lower/tod" entry per comma-separated digit, read from that digit's
// sumtran row on the fixture's date. A digit with no row gives "digit:none", and only the first
// row is used. Numbers use arg's default double form, so for "123,777" the result could be
// "123:12.5/0/0,777:none".
QString TotalsOf(TestDb& db, const Fixture& f, const QString& digits)
{
    QStringList out;
    for (const QString& d : digits.split(',', Qt::SkipEmptyParts)) {
        const auto rows = db.Query(
            QStringLiteral("select uamnt,lamnt,tamnt from sumtran where trandt=%1 and digit='%2'").arg(f.Date(), d));
        if (rows.isEmpty())
            out << d + QStringLiteral(":none");
        else
            out << QStringLiteral("%1:%2/%3/%4")
                       .arg(d)
                       .arg(rows[0][0].toDouble())
                       .arg(rows[0][1].toDouble())
                       .arg(rows[0][2].toDouble());
    }
    return out.join(',');
}

// The program's connection on the test database, as a command opens it.
struct Open {
    explicit Open(TestDb& db) { connection.Open(db.ConnectionString()); }
    Connection connection;
};

QString HelperPath()
{
    // The helper program is started with a connection string, a date, a computer name and a line
    // count. The tests count its output lines and read lines starting "C " as committed sqorders.
    return QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_betwriter");
}

}  // namespace

class TestBetBook : public QObject {
    Q_OBJECT
private slots:
    void storesEachFormat_data();
    void storesEachFormat();
    void editMovesTotals_data() { AddEngineColumn(); }
    void editMovesTotals();
    void removeTakesStoredAmounts_data() { AddEngineColumn(); }
    void removeTakesStoredAmounts();
    void failedRowBooksNothing_data() { AddEngineColumn(); }
    void failedRowBooksNothing();
    void closedDraw_data() { AddEngineColumn(); }
    void closedDraw();
    void twoComputersKeepEveryLine();
    void windowsOfOneComputerNumberApart_data() { AddEngineColumn(); }
    void windowsOfOneComputerNumberApart();
    void lineOutlastsConflicts_data();
    void lineOutlastsConflicts();
    void heldTotalsEndInTheBusyMessage_data() { AddEngineColumn(); }
    void heldTotalsEndInTheBusyMessage();
    void correctionBesideEntryOfItsNewNumber_data() { AddEngineColumn(); }
    void correctionBesideEntryOfItsNewNumber();
    void killedWriterLosesNothing_data() { AddEngineColumn(); }
    void killedWriterLosesNothing();

private:
    static void AddEngineColumn()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
};

// Each case gives an entry format, the typed digit, three amount fields, a position, the expected
// trans rows ("digit:a/b/c@n" joined by ';'), the shown amounts per row and the expected totals.
// Every case runs once per engine, under names such as "sqlite/9 halve". For example, format 1 on
// "321" with 100,50,20 stores one row, but its tod total lands on 123.
void TestBetBook::storesEachFormat_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("digit");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("totals");
    const struct {
        const char* name;
        int format;
        const char* digit;
        QStringList fields;
        int position;
        const char* rows;
        const char* shown;
        const char* totals;
    } cases[] = {
        {"0 upper tod lower", 0, "123", {"100", "20", "50"}, 0, "123:100/50/20@0", "100,50,20", "123:100/50/20"},
        {"1 upper lower tod",
         1,
         "321",
         {"100", "50", "20"},
         0,
         "321:100/50/20@0",
         "100,50,20",
         "321:100/50/0,123:0/0/20"},
        {"2 one digit stores nothing", 2, "5", {"100", "20", "0"}, 0, "", "", ""},
        {"3 upper lower", 3, "12", {"40", "30", "0"}, 0, "12:40/30/0@0", "40,30,-", "12:40/30/0"},
        {"4 upper on a running digit", 4, "7", {"15", "0", "0"}, 3, "7:15/0/0@3", "15,-,-", "7:15/0/0"},
        {"5 lower", 5, "07", {"25", "0", "0"}, 0, "07:0/25/0@0", "-,25,-", "07:0/25/0"},
        {"6 tod of 21 on 12", 6, "21", {"30", "0", "0"}, 0, "21:0/0/30@0", "-,-,30", "21:0/0/0,12:0/0/30"},
        {"7 straight and tod", 7, "123", {"10", "0", "0"}, 0, "123:10/0/10@0", "10,-,10", "123:10/0/10"},
        {"8 upper and lower", 8, "45", {"10", "0", "0"}, 0, "45:10/10/0@0", "10,10,-", "45:10/10/0"},
        {"9 halve", 9, "123", {"25", "0", "0"}, 0, "123:12.5/12.5/0@0", "12.50,12.50,-", "123:12.5/12.5/0"},
        {"10 head and tail",
         10,
         "123",
         {"100", "0", "0"},
         0,
         "123:50/0/0@0;123:50/0/0@1",
         "50.00,-,-;50.00,-,-",
         "123:100/0/0"},
        {"11 wire",
         11,
         "123",
         {"100", "0", "0"},
         0,
         "123:20/20/0@0;123:20/0/0@1;23:20/20/0@0",
         "20.00,20.00,-;20.00,-,-;20.00,20.00,-",
         "123:40/20/0,23:20/20/0"},
        {"12 four pairs",
         12,
         "123",
         {"100", "0", "0"},
         0,
         "123:25/25/0@0;123:25/0/0@1;123:25/0/0@2",
         "25.00,25.00,-;25.00,-,-;25.00,-,-",
         "123:75/25/0"},
        {"13 tod head and tail",
         13,
         "321",
         {"50", "0", "0"},
         0,
         "321:0/0/25@0;321:0/0/25@1",
         "-,-,25.00;-,-,25.00",
         "123:0/0/50"},
        {"14 lower tod", 14, "12", {"40", "10", "0"}, 0, "12:0/40/10@0", "-,40,10", "12:0/40/10"},
        {"four digits sorted", 4, "1234", {"10", "0", "0"}, 0, "1234:10/0/0@0", "10,-,-", "1234:10/0/0"},
        {"cents rounded",
         1,
         "55",
         {"10.006", "0.104", "1.1"},
         0,
         "55:10.01/0.1/1.1@0",
         "10.006,0.104,1.1",
         "55:10.01/0.1/1.1"},
    };
    for (const char* engine : {"sqlite", "firebird"})
        for (const auto& c : cases)
            QTest::newRow(QByteArray(engine) + '/' + c.name)
                << (engine[0] == 's' ? int(TestDb::Sqlite) : int(TestDb::Firebird)) << c.format
                << QString::fromUtf8(c.digit) << c.fields << c.position << QString::fromUtf8(c.rows)
                << QString::fromUtf8(c.shown) << QString::fromUtf8(c.totals);
}

void TestBetBook::storesEachFormat()
{
    QFETCH(int, engine);
    QFETCH(int, format);
    QFETCH(QString, digit);
    QFETCH(QStringList, fields);
    QFETCH(int, position);
    QFETCH(QString, rows);
    QFETCH(QString, shown);
    QFETCH(QString, totals);

    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.ZeroTotals();
    const EntryPlan plan = PlanEntry(format, digit, fields[0], fields[1], fields[2], position);
    // plan.nothing must be true exactly when no rows are expected, as for format 2 with a single
    // digit.
    QCOMPARE(plan.nothing, rows.isEmpty());
    {
        Open open(*db);
        BetBook book(open.connection, f.Date(), QStringLiteral("PC1"));
        // On a fresh database the first sqorder is 1, and each planned row takes the next one, so
        // head-and-tail rows use 1 and 2.
        int sqorder = book.NextSqorder();
        QCOMPARE(sqorder, 1);
        for (const EntryRow& r : plan.rows)
            book.Add({{QStringLiteral("PC1"), 1, 1, sqorder++}, r.digit, r.amounts, r.flag});
    }
    QStringList shownLines;
    for (const EntryRow& r : plan.rows)
        shownLines << QStringList{r.shown[0], r.shown[1], r.shown[2]}.join(',');
    QCOMPARE(f.TransRowsText(), rows);
    QCOMPARE(shownLines.join(';'), shown);
    // Only the digits named in the expected totals are queried, taken from the part before each
    // ':'. Format 2 expects no totals and skips this check.
    if (!totals.isEmpty()) {
        QStringList digits;
        for (const QString& t : totals.split(','))
            digits << t.section(':', 0, 0);
        QCOMPARE(TotalsOf(*db, f, digits.join(',')), totals);
    }
    // An empty result means the stored totals agree with a recount from trans.
    QCOMPARE(f.TotalsMismatch(), QString());
}

// Traces one line: an add of 100 upper, an update to 150 (the total goes to 150), then a move to
// 321 with tod 40. The upper 150 leaves 123 for 321, while the tod 40 is booked on 123, giving
// "123:0/0/40,321:150/0/0".
void TestBetBook::editMovesTotals()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    Open open(*db);
    BetBook book(open.connection, f.Date(), QStringLiteral("PC1"));
    const BetLineKey key{QStringLiteral("PC1"), 1, 1, 1};
    book.Add({key, QStringLiteral("123"), {100, 0, 0}, 0});
    // Same number: the difference.
    QVERIFY(book.Update({key, QStringLiteral("123"), {150, 0, 0}, 0}));
    QCOMPARE(TotalsOf(*db, f, "123"), QStringLiteral("123:150/0/0"));
    // Another number: the amounts leave the old one.
    QVERIFY(book.Update({key, QStringLiteral("321"), {150, 0, 40}, 0}));
    QCOMPARE(TotalsOf(*db, f, "123,321"), QStringLiteral("123:0/0/40,321:150/0/0"));
    // Another computer's line with the same sqorder, customer and slip is
    // not this line.
    db->Exec(QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                            "Values(%1,'PC2',1,1,'555',7,0,0,0,1)")
                 .arg(f.Date()));
    db->Exec(
        QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt,tamnt) values(%1,'555',7,0,0)").arg(f.Date()));
    QVERIFY(book.Update({key, QStringLiteral("321"), {10, 0, 0}, 0}));
    // PC1's line became 10 upper on 321, while PC2's 555 row is unchanged.
    QCOMPARE(f.TransRowsText(), QStringLiteral("321:10/0/0@0;555:7/0/0@0"));
    // A line gone in the meantime is not booked.
    QVERIFY(!book.Update({{QStringLiteral("PC1"), 1, 1, 9}, QStringLiteral("777"), {5, 0, 0}, 0}));
    QCOMPARE(TotalsOf(*db, f, "777"), QStringLiteral("777:none"));
    QCOMPARE(f.TotalsMismatch(), QString());
}

void TestBetBook::removeTakesStoredAmounts()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    Open open(*db);
    BetBook book(open.connection, f.Date(), QStringLiteral("PC1"));
    book.Add({{QStringLiteral("PC1"), 1, 1, 1}, QStringLiteral("21"), {10.5, 0, 30}, 0});
    book.Add({{QStringLiteral("PC1"), 1, 1, 2}, QStringLiteral("12"), {5, 5, 5}, 0});
    book.Add({{QStringLiteral("PC1"), 1, 2, 3}, QStringLiteral("12"), {1, 1, 1}, 0});
    book.Add({{QStringLiteral("PC1"), 2, 1, 4}, QStringLiteral("12"), {2, 2, 2}, 0});
    db->Exec(QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                            "Values(%1,'PC2',1,1,'12',3,0,0,0,1)")
                 .arg(f.Date()));
    db->Exec(QStringLiteral("update sumtran set uamnt=uamnt+3 where trandt=%1 and digit='12'").arg(f.Date()));

    // The fraction goes exactly, and only this computer's line 1.
    QVERIFY(book.Remove({QStringLiteral("PC1"), 1, 1, 1}));
    // The same key a second time finds nothing and returns false.
    QVERIFY(!book.Remove({QStringLiteral("PC1"), 1, 1, 1}));
    QCOMPARE(TotalsOf(*db, f, "21,12"), QStringLiteral("21:0/0/0,12:11/8/8"));
    QCOMPARE(f.TotalsMismatch(), QString());
    // A slip goes with every computer's lines of it, and nothing else.
    QCOMPARE(book.RemoveSlip(1, 1), 2);
    QCOMPARE(f.TransRowsText(), QStringLiteral("12:1/1/1@0;12:2/2/2@0"));
    QCOMPARE(f.TotalsMismatch(), QString());
}

// Checks that a refused row leaves the totals untouched, and that a refused totals update removes
// its row.
void TestBetBook::failedRowBooksNothing()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    {
        Open open(*db);
        BetBook book(open.connection, f.Date(), QStringLiteral("PC1"));
        book.Add({{QStringLiteral("PC1"), 1, 1, 1}, QStringLiteral("123"), {100, 0, 0}, 0});
        // The same key again: the row is refused, so are its totals.
        bool thrown = false;
        try {
            book.Add({{QStringLiteral("PC1"), 1, 1, 1}, QStringLiteral("123"), {100, 0, 0}, 0});
        } catch (const DbError& e) {
            thrown = true;
            QVERIFY(e.IsDuplicate());
        }
        QVERIFY(thrown);
        QCOMPARE(TotalsOf(*db, f, "123"), QStringLiteral("123:100/0/0"));
    }
    // A failing totals statement takes its line back with it. (Dropping
    // sumtran is refused on the server: its procedures use it.)
    if (engine == TestDb::Sqlite) {
        // On SQLite, triggers abort every insert and every update on sumtran. On Firebird, one
        // trigger raises a named exception for both.
        for (const char* when : {"insert", "update"})
            db->Exec(QStringLiteral("create trigger sumtran_refused_%1 before %1 on sumtran "
                                    "begin select raise(abort, 'totals refused'); end")
                         .arg(QLatin1String(when)));
    } else {
        db->Exec(QStringLiteral("create exception totals_refused 'totals refused'"));
        db->Exec(
            QStringLiteral("create trigger sumtran_refused for sumtran before insert or update "
                           "as begin exception totals_refused; end"));
    }
    Open open(*db);
    BetBook book(open.connection, f.Date(), QStringLiteral("PC1"));
    bool thrown = false;
    try {
        book.Add({{QStringLiteral("PC1"), 1, 1, 2}, QStringLiteral("456"), {5, 0, 0}, 0});
    } catch (const DbError& e) {
        thrown = true;
        QVERIFY2(e.Description().contains(QLatin1String("totals refused")), qPrintable(e.Description()));
    }
    QVERIFY(thrown);
    // Only the first line remains, so the second line's row was undone together with its failed
    // totals.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 1);
}

void TestBetBook::closedDraw()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    Open open(*db);
    BetBook book(open.connection, f.Date(), QStringLiteral("PC1"));
    // With no tclosed row betting is open, 'N' keeps it open and 'Y' closes it. The update has no
    // where clause, which is fine because only one row exists.
    QVERIFY(!book.IsBettingClosed());
    db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'N')").arg(f.Date()));
    QVERIFY(!book.IsBettingClosed());
    db->Exec(QStringLiteral("update tclosed set closed='Y'"));
    QVERIFY(book.IsBettingClosed());
}

// Two windows under one computer name (a terminal server): while one
// window's line in slip 2 is not committed yet, the other window's line in
// slip 3 waits for it and takes the next sqorder, never the same one.
void TestBetBook::windowsOfOneComputerNumberApart()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    Open first(*db);
    BetBook(first.connection, f.Date(), QStringLiteral("PC1"))
        .Add({{QStringLiteral("PC1"), 1, 1, 1}, "45", {10, 0, 0}, 0});
    // After the one committed line this is 2, and both windows start from it.
    const int bothExpect = BetBook(first.connection, f.Date(), QStringLiteral("PC1")).NextSqorder();
    QString error;
    int taken = 0;
    {
        // The first window's save, between its line and its commit.
        Open window(*db);
        TransactionScope tx(window.connection);
        BetBook book(window.connection, f.Date(), QStringLiteral("PC1"));
        // The lock taken inside the open transaction is what makes the second window wait until
        // the commit.
        book.LockLinesOfComputer();
        QVERIFY(book.AddRow({{QStringLiteral("PC1"), 1, 2, bothExpect}, "67", {20, 0, 0}, 0}));
        // The second window counted from the same start.
        std::unique_ptr<QThread> other(QThread::create([&] {
            try {
                Open o(*db);
                taken = BetBook(o.connection, f.Date(), QStringLiteral("PC1"))
                            .AddNumbered({{QStringLiteral("PC1"), 1, 3, bothExpect}, "89", {30, 0, 0}, 0});
            } catch (const DbError& e) {
                error = e.Description();
            }
        }));
        other->start();
        // Gives the other thread time to reach its wait before the first window commits.
        QThread::msleep(300);
        tx.Commit();
        QVERIFY(other->wait(30000));
    }
    QCOMPARE(error, QString());
    // The second window must not reuse 2; it takes 3, giving the expected rows "2 #2 67;3 #3 89".
    QCOMPARE(taken, bothExpect + 1);
    QStringList rows;
    const QString stored = QStringLiteral("select sqorder,poyno,digit from trans order by sqorder,poyno");
    for (const QVariantList& r : db->Query(stored))
        rows << QStringLiteral("%1 #%2 %3").arg(r[0].toInt()).arg(r[1].toInt()).arg(r[2].toString().trimmed());
    QCOMPARE(rows.join(';'), QStringLiteral("1 #1 45;2 #2 67;3 #3 89"));
}

// Two helper processes on Firebird each write 400 lines under their own computer name. Each must
// exit with 0 and print one line per booked line.
void TestBetBook::twoComputersKeepEveryLine()
{
    auto db = TestDb::Create(TestDb::Firebird);
    Fixture f(*db);
    const int lines = 400;
    QProcess a, b;
    for (auto [p, oprno] : {std::pair{&a, "PC-A"}, std::pair{&b, "PC-B"}})
        p->start(HelperPath(), {db->ConnectionString(), f.Date(), QString::fromLatin1(oprno), QString::number(lines)});
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(180000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        QCOMPARE(p->readAllStandardOutput().count('\n'), lines);
    }
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 2 * lines);
    // Equal counts mean no two of PC-A's lines share an sqorder.
    QCOMPARE(db->Scalar(QStringLiteral("select count(distinct sqorder) from trans where oprno='PC-A'")).toInt(), lines);
    // Each computer's script, twice: exact totals on the shared rows.
    double upper123 = 0, tod123 = 0;
    // Recomputes the amounts the helper's script books on 123. Upper is 10+i%7 for every i with
    // i%8==0, and tod is 2.5*(i%3) when i%8 is 0, 1 or 6. For example, i=1 adds tod 2.5 and i=8
    // adds upper 11. Both computers run the script, hence the doubling.
    for (int i = 0; i < lines; ++i) {
        const int n = i % 8;
        if (n == 0)
            upper123 += 10 + i % 7;
        if (n == 0 || n == 1 || n == 6)
            tod123 += 2.5 * (i % 3);
    }
    const auto row = db->Query(QStringLiteral("select uamnt,tamnt from sumtran where digit='123'"));
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0][0].toDouble(), 2 * upper123);
    QCOMPARE(row[0][1].toDouble(), 2 * tod123);
    QCOMPARE(f.TotalsMismatch(), QString());
}

// Each engine runs with 1, 12 and 30 conflicts in a row, under names such as "firebird 12".
void TestBetBook::lineOutlastsConflicts_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("conflicts");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (int conflicts : {1, 12, 30}) {
            const QByteArray name =
                (engine == TestDb::Sqlite ? "sqlite " : "firebird ") + QByteArray::number(conflicts);
            QTest::newRow(name.constData()) << engine << conflicts;
        }
}

// With eight computers on the same numbers a line can meet another
// computer's change many times running; it waits its turn and is booked
// once, whatever was written in the tries that failed.
void TestBetBook::lineOutlastsConflicts()
{
    QFETCH(int, engine);
    QFETCH(int, conflicts);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    Open open(*db);
    BetBook book(open.connection, f.Date(), QStringLiteral("PC1"));
    const BetLine line{{QStringLiteral("PC1"), 1, 1, 1}, QStringLiteral("321"), {100, 20, 5}, 0};
    int tries = 0;
    // The body writes the row and the totals, then throws a conflict on each of its first
    // `conflicts` tries. InTransaction must retry without rethrowing, so tries ends at
    // conflicts+1.
    QVERIFY_THROWS_NO_EXCEPTION(book.InTransaction([&] {
        book.AddRow(line);
        book.BookTotals(line.digit, line.amounts);
        if (++tries <= conflicts)
            throw DbError(QStringLiteral("update conflicts with concurrent update"), QStringLiteral("conflict"),
                          DbError::Reason::Conflict);
    }));
    QCOMPARE(tries, conflicts + 1);
    // One row and single totals show that the failed tries' writes did not stay. The tod 5 of 321
    // is booked on 123.
    QCOMPARE(f.TransRowsText(), QStringLiteral("321:100/20/5@0"));
    QCOMPARE(TotalsOf(*db, f, "321,123"), QStringLiteral("321:100/20/0,123:0/0/5"));
}

// Totals another computer holds and does not let go: the line waits a
// bounded time, then the operator is told in Thai that it was not saved,
// and nothing of it is stored. Once the totals are free it goes through.
void TestBetBook::heldTotalsEndInTheBusyMessage()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.Bet(1, 1, QStringLiteral("123"), 10, 0, 0);
    Open open(*db);
    Open other(*db);
    // The second connection's uncommitted update holds the 123 totals row, so PC2's add cannot
    // book its totals.
    other.connection.BeginTrans();
    other.connection.Execute(
        QStringLiteral("update sumtran set uamnt=uamnt+1 where trandt=%1 and digit='123'").arg(f.Date()));
    BetBook book(open.connection, f.Date(), QStringLiteral("PC2"));
    const BetLine line{{QStringLiteral("PC2"), 1, 1, 1}, QStringLiteral("123"), {100, 0, 0}, 0};
    bool told = false;
    try {
        book.Add(line);
    } catch (const DbError& e) {
        told = true;
        QVERIFY(e.IsConflict());
        // The short message and the engine-specific cause are compared exactly, so any change to
        // either text must be made here too.
        QCOMPARE(e.ErrorMessage(), QStringLiteral("บันทึกไม่สำเร็จ"));
        // The server holds the row; the file's write lock holds every table.
        const QString cause = engine == TestDb::Sqlite ? QStringLiteral(
                                  "เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ (คำนวณยอดใหม่ ตัดส่ง หรือประมวลผลรายการซื้อ) "
                                  "นานเกินรอ รายการนี้ยังไม่ได้บันทึก\n"
                                  "กรุณารอให้เครื่องนั้นทำเสร็จแล้วบันทึกรายการนี้ใหม่อีกครั้ง")
                                                       : QStringLiteral(
                                                           "เครื่องอื่นกำลังบันทึกตัวเลขเดียวกันอยู่ รายการนี้ยังไม่ได้บันทึก\n"
                                                           "กรุณาบันทึกรายการนี้ใหม่อีกครั้ง");
        // The cause is known: Thai only, no engine text below it.
        QVERIFY2(e.Description() == cause, qPrintable(e.Description()));
    }
    QVERIFY(told);
    // The rollback frees the totals and drops the +1, leaving 10 from the fixture's bet. The
    // repeated add then gives 110.
    other.connection.RollbackTrans();
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans where oprno='PC2'")).toInt(), 0);
    QCOMPARE(TotalsOf(*db, f, "123"), QStringLiteral("123:10/0/0"));
    book.Add(line);
    QCOMPARE(TotalsOf(*db, f, "123"), QStringLiteral("123:110/0/0"));
    QCOMPARE(f.TotalsMismatch(), QString());
}

// A correction of 123 to 321 stopped between its bookings (after the row
// of 123, before that of 321) while another computer enters 321, whose tod
// goes to 123: the two take the rows in one order, so one waits for the
// other instead of both waiting in a circle until the server gives up.
// The stop is a gate row a third connection holds, which the correction's
// connection meets through a trigger on the row of 123; the file database
// lets one writer in at a time, so there it runs without the gate.
void TestBetBook::correctionBesideEntryOfItsNewNumber()
{
    // Starts from 123 at 100/0/10 and 321 at 7 upper. The correction moves 100 upper to 321 and
    // keeps tod 10 on 123. The entry adds 40 upper to 321 and tod 5 to 123. The end is 123:0/0/15
    // and 321:147/0/0.
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    f.Bet(1, 1, QStringLiteral("123"), 100, 0, 10).Bet(1, 2, QStringLiteral("321"), 7, 0, 0);
    const bool gated = engine == TestDb::Firebird;
    Open gate(*db);
    if (gated) {
        db->Exec(QStringLiteral("create table gate(n integer)"));
        db->Exec(QStringLiteral("insert into gate values(0)"));
        // Fires only for the 123 row on a session marked GATED. Its update of gate then waits
        // behind the gate connection's uncommitted update.
        db->Exec(
            QStringLiteral("create trigger sumtran_gate for sumtran after update as begin "
                           "if (new.digit = '123' and rdb$get_context('USER_SESSION', 'GATED') = '1') then "
                           "update gate set n = n + 1; end"));
        // The gate connection's update stays uncommitted until the later rollback, and any marked
        // session that updates gate waits on it.
        gate.connection.BeginTrans();
        gate.connection.Execute(QStringLiteral("update gate set n = n + 1"));
    }
    const QString cs = db->ConnectionString(), trandt = f.Date();
    QString corrected = QStringLiteral("not run"), entered = QStringLiteral("not run");
    std::unique_ptr<QThread> correction(QThread::create([&] {
        try {
            Connection c;
            c.Open(cs);
            if (gated) {
                Recordset rs;
                // Only the correction's connection is marked, so the entry's updates of 123 pass
                // the trigger without waiting.
                rs.Open(QStringLiteral("select rdb$set_context('USER_SESSION', 'GATED', '1') from rdb$database"), &c);
                rs.Close();
            }
            BetBook book(c, trandt, QStringLiteral("PC1"));
            corrected = book.Update({{QStringLiteral("PC1"), 1, 1, 1}, QStringLiteral("321"), {100, 0, 10}, 0})
                            ? QString()
                            : QStringLiteral("line not found");
        } catch (const DbError& e) {
            corrected = e.Description();
        }
    }));
    std::unique_ptr<QThread> entry(QThread::create([&] {
        try {
            Connection c;
            c.Open(cs);
            BetBook(c, trandt, QStringLiteral("PC2"))
                .Add({{QStringLiteral("PC2"), 1, 1, 1}, QStringLiteral("321"), {40, 0, 5}, 0});
            entered.clear();
        } catch (const DbError& e) {
            entered = e.Description();
        }
    }));
    // The correction starts first and stops at the gate. After 700 ms the entry is waiting on the
    // rows as well, and only then is the gate let go.
    correction->start();
    QTest::qSleep(300);
    entry->start();
    QTest::qSleep(700);
    if (gated)
        gate.connection.RollbackTrans();  // the correction goes on, without a conflict of its own
    QVERIFY(correction->wait(60000));
    QVERIFY(entry->wait(60000));
    // Both threads must finish without error; a circular wait given up by the server would leave
    // its description here.
    QVERIFY2(corrected.isEmpty(), qPrintable(QStringLiteral("correction: ") + corrected));
    QVERIFY2(entered.isEmpty(), qPrintable(QStringLiteral("entry: ") + entered));
    QCOMPARE(f.TransRowsText(), QStringLiteral("321:100/0/10@0;321:7/0/0@0;321:40/0/5@0"));
    QCOMPARE(TotalsOf(*db, f, "123,321"), QStringLiteral("123:0/0/15,321:147/0/0"));
    QCOMPARE(f.TotalsMismatch(), QString());
}

// Kills a writer 50 times at random moments. Every sqorder it reported as committed must be
// stored, and the totals must match a recount.
void TestBetBook::killedWriterLosesNothing()
{
    QFETCH(int, engine);
    auto db = TestDb::Create(TestDb::Engine(engine));
    Fixture f(*db);
    QSet<int> committed;
    auto* rng = QRandomGenerator::global();
    for (int kill = 0; kill < 50; ++kill) {
        QProcess p;
        // A count of 100000 keeps the helper writing until it is killed.
        p.start(HelperPath(), {db->ConnectionString(), f.Date(), QStringLiteral("PC1"), QStringLiteral("100000")});
        QVERIFY(p.waitForStarted());
        // Wait for the first committed line, then a random moment more.
        QByteArray out;
        // Waits for a first output line, or for the helper to stop running, reading in 2-second
        // steps.
        while (!out.contains('\n') && p.state() == QProcess::Running) {
            p.waitForReadyRead(2000);
            out += p.readAllStandardOutput();
        }
        // Waits a further 0 to 59 ms, so the kill falls at varied points of a write.
        QTest::qSleep(int(rng->bounded(60u)));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(5000);
        out += p.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("C "))
                committed.insert(line.mid(2).toInt());
        QSet<int> stored;
        for (const QVariantList& r : db->Query(QStringLiteral("select sqorder from trans where oprno='PC1'")))
            stored.insert(r[0].toInt());
        // committed gathers every round's lines, so a later round must not lose the lines of
        // earlier rounds either.
        QVERIFY2(stored.contains(committed), qPrintable(QStringLiteral("kill %1").arg(kill)));
        // A commit sent just before the kill may still be landing on the
        // server; a half-written line would stay wrong however long we wait.
        QString mismatch = f.TotalsMismatch();
        // Retries up to 30 times, 100 ms apart, about 3 seconds in all, before the mismatch fails
        // the round.
        for (int wait = 0; !mismatch.isEmpty() && wait < 30; ++wait) {
            QTest::qSleep(100);
            mismatch = f.TotalsMismatch();
        }
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("kill %1\n%2").arg(kill).arg(mismatch)));
    }
    // Requires at least 50 distinct committed sqorders over the 50 rounds.
    QVERIFY(committed.size() >= 50);
}

QTEST_GUILESS_MAIN(TestBetBook)
#include "tst_betbook.moc"
