// Money text, date literals and the statement adaptations of the data layer:
// pure text functions, no database.
#include "core/ConnectionString.h"
#include "core/Dialect.h"
#include "core/SqlRewrite.h"

#include <QtTest>

// Each X_data slot fills rows that QtTest feeds one at a time to the X slot of the same name. The
// slots call the text functions directly, without a database or connection.
class TestDialect : public QObject {
    Q_OBJECT
private slots:
    void formatMoney_data();
    void formatMoney();
    void dateLiteral_data();
    void dateLiteral();
    void dateFromLiteralReadsEveryForm();
    void buddhistDate();
    void kindFromConnection_data();
    void kindFromConnection();
    void connectionFields();
    void connectionValueReadsBack_data();
    void connectionValueReadsBack();
    void quoteLimitTable_data();
    void quoteLimitTable();
    void builtinLength_data();
    void builtinLength();
    void executeProcedure_data();
    void executeProcedure();
    void singleTable_data();
    void singleTable();
};

// Cents are truncated, not rounded: 1234567.891 gives .89, and 0.29 gives 0.28 because 0.29 * 100
// is just under 29. Decimals show only when truncated cents are nonzero. Below a cent the result
// is "0" with no minus sign. 21474836.47 is 2,147,483,647 cents, the largest 32-bit int, and the
// rows above it must still format.
void TestDialect::formatMoney_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("cents") << 1234567.5 << "1,234,567.50";
    QTest::newRow("thousand") << 1000.0 << "1,000";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("small cents") << 0.05 << "0.05";
    QTest::newRow("negative") << -1234.05 << "-1,234.05";
    QTest::newRow("negative half") << -0.5 << "-0.50";
    QTest::newRow("three digits") << 999.0 << "999";
    QTest::newRow("six digits") << 123456.0 << "123,456";
    QTest::newRow("truncated") << 1234567.891 << "1,234,567.89";
    QTest::newRow("one satang short") << -0.01 << "-0.01";
    // 0.29 * 100 is just below 29 in double arithmetic
    QTest::newRow("0.29 truncates") << 0.29 << "0.28";
    QTest::newRow("below a satang") << -0.001 << "0";
    QTest::newRow("32-bit top") << 21474836.47 << "21,474,836.47";
    QTest::newRow("beyond 32 bits") << 30000000.5 << "30,000,000.50";
    QTest::newRow("negative beyond 32 bits") << -30000000.5 << "-30,000,000.50";
    QTest::newRow("billions") << 5000000000.25 << "5,000,000,000.25";
}

void TestDialect::formatMoney()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(FormatMoney(amount), text);
}

// Month and day are always two digits. SQL Server gets month/day/year with style 101, and kind 7,
// which matches no named kind, falls back to the DateSerial form like Access.
void TestDialect::dateLiteral_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("literal");
    QTest::newRow("sql server") << int(DbSqlServer) << "Convert(datetime,'01/16/2005',101)";
    QTest::newRow("oracle") << int(DbOracle) << "TO_DATE('2005-01-16','YYYY-MM-DD')";
    QTest::newRow("firebird") << int(DbFirebird) << "'2005-01-16'";
    QTest::newRow("file database") << int(DbAccess) << "DateSerial(2005,01,16)";
    QTest::newRow("unknown kind 7") << 7 << "DateSerial(2005,01,16)";
}

void TestDialect::dateLiteral()
{
    QFETCH(int, kind);
    QFETCH(QString, literal);
    QCOMPARE(FormatDateLiteral(QDate(2005, 1, 16), kind), literal);
}

// DateFromLiteral must read back each of the four written forms. Empty text, or a DateSerial with
// only two parts, gives an invalid date.
void TestDialect::dateFromLiteralReadsEveryForm()
{
    const QDate date(2005, 1, 16);
    for (int kind : {DbAccess, DbSqlServer, DbOracle, DbFirebird})
        QCOMPARE(DateFromLiteral(FormatDateLiteral(date, kind)), date);
    QVERIFY(!DateFromLiteral(QString()).isValid());
    QVERIFY(!DateFromLiteral(QStringLiteral("DateSerial(2005,1)")).isValid());
}

