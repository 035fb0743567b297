// The data layer on real databases: a fresh SQLite file and a fresh
// Firebird database per test, reached the way the program reaches them.
#include "tests/support/MessageScript.h"
#include "tests/support/TestDb.h"

#include "core/App.h"
#include "core/DataAccess.h"

#include <QFile>
#include <QtTest>
#include <cmath>
#include <functional>

namespace {

// Builds a fresh database of the given engine and makes it the program's database with the logon
// date 16 January 2005, so theApp.m_strTrandt then holds that date as a literal for this engine.
// The caller must keep the returned pointer for the whole test, because the database lives only as
// long as it does.
std::unique_ptr<TestDb> UseEngine(int engine)
{
    auto db = TestDb::Create(TestDb::Engine(engine));
    db->UseAsAppDatabase(QDate(2005, 1, 16));
    return db;
}

// A cell as every getter reads it, a refusal included.
QString ReadCell(Recordset& rs, int i)
{
    // Runs five readers on one cell and joins their results with '|'. A DbError becomes "error "
    // plus its description, so one refusing getter still leaves the other four readings in the
    // string that gets compared.
    QStringList parts;
    // Only DbError is caught here. Any other exception leaves ReadCell and fails the test.
    const auto take = [&parts](const std::function<QString()>& get) {
        try {
            parts << get();
        } catch (const DbError& e) {
            parts << QStringLiteral("error ") + e.Description();
        }
    };
    take([&] { return GetFieldString(rs, i); });
    take([&] { return GetFieldText(rs, i); });
    // 17 significant digits bring a double back exactly and 9 do the same for a float, so two
    // readings match only when the stored binary values are equal.
    take([&] { return QString::number(GetFieldDouble(rs, i), 'g', 17); });
    take([&] { return QString::number(GetFieldFloat(rs, i), 'g', 9); });
    // The raw cell as its numeric FieldType, a space, then the variant's text. This shows what the
    // getters started from.
    take([&] { return QString::number(int(rs.Field(i).type)) + QLatin1Char(' ') + rs.Field(i).value.toString(); });
    return parts.join(QLatin1Char('|'));
}

// A value exactly: its type, the type of what it holds and what it holds.
QString Exactly(const FieldValue& f)
{
    // toString would round a double or float to fewer digits, so those two types are printed with
    // 17 and 9 digits instead. For example, a float column holding 2.0001 prints as 2.0000999.
    QString held = f.value.toString();
    if (f.value.typeId() == QMetaType::Double)
        held = QString::number(f.value.toDouble(), 'g', 17);
    else if (f.value.typeId() == QMetaType::Float)
        held = QString::number(f.value.toFloat(), 'g', 9);
    // Format is "<FieldType number> <variant type name> <held text>". A NULL cell gives "0  ",
    // with both of the last parts empty.
    return QStringLiteral("%1 %2 %3").arg(int(f.type)).arg(QLatin1String(f.value.typeName())).arg(held);
}

// Every cell of the whole result as read from a static recordset's copy.
QList<QStringList> ReadStatic(const QString& sql, const std::function<QString(Recordset&, int)>& read)
{
    // Needs g_pConnection open. The static copy is local, so it is closed when this returns, and
    // the recordset under test never shares its position.
    QList<QStringList> rows;
    Recordset copy;
    copy.Open(sql, g_pConnection, CursorType::Static);
    // Walks from the first row to EOF, calling read once per cell in column order. The outer list
    // is indexed by row, the inner one by column.
    for (; !copy.IsEOF(); copy.MoveNext()) {
        QStringList row;
        for (int i = 0; i < copy.FieldCount(); ++i)
            row << read(copy, i);
        rows << row;
    }
    return rows;
}

// Keeps the global connection closed between tests whatever happens.
struct OpenForTest {
    // OpenConnection's returned notices are dropped here. A failed QCOMPARE returns from the test
    // early, but the destructor still closes the connection, so closedConnectionFailsEveryHelper
    // can rely on finding it closed.
    OpenForTest() { theApp.OpenConnection(); }
    ~OpenForTest() { theApp.CloseConnection(); }
};

}  // namespace

// Each `_data` slot fills its rows through EngineRows, so QtTest runs the matching test once per
// row and the test reads the row's int "engine" column with QFETCH. Tests without a `_data` slot
// pick their engine themselves.
class TestDataAccess : public QObject {
    Q_OBJECT
private slots:
    void typesAreTheSameOnBothEngines_data() { EngineRows(); }
    void typesAreTheSameOnBothEngines();
    void getters_data() { EngineRows(); }
    void getters();
    void singleValueQueries_data() { EngineRows(); }
    void singleValueQueries();
    void closedConnectionFailsEveryHelper_data() { EngineRows(); }
    void closedConnectionFailsEveryHelper();
    void executeSqlCountsAndErrors_data() { EngineRows(); }
    void executeSqlCountsAndErrors();
    void limitTableStatements_data() { EngineRows(); }
    void limitTableStatements();
    void executeProcedure_data() { EngineRows(); }
    void executeProcedure();
    void boundParametersCarryQuotes_data() { EngineRows(); }
    void boundParametersCarryQuotes();
    void valuesOfEveryKindReadAlike_data() { EngineRows(); }
    void valuesOfEveryKindReadAlike();
    void forwardOnlyRowStaysReadable_data() { EngineRows(); }
    void forwardOnlyRowStaysReadable();
    void recordsetNavigation_data() { EngineRows(); }
    void recordsetNavigation();
    void recordsetDeleteRemovesOneRow_data() { EngineRows(); }
    void recordsetDeleteRemovesOneRow();
    void deletingTheLastRowLeavesNothingToMoveTo_data() { EngineRows(); }
    void deletingTheLastRowLeavesNothingToMoveTo();
    void secondConnectionSeesWritesAtOnce_data() { EngineRows(); }
    void secondConnectionSeesWritesAtOnce();
    void openTwiceFails_data() { EngineRows(); }
    void openTwiceFails();
    void unreachableDatabases_data();
    void unreachableDatabases();
    void fallBackToLocalDatabase_data();
    void fallBackToLocalDatabase();
    void fallBackRecomputesDrawDateWithoutLogonDate();
    void fallBackFailingToo();
};

