// Every report command run on a small draw on both engines, the data
// windows' rows with their right answers, and the XML reports' failures.
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/AppNotices.h"
#include "reports/ReportDataWindows.h"
#include "reports/ReportDefinitions.h"
#include "reports/XmlReportFile.h"
#include "reports/ui/Preview.h"
#include "reports/ui/ReportCommands.h"
#include "reports/ui/XmlReport.h"
#include "res/Strings.h"

#include "support/Fixture.h"
#include "support/ReportFiles.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"
#include "settlement/ui/Selcus.h"

#include <QComboBox>

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QTest>

namespace {

// The draw every test here reads:
//   สมชาย   slip 1: 12 (1000/500/200), 7 (100/60/0); slip 2: 1234 (50/20/10)
//   สมหญิง  slip 1: 123 (100/100/100), 12345 (10/0/0)
//   laid off to supplier 1 in round 1: 12 (40/0/0), 1234 (5/0/0)
//   winners: สมชาย 12 upper 70,000; สมหญิง 123 upper 50,000; the supplier 12 upper 2,800
std::unique_ptr<TestDb> Draw(int engine)
{
    // Each test gets a fresh database of the given engine. If that fails, the null pointer goes
    // straight back, so the caller's QVERIFY(db) stops the test before the fixture writes
    // anything.
    auto db = TestDb::CreateForApp(engine);
    if (!db)
        return db;
    // The commission figures checked in dataWindows come from rate set 1. dataWindows later
    // switches to rate set 7 so that a customer's rates cannot be read.
    theApp.m_nRateSet = 1;
    // The report files are copied into the application folder on every call. This matters because
    // xmlReports deletes that folder's XML report files at its end.
    InstallReportFiles(theApp.m_strAppDir);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย")).Customer(2, QStringLiteral("สมหญิง")).Supplier(1, QStringLiteral("เจ้ามือ"));
    // Bet takes customer, slip, digits and the three amounts, as the list above the function
    // shows. The first call is customer 1, slip 1, "12" with 1000/500/200.
    f.Bet(1, 1, "12", 1000, 500, 200).Bet(1, 1, "7", 100, 60, 0).Bet(1, 2, "1234", 50, 20, 10);
    f.Bet(2, 1, "123", 100, 100, 100).Bet(2, 1, "12345", 10, 0, 0);
    // Cut takes supplier, round, digits and three amounts. Winner and CutWinner add the three
    // winnings after the three amounts.
    f.Cut(1, 1, "12", 40, 0, 0).Cut(1, 1, "1234", 5, 0, 0);
    f.Winner(1, 1, "12", 1000, 0, 0, 70000, 0, 0).Winner(2, 1, "123", 100, 0, 0, 50000, 0, 0);
    f.CutWinner(1, 1, "12", 40, 0, 0, 2800, 0, 0);
    return db;
}

// The working draw of the application, as the report commands hand it on.
ReportDraw AppDraw()
{
    // The globals are read at each call. A data window built after a test changes the trading date
    // or the rate set therefore sees the change.
    return {*g_pConnection, theApp.m_strTrandt, theApp.m_nRateSet};
}

// The rows of a data window as the report shows them.
QList<QStringList> RowsOf(std::unique_ptr<ReportRowSource> source, const QString& templateName)
{
    // The document takes the row source over, and LoadTemplate runs the data pass. A load that
    // reports failure only warns, so the test goes on to compare whatever rows were read. A
    // DbError thrown by the source is not caught here.
    ReportDocument doc;
    doc.SetRowSource(std::move(source));
    QString error;
    if (!doc.LoadTemplate(QStringLiteral(KORVAL_SOURCE_DIR "/Report/") + templateName, &error))
        qWarning("%s", qPrintable(error));
    QList<QStringList> rows;
    // Row(i) gives the cells as the page shows them, already formatted with thousands separators
    // and two decimals on fractions.
    for (int i = 0; i < doc.RowCount(); ++i)
        rows.append(doc.Row(i));
    return rows;
}

CFrmchld* ActiveReport(CMainFrame& frame)
{
    // The result is null when no report is active or the active sub-window holds another kind of
    // widget, since qobject_cast yields null on a type mismatch.
    QMdiSubWindow* sub = frame.MdiArea()->activeSubWindow();
    return sub ? qobject_cast<CFrmchld*>(sub->widget()) : nullptr;
}

}  // namespace