// The year is Gregorian plus 543 (2005 gives 2548, 1999 gives 2542), and day and month are padded
// to two digits.
void TestDialect::buddhistDate()
{
    QCOMPARE(FormatBuddhistDate(QDate(2005, 1, 16)), QStringLiteral("16/01/2548"));
    QCOMPARE(FormatBuddhistDate(QDate(1999, 12, 1)), QStringLiteral("01/12/2542"));
}

// The provider is matched without regard to case, as the mixed-case SIBPROvider row shows. An
// unknown provider gives the same Access kind as the Jet provider.
void TestDialect::kindFromConnection_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("kind");
    QTest::newRow("file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x/Korval.mdb" << int(DbAccess);
    QTest::newRow("sql server in capitals") << "Provider=SQLOLEDB.1;Data Source=MASTER" << int(DbSqlServer);
    QTest::newRow("oracle") << "Provider=MSDAORA.1;Data Source=ora" << int(DbOracle);
    QTest::newRow("firebird") << "Provider=SIBPROvider.2;Data Source=localhost:korval" << int(DbFirebird);
    QTest::newRow("unknown provider") << "Provider=Other;Data Source=x" << int(DbAccess);
}

void TestDialect::kindFromConnection()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    QCOMPARE(int(DbKindFromConnection(connection)), kind);
}

// Keys are matched without case and trimmed, and values lose their surrounding blanks. In a
// double-quoted value ';' is kept and a doubled quote stands for one. Single quotes are stripped
// too, and "Data  Source" with two spaces still matches. "junk", which has no '=', is not a key,
// and an empty Password= gives a null QString.
void TestDialect::connectionFields()
{
    const ConnectionFields cs(QStringLiteral(
        " provider = SIBPROvider.2 ;PASSWORD=\"pe;lo\"\"mirt\";user id=korval;Data  Source='localhost:korval';"
        "Persist Security Info=True;junk"));
    QCOMPARE(cs.Provider(), QStringLiteral("SIBPROvider.2"));
    QCOMPARE(cs.Password(), QStringLiteral("pe;lo\"mirt"));
    QCOMPARE(cs.UserId(), QStringLiteral("korval"));
    QCOMPARE(cs.DataSource(), QStringLiteral("localhost:korval"));
    QVERIFY(cs.Has(QStringLiteral("persist security info")));
    QVERIFY(!cs.Has(QStringLiteral("junk")));

    const ConnectionFields empty(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Password=;Data Source=/a b/Korval.mdb"));
    QCOMPARE(empty.Password(), QString());
    QCOMPARE(empty.DataSource(), QStringLiteral("/a b/Korval.mdb"));

    // Where a value stands, for changing it in place: inside its quotes,
    // without the blanks around it; a key given twice counts as the engine
    // reads it, the last time.
    const struct {
        const char* text;
        const char* key;
        const char* value;
    } spans[] = {
        {"Provider=SIBPROvider.2;Data Source=korval;", "Data Source", "korval"},
        {"Provider=SIBPROvider.2;Data Source = korval ;User ID=x", "data source", "korval"},
        {"Provider=SIBPROvider.2;Data  Source='host:korval';", "Data Source", "host:korval"},
        {"Data Source=first;Provider=SIBPROvider.2;Data Source=second", "Data Source", "second"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Password=;Data Source=/a b/Korval.mdb", "Password", ""},
    };
    // Span holds offsets into the text with end exclusive, so mid(start, end - start) is exactly
    // the value.
    for (const auto& c : spans) {
        const QString text = QString::fromLatin1(c.text);
        const ConnectionFields::Span span = ConnectionFields(text).ValueSpan(QString::fromLatin1(c.key));
        QVERIFY2(span.start >= 0, c.text);
        QCOMPARE(text.mid(span.start, span.end - span.start), QString::fromLatin1(c.value));
    }
    // A key that is absent gives start -1.
    QCOMPARE(ConnectionFields(QStringLiteral("Provider=x")).ValueSpan(QStringLiteral("Data Source")).start, -1);

    // OdbcValue wraps a value in braces only when it holds ';' or '}', doubling each '}': "a;b}"
    // becomes "{a;b}}}".
    QCOMPARE(OdbcValue(QStringLiteral("host")), QStringLiteral("host"));
    QCOMPARE(OdbcValue(QStringLiteral("a;b}")), QStringLiteral("{a;b}}}"));
}

// ConnectionValue wraps in double quotes when a value has ';', either quote, or blanks at its
// ends, and doubles inner double quotes. Values with only '=', Thai letters or nothing at all are
// written unchanged.
void TestDialect::connectionValueReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("s3cret") << QStringLiteral("s3cret");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("separator") << QStringLiteral("ab;cd") << QStringLiteral("\"ab;cd\"");
    QTest::newRow("single quote") << QStringLiteral("it's") << QStringLiteral("\"it's\"");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("quote first") << QStringLiteral("\"x") << QStringLiteral("\"\"\"x\"");
    QTest::newRow("thai") << QStringLiteral("รหัสผ่าน") << QStringLiteral("รหัสผ่าน");
    QTest::newRow("thai with all") << QStringLiteral("ร;ห'ั\"ส") << QStringLiteral("\"ร;ห'ั\"\"ส\"");
    QTest::newRow("blanks at the ends") << QStringLiteral(" a b ") << QStringLiteral("\" a b \"");
    QTest::newRow("equals sign") << QStringLiteral("a=b") << QStringLiteral("a=b");
}

// Putting the written value between other fields must give back the exact value and leave the
// neighbouring fields readable.
void TestDialect::connectionValueReadsBack()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(ConnectionValue(value), written);
    const ConnectionFields cs(QStringLiteral("Provider=SIBPROvider.2;Password=%1;User ID=korval;"
                                             "Data Source=localhost:korval;Persist Security Info=True")
                                  .arg(ConnectionValue(value)));
    QCOMPARE(cs.Password(), value);
    QCOMPARE(cs.UserId(), QStringLiteral("korval"));
    QCOMPARE(cs.DataSource(), QStringLiteral("localhost:korval"));
    QVERIFY(cs.Has(QStringLiteral("Persist Security Info")));
}