void TestDataAccess::typesAreTheSameOnBothEngines()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    // The engine-specific literal for 16 January 2005. It is pasted into the SQL rather than
    // bound.
    const QString d = theApp.m_strTrandt;
    // One row, so the group by gives one group: count(*) is 1, sum(supno) is 7, and max(flag +
    // null) is NULL because adding NULL yields NULL.
    db->Exec(QStringLiteral("insert into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) "
                            "values(%1,1,'123',7,100.5,0,0)")
                 .arg(d));
    OpenForTest open;
    Recordset rs;
    rs.Open(QStringLiteral("select trandt, sqorder, digit, uamnt, count(*), sum(supno), max(trandt), "
                           "cast(3000000000 as bigint), max(flag + null) from cuttrans "
                           "group by trandt, sqorder, digit, uamnt"),
            g_pConnection);
    QVERIFY(!rs.IsEOF());
    // max(trandt) is a date where the engine has a date type; on the file
    // database an expression has no declared type, so it stays text.
    const FieldType maxDate = engine == TestDb::Sqlite ? FieldType::Text : FieldType::Date;
    // One expected type per selected column, in select order. bigint holds 3000000000, which is
    // past the 2147483647 limit of a 32-bit int, so that column must come back as Int64.
    const FieldType expected[] = {FieldType::Date,   FieldType::Int32, FieldType::Text,
                                  FieldType::Double, FieldType::Int32, FieldType::Int32,
                                  maxDate,           FieldType::Int64, FieldType::Null};
    for (int i = 0; i < 9; ++i)
        QVERIFY2(rs.Field(i).type == expected[i], qPrintable(QStringLiteral("column %1").arg(i)));
    QCOMPARE(rs.Field(0).value.toDate(), QDate(2005, 1, 16));
    // GetFieldString turns a Date cell into day/month/year text, with the year shown as written
    // here. It is not ISO form.
    QCOMPARE(GetFieldString(rs, 0), QStringLiteral("16/01/2548"));
    // On SQLite the max() column is Text, so the string getter returns the stored text as it is.
    QCOMPARE(GetFieldString(rs, 6),
             engine == TestDb::Sqlite ? QStringLiteral("2005-01-16") : QStringLiteral("16/01/2548"));
    QCOMPARE(rs.FieldCount(), 9);
    // Compared in lower case because engines can report unquoted column names in a different case.
    // Firebird, for one, returns them in upper case.
    QCOMPARE(rs.FieldName(2).toLower(), QStringLiteral("digit"));
}

void TestDataAccess::getters()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    // A single row, so each grouped select in the loop yields exactly one row for that row's
    // values.
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt) "
                            "values(%1,'abc',2.0001,-2.3,2.5,3.5,12345678.91,-1)")
                 .arg(theApp.m_strTrandt));
    // One column expression and what each getter must return for it. An empty asText means the
    // text getter gives an empty string.
    struct Case {
        const char* expr;
        int asLong;
        bool longThrows;       // a failed read reaches the caller, never as 0
        const char* asString;  // nullptr: the read fails
        const char* asText;
    };
    // Every expected long here is the value rounded up: 2.0001 gives 3, -2.3 gives -2, 12.25 gives
    // 13. The string getter shows negatives in unsigned 32-bit form, so -2 gives 4294967294 (2^32
    // - 2). The text getter drops the fraction toward zero and groups thousands, so 12345678.91
    // becomes "12,345,678". The bigint 3000000000 does not fit a long, so both the long and string
    // reads throw. The sub-select over an empty cuttrans is NULL, which reads as 0 and "".
    const Case cases[] = {
        {"uamnt", 3, false, "2", "2"},
        {"lamnt", -2, false, "4294967294", "-2"},
        {"tamnt", 3, false, "2", "2"},  // halves round to even
        {"cuamnt", 4, false, "4", "3"},
        {"clamnt", 12345679, false, "12345679", "12,345,678"},
        {"ctamnt", -1, false, "4294967295", "-1"},
        {"digit", 0, true, "abc", "abc"},
        {"trandt", 38368, false, "16/01/2548", ""},
        {"count(*) * 1234", 1234, false, "1234", "1,234"},
        // a scaled whole number on the server (NUMERIC(18,2))
        {"count(*) * 12.25", 13, false, "12", "12"},
        {"cast(3000000000 as bigint)", 0, true, nullptr, ""},
        {"(select max(sqorder) from cuttrans)", 0, false, "", ""},
    };
    OpenForTest open;
    // Each case opens its own recordset, so reads from one case never see another case's cursor.
    for (const Case& c : cases) {
        const QString what = QString::fromLatin1(c.expr);
        Recordset rs;
        rs.Open(QStringLiteral("select %1 from sumtran where digit='abc' group by trandt, digit, uamnt, lamnt, "
                               "tamnt, cuamnt, clamnt, ctamnt")
                    .arg(what),
                g_pConnection);
        // Must stay at 0 through every read. A failing getter throws and shows nothing itself.
        MessageScript messages;
        if (c.longThrows)
            QVERIFY_THROWS_EXCEPTION(DbError, GetFieldLong(rs, 0));
        else
            QVERIFY2(GetFieldLong(rs, 0) == c.asLong, qPrintable(what));
        // The caller shows the error, once, where its command ends.
        QVERIFY2(messages.Count() == 0, qPrintable(what + ": " + messages.Texts()));
        if (c.asString) {
            QVERIFY2(GetFieldString(rs, 0) == QString::fromUtf8(c.asString),
                     qPrintable(what + ": " + GetFieldString(rs, 0)));
        } else {
            QVERIFY_THROWS_EXCEPTION(DbError, GetFieldString(rs, 0));
        }
        QVERIFY2(GetFieldText(rs, 0) == QString::fromUtf8(c.asText), qPrintable(what + ": " + GetFieldText(rs, 0)));
    }
    // single precision
    QCOMPARE(theApp.QueryScalarDouble(QStringLiteral("select sum(clamnt) from sumtran")), 12345679.0);
    // double(2.0001f) is 2.0001 rounded to single precision and then widened. That equality only
    // holds if the column keeps float precision.
    QCOMPARE(theApp.QueryScalarDouble(QStringLiteral("select uamnt from sumtran")), double(2.0001f));
}

