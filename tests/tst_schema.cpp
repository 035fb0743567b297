// The delivered schema on both engines: tables and their defaults, the
// functions the program's statements call, the views and procedures with
// what their callers read, and the statement texts that must run alike on
// the file database and on Firebird.
#include "core/ConnectionString.h"
#include "core/SchemaScript.h"
#include "core/SqliteExtensions.h"

#include "support/Fixture.h"
#include "support/TestDb.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Rows = QList<QVariantList>;

// Turns the data row's int into a TestDb::Engine and builds a fresh database. Any std::exception
// from the build is logged and an empty pointer is returned, so the failure reaches MAKE_DB's
// QVERIFY2 as a test failure instead of leaving the slot as an exception.
std::unique_ptr<TestDb> MakeDb(int engine)
{
    try {
        return TestDb::Create(TestDb::Engine(engine));
    } catch (const std::exception& e) {
        // The message goes through "%s", so a percent sign in the engine's error text is printed
        // as it is and is not read as a format directive.
        qWarning("%s", e.what());
        return {};
    }
}

// Reads the "engine" column of the current data row, so every slot that uses this macro needs a
// _data function that adds that column. It then stops the test at once when MakeDb came back
// empty.
#define MAKE_DB(var)           \
    QFETCH(int, engine);       \
    auto var = MakeDb(engine); \
    QVERIFY2(var, "the test database was not made")

// Renders rows for failure messages: cells are joined by '|' and rows by " / ", and a null cell
// prints as NULL. For example, {{1,"a"},{null}} becomes "1|a / NULL".
QString Dump(const Rows& rows)
{
    QStringList lines;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        lines << cells.join('|');
    }
    return lines.join(QStringLiteral(" / "));
}

// Compares rows with expected values: numbers within a cent, texts as such.
bool SameRows(const Rows& actual, const Rows& expected)
{
    // A difference in row count fails at once, before any cell is looked at.
    if (actual.size() != expected.size())
        return false;
    for (int r = 0; r < actual.size(); ++r) {
        if (actual[r].size() != expected[r].size())
            return false;
        for (int c = 0; c < actual[r].size(); ++c) {
            const QVariant& a = actual[r][c];
            const QVariant& e = expected[r][c];
            // A null matches only a null. A null on one side and 0 or "" on the other is a
            // mismatch.
            if (e.isNull() || a.isNull()) {
                if (e.isNull() != a.isNull())
                    return false;
            } else if (e.typeId() == QMetaType::QString) {
                if (a.toString().trimmed() != e.toString())
                    return false;
            } else if (qAbs(a.toDouble() - e.toDouble()) > 0.005) {
                return false;
            }
        }
    }
    return true;
}

// Each argument is evaluated once into a local, so a Query call in it runs only once. The
// do/while(0) lets the macro stand as a single statement, and the failure message prints both
// sides through Dump.
#define COMPARE_ROWS(actual, expected)                                                                          \
    do {                                                                                                        \
        const Rows a_ = (actual);                                                                               \
        const Rows e_ = (expected);                                                                             \
        QVERIFY2(SameRows(a_, e_), qPrintable(QStringLiteral("\n got: %1\nwant: %2").arg(Dump(a_), Dump(e_)))); \
    } while (0)

// True for any std::exception thrown by Exec, whatever its message. Callers that need the reason,
// such as the duplicate-operator check, catch the exception themselves.
bool Fails(TestDb& db, const QString& sql)
{
    try {
        db.Exec(sql);
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

// Replaces each two-character sequence backslash-t with a real tab. This lets a statement whose
// words are separated by tabs be written readably in the source.
QString Tabs(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1String("\\t"), QLatin1String("\t"));
}

// A small draw of one customer: upper, lower and tod on a three-digit
// number and its reversal, a two-digit tod booked under its sorted digits,
// a running number on a slip of its own.
void SmallDraw(Fixture& f)
{
    f.Customer(1, QStringLiteral("สมชาย"));
    f.Bet(1, 1, QStringLiteral("123"), 100, 40, 20);
    f.Bet(1, 1, QStringLiteral("321"), 12, 0, 20);
    // This line carries only a tod of 20. Its totals end up on the row of its sorted digits, 12,
    // which is why the draw has five totals rows and not six.
    f.Bet(1, 1, QStringLiteral("21"), 0, 0, 20);
    f.Bet(1, 2, QStringLiteral("5"), 10, 20, 0);
}


// Compiles only the first statement of sql, because the tail pointer is not asked for. It binds
// through the optional callback, steps once and finalizes. It returns true only on SQLITE_DONE, so
// a statement that yields a row, or fails to prepare, counts as a failure.
bool Step(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind = {})
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    if (bind)
        bind(stmt);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Every totals row of every draw, in storage order, each value with its
// type and its exact bits.
QStringList TotalsToTheBit(sqlite3* db)
{
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    // No WHERE and no ORDER BY: rows of every draw date come back in the engine's scan order, so
    // two tables match only if their rows were stored in the same order.
    sqlite3_prepare_v2(db, "SELECT rowid, trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt FROM sumtran",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // Each cell starts with its SQLite type code, so an integer 0, a float 0.0 and a NULL
            // give different cells.
            const int type = sqlite3_column_type(stmt, i);
            QString cell = QString::number(type) + QLatin1Char(':');
            // The double's bits are copied with memcpy and printed in hex, so two sums that differ
            // only in the last bit produce different strings.
            if (type == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(stmt, i);
                quint64 bits;
                std::memcpy(&bits, &v, sizeof bits);
                cell += QString::number(bits, 16);
            } else {
                // Text, integers and blobs are printed as the hex of the bytes SQLite reports for
                // the column. The blob is fetched before its length, which is the order SQLite
                // needs for a converted value. A NULL gives an empty byte string after its type
                // code.
                cell += QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                                       sqlite3_column_bytes(stmt, i))
                                                .toHex());
            }
            cells << cell;
        }
        rows << cells.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    return rows;
}
}  // namespace

// Most slots have a _data twin that calls engines(), so each one runs once per engine row. Two
// slots bring their own data columns, and the last group builds a database of a fixed engine or
// none at all.
class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void tablesHaveTheirColumnsInOrder_data() { engines(); }
    void tablesHaveTheirColumnsInOrder();
    void sumtranInsertNamingOnlyTodLeavesZeros_data() { engines(); }
    void sumtranInsertNamingOnlyTodLeavesZeros();
    void secondLimitInsertFailsAndUpdateSets_data() { engines(); }
    void secondLimitInsertFailsAndUpdateSets();
    void closedFlagReadsOpenUnlessY_data() { engines(); }
    void closedFlagReadsOpenUnlessY();
    void operators_data() { engines(); }
    void operators();
    void presumHoldsAllShortNumbers_data() { engines(); }
    void presumHoldsAllShortNumbers();
    void dateLiteralFormsCompareAlike_data() { engines(); }
    void dateLiteralFormsCompareAlike();
    void thaiNamesRoundTrip_data() { engines(); }
    void thaiNamesRoundTrip();
    void functionsOfTheStatements_data() { engines(); }
    void functionsOfTheStatements();
    void countOfEachDrawDate_data() { engines(); }
    void countOfEachDrawDate();
    void netTotalsPerNumber_data() { engines(); }
    void netTotalsPerNumber();
    void layOffViews_data() { engines(); }
    void layOffViews();
    void customerSums_data() { engines(); }
    void customerSums();
    void purchasesNetOfCommission_data() { engines(); }
    void purchasesNetOfCommission();
    void frontThreeExcess_data() { engines(); }
    void frontThreeExcess();
    void calcSumRebuildsTheBookkeeping_data() { engines(); }
    void calcSumRebuildsTheBookkeeping();
    // Four rows: each engine, once with the day's totals zeroed by the caller before calc_sum and
    // once with them left as booked.
    void calcSumAfterUndoneRoundAndOutsideBets_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("zeroedFirst");
        QTest::newRow("sqlite, zeroed first") << int(TestDb::Sqlite) << true;
        QTest::newRow("sqlite, as left") << int(TestDb::Sqlite) << false;
        QTest::newRow("firebird, zeroed first") << int(TestDb::Firebird) << true;
        QTest::newRow("firebird, as left") << int(TestDb::Firebird) << false;
    }
    void calcSumAfterUndoneRoundAndOutsideBets();

    void calcSumMatchesTheGroupingToTheBit_data();
    void calcSumMatchesTheGroupingToTheBit();
    void serverCalcSumTranMatchesThePerLineKeysToTheBit();
    void viewDatesKeepTheirDeclaredType();
    void procedureArgumentsAreRequired();
    void unknownProcedureIsAnError();
    void firebirdScriptSplitting();
    void existingFileIsKept();
    void firebirdDatabaseComesAndGoes();
    void refusedCommitIsAnErrorAndTheDatabaseStillGoes();

