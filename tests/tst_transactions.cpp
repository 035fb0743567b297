// Transactions, prepared statements, streaming recordsets and the date
// rule of the data layer, on a real SQLite file and a real Firebird
// database.
#include "tests/support/PeakMemory.h"
#include "tests/support/TestDb.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/RowBatch.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {

// The int comes from the data row and is cast back to TestDb::Engine. The returned database must
// be kept alive for the whole test. The date given here is the one later tests expect back from
// rows written with theApp.m_strTrandt.
std::unique_ptr<TestDb> UseEngine(int engine)
{
    auto db = TestDb::Create(TestDb::Engine(engine));
    db->UseAsAppDatabase(QDate(2005, 1, 16));
    return db;
}

// Keeps the global connection closed between tests whatever happens.
struct OpenForTest {
    // The connection is opened in the constructor. If that open throws, no object exists, so the
    // destructor never closes a connection that was never opened.
    OpenForTest() { theApp.OpenConnection(); }
    // This also runs when a QVERIFY or QCOMPARE fails, because those macros return early from the
    // test function.
    ~OpenForTest() { theApp.CloseConnection(); }
};

// Counts through the test database's own access, not g_pConnection. The assertions therefore check
// what reached the database, not what the app connection sees inside its own transaction.
int Customers(TestDb& db)
{
    return db.Scalar(QStringLiteral("select count(*) from customer")).toInt();
}

// It has two markers, so a call with one or three values must be refused. The same text is run
// both by Connection::Execute and by a Statement.
const QString kInsertCustomer = QStringLiteral("insert into customer(cusno,cusname) values(?,?)");

}  // namespace

// Qt Test data-driven suite. Every slot has a _data companion, and every test body starts with
// QFETCH(int, engine), so each data row names the engine to run on. The suite therefore runs once
// per engine row.
class TestTransactions : public QObject {
    Q_OBJECT
private slots:
    // EngineRows must add an int column named "engine", because every test body fetches it under
    // that name.
    void commitAndRollback_data() { EngineRows(); }
    void commitAndRollback();
    void openTransactionRolledBackOnCloseAndDestruction_data() { EngineRows(); }
    void openTransactionRolledBackOnCloseAndDestruction();
    void failureInPreparedLoopLeavesNothing_data() { EngineRows(); }
    void failureInPreparedLoopLeavesNothing();
    void rowHeldByAnotherConnectionIsAConflict_data() { EngineRows(); }
    void rowHeldByAnotherConnectionIsAConflict();
    // Declared on its own because its rows carry a second column, the statement to run, besides
    // the engine.
    void rowErasedWhileWaitedForIsGone_data();
    void rowErasedWhileWaitedForIsGone();
    void preparedStatementAcrossTransactions_data() { EngineRows(); }
    void preparedStatementAcrossTransactions();
    void forwardOnlyStreamsInFlatMemory_data() { EngineRows(); }
    void forwardOnlyStreamsInFlatMemory();
    void streamingSelectLeavesNoTransactionBehind_data() { EngineRows(); }
    void streamingSelectLeavesNoTransactionBehind();
    void rowBatchWritesEveryRowOnce_data() { EngineRows(); }
    void rowBatchWritesEveryRowOnce();
    void textIsDateOnlyInDateColumn_data() { EngineRows(); }
    void textIsDateOnlyInDateColumn();
    void boundValuesOfEveryKind_data() { EngineRows(); }
    void boundValuesOfEveryKind();
    void fullPrecisionAmounts_data() { EngineRows(); }
    void fullPrecisionAmounts();
};

