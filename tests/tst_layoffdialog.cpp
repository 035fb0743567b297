// The lay-off dialog, the undo of the latest round, and the keying-check
// and laid-off-amount screens, driven by keys.
#include "app/MainFrm.h"
#include "betting/LayOff.h"
#include "betting/ui/Cut.h"
#include "betting/ui/EditCut1.h"
#include "betting/ui/EditTrans.h"
#include "betting/ui/Limit.h"
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/ui/DlgRep1.h"
#include "reports/ui/Preview.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/ReportFiles.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Looks up a control by its object name, which holds the decimal control id; findChild searches
// all descendants and gives null when no child of type T has that name.
template <class T>
T* Child(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id));
}

// Ctrl+A selects the whole field first, so the typed text replaces what was there: retyping "60"
// into a field holding "100" leaves "60", not "10060".
void Retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// Chooses the combo's entry by arrow keys.
void Choose(QComboBox* combo, int index)
{
    combo->setFocus();
    // Presses Down until the combo reaches the index, with at most index + 2 presses, so a combo
    // that does not move cannot loop forever. A combo already at or past the index gets no key, so
    // this can only move forward.
    for (int tries = 0; combo->currentIndex() < index && tries <= index + 1; ++tries)
        QTest::keyClick(combo, Qt::Key_Down);
}

// Sends F2 to one focused control inside the dialog, IDC_CAP_THU unless another is given, so the
// tests show the key works from inside the dialog's fields.
void PressF2(QWidget* dialog, int inControl = CCut::IDC_CAP_THU)
{
    QWidget* control = Child<QWidget>(dialog, inControl);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F2);
}

// Runs the answer on the first modal dialog of class T that opens.
template <class T>
void WhenOpens(std::function<void(T*)> answer)
{
    // The poll is held by a shared pointer, while the lambda keeps only a weak pointer to itself,
    // because a strong one would form a cycle and never be freed. Each pending retry holds a
    // strong copy, so the poll stays alive until the answer has run.
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [answer, self] {
        // Only the topmost modal widget is checked. If a modal of another class is on top, or T is
        // not yet shown, qobject_cast or the visibility test fails and the check is repeated 10 ms
        // later.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()); dialog && dialog->isVisible())
            answer(dialog);
        else if (auto again = self.lock())
            QTimer::singleShot(10, [again] { (*again)(); });
    };
    // The first check waits for the event loop, so the answer runs only after the caller's exec()
    // or trigger() has started. That is why every test registers WhenOpens before it opens the
    // dialog.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

}  // namespace

// Each test builds a fresh database, opens the lay-off, undo or screen under test through the
// frame or directly, and drives it with keys from WhenOpens answers. The database, the cuttrans
// rows and the scripted messages are then checked.
class TestLayOffDialog : public QObject {
    Q_OBJECT

private:
    // Owned here. Open replaces it and cleanup resets it, so no test sees another's database.
    std::unique_ptr<TestDb> m_db;