// Each _data slot adds one row per database engine through AddEngineRows, so the matching test
// runs once on each engine against the same draw.
class TestReportDefinitions : public QObject {
    Q_OBJECT
private slots:
    void everyDefinitionRuns_data();
    void everyDefinitionRuns();
    void statementsAreExact();
    void dataWindows_data();
    void dataWindows();
    void xmlReports_data();
    void xmlReports();
    void xmlReportShowsBeforeItsLastRow_data();
    void xmlReportShowsBeforeItsLastRow();
    void cancelledChooserOpensNothing();
    void chooserDialogPicksTheCustomer();
    void pageMatchesReference_data();
    void pageMatchesReference();
};

void TestReportDefinitions::everyDefinitionRuns_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestReportDefinitions::everyDefinitionRuns()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);
    // The expected row count of the sales-net-of-cut report is read from the database, as the
    // number of sumtran rows for the draw's date, instead of being fixed.
    const int sumtranRows =
        db->Scalar(QStringLiteral("select count(*) from sumtran where trandt=%1").arg(theApp.m_strTrandt)).toInt();
    // A chosen value of 0 asks for no customer filter; statementsAreExact shows that customer 0
    // adds no cusno condition. rows is the expected document row count. For example, the sales
    // summary gives 5 rows for all customers and 3 for customer 1, who has three bets.
    struct Case {
        int command;
        int chosen;  // the chooser's answer
        int rows;
        QString title;
    };
    // The purchase summary by slip gives 3 rows in all (customer 1 slips 1 and 2, customer 2 slip
    // 1) but only 1 for customer 2. The customer purchase report gives 2 for customer 2, one per
    // bet.
    const QList<Case> cases = {
        {ID_CUT_SUMMARY_REPORT, 0, 2, "รายงานสรุปการออกตัว"},
        {ID_SALES_SUMMARY_REPORT, 0, 5, "รายงานสรุปการซื้อขาย"},
        {ID_SALES_SUMMARY_REPORT, 1, 3, "รายงานสรุปการซื้อขาย"},
        {ID_SALES_NET_OF_CUT_REPORT, 0, sumtranRows, "รายงานสรุปยอดซื้อ (หักยอดส่งแล้ว)"},
        {ID_CUSTOMER_PURCHASE_REPORT, 0, 5, "รายงานการซื้อของยี่ปั้วแต่ละราย"},
        {ID_CUSTOMER_PURCHASE_REPORT, 2, 2, "รายงานการซื้อของยี่ปั้วแต่ละราย"},
        {ID_CUSTOMER_COMMISSION_REPORT, 0, 5, "รายงานการจ่ายเปอร์เซ็นต์ให้ยี่ปั๊ว"},
        {ID_SUPPLIER_COMMISSION_REPORT, 0, 2, "รายงานเปอร์เซ็นต์ที่ได้จากการออกตัว"},
        {ID_WINNER_REPORT, 0, 2, "รายงานการถูกรางวัล"},
        {ID_WINNER_BY_DIGIT_REPORT, 0, 2, "รายงานการถูกรางวัลแยกตามหลักตัวเลข"},
        {ID_CUT_WINNER_REPORT, 0, 1, "รายงานการออกตัวที่ถูกรางวัล"},
        {ID_CUSTOMER_PROFIT_REPORT, 0, 2, "รายงานกำไร/ขาดทุน ของยี่ปั๊วแต่ละราย"},
        {ID_PROFIT_SUMMARY_REPORT, 0, 1, "รายงานสรุปกำไร/ขาดทุน"},
        {ID_CUSTOMER_PROFIT_DETAIL_REPORT, 0, 2, "รายงานกำไร/ขาดทุนของยี่ปั๊วแบบละเอียด"},
        {ID_SALES_TOTALS_REPORT, 0, 5, "สรุปยอดขาย"},
        {ID_CUSTOMER_PURCHASE_SUMMARY_REPORT, 0, 5, "รายงานสรุปการซื้อของยี่ปั๊ว"},
        {ID_PURCHASE_BY_SLIP_REPORT, 1, 2, "รายงานการซื้อแยกตามโพย"},
        {ID_NET_PURCHASE_REPORT, 1, 5, "รายงานการซื้อแบบหักเปอร์เซ็นต์แล้ว"},
        {ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, 0, 3, "รายงานสรุปการซื้อแยกตามโพย"},
        {ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, 2, 1, "รายงานสรุปการซื้อแยกตามโพย"},
        {ID_WINNER_BY_SLIP_REPORT, 0, 2, "รายงานการถูกรางวัลแยกตามใบโพย"},
        {ID_SUPPLIER_TOTALS_REPORT, 0, 1, "รายงานสรุปยอดเจ้ามือ"},
        {ID_PURCHASE_TOTALS_REPORT, 0, 5, "รายงานสรุปยอดซื้อ"},
        {ID_PURCHASE_TOTALS_BY_SLIP_REPORT, 0, 5, "รายงานสรุปยอดซื้อแยกตามโพย"},
    };
    // One frame serves every case. Each case closes its windows at the end, so the active window
    // seen next is the one the next command opened.
    CMainFrame frame;
    // Every command run is collected here so the closing loop can prove that each registered
    // definition has a case.
    QSet<int> seen;
    for (const Case& c : cases) {
        seen.insert(c.command);
        QVERIFY2(frame.CommandAction(c.command)->isEnabled(), qPrintable(QString::number(c.command)));
        QList<bool> offered;
        // The stub records the allowAll flag each time it is asked and answers with the case's
        // choice. It captures offered and c by reference, so it is removed right after the
        // command, before they go out of scope.
        SetReportCustomerChooser([&](QWidget*, bool allowAll) {
            offered.append(allowAll);
            return c.chosen;
        });
        // Captures the message boxes the command shows. A report that runs cleanly shows none, and
        // any texts go into the failure label.
        MessageScript script;
        frame.RunCommand(c.command);
        SetReportCustomerChooser(nullptr);
        const QString label =
            QStringLiteral("command %1 chosen %2: %3").arg(c.command).arg(c.chosen).arg(script.Texts());
        QVERIFY2(script.Count() == 0, qPrintable(label));
        // After the command the program's connection must be closed again, whether or not the
        // report opened it.
        QVERIFY2(!g_pConnection->IsOpen(), qPrintable(label));
        CFrmchld* report = ActiveReport(frame);
        QVERIFY2(report, qPrintable(label));
        QCOMPARE(frame.MdiArea()->activeSubWindow()->windowTitle(), c.title);
        QVERIFY2(report->View()->Document().RowCount() == c.rows,
                 qPrintable(label + QStringLiteral(" rows %1").arg(report->View()->Document().RowCount())));
        // The chooser is asked only where the report has one, with the
        // all-customers entry where the report offers it.
        const ReportDefinition* def = FindReportDefinition(c.command);
        // The chooser is asked exactly once for a definition that has one and never for NoChooser.
        // allowAll must be true only for WithAll.
        QCOMPARE(offered.size(), def->chooser == ReportDefinition::NoChooser ? 0 : 1);
        if (!offered.isEmpty())
            QCOMPARE(offered.first(), def->chooser == ReportDefinition::WithAll);
        // Run for customer 1, the net purchase report heads its page with that customer and groups
        // by slip. Slip 1 holds "12" and "7", so rows 0 and 1 are bets and row 2 is that slip's
        // subtotal.
        if (c.command == ID_NET_PURCHASE_REPORT) {
            QVERIFY(report->View()->Document().PageText(1).contains(QStringLiteral("ยี่ปั๊ว สมชาย")));
            QCOMPARE(report->View()->Document().Row(2).at(0), QStringLiteral("รวม"));
        }
        frame.MdiArea()->closeAllSubWindows();
    }
    // ReportDefinitionCommands gives every command that has a definition. A command with no case
    // above fails here with its number.
    for (int command : ReportDefinitionCommands())
        QVERIFY2(seen.contains(command), qPrintable(QString::number(command)));
}