void TestTransactions::commitAndRollback()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    OpenForTest open;
    Connection& c = *g_pConnection;
    // A second connection to the same database shows what others can see while c holds work
    // uncommitted.
    Connection other;
    other.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());

    c.BeginTrans();
    QVERIFY(c.InTransaction());
    // A nested BeginTrans is refused. The check after it shows the failed call left the outer
    // transaction open.
    QVERIFY_THROWS_EXCEPTION(DbError, c.BeginTrans());
    QVERIFY(c.InTransaction());
    QCOMPARE(c.Execute(kInsertCustomer, {1, QStringLiteral("a")}), 1);
    // This Statement is prepared inside the open transaction, and its insert joins that
    // transaction.
    Statement insert(c, kInsertCustomer);
    QCOMPARE(insert.Execute({2, QStringLiteral("b")}), 1);
    // statements and recordsets of the connection see their own work...
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from customer")), 2);
    Recordset inside;
    // A Static cursor is used so RecordCount gives a number. A forward-only cursor reports -1.
    inside.Open(QStringLiteral("select cusname from customer order by cusno"), &c, CursorType::Static);
    QCOMPARE(inside.RecordCount(), 2);
    inside.Close();
    // ...and nobody else does before the commit
    Recordset outside;
    outside.Open(QStringLiteral("select count(*) from customer"), &other);
    // Zero here proves neither insert is visible outside c until the commit.
    QCOMPARE(GetFieldLong(outside, 0), 0);
    outside.Close();
    c.CommitTrans();
    QVERIFY(!c.InTransaction());
    // Commit and rollback with no transaction open both throw rather than doing nothing.
    QVERIFY_THROWS_EXCEPTION(DbError, c.CommitTrans());
    QVERIFY_THROWS_EXCEPTION(DbError, c.RollbackTrans());
    QCOMPARE(Customers(*db), 2);

    {
        TransactionScope tx(c);
        c.Execute(QStringLiteral("update customer set cusname='changed'"));
        c.Execute(kInsertCustomer, {3, QStringLiteral("c")});
        // The update touched both committed rows. Inside the scope both read 'changed'; after the
        // scope, 0 rows have that name and row 3 is gone.
        QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from customer where cusname='changed'")), 2);
        // no Commit: leaving the block rolls back
    }
    QVERIFY(!c.InTransaction());
    QCOMPARE(Customers(*db), 2);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from customer where cusname='changed'")).toInt(), 0);

    c.BeginTrans();
    c.Execute(kInsertCustomer, {4, QStringLiteral("d")});
    c.RollbackTrans();
    {
        TransactionScope tx(c);
        c.Execute(kInsertCustomer, {5, QStringLiteral("e")});
        tx.Commit();
    }
    // Row 4 was rolled back and row 5 committed, so 1 of the keys (4, 5) is present.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from customer where cusno in (4,5)")).toInt(), 1);
    QCOMPARE(db->Scalar(QStringLiteral("select cusname from customer where cusno=5")).toString(), QStringLiteral("e"));
    // outside a transaction each statement is seen by others at once
    c.Execute(kInsertCustomer, {6, QStringLiteral("f")});
    Recordset seen;
    seen.Open(QStringLiteral("select cusname from customer where cusno=6"), &other);
    QCOMPARE(GetFieldString(seen, 0), QStringLiteral("f"));
}

void TestTransactions::openTransactionRolledBackOnCloseAndDestruction()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    {
        OpenForTest open;
        // The transaction is left open on purpose, so the OpenForTest destructor closes a
        // connection that still has uncommitted work.
        g_pConnection->BeginTrans();
        g_pConnection->Execute(kInsertCustomer, {1, QStringLiteral("closed")});
    }
    // Closing rolled the transaction back and cleared InTransaction, and the insert is gone.
    QVERIFY(!g_pConnection->IsOpen());
    QVERIFY(!g_pConnection->InTransaction());
    QCOMPARE(Customers(*db), 0);
    {
        // This is a private connection, not g_pConnection. Destroying it while a transaction, a
        // Statement and a Recordset are still open is the case under test.
        auto c = std::make_unique<Connection>();
        c->Open(db->ConnectionString(), theApp.DatabaseUser(), theApp.DatabasePassword());
        c->BeginTrans();
        Statement insert(*c, kInsertCustomer);
        insert.Execute({2, QStringLiteral("destroyed")});
        Recordset rs;
        rs.Open(QStringLiteral("select cusno from customer"), c.get());
        // The connection is destroyed first, while insert and rs still refer to it. Both are
        // destroyed later, at the closing brace.
        c.reset();
        // what was opened on it is dead, not a crash
        QVERIFY_THROWS_EXCEPTION(DbError, rs.MoveNext());
    }
    // Destroying the connection rolled back its open transaction as well, so row 2 never reached
    // the database.
    QCOMPARE(Customers(*db), 0);
    // the connection works as before afterwards
    OpenForTest open;
    QCOMPARE(g_pConnection->Execute(kInsertCustomer, {3, QStringLiteral("kept")}), 1);
    QCOMPARE(Customers(*db), 1);
}

