// The settlement screens driven by keys on real databases: the draw result,
// the prize rates, the winnings dialog and the F3 command, receipts and
// payments, and the customer chooser.
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/AppNotices.h"
#include "settlement/ui/Calc.h"
#include "settlement/ui/Custpay.h"
#include "settlement/ui/Resprof.h"
#include "settlement/ui/Reswin.h"
#include "settlement/ui/Selcus.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/WholeTexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Looks a control up by its object name, which the dialogs set to the decimal control id;
// findChild searches all descendants. A missing control ends the whole run through qFatal rather
// than failing one check, so later steps never get a null pointer.
template <class T = QLineEdit>
T* Item(QWidget* dialog, int id)
{
    T* item = dialog->findChild<T*>(QString::number(id));
    if (!item)
        qFatal("control %d missing", id);
    return item;
}

// Typing through QTest goes through the edit's own key handling, so length limits and validators
// apply. For example, seven digits typed into the first-prize field leave six.
void Type(QWidget* dialog, int id, const QString& text)
{
    QLineEdit* edit = Item(dialog, id);
    // Focus comes first and the old text is selected, so the keys replace the old text rather than
    // append to it.
    edit->setFocus();
    edit->selectAll();
    // keyClicks with an empty string sends no keys and would leave the selection in place, so
    // Delete is sent to clear the field instead.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Enter on a button: the way the operator presses it from the keyboard.
void Press(QWidget* dialog, int id)
{
    auto* button = Item<QPushButton>(dialog, id);
    button->setFocus();
    // A keystroke rather than click(), so the test runs whatever the dialog does with Return on a
    // focused button.
    QTest::keyClick(button, Qt::Key_Return);
}

// Returns the first row of the query, or an empty list when there is none. Calling value(n) on the
// empty list gives an invalid QVariant, and comparing it with an expected row fails instead of
// crashing.
QVariantList Row(TestDb& db, const QString& sql)
{
    const QList<QVariantList> rows = db.Query(sql);
    return rows.isEmpty() ? QVariantList() : rows.first();
}

// Answers every modal dialog that opens while a command runs.
class ModalDriver {
public:
    // Checks the active modal widget every 10 ms; the timer still fires inside the nested event
    // loop of a modal exec. Each modal is answered once, the first time it is seen visible. The
    // timer is a member, so polling stops when the driver goes out of scope, and a test can limit
    // answering to a block.
    explicit ModalDriver(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && modal != m_last) {
                m_last = modal;
                m_answer(modal);
            }
        });
        m_timer.start(10);
    }

private:
    std::function<void(QWidget*)> m_answer;
    QTimer m_timer;
    // The modal answered last. It keeps the handler from answering the same dialog again on each
    // tick while that dialog stays open.
    QWidget* m_last = nullptr;
};

}  // namespace

// Most tests run once per engine row and build a fresh database for each row; cleanup undoes what
// MakeDatabase set up.
class TestSettlementUi : public QObject {
    Q_OBJECT

private:
    // Owned here so the database outlives the dialogs of a test; it is released only in cleanup.
    std::unique_ptr<TestDb> m_db;

    // QFETCH needs an "engine" column in the current data row, so only tests with a data function
    // may call this. A test without one builds its database by hand.
    Fixture MakeDatabase()
    {
        QFETCH(int, engine);
        m_db = TestDb::Create(TestDb::Engine(engine));
        m_db->UseAsAppDatabase();
        return Fixture(*m_db);
    }

private slots:
    // Qt Test calls this after every test function and every data row. The app connection is
    // closed before the database is released, because a test that returns early can leave it open.
    void cleanup()
    {
        if (g_pConnection->IsOpen())
            theApp.CloseConnection();
        m_db.reset();
    }

