// The lay-off report's options dialog: the latest round and the layout and
// factor last used come preset; the spreadsheet layout writes the round's
// file under a dated name, the others go to the report window.
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/AppNotices.h"
#include "reports/LayOffReport.h"
#include "reports/ui/DlgRep1.h"
#include "reports/ui/Preview.h"
#include "reports/ui/SheetCommands.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/ReportFiles.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"
#include "support/XlsxProbe.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// Two slots: the first runs the whole command through the main frame, once with the spreadsheet
// layout and once with another layout; the second builds the dialog on its own over a database
// with no rounds.
class TestLayOffReport : public QObject {
    Q_OBJECT
private slots:
    void optionsAndSpreadsheet();
    void noRoundDisablesOk();
};

void TestLayOffReport::optionsAndSpreadsheet()
{
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    Fixture f(*db);
    f.Supplier(1, QStringLiteral("เจ้ามือ"));
    f.Cut(1, 1, "12", 5, 0, 0).Cut(2, 1, "345", 10, 20, 30);
    // These ini values seed the dialog: CutOrder 5 is expected to check m_order[5], and mulcut
    // "2.50" is expected to show as "2.5" in the factor box.
    theApp.WriteIniInt(QStringLiteral("Option"), QStringLiteral("CutOrder"), 5);
    theApp.WriteIniString(QStringLiteral("option"), QStringLiteral("mulcut"), QStringLiteral("2.50"));

    QTemporaryDir dir;
    QString proposed;
    // Stands in for the file prompt: it records the name the report proposes and answers a save
    // with a path inside the temporary directory, or an empty string otherwise; the previous asker
    // is kept so it can be restored at the end.
    const auto oldAsker = SetSheetFileAsker([&](QWidget*, bool save, const QString& name) {
        proposed = name;
        return save ? dir.filePath(name) : QString();
    });
    QList<QUrl> opened;
    // Records each URL the report asks to open instead of launching anything, and reports success.
    const auto oldOpener = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    InstallReportFiles(theApp.m_strAppDir);
    CMainFrame frame;
    MessageScript messages;
    int shownMessages = -1;
    // Runs once the options dialog opens modally: it checks the presets, then types factor 1000.
    // That first OK must leave the dialog open after showing exactly one message, which is counted
    // before the factor is changed to 1 and accepted.
    WhenModalOpens([&](QWidget* modal) {
        auto* dlg = qobject_cast<CDlgRep1*>(modal);
        QVERIFY(dlg);
        QCOMPARE(dlg->m_rounds->count(), 2);
        QCOMPARE(dlg->m_rounds->currentText(), QStringLiteral("2"));
        QVERIFY(dlg->m_order[5]->isChecked());
        QCOMPARE(dlg->m_factor->text(), QStringLiteral("2.5"));
        // selectAll first, so the typed text replaces the factor instead of being appended to it.
        dlg->m_factor->selectAll();
        QTest::keyClicks(dlg->m_factor, QStringLiteral("1000"));
        QTest::keyClick(dlg->m_ok, Qt::Key_Space);
        shownMessages = messages.Count();
        QVERIFY(dlg->isVisible());
        dlg->m_factor->selectAll();
        QTest::keyClicks(dlg->m_factor, QStringLiteral("1"));
        QTest::keyClick(dlg->m_ok, Qt::Key_Space);
    });
    // RunCommand returns only after the modal dialog closes, so every check below sees what the
    // accepted run did.
    frame.RunCommand(ID_LAYOFF_REPORT);
    QCOMPARE(shownMessages, 1);
    QCOMPARE(proposed, QStringLiteral("2005011602.xlsx"));
    // The asker answered the save with dir.filePath(proposed), and that same file is the only URL
    // opened.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(proposed))});
    XlsxProbe p;
    QVERIFY2(p.Open(dir.filePath(proposed)), qPrintable(p.Error()));
    // Row 6 holds round 2's cut "345" with its last value 30 in column E; having no B7 shows that
    // nothing follows it.
    QCOMPARE(p.Cell("B6").text, QStringLiteral("345"));
    QCOMPARE(p.Cell("E6").value, 30.0);
    QVERIFY(!p.Cells().contains(QStringLiteral("B7")));
    // The accepted factor was written back with two decimals.
    QCOMPARE(theApp.ReadIniString(QStringLiteral("option"), QStringLiteral("mulcut"), {}), QStringLiteral("1.00"));
    QVERIFY(!g_pConnection->IsOpen());

    // Another layout goes to the report window with round 1 chosen.
    QCOMPARE(frame.MdiArea()->subWindowList().size(), 0);
    // Cleared so that the Texts() check after the second run sees only what that run shows.
    messages.Clear();
    WhenModalOpens([&](QWidget* modal) {
        auto* dlg = qobject_cast<CDlgRep1*>(modal);
        QVERIFY(dlg);
        // Space on the focused radio button checks layout 1 in place of 5, and Up on the rounds
        // box moves from round 2 to round 1.
        dlg->m_order[1]->setFocus();
        QTest::keyClick(dlg->m_order[1], Qt::Key_Space);
        dlg->m_rounds->setFocus();
        QTest::keyClick(dlg->m_rounds, Qt::Key_Up);
        QTest::keyClick(dlg->m_ok, Qt::Key_Space);
    });
    frame.RunCommand(ID_LAYOFF_REPORT);
    QCOMPARE(messages.Texts(), QString());
    QVERIFY(!g_pConnection->IsOpen());
    QCOMPARE(frame.MdiArea()->subWindowList().size(), 1);
    QCOMPARE(frame.MdiArea()->subWindowList().at(0)->windowTitle(), QStringLiteral("รายงานการออกตัว"));
    auto* report = qobject_cast<CFrmchld*>(frame.MdiArea()->subWindowList().at(0)->widget());
    QVERIFY(report);
    // Round 1 only: supplier 1's line of "12", its detail as sub-report.
    QCOMPARE(report->View()->SectionCount(), 2);
    QCOMPARE(report->View()->Section(1).RowCount(), 1);
    QVERIFY(report->View()->Section(1).Row(0).contains(QStringLiteral("12")));
    // The layout chosen in this run is what the ini keeps for the next opening.
    QCOMPARE(theApp.ReadIniInt(QStringLiteral("option"), QStringLiteral("CutOrder"), -1), 1);
    SetSheetFileAsker(oldAsker);
    SetUrlOpener(oldOpener);
}

// With an empty Firebird test database and a connection held open, the dialog lists no rounds, so
// both the round list and OK start disabled.
void TestLayOffReport::noRoundDisablesOk()
{
    auto db = TestDb::CreateForApp(TestDb::Firebird);
    QVERIFY(db);
    ScopedConnection open;
    CDlgRep1 dlg;
    QVERIFY(!dlg.m_ok->isEnabled());
    QVERIFY(!dlg.m_rounds->isEnabled());
    QCOMPARE(dlg.m_rounds->count(), 0);
}

QTEST_MAIN(TestLayOffReport)
#include "tst_layoffreport.moc"