private:
    // Adds the "engine" column that MAKE_DB fetches. The rows themselves come from AddEngineRows
    // in the test support code.
    void engines()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
};

// Each expected list gives the column names in declared order, lower case and separated by single
// spaces, so any added, dropped or reordered column fails the comparison.
void TestSchema::tablesHaveTheirColumnsInOrder()
{
    MAKE_DB(db);
    const QList<QPair<QString, QString>> tables = {
        {"trans", "trandt oprno cusno sqorder digit amnt1 amnt2 amnt3 flag poyno"},
        {"sumtran", "trandt digit uamnt lamnt tamnt cuamnt clamnt ctamnt"},
        {"cuttrans", "trandt sqorder digit supno uamnt lamnt tamnt flag"},
        {"senttrans", "trandt oprno batch cusno poyno sqorder digit amnt1 amnt2 amnt3 flag"},
        {"limit", "trandt thu thl tht twu twl twt rnu rnl"},
        {"numlimit", "trandt digit ltyp amnt"},
        {"tclosed", "trandt closed"},
        {"rewprof", "trandt thl1 thl2 thl3 thl4 two one"},
        {"reswin", "typ thu thl tht twu twl twt rnu rnl"},
        {"winner", "trandt cusno poyno digit uamnt lamnt tamnt amnt1 amnt2 amnt3"},
        {"cutwinner", "trandt cusno digit uamnt lamnt tamnt amnt1 amnt2 amnt3 sqorder"},
        {"summary", "trandt allamnt allpct cutamnt cutpct allwin cutwin"},
        {"custpay", "cusno transdt payamnt paydt amnt rcvperson"},
        {"opr", "oprno passwd"},
        {"presum", "digit"},
        {"customer",
         "cusno cusname pct11 pct12 pct13 pct14 pct15 pct16 pct17 pct18 pct21 pct22 pct23 pct24 pct25 pct26 "
         "pct27 pct28 pct31 pct32 pct33 pct34 pct35 pct36 pct37 pct38 thu1 thl1 tht1 twu1 twl1 twt1 rnu1 rnl1 "
         "thu2 thl2 tht2 twu2 twl2 twt2 rnu2 rnl2 thu3 thl3 tht3 twu3 twl3 twt3 rnu3 rnl3 pct19 pct29 pct39 "
         "pct110 pct210 pct310 four1 four2 four3 five1 five2 five3 gtwu1 gtwu2 gtwu3 gtwl1 gtwl2 gtwl3"},
        {"supplier",
         "supno supname pct11 pct12 pct13 pct14 pct15 pct16 pct17 pct18 pct21 pct22 pct23 pct24 pct25 pct26 "
         "pct27 pct28 pct31 pct32 pct33 pct34 pct35 pct36 pct37 pct38 thu1 thl1 tht1 twu1 twl1 twt1 rnu1 rnl1 "
         "thu2 thl2 tht2 twu2 twl2 twt2 rnu2 rnl2 thu3 thl3 tht3 twu3 twl3 twt3 rnu3 rnl3 pct19"},
    };
    for (const auto& [table, columns] : tables) {
        const QString sql = db->engine() == TestDb::Sqlite
                                ? QStringLiteral("select name from pragma_table_info('%1') order by cid").arg(table)
                                : QStringLiteral(
                                      "select trim(rdb$field_name) from rdb$relation_fields "
                                      "where rdb$relation_name = '%1' order by rdb$field_position")
                                      .arg(table.toUpper());
        QStringList actual;
        for (const QVariantList& row : db->Query(sql))
            actual << row.first().toString().toLower();
        QCOMPARE(actual.join(' '), columns);
    }
}

// Columns left out of the insert must default to 0 and not NULL. Otherwise the following
// "uamnt=uamnt + ..." updates would leave NULL behind.
void TestSchema::sumtranInsertNamingOnlyTodLeavesZeros()
{
    MAKE_DB(db);
    Fixture f(*db);
    // The mixed-case table name SumTran checks that both engines resolve it to sumtran.
    db->Exec(QStringLiteral("Insert Into SumTran(trandt,digit,tamnt) values(%1,'123',7.50)").arg(f.Date()));
    const QString read =
        QStringLiteral("select uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran where trandt=%1 and digit='123'")
            .arg(f.Date());
    COMPARE_ROWS(db->Query(read), (Rows{{0, 0, 7.5, 0, 0, 0}}));
    db->Exec(QStringLiteral("update sumtran set uamnt=uamnt + (12.25) ,lamnt=lamnt + (1.00) where trandt=%1 and "
                            "digit='123'")
                 .arg(f.Date()));
    db->Exec(QStringLiteral("Update sumtran set cuamnt=cuamnt+5,clamnt=clamnt+0,ctamnt=ctamnt+2 where trandt=%1 and "
                            "digit='123'")
                 .arg(f.Date()));
    // Traced: uamnt 0+12.25, lamnt 0+1.00, tamnt stays 7.5, cuamnt 0+5, clamnt 0+0, ctamnt 0+2.
    COMPARE_ROWS(db->Query(read), (Rows{{12.25, 1, 7.5, 5, 0, 2}}));
}

void TestSchema::secondLimitInsertFailsAndUpdateSets()
{
    MAKE_DB(db);
    Fixture f(*db);
    // A limits row names only its date; all eight limits must come back as zero.
    const QString insert = QStringLiteral("insert into limit(trandt) values(%1)").arg(f.Date());
    db->Exec(insert);
    COMPARE_ROWS(
        db->Query(QStringLiteral("Select thu,thl,tht,twu,twl,twt,rnu,rnl from limit where trandt=%1").arg(f.Date())),
        (Rows{{0, 0, 0, 0, 0, 0, 0, 0}}));
    // The same insert a second time must be refused, so there is at most one limits row per draw
    // date. The program changes limits only by update.
    QVERIFY(Fails(*db, insert));
    db->Exec(QStringLiteral("Update limit Set thu=100, thl=200, tht=300, twu=400, twl=500, twt=600, rnu=700, "
                            "rnl=800 where trandt=%1")
                 .arg(f.Date()));
    COMPARE_ROWS(
        db->Query(QStringLiteral("Select thu,thl,tht,twu,twl,twt,rnu,rnl from limit where trandt=%1").arg(f.Date())),
        (Rows{{100, 200, 300, 400, 500, 600, 700, 800}}));
}

// A date with no TCLOSED row counts as open, as does a row set to 'N'. Only 'Y' is counted as
// closed.
void TestSchema::closedFlagReadsOpenUnlessY()
{
    MAKE_DB(db);
    Fixture f(*db);
    const QString closed = QStringLiteral("SELECT COUNT(*) FROM TCLOSED WHERE TRANDT=%1 AND CLOSED='Y'").arg(f.Date());
    QCOMPARE(db->Scalar(closed).toInt(), 0);
    db->Exec(QStringLiteral("INSERT INTO TCLOSED(TRANDT,CLOSED) VALUES(%1,'Y')").arg(f.Date()));
    QCOMPARE(db->Scalar(closed).toInt(), 1);
    db->Exec(QStringLiteral("UPDATE TCLOSED SET CLOSED='N' WHERE TRANDT=%1").arg(f.Date()));
    QCOMPARE(db->Scalar(closed).toInt(), 0);
    QCOMPARE(db->Scalar(QStringLiteral("SELECT CLOSED FROM TCLOSED WHERE TRANDT=%1").arg(f.Date())).toString(),
             QStringLiteral("N"));
}