// Rows many to a statement: every row once, with its own values, whatever
// the number of rows and the number held; a failing statement takes its
// transaction's rows with it.
void TestTransactions::rowBatchWritesEveryRowOnce()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    OpenForTest open;
    // RowBatch is given the insert head and one row's value group. The casts give each marker a
    // type, in the order of the column list.
    const QString head = QStringLiteral("insert into customer(cusno,cusname,pct11)");
    const QString values = QStringLiteral("CAST(? AS INTEGER),CAST(? AS VARCHAR(40)),CAST(? AS DOUBLE PRECISION)");
    struct Case {
        int hold, rows;
    };
    // The row counts sit around the number held: 0, 1, one short, exactly, one over, and 2.5
    // times. Also tested: 23 rows with 7 held, which is three full groups plus 2, and 4321 rows
    // with 4000 held.
    for (const Case c : {Case{100, 0}, Case{100, 1}, Case{100, 99}, Case{100, 100}, Case{100, 101}, Case{100, 250},
                         Case{7, 23}, Case{4000, 4321}}) {
        const QString label = QStringLiteral("hold %1, rows %2").arg(c.hold).arg(c.rows);
        {
            TransactionScope tx(*g_pConnection);
            RowBatch batch(*g_pConnection, head, values, c.hold);
            for (int i = 1; i <= c.rows; ++i)
                batch.Add({i, QStringLiteral("ลูกค้า %1").arg(i), i / 4.0});
            // The second Flush must write nothing more. A row written twice would break the count
            // or hit the key.
            batch.Flush();
            batch.Flush();
            tx.Commit();
        }
        QVERIFY2(Customers(*db) == c.rows, qPrintable(label));
        if (c.rows > 0) {
            const QVariantList sums = db->Query(QStringLiteral("select sum(cusno),sum(pct11),min(cusname),max(cusno) "
                                                               "from customer"))
                                          .value(0);
            // For 250 rows: the sum of keys is 250*251/2 = 31375, the sum of i/4 is 250*251/8 =
            // 7843.75, and the maximum key is 250.
            QCOMPARE(sums.value(0).toLongLong(), qint64(c.rows) * (c.rows + 1) / 2);
            QCOMPARE(sums.value(1).toDouble(), c.rows * (c.rows + 1) / 8.0);
            // The name of row 1 is the smallest string, since "…1" is a prefix of "…10" and sorts
            // before "…2".
            QCOMPARE(sums.value(2).toString(), QStringLiteral("ลูกค้า 1"));
            QCOMPARE(sums.value(3).toInt(), c.rows);
        }
        // The table is emptied through the test database so the next case starts from 0 rows.
        db->Exec(QStringLiteral("delete from customer"));
    }

    // Rows held are not written before their turn; values laid end to end.
    {
        TransactionScope tx(*g_pConnection);
        // With 300 held, each Add passes six values, which is two rows. After 149 Adds, 298 rows
        // are held and none written, as the zero count shows.
        RowBatch batch(*g_pConnection, head, values, 300);
        for (int i = 1; i <= 149; ++i)
            batch.Add({2 * i - 1, QStringLiteral("a"), 0.0, 2 * i, QStringLiteral("b"), 0.0});
        QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from customer")), 0);
        // The 150th Add brings the held rows to 300, and all of them are written at once.
        batch.Add({299, QStringLiteral("a"), 0.0, 300, QStringLiteral("b"), 0.0});
        QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from customer")), 300);
        // The 'b' rows have the even keys 2..300, whose sum is 2*(150*151/2) = 22650.
        QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select sum(cusno) from customer where cusname='b'")),
                 151 * 150);
        tx.Commit();
    }
    db->Exec(QStringLiteral("delete from customer"));

    // A duplicate in the third statement: nothing of the transaction stays.
    db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(250,'there before')"));
    bool duplicate = false;
    try {
        TransactionScope tx(*g_pConnection);
        // No hold is given here, so the batch uses its default.
        RowBatch batch(*g_pConnection, head, values);
        for (int i = 1; i <= 300; ++i)
            batch.Add({i, QStringLiteral("ลูกค้า %1").arg(i), 0.0});
        // The throw leaves tx uncommitted, and its destructor during unwinding rolls back every
        // statement the batch had already run.
        batch.Flush();
        tx.Commit();
    } catch (const DbError& e) {
        duplicate = e.IsDuplicate();
    }
    QVERIFY(duplicate);
    QCOMPARE(Customers(*db), 1);
}

