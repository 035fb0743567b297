// The front-three selection: the kept amounts are checked as whole numbers
// from 0 up and bound into the statements, which list what lies above them.
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/AppNotices.h"
#include "reports/FrontThree.h"
#include "reports/ui/Lcut.h"
#include "reports/ui/Preview.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/ReportFiles.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"
#include "support/WholeTexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

// Each slot with a _data twin runs once per row of its table; the three shown here take an int
// engine column whose rows AddEngineRows adds.
class TestFrontThree : public QObject {
    Q_OBJECT
private slots:
    void keptAmount_data();
    void keptAmount();
    void dialogAndStatements_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void dialogAndStatements();
    void commandShowsReport_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void commandShowsReport();
    void totalsShowWhole_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void totalsShowWhole();
};

namespace {
// Front-three lines of two customers, and two lines the report leaves out.
std::unique_ptr<TestDb> Draw(int engine)
{
    // When CreateForApp gives no database, the empty pointer is returned as it is, and each
    // caller's QVERIFY(db) fails that row.
    auto db = TestDb::CreateForApp(engine);
    if (!db)
        return db;
    Fixture f(*db);
    // By the fourth and sixth arguments, number "123" gets 100 + 50 from two customers on the
    // first side and 40 on the second, and "456" gets 30 and 80; the statements below are checked
    // against these sums.
    f.Bet(1, 1, "123", 100, 0, 40, 1).Bet(2, 1, "123", 50, 0, 0, 1).Bet(1, 1, "456", 30, 0, 80, 1);
    f.Bet(1, 1, "5", 7.9, 0, 0, 1);      // counts in the dialog's totals, not in the report
    f.Bet(1, 1, "789", 500, 0, 500, 0);  // not at the head
    return db;
}
}  // namespace

void TestFrontThree::keptAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("value");  // -1: refused
    // " 1500 " shows that blanks around the digits are trimmed; 4294967295 is accepted and one
    // more is refused, so the range is 0 to 4294967295, the unsigned 32-bit range.
    QTest::newRow("zero") << "0" << 0LL;
    QTest::newRow("whole") << " 1500 " << 1500LL;
    QTest::newRow("largest") << "4294967295" << 4294967295LL;
    QTest::newRow("too large") << "4294967296" << -1LL;
    QTest::newRow("negative") << "-1" << -1LL;
    QTest::newRow("fraction") << "10.5" << -1LL;
    QTest::newRow("empty") << "" << -1LL;
    QTest::newRow("statement text") << "0) union select 1" << -1LL;
}

void TestFrontThree::keptAmount()
{
    QFETCH(QString, text);
    QFETCH(qlonglong, value);
    // The optional is empty for refused text, so its presence alone has to match value >= 0.
    const auto parsed = ParseKeptAmount(text);
    QCOMPARE(parsed.has_value(), value >= 0);
    if (parsed)
        QCOMPARE(qlonglong(*parsed), value);
}

void TestFrontThree::dialogAndStatements()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);

    // Declared outside the dialog's block so the statements are run afterwards on a fresh
    // connection, with the dialog gone.
    FrontThreeQuery captured;
    MessageScript messages;
    {
        ScopedConnection open;
        CLcut dlg;
        dlg.show();
        // The upper total adds the head lines of Draw (100, 50, 30 and 7.9) and leaves out the 500
        // line; the tod total is 40 + 80 = 120.
        QCOMPARE(dlg.m_totalUpper->text(), FormatMoney(187));
        QCOMPARE(dlg.m_totalTod->text(), FormatMoney(120));
        QPushButton* ok = dlg.findChild<QPushButton*>(QString::number(IDOK));
        dlg.m_editUpper->setFocus();
        dlg.m_editUpper->selectAll();
        // "1x" is not a whole number, so OK brings up exactly one message and the dialog stays
        // open.
        QTest::keyClicks(dlg.m_editUpper, QStringLiteral("1x"));
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
        QCOMPARE(messages.Count(), 1);
        QVERIFY(dlg.isVisible());
        // selectAll comes before each keyClicks so the typed text replaces what is there rather
        // than adding to it.
        dlg.m_editUpper->selectAll();
        QTest::keyClicks(dlg.m_editUpper, QStringLiteral("120"));
        dlg.m_editTod->selectAll();
        QTest::keyClicks(dlg.m_editTod, QStringLiteral("50"));
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_nKeepUpper, 120u);
        QCOMPARE(dlg.m_nKeepTod, 50u);
        // The statements are built from theApp's trading date and database kind and from the two
        // kept amounts read back from the dialog.
        captured = FrontThreeStatements(theApp.m_strTrandt, theApp.m_nDbKind, dlg.m_nKeepUpper, dlg.m_nKeepTod);
    }
    QCOMPARE(captured.reportName, QStringLiteral("REP11"));

    ScopedConnection open;
    Recordset detail;
    detail.Open(captured.detail, captured.detailParams, g_pConnection);
    QStringList rows;
    for (; !detail.IsEOF(); detail.MoveNext())
        rows << QStringLiteral("%1 %2 %3")
                    .arg(GetFieldString(detail, 0))
                    .arg(GetFieldDouble(detail, 1))
                    .arg(GetFieldDouble(detail, 2));
    detail.Close();
    // With 120 and 50 kept, "123" has 150 upper, 30 above 120, and 40 tod, under 50, so 0; "456"
    // has 30 upper, so 0, and 80 tod, 30 above 50; "5" and the 500 line do not appear.
    QCOMPARE(rows, (QStringList{QStringLiteral("123 30 0"), QStringLiteral("456 0 30")}));
    Recordset main;
    main.Open(captured.main, captured.mainParams, g_pConnection);
    // The main statement totals each column over the detail: 30 and 30.
    QCOMPARE(GetFieldDouble(main, 0), 30.0);
    QCOMPARE(GetFieldDouble(main, 1), 30.0);
}