    // Excess 200 on 123 and 30 on 45 over the limits 100 and 50.
    Fixture Open(int engine, bool limits = true, bool suppliers = true)
    {
        // The engine comes from the test's data row, so the same test runs against each engine it
        // lists.
        m_db = TestDb::Create(TestDb::Engine(engine));
        m_db->UseAsAppDatabase();
        InstallReportFiles(theApp.m_strAppDir);
        // Sets cutkeep to 0 so every dialog starts with the keep switch unticked.
        // cutKeepRemembered checks that starting state before it ticks the switch.
        theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("cutkeep"), 0);
        Fixture f(*m_db);
        // With suppliers false, no supplier exists. This is the case behind the "no supplier at
        // all" refusal and the empty supplier list of the laid-off-amount screen.
        f.Customer(1, QStringLiteral("ลูกค้า"));
        if (suppliers)
            f.Supplier(1, QStringLiteral("เจ้ามือหนึ่ง")).Supplier(2, QStringLiteral("เจ้ามือสอง"));
        // The bets are 300 on "123" and 80 on "45". Against the limits 100 and 50 this leaves 300
        // - 100 = 200 and 80 - 50 = 30 to lay off.
        f.Bet(1, 1, "123", 300, 0, 0).Bet(1, 1, "45", 80, 0, 0);
        // noKeepLimits passes false here so that the dialog finds no keep limits.
        if (limits)
            f.Limits(100, 100, 100, 50, 50, 50, 10, 10);
        return f;
    }

    // The lay-off report that follows a round: the latest round is offered;
    // the first layout is chosen with the keyboard and OK pressed.
    // With cancel, the options are closed with Escape.
    void AnswerReportOptions(QStringList& seen, bool cancel = false)
    {
        // seen is captured by reference, so the caller's list must outlive the dialog. It gets the
        // round text shown, then "1" or "0" for whether the connection is open while the options
        // are up.
        WhenOpens<CDlgRep1>([&seen, cancel](CDlgRep1* dlg) {
            seen << dlg->m_rounds->currentText() << QString::number(g_pConnection->IsOpen());
            if (cancel) {
                // Escape here closes only the options, which is why the "sqlite closed" row still
                // sees the options but gets no report window.
                QTest::keyClick(dlg, Qt::Key_Escape);
                return;
            }
            // Space on the first layout control selects it, then Space on the OK button accepts,
            // all by keyboard like the rest of the tests.
            dlg->m_order[0]->setFocus();
            QTest::keyClick(dlg->m_order[0], Qt::Key_Space);
            QTest::keyClick(dlg->m_ok, Qt::Key_Space);
        });
    }

    // The report window the options led to: its title and the suppliers'
    // detail lines of the round.
    static QStringList ReportWindows(CMainFrame& frame)
    {
        // Collects each sub-window title. A report frame adds the row count of its second section,
        // the suppliers' detail lines, but only when it has more than one section.
        QStringList shown;
        for (QMdiSubWindow* sub : frame.MdiArea()->subWindowList()) {
            shown << sub->windowTitle();
            if (auto* report = qobject_cast<CFrmchld*>(sub->widget()); report && report->View()->SectionCount() > 1)
                shown << QString::number(report->View()->Section(1).RowCount());
        }
        return shown;
    }

    // Formats each cuttrans row of the fixture's date as round:supplier:digit:uamnt/lamnt/tamnt.
    // For example, "1:1:123:120/0/0" is round 1, supplier 1, digit 123, with 120 in the first
    // amount. The digit sorts as text, so "123" comes before "45" within a round.
    QStringList CutRows(const Fixture& f)
    {
        QStringList rows;
        for (const QVariantList& r :
             m_db->Query(QStringLiteral("select sqorder,supno,digit,uamnt,lamnt,tamnt from cuttrans "
                                        "where trandt=%1 order by sqorder,digit")
                             .arg(f.Date())))
            rows << QStringLiteral("%1:%2:%3:%4/%5/%6")
                        .arg(r[0].toInt())
                        .arg(r[1].toInt())
                        .arg(r[2].toString())
                        .arg(r[3].toDouble())
                        .arg(r[4].toDouble())
                        .arg(r[5].toDouble());
        return rows;
    }