void TestTransactions::failureInPreparedLoopLeavesNothing()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    // The loop inserts keys 1 to 49 and then hits this row at 50.
    db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(50,'there before')"));
    OpenForTest open;
    bool duplicate = false;
    try {
        TransactionScope tx(*g_pConnection);
        Statement insert(*g_pConnection, kInsertCustomer);
        for (int cusno = 1; cusno <= 100; ++cusno)
            insert.Execute({cusno, QStringLiteral("customer %1").arg(cusno)});
        tx.Commit();
        QFAIL("the loop ran into the existing customer 50");
    } catch (const DbError& e) {
        duplicate = e.IsDuplicate();
        // A duplicate key is reported as a duplicate and not as a conflict. Callers tell the two
        // apart, for example to decide on a retry.
        QVERIFY(!e.IsConflict());
    }
    QVERIFY(duplicate);
    QVERIFY(!g_pConnection->InTransaction());
    // The 49 inserted rows went with the rollback, and only the row from before remains.
    QCOMPARE(Customers(*db), 1);

    // A failure that is not the engine's: the same, all or nothing.
    try {
        TransactionScope tx(*g_pConnection);
        Statement insert(*g_pConnection, kInsertCustomer);
        insert.Execute({1, QStringLiteral("one")});
        // Row 1 is already in the transaction when this throws. The unwinding scope must take it
        // back too.
        insert.Execute({2});  // one value short
        tx.Commit();
    } catch (const DbError&) {
    }
    QCOMPARE(Customers(*db), 1);
}

void TestTransactions::rowHeldByAnotherConnectionIsAConflict()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(1,'free')"));
    OpenForTest open;
    Connection other;
    other.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
    // The other connection's uncommitted update holds row 1 until its rollback further down.
    other.BeginTrans();
    QCOMPARE(other.Execute(QStringLiteral("update customer set cusname='held' where cusno=1")), 1);
    // The writer waits a while for the row, then gives up with an error
    // that says a retry may succeed; it does not wait for ever.
    const QString update = QStringLiteral("update customer set cusname=? where cusno=1");
    bool conflict = false;
    try {
        TransactionScope tx(*g_pConnection);
        // Both connections run on this one thread. If the write waited without limit, the test
        // would hang, because the holder only lets go after this block.
        g_pConnection->Execute(update, {QStringLiteral("mine")});
        tx.Commit();
    } catch (const DbError& e) {
        conflict = e.IsConflict();
        QVERIFY(!e.IsDuplicate());
        QVERIFY(!e.Description().isEmpty());
    }
    QVERIFY(conflict);
    // The failed scope rolled back, so no transaction is left to block the retry.
    QVERIFY(!g_pConnection->InTransaction());
    other.RollbackTrans();
    // once the row is free, the retry goes through
    QCOMPARE(g_pConnection->Execute(update, {QStringLiteral("mine")}), 1);
    QCOMPARE(db->Scalar(QStringLiteral("select cusname from customer")).toString(), QStringLiteral("mine"));
}

void TestTransactions::rowErasedWhileWaitedForIsGone_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("statement");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        // Row names get an engine prefix so each engine's three rows have distinct names.
        const QByteArray e = engine == TestDb::Sqlite ? "sqlite " : "firebird ";
        QTest::newRow(e + "update") << engine << QStringLiteral("update customer set cusname='mine' where cusno=1");
        QTest::newRow(e + "delete") << engine << QStringLiteral("delete from customer where cusno=1");
        // The test body tells this row from the other two only by its text starting with
        // upper-case "SELECT".
        QTest::newRow(e + "locking read")
            << engine
            << LockingSelect(QStringLiteral("cusname"), QStringLiteral("customer"), QStringLiteral("cusno=1"),
                             engine == TestDb::Sqlite ? DbAccess : DbFirebird);
    }
}

// Another connection removes a row and commits while a write of this one
// waits for it: the write is tried again and finds no row, as when the
// removal had come first; the engine's own text never reaches the caller.
void TestTransactions::rowErasedWhileWaitedForIsGone()
{
    QFETCH(int, engine);
    QFETCH(QString, statement);
    auto db = UseEngine(engine);
    db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(1,'gone')"));
    OpenForTest open;
    // The semaphore is released once the other thread has deleted row 1 and still holds it
    // uncommitted, or once it has failed.
    QSemaphore held;
    QString otherFailed;
    // The thread opens its own Connection. It shares only the semaphore and otherFailed with this
    // thread, by reference.
    std::unique_ptr<QThread> other(QThread::create([&] {
        try {
            Connection c;
            c.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
            TransactionScope tx(c);
            c.Execute(QStringLiteral("delete from customer where cusno=1"));
            // The main write starts after this release, so it meets the row while the deletion is
            // uncommitted. The 500 ms sleep keeps it waiting before the commit.
            held.release();
            QThread::msleep(500);
            tx.Commit();
        } catch (const DbError& e) {
            // Releasing here too keeps the main thread from waiting the full 30 s when the other
            // side failed.
            otherFailed = e.Description();
            held.release();
        }
    }));
    other->start();
    QVERIFY(held.tryAcquire(1, 30000));
    int rows = -1;
    QString failed;
    try {
        // rows is set afresh in every run of the lambda, so a second attempt overwrites whatever
        // an earlier attempt counted.
        RunInTransaction(*g_pConnection, [&] {
            if (statement.startsWith(u"SELECT")) {
                Recordset rs;
                rs.Open(statement, g_pConnection);
                for (rows = 0; !rs.IsEOF(); rs.MoveNext())
                    ++rows;
            } else {
                rows = g_pConnection->Execute(statement);
            }
        });
    } catch (const DbError& e) {
        failed = e.Description();
    }
    // The thread is joined before otherFailed is read, so that string is no longer being written.
    QVERIFY(other->wait(30000));
    QVERIFY2(otherFailed.isEmpty(), qPrintable(otherFailed));
    QCOMPARE(failed, QString());
    // Zero rows updated, deleted or read, and no error: the same result as if the deletion had
    // come first.
    QCOMPARE(rows, 0);
    QCOMPARE(Customers(*db), 0);
}