void TestReportDefinitions::statementsAreExact()
{
    const QString date = QStringLiteral("'2005-01-16'");
    // The same customer and date go into the statement differently per engine: as arguments on
    // Firebird and Access, as a where clause on SQL Server, and inside table() on Oracle. Each
    // statement ends in a space so a caller can append an order clause, as pageMatchesReference
    // does.
    const ReportDefinition* r12 = FindReportDefinition(ID_NET_PURCHASE_REPORT);
    QCOMPARE(DefinitionStatement(*r12, 7, date, 1, DbFirebird),
             QStringLiteral("select poyno,digit,bon,lang,tod,poyno from buydata('2005-01-16',7) "));
    QCOMPARE(DefinitionStatement(*r12, 7, date, 1, DbAccess),
             QStringLiteral("select poyno,digit,bon,lang,tod,poyno from buydata('2005-01-16',7) "));
    QCOMPARE(
        DefinitionStatement(*r12, 7, date, 1, DbSqlServer),
        QStringLiteral("select poyno,digit,bon,lang,tod,poyno from buydata where trandt='2005-01-16' and cusno=7 "));
    QCOMPARE(DefinitionStatement(*r12, 7, date, 1, DbOracle),
             QStringLiteral("select poyno,digit,bon,lang,tod,poyno from table(buydata('2005-01-16',7)) "));
    // The purchase totals statement is checked in pieces, tabs included. It must end at its
    // group-by list with no trailing space.
    const QString x9 = DefinitionStatement(*FindReportDefinition(ID_PURCHASE_TOTALS_REPORT), 0, date, 1, DbFirebird);
    QVERIFY(x9.contains(QStringLiteral("LEN(TRANS.DIGIT) LENDG,\tTRANS.DIGIT DIGIT")));
    QVERIFY(x9.contains(QStringLiteral("CUSTOMER.GTWU1 GTWU,CUSTOMER.GTWL1 GTWL")));
    QVERIFY(x9.contains(QStringLiteral("AND\tTRANS.TRANDT = '2005-01-16' GROUP BY")));
    QVERIFY(x9.endsWith(QStringLiteral("CUSTOMER.GTWU1,CUSTOMER.GTWL1")));
    QVERIFY(DefinitionStatement(*FindReportDefinition(ID_WINNER_BY_SLIP_REPORT), 0, date, 1, DbFirebird)
                .endsWith(QStringLiteral("winner.poyno ")));
    QVERIFY(DefinitionStatement(*FindReportDefinition(ID_SUPPLIER_TOTALS_REPORT), 0, date, 1, DbFirebird)
                .endsWith(QStringLiteral("a.sqorder ")));
    // Customer 3 adds a cusno condition before the order clause. Customer 0 adds none, which is
    // what lets 0 mean every customer.
    QVERIFY(DefinitionStatement(*FindReportDefinition(ID_CUSTOMER_PURCHASE_REPORT), 3, date, 1, DbFirebird)
                .endsWith(QStringLiteral("and trans.cusno=3 order by trans.poyno")));
    QVERIFY(!DefinitionStatement(*FindReportDefinition(ID_CUSTOMER_PURCHASE_REPORT), 0, date, 1, DbFirebird)
                 .contains(QStringLiteral("cusno=0")));
    QCOMPARE(FindReportDefinition(ID_SALES_TOTALS_REPORT)->titleId, IDS_SALES_TOTALS);
    // These two definitions do not open the program's connection. xmlReports relies on this when
    // it opens the purchase totals report without one.
    QVERIFY(!FindReportDefinition(ID_PURCHASE_TOTALS_REPORT)->opensConnection);
    QVERIFY(!FindReportDefinition(ID_PURCHASE_TOTALS_BY_SLIP_REPORT)->opensConnection);
}