void TestDataAccess::singleValueQueries()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    const QString d = theApp.m_strTrandt;
    db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(d));
    // A second date whose closed is NULL, so the tests can tell a NULL value apart from having no
    // row at all.
    db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,null)")
                 .arg(FormatDateLiteral(QDate(2005, 2, 1), theApp.m_nDbKind)));
    OpenForTest open;
    MessageScript messages;

    QCOMPARE(theApp.QueryScalarString(QStringLiteral("select closed from tclosed where trandt=%1").arg(d)),
             QStringLiteral("Y"));
    // No row and a NULL value (the next query) both give an empty QString. The caller cannot tell
    // the two apart by the result.
    QCOMPARE(theApp.QueryScalarString(QStringLiteral("select closed from tclosed where 1=0")), QString());
    QCOMPARE(theApp.QueryScalarString(QStringLiteral("select closed from tclosed where trandt=%1")
                                          .arg(FormatDateLiteral(QDate(2005, 2, 1), theApp.m_nDbKind))),
             QString());
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from tclosed")), 2);
    // A grouped query over no rows yields no groups at all, and the long and double helpers then
    // give 0.
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from tclosed where 1=0 group by closed")), 0);
    QCOMPARE(theApp.QueryScalarDouble(QStringLiteral("select count(*) from tclosed where 1=0 group by closed")), 0.0);

    // What QueryScalarDate returns when there is no row. A NULL value or text that is not a date
    // gives an invalid QDateTime instead, as the next lines check.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    QCOMPARE(theApp.QueryScalarDate(QStringLiteral("select trandt from tclosed where 1=0")), zero);
    QCOMPARE(theApp.QueryScalarDate(QStringLiteral("select max(trandt) from tclosed")),
             QDateTime(QDate(2005, 2, 1), QTime(0, 0)));
    // A text value in yyyy-mm-dd form is read as that date at midnight.
    QCOMPARE(theApp.QueryScalarDate(QStringLiteral("select '2005-01-16' from tclosed where closed='Y'")),
             QDateTime(QDate(2005, 1, 16), QTime(0, 0)));
    QVERIFY(!theApp.QueryScalarDate(QStringLiteral("select closed from tclosed where closed is null")).isValid());
    QVERIFY(!theApp.QueryScalarDate(QStringLiteral("select closed from tclosed where closed='Y'")).isValid());

    // 0 while cuttrans is empty, then the largest sqorder after rows 1 and 2 are inserted.
    QCOMPARE(theApp.GetMaxCutOrder(), 0);
    // Written through the test database's own handle, not g_pConnection. The helper must still see
    // both rows right away.
    for (int round : {1, 2})
        db->Exec(QStringLiteral(
                     "insert into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) values(%1,%2,'12',1,0,0,0)")
                     .arg(d)
                     .arg(round));
    QCOMPARE(theApp.GetMaxCutOrder(), 2);
    QCOMPARE(messages.Count(), 0);

    // The single-value queries leave errors to their caller.
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.QueryScalarString(QStringLiteral("select nothing from nowhere")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.QueryScalarLong(QStringLiteral("select count(*) from nowhere")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.QueryScalarDouble(QStringLiteral("select sum(uamnt) from nowhere")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.QueryScalarAmount(QStringLiteral("select sum(uamnt) from nowhere")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.QueryScalarDate(QStringLiteral("select max(trandt) from nowhere")));
    // A value that cannot be read as a number is an error, not 0.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             theApp.QueryScalarLong(QStringLiteral("select closed from tclosed where closed='Y'")));
    QCOMPARE(messages.Count(), 0);
}

// No OpenForTest here. The connection is closed, as every other test leaves it, and each helper
// must throw.
void TestDataAccess::closedConnectionFailsEveryHelper()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    MessageScript messages;
    QVERIFY(!g_pConnection->IsOpen());
    // The command forgot to open: an error for its caller, not "0" or "no row".
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.ExecuteSQL(QStringLiteral("delete from tclosed")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.QueryScalarLong(QStringLiteral("select count(*) from tclosed")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.QueryScalarString(QStringLiteral("select closed from tclosed")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.GetMaxCutOrder());
    QCOMPARE(messages.Count(), 0);
}

void TestDataAccess::executeSqlCountsAndErrors()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    const QString d = theApp.m_strTrandt;
    // Three rows for one date, so an update of that date touches exactly 3 rows.
    for (const char* digit : {"1", "2", "3"})
        db->Exec(QStringLiteral("insert into sumtran(trandt,digit) values(%1,'%2')").arg(d, QLatin1String(digit)));
    OpenForTest open;
    MessageScript messages;

    // ExecuteSQL returns the number of rows affected: 3 here, and 0 for the digit that no row has.
    QCOMPARE(theApp.ExecuteSQL(QStringLiteral("update sumtran set uamnt=uamnt+10 where trandt=%1").arg(d)), 3);
    QCOMPARE(
        theApp.ExecuteSQL(QStringLiteral("update sumtran set uamnt=uamnt+10 where trandt=%1 and digit='9'").arg(d)), 0);
    QCOMPARE(messages.Count(), 0);

    // A failing statement reaches the caller as an error, never as "0
    // records"; the caller shows it, so nothing is shown here.
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.ExecuteSQL(QStringLiteral("update sumtran set where")));
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.ExecuteSQL(QStringLiteral("update nowhere set uamnt=1")));
    // A bound parameter does not change what happens on failure: the missing table still throws.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             theApp.ExecuteSQL(QStringLiteral("delete from nowhere where digit=?"), QVariantList{1}));
    QCOMPARE(messages.Count(), 0);
    // Each statement stands on its own: the failure undid nothing.
    QCOMPARE(db->Scalar(QStringLiteral("select sum(uamnt) from sumtran")).toDouble(), 30.0);
}