void TestTransactions::preparedStatementAcrossTransactions()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    OpenForTest open;
    Connection& c = *g_pConnection;
    // This statement is prepared once, before any transaction, and then used under every mode
    // below.
    Statement insert(c, kInsertCustomer);
    const QString count = QStringLiteral("select count(*) from customer");
    int cusno = 0;
    // autocommit, a committed, a rolled-back and a committed transaction,
    // autocommit again: the one statement and the cached text in each
    const struct {
        int mode;  // 0 autocommit, 1 commit, 2 rollback
        int expected;
    } steps[] = {{0, 2}, {1, 4}, {2, 4}, {1, 6}, {0, 8}, {2, 8}, {0, 10}};
    for (const auto& step : steps) {
        if (step.mode != 0)
            c.BeginTrans();
        // cusno advances even on rolled-back steps, so later steps never reuse a key. Keys 5, 6,
        // 11 and 12 stay unused.
        insert.Execute({++cusno, QStringLiteral("s")});
        c.Execute(kInsertCustomer, {++cusno, QStringLiteral("c")});
        if (step.mode == 1)
            c.CommitTrans();
        else if (step.mode == 2)
            c.RollbackTrans();
        QCOMPARE(theApp.QueryScalarLong(count), step.expected);
        QCOMPARE(Customers(*db), step.expected);
    }
    // a statement outlives a close and an open of its connection
    theApp.CloseConnection();
    // This call consumes key 15 while failing. The reopened insert uses 16, making 11 rows.
    QVERIFY_THROWS_EXCEPTION(DbError, insert.Execute({++cusno, QStringLiteral("closed")}));
    theApp.OpenConnection();
    QCOMPARE(insert.Execute({++cusno, QStringLiteral("reopened")}), 1);
    QCOMPARE(Customers(*db), 11);
    // the same text read while another recordset is reading it
    Recordset outer;
    // Both recordsets use the same text with different values and are open at once. The inner one
    // is read to its end while the outer one sits on its first row.
    outer.Open(QStringLiteral("select cusno from customer where cusno<=?"), {2}, &c);
    Recordset inner;
    inner.Open(QStringLiteral("select cusno from customer where cusno<=?"), {1}, &c);
    QCOMPARE(GetFieldLong(inner, 0), 1);
    inner.MoveNext();
    QVERIFY(inner.IsEOF());
    // Outer still starts at key 1 and moves to 2. Reading inner changed neither its position nor
    // its bound value.
    QCOMPARE(GetFieldLong(outer, 0), 1);
    outer.MoveNext();
    QCOMPARE(GetFieldLong(outer, 0), 2);
}