void TestSchema::operators()
{
    MAKE_DB(db);
    db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values('Somchai',NULL)"));
    // A 150-character value must be stored and read back whole, so passwd has to hold at least
    // that many characters.
    const QString hash = QString(150, QLatin1Char('h'));
    db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values('admin','%1')").arg(hash));
    // NULL stands for an empty password.
    QVERIFY(db->Scalar(QStringLiteral("Select passwd From Opr Where oprno='Somchai'")).isNull());
    QCOMPARE(db->Query(QStringLiteral("Select passwd From Opr Where oprno='Somchai'")).size(), 1);
    QCOMPARE(db->Scalar(QStringLiteral("Select passwd From Opr Where oprno='admin'")).toString(), hash);
    // The logon lower-cases the typed name; the name compares without case.
    QCOMPARE(db->Query(QStringLiteral("Select passwd From Opr Where oprno='somchai'")).size(), 1);
    // A second operator of the same name is refused by the database.
    try {
        db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values('admin','x')"));
        QFAIL("duplicate operator stored");
    } catch (const std::exception& e) {
        // The error text must mention UNIQUE, in any case, so that a failure for another reason
        // does not pass as the duplicate check.
        QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive), e.what());
    }
}

void TestSchema::presumHoldsAllShortNumbers()
{
    MAKE_DB(db);
    // 1110 rows are the 10 one-digit, 100 two-digit and 1000 three-digit strings. Leading zeros
    // are kept, so '7', '07' and '007' are distinct rows.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from presum")).toInt(), 1110);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from presum where digit in ('0','9','00','09','99','000',"
                                       "'007','999')"))
                 .toInt(),
             8);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from presum where len(digit)=2")).toInt(), 100);
    Fixture f(*db);
    // After ZeroTotals the draw has one totals row for each presum number, 1110 in all.
    f.ZeroTotals();
    QCOMPARE(db->Scalar(QStringLiteral("Select Count(*) From sumtran Where trandt = %1").arg(f.Date())).toInt(), 1110);
    // The lay-off's selection by number length.
    QCOMPARE(
        db->Scalar(
              QStringLiteral("Select count(*) From sumtran Where trandt=%1 and len(digit)=%2").arg(f.Date()).arg(3))
            .toInt(),
        1000);
}

void TestSchema::dateLiteralFormsCompareAlike()
{
    MAKE_DB(db);
    // The Firebird form on both, and the file-database form on both (the
    // program keeps it after falling back to Firebird).
    db->Exec(QStringLiteral("insert into limit(trandt) values('2005-01-16')"));
    // DateSerial takes year, month and day; leading zeros in the arguments are read as plain
    // numbers.
    db->Exec(QStringLiteral("insert into limit(trandt) values(DateSerial(2005,02,01))"));
    // Month 13 of 2005 rolls over to 2006-01-01, as the third count below confirms.
    db->Exec(QStringLiteral("insert into limit(trandt) values(DateSerial(2005,13,1))"));
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from limit where trandt=DateSerial(2005,01,16)")).toInt(), 1);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from limit where trandt='2005-02-01'")).toInt(), 1);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from limit where trandt='2006-01-01'")).toInt(), 1);
    // Of the three stored dates only 2005-01-16 is excluded, which leaves 2.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from limit where trandt<>'2005-01-16'")).toInt(), 2);
    // The dates come back in ascending order and are compared as ISO text by SameRows.
    COMPARE_ROWS(db->Query(QStringLiteral("select trandt from limit where trandt > DateSerial(2005,1,16) order by "
                                          "trandt")),
                 (Rows{{QStringLiteral("2005-02-01")}, {QStringLiteral("2006-01-01")}}));
}

void TestSchema::thaiNamesRoundTrip()
{
    MAKE_DB(db);
    Fixture f(*db);
    const QString name = QStringLiteral("นายสมชาย ใจดี (ร้านทองเยาวราช)");
    // Fifty characters of one Thai letter check that the name column holds 50 characters and not
    // 50 bytes. In UTF-8 this text takes 150 bytes.
    const QString longName = QString(50, QChar(0x0E01));  // fifty times ko kai
    f.Customer(1, name).Customer(2, longName).Supplier(1, QStringLiteral("เจ้ามือใหญ่"));
    QCOMPARE(db->Scalar(QStringLiteral("select cusname from customer where cusno=1")).toString(), name);
    QCOMPARE(db->Scalar(QStringLiteral("select cusname from customer where cusno=2")).toString(), longName);
    QCOMPARE(db->Scalar(QStringLiteral("select supname from supplier where supno=1")).toString(),
             QStringLiteral("เจ้ามือใหญ่"));
    // len must count characters. Every character here is a single QChar, so name.size() is the
    // character count.
    QCOMPARE(db->Scalar(QStringLiteral("select len(cusname) from customer where cusno=1")).toInt(), name.size());
}