// Command ID_FRONT_THREE_REPORT as the operator runs it: the kept amounts typed, Enter, and
// the list of what lies above them in a report window of the frame.
void TestFrontThree::commandShowsReport()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);
    InstallReportFiles(theApp.m_strAppDir);
    CMainFrame frame;
    MessageScript messages;
    WhenModalOpens([](QWidget* modal) {
        auto* dlg = qobject_cast<CLcut*>(modal);
        QVERIFY(dlg);
        dlg->m_editUpper->setFocus();
        dlg->m_editUpper->selectAll();
        QTest::keyClicks(dlg->m_editUpper, QStringLiteral("120"));
        dlg->m_editTod->selectAll();
        QTest::keyClicks(dlg->m_editTod, QStringLiteral("50"));
        QPushButton* ok = dlg->findChild<QPushButton*>(QString::number(IDOK));
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
    });
    // RunCommand opens the dialog; the callback registered above types the amounts and presses
    // Enter once it opens.
    frame.RunCommand(ID_FRONT_THREE_REPORT);
    QCOMPARE(messages.Texts(), QString());
    // No message was shown, and the command leaves the database connection closed once the report
    // window is made.
    QVERIFY(!g_pConnection->IsOpen());
    QCOMPARE(frame.MdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* sub = frame.MdiArea()->subWindowList().at(0);
    QCOMPARE(sub->windowTitle(), QStringLiteral("รายงานสรุปการซื้อของยี่ปั๊ว"));
    auto* report = qobject_cast<CFrmchld*>(sub->widget());
    QVERIFY(report);
    // The report has two sections; the second holds the same two numbers as dialogAndStatements,
    // in the same order.
    QCOMPARE(report->View()->SectionCount(), 2);
    QCOMPARE(report->View()->Section(1).RowCount(), 2);
    QCOMPARE(report->View()->Section(1).Row(0).at(0), QStringLiteral("123"));
    QCOMPARE(report->View()->Section(1).Row(1).at(0), QStringLiteral("456"));
}

QTEST_MAIN(TestFrontThree)
// Totals of millions show every digit.
void TestFrontThree::totalsShowWhole()
{
    QFETCH(int, engine);
    auto db = Draw(engine);
    QVERIFY(db);
    // A 9,999,999.99 line on both sides pushes each total into the millions, so its text needs at
    // least ten characters.
    Fixture(*db).Bet(1, 2, "321", 9999999.99, 0, 9999999.99, 1);
    MessageScript messages;
    ScopedConnection open;
    CLcut dlg;
    dlg.show();
    // The window is shown and pending events are run, so the labels have their final size before
    // they are saved and checked.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QApplication::processEvents();
    SaveWindowImage(&dlg, QStringLiteral("front-three-large-totals"));
    QVERIFY(dlg.m_totalUpper->text().size() >= 10);
    // CutTexts lists any text the dialog cannot show in full; on failure they are printed one per
    // line.
    QVERIFY2(CutTexts(&dlg).isEmpty(), qPrintable(CutTexts(&dlg).join(QLatin1Char('\n'))));
    QCOMPARE(messages.Count(), 0);
}

#include "tst_frontthree.moc"