void TestReportDefinitions::dataWindows_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestReportDefinitions::dataWindows()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);
    // The data windows run over the program's connection through AppDraw, so it stays open for the
    // whole test.
    ScopedConnection open;
    QVERIFY(open.IsOpen());

    // Commission paid: rates 0.25 0.15 0.25 | 0.2 0.1 0.15 | 0.1 0.05 | 0.3 | 0.35.
    QList<QStringList> rows = RowsOf(std::make_unique<CRep5>(AppDraw()), QStringLiteral("rep5.wrp"));
    QCOMPARE(rows.size(), 5);
    QMap<QString, QStringList> byLabel;
    for (const QStringList& row : rows)
        byLabel.insert(row[1], row.mid(2));
    QCOMPARE(byLabel.value("สองตัว"), QStringList({"1,000", "500", "200", "200", "50", "30"}));
    QCOMPARE(byLabel.value("เลขวิ่ง"), QStringList({"100", "60", "0", "10", "3", "0"}));
    QCOMPARE(byLabel.value("สี่ตัว"), QStringList({"50", "20", "10", "15", "0", "0"}));
    QCOMPARE(byLabel.value("สามตัว"), QStringList({"100", "100", "100", "25", "15", "25"}));
    QCOMPARE(byLabel.value("ห้าตัว"), QStringList({"10", "0", "0", "3.50", "0", "0"}));

    // Commission earned on lay-offs; four digits: no supplier rate, no commission.
    rows = RowsOf(std::make_unique<CRep6>(AppDraw()), QStringLiteral("rep6.wrp"));
    QCOMPARE(rows.size(), 2);
    byLabel.clear();
    for (const QStringList& row : rows)
        byLabel.insert(row[1], row.mid(2));
    QCOMPARE(byLabel.value("สองตัว"), QStringList({"40", "0", "0", "8", "0", "0"}));
    QCOMPARE(byLabel.value("สี่ตัว"), QStringList({"5", "0", "0", "", "", ""}));

    // Profit per customer: four digits count (50 + 20 + 10) x 0.3 = 24.
    rows = RowsOf(std::make_unique<CRep9>(AppDraw()), QStringLiteral("rep9.wrp"));
    QCOMPARE(rows.size(), 2);
    // The rows are sorted by name because the test does not fix the data window's row order. The
    // cells are name, bought, commission, won and net, where net is bought less commission less
    // winnings: 1,940 - 317 - 70,000 = -68,377.
    std::sort(rows.begin(), rows.end());
    // สมชาย: 1,940 bought, 200 + 50 + 30 + 10 + 3 + 24 = 317 commission, 70,000 won.
    QCOMPARE(rows[0], QStringList({"สมชาย", "1,940", "317", "70,000", "-68,377"}));
    // สมหญิง: 310 bought, 25 + 15 + 25 + 10 x 0.35 = 68.50, 50,000 won.
    QCOMPARE(rows[1], QStringList({"สมหญิง", "310", "68.50", "50,000", "-49,758.50"}));

    // Purchases by length, longest first; the name on the first row only.
    rows = RowsOf(std::make_unique<CRep11>(AppDraw()), QStringLiteral("rep11.wrp"));
    QCOMPARE(rows, QList<QStringList>({{"สมชาย", "สี่ตัว", "50", "20", "10"},
                                       {"", "สองตัว", "1,000", "500", "200"},
                                       {"", "เลขวิ่ง", "100", "60", "0"},
                                       {"สมหญิง", "ห้าตัว", "10", "0", "0"},
                                       {"", "สามตัว", "100", "100", "100"}}));

    // Profit summary: nine zeros without a summary row, then the sums.
    rows = RowsOf(std::make_unique<CRep10>(AppDraw()), QStringLiteral("rep10.wrp"));
    QCOMPARE(rows, QList<QStringList>({QStringList(9, QStringLiteral("0"))}));
    // Summary stores six figures. A fresh data window reads them back and shows them followed by
    // three derived sums.
    Fixture(*db).Summary(500, 75, 200, 20, 150, 45);
    rows = RowsOf(std::make_unique<CRep10>(AppDraw()), QStringLiteral("rep10.wrp"));
    QCOMPARE(rows, QList<QStringList>({{"500", "75", "200", "20", "150", "45", "565", "425", "140"}}));

    // A query the database rejects: the engine hands the error on with no
    // rows (not a row of zeros); the window shows it once, then the report.
    const auto failsWithoutRows = [](int which, const QString& tpl) {
        // The data window's query fails inside LoadTemplate, which throws DbError and keeps no
        // rows. OpenReport, given a new window of the same kind, must catch the error, show one
        // information box and still return a window with an empty document.
        ReportDocument doc;
        doc.SetRowSource(MakeDataWindow(which, AppDraw()));
        QString error;
        QVERIFY_THROWS_EXCEPTION(DbError, doc.LoadTemplate(QStringLiteral(KORVAL_SOURCE_DIR "/Report/") + tpl, &error));
        QVERIFY2(doc.RowCount() == 0, qPrintable(tpl));
        MessageScript script;
        std::unique_ptr<CFrmchld> window(OpenReport(nullptr, QStringLiteral("ก"), QStringLiteral("Report\\") + tpl,
                                                    QString(), MakeDataWindow(which, AppDraw()), {}));
        QVERIFY2(window, qPrintable(tpl));
        QVERIFY2(script.Count() == 1, qPrintable(tpl + u' ' + script.Texts()));
        QCOMPARE(script.Shown().at(0).Icon(), unsigned(MB_ICONINFORMATION));
        QVERIFY2(window->View()->Document().RowCount() == 0, qPrintable(tpl));
    };
    const QString trandt = theApp.m_strTrandt;
    const auto restore = qScopeGuard([&] { theApp.m_strTrandt = trandt; });
    // The trading date is spliced into every data window's statement, so a column name that does
    // not exist there makes the database reject each query. The scope guard puts the date back
    // however the test ends.
    theApp.m_strTrandt = QStringLiteral("no_such_column");
    // Each pair is the number MakeDataWindow takes and the template that window's report uses.
    const QList<QPair<int, QString>> windows = {
        {5, "rep5.wrp"}, {6, "rep6.wrp"}, {9, "rep9.wrp"}, {10, "rep10.wrp"}, {11, "rep11.wrp"}};
    for (const auto& [which, tpl] : windows)
        failsWithoutRows(which, tpl);

    // A customer's figures that cannot be read (no such rate set) end the
    // profit report with one box, never with a row of made-up zeros.
    theApp.m_strTrandt = trandt;
    const int rateSet = theApp.m_nRateSet;
    const auto restoreRateSet = qScopeGuard([&] { theApp.m_nRateSet = rateSet; });
    theApp.m_nRateSet = 7;
    failsWithoutRows(9, QStringLiteral("rep9.wrp"));
}