void TestTransactions::forwardOnlyStreamsInFlatMemory()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    OpenForTest open;
    Connection& c = *g_pConnection;
    constexpr int kLines = 500;
    // The self-join pairs each of the 500 a-rows with the 400 b-rows where sqorder <= 400, giving
    // 200,000 rows.
    constexpr int kCopies = 400;  // the scan reads kLines * kCopies rows
    {
        TransactionScope tx(c);
        // digit is i%1000 with three zero-padded digits, so 7 becomes "007". amnt1 is 10.25*i.
        Statement insert(
            c, QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                              "values(%1,?,1,?,?,?,0,0,0,1)")
                   .arg(theApp.m_strTrandt));
        for (int i = 1; i <= kLines; ++i)
            insert.Execute({QStringLiteral("operator name of some length %1").arg(i), i,
                            QString::asprintf("%03d", i % 1000), 10.25 * i});
        tx.Commit();
    }
    const QString scan = QStringLiteral(
                             "select a.oprno, a.digit, a.amnt1, b.sqorder, a.trandt from trans a, trans b "
                             "where b.sqorder <= %1")
                             .arg(kCopies);
    Recordset rs;
    // Measuring starts before Open, so any buffering of the result is counted.
    const PeakMemory memory;
    rs.Open(scan, &c, CursorType::ForwardOnly);
    // A forward-only cursor cannot know its size without reading everything, so it reports -1.
    QCOMPARE(rs.RecordCount(), -1);
    qint64 rows = 0;
    double sum = 0;
    while (!rs.IsEOF()) {
        sum += GetFieldDouble(rs, 2);
        ++rows;
        rs.MoveNext();
    }
    const qint64 growth = memory.GrowthKb();
    rs.Close();
    QCOMPARE(rows, qint64(kLines) * kCopies);
    // Each amnt1 is summed 400 times: 10.25*125250*400 = 513,525,000. Every term is a multiple of
    // 0.25, so the double sum is exact and can be compared with equality.
    QCOMPARE(sum, 10.25 * kLines * (kLines + 1) / 2 * kCopies);
    // Held whole, these rows take well over 60 MB.
    if (PeakMemory::Meaningful())
        QVERIFY2(growth >= 0 && growth < 16 * 1024, qPrintable(QStringLiteral("memory grew by %1 kB").arg(growth)));
    // a forward-only recordset may still go back to the start and to the end
    rs.Open(QStringLiteral("select sqorder from trans where sqorder<=3 order by sqorder"), &c);
    // MoveFirst after MoveNext goes back to key 1. MovePrevious is refused, MoveLast reaches 3,
    // and one more MoveNext gives EOF.
    rs.MoveNext();
    rs.MoveFirst();
    QCOMPARE(GetFieldLong(rs, 0), 1);
    QVERIFY_THROWS_EXCEPTION(DbError, rs.MovePrevious());
    rs.MoveLast();
    QCOMPARE(GetFieldLong(rs, 0), 3);
    rs.MoveNext();
    QVERIFY(rs.IsEOF());
    rs.Close();
    // static and dynamic recordsets keep their snapshot and know their size
    for (CursorType type : {CursorType::Static, CursorType::Dynamic}) {
        Recordset snapshot;
        snapshot.Open(QStringLiteral("select sqorder, amnt1 from trans where sqorder<=3 order by sqorder"), &c, type);
        QCOMPARE(snapshot.RecordCount(), 3);
        snapshot.MoveNext();
        const double amount = GetFieldDouble(snapshot, 1);
        c.Execute(QStringLiteral("update trans set amnt1=amnt1+1 where sqorder=2"));
        snapshot.MoveLast();
        snapshot.MovePrevious();
        // The update through the same connection is not seen until Requery. After Requery, the
        // cursor starts again at key 1, so one MoveNext reaches key 2.
        QCOMPARE(GetFieldDouble(snapshot, 1), amount);
        snapshot.Requery();
        snapshot.MoveNext();
        QCOMPARE(GetFieldDouble(snapshot, 1), amount + 1);
    }
}

void TestTransactions::streamingSelectLeavesNoTransactionBehind()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    // The three rows are written through the test database, so they are committed before the app
    // connection opens.
    for (int i = 1; i <= 3; ++i)
        db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(%1,'old')").arg(i));
    OpenForTest open;
    Connection& c = *g_pConnection;
    Connection other;
    other.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
    {
        Recordset reading;
        reading.Open(QStringLiteral("select cusno, cusname from customer order by cusno"), &c);
        QCOMPARE(GetFieldString(reading, 1), QStringLiteral("old"));
        // while it reads, the connection writes, each write seen at once
        QCOMPARE(c.Execute(QStringLiteral("update customer set cusname='mine' where cusno=3")), 1);
        Recordset seen;
        seen.Open(QStringLiteral("select cusname from customer where cusno=3"), &other);
        QCOMPARE(GetFieldString(seen, 0), QStringLiteral("mine"));
        seen.Close();
        // a transaction of its own may begin and commit meanwhile
        c.BeginTrans();
        c.Execute(QStringLiteral("update customer set cusname='tx' where cusno=1"));
        c.CommitTrans();
        // and another connection writes the rows it reads
        QCOMPARE(other.Execute(QStringLiteral("update customer set cusname='theirs' where cusno=2")), 1);
        reading.MoveNext();
        // Only the key is checked here, so either name for row 2 passes.
        QCOMPARE(GetFieldLong(reading, 0), 2);
    }
    // a later read sees every write: no old snapshot is left behind
    QCOMPARE(theApp.QueryScalarString(QStringLiteral("select cusname from customer where cusno=2")),
             QStringLiteral("theirs"));
    QCOMPARE(other.Execute(QStringLiteral("update customer set cusname='again' where cusno=1")), 1);
    QCOMPARE(theApp.QueryScalarString(QStringLiteral("select cusname from customer where cusno=1")),
             QStringLiteral("again"));
    // The Firebird monitoring table counts this attachment's open transactions, and the counting
    // query itself is 1 of them.
    if (engine == TestDb::Firebird) {
        const QString open =
            QStringLiteral("select count(*) from mon$transactions where mon$attachment_id = current_connection");
        // the query's own transaction only
        QCOMPARE(theApp.QueryScalarLong(open), 1);
        Recordset reading;
        reading.Open(QStringLiteral("select cusno from customer"), &c);
        // An open recordset holds a transaction of its own until it is closed.
        QCOMPARE(theApp.QueryScalarLong(open), 2);
        reading.Close();
        QCOMPARE(theApp.QueryScalarLong(open), 1);
        // read to the end, the recordset's transaction ends by itself
        reading.Open(QStringLiteral("select cusno from customer"), &c);
        while (!reading.IsEOF())
            reading.MoveNext();
        QCOMPARE(theApp.QueryScalarLong(open), 1);
        // so does a failing statement's
        QVERIFY_THROWS_EXCEPTION(DbError, c.Execute(kInsertCustomer, {1, QStringLiteral("twice")}));
        QCOMPARE(theApp.QueryScalarLong(open), 1);
        c.Execute(QStringLiteral("execute procedure calc_sum %1").arg(theApp.m_strTrandt));
        QCOMPARE(theApp.QueryScalarLong(open), 1);
    }
}