// limit is quoted wherever it names a table: after from, into, update or join, in a from list, as
// a column qualifier and in subqueries. Case is kept. A LIMIT clause after the table list, text
// inside string literals, an already quoted name and longer names such as limits stay unchanged.
void TestDialect::quoteLimitTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("insert") << "insert into limit(trandt) values(DateSerial(2005,01,16))"
                            << "insert into \"limit\"(trandt) values(DateSerial(2005,01,16))";
    QTest::newRow("update") << "update limit set thu=5 where trandt='2005-01-16'"
                            << "update \"limit\" set thu=5 where trandt='2005-01-16'";
    QTest::newRow("select") << "select thu,thl from limit where trandt=x"
                            << "select thu,thl from \"limit\" where trandt=x";
    QTest::newRow("capitals") << "SELECT * FROM LIMIT"
                              << "SELECT * FROM \"LIMIT\"";
    QTest::newRow("delete") << "delete from limit where trandt=x"
                            << "delete from \"limit\" where trandt=x";
    QTest::newRow("from list") << "select s.digit from sumtran s, limit l where s.trandt=l.trandt"
                               << "select s.digit from sumtran s, \"limit\" l where s.trandt=l.trandt";
    QTest::newRow("qualifier") << "select limit.thu from sumtran join limit on limit.trandt=sumtran.trandt"
                               << "select \"limit\".thu from sumtran join \"limit\" on \"limit\".trandt=sumtran.trandt";
    QTest::newRow("subquery") << "select (select thu from limit where trandt=t.trandt) from trans t"
                              << "select (select thu from \"limit\" where trandt=t.trandt) from trans t";
    QTest::newRow("union") << "select trandt from trans union all select trandt from limit"
                           << "select trandt from trans union all select trandt from \"limit\"";
    QTest::newRow("limit clause kept") << "select digit from trans order by digit limit 5"
                                       << "select digit from trans order by digit limit 5";
    QTest::newRow("limit clause after from list") << "select * from a, b limit 1"
                                                  << "select * from a, b limit 1";
    QTest::newRow("in a literal") << "insert into opr(oprno) values('from limit')"
                                  << "insert into opr(oprno) values('from limit')";
    QTest::newRow("already quoted") << "select * from \"limit\""
                                    << "select * from \"limit\"";
    QTest::newRow("column named like it") << "select limits from x"
                                          << "select limits from x";
}