void TestSchema::functionsOfTheStatements()
{
    MAKE_DB(db);
    // The row of presum with digit '0' gives exactly one row, so the same text runs on both
    // engines without a FROM-less select. cast(37.4 as int) must give 37.
    COMPARE_ROWS(db->Query(QStringLiteral("select LEN('12345'), CHAR_LENGTH('123'), iif(1=1, 'y', 'n'), "
                                          "coalesce(NULL, 4), cast(37.4 as int) from presum where digit='0'")),
                 (Rows{{5, 3, QStringLiteral("y"), 4, 37}}));
    // The tod key: a number's digits sorted, whatever their count.
    COMPARE_ROWS(db->Query(QStringLiteral("select TODKEY('321'), TODKEY('90210'), TODKEY('5'), TODKEY(''), "
                                          "TODKEY('9876543210'), TODKEY('21'), TODKEY('4321'), TODKEY('54321'), "
                                          "TODKEY('10101'), TODKEY('999') from presum where digit='0'")),
                 (Rows{{QStringLiteral("123"), QStringLiteral("00129"), QStringLiteral("5"), QString(""),
                        QStringLiteral("0123456789"), QStringLiteral("12"), QStringLiteral("1234"),
                        QStringLiteral("12345"), QStringLiteral("00111"), QStringLiteral("999")}}));

    Fixture f(*db);
    SmallDraw(f);
    // Lay-off lines go into cuttrans for supplier 1: 123 with 40 and 12 (52 in all) and the
    // running number 5 with 3.
    f.Supplier(1, QStringLiteral("S1"))
        .Cut(1, 1, QStringLiteral("123"), 40, 12, 0)
        .Cut(1, 1, QStringLiteral("5"), 3, 0, 0);
    // A five-digit line on its own slip feeds the >3 length groups of the reports below. It is in
    // trans only, so the supplier report does not see it.
    f.Bet(1, 3, QStringLiteral("12345"), 0, 0, 10);
    // The supplier totals report: iif, cast and coalesce inside sums.
    const QString x8 = QStringLiteral(
        "select a.*,a.rnl+a.two+a.thl+a.fiv amnt,a.rnl_pct+a.two_pct+a.thl_pct+a.fiv_pct pct,coalesce(b.win,0) win from "
        "(select t.trandt,t.supno,t.supname,t.sqorder,sum(iif(t.dglen=1,t.amnt,0)) rnl,sum(iif(t.dglen=1,cast(t.amnt * "
        "t.pct as int),0)) rnl_pct,sum(iif(t.dglen=2,t.amnt,0)) two,sum(iif(t.dglen=2,cast(t.amnt * t.pct as int),0)) "
        "two_pct,sum(iif(t.dglen=3,t.amnt,0)) thl,sum(iif(t.dglen=3,cast(t.amnt * t.pct as int),0)) "
        "thl_pct,sum(iif(t.dglen>3,t.amnt,0)) fiv,sum(iif(t.dglen>3,cast(t.amnt * t.pct as int),0)) fiv_pct from "
        "(select c.trandt,c.supno,s.supname,c.sqorder,char_length(c.digit) "
        "dglen,sum(c.uamnt)+sum(c.lamnt)+sum(c.tamnt) amnt,case char_length(c.digit) when 1 then s.pct17 when 2 then "
        "s.pct14 when 3 then s.pct11 when 5 then 0.25 else s.pct11 end pct from cuttrans c inner join supplier s on "
        "c.supno = s.supno group by c.trandt,c.supno,s.supname,c.sqorder,char_length(c.digit),case "
        "char_length(c.digit) when 1 then s.pct17 when 2 then s.pct14 when 3 then s.pct11 when 5 then 0.25 else "
        "s.pct11 end ) t where t.trandt=%1 group by t.trandt,t.sqorder,t.supno,t.supname) a  left join (select "
        "w.trandt,w.cusno supno,w.sqorder,sum(w.amnt1+w.amnt2+w.amnt3) win from CUTWINNER w group by "
        "w.trandt,w.cusno,w.sqorder) b on a.trandt=b.trandt and a.supno=b.supno and a.sqorder=b.sqorder order by "
        "a.sqorder ");
    const Rows x8Rows = db->Query(x8.arg(f.Date()));
    QCOMPARE(x8Rows.size(), 1);
    // rnl 3 (pct 0.1 -> 0), thl 52 (pct 0.25 -> 13): amount 55, commission 13, no winnings.
    const QVariantList& row = x8Rows.first();
    // The last three columns are amount, commission and winnings. Taking them from the end avoids
    // counting the columns of a.*.
    QCOMPARE(row.mid(row.size() - 3, 3).value(0).toDouble(), 55.0);
    QCOMPARE(row.mid(row.size() - 3, 3).value(1).toDouble(), 13.0);
    QCOMPARE(row.mid(row.size() - 3, 3).value(2).toDouble(), 0.0);

    // The sales totals report: char_length in a grouped case.
    const QString x6 = QStringLiteral(
        "select t.cusno,c.cusname,char_length(t.digit) alen,sum(t.amnt1 + t.amnt2 + t.amnt3) amnt,case "
        "char_length(t.digit) when 1 then c.pct17 when 2 then c.pct14 when 3 then c.pct11 else c.pct19 end pct from "
        "trans t inner join customer c on t.cusno=c.cusno where t.trandt=%1 group by t.cusno,c.cusname,case "
        "char_length(t.digit) when 1 then c.pct17 when 2 then c.pct14 when 3 then c.pct11 else c.pct19 end "
        ",char_length(t.digit),t.trandt order by t.cusno,char_length(t.digit) desc");
    // Traced per length: five digits 12345 tod 10 at pct19 0.3; three digits 123 (100+40+20) plus
    // 321 (12+0+20) gives 192 at 0.25; two digits 21 tod 20 at 0.2; one digit 5 (10+20) gives 30
    // at 0.1.
    COMPARE_ROWS(db->Query(x6.arg(f.Date())), (Rows{{1, QStringLiteral("สมชาย"), 5, 10, 0.3},
                                                    {1, QStringLiteral("สมชาย"), 3, 192, 0.25},
                                                    {1, QStringLiteral("สมชาย"), 2, 20, 0.2},
                                                    {1, QStringLiteral("สมชาย"), 1, 30, 0.1}}));

    // The bet-entry totals refresh: Len in GROUP BY and ORDER BY.
    COMPARE_ROWS(db->Query(QStringLiteral("SELECT SUM(trans.amnt1),SUM(trans.amnt2),SUM(trans.amnt3),Len(digit) FROM "
                                          "trans where trandt = %1 GROUP BY trandt,Len(digit) order by Len(digit) desc")
                               .arg(f.Date())),
                 (Rows{{0, 0, 10, 5}, {112, 40, 40, 3}, {0, 0, 20, 2}, {10, 20, 0, 1}}));
}

void TestSchema::countOfEachDrawDate()
{
    MAKE_DB(db);
    // Three fixtures share one database, each booking under its own draw date.
    Fixture jan16(*db, QDate(2005, 1, 16));
    Fixture feb1(*db, QDate(2005, 2, 1));
    Fixture mar1(*db, QDate(2005, 3, 1));
    SmallDraw(jan16);
    jan16.Supplier(1, QStringLiteral("S1")).Cut(1, 1, QStringLiteral("123"), 40, 10, 0);
    feb1.ZeroTotals();  // a logon and nothing else
    // The March date gets a limits row and a result row, which is the count of 2 expected below.
    mar1.Limits(1, 2, 3, 4, 5, 6, 7, 8).Result(QStringLiteral("123456"), QStringLiteral("78"));

    // The statement is written with tab characters between its words, so the view name and columns
    // must parse when separated by tabs.
    const QString list = Tabs("Select \\ttrandt,\\tcnt From \\tvcountdat Where \\ttrandt <> %1 Order by \\ttrandt");
    // Leaving out 2005-01-16 leaves the other two dates in order. February counts the 1110 totals
    // rows that ZeroTotals made.
    COMPARE_ROWS(db->Query(list.arg(jan16.Date())),
                 (Rows{{QStringLiteral("2005-02-01"), 1110}, {QStringLiteral("2005-03-01"), 2}}));
    // The working date's rows: 4 bet lines, 5 totals rows (123 321 12 21 5), 1 lay-off row.
    COMPARE_ROWS(db->Query(list.arg(feb1.Date())),
                 (Rows{{QStringLiteral("2005-01-16"), 10}, {QStringLiteral("2005-03-01"), 2}}));
}

void TestSchema::netTotalsPerNumber()
{
    MAKE_DB(db);
    Fixture f(*db);
    SmallDraw(f);
    // A four-digit line, cut away by DGLEN<4, so it must not show in the rows or the count.
    f.Bet(1, 2, QStringLiteral("1234"), 10, 0, 0);
    const QString sql = QStringLiteral(
        "SELECT DGLEN,U,L,T,NU,NL,NT,WU,WL,WT FROM V_NETTRANS WHERE TRANDT = %1 AND "
        "DGLEN<4 ");
    // Rates: commission 0.25/0.15/0.25 three digits, 0.2/0.1/0.15 two,
    // 0.1/0.05 running; payouts 500/100/90, 70/70/12, 3/4.
    Rows rows = db->Query(sql.arg(f.Date()) + QStringLiteral("order by DGLEN desc, U desc, T desc"));
    // The first row traced: U 100 nets 100×0.75=75, L 40×0.85=34, and T 40 (123's tod 20 plus
    // 321's tod 20 under the sorted key) nets 30. Winnings are 100×500, 40×100 and 40×90. 321
    // keeps no tod, 12 holds 21's tod of 20 netting 17 and paying 240, and 21's own row is all
    // zeros.
    COMPARE_ROWS(rows, (Rows{{3, 100, 40, 40, 75, 34, 30, 50000, 4000, 3600},
                             {3, 12, 0, 0, 9, 0, 0, 6000, 0, 0},
                             {2, 0, 0, 20, 0, 0, 17, 0, 0, 240},
                             {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {1, 10, 20, 0, 9, 19, 0, 30, 80, 0}}));
    // The all-zero row of 21 still counts, so the view keeps numbers whose amounts are zero.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from V_NETTRANS WHERE TRANDT = %1 AND DGLEN<4 ").arg(f.Date()))
                 .toInt(),
             5);
}