void TestDataAccess::limitTableStatements()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    const QString d = theApp.m_strTrandt;
    OpenForTest open;
    MessageScript messages;
    // The first insert for the date affects 1 row. A second insert for the same date is refused
    // with a DbError.
    QCOMPARE(theApp.ExecuteSQL(QStringLiteral("insert into limit(trandt) values(%1)").arg(d)), 1);
    // the second insert of the date fails, for the caller to pass over;
    // the update still sets the limits
    QVERIFY_THROWS_EXCEPTION(DbError, theApp.ExecuteSQL(QStringLiteral("insert into limit(trandt) values(%1)").arg(d)));
    // The arg chain fills %1 to %4 in order and gives "update limit set thu=100,thl=50,rnl=7 where
    // trandt=<date>", which affects the 1 row.
    QCOMPARE(
        theApp.ExecuteSQL(
            QStringLiteral("update limit set thu=%1,thl=%2,rnl=%3 where trandt=%4").arg(100u).arg(50u).arg(7u).arg(d)),
        1);
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select thu from limit where trandt=%1").arg(d)), 100);
    Recordset rs;
    // sumtran is empty in this test, so the join yields no row and the recordset opens straight at
    // EOF.
    rs.Open(QStringLiteral("select l.thl, s.digit from limit l, sumtran s where s.trandt=l.trandt"), g_pConnection);
    QVERIFY(rs.IsEOF());
    // Closed before the next helper opens its own recordset on the same connection.
    rs.Close();
    // A column qualified with the table name limit is read the same as the bare one at the earlier
    // select.
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select limit.rnl from limit where limit.trandt=%1").arg(d)), 7);
    QCOMPARE(theApp.ExecuteSQL(QStringLiteral("delete from limit where trandt=%1").arg(d)), 1);
    QCOMPARE(messages.Count(), 0);
}

void TestDataAccess::executeProcedure()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    const QString d = theApp.m_strTrandt;
    db->Exec(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                            "values(%1,'PC1',1,1,'123',100,50,20,0,1)")
                 .arg(d));
    OpenForTest open;
    MessageScript messages;
    // The same statement form is used on both engines. The sum for digit '123' becomes 100, which
    // is amnt1 of the one trans row inserted above.
    theApp.ExecuteSQL(QStringLiteral("execute procedure calc_sum %1").arg(d));
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select uamnt from sumtran where trandt=%1 and digit='123'").arg(d)),
             100);
    // An unknown procedure name throws, and still nothing is shown.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             theApp.ExecuteSQL(QStringLiteral("execute procedure no_such_procedure %1").arg(d)));
    QCOMPARE(messages.Count(), 0);
}

void TestDataAccess::boundParametersCarryQuotes()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    // Contains quotes, Thai letters and statement text, so it only lands intact if the value is
    // bound rather than pasted into the SQL.
    const QString name = QStringLiteral("O'Neil สมชาย'); delete from customer; --");
    OpenForTest open;
    MessageScript messages;
    QCOMPARE(theApp.ExecuteSQL(QStringLiteral("insert into customer(cusno,cusname) values(?,?)"), {1, name}), 1);
    // An empty QVariant binds as NULL. The later is-null count of 1 confirms it.
    QCOMPARE(theApp.ExecuteSQL(QStringLiteral("insert into customer(cusno,cusname) values(?,?)"), {2, QVariant()}), 1);
    QCOMPARE(messages.Count(), 0);

    Recordset rs;
    // Parameters are given with the statement, so Requery runs it again with the same values
    // {name, 99}.
    rs.Open(QStringLiteral("select cusno, cusname from customer where cusname=? or cusno=?"), {name, 99}, g_pConnection,
            CursorType::Dynamic);
    // Only cusno 1 matches for now. No row has cusno 99 yet.
    QCOMPARE(rs.RecordCount(), 1);
    QCOMPARE(GetFieldString(rs, 1), name);
    // the same values again at the requery
    theApp.ExecuteSQL(QStringLiteral("insert into customer(cusno,cusname) values(?,?)"), {99, QStringLiteral("x")});
    // After cusno 99 is inserted, the same bound values match 2 rows. The cursor is back on the
    // first row, cusno 1.
    rs.Requery();
    QCOMPARE(rs.RecordCount(), 2);
    QCOMPARE(GetFieldLong(rs, 0), 1);
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from customer where cusname is null")), 1);
    // a text longer than 254 bytes is read whole
    const QString longText = QString(150, QChar(0x0E01)) + QString(50, QLatin1Char('x'));
    theApp.ExecuteSQL(QStringLiteral("insert into opr(oprno,passwd) values(?,?)"), {QStringLiteral("a"), longText});
    QCOMPARE(theApp.QueryScalarString(QStringLiteral("select passwd || passwd from opr")), longText + longText);
    // a date bound as a value compares like the literal
    db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(theApp.m_strTrandt));
    Recordset closed;
    // A QDate bound to ? must match the row written with the engine's date literal.
    closed.Open(QStringLiteral("select closed from tclosed where trandt=?"), {QDate(2005, 1, 16)}, g_pConnection);
    QCOMPARE(GetFieldString(closed, 0), QStringLiteral("Y"));
}