void TestTransactions::textIsDateOnlyInDateColumn()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    const bool sqlite = engine == TestDb::Sqlite;
    // One row is seeded in each table so each query below returns a value.
    db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(theApp.m_strTrandt));
    db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(1,'2005-01-16')"));
    db->Exec(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                            "values(%1,'PC1',1,1,'123',100,0,0,0,1)")
                 .arg(theApp.m_strTrandt));
    // The expected type depends on the column's declared type, not on how the text looks. A name
    // column and a literal stay Text even when they read like a date.
    const struct {
        const char* sql;
        FieldType onSqlite;
        FieldType onFirebird;
    } cases[] = {
        {"select trandt from tclosed", FieldType::Date, FieldType::Date},
        {"select trandt from vcountdat", FieldType::Date, FieldType::Date},
        {"select cusname from customer", FieldType::Text, FieldType::Text},
        {"select cusname from customer union all select cusname from customer", FieldType::Text, FieldType::Text},
        {"select cusname || '' from customer", FieldType::Text, FieldType::Text},
        {"select '2005-01-16' from tclosed", FieldType::Text, FieldType::Text},
        // an expression over a date column has no declared type on the
        // file database
        {"select max(trandt) from tclosed", FieldType::Text, FieldType::Date},
    };
    OpenForTest open;
    for (const auto& c : cases) {
        const QString sql = QString::fromLatin1(c.sql);
        Recordset rs;
        rs.Open(sql, g_pConnection);
        const FieldValue f = rs.Field(0);
        QVERIFY2(f.type == (sqlite ? c.onSqlite : c.onFirebird), c.sql);
        // A Date field is shown by GetFieldString as "16/01/2548". A Text field keeps its stored
        // text.
        QCOMPARE(GetFieldString(rs, 0),
                 f.type == FieldType::Date ? QStringLiteral("16/01/2548") : QStringLiteral("2005-01-16"));
        // the reader that wants a date gets one either way
        QCOMPARE(theApp.QueryScalarDate(sql), QDateTime(QDate(2005, 1, 16), QTime(0, 0)));
    }
}