void TestSchema::layOffViews()
{
    MAKE_DB(db);
    Fixture f(*db);
    f.Supplier(1, QStringLiteral("S1")).Supplier(2, QStringLiteral("S2"));
    f.Cut(1, 1, QStringLiteral("123"), 40, 10, 0).Cut(1, 1, QStringLiteral("5"), 3, 0, 0);
    f.Cut(2, 2, QStringLiteral("12"), 0, 0, 5).Cut(2, 2, QStringLiteral("123"), 7, 0, 2);

    // The multiplier is formatted as the literal 2.00. Round 1 gives one row per nonzero amount:
    // 123 upper 40×2 as typ 1, lower 10×2 as typ 2, and the running 5 upper 3×2 as typ 7. The zero
    // tod of 123 gives no row.
    COMPARE_ROWS(db->Query(QStringLiteral("select TRANDT,SQORDER,DIGIT,TYP,SUPNO,AMNT * %1 as AMNT from v_cuttrans "
                                          "where SQORDER=%2 and trandt=%3 order by trandt,sqorder,typ, digit")
                               .arg(QString::asprintf("%0.2f", 2.0))
                               .arg(1)
                               .arg(f.Date())),
                 (Rows{{QStringLiteral("2005-01-16"), 1, QStringLiteral("123"), 1, 1, 80},
                       {QStringLiteral("2005-01-16"), 1, QStringLiteral("123"), 2, 1, 20},
                       {QStringLiteral("2005-01-16"), 1, QStringLiteral("5"), 7, 1, 6}}));

    // Round 2 only, one row per number ordered by length.
    COMPARE_ROWS(db->Query(QStringLiteral("SELECT LENDG,TYP,DIGIT,AMNT1,AMNT2 FROM VCUTS WHERE TRANDT=%1 AND "
                                          "SQORDER=%2 ORDER BY LENDG,TYP")
                               .arg(f.Date())
                               .arg(2)),
                 (Rows{{2, 1, QStringLiteral("12"), 0, 5}, {3, 1, QStringLiteral("123"), 7, 2}}));

    // The cuts view sums across rounds: 123 is 40+7 upper, 10+0 lower and 0+2 tod, ordered by
    // number length.
    COMPARE_ROWS(
        db->Query(QStringLiteral("select digit,uamnt,lamnt,tamnt from cuts where trandt=%1 order by "
                                 "dglen,digit")
                      .arg(f.Date())),
        (Rows{{QStringLiteral("5"), 3, 0, 0}, {QStringLiteral("12"), 0, 0, 5}, {QStringLiteral("123"), 47, 10, 2}}));
}

void TestSchema::customerSums()
{
    MAKE_DB(db);
    Fixture f(*db);
    SmallDraw(f);
    f.Customer(2, QStringLiteral("B"));
    f.Bet(2, 1, QStringLiteral("1234"), 50, 20, 10);
    // A winner row for customer 1 only. Customer 2 has none, so the outer join must fill its
    // winner columns with NULL.
    db->Exec(QStringLiteral("Insert into winner(trandt,cusno,poyno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3) "
                            "values(%1,1,1,'123',100.00,0.00,0.00,50000.00,0.00,0.00)")
                 .arg(f.Date()));
    const QString x5 = QStringLiteral(
        "SELECT SUMCUST.CUSNO,CUSTOMER.CUSNAME,SUMCUST.AMNT,SUMCUST.AMNT_ALL,SUMCUST.AMNT_RUN,SUMCUST.PCT,WINNER.POYNO,"
        "WINNER.DIGIT,WINNER.AMNT1,WINNER.AMNT2,WINNER.AMNT3 FROM CUSTOMER,SUMCUST LEFT OUTER JOIN WINNER ON "
        "SUMCUST.CUSNO=WINNER.CUSNO  AND SUMCUST.TRANDT=WINNER.TRANDT WHERE SUMCUST.CUSNO=CUSTOMER.CUSNO AND "
        "SUMCUST.TRANDT=%1");
    // Customer 1: 212 on two and three digits, 30 running; commission
    // 36 + 8 + 3 + 2. Customer 2: four digits, (50+20+10) x 0.3.
    COMPARE_ROWS(
        db->Query(x5.arg(f.Date()) + QStringLiteral(" ORDER BY SUMCUST.CUSNO")),
        (Rows{{1, QStringLiteral("สมชาย"), 212, 242, 30, 49, 1, QStringLiteral("123"), 50000, 0, 0},
              {2, QStringLiteral("B"), 80, 80, 0, 24, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}}));
}

void TestSchema::purchasesNetOfCommission()
{
    MAKE_DB(db);
    Fixture f(*db);
    SmallDraw(f);
    f.Customer(2, QStringLiteral("B")).Bet(2, 1, QStringLiteral("999"), 1, 1, 1);
    // The report's own text, with the draw-date literal of each kind and
    // with the file-database form on Firebird as well.
    const QString r12 = QStringLiteral("select poyno,digit,bon,lang,tod,poyno from buydata(%1,%2) ");
    const Rows expected = {{1, QStringLiteral("123"), 75, 34, 15, 1},
                           {1, QStringLiteral("321"), 9, 0, 15, 1},
                           {1, QStringLiteral("21"), 0, 0, 17, 1},
                           {2, QStringLiteral("5"), 9, 19, 0, 2}};
    // The second argument limits the rows to customer 1, so customer 2's line on 999 is absent.
    // Tods stay on their own numbers here: 123 and 321 each net 20×0.75=15, and 21 nets
    // 20×0.85=17.
    COMPARE_ROWS(db->Query(r12.arg(f.Date()).arg(1)), expected);
    COMPARE_ROWS(db->Query(r12.arg(QStringLiteral("DateSerial(2005,01,16)")).arg(1)), expected);
    COMPARE_ROWS(db->Query(r12.arg(QStringLiteral("'2005-01-16'")).arg(1)), expected);
    // A date with no bets gives no rows and no error.
    QCOMPARE(db->Query(r12.arg(f.DateOf(QDate(2005, 2, 1))).arg(1)).size(), 0);
}

void TestSchema::frontThreeExcess()
{
    MAKE_DB(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("A"));
    f.Bet(1, 1, QStringLiteral("123"), 60, 0, 10, 1).Bet(1, 2, QStringLiteral("123"), 40, 0, 20, 1);
    f.Bet(1, 1, QStringLiteral("456"), 20, 0, 5, 1);
    f.Bet(1, 1, QStringLiteral("789"), 50, 0, 0, 0);  // not at the head
    f.Bet(1, 1, QStringLiteral("12"), 100, 0, 0, 1);  // not three digits
    const QString detail = QStringLiteral("SELECT DIGIT,UAMNT,TAMNT FROM PLCUT(%1,%2,%3) ORDER BY DIGIT");
    const QString summary = QStringLiteral("SELECT SUM(UAMNT) SUMUAMNT,SUM(TAMNT) SUMTAMNT FROM PLCUT(%1,%2,%3)");
    // PLCUT(date, upper limit, tod limit) over head-of-list three-digit lines. 123 sums 60+40=100
    // upper, 50 over the limit of 50, and 10+20=30 tod, 20 over 10. 456, at 20 and 5, exceeds
    // neither and shows zeros.
    COMPARE_ROWS(db->Query(detail.arg(f.Date()).arg(50).arg(10)),
                 (Rows{{QStringLiteral("123"), 50, 20}, {QStringLiteral("456"), 0, 0}}));
    COMPARE_ROWS(db->Query(summary.arg(f.Date()).arg(50).arg(10)), (Rows{{50, 20}}));
    // With both limits zero the excess is the whole amount: 100+20 upper and 30+5 tod. 789 and 12
    // still stay out.
    COMPARE_ROWS(db->Query(summary.arg(QStringLiteral("DateSerial(2005,01,16)")).arg(0).arg(0)), (Rows{{120, 35}}));
}