// A forward-only recordset makes its values straight from the engine's
// row; a static one from the engine's value as handed over. Every kind of
// column reads the same both ways, also after a typed getter read the cell
// and on rows where the one before held NULLs or other types.
void TestDataAccess::valuesOfEveryKindReadAlike()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    // Three rows: the first fills every kind of column, the second is all NULLs except k, and the
    // third holds negatives, an empty varchar, a CHAR filled to its full width, and the leap day
    // 2004-02-29.
    db->Exec(QStringLiteral("create table kinds (k integer, s smallint, b bigint, f float, d double precision, "
                            "m numeric(18,2), v varchar(10), c char(4), dt date, ts timestamp)"));
    db->Exec(QStringLiteral("insert into kinds values(1, 7, 3000000000, 2.0001, 12345678.91, 12.25, 'ก9', 'ab', "
                            "'2005-01-16', '2005-01-16 13:45:10')"));
    db->Exec(QStringLiteral("insert into kinds values(2, null, null, null, null, null, null, null, null, null)"));
    db->Exec(QStringLiteral("insert into kinds values(3, -7, -5, 3, -0.5, -1, '', 'abcd', '2004-02-29', "
                            "'2004-02-29 00:00:00')"));
    const QString sql = QStringLiteral(
        "select k, s, b, f, d, m, v, c, dt, ts, k * 2, d * 2, v || 'x', cast(null as integer) from kinds order by k");
    OpenForTest open;
    // The static copy's readings are the reference for the forward-only passes below.
    const QList<QStringList> expected = ReadStatic(sql, [](Recordset& rs, int i) { return Exactly(rs.Field(i)); });
    QCOMPARE(expected.size(), 3);
    // The kinds callers rely on, whichever way the row is read.
    const bool sqlite = engine == TestDb::Sqlite;
    // Type numbers as Exactly prints them: 2 for int, 4 for qlonglong, 5 for single or SQLite's
    // double, 6 for double, 7 for text, 8 for date, 9 for timestamp, 0 for NULL. d * 2 gives
    // 12345678.91 times 2, which is 24691357.82.
    const QStringList first = {
        QStringLiteral("2 int 1"),
        QStringLiteral("2 int 7"),
        QStringLiteral("4 qlonglong 3000000000"),
        sqlite ? QStringLiteral("5 double 2.0001000000000002") : QStringLiteral("5 float 2.0000999"),
        QStringLiteral("6 double 12345678.91"),
        QStringLiteral("6 double 12.25"),
        QStringLiteral("7 QString ก9"),
        // Firebird keeps a CHAR's padding up to its width
        sqlite ? QStringLiteral("7 QString ab") : QStringLiteral("7 QString ab  "),
        QStringLiteral("8 QDate 2005-01-16"),
        QStringLiteral("9 QDateTime 2005-01-16T13:45:10.000"),
        QStringLiteral("2 int 2"),
        QStringLiteral("6 double 24691357.82"),
        QStringLiteral("7 QString ก9x"),
        QStringLiteral("0  "),
    };
    QCOMPARE(expected[0], first);

    // The first pass reads only Field. The second pass first runs two typed getters on every other
    // cell, alternating by row, to show that a getter's read leaves the cell's value as it was.
    for (const bool gettersFirst : {false, true}) {
        Recordset rs;
        rs.Open(sql, g_pConnection);
        // The row counter and MoveNext step together, so after the third row the cursor must sit
        // at EOF.
        for (int row = 0; row < 3; ++row, rs.MoveNext()) {
            QVERIFY(!rs.IsEOF());
            for (int i = 0; i < rs.FieldCount(); ++i) {
                // (i + row) % 2 picks different columns on each row, so every column gets a
                // getter-first read on some row.
                if (gettersFirst && (i + row) % 2 == 0) {
                    try {
                        GetFieldDouble(rs, i);
                        GetFieldText(rs, i);
                    } catch (const DbError&) {
                        // a text that is no number: only the value matters here
                    }
                }
                QCOMPARE(Exactly(rs.Field(i)), expected[row][i]);
                // asked again, the same value
                QCOMPARE(Exactly(rs.Field(i)), expected[row][i]);
            }
        }
        QVERIFY(rs.IsEOF());
    }
}

// A forward-only recordset reads its current row from the engine as it is
// asked: whatever happens on the connection meanwhile (a write, a second
// read, closing it), the row reads as a static recordset's copy of it.
void TestDataAccess::forwardOnlyRowStaysReadable()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    const QString d = theApp.m_strTrandt;
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt) "
                            "values(%1,'123',2.5,-2.3,0,30000000,12345678.91,-1)")
                 .arg(d));
    db->Exec(QStringLiteral("insert into sumtran(trandt,digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt) "
                            "values(%1,'ก9',1,2,3,4,5,6)")
                 .arg(d));
    const QString sql = QStringLiteral(
        "select digit, trandt, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt, "
        "cast(null as integer) from sumtran order by digit");
    OpenForTest open;
    // What each cell reads as from a copy of the whole result.
    const QList<QStringList> expected = ReadStatic(sql, ReadCell);
    QCOMPARE(expected.size(), 2);
    // The same reader is used for both sides, so any difference comes from the cursor and not from
    // how the cell is read.
    const auto read = ReadCell;

    Recordset rs;
    rs.Open(sql, g_pConnection);
    for (int i = 0; i < rs.FieldCount(); ++i)
        QCOMPARE(read(rs, i), expected[0][i]);
    // a write and another read on the same connection leave the row be
    theApp.ExecuteSQL(QStringLiteral("update sumtran set uamnt=99 where trandt=%1").arg(d));
    QCOMPARE(theApp.QueryScalarLong(QStringLiteral("select count(*) from sumtran")), 2);
    // Read back to front, so the result does not depend on reading the columns in order.
    for (int i = rs.FieldCount() - 1; i >= 0; --i)
        QCOMPARE(read(rs, i), expected[0][i]);
    // The second row is fetched before the connection closes. Only that current row stays readable
    // afterwards.
    rs.MoveNext();
    // the connection goes, the current row stays
    theApp.CloseConnection();
    for (int i = 0; i < rs.FieldCount(); ++i)
        QCOMPARE(read(rs, i), expected[1][i]);
    // With the connection gone, moving further throws instead of ending quietly at EOF.
    QVERIFY_THROWS_EXCEPTION(DbError, rs.MoveNext());
}