private slots:
    // Runs after every row of every test. It closes the connection and clears the restricted
    // digits, which are application-wide, then drops the database.
    void cleanup()
    {
        theApp.CloseConnection();
        theApp.m_strRestrictedDigits.clear();
        m_db.reset();
    }

    // F2 through the main frame: two slots with shares 60 and 40 write two
    // rounds one after the other and add them to the laid-off totals.
    void layOffTwoSlots_data()
    {
        QTest::addColumn<int>("engine");
        // The engine rows come from AddEngineRows, so this test repeats once for each engine that
        // adds.
        AddEngineRows();
    }
    void layOffTwoSlots()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        CMainFrame frame;
        frame.show();
        // The lay-off command must be enabled once the fixture has bets and limits, or the trigger
        // below would do nothing.
        QVERIFY(frame.CommandAction(ID_LAYOFF)->isEnabled());
        QStringList opened;
        bool connectionOpen = true;
        WhenOpens<CCut>([&](CCut* dialog) {
            // Records whether the connection is open while the dialog waits for input. The test
            // expects it to be closed by then.
            connectionOpen = g_pConnection->IsOpen();
            opened << dialog->windowTitle() << Child<QComboBox>(dialog, CCut::IDC_PATTERN)->currentText()
                   << QString::number(Child<QComboBox>(dialog, CCut::IDC_SUPPLIER1)->count())
                   << Child<QComboBox>(dialog, CCut::IDC_SUPPLIER1)->currentText()
                   << QString::number(Child<QComboBox>(dialog, CCut::IDC_SUPPLIER2)->currentIndex())
                   << QString::number(Child<QComboBox>(dialog, CCut::IDC_SUPPLIER3)->currentIndex())
                   << Child<QLineEdit>(dialog, CCut::IDC_SHARE1)->text()
                   << Child<QLineEdit>(dialog, CCut::IDC_SHARE2)->text()
                   << Child<QLineEdit>(dialog, CCut::IDC_SHARE3)->text();
            Retype(Child<QLineEdit>(dialog, CCut::IDC_SHARE1), QStringLiteral("60"));
            Retype(Child<QLineEdit>(dialog, CCut::IDC_SHARE2), QStringLiteral("40"));
            // Slot 2 is given the supplier at index 1. Slot 1 keeps its preselected supplier.
            Choose(Child<QComboBox>(dialog, CCut::IDC_SUPPLIER2), 1);
            PressF2(dialog);
        });
        QStringList report;
        // The report answer is registered before the trigger too, because the report options open
        // only after the lay-off dialog closes, still inside the trigger call.
        AnswerReportOptions(report);
        frame.CommandAction(ID_LAYOFF)->trigger();
        // When it opens, the dialog shows two suppliers with the first preselected in slot 1,
        // slots 2 and 3 empty at index -1, and shares 100, 0 and 0.
        QCOMPARE(opened, (QStringList{"ตัดออกตัว", "0 => ทั้งหมด", "2", "1 => เจ้ามือหนึ่ง", "-1", "-1", "100", "0", "0"}));
        // The report of the latest round followed, in the frame.
        QCOMPARE(report, (QStringList{"2", "1"}));
        QCOMPARE(ReportWindows(frame), (QStringList{"รายงานการออกตัว", "2"}));
        QVERIFY(!connectionOpen);
        QVERIFY(!g_pConnection->IsOpen());
        // Shares 60 and 40 of the excess 200 and 30 give 120 and 18 for round 1 with supplier 1,
        // and 80 and 12 for round 2 with supplier 2.
        QCOMPARE(CutRows(f), (QStringList{"1:1:123:120/0/0", "1:1:45:18/0/0", "2:2:123:80/0/0", "2:2:45:12/0/0"}));
        // The laid-off total of "123" equals the sum of both rounds: 120 + 80 = 200.
        QCOMPARE(
            m_db->Scalar(QStringLiteral("select cuamnt from sumtran where digit='123' and trandt=%1").arg(f.Date()))
                .toDouble(),
            200.0);
    }

    // The bet entry's lay-off button runs the same chain above the entry,
    // which stays open: the lay-off, then the report options and the report
    // in the frame. A lay-off with nothing above the limits shows no report;
    // a lay-off dialog closed with Escape still offers the report options.
    void layOffFromBetEntry_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("action");
        // Expected content of the report answer: the round text and the connection flag. It stays
        // empty when the options must not open at all.
        QTest::addColumn<QStringList>("options");  // the round offered, connection open
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<int>("cuts");
        const QStringList report{"รายงานการออกตัว", "2"};
        QTest::newRow("sqlite round") << int(TestDb::Sqlite) << "F2" << QStringList{"1", "1"} << report << 2;
        QTest::newRow("sqlite nothing above")
            << int(TestDb::Sqlite) << "high limits" << QStringList{} << QStringList{} << 0;
        QTest::newRow("sqlite closed") << int(TestDb::Sqlite) << "Escape" << QStringList{"", "1"} << QStringList{} << 0;
        QTest::newRow("firebird round") << int(TestDb::Firebird) << "F2" << QStringList{"1", "1"} << report << 2;
    }
    void layOffFromBetEntry()
    {
        QFETCH(int, engine);
        QFETCH(QString, action);
        QFETCH(QStringList, options);
        QFETCH(QStringList, windows);
        QFETCH(int, cuts);
        Fixture f = Open(engine);
        // Limits of 1000 on every kind leave nothing above them, so the lay-off writes no round
        // and no report follows.
        if (action == QLatin1String("high limits"))
            f.Limits(1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000);
        const bool escape = action == QLatin1String("Escape");
        CMainFrame frame;
        frame.show();
        MessageScript messages;
        QStringList report;
        bool entryOpenAfter = false;
        WhenOpens<CTrans>([&](CTrans* entry) {
            // Registered inside the entry's answer, so the poll starts only once the entry is up.
            // It then finds the lay-off dialog opened above the entry.
            WhenOpens<CCut>([escape](CCut* cut) {
                if (escape)
                    QTest::keyClick(cut, Qt::Key_Escape);
                else
                    PressF2(cut);
            });
            // The report answer is registered only when the row expects the options. Otherwise
            // report stays empty and must still be empty at the end.
            if (!options.isEmpty())
                AnswerReportOptions(report, escape);
            auto* button = entry->findChild<QToolButton*>(QString::number(CTrans::IDC_LAY_OFF));
            QVERIFY(button);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            // Read right after the lay-off chain returns: the entry must still be open. Escape
            // then closes it so that the trigger below returns.
            entryOpenAfter = entry->isVisible();
            QTest::keyClick(entry, Qt::Key_Escape);
        });
        frame.CommandAction(ID_TRANS)->trigger();
        QVERIFY(entryOpenAfter);
        QVERIFY(!g_pConnection->IsOpen());
        QCOMPARE(report, options);
        QCOMPARE(ReportWindows(frame), windows);
        // Two rows mean one round over both digits. Zero means nothing was written.
        QCOMPARE(CutRows(f).size(), cuts);
    }

    // A round that fails is shown and stops the lay-off; the rounds before
    // it stand and the dialog ends as after a lay-off.
    void failedSecondRound_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void failedSecondRound()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        // Inserts into cuttrans for supplier 2 are refused, so the second slot's round fails while
        // the first slot's round has already been written.
        f.RefuseInserts(QStringLiteral("cuttrans"), QStringLiteral("NEW.supno = 2"));
        MessageScript messages;
        CCut dialog;
        WhenOpens<CCut>([&](CCut* d) {
            Retype(Child<QLineEdit>(d, CCut::IDC_SHARE1), QStringLiteral("50"));
            Retype(Child<QLineEdit>(d, CCut::IDC_SHARE2), QStringLiteral("30"));
            Retype(Child<QLineEdit>(d, CCut::IDC_SHARE3), QStringLiteral("20"));
            // Slot 2 takes supplier index 1 and slot 3 index 0. Round 2 is therefore the refused
            // one, and slot 3 never gets its round.
            Choose(Child<QComboBox>(d, CCut::IDC_SUPPLIER2), 1);
            Choose(Child<QComboBox>(d, CCut::IDC_SUPPLIER3), 0);
            PressF2(d);
        });
        // The dialog still ends with 1, the result of a lay-off, even though the run stopped at
        // the failed round.
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Saw(QStringLiteral("refused")), qPrintable(messages.Texts()));
        // Only round 1 stands: 50% of 200 is 100 and 50% of 30 is 15. The sum for "123" below
        // matches it.
        QCOMPARE(CutRows(f), (QStringList{"1:1:123:100/0/0", "1:1:45:15/0/0"}));
        QCOMPARE(
            m_db->Scalar(QStringLiteral("select cuamnt from sumtran where digit='123' and trandt=%1").arg(f.Date()))
                .toDouble(),
            100.0);
    }

    // The dialog's result: 1 after rounds, 0 when nothing exceeds (with the
    // message), 2 on Escape; Enter neither lays off nor closes.
    void results_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rounds");
        // result is the exec() value, message is the only text expected, with empty meaning none,
        // and rounds is the count of distinct rounds written afterwards.
        QTest::newRow("F2 lays off") << "F2" << 1 << "" << 1;
        QTest::newRow("button lays off") << "button" << 1 << "" << 1;
        QTest::newRow("nothing above the limits") << "high limits" << 0 << "ไม่มียอดเกิน" << 0;
        // Choosing pattern index 1 restricts the lay-off to another length, so nothing is above
        // the limits even with the normal limits.
        QTest::newRow("another length only") << "pattern 1" << 0 << "ไม่มียอดเกิน" << 0;
        QTest::newRow("Escape") << "Escape" << 2 << "" << 0;
    }
    void results()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(int, rounds);
        Fixture f = Open(TestDb::Sqlite);
        if (action == QLatin1String("high limits"))
            f.Limits(1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000);
        MessageScript messages;
        CCut dialog;
        WhenOpens<CCut>([&](CCut* d) {
            // Enter is pressed first in every row. qFatal aborts the whole run if it closed the
            // dialog, because later keys would then go to a closed dialog.
            QTest::keyClick(Child<QLineEdit>(d, CCut::IDC_SHARE1), Qt::Key_Return);
            if (!d->isVisible())
                qFatal("Enter closed the lay-off dialog");
            if (action == QLatin1String("button")) {
                auto* button = Child<QPushButton>(d, CCut::IDC_SET);
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
            } else if (action == QLatin1String("Escape")) {
                QTest::keyClick(Child<QLineEdit>(d, CCut::IDC_SHARE1), Qt::Key_Escape);
            } else {
                if (action == QLatin1String("pattern 1")) {
                    Choose(Child<QComboBox>(d, CCut::IDC_PATTERN), 1);
                    // Choosing a length must not leave the connection open, since the dialog waits
                    // for input again afterwards.
                    if (g_pConnection->IsOpen())
                        qFatal("the connection stayed open after the length was chosen");
                }
                // F2 is sent from the second share field to show that the key works from another
                // control.
                PressF2(d, CCut::IDC_SHARE2);
            }
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(messages.Count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.Shown().at(0).text, message);
        // Counts distinct rounds: 1 after one lay-off, 0 when nothing was written.
        QCOMPARE(HighestRound(f), rounds);
    }

    // Slots that cannot be written are refused before anything is written;
    // shares above 100 % together are asked about.
    void refusals_data()
    {
        QTest::addColumn<bool>("suppliers");
        QTest::addColumn<QStringList>("shares");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");
        const QStringList none;
        // Every row sees exactly one message. Only the "over 100 accepted" row writes rows, so
        // only it lets the dialog close by itself.
        QTest::newRow("share above 100") << true << QStringList{"150", "0", "0"} << 0 << "0 ถึง 100" << none;
        QTest::newRow("share not a number") << true << QStringList{"60", "4x", "0"} << 0 << "0 ถึง 100" << none;
        QTest::newRow("share without supplier") << true << QStringList{"60", "40", "0"} << 0 << "ช่องที่ 2" << none;
        QTest::newRow("no supplier at all") << false << QStringList{"100", "0", "0"} << 0 << "ช่องที่ 1" << none;
        QTest::newRow("over 100 declined") << true << QStringList{"100", "0", "50"} << int(IDNO) << "เกิน 100%" << none;
        // Slot 1 at 100% writes round 1 with 200 and 30. Slot 2 at 0% is skipped, and slot 3 at
        // 50% with supplier 1 becomes round 2 with 100 and 15.
        QTest::newRow("over 100 accepted")
            << true << QStringList{"100", "0", "50"} << int(IDYES) << "เกิน 100%"
            << QStringList{"1:1:123:200/0/0", "1:1:45:30/0/0", "2:1:123:100/0/0", "2:1:45:15/0/0"};
    }
    void refusals()
    {
        QFETCH(bool, suppliers);
        QFETCH(QStringList, shares);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        Fixture f = Open(TestDb::Sqlite, true, suppliers);
        MessageScript messages;
        // An answer of 0 means no scripted answer. Those rows expect only a refusal, with no
        // question asked.
        if (answer)
            messages.Answer(answer);
        CCut dialog;
        bool stayedOpen = false;
        WhenOpens<CCut>([&](CCut* d) {
            // Slot 3 always gets the first supplier while slot 2 keeps none. The share of 40 in
            // slot 2 is therefore refused as a share without a supplier.
            Choose(Child<QComboBox>(d, CCut::IDC_SUPPLIER3), 0);
            for (int i = 0; i < 3; ++i)
                Retype(Child<QLineEdit>(d, CCut::IDC_SHARE1 + i), shares[i]);
            PressF2(d);
            stayedOpen = d->isVisible();
            // Escape closes the dialog when a refusal kept it open, so exec() below returns.
            QTest::keyClick(Child<QLineEdit>(d, CCut::IDC_SHARE1), Qt::Key_Escape);
        });
        dialog.exec();
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Saw(message), qPrintable(messages.Texts()));
        // The dialog stays open exactly in the rows that write nothing.
        QCOMPARE(stayedOpen, rows.isEmpty());
        QCOMPARE(CutRows(f), rows);
    }

    // Without keep limits the dialog offers the keep-limit dialog; declined,
    // it says why and stays open; accepted and saved, the lay-off goes on.
    void noKeepLimits_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void noKeepLimits()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine, false);
        MessageScript messages;
        // The answers are taken in order. No declines the offer of keep limits, OK dismisses the
        // error, and Yes accepts the offer on the second F2.
        messages.Answer(IDNO);
        messages.Answer(IDOK);
        messages.Answer(IDYES);
        CCut dialog;
        bool stayedOpen = false;
        WhenOpens<CCut>([&](CCut* d) {
            // The first F2 is declined, so the dialog must still be open afterwards.
            PressF2(d);
            stayedOpen = d->isVisible();
            // Registered only after the first F2 has returned, so it answers the keep-limit dialog
            // that the second F2 opens.
            WhenOpens<CLimit>([](CLimit* limits) {
                if (!g_pConnection->IsOpen())
                    qFatal("the keep-limit dialog ran without the connection");
                // Keep limits of 250 and 70 leave 300 - 250 = 50 and 80 - 70 = 10 to lay off, the
                // amounts of round 1 below.
                Retype(limits->LimitEdit(KeepThu), QStringLiteral("250"));
                Retype(limits->LimitEdit(KeepTwu), QStringLiteral("70"));
                auto* save = Child<QPushButton>(limits, CLimit::IDC_SET);
                save->setFocus();
                QTest::keyClick(save, Qt::Key_Return);
            });
            PressF2(d);
        });
        QCOMPARE(dialog.exec(), 1);
        QVERIFY(stayedOpen);
        QCOMPARE(messages.Count(), 3);
        QCOMPARE(messages.Shown().at(0).text, QStringLiteral("คุณต้องการกำหนดรายการอั้นหรือไม่"));
        QCOMPARE(messages.Shown().at(1).text, QStringLiteral("ไม่สามารถตัดออกตัวได้\nเนื่องจากคุณยังไม่ได้กำหนดรายการอั้น"));
        QCOMPARE(messages.Shown().at(1).caption, QStringLiteral("ผิดพลาด"));
        QCOMPARE(CutRows(f), (QStringList{"1:1:123:50/0/0", "1:1:45:10/0/0"}));
        QVERIFY(!g_pConnection->IsOpen());
    }

    // A database error while the excess is selected stops the lay-off with
    // the message: nothing is written and the dialog stays.
    void selectionErrorWritesNothing_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void selectionErrorWritesNothing()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        // Dropping numlimit makes the selection of the excess fail on the database, before any
        // round is written.
        m_db->Exec(QStringLiteral("drop table numlimit"));
        MessageScript messages;
        CCut dialog;
        bool stayedOpen = false;
        WhenOpens<CCut>([&](CCut* d) {
            PressF2(d);
            stayedOpen = d->isVisible();
            QTest::keyClick(Child<QLineEdit>(d, CCut::IDC_SHARE1), Qt::Key_Escape);
        });
        dialog.exec();
        QVERIFY(stayedOpen);
        QCOMPARE(messages.Count(), 1);
        // The message must name the missing table, in any case of letters.
        QVERIFY2(messages.Texts().contains(QStringLiteral("numlimit"), Qt::CaseInsensitive),
                 qPrintable(messages.Texts()));
        QCOMPARE(CutRows(f), QStringList());
        QVERIFY(!g_pConnection->IsOpen());
    }

    // The lay-off-the-kept-amount switch is remembered in the settings.
    void cutKeepRemembered()
    {
        Fixture f = Open(TestDb::Sqlite);
        CCut first;
        WhenOpens<CCut>([&](CCut* d) {
            // Starts unticked because Open wrote cutkeep 0.
            auto* box = Child<QCheckBox>(d, CCut::IDC_CUT_KEEP);
            if (box->isChecked())
                qFatal("cutkeep ticked at first");
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            PressF2(d);
        });
        QCOMPARE(first.exec(), 1);
        QCOMPARE(theApp.ReadIniInt(QStringLiteral("option"), QStringLiteral("cutkeep"), -1), 1);
        // Kept amounts: 100 of 123 and 50 of 45.
        QCOMPARE(CutRows(f), (QStringList{"1:1:123:100/0/0", "1:1:45:50/0/0"}));
        // Never shown. The box is read right after construction to show that the dialog takes the
        // switch from the settings.
        CCut second;
        QVERIFY(Child<QCheckBox>(&second, CCut::IDC_CUT_KEEP)->isChecked());
    }

    // The undo after two rounds deletes the higher; a second undo the other;
    // then there is nothing to undo. Declining deletes nothing.
    void undoTwice_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void undoTwice()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        // Seeds round 1 with two rows for supplier 1 and round 2 with one row for supplier 2.
        f.Cut(1, 1, "123", 120, 0, 0).Cut(1, 1, "45", 18, 0, 0).Cut(2, 2, "123", 80, 0, 0);
        CMainFrame frame;
        QAction* undo = frame.CommandAction(ID_UNDO_LAST_CUT);
        QVERIFY(undo->isEnabled());
        MessageScript messages;
        messages.Answer(IDNO);
        undo->trigger();
        QCOMPARE(messages.Shown().at(0).text, QStringLiteral("คุณต้องการยกเลิกการออกตัวครั้งที่ 2 ?"));
        QCOMPARE(messages.Shown().at(0).caption, QStringLiteral("ยืนยัน"));
        // The type must be Yes/No with a question icon and No as the default button.
        QCOMPARE(messages.Shown().at(0).type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        // After No, all three rows remain.
        QCOMPARE(CutRows(f).size(), 3);

        messages.Answer(IDYES);
        undo->trigger();
        QCOMPARE(CutRows(f), (QStringList{"1:1:123:120/0/0", "1:1:45:18/0/0"}));
        messages.Answer(IDYES);
        undo->trigger();
        QCOMPARE(messages.Shown().at(2).text, QStringLiteral("คุณต้องการยกเลิกการออกตัวครั้งที่ 1 ?"));
        QCOMPARE(CutRows(f), QStringList());
        undo->trigger();
        // The undo with no rows left adds one information message and no question, which makes
        // four in all.
        QCOMPARE(messages.Count(), 4);
        QCOMPARE(messages.Shown().at(3).text, QStringLiteral("ไม่มีรายการออกตัว"));
        QCOMPARE(messages.Shown().at(3).caption, QStringLiteral("Korvala"));
        QCOMPARE(messages.Shown().at(3).Icon(), unsigned(MB_ICONINFORMATION));
        QVERIFY(!g_pConnection->IsOpen());
        // The laid-off totals count the rounds until the next rebuild.
        QCOMPARE(
            m_db->Scalar(QStringLiteral("select cuamnt from sumtran where digit='123' and trandt=%1").arg(f.Date()))
                .toDouble(),
            200.0);
    }

    // Another computer works on the rounds while the undo's question is up:
    // Yes deletes the round the operator was asked about or, when that one
    // is gone or changed, nothing, and says so. A round numbered as the one
    // asked about, written after its undo, stays whole.
    void undoOfTheRoundAsked_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("told");
        const QStringList first{"1:1:123:120/0/0", "1:1:45:18/0/0"};
        // Every case is added once per engine, named after that engine.
        for (int e : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* engine = e == TestDb::Sqlite ? "sqlite" : "firebird";
            // The round asked about is deleted and a new round is written, numbered 2 again. The
            // new round must stay whole and the operator is told.
            QTest::addRow("%s: undone and laid off again", engine)
                << e << "undo, round" << (first + QStringList{"2:1:123:70/0/0", "2:1:45:9/0/0"}) << true;
            QTest::addRow("%s: undone", engine) << e << "undo" << first << true;
            QTest::addRow("%s: an amount changed", engine)
                << e << "edit" << (first + QStringList{"2:2:123:81/0/0"}) << true;
            // Round 2 still exists, so the other computer's round is numbered 3. Yes deletes round
            // 2 as asked, leaves round 3 and shows nothing more.
            QTest::addRow("%s: a later round written", engine)
                << e << "round" << (first + QStringList{"3:1:123:70/0/0", "3:1:45:9/0/0"}) << false;
        }
    }
    void undoOfTheRoundAsked()
    {
        QFETCH(int, engine);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, left);
        QFETCH(bool, told);
        Fixture f = Open(engine);
        f.Cut(1, 1, "123", 120, 0, 0).Cut(1, 1, "45", 18, 0, 0).Cut(2, 2, "123", 80, 0, 0);
        const QString connectionString = m_db->ConnectionString(), trandt = f.Date();
        CMainFrame frame;
        MessageScript messages;
        // This runs while the question is up, before Yes reaches the undo, so the other computer's
        // work lands between the question and the delete.
        messages.Answer(IDYES, [&] {
            // A separate connection from the saved connection string stands in for the other
            // computer.
            Connection other;
            other.Open(connectionString);
            for (const QString& work : meanwhile.split(QStringLiteral(", "))) {
                if (work == u"undo") {
                    other.Execute(QStringLiteral("Delete from cuttrans where trandt=%1 and sqorder=2").arg(trandt));
                } else if (work == u"edit") {
                    other.Execute(
                        QStringLiteral("Update cuttrans set uamnt=81 where trandt=%1 and sqorder=2").arg(trandt));
                } else {
                    // Writes one round for supplier 1 at share 100 with 70 on "123" and 9 on "45".
                    // It takes the next free round number: 2 after the undo, 3 otherwise.
                    std::vector<ExcessRow> rows{{QStringLiteral("123"), {70, 0, 0}}, {QStringLiteral("45"), {9, 0, 0}}};
                    WriteCutRound(other, trandt, rows, CutSlot{1, 100, {}});
                }
            }
        });
        frame.CommandAction(ID_UNDO_LAST_CUT)->trigger();
        QCOMPARE(messages.Shown().at(0).text, QStringLiteral("คุณต้องการยกเลิกการออกตัวครั้งที่ 2 ?"));
        QCOMPARE(CutRows(f), left);
        // When a later round was written, only the question was shown.
        if (!told) {
            QCOMPARE(messages.Count(), 1);
            return;
        }
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Shown().at(1).text,
                 QStringLiteral("การออกตัวครั้งที่ 2 ที่ถามไว้ ถูกยกเลิกหรือเปลี่ยนไปจากเครื่องอื่นแล้ว จึงไม่ได้ลบรายการใดเลย\n"
                                "หากยังต้องการยกเลิกการออกตัวครั้งล่าสุด กรุณาสั่งยกเลิกใหม่อีกครั้ง"));
        QCOMPARE(messages.Shown().at(1).caption, QStringLiteral("ยกเลิกการออกตัวไม่สำเร็จ"));
        QCOMPARE(messages.Shown().at(1).Icon(), unsigned(MB_ICONEXCLAMATION));
    }

    void keyingCheckWindows()
    {
        Fixture f = Open(TestDb::Sqlite);
        CMainFrame frame;
        frame.show();
        QAction* command = frame.CommandAction(ID_EDIT_TRANS);
        QVERIFY(command->isEnabled());
        // The command is triggered twice and each trigger must open its own window with its own
        // widget.
        command->trigger();
        command->trigger();
        QVERIFY(!g_pConnection->IsOpen());
        const QList<QMdiSubWindow*> windows = frame.MdiArea()->subWindowList();
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows[0]->widget() != windows[1]->widget());
        for (QMdiSubWindow* window : windows) {
            QCOMPARE(window->windowTitle(), QStringLiteral("ตรวจสอบการคีย์"));
            auto* check = qobject_cast<CEditTrans*>(window->widget());
            QVERIFY(check);
            QTableWidget* list = check->m_list;
            QCOMPARE(list->objectName(), QString::number(CEditTrans::IDC_LIST));
            QCOMPARE(list->rowCount(), 0);
            // The keying-check list has 13 columns, and columns 0, 6 and 12 carry the headers
            // checked below.
            QCOMPARE(list->columnCount(), 13);
            QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("ตัวเลข"));
            QCOMPARE(list->horizontalHeaderItem(6)->text(), QStringLiteral("อั้นโต๊ด"));
            QCOMPARE(list->horizontalHeaderItem(12)->text(), QStringLiteral("ยอดส่งโต๊ด"));
            QVERIFY(list->horizontalHeaderItem(0)->textAlignment() & Qt::AlignLeft);
            QVERIFY(list->horizontalHeaderItem(7)->textAlignment() & Qt::AlignRight);
            QCOMPARE(list->columnWidth(9), 60);
            QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        }
    }

    // The laid-off-amount screen lists the suppliers, echoes the round
    // field, and changes nothing however it is closed.
    void editCutScreen_data()
    {
        QTest::addColumn<bool>("suppliers");
        QTest::addColumn<int>("closeKey");
        QTest::newRow("Enter") << true << int(Qt::Key_Return);
        QTest::newRow("Escape") << true << int(Qt::Key_Escape);
        QTest::newRow("no suppliers") << false << int(Qt::Key_Return);
    }
    void editCutScreen()
    {
        QFETCH(bool, suppliers);
        QFETCH(int, closeKey);
        Fixture f = Open(TestDb::Sqlite, true, suppliers);
        f.Cut(1, 1, "123", 120, 0, 0);
        // Both tables are taken before the screen opens, so that the comparison at the end proves
        // that closing changed nothing.
        const auto cuts = m_db->Query(QStringLiteral("select * from cuttrans"));
        const auto sums = m_db->Query(QStringLiteral("select * from sumtran order by digit"));
        CMainFrame frame;
        MessageScript messages;
        QStringList seen;
        WhenOpens<CEDitCut1>([&](CEDitCut1* d) {
            seen << d->windowTitle() << QString::number(d->m_supplier->count()) << d->m_supplier->currentText()
                 << QString::number(d->m_list->columnCount()) << QString::number(d->m_list->columnWidth(1));
            if (g_pConnection->IsOpen())
                qFatal("the connection stayed open");
            auto* round = Child<QComboBox>(d, CEDitCut1::IDC_ROUND);
            round->setFocus();
            // Typing "12" and pressing Down in the round field produce the echoed messages "1",
            // "12" and "Auto...", checked below.
            QTest::keyClicks(round, QStringLiteral("12"));
            QTest::keyClick(round, Qt::Key_Down);
            // The close key goes to the digit control. Both Enter and Escape must leave the tables
            // as they were.
            QTest::keyClick(Child<QWidget>(d, CEDitCut1::IDC_DIGIT), Qt::Key(closeKey));
        });
        frame.CommandAction(ID_EDIT_CUT)->trigger();
        // Without suppliers the list is empty and has no current text. The title and the list's 4
        // columns, with width 120 for column 1, stay the same.
        QCOMPARE(seen, (suppliers ? QStringList{"แก้ไขยอดตัดออก", "2", "1 => เจ้ามือหนึ่ง", "4", "120"}
                                  : QStringList{"แก้ไขยอดตัดออก", "0", "", "4", "120"}));
        QStringList echoed;
        for (const MessageRequest& m : messages.Shown())
            echoed << m.text;
        QCOMPARE(echoed, (QStringList{"1", "12", "Auto..."}));
        QCOMPARE(m_db->Query(QStringLiteral("select * from cuttrans")), cuts);
        QCOMPARE(m_db->Query(QStringLiteral("select * from sumtran order by digit")), sums);
    }

private:
    // Counts distinct rounds of the fixture's date. This equals the highest round only while
    // rounds are numbered from 1 without gaps.
    int HighestRound(const Fixture& f)
    {
        return m_db
            ->Scalar(QStringLiteral("select count(distinct sqorder) from cuttrans where trandt=%1").arg(f.Date()))
            .toInt();
    }
};

// Creates the application object the dialogs need and runs every private slot, each data row in
// turn.
QTEST_MAIN(TestLayOffDialog)
#include "tst_layoffdialog.moc"