void TestDialect::quoteLimitTable()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(SqlRewrite::QuoteLimitTable(sql), expected);
}

// Only a call len( becomes CHAR_LENGTH(, and the blank in "LEN (" is kept. String literals, quoted
// names, a bare column called len, names such as lens and alen, the qualified p.len and anything
// after -- stay unchanged.
void TestDialect::builtinLength_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("group by length")
        << "select len(t.digit),sum(amnt1) from trans t group by len(t.digit) order by LEN (t.digit) desc"
        << "select CHAR_LENGTH(t.digit),sum(amnt1) from trans t group by CHAR_LENGTH(t.digit) order by CHAR_LENGTH "
           "(t.digit) desc";
    QTest::newRow("in a literal") << "select 'len(x)' from x"
                                  << "select 'len(x)' from x";
    QTest::newRow("quoted name") << "select \"len\"(x) from x"
                                 << "select \"len\"(x) from x";
    QTest::newRow("column named len") << "select len, lens(x), alen from x where len = 1"
                                      << "select len, lens(x), alen from x where len = 1";
    QTest::newRow("qualified") << "select p.len(x) from x"
                               << "select p.len(x) from x";
    QTest::newRow("in a comment") << "select 1 -- len(x)\nfrom x"
                                  << "select 1 -- len(x)\nfrom x";
}

void TestDialect::builtinLength()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(SqlRewrite::BuiltinLength(sql), expected);
}

// Arguments are split on top-level commas: parentheses and quotes protect inner commas, and a
// trailing ';' is dropped. Without parentheses the rest of the statement is one argument, and with
// nothing after the name the list is empty.
void TestDialect::executeProcedure_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("one literal") << "execute procedure calc_sum DateSerial(2005,01,16)" << true << "calc_sum"
                                 << QStringList{"DateSerial(2005,01,16)"};
    QTest::newRow("capitals, text") << "EXECUTE PROCEDURE CALC_SUM '2005-01-16'" << true << "CALC_SUM"
                                    << QStringList{"'2005-01-16'"};
    QTest::newRow("parenthesised list") << "execute procedure p(1, 'a,b', f(2,3));" << true << "p"
                                        << QStringList{"1", "'a,b'", "f(2,3)"};
    QTest::newRow("no arguments") << "execute procedure p" << true << "p" << QStringList{};
    QTest::newRow("not a procedure") << "select * from calc_sum" << false << "" << QStringList{};
}

void TestDialect::executeProcedure()
{
    QFETCH(QString, sql);
    QFETCH(bool, matches);
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QString gotName;
    QStringList gotArgs;
    QCOMPARE(SqlRewrite::ParseExecuteProcedure(sql, &gotName, &gotArgs), matches);
    // Name and arguments are compared only when the statement matched; on false they are left
    // unchecked.
    if (matches) {
        QCOMPARE(gotName, name);
        QCOMPARE(gotArgs, args);
    }
}

// SingleTableOf returns the one table of a simple select without its quotes, ignoring an alias and
// a subselect in the column list. Two tables, a join, a procedure called with arguments, or a
// statement that is not a select give an empty string.
void TestDialect::singleTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");
    QTest::newRow("plain") << "select * from customer order by cusno"
                           << "customer";
    QTest::newRow("alias") << "select c.cusno from customer c where c.cusno>0"
                           << "customer";
    QTest::newRow("quoted") << "select * from \"limit\""
                            << "limit";
    QTest::newRow("expression list") << "select oprno, (select 1 from x) from opr order by oprno"
                                     << "opr";
    QTest::newRow("two tables") << "select * from customer, trans"
                                << "";
    QTest::newRow("join") << "select * from customer c join trans t on t.cusno=c.cusno"
                          << "";
    QTest::newRow("procedure") << "select * from buydata('2005-01-16',1)"
                               << "";
    QTest::newRow("no select") << "update opr set passwd=null"
                               << "";
}

void TestDialect::singleTable()
{
    QFETCH(QString, sql);
    QFETCH(QString, table);
    QCOMPARE(SqlRewrite::SingleTableOf(sql), table);
}

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