void TestDataAccess::recordsetNavigation()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    for (int i = 1; i <= 3; ++i)
        db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(%1,'c%1')").arg(i));
    OpenForTest open;

    Recordset empty;
    // A query with no rows opens at BOF and EOF at once. Every move and every field read on it
    // throws.
    empty.Open(QStringLiteral("select cusno from customer where cusno>10"), g_pConnection, CursorType::Dynamic);
    QVERIFY(empty.IsBOF() && empty.IsEOF());
    QCOMPARE(empty.RecordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(DbError, empty.MoveFirst());
    QVERIFY_THROWS_EXCEPTION(DbError, empty.MoveLast());
    QVERIFY_THROWS_EXCEPTION(DbError, empty.MoveNext());
    QVERIFY_THROWS_EXCEPTION(DbError, empty.Field(0));

    Recordset rs;
    // A static cursor over three rows, cusno 1 to 3, starting on row 1.
    rs.Open(QStringLiteral("select cusno, cusname from customer order by cusno"), g_pConnection, CursorType::Static);
    QVERIFY(!rs.IsBOF() && !rs.IsEOF());
    QCOMPARE(GetFieldLong(rs, 0), 1);
    rs.MoveNext();
    rs.MoveNext();
    QCOMPARE(GetFieldLong(rs, 0), 3);
    // The third MoveNext passes the last row. Now the cursor is at EOF and not BOF, Field throws,
    // and another MoveNext throws.
    rs.MoveNext();
    QVERIFY(rs.IsEOF() && !rs.IsBOF());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.Field(0));
    QVERIFY_THROWS_EXCEPTION(DbError, rs.MoveNext());
    // From EOF, MovePrevious comes back to the last row, cusno 3.
    rs.MovePrevious();
    QCOMPARE(GetFieldLong(rs, 0), 3);
    rs.MoveFirst();
    // From the first row, MovePrevious reaches BOF, and one more step back throws.
    rs.MovePrevious();
    QVERIFY(rs.IsBOF() && !rs.IsEOF());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.MovePrevious());
    rs.MoveNext();
    QCOMPARE(GetFieldLong(rs, 0), 1);
    rs.MoveLast();
    QCOMPARE(GetFieldString(rs, 1), QStringLiteral("c3"));
    // Only columns 0 and 1 exist, so index 2 throws.
    QVERIFY_THROWS_EXCEPTION(DbError, rs.Field(2));

    db->Exec(QStringLiteral("insert into customer(cusno,cusname) values(4,'c4')"));
    // Requery picks up the row written outside this connection and returns the cursor to the first
    // row.
    rs.Requery();
    QCOMPARE(rs.RecordCount(), 4);
    QCOMPARE(GetFieldLong(rs, 0), 1);
    rs.Close();
    QVERIFY(!rs.IsOpen());
    // Once closed, even a state query such as IsEOF throws.
    QVERIFY_THROWS_EXCEPTION(DbError, rs.IsEOF());

    // a recordset needs an open connection
    theApp.CloseConnection();
    Recordset closed;
    // A failed Open leaves the recordset closed.
    QVERIFY_THROWS_EXCEPTION(DbError, closed.Open(QStringLiteral("select cusno from customer"), g_pConnection));
    QVERIFY(!closed.IsOpen());
}

void TestDataAccess::recordsetDeleteRemovesOneRow()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    const QString d = theApp.m_strTrandt;
    // winner has no key: two equal rows, and one with NULLs
    for (int i = 0; i < 2; ++i)
        db->Exec(QStringLiteral("insert into winner(trandt,cusno,poyno,digit,uamnt) values(%1,1,1,'12',10.5)").arg(d));
    // Rows are ordered by cusno: two identical cusno 1 rows, then cusno 2 with NULL poyno and
    // digit.
    db->Exec(QStringLiteral("insert into winner(trandt,cusno,poyno,digit,uamnt) values(%1,2,null,null,0)").arg(d));
    OpenForTest open;
    Recordset rs;
    rs.Open(QStringLiteral("select * from winner order by cusno"), g_pConnection, CursorType::Dynamic);
    QCOMPARE(rs.RecordCount(), 3);
    // Deletes the current row only. One of the two equal rows goes and its twin stays, as the
    // count of 1 shows.
    rs.Delete();
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from winner where cusno=1")).toInt(), 1);
    // The deleted row can no longer be read until the cursor moves.
    QVERIFY_THROWS_EXCEPTION(DbError, rs.Field(0));
    QCOMPARE(rs.RecordCount(), 2);
    // Moving on lands on the remaining cusno 1 row, then on cusno 2.
    rs.MoveNext();
    QCOMPARE(GetFieldLong(rs, 1), 1);
    rs.MoveNext();
    QCOMPARE(GetFieldLong(rs, 1), 2);
    // The row with NULLs is deleted too, leaving 1 row in the table. MovePrevious then returns to
    // the surviving cusno 1 row.
    rs.Delete();
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from winner")).toInt(), 1);
    rs.MovePrevious();
    QCOMPARE(GetFieldLong(rs, 1), 1);

    // a joined statement has no one table to delete from
    Recordset joined;
    // The "1=1 or" makes this a cross join. While customer is empty it has no rows.
    joined.Open(QStringLiteral("select w.cusno from winner w, customer c where 1=1 or c.cusno=w.cusno"), g_pConnection);
    theApp.ExecuteSQL(QStringLiteral("insert into customer(cusno,cusname) values(1,'a')"));
    // After one customer row is added, Requery gives one current row. Delete then throws because
    // the statement joins two tables, not because there is no row.
    joined.Requery();
    QVERIFY_THROWS_EXCEPTION(DbError, joined.Delete());
}