void TestReportDefinitions::xmlReports_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestReportDefinitions::xmlReports()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);
    CMainFrame frame;
    const QString d = theApp.m_strTrandt;
    // main yields one row of sums for the draw; detail yields one row per bet, in digit order.
    const QString main =
        QStringLiteral("SELECT SUM(AMNT1) SUMUAMNT,SUM(AMNT3) SUMTAMNT FROM TRANS WHERE TRANDT=%1").arg(d);
    const QString detail =
        QStringLiteral("SELECT DIGIT,AMNT1 UAMNT,AMNT3 TAMNT FROM TRANS WHERE TRANDT=%1 ORDER BY DIGIT").arg(d);
    {
        // With a sub-report: its rows follow the report's own, over the
        // connection string of the open connection.
        MessageScript script;
        ScopedConnection open;
        // Section 0 holds main's row: upper 1000 + 100 + 50 + 100 + 10 = 1,260 and third amount
        // 200 + 0 + 10 + 100 + 0 = 310. Section 1 holds the five bets, and sorting the digits as
        // text puts "12" first.
        CFrmchld* w = OpenXmlReport(&frame, ID_CUSTOMER_PURCHASE_SUMMARY_REPORT, QStringLiteral("REP11"), main, detail);
        QCOMPARE(script.Count(), 0);
        QCOMPARE(frame.MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("รายงานสรุปการซื้อของยี่ปั๊ว"));
        QCOMPARE(w->View()->SectionCount(), 2);
        QCOMPARE(w->View()->Section(0).Row(0), QStringList({"1,260", "310"}));
        QCOMPARE(w->View()->Section(1).RowCount(), 5);
        QCOMPARE(w->View()->Section(1).Row(0).at(0), QStringLiteral("12"));
        // The two sections make two pages. The sub-report's second page holds the label checked
        // next.
        QCOMPARE(w->View()->PageCount(), 2);
        QVERIFY(w->View()->Section(1).PageText(1).contains(QStringLiteral("รายการที่คัดออก")));
    }
    {
        // Without: one section; no connection of the program needed.
        MessageScript script;
        // There is no ScopedConnection here because this definition does not open the program's
        // connection.
        CFrmchld* w = OpenXmlReport(&frame, ID_PURCHASE_TOTALS_REPORT, QStringLiteral("REP11"), main, QString());
        QCOMPARE(script.Count(), 0);
        QCOMPARE(w->View()->SectionCount(), 1);
        QCOMPARE(w->View()->Section(0).RowCount(), 1);
    }
    struct Failure {
        QString name, sql, sub, message;
    };
    // Each case gives a report name, its statement and sub-statement, and the text the single box
    // must show. The cases are an unknown name, a report whose file has no sub-report, a statement
    // the database rejects and a statement without the field the layout needs.
    const QList<Failure> failures = {
        {"NOSUCH", main, {}, "ไม่พบรายงาน NOSUCH"},
        {"REPS01", main, detail, "ไม่มีรายงานย่อย Subreport"},
        {"REP11", QStringLiteral("select nothing from nowhere"), {}, ""},
        {"REP11", QStringLiteral("SELECT DIGIT FROM TRANS"), {}, "ไม่มีข้อมูล SUMUAMNT"},
    };
    for (const Failure& f : failures) {
        MessageScript script;
        ScopedConnection open;
        // Every failure still yields the active window, with an empty document and nothing laid
        // out on its first page.
        CFrmchld* w = OpenXmlReport(&frame, ID_SALES_SUMMARY_REPORT, f.name, f.sql, f.sub);
        QVERIFY2(script.Count() == 1, qPrintable(f.name));
        QVERIFY2(script.Saw(f.message), qPrintable(script.Texts()));
        // The window stays, without a report.
        QVERIFY(w);
        QCOMPARE(frame.MdiArea()->activeSubWindow()->widget(), w);
        QCOMPARE(w->View()->Document().RowCount(), 0);
        QVERIFY(w->View()->Document().LayoutPage(1).isEmpty());
    }
    // No report file at all.
    QDir(theApp.m_strAppDir + QStringLiteral("report")).removeRecursively();
    MessageScript script;
    OpenXmlReport(&frame, ID_SALES_SUMMARY_REPORT, QStringLiteral("REPS01"), main, QString());
    QVERIFY(script.Saw(QStringLiteral("ไม่พบแฟ้มรายงาน")));
}