void TestSchema::calcSumRebuildsTheBookkeeping()
{
    MAKE_DB(db);
    Fixture f(*db);
    f.ZeroTotals();
    SmallDraw(f);
    f.Supplier(1, QStringLiteral("S1"));
    // A second line on slip 1 from another computer must be added in and not taken for a duplicate
    // of the first.
    f.Bet(1, 1, QStringLiteral("123"), 1, 1, 1, 0, QStringLiteral("PC2"));  // same sqorder, other computer
    f.Bet(1, 3, QStringLiteral("1234"), 20, 5, 5);
    f.Bet(1, 3, QStringLiteral("987"), 3, 0, 4);
    f.Cut(1, 1, QStringLiteral("123"), 40, 10, 0).Cut(2, 1, QStringLiteral("123"), 10, 0, 5);
    f.Cut(2, 1, QStringLiteral("321"), 5, 0, 0);

    const QString read = QStringLiteral(
                             "select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran where "
                             "trandt=%1 and (uamnt+lamnt+tamnt+cuamnt+clamnt+ctamnt) <> 0 order by digit")
                             .arg(f.Date());
    const QString all = QStringLiteral(
                            "select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran where "
                            "trandt=%1 order by digit")
                            .arg(f.Date());
    // The totals the fixture booked line by line, zero rows included, which each rebuild below
    // must reproduce exactly.
    const Rows incremental = db->Query(all);
    // 123 traced: upper 100+1, lower 40+1, tod 20+20 (321)+1, cut 40+10 upper, 10 lower and 5 tod.
    // 987's tod of 4 lands on 789, and 1234 keeps its own tod of 5.
    COMPARE_ROWS(db->Query(read), (Rows{{QStringLiteral("12"), 0, 0, 20, 0, 0, 0},
                                        {QStringLiteral("123"), 101, 41, 41, 50, 10, 5},
                                        {QStringLiteral("1234"), 20, 5, 5, 0, 0, 0},
                                        {QStringLiteral("321"), 12, 0, 0, 5, 0, 0},
                                        {QStringLiteral("5"), 10, 20, 0, 0, 0, 0},
                                        {QStringLiteral("789"), 0, 0, 4, 0, 0, 0},
                                        {QStringLiteral("987"), 3, 0, 0, 0, 0, 0}}));

    // The recalculation of the lay-off, in both date forms on both engines.
    for (const QString& literal : {f.Date(), QStringLiteral("DateSerial(2005,01,16)")}) {
        // Every amount of the date is cleared first, so the rebuild has to produce all of them
        // from trans and cuttrans by itself.
        db->Exec(QStringLiteral("UPDATE SUMTRAN SET UAMNT=0,LAMNT=0,TAMNT=0,CUAMNT=0,CLAMNT=0,CTAMNT=0 WHERE TRANDT=%1")
                     .arg(literal));
        db->Exec(QStringLiteral("execute procedure calc_sum %1").arg(literal));
        COMPARE_ROWS(db->Query(all), incremental);
    }
}

void TestSchema::calcSumAfterUndoneRoundAndOutsideBets()
{
    MAKE_DB(db);
    Fixture f(*db);
    Fixture other(*db, QDate(2005, 2, 1));
    f.ZeroTotals();
    SmallDraw(f);
    f.Supplier(1, QStringLiteral("S1"));
    f.Cut(1, 1, QStringLiteral("123"), 40, 10, 0).Cut(2, 1, QStringLiteral("123"), 10, 0, 5);
    f.Cut(2, 1, QStringLiteral("321"), 5, 0, 0).Cut(2, 1, QStringLiteral("999"), 7, 0, 0);
    // A bet on another draw date, whose totals must come through calc_sum unchanged.
    other.Bet(1, 1, QStringLiteral("123"), 500, 500, 500);

    // The undo deletes the round from cuttrans only.
    db->Exec(QStringLiteral("Delete from cuttrans where trandt=%1 and sqorder=%2").arg(f.Date()).arg(2));
    // A bet stored without its totals (sent from another machine), whose
    // number and sorted digits have no totals row yet.
    db->Exec(QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                            "Values(%1,'PC9',1,1,'8765',1.00,2.00,3.00,0,1)")
                 .arg(f.Date()));
    // The procedure zeroes the totals no line or round names by itself,
    // whether or not its caller did first.
    QFETCH(bool, zeroedFirst);
    if (zeroedFirst)
        db->Exec(QStringLiteral("UPDATE SUMTRAN SET UAMNT=0,LAMNT=0,TAMNT=0,CUAMNT=0,CLAMNT=0,CTAMNT=0 WHERE TRANDT=%1")
                     .arg(f.Date()));
    db->Exec(QStringLiteral("execute procedure calc_sum %1").arg(f.Date()));

    COMPARE_ROWS(db->Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran where "
                                          "trandt=%1 and (uamnt+lamnt+tamnt+cuamnt+clamnt+ctamnt) <> 0 order by digit")
                               .arg(f.Date())),
                 (Rows{{QStringLiteral("12"), 0, 0, 20, 0, 0, 0},
                       {QStringLiteral("123"), 100, 40, 40, 40, 10, 0},
                       {QStringLiteral("321"), 12, 0, 0, 0, 0, 0},
                       {QStringLiteral("5"), 10, 20, 0, 0, 0, 0},
                       {QStringLiteral("5678"), 0, 0, 3, 0, 0, 0},
                       {QStringLiteral("8765"), 1, 2, 0, 0, 0, 0}}));
    // The zero rows stay; the other draw is untouched.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran where trandt=%1").arg(f.Date())).toInt(), 1112);
    COMPARE_ROWS(db->Query(QStringLiteral("select uamnt,lamnt,tamnt from sumtran where trandt=%1").arg(other.Date())),
                 (Rows{{500, 500, 500}}));
}

// The server's rebuild looks the tod keys of two- and three-digit numbers
// up instead of calling TODKEY for each line; its totals are those of the
// grouping with a TODKEY call per line, to the last bit, odd numbers too.
void TestSchema::serverCalcSumTranMatchesThePerLineKeysToTheBit()
{
    // Firebird only, since it checks the server's calc_sumtran procedure.
    auto db = MakeDb(TestDb::Firebird);
    QVERIFY(db);
    Fixture f(*db);
    // Besides two- and three-digit numbers the list holds lengths one, four and five, blanks
    // before, inside and after, letters, and Thai digits, so the rebuild is tested beyond plain
    // short numbers.
    const QStringList numbers{QStringLiteral("5"),   QStringLiteral("12"),    QStringLiteral("21"),
                              QStringLiteral("07"),  QStringLiteral("123"),   QStringLiteral("321"),
                              QStringLiteral("213"), QStringLiteral("099"),   QStringLiteral("909"),
                              QStringLiteral("4321"), QStringLiteral("54321"), QStringLiteral("12 "),
                              QStringLiteral(" 12"), QStringLiteral("1 2"),   QStringLiteral("ab"),
                              QStringLiteral("b1a"), QString::fromUtf8("๑๒๓"), QString::fromUtf8("๒๑")};
    // A fixed seed, so every run books the same amounts.
    QRandomGenerator random(19);
    // Two-decimal text from 0.01 to 999.99.
    const auto cents = [&] { return QString::number(random.bounded(1, 100000) / 100.0, 'f', 2); };
    // 400 lines with their own slip numbers cycle through the 18 numbers, about 22 lines each, so
    // many amounts are summed per totals row.
    for (int line = 0; line < 400; ++line)
        db->Exec(QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                                "Values(%1,'PC1',1,%2,'%3',%4,%5,%6,0,1)")
                     .arg(f.Date())
                     .arg(line + 1)
                     .arg(numbers[line % numbers.size()], cents(), cents(), cents()));
    // Cut amounts with fractions, so the lay-off columns are summed as well.
    f.Supplier(1, QStringLiteral("S1")).Cut(1, 1, QStringLiteral("123"), 0.1, 0.2, 0.3);
    db->Exec(QStringLiteral("execute procedure calc_sumtran %1").arg(f.Date()));

    // The reference groups three branches by number: upper and lower under each line's own number,
    // tod under the number itself when it is one character and under TODKEY otherwise, and the cut
    // amounts under their own number.
    const Rows reference = db->Query(
        QStringLiteral(
            "SELECT x.digit, COALESCE(SUM(x.u), 0), COALESCE(SUM(x.l), 0), COALESCE(SUM(x.t), 0), "
            "COALESCE(SUM(x.cu), 0), COALESCE(SUM(x.cl), 0), COALESCE(SUM(x.ct), 0) "
            "FROM (SELECT CAST(s.digit AS VARCHAR(10)) AS digit, s.amnt1 AS u, s.amnt2 AS l, "
            "CAST(0 AS DOUBLE PRECISION) AS t, CAST(0 AS DOUBLE PRECISION) AS cu, "
            "CAST(0 AS DOUBLE PRECISION) AS cl, CAST(0 AS DOUBLE PRECISION) AS ct "
            "FROM trans s WHERE s.trandt = %1 "
            "UNION ALL "
            "SELECT CASE WHEN CHAR_LENGTH(s.digit) = 1 THEN CAST(s.digit AS VARCHAR(10)) ELSE TODKEY(s.digit) END, "
            "CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), s.amnt3, "
            "CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION) "
            "FROM trans s WHERE s.trandt = %1 "
            "UNION ALL "
            "SELECT CAST(c.digit AS VARCHAR(10)), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), "
            "CAST(0 AS DOUBLE PRECISION), c.uamnt, c.lamnt, c.tamnt "
            "FROM cuttrans c WHERE c.trandt = %1) x "
            "GROUP BY x.digit ORDER BY 1")
            .arg(f.Date()));
    const Rows rebuilt = db->Query(QStringLiteral("select digit,uamnt,lamnt,tamnt,cuamnt,clamnt,ctamnt from sumtran "
                                                  "where trandt=%1 order by digit")
                                       .arg(f.Date()));
    // Every number and every sorted key of the lines has its row.
    QCOMPARE(rebuilt.size(), reference.size());
    // More rows than numbers, because sorted keys such as 1234 from 4321 add rows of their own.
    QVERIFY(reference.size() > numbers.size());
    for (int r = 0; r < reference.size(); ++r) {
        QCOMPARE(rebuilt[r][0].toString(), reference[r][0].toString());
        for (int c = 1; c < 7; ++c) {
            const double a = rebuilt[r][c].toDouble();
            const double b = reference[r][c].toDouble();
            // memcmp compares the doubles bit for bit, so a difference in the last bit or in the
            // sign of zero fails. The message prints both values to 17 significant digits.
            QVERIFY2(std::memcmp(&a, &b, sizeof a) == 0,
                     qPrintable(QStringLiteral("%1 column %2: %3 against %4")
                                    .arg(reference[r][0].toString())
                                    .arg(c)
                                    .arg(a, 0, 'g', 17)
                                    .arg(b, 0, 'g', 17)));
        }
    }
}