void TestDataAccess::deletingTheLastRowLeavesNothingToMoveTo()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    db->Exec(QStringLiteral("insert into opr(oprno,passwd) values('somchai',null)"));
    OpenForTest open;
    Recordset rs;
    rs.Open(QStringLiteral("select * from opr order by oprno"), g_pConnection, CursorType::Dynamic);
    // The single row is both first and last.
    rs.MoveLast();
    rs.Delete();
    // Requery after the delete leaves the result empty: BOF and EOF, and MoveLast throws.
    rs.Requery();
    QVERIFY(rs.IsBOF() && rs.IsEOF());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.MoveLast());
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from opr")).toInt(), 0);
}

void TestDataAccess::secondConnectionSeesWritesAtOnce()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    OpenForTest open;
    Connection second;
    // A second, independent connection opened with the program's own connection string and
    // credentials.
    second.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());

    // Written through theApp's connection, then read through the second one without any explicit
    // commit in between.
    QCOMPARE(
        theApp.ExecuteSQL(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(theApp.m_strTrandt)),
        1);
    Recordset seen;
    seen.Open(QStringLiteral("select closed from tclosed"), &second);
    QCOMPARE(GetFieldString(seen, 0), QStringLiteral("Y"));

    // The reverse direction: the second connection's update counts 1 row, and theApp reads the new
    // value at once.
    QCOMPARE(second.Execute(QStringLiteral("update tclosed set closed='N'")), 1);
    QCOMPARE(theApp.QueryScalarString(QStringLiteral("select closed from tclosed")), QStringLiteral("N"));
    second.Close();
    QVERIFY(!second.IsOpen());
    // what the program wrote is in the database itself
    QCOMPARE(db->Scalar(QStringLiteral("select closed from tclosed")).toString(), QStringLiteral("N"));
}

void TestDataAccess::openTwiceFails()
{
    QFETCH(int, engine);
    auto db = UseEngine(engine);
    Connection c;
    c.Open(db->ConnectionString());
    // The kind is taken from the connection string and must match the engine the test database
    // reports.
    QCOMPARE(int(c.Kind()), int(db->Kind()));
    // Opening an open connection throws and leaves the first open in place.
    QVERIFY_THROWS_EXCEPTION(DbError, c.Open(db->ConnectionString()));
    QVERIFY(c.IsOpen());
    c.Close();
    // A second Close on a closed connection is accepted. The connection can then be opened again.
    c.Close();
    c.Open(db->ConnectionString());
    QVERIFY(c.IsOpen());
}

void TestDataAccess::unreachableDatabases_data()
{
    // Each row is a connection string that must fail to open. %1 is replaced with a temporary
    // directory that holds junk.mdb and empty.mdb.
    QTest::addColumn<QString>("connection");
    QTest::newRow("firebird host refusing")
        << "Provider=SIBPROvider.2;Password=s3cret;User ID=korval;Data Source=127.0.0.2:x";
    QTest::newRow("firebird database missing")
        << "Provider=SIBPROvider.2;Password=s3cret;User ID=korval;Data Source=127.0.0.1:/nonexistent/none.fdb";
    QTest::newRow("file missing") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1/none.mdb";
    QTest::newRow("file not a database") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1/junk.mdb";
    QTest::newRow("file empty") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1/empty.mdb";
    QTest::newRow("unknown provider, no file") << "Provider=Other;Data Source=%1/other.mdb";
    QTest::newRow("sql server") << "Provider=SQLOLEDB.1;Data Source=127.0.0.1;Initial Catalog=korval";
    QTest::newRow("oracle") << "Provider=MSDAORA.1;Data Source=korval";
}