    void resultDialogStoresPaddedTexts_data() { EngineRows(); }
    // Opening the dialog alone writes a row holding just the date. Five digits are refused with a
    // message, and nothing is stored until Set succeeds.
    void resultDialogStoresPaddedTexts()
    {
        Fixture f = MakeDatabase();
        MessageScript messages;
        ScopedConnection open;
        {
            CResprof dlg;
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QStringLiteral("กำหนดผลสลาก"));
            // The first opening makes the row with the date alone.
            const QVariantList row = Row(*m_db, QStringLiteral("select count(*), max(one) from rewprof"));
            QCOMPARE(row.value(0).toInt(), 1);
            QVERIFY(row.value(1).isNull());
            Type(&dlg, CResprof::IDC_FIRST_PRIZE, QStringLiteral("12345"));
            Press(&dlg, CResprof::IDC_SET);
            QVERIFY(messages.Saw(QStringLiteral("รางวัลที่ 1 ต้องใส่หกหลัก")));
            QVERIFY(dlg.isVisible());
            QVERIFY(Row(*m_db, QStringLiteral("select one from rewprof")).value(0).isNull());

            // Seven digits do not go in: the first prize has six.
            Type(&dlg, CResprof::IDC_FIRST_PRIZE, QStringLiteral("1234567"));
            // The seventh digit is dropped by the field itself, so the text is the first six.
            QCOMPARE(Item(&dlg, CResprof::IDC_FIRST_PRIZE)->text(), QStringLiteral("123456"));
            Type(&dlg, CResprof::IDC_THREE_1, QStringLiteral("123"));
            Type(&dlg, CResprof::IDC_THREE_2, QStringLiteral("45"));
            Type(&dlg, CResprof::IDC_TWO, QStringLiteral("7"));
            // Enter in a field moves on and stores nothing.
            QTest::keyClick(Item(&dlg, CResprof::IDC_TWO), Qt::Key_Return);
            // Enter in the last field wraps focus to the first prize field without saving, so the
            // dialog stays open.
            QCOMPARE(dlg.focusWidget(), Item(&dlg, CResprof::IDC_FIRST_PRIZE));
            QVERIFY(dlg.isVisible());
            Press(&dlg, CResprof::IDC_SET);
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), 1);
        }
        // The stored texts are right aligned to the field widths: "45" becomes " 45", "7" becomes
        // " 7", and the empty three-digit fields become three spaces.
        QCOMPARE(Row(*m_db, QStringLiteral("select one,thl1,thl2,thl3,thl4,two from rewprof")),
                 (QVariantList{"123456", "123", " 45", "   ", "   ", " 7"}));
        CResprof again;
        // A new dialog reads the row back with the padding stripped, so the edits show "45" and
        // "7".
        QCOMPARE(Item(&again, CResprof::IDC_THREE_2)->text(), QStringLiteral("45"));
        QCOMPARE(Item(&again, CResprof::IDC_TWO)->text(), QStringLiteral("7"));
        QCOMPARE(Item(&again, CResprof::IDC_FIRST_PRIZE)->text(), QStringLiteral("123456"));
        again.show();
        QTest::keyClick(&again, Qt::Key_Escape);
        QCOMPARE(again.result(), 0);
    }

    // A result that could not be stored keeps the dialog open, so no
    // winnings run follows on an old result.
    void resultSaveFailureKeepsDialogOpen_data() { EngineRows(); }
    // Makes the save fail on purpose. On SQLite a trigger aborts every update of rewprof; on
    // Firebird a check allows only a null first prize, so 654321 is rejected.
    void resultSaveFailureKeepsDialogOpen()
    {
        Fixture f = MakeDatabase();
        f.EmptyResult();
        if (m_db->engine() == TestDb::Sqlite)
            m_db->Exec(
                QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON rewprof "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        else
            m_db->Exec(QStringLiteral("ALTER TABLE rewprof ADD CONSTRAINT refuse CHECK (one IS NULL)"));
        MessageScript messages;
        ScopedConnection open;
        CResprof dlg;
        dlg.show();
        Type(&dlg, CResprof::IDC_FIRST_PRIZE, QStringLiteral("654321"));
        Press(&dlg, CResprof::IDC_SET);
        // Exactly one message reports the failed save, and a result of 0 means the dialog was not
        // accepted.
        QCOMPARE(messages.Count(), 1);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 0);
    }

    // F3: the result, then the winnings dialog when it was saved.
    void resultCommandRunsWinningsAfterSave_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("save");
        QTest::newRow("sqlite/saved") << int(TestDb::Sqlite) << true;
        QTest::newRow("sqlite/cancelled") << int(TestDb::Sqlite) << false;
        QTest::newRow("firebird/saved") << int(TestDb::Firebird) << true;
    }
    // The driver plays the operator: it saves or cancels the result dialog, then computes the
    // winnings with Return and reads the profit line before closing.
    void resultCommandRunsWinningsAfterSave()
    {
        QFETCH(bool, save);
        Fixture f = MakeDatabase();
        f.Customer(1, QStringLiteral("ก")).Bet(1, 1, "56", 10, 0, 0);
        MessageScript messages;
        CMainFrame frame;
        frame.show();
        QStringList opened;
        QString profit;
        ModalDriver driver([&](QWidget* modal) {
            if (auto* result = qobject_cast<CResprof*>(modal)) {
                opened << QStringLiteral("result");
                if (save) {
                    Type(result, CResprof::IDC_FIRST_PRIZE, QStringLiteral("123456"));
                    Press(result, CResprof::IDC_SET);
                } else {
                    QTest::keyClick(result, Qt::Key_Escape);
                }
            } else if (auto* calc = qobject_cast<CCalc*>(modal)) {
                opened << QStringLiteral("winnings");
                QTest::keyClick(calc, Qt::Key_Return);
                // Row 6, column 1 is the profit line. It is read after Return has computed it and
                // before Escape closes the dialog.
                profit = calc->m_list->item(6, 1)->text();
                QTest::keyClick(calc, Qt::Key_Escape);
            }
        });
        // trigger returns only after every modal it opened has closed, so everything after this
        // line sees the final state.
        frame.CommandAction(ID_RESPROF)->trigger();
        QVERIFY(!g_pConnection->IsOpen());
        if (!save) {
            QCOMPARE(opened, QStringList{QStringLiteral("result")});
            return;
        }
        QCOMPARE(opened, (QStringList{QStringLiteral("result"), QStringLiteral("winnings")}));
        // 10 staked, commission 10 x 0.2, paid 10 x 70
        QCOMPARE(profit, FormatMoney(10 - 2.0000000298023224 - 700));
        // The winner row keeps the stake of 10 and the payout of 10 x 70 = 700.
        QCOMPARE(Row(*m_db, QStringLiteral("select uamnt,amnt1 from winner")), (QVariantList{10.0, 700.0}));
    }

    // Each money command opens its dialog on an open connection and closes
    // the connection after it.
    void commandsOpenTheirDialogs_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        // Four commands per engine. Receipts and payments share one dialog class and differ only
        // by title.
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            QTest::addRow("%s/F4", e) << engine << ID_CALC << "CCalc"
                                      << "ประมวลผลการถูกรางวัล";
            QTest::addRow("%s/rates", e) << engine << ID_RESWIN << "CReswin"
                                         << "กำหนดเงินรางวัล";
            QTest::addRow("%s/receipts", e) << engine << ID_CUST_PAY << "CCustpay"
                                            << "บันทึกการรับเงิน";
            QTest::addRow("%s/payments", e) << engine << ID_SUPPLIER_PAY << "CCustpay"
                                            << "บันทึกการจ่ายเงินให้เจ้ามือ";
        }
    }
    void commandsOpenTheirDialogs()
    {
        QFETCH(int, id);
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        Fixture f = MakeDatabase();
        f.Customer(1, QStringLiteral("ก")).Supplier(1, QStringLiteral("ข")).Result("123456", "45");
        MessageScript messages;
        CMainFrame frame;
        frame.show();
        // With a customer, a supplier and a result in the fixture, the command must be enabled
        // before it is triggered.
        QVERIFY(frame.CommandAction(id)->isEnabled());
        QStringList opened;
        bool connectionOpen = false;
        ModalDriver driver([&](QWidget* modal) {
            // The class name and title are recorded together, so a wrong dialog or a second dialog
            // shows up in the list comparison.
            opened << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') + modal->windowTitle();
            // The connection state is captured while the dialog is up, since after trigger returns
            // it must be closed again.
            connectionOpen = g_pConnection->IsOpen();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        frame.CommandAction(id)->trigger();
        QCOMPARE(opened, QStringList{dialog + QLatin1Char(' ') + title});
        QVERIFY(connectionOpen);
        QVERIFY(!g_pConnection->IsOpen());
    }

    // The winnings dialog: the seven lines; a draw without a result asks
    // for one first and warns before settling on nothing.
    void winningsDialog_data() { EngineRows(); }
    // The driver lives only in the first block and answers just the result dialog. Later dialogs
    // in this test are driven by hand.
    void winningsDialog()
    {
        Fixture f = MakeDatabase();
        f.Customer(1, QStringLiteral("ก")).Supplier(1, QStringLiteral("ข"));
        f.Bet(1, 1, "56", 10, 0, 0).Bet(1, 1, "7", 100, 0, 0).Cut(1, 1, "56", 4, 0, 0);
        MessageScript messages;
        ScopedConnection open;
        int resultDialogs = 0;
        {
            ModalDriver driver([&](QWidget* modal) {
                if (qobject_cast<CResprof*>(modal)) {
                    ++resultDialogs;
                    QTest::keyClick(modal, Qt::Key_Escape);
                }
            });
            CCalc dlg;
            // The count is 1 right after construction, before show, so the result dialog opens
            // from the constructor when no result is saved.
            QCOMPARE(resultDialogs, 1);
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QStringLiteral("ประมวลผลการถูกรางวัล"));
            QCOMPARE(dlg.m_list->item(0, 0)->text(), QStringLiteral("ยอดซื้อทั้งหมด"));
            QCOMPARE(dlg.m_list->item(6, 0)->text(), QStringLiteral("รวมกำไรขาดทุน"));

            // No result was saved: asked first, No settles nothing.
            messages.Answer(IDNO);
            QTest::keyClick(&dlg, Qt::Key_Return);
            QVERIFY(messages.Saw(QStringLiteral("ยังไม่ได้กำหนดผลสลาก")));
            // Answering No writes no summary rows and leaves the amount column empty.
            QCOMPARE(m_db->Scalar(QStringLiteral("select count(*) from summary")).toInt(), 0);
            QVERIFY(dlg.m_list->item(0, 1)->text().isEmpty());
        }
        f.Result("123456", "45");
        CCalc dlg;
        dlg.show();
        messages.Clear();
        // With a result saved, Return computes without any message. The dialog stays open and the
        // progress bar is hidden once the run ends.
        QTest::keyClick(&dlg, Qt::Key_Return);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(dlg.isVisible());
        QVERIFY(!Item<QProgressBar>(&dlg, CCalc::IDC_PROGRESS)->isVisible());
        // The lines in order are: 110 = 10 + 100 bought, 4 cut, the two commissions, 700 = 10 x 70
        // won on "56", 280 = 4 x 70 won on the cut, and the profit.
        const QStringList expected = {
            FormatMoney(110), FormatMoney(4),   FormatMoney(dlg.m_totals.allpct),  FormatMoney(dlg.m_totals.cutpct),
            FormatMoney(700), FormatMoney(280), FormatMoney(dlg.m_totals.Profit())};
        for (int row = 0; row < 7; ++row)
            QCOMPARE(dlg.m_list->item(row, 1)->text(), expected[row]);
        QCOMPARE(qRound64(dlg.m_totals.allpct * 100), 1200LL);  // 10 x 0.2 + 100 x 0.1
    }

    // The seven lines show at the default size without scrolling, and
    // amounts of millions and a loss of hundreds of millions show whole.
    void winningsDialogShowsEveryLineWhole_data() { EngineRows(); }
    // The amounts are near ten million each, so the profit goes below minus six hundred million.
    // The test checks that such amounts still fit.
    void winningsDialogShowsEveryLineWhole()
    {
        Fixture f = MakeDatabase();
        f.Customer(1, QStringLiteral("ก")).Supplier(1, QStringLiteral("ข"));
        f.Bet(1, 1, "56", 9999999.99, 0, 0).Bet(1, 1, "7", 9999999.99, 0, 0).Cut(1, 1, "7", 9999999.99, 0, 0);
        f.Result("123456", "45");
        MessageScript messages;
        ScopedConnection open;
        CCalc dlg;
        dlg.show();
        // The window must be exposed before geometry is measured; before that the item rects do
        // not reflect the real layout.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClick(&dlg, Qt::Key_Return);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(dlg.m_list->item(0, 1)->text(), FormatMoney(dlg.m_totals.allamnt));
        QCOMPARE(dlg.m_list->item(6, 1)->text(), FormatMoney(dlg.m_totals.Profit()));
        QVERIFY(dlg.m_totals.Profit() < -600000000);
        // Pending layout and paint events run here, so the saved image and the rects below show
        // the final state.
        QApplication::processEvents();
        // The image path goes into the failure message, so a failing run shows what was on screen.
        const QString image = SaveWindowImage(&dlg, QStringLiteral("winnings-large-totals"));
        const QRect viewport = dlg.m_list->viewport()->rect();
        for (int row = 0; row < 7; ++row)
            for (int c = 0; c < 2; ++c)
                QVERIFY2(viewport.contains(dlg.m_list->visualItemRect(dlg.m_list->item(row, c))),
                         qPrintable(QStringLiteral("line %1 not shown whole: %2").arg(row).arg(image)));
        // A scroll maximum of 0 means all seven lines fit without scrolling.
        QCOMPARE(dlg.m_list->verticalScrollBar()->maximum(), 0);
        QVERIFY2(CutTexts(&dlg).isEmpty(), qPrintable(CutTexts(&dlg).join(QLatin1Char('\n'))));
    }

    // A reduced payout that cannot be read is reported, and the ones read
    // before it still apply. Only SQLite takes a text into the amount.
    void reducedPayListKeepsWhatWasRead()
    {
        m_db = TestDb::Create(TestDb::Sqlite);
        m_db->UseAsAppDatabase();
        Fixture f(*m_db);
        f.Customer(1, QStringLiteral("ก")).Result("123456", "45").ReducedPay("56", 0.5);
        f.Bet(1, 1, "56", 10, 0, 0);
        // f.Date() is inserted without quotes, the same way the fixture writes the draw date.
        m_db->Exec(QStringLiteral("insert into numlimit(TRANDT,DIGIT,LTYP,AMNT) values(%1,'99',3,'x')").arg(f.Date()));
        MessageScript messages;
        ScopedConnection open;
        CCalc dlg;
        // The read error is reported once while the dialog is built, yet the "56" entry read
        // before the bad row stays in the list.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(dlg.m_aReduced.size(), size_t(1));
        QCOMPARE(dlg.m_aReduced[0].number, QStringLiteral("56"));
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_Return);
        // 10 x 70 x 0.5
        QCOMPARE(m_db->Scalar(QStringLiteral("select amnt1 from winner")).toDouble(), 350.0);
    }

    void ratesDialog_data() { EngineRows(); }
    // Only the defaults are needed, so the Fixture that MakeDatabase returns is not kept.
    void ratesDialog()
    {
        MakeDatabase();
        MessageScript messages;
        ScopedConnection open;
        {
            CReswin dlg;
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QStringLiteral("กำหนดเงินรางวัล"));
            QCOMPARE(Item(&dlg, CReswin::IDC_THU)->text(), QStringLiteral("500"));
            QCOMPARE(Item(&dlg, CReswin::IDC_RNL)->text(), QStringLiteral("4"));
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QCOMPARE(dlg.result(), 0);
        }
        // The defaults are stored at the first opening, cancelled or not.
        QCOMPARE(Row(*m_db, QStringLiteral("select typ,thu,thl,tht,twu,twl,twt,rnu,rnl from reswin")).size(), 9);
        QCOMPARE(m_db->Scalar(QStringLiteral("select twt from reswin where typ=1")).toDouble(), 100.0);

        CReswin dlg;
        dlg.show();
        Type(&dlg, CReswin::IDC_THU, QStringLiteral("550"));
        // Enter moves focus to the next field and stores nothing; the database still holds 500 at
        // the next check.
        QTest::keyClick(Item(&dlg, CReswin::IDC_THU), Qt::Key_Return);
        QCOMPARE(dlg.focusWidget(), Item(&dlg, CReswin::IDC_THL));
        // An empty rate makes Set refuse with a message. The dialog stays open and the stored rate
        // is unchanged.
        Type(&dlg, CReswin::IDC_RNU, QString());
        Press(&dlg, CReswin::IDC_SET);
        QVERIFY(messages.Saw(QStringLiteral("กรุณาใส่อัตราจ่ายให้ครบทุกช่อง")));
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Scalar(QStringLiteral("select thu from reswin where typ=1")).toDouble(), 500.0);
        Type(&dlg, CReswin::IDC_RNU, QStringLiteral("5"));
        Press(&dlg, CReswin::IDC_SET);
        QCOMPARE(dlg.result(), 1);
        // Only after every field is filled does Set accept, storing the edited 550 and 5 next to
        // the unchanged 4.
        QCOMPARE(Row(*m_db, QStringLiteral("select thu,rnu,rnl from reswin where typ=1")),
                 (QVariantList{550.0, 5.0, 4.0}));
    }

    // An amount due of millions shows whole in the receipts dialog, as
    // the amount typed does.
    void receiptsShowWholeAmounts_data() { EngineRows(); }
    void receiptsShowWholeAmounts()
    {
        Fixture f = MakeDatabase();
        f.Customer(1, QStringLiteral("หนึ่ง"));
        f.Bet(1, 1, "123", 9999999.99, 9999999.99, 0).Bet(1, 1, "12", 9999999.99, 9999999.99, 0);
        MessageScript messages;
        ScopedConnection open;
        CCustpay dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Type(&dlg, CCustpay::IDC_AMOUNT, QStringLiteral("9999999.99"));
        QApplication::processEvents();
        SaveWindowImage(&dlg, QStringLiteral("receipts-large-totals"));
        // Only the length is compared: the outstanding text must be at least as long as one
        // showing a full ten-million amount.
        QVERIFY(Item<QLabel>(&dlg, CCustpay::IDC_OUTSTANDING)->text().size()
                >= QStringLiteral("คงค้าง 9999999.99").size());
        QVERIFY2(CutTexts(&dlg).isEmpty(), qPrintable(CutTexts(&dlg).join(QLatin1Char('\n'))));
        QCOMPARE(messages.Count(), 0);
    }

    void receipts_data() { EngineRows(); }
    // Custom two-digit rates of 2 and 3 make the owed amount differ from the plain bet total.
    void receipts()
    {
        Fixture f = MakeDatabase();
        PartyRates rates;
        rates.gtwu = 2;
        rates.gtwl = 3;
        f.Customer(1, QStringLiteral("หนึ่ง"), rates).Customer(2, QStringLiteral("สอง"), rates);
        f.Customer(10, QStringLiteral("สิบ"), rates);
        f.Bet(1, 1, "12", 10, 5, 0).Bet(1, 1, "123", 60, 0, 0).Bet(1, 1, "7", 40, 0, 0);
        f.Bet(2, 1, "55", 0, 0, 0.01);
        MessageScript messages;
        ScopedConnection open;
        CCustpay dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("บันทึกการรับเงิน"));
        auto* party = Item<QComboBox>(&dlg, CCustpay::IDC_PARTY);
        // Customer 10 has no bets but is still listed. The order 1, 10, 2 is text order, not
        // numeric order.
        QCOMPARE(party->count(), 3);
        QCOMPARE(party->itemText(0), QStringLiteral("1 => หนึ่ง"));
        QCOMPARE(party->itemText(1), QStringLiteral("10 => สิบ"));
        QCOMPARE(party->itemText(2), QStringLiteral("2 => สอง"));
        QCOMPARE(Item<QDateEdit>(&dlg, CCustpay::IDC_DRAW_DATE)->date(), QDate(2005, 1, 16));
        auto* outstanding = Item<QLabel>(&dlg, CCustpay::IDC_OUTSTANDING);
        // 10 x 2 + 5 x 3 + 100
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 135.00"));

        // F2 saves from the focused field. The apostrophe in the name must survive the insert, as
        // the row check shows.
        Type(&dlg, CCustpay::IDC_AMOUNT, QStringLiteral("35"));
        Type(&dlg, CCustpay::IDC_PERSON, QStringLiteral("O'Brien"));
        QTest::keyClick(Item(&dlg, CCustpay::IDC_PERSON), Qt::Key_F2);
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 100.00"));
        // PAYAMNT keeps the 135 owed at the time of payment, and AMNT keeps the 35 paid.
        QCOMPARE(Row(*m_db, QStringLiteral("select CUSNO,PAYAMNT,AMNT,RCVPERSON from custpay")),
                 (QVariantList{1, 135.0, 35.0, "O'Brien"}));

        // 150 is more than the 100 still owed, so it is refused and the outstanding amount stays
        // the same.
        Type(&dlg, CCustpay::IDC_AMOUNT, QStringLiteral("150"));
        QTest::keyClick(Item(&dlg, CCustpay::IDC_AMOUNT), Qt::Key_F2);
        QVERIFY(messages.Saw(QStringLiteral("จำนวนเงินเกินจากที่เหลือ")));
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 100.00"));

        Type(&dlg, CCustpay::IDC_AMOUNT, QStringLiteral("abc"));
        messages.Clear();
        QTest::keyClick(Item(&dlg, CCustpay::IDC_AMOUNT), Qt::Key_F2);
        QVERIFY(messages.Saw(QStringLiteral("กรุณาใส่จำนวนเงินเป็นตัวเลข")));

        // 0 on the same payment date removes the payment; then all of it
        // paid on another date leaves nothing and closes the fields.
        Type(&dlg, CCustpay::IDC_AMOUNT, QStringLiteral("0"));
        Press(&dlg, CCustpay::IDC_SAVE);
        QCOMPARE(m_db->Scalar(QStringLiteral("select count(*) from custpay")).toInt(), 0);
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 135.00"));
        // Changing the paid date alone does not change what is owed.
        Item<QDateEdit>(&dlg, CCustpay::IDC_PAID_DATE)->setDate(QDate(2005, 1, 20));
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 135.00"));
        Type(&dlg, CCustpay::IDC_AMOUNT, QStringLiteral("135"));
        QTest::keyClick(Item(&dlg, CCustpay::IDC_AMOUNT), Qt::Key_F2);
        // Paying everything disables the amount, the person and Save, so no further payment can be
        // entered.
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 0.00"));
        QVERIFY(!Item(&dlg, CCustpay::IDC_AMOUNT)->isEnabled());
        QVERIFY(!Item(&dlg, CCustpay::IDC_PERSON)->isEnabled());
        QVERIFY(!Item<QPushButton>(&dlg, CCustpay::IDC_SAVE)->isEnabled());
        // F2 and Enter on a button save nothing while saving is not offered.
        QTest::keyClick(Item<QDateEdit>(&dlg, CCustpay::IDC_PAID_DATE), Qt::Key_F2);
        Press(&dlg, 2);
        // Still one payment of 135 after the keys above.
        QCOMPARE(Row(*m_db, QStringLiteral("select count(*), sum(AMNT) from custpay")), (QVariantList{1, 135.0}));

        // Another draw date recomputes at once.
        Item<QDateEdit>(&dlg, CCustpay::IDC_DRAW_DATE)->setDate(QDate(2005, 2, 1));
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 0.00"));
        Item<QDateEdit>(&dlg, CCustpay::IDC_DRAW_DATE)->setDate(QDate(2005, 1, 16));

        // One satang still owed is outstanding, not nothing.
        party->setCurrentIndex(2);
        party->activated(2);
        // A bet of 0.01 leaves 0.01 owed, and Save stays enabled.
        QCOMPARE(outstanding->text(), QStringLiteral("คงค้าง 0.01"));
        QVERIFY(Item<QPushButton>(&dlg, CCustpay::IDC_SAVE)->isEnabled());
    }

    // Paying what is owed leaves nothing to the cent: 0.1 and 0.2 owed and
    // 0.3 paid differ in the last bits; a large amount narrowed to single
    // precision would read 200000.34375, show a cent less and refuse the
    // exact payment as too much.
    void settledToTheCent_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<double>("twoDigitTod");
        QTest::addColumn<double>("threeDigitUpper");
        QTest::addColumn<QString>("owed");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            // 0.1 + 0.2 in doubles is not exactly 0.3, so paying "0.30" tests how the dialog
            // compares amounts.
            QTest::addRow("%s/cents", e) << engine << 0.1 << 0.2 << QStringLiteral("0.30");
            QTest::addRow("%s/large", e) << engine << 0.0 << 200000.35 << QStringLiteral("200000.35");
        }
    }
    void settledToTheCent()
    {
        QFETCH(double, twoDigitTod);
        QFETCH(double, threeDigitUpper);
        QFETCH(QString, owed);
        Fixture f = MakeDatabase();
        f.Customer(1, QStringLiteral("ก")).Bet(1, 1, "12", 0, 0, twoDigitTod).Bet(1, 1, "123", threeDigitUpper, 0, 0);
        MessageScript messages;
        ScopedConnection open;
        CCustpay dlg;
        dlg.show();
        QCOMPARE(Item<QLabel>(&dlg, CCustpay::IDC_OUTSTANDING)->text(), QStringLiteral("คงค้าง ") + owed);
        Type(&dlg, CCustpay::IDC_AMOUNT, owed);
        QTest::keyClick(Item(&dlg, CCustpay::IDC_AMOUNT), Qt::Key_F2);
        // The exact amount is accepted with no message, leaves 0.00 owed, disables Save, and is
        // stored the same in both columns.
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Item<QLabel>(&dlg, CCustpay::IDC_OUTSTANDING)->text(), QStringLiteral("คงค้าง 0.00"));
        QVERIFY(!Item<QPushButton>(&dlg, CCustpay::IDC_SAVE)->isEnabled());
        QCOMPARE(Row(*m_db, QStringLiteral("select PAYAMNT,AMNT from custpay")),
                 (QVariantList{owed.toDouble(), owed.toDouble()}));
    }

    // Payments to suppliers are kept apart from the receipts of the
    // customer with the same number.
    void paymentsKeptApartFromReceipts_data() { EngineRows(); }
    // Customer 3 and supplier 3 share a number: 200 bet by the customer and 80 cut to the
    // supplier.
    void paymentsKeptApartFromReceipts()
    {
        Fixture f = MakeDatabase();
        f.Customer(3, QStringLiteral("ลูกค้า")).Supplier(3, QStringLiteral("เจ้ามือ"));
        f.Bet(3, 1, "123", 200, 0, 0).Cut(1, 3, "123", 80, 0, 0);
        MessageScript messages;
        ScopedConnection open;
        {
            CCustpay receipts;
            receipts.show();
            QCOMPARE(Item<QLabel>(&receipts, CCustpay::IDC_OUTSTANDING)->text(), QStringLiteral("คงค้าง 200.00"));
            Type(&receipts, CCustpay::IDC_AMOUNT, QStringLiteral("50"));
            QTest::keyClick(Item(&receipts, CCustpay::IDC_AMOUNT), Qt::Key_F2);
        }
        CCustpay payments(216, nullptr);
        payments.show();
        QCOMPARE(payments.windowTitle(), QStringLiteral("บันทึกการจ่ายเงินให้เจ้ามือ"));
        // The party list holds the supplier named at 548, not the customer with the same number.
        QCOMPARE(Item<QComboBox>(&payments, CCustpay::IDC_PARTY)->itemText(0), QStringLiteral("3 => เจ้ามือ"));
        QCOMPARE(Item<QLabel>(&payments, CCustpay::IDC_OUTSTANDING)->text(), QStringLiteral("คงค้าง 80.00"));
        Type(&payments, CCustpay::IDC_AMOUNT, QStringLiteral("80"));
        QTest::keyClick(Item(&payments, CCustpay::IDC_AMOUNT), Qt::Key_F2);
        QCOMPARE(Item<QLabel>(&payments, CCustpay::IDC_OUTSTANDING)->text(), QStringLiteral("คงค้าง 0.00"));
        // The supplier payment is stored under the negated number -3, and the receipt is stored
        // under 3.
        QCOMPARE(m_db->Query(QStringLiteral("select CUSNO,AMNT from custpay order by CUSNO")),
                 (QList<QVariantList>{{-3, 80.0}, {3, 50.0}}));
        CCustpay again;
        // A fresh receipts dialog shows 200 - 50 = 150; the 80 paid to the supplier does not
        // count.
        QCOMPARE(Item<QLabel>(&again, CCustpay::IDC_OUTSTANDING)->text(), QStringLiteral("คงค้าง 150.00"));
    }

    void customerChooser_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("customers");
        QTest::addColumn<int>("noAll");
        QTest::addColumn<int>("keysDown");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("returned");
        QTest::addColumn<QString>("name");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            // With "all" first, two Down keys reach the third line, customer 12, named B.
            QTest::addRow("%s/third line", e) << engine << true << 0 << 2 << int(Qt::Key_Return) << 12 << "B";
            QTest::addRow("%s/all at once", e) << engine << true << 0 << 0 << int(Qt::Key_Return) << 0 << "ทั้งหมด";
            QTest::addRow("%s/first customer without all", e)
                << engine << true << 1 << 0 << int(Qt::Key_Return) << 3 << "A";
            // Escape and an empty list both return -1 with an empty name.
            QTest::addRow("%s/cancel", e) << engine << true << 1 << 0 << int(Qt::Key_Escape) << -1 << "";
            QTest::addRow("%s/empty list", e) << engine << false << 1 << 0 << int(Qt::Key_Return) << -1 << "";
        }
    }
    void customerChooser()
    {
        QFETCH(bool, customers);
        QFETCH(int, noAll);
        QFETCH(int, keysDown);
        QFETCH(int, key);
        QFETCH(int, returned);
        QFETCH(QString, name);
        Fixture f = MakeDatabase();
        if (customers)
            f.Customer(12, QStringLiteral("B")).Customer(3, QStringLiteral("A"));
        ScopedConnection open;
        CSelcus dlg(nullptr, noAll);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("เลือกยี่ปั๊ว"));
        auto* combo = Item<QComboBox>(&dlg, CSelcus::IDC_CUSTOMER);
        if (customers && !noAll)
            QCOMPARE(combo->itemText(0), QStringLiteral("0 => ทั้งหมด"));
        if (customers)
            QCOMPARE(combo->itemText(noAll ? 0 : 1), QStringLiteral("3 => A"));
        combo->setFocus();
        for (int i = 0; i < keysDown; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key(key));
        // In every row the chosen key closes the dialog. result() is the chosen customer's number,
        // 0 for "all", or -1.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), returned);
        QCOMPARE(dlg.m_strName, name);
    }
};

// QTEST_MAIN builds a QApplication, which the widget tests need. The moc include supplies the
// meta-object code for the Q_OBJECT class in this file.
QTEST_MAIN(TestSettlementUi)
#include "tst_settlementui.moc"