void TestSchema::calcSumMatchesTheGroupingToTheBit_data()
{
    // Each row names a scenario that the test's loop reads to decide how lines, numbers and
    // amounts are written.
    QTest::addColumn<QString>("lines");
    QTest::newRow("two-decimal amounts, many lines a number") << "cents";
    QTest::newRow("missing amounts") << "nulls";
    QTest::newRow("sums past the largest number") << "infinite";
    QTest::newRow("numbers in Thai digits") << "thai";
    QTest::newRow("a number stored as bytes") << "blob";
    QTest::newRow("text in an amount") << "text";
    QTest::newRow("no lines, totals left from before") << "none";
    QTest::newRow("lines read through another index") << "other index";
}

// The file database's calc_sum leaves the totals the engine's own grouping
// leaves, to the last bit, with new rows stored in the same order, and a
// second rebuild of unchanged books writes nothing.
void TestSchema::calcSumMatchesTheGroupingToTheBit()
{
    QFETCH(QString, lines);
    auto db = MakeDb(TestDb::Sqlite);
    QVERIFY(db);
    sqlite3* h = nullptr;
    // A second connection to the file the TestDb made. The extensions are installed on it so that
    // the schema's functions and calc_sum can run here.
    QCOMPARE(sqlite3_open((db->AppDir() + QStringLiteral("/Korval.mdb")).toUtf8().constData(), &h), SQLITE_OK);
    InstallSqliteExtensions(h);
    const QByteArray date("2005-01-16");
    const auto bindDate = [&](sqlite3_stmt* st) {
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    };
    // Amounts in satang, so that the order of adding shows in the last bits;
    // slips and customers drawn at random so that the engine reads the lines
    // in neither the order of their keys nor the order they were stored.
    QRandomGenerator random(19);
    // Whole satang from 0.01 to 999.99.
    const auto cents = [&] { return double(random.bounded(1, 100000)) / 100.0; };
    // Lengths 1 to 4 drawn only from the digits 0 to 2, so many lines share a number and many
    // numbers share a sorted key.
    const auto number = [&] {
        const int length = 1 + random.bounded(4);
        QByteArray n;
        for (int i = 0; i < length; ++i)
            n += char('0' + random.bounded(3));
        return n;
    };
    // One transaction around the 3000 inserts.
    QVERIFY(Step(h, "BEGIN"));
    sqlite3_stmt* insert = nullptr;
    QCOMPARE(sqlite3_prepare_v2(h,
                                "INSERT INTO trans (trandt, oprno, cusno, sqorder, digit, amnt1, amnt2, amnt3, flag, poyno)"
                                " VALUES (?1, 'PC1', ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)",
                                -1, &insert, nullptr),
             SQLITE_OK);
    // The "none" scenario writes no lines; the loop that books cuts is skipped too.
    const int count = lines == QLatin1String("none") ? 0 : 3000;
    for (int i = 0; i < count; ++i) {
        sqlite3_reset(insert);
        bindDate(insert);
        // Customer 1 to 50 and a slip number per line, drawn so that neither key order nor insert
        // order matches the order in which the engine reads the lines.
        sqlite3_bind_int(insert, 2, 1 + random.bounded(50));
        sqlite3_bind_int(insert, 3, i + 1);
        QByteArray digit = number();
        // Every third line becomes a number written in Thai digits.
        if (lines == QLatin1String("thai") && i % 3 == 0)
            digit = QStringLiteral("๓๑๒").toUtf8();
        // Every seventh line stores its number as a blob and not as text.
        if (lines == QLatin1String("blob") && i % 7 == 0)
            sqlite3_bind_blob(insert, 4, digit.constData(), int(digit.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(insert, 4, digit.constData(), int(digit.size()), SQLITE_TRANSIENT);
        for (int c = 5; c <= 7; ++c) {
            // Per amount column: a third of them NULL, about one in 50 set to ±1e308 so that sums
            // overflow to infinity, or about one in 40 set to the text "12abc".
            if (lines == QLatin1String("nulls") && random.bounded(3) == 0)
                sqlite3_bind_null(insert, c);
            else if (lines == QLatin1String("infinite") && random.bounded(50) == 0)
                sqlite3_bind_double(insert, c, random.bounded(2) ? 1e308 : -1e308);
            else if (lines == QLatin1String("text") && random.bounded(40) == 0)
                sqlite3_bind_text(insert, c, "12abc", -1, SQLITE_STATIC);
            else
                sqlite3_bind_double(insert, c, cents());
        }
        sqlite3_bind_int(insert, 8, 1 + random.bounded(40));
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
    }
    sqlite3_finalize(insert);
    // 200 cut lines over rounds 1 to 5. INSERT OR IGNORE skips a line that breaks a constraint of
    // cuttrans and does not fail the test.
    for (int i = 0; i < 200 && count > 0; ++i) {
        const QByteArray digit = number();
        QVERIFY(Step(h,
                     "INSERT OR IGNORE INTO cuttrans (trandt, sqorder, digit, supno, uamnt, lamnt, tamnt)"
                     " VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6)",
                     [&](sqlite3_stmt* st) {
                         bindDate(st);
                         sqlite3_bind_int(st, 2, 1 + i % 5);
                         sqlite3_bind_text(st, 3, digit.constData(), int(digit.size()), SQLITE_TRANSIENT);
                         for (int c = 4; c <= 6; ++c)
                             sqlite3_bind_double(st, c, cents());
                     }));
    }
    // Dropping trans_slip makes the engine read trans through another path.
    if (lines == QLatin1String("other index"))
        QVERIFY(Step(h, "DROP INDEX trans_slip"));
    // Totals from before: some right, some stale, numbers no line names,
    // another draw's.
    QVERIFY(Step(h, kCalcSumBookSql, bindDate));
    QVERIFY(Step(h, "UPDATE trans SET amnt1 = amnt1 + 0.07 WHERE rowid % 10 = 0"));
    QVERIFY(Step(h, "DELETE FROM trans WHERE digit = '2'"));
    QVERIFY(Step(h, "INSERT INTO sumtran (trandt, digit, uamnt, tamnt) VALUES ('2005-01-16', '99999', 5, 7.25),"
                    " ('2005-01-16', '88888', 0, 0), ('2005-02-01', '12', 3.5, 0)"));
    QVERIFY(Step(h, "COMMIT"));

    QVERIFY(Step(h, "BEGIN"));
    // The expected result is the zero and book statements run by hand inside a transaction,
    // captured and then rolled back, so the file is left as committed for the procedure.
    QVERIFY(Step(h, kCalcSumZeroSql, bindDate));
    QVERIFY(Step(h, kCalcSumBookSql, bindDate));
    const QStringList expected = TotalsToTheBit(h);
    QVERIFY(Step(h, "ROLLBACK"));

    const int before = sqlite3_total_changes(h);
    RunSqliteProcedure(h, QStringLiteral("calc_sum"), {QStringLiteral("'2005-01-16'")});
    QCOMPARE(TotalsToTheBit(h), expected);
    // Except in the blob and none scenarios, the first run must write rows, since the books were
    // left stale.
    if (lines != QLatin1String("blob") && lines != QLatin1String("none"))
        QVERIFY(sqlite3_total_changes(h) > before);

    const int written = sqlite3_total_changes(h);
    // A second run over unchanged books must give the same bits and, except in the blob scenario,
    // change no rows at all.
    RunSqliteProcedure(h, QStringLiteral("calc_sum"), {QStringLiteral("'2005-01-16'")});
    QCOMPARE(TotalsToTheBit(h), expected);
    if (lines != QLatin1String("blob"))
        QCOMPARE(sqlite3_total_changes(h), written);
    sqlite3_close(h);
}

void TestSchema::viewDatesKeepTheirDeclaredType()
{
    // The data layer reads a column declared DATE as a date; the views must
    // hand the declared type of their date columns through.
    auto db = MakeDb(TestDb::Sqlite);
    QVERIFY(db);
    sqlite3* handle = nullptr;
    QCOMPARE(sqlite3_open((db->AppDir() + QStringLiteral("/Korval.mdb")).toUtf8().constData(), &handle), SQLITE_OK);
    InstallSqliteExtensions(handle);
    // For each view, the declared type of trandt must come through as DATE. A computed column has
    // no declared type and would give an empty string here.
    for (const char* view : {"vcountdat", "v_nettrans", "v_cuttrans", "vcuts", "cuts", "sumcust"}) {
        const QByteArray sql = QByteArray("select trandt from ") + view;
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
        QCOMPARE(QByteArray(sqlite3_column_decltype(stmt, 0)), QByteArray("DATE"));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
}

void TestSchema::procedureArgumentsAreRequired()
{
    auto db = MakeDb(TestDb::Sqlite);
    QVERIFY(db);
    // buydata given only the date, and plcut given no arguments, must both fail rather than run
    // with defaults.
    QVERIFY(Fails(*db, QStringLiteral("select * from buydata('2005-01-16')")));
    QVERIFY(Fails(*db, QStringLiteral("select * from plcut")));
}

void TestSchema::unknownProcedureIsAnError()
{
    auto db = MakeDb(TestDb::Sqlite);
    QVERIFY(db);
    QVERIFY(Fails(*db, QStringLiteral("execute procedure no_such_thing '2005-01-16'")));
    // calc_sum without its date must fail.
    QVERIFY(Fails(*db, QStringLiteral("execute procedure calc_sum")));
    // Only one expression is evaluated as the argument.
    QVERIFY(Fails(*db, QStringLiteral("execute procedure calc_sum '2005-01-16' from presum; delete from presum")));
    // presum still holds 1110 rows, so the delete after the semicolon never ran.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from presum")).toInt(), 1110);
}

void TestSchema::firebirdScriptSplitting()
{
    // Semicolons inside comments, a default, a quoted string with a doubled quote, and a procedure
    // body under SET TERM must not split statements.
    const QString script = QStringLiteral(
        "-- leading comment; with a terminator\n"
        "CREATE TABLE a (x VARCHAR(5) DEFAULT ';');\n"
        "/* block; comment */ INSERT INTO a VALUES ('it''s; --not a comment');\n"
        "COMMIT;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE p AS\nBEGIN\n  -- inside; the body\n  EXIT;\nEND^\n"
        "SET TERM ; ^\n"
        "CREATE VIEW v AS SELECT x FROM a;\n");
    const QStringList statements = SplitFirebirdScript(script);
    // Four statements come back: the COMMIT and both SET TERM lines yield none, and comments and
    // terminators are stripped.
    QCOMPARE(statements.size(), 4);
    QCOMPARE(statements[0], QStringLiteral("CREATE TABLE a (x VARCHAR(5) DEFAULT ';')"));
    QCOMPARE(statements[1], QStringLiteral("INSERT INTO a VALUES ('it''s; --not a comment')"));
    QVERIFY(statements[2].startsWith(QLatin1String("CREATE PROCEDURE p AS")));
    QVERIFY(statements[2].contains(QLatin1String("EXIT;")));
    QVERIFY(statements[2].endsWith(QLatin1String("END")));
    QCOMPARE(statements[3], QStringLiteral("CREATE VIEW v AS SELECT x FROM a"));
}

void TestSchema::existingFileIsKept()
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Korval.mdb");
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    // CreateSqliteDatabase refuses a path that already holds a file, and the file's bytes must be
    // left exactly as they were.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             CreateSqliteDatabase(file, QStringLiteral(KORVAL_SOURCE_DIR "/db/sqlite.sql")));
    QFile existing(file);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me"));

    // A script that fails leaves no file behind.
    const QString broken = dir.path() + QStringLiteral("/broken.sql");
    QFile script(broken);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The second statement defines table a again, so the script fails partway.
    script.write("CREATE TABLE a (x INTEGER);\nCREATE TABLE a (y INTEGER);\n");
    script.close();
    const QString target = dir.path() + QStringLiteral("/new.mdb");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CreateSqliteDatabase(target, broken));
    // Neither the target nor a file with .part appended is left behind after the failure.
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
}

void TestSchema::firebirdDatabaseComesAndGoes()
{
    QString path;
    {
        auto db = MakeDb(TestDb::Firebird);
        QVERIFY(db);
        const QString connection = db->ConnectionString();
        const int at = connection.indexOf(QLatin1String("Data Source="));
        // 12 is the length of "Data Source="; the path runs up to the next semicolon.
        path = connection.mid(at + 12).section(';', 0, 0);
        // The test database sits in the tests folder of the server at 127.0.0.1.
        QVERIFY(path.startsWith(QLatin1String("127.0.0.1:/var/lib/firebird/3.0/data/tests/")));
        QVERIFY(FirebirdDatabaseExists(path, TestDb::FirebirdUser(), TestDb::FirebirdPassword()));
        // Creating it again is refused by the server.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 CreateFirebirdDatabase(path, TestDb::FirebirdUser(), TestDb::FirebirdPassword(),
                                                        QStringLiteral(KORVAL_SOURCE_DIR "/db/firebird.sql")));
        QVERIFY(FirebirdDatabaseExists(path, TestDb::FirebirdUser(), TestDb::FirebirdPassword()));
    }
    // Once the TestDb is destroyed at the end of the block, its database no longer exists on the
    // server.
    QVERIFY(!FirebirdDatabaseExists(path, TestDb::FirebirdUser(), TestDb::FirebirdPassword()));
}

void TestSchema::refusedCommitIsAnErrorAndTheDatabaseStillGoes()
{
    // The server refuses to commit the drop of a table its procedures use;
    // the test's helper must say so and still drop its database at the end.
    QString path;
    {
        auto db = MakeDb(TestDb::Firebird);
        QVERIFY(db);
        // ConnectionFields has to return the same data source that the manual parse yields in the
        // previous test.
        path = ConnectionFields(db->ConnectionString()).DataSource();
        // Exec must throw when the commit is refused, and the table must still be listed
        // afterwards.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db->Exec(QStringLiteral("drop table sumtran")));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = 'SUMTRAN'"))
                     .toInt(),
                 1);
    }
    // Even after the refused commit, destroying the TestDb drops the database.
    QVERIFY(!FirebirdDatabaseExists(path, TestDb::FirebirdUser(), TestDb::FirebirdPassword()));
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