void TestTransactions::boundValuesOfEveryKind()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    OpenForTest open;
    // Each case binds one Qt type into a column and reads it back. The cases are: an int into
    // text, Thai digits unchanged, numeric text into an amount, 3,000,000,000, which is above the
    // 32-bit limit of 2,147,483,647, and a QDate and a midnight QDateTime, which give the same
    // date.
    const struct {
        const char* column;
        QVariant bound;
        QVariant read;  // as GetFieldString shows it, or a double for amounts
    } cases[] = {
        {"digit", 123, QStringLiteral("123")},
        {"digit", QStringLiteral("๑๒๓"), QStringLiteral("๑๒๓")},
        {"uamnt", QStringLiteral("12.5"), 12.5},
        {"uamnt", 1234567.89, 1234567.89},
        {"uamnt", qint64(3000000000), 3000000000.0},
        {"trandt", QDate(2005, 1, 16), QStringLiteral("16/01/2548")},
        {"trandt", QDateTime(QDate(2005, 1, 16), QTime(0, 0)), QStringLiteral("16/01/2548")},
    };
    int row = 0;
    for (const auto& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        // The keys k1, k2, and so on give each case a row of its own to find again.
        const QString key = QStringLiteral("k%1").arg(++row);
        const QString what = column + QLatin1Char(' ') + c.bound.toString();
        // each case in its own row: sumtran keys on the draw and the number
        if (column == QLatin1String("trandt")) {
            QCOMPARE(
                g_pConnection->Execute(QStringLiteral("insert into sumtran(trandt,digit) values(?,?)"), {c.bound, key}),
                1);
        } else if (column == QLatin1String("digit")) {
            // In the digit case the bound value goes into digit, and the case number goes into
            // uamnt so the select below can find the row.
            QCOMPARE(
                g_pConnection->Execute(
                    QStringLiteral("insert into sumtran(trandt,digit,uamnt) values(%1,?,?)").arg(theApp.m_strTrandt),
                    {c.bound, row}),
                1);
        } else {
            QCOMPARE(g_pConnection->Execute(QStringLiteral("insert into sumtran(trandt,digit,%1) values(%2,?,?)")
                                                .arg(column, theApp.m_strTrandt),
                                            {key, c.bound}),
                     1);
        }
        Recordset rs;
        if (column == QLatin1String("digit"))
            rs.Open(QStringLiteral("select digit from sumtran where uamnt=?"), {row}, g_pConnection);
        else
            rs.Open(QStringLiteral("select %1 from sumtran where digit=?").arg(column), {key}, g_pConnection);
        QVERIFY2(!rs.IsEOF(), qPrintable(what));
        // Adding 1 before qFuzzyCompare is the usual Qt way to compare values that may be near
        // zero.
        if (c.read.typeId() == QMetaType::Double)
            QVERIFY2(qFuzzyCompare(1 + GetFieldDouble(rs, 0), 1 + c.read.toDouble()), qPrintable(what));
        else
            QVERIFY2(GetFieldString(rs, 0) == c.read.toString(),
                     qPrintable(what + QLatin1String(": ") + GetFieldString(rs, 0)));
    }
    // a value short or a value too many is refused, not run with an old one
    const QString insert =
        QStringLiteral("insert into sumtran(trandt,digit,uamnt) values(%1,?,?)").arg(theApp.m_strTrandt);
    // One value and three values for two markers are both refused. The count of 'x' rows below
    // shows neither insert ran.
    QVERIFY_THROWS_EXCEPTION(DbError, g_pConnection->Execute(insert, {QStringLiteral("x")}));
    QVERIFY_THROWS_EXCEPTION(DbError, g_pConnection->Execute(insert, {QStringLiteral("x"), 1, 2}));
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran where digit='x'")).toInt(), 0);
}

void TestTransactions::fullPrecisionAmounts()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt) values(%1,'1',12345678.91,0.29)")
                 .arg(theApp.m_strTrandt));
    OpenForTest open;
    // QueryScalarAmount keeps the full double, 12345678.91, and 12345678.91 + 0.29 summed in the
    // database gives 12345679.2.
    QCOMPARE(theApp.QueryScalarAmount(QStringLiteral("select uamnt from sumtran")), 12345678.91);
    QCOMPARE(theApp.QueryScalarAmount(QStringLiteral("select sum(uamnt + lamnt) from sumtran")), 12345679.2);
    QCOMPARE(theApp.QueryScalarAmount(QStringLiteral("select lamnt from sumtran")), 0.29);
    // QueryScalarDouble gives 12345679, the value single precision holds here. Between 2^23 and
    // 2^24, consecutive floats are 1 apart.
    QCOMPARE(theApp.QueryScalarDouble(QStringLiteral("select uamnt from sumtran")), 12345679.0);
    // A query with no row gives 0.0 rather than throwing.
    QCOMPARE(theApp.QueryScalarAmount(QStringLiteral("select uamnt from sumtran where 1=0")), 0.0);
    Recordset rs;
    rs.Open(QStringLiteral("select uamnt, lamnt, digit, cast(null as double precision) from sumtran"), g_pConnection);
    QCOMPARE(GetFieldDouble(rs, 0), 12345678.91);
    QCOMPARE(GetFieldFloat(rs, 0), 12345679.0f);
    // The digit text '1' reads as 1.0, and the null column reads as 0.0.
    QCOMPARE(GetFieldDouble(rs, 2), 1.0);
    QCOMPARE(GetFieldDouble(rs, 3), 0.0);
}

// This runs the suite without a GUI. The .moc include that follows is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTransactions)
#include "tst_transactions.moc"