void TestReportDefinitions::xmlReportShowsBeforeItsLastRow_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestReportDefinitions::xmlReportShowsBeforeItsLastRow()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);
    const QString d = theApp.m_strTrandt;
    // More rows than the first batch, so some rows remain to be read after the window first shows.
    const int lines = kXmlReportFirstRows + 321;
    {
        ScopedConnection open;
        // All inserts go in one transaction, committed before the report opens.
        TransactionScope tx(*g_pConnection);
        Statement bet(*g_pConnection,
                      QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                                     "values(%1,'PC9',?,?,?,?,0,0,0,?)")
                          .arg(d));
        // Row i goes to customer 2 for odd i and customer 1 for even i, with digits i mod 1000
        // padded to three, upper amount i and slip 100 + i. For i = 7 that is customer 2, "007", 7
        // and slip 107. Operator code PC9 marks these rows for the delete at the end.
        for (int i = 1; i <= lines; ++i)
            bet.Execute({1 + i % 2, i, QString::number(i % 1000).rightJustified(3, u'0'), double(i), 100 + i});
        tx.Commit();
    }
    const QString sql = QStringLiteral(
                            "select customer.cusname,trans.digit,trans.poyno,trans.amnt1,trans.amnt2,"
                            "trans.amnt3 from trans,customer where trans.trandt=%1 and "
                            "customer.cusno=trans.cusno order by trans.poyno")
                            .arg(d);
    CMainFrame frame;
    MessageScript script;
    // REP4 over a statement ordered by slip, without the program's connection open.
    CFrmchld* w = OpenXmlReport(&frame, ID_CUSTOMER_PURCHASE_REPORT, QStringLiteral("REP4"), sql, QString());
    QCOMPARE(script.Count(), 0);
    CPreview* view = w->View();
    // The first page shows from the first rows; the rest follow.
    QCOMPARE(view->Document().RowCount(), kXmlReportFirstRows);
    QVERIFY(!view->AllRowsRead());
    QVERIFY(view->Document().PageText(1).contains(QStringLiteral("สมชาย")));
    // QTRY_VERIFY processes events while it waits, and the remaining rows are read then.
    QTRY_VERIFY(view->AllRowsRead());
    QCOMPARE(script.Count(), 0);
    // The five fixture bets plus the inserted ones.
    QCOMPARE(view->Document().RowCount(), 5 + lines);
    // The last row is the statement's last.
    QCOMPARE(view->Document().Row(4 + lines).mid(1, 3),
             QStringList({FormatReportNumber(100 + lines), QString::number(lines % 1000).rightJustified(3, u'0'),
                          FormatReportNumber(lines)}));
    // Its own connection let go, the draw can be written again at once.
    ScopedConnection open;
    // The delete must succeed and count every inserted row.
    QCOMPARE(g_pConnection->Execute(QStringLiteral("delete from trans where trandt=%1 and oprno='PC9'").arg(d)), lines);
}