void TestDataAccess::unreachableDatabases()
{
    QFETCH(QString, connection);
    QTemporaryDir dir;
    // A 4096-byte file of 'x' and an empty file. Their sizes and the directory's file list are
    // checked after the failed open.
    QFile junk(dir.filePath(QStringLiteral("junk.mdb")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QFile empty(dir.filePath(QStringLiteral("empty.mdb")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Taken before the open, to show afterwards that no file was created or replaced.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);

    Connection c;
    try {
        // The same user and password are passed for every row, whatever the provider.
        c.Open(QString(connection).replace(QLatin1String("%1"), dir.path()), TestDb::FirebirdUser(),
               TestDb::FirebirdPassword());
        QFAIL("opened");
    } catch (const DbError& e) {
        // The error carries both a description and a message, so the caller has text to show.
        QVERIFY(!e.Description().isEmpty());
        QVERIFY(!e.ErrorMessage().isEmpty());
    }
    QVERIFY(!c.IsOpen());
    // no database file made where none was
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    // Still 4096 bytes, so the failed open did not overwrite the junk file.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("junk.mdb"))).size(), 4096);
}

void TestDataAccess::fallBackToLocalDatabase_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("connection");
    // Four unreachable main connections. Every one is tried once with a SQLite local database and
    // once with a Firebird one, giving 8 rows in all. %1 becomes the application directory, which
    // is why file names follow it directly.
    const char* const bad[][2] = {
        {"host refusing",
         "Provider=SIBPROvider.2;Password=s3cret;User ID=korval;Data Source=127.0.0.2:x;Persist Security Info=True"},
        {"file missing",
         "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;Password=;Data Source=%1missing.mdb"},
        {"not a database", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1junk.mdb"},
        {"sql server", "Provider=SQLOLEDB.1;Data Source=127.0.0.1;Initial Catalog=korval"},
    };
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const auto& b : bad)
            QTest::newRow(qPrintable(QStringLiteral("%1, local %2")
                                         .arg(QLatin1String(b[0]), engine == TestDb::Sqlite ? "file" : "firebird")))
                << engine << QString::fromLatin1(b[1]);
}

void TestDataAccess::fallBackToLocalDatabase()
{
    QFETCH(int, engine);
    QFETCH(QString, connection);
    auto db = UseEngine(engine);
    QFile junk(theApp.m_strAppDir + QStringLiteral("junk.mdb"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    // The local fallback connection is the test database itself, so a successful fallback lands on
    // a database this test can inspect.
    const QString local = theApp.LocalFirebirdConnection();
    QCOMPARE(local, db->ConnectionString());

    // Puts the unreachable string in place and recomputes the kind and date literal from it, the
    // way start-up state would look.
    theApp.m_strConnection = QString(connection).replace(QLatin1String("%1"), theApp.m_strAppDir);
    theApp.m_nDbKind = DbKindFromConnection(theApp.m_strConnection);
    theApp.m_strTrandt = FormatDateLiteral(theApp.m_dtTrandt.date(), theApp.m_nDbKind);

    // The open shows nothing: it hands up what the window is to show.
    MessageScript messages;
    // Exactly two notices come back: the open error with MB_OK, then the fixed Thai text checked
    // below with an exclamation icon. Nothing is shown while opening.
    const OperatorNotices told = theApp.OpenConnection();
    QCOMPARE(told.size(), 2);
    QVERIFY(told.at(0).error);
    QCOMPARE(told.at(0).type, unsigned(MB_OK));
    QVERIFY(!told.at(0).error->Description().isEmpty());
    QCOMPARE(told.at(1).text, QStringLiteral("ไม่สามารถติดต่อเครื่องแม่ได้\nโปรแกรมจะใช้ฐานข้อมูลภายในเครื่อง"));
    QCOMPARE(told.at(1).type, unsigned(MB_ICONEXCLAMATION));

    QVERIFY(g_pConnection->IsOpen());
    // After the fallback, the program's connection string, kind and date literal all follow the
    // local database.
    QCOMPARE(theApp.m_strConnection, local);
    // the kind and the literal follow the local database (Firebird by default)
    QCOMPARE(theApp.m_nDbKind, int(db->Kind()));
    QCOMPARE(theApp.m_strTrandt, FormatDateLiteral(QDate(2005, 1, 16), db->Kind()));
    // the recomputed literal works on the database we now use
    db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')")
                 .arg(FormatDateLiteral(QDate(2005, 1, 16), db->Kind())));
    // Upper-case SQL with the recomputed literal finds the row, so the literal fits the engine now
    // in use.
    QCOMPARE(
        theApp.QueryScalarString(QStringLiteral("SELECT CLOSED FROM TCLOSED WHERE TRANDT=%1").arg(theApp.m_strTrandt)),
        QStringLiteral("Y"));
    theApp.CloseConnection();
    // The failed file open created no missing.mdb in the application directory.
    QVERIFY(!QFileInfo::exists(theApp.m_strAppDir + QStringLiteral("missing.mdb")));
    QCOMPARE(messages.Count(), 0);
}

void TestDataAccess::fallBackRecomputesDrawDateWithoutLogonDate()
{
    // Start-up opens the connection before the logon date is kept in
    // m_dtTrandt; the literal alone still names the date.
    auto db = UseEngine(TestDb::Firebird);
    theApp.m_strConnection =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1missing.mdb").arg(theApp.m_strAppDir);
    theApp.m_nDbKind = DbAccess;
    // With no logon date stored, the new literal must be rebuilt from the date written in the old
    // one.
    theApp.m_dtTrandt = QDateTime();
    theApp.m_strTrandt = QStringLiteral("DateSerial(2005,01,16)");
    MessageScript messages;
    theApp.OpenConnection();
    QVERIFY(g_pConnection->IsOpen());
    // The rebuilt literal is in the quoted yyyy-mm-dd form for the Firebird local database.
    QCOMPARE(theApp.m_strTrandt, QStringLiteral("'2005-01-16'"));
    theApp.CloseConnection();
}

void TestDataAccess::fallBackFailingToo()
{
    auto db = UseEngine(TestDb::Sqlite);
    // The stored local connection is unreachable too, so both the main open and the fallback fail.
    theApp.WriteIniString(
        QStringLiteral("database"), QStringLiteral("LocalConnection"),
        QStringLiteral("Provider=SIBPROvider.2;User ID=korval;Password=s3cret;Data Source=127.0.0.2:nowhere"));
    const QString before = theApp.m_strTrandt;
    theApp.m_strConnection =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1missing.mdb").arg(theApp.m_strAppDir);
    MessageScript messages;
    OperatorNotices told = theApp.OpenConnection();
    QVERIFY(!g_pConnection->IsOpen());
    // Three notices come back, and the last one carries the fixed Thai text, caption and
    // information icon checked here. The connection stays closed.
    QCOMPARE(told.size(), 3);
    const OperatorNotice last = told.at(2);
    QCOMPARE(last.text, QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้"));
    QCOMPARE(last.caption, QStringLiteral("ผิดพลาด"));
    QCOMPARE(last.type, unsigned(MB_ICONINFORMATION));
    // The kind ends up as DbAccess, and the date literal is the same one the test started with.
    QCOMPARE(theApp.m_nDbKind, int(DbAccess));
    QCOMPARE(theApp.m_strTrandt, before);

    // A connection left open makes the next open fail the same way.
    theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("LocalConnection"), db->ConnectionString());
    theApp.m_strConnection = db->ConnectionString();
    // The main connection now points at the test database and opens.
    theApp.OpenConnection();
    QVERIFY(g_pConnection->IsOpen());
    // Opening again while open goes down the failure path: three notices, and the existing
    // connection stays open.
    told = theApp.OpenConnection();
    QCOMPARE(told.size(), 3);
    QVERIFY(g_pConnection->IsOpen());
    theApp.CloseConnection();
    QCOMPARE(messages.Count(), 0);
}

// Runs the tests without a GUI application. The moc include follows because TestDataAccess is a
// Q_OBJECT declared in this .cpp.
QTEST_GUILESS_MAIN(TestDataAccess)
#include "tst_dataaccess.moc"