void TestReportDefinitions::cancelledChooserOpensNothing()
{
    // No draw is set up; every command must stop at its cancelled chooser without opening a
    // window.
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    InstallReportFiles(theApp.m_strAppDir);
    CMainFrame frame;
    // -1 is the chooser's cancel answer, given for every command below.
    SetReportCustomerChooser([](QWidget*, bool) { return -1; });
    for (int command : {ID_SALES_SUMMARY_REPORT, ID_CUSTOMER_PURCHASE_REPORT, ID_PURCHASE_BY_SLIP_REPORT,
                        ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, ID_NET_PURCHASE_REPORT}) {
        frame.RunCommand(command);
        QVERIFY(frame.MdiArea()->subWindowList().isEmpty());
        // Cancelling must not leave the program's connection open.
        QVERIFY(!g_pConnection->IsOpen());
    }
    SetReportCustomerChooser(nullptr);
}

// Without a chooser put in place, the commands ask through the customer
// chooser dialog: Esc cancels the report, a chosen line runs it for that
// customer and "all" is offered only where the report takes it.
void TestReportDefinitions::chooserDialogPicksTheCustomer()
{
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    InstallReportFiles(theApp.m_strAppDir);
    Fixture(*db).Customer(1, QStringLiteral("สมชาย")).Customer(2, QStringLiteral("สมศรี"));
    CMainFrame frame;
    // With no stub installed, the commands show the real customer chooser dialog.
    SetReportCustomerChooser(nullptr);

    QStringList offered;
    // Runs when the dialog opens modally: it records every entry of the combo box, then presses
    // Escape to cancel.
    WhenModalOpens([&](QWidget* modal) {
        auto* combo = modal->findChild<QComboBox*>();
        QVERIFY(combo);
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    frame.RunCommand(ID_PURCHASE_BY_SLIP_REPORT);
    QVERIFY(frame.MdiArea()->subWindowList().isEmpty());
    QVERIFY(!g_pConnection->IsOpen());
    // The purchase-by-slip report lists each customer as number and name, with no all-customers
    // entry.
    QCOMPARE(offered, QStringList({QStringLiteral("1 => สมชาย"), QStringLiteral("2 => สมศรี")}));

    WhenModalOpens([&](QWidget* modal) {
        auto* combo = modal->findChild<QComboBox*>();
        QVERIFY(combo);
        QCOMPARE(combo->itemText(0), QStringLiteral("0 => ทั้งหมด"));
        // Index 0 is the all-customers entry here, so index 2 picks customer 2. OnOK accepts the
        // choice as the OK button would.
        combo->setCurrentIndex(2);
        auto* chooser = qobject_cast<CSelcus*>(modal);
        QVERIFY(chooser);
        chooser->OnOK();
    });
    frame.RunCommand(ID_SALES_SUMMARY_REPORT);
    QCOMPARE(frame.MdiArea()->subWindowList().size(), 1);
    // The report runs for the chosen customer and leaves the connection closed.
    QVERIFY(!g_pConnection->IsOpen());
}

void TestReportDefinitions::pageMatchesReference_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

// The first page of the purchases with commission deducted for สมชาย, as
// text, against the reference file beside this test (the same on both engines).
void TestReportDefinitions::pageMatchesReference()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);
    ScopedConnection open;
    const ReportDefinition* def = FindReportDefinition(ID_NET_PURCHASE_REPORT);
    ReportDocument doc;
    // A fixed opening time keeps the page text the same from run to run.
    doc.SetOpeningTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    doc.SetHeaderText(QStringLiteral("สมชาย"));
    // The definition's group column gives the slip subtotals the reference page holds.
    doc.SetGroupColumn(def->groupColumn);
    // Customer 1's statement; its trailing space lets the order clause follow directly.
    doc.SetSQL(*g_pConnection,
               DefinitionStatement(*def, 1, theApp.m_strTrandt, 1, theApp.m_nDbKind) + QStringLiteral("order by 1,2"));
    QString error;
    QVERIFY2(doc.LoadTemplate(QStringLiteral(KORVAL_SOURCE_DIR "/Report/rep12.wrp"), &error), qPrintable(error));
    QFile reference(QStringLiteral(KORVAL_SOURCE_DIR "/tests/reference/rep12_page1.txt"));
    // KORVAL_WRITE_REFERENCE=1 writes the file anew, for review like code.
    if (qEnvironmentVariableIsSet("KORVAL_WRITE_REFERENCE") && reference.open(QIODevice::WriteOnly)) {
        // This runs only when the variable is set and the file opened for writing. The file just
        // written is then read back below, so that run compares the page with itself.
        reference.write(doc.PageText(1).toUtf8() + '\n');
        reference.close();
    }
    QVERIFY(reference.open(QIODevice::ReadOnly));
    // trimmed drops the newline added when the file was written.
    QCOMPARE(doc.PageText(1), QString::fromUtf8(reference.readAll()).trimmed());
}

QTEST_MAIN(TestReportDefinitions)
#include "tst_reportdefinitions.moc"
