// Keep limits of a draw with their forecast, and the restricted digits.
#include "app/MainFrm.h"
#include "betting/KeepLimits.h"
#include "betting/ui/Limit.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"
#include "support/WholeTexts.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>

Q_DECLARE_METATYPE(NetTransRow)

namespace {

// Returns the text of the QLabel whose object name is the decimal id. A missing label gives "<no
// id>", so a comparison fails and names the id instead of dereferencing null.
QString Text(QWidget& dialog, int id)
{
    auto* label = dialog.findChild<QLabel*>(QString::number(id));
    return label ? label->text() : QStringLiteral("<no %1>").arg(id);
}

// Finds the QLineEdit whose object name is the decimal control id. Returns null when there is
// none.
QLineEdit* Edit(QWidget& dialog, int id)
{
    return dialog.findChild<QLineEdit*>(QString::number(id));
}

// Focuses the edit and presses Ctrl+A so the typed text replaces the whole old value rather than
// adding to it. Only keys are sent, so the dialog sees no Enter.
void Retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// Presses the button with the Return key while it has focus, the way an operator would from the
// keyboard, rather than calling click().
void PressButton(QWidget& dialog, int id)
{
    auto* button = dialog.findChild<QPushButton*>(QString::number(id));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
}

// Counts the stored limit rows of the fixture's draw date. This shows whether a dialog stored
// anything or only offered values.
int LimitRows(TestDb& db, const Fixture& f)
{
    return db.Scalar(QStringLiteral("select count(*) from limit where trandt=%1").arg(f.Date())).toInt();
}

}  // namespace

class TestKeepLimits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_db;

    // Supplier 1 with the usual rates (three-digit upper: 25 %, pays 500),
    // supplier 2 without rates; one bet of 150 on 123 by a customer with the
    // same rates, so v_nettrans gives 150, net 113, paid 75,000.
    Fixture Open(int engine)
    {
        // Each run builds a fresh database on the requested engine and makes it the one the
        // application connects to.
        m_db = TestDb::Create(TestDb::Engine(engine));
        m_db->UseAsAppDatabase();
        // Zero percentages and zero payouts for every kind, given to supplier 2 below so a test
        // can switch to a supplier that keeps nothing back.
        PartyRates none;
        std::fill(std::begin(none.pct), std::end(none.pct), 0.0);
        std::fill(std::begin(none.pay), std::end(none.pay), 0);
        Fixture f(*m_db);
        f.Customer(1, QStringLiteral("ลูกค้า"))
            .Supplier(1, QStringLiteral("เจ้ามือหนึ่ง"))
            .Supplier(2, QStringLiteral("ไม่มีอัตรา"), none);
        f.Bet(1, 1, "123", 150, 0, 0);
        return f;
    }

private slots:
    // Runs after every test function. It closes the application connection and empties the
    // restricted digits, which live on the global application object and would otherwise carry
    // into the next test.
    void cleanup()
    {
        theApp.CloseConnection();
        theApp.m_strRestrictedDigits.clear();
        m_db.reset();
    }

    void forecast_data()
    {
        QTest::addColumn<NetTransRow>("row");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("limit");
        QTest::addColumn<double>("pct");
        QTest::addColumn<int>("pay");
        QTest::addColumn<QList<qint64>>("figures");  // total, sent, profit, loss
        // Builds one row with a single filled kind. Index 0 writes u/nu/wu, 1 writes l/nl/wl and 2
        // writes t/nt/wt; the other amounts stay as NetTransRow initialises them.
        auto row = [](int len, int amount, int net, int paid, int which) {
            NetTransRow r;
            r.dglen = len;
            int* a[3] = {&r.u, &r.l, &r.t};
            int* n[3] = {&r.nu, &r.nl, &r.nt};
            int* w[3] = {&r.wu, &r.wl, &r.wt};
            *a[which] = amount;
            *n[which] = net;
            *w[which] = paid;
            return r;
        };
        // Net 140, excess 150 − 100 = 50; after 25 % this row expects 37 sent and 140 − 37 = 103
        // kept. The two-digit row below expects 38 for the same inputs.
        QTest::newRow("three-digit upper: sent rounded down")
            << row(3, 150, 140, 0, 0) << int(KeepThu) << 100 << 0.25 << 0 << QList<qint64>{140, 37, 103, 103};
        QTest::newRow("two-digit upper: sent rounded up")
            << row(2, 150, 140, 0, 0) << int(KeepTwu) << 100 << 0.25 << 0 << QList<qint64>{140, 38, 102, 102};
        QTest::newRow("a winning number paid by the supplier")
            << row(3, 150, 140, 20000, 0) << int(KeepThu) << 100 << 0.25 << 500
            << QList<qint64>{140, 37, 140 - 37 + 5000, 140 - 37};
        QTest::newRow("no supplier rates: the excess is sent, the payout is the loss")
            << row(3, 150, 140, 20000, 2) << int(KeepTht) << 100 << 0.0 << 0 << QList<qint64>{140, 50, 90, 90 - 20000};
        QTest::newRow("running lower: profit equals loss")
            << row(1, 100, 90, 300, 1) << int(KeepRnl) << 50 << 0.0 << 4 << QList<qint64>{90, 50, 40, 40};
        QTest::newRow("15 percent of 100 is 85 exactly")
            << row(2, 200, 180, 0, 1) << int(KeepTwl) << 100 << 0.15 << 0 << QList<qint64>{180, 85, 95, 95};
        QTest::newRow("under the limit nothing is sent")
            << row(2, 40, 35, 2800, 0) << int(KeepTwu) << 50 << 0.2 << 70 << QList<qint64>{35, 0, 35, 35 - 2800};
        // With limit 0 the whole 2,000,000,000 is sent, and the expected profit of
        // 1,800,000,000,000 only fits because the figures are compared as qint64.
        QTest::newRow("large amounts do not wrap") << row(3, 2000000000, 2000000000, 0, 0) << int(KeepThu) << 0 << 0.0
                                                   << 900 << QList<qint64>{2000000000, 2000000000, 1800000000000LL, 0};
    }
    // Every other kind gets a limit of 1,000,000, so only the kind under test can send anything.
    // Its line and the all line must then both equal the expected figures.
    void forecast()
    {
        QFETCH(NetTransRow, row);
        QFETCH(int, kind);
        QFETCH(int, limit);
        QFETCH(double, pct);
        QFETCH(int, pay);
        QFETCH(QList<qint64>, figures);
        int limits[KeepKindCount];
        std::fill(std::begin(limits), std::end(limits), 1000000);
        limits[kind] = limit;
        SupplierRates rates;
        // Supplier percentages are floats; 0.15 becomes a float here, and the 85 row checks that
        // it still yields 85 exactly.
        rates.pct[kind] = float(pct);
        rates.pay[kind] = pay;
        const Forecast f = ComputeForecast({row}, limits, rates);
        const ForecastLine& line = f.kind[kind];
        QCOMPARE((QList<qint64>{line.total, line.sent, line.profit, line.loss}), figures);
        QCOMPARE((QList<qint64>{f.all.total, f.all.sent, f.all.profit, f.all.loss}), figures);
    }

    // A new draw offers the limits of the last save without storing them;
    // the forecast follows the typed limits on Enter and on a supplier
    // change, never on a keystroke; the save stores the draw's row and the
    // settings.
    void dialogForecastAndSave_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    // Tests the limit dialog on each engine: offered limits, the forecast, a change of supplier
    // and the save.
    void dialogForecastAndSave()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        // Limits from the last save are written to the settings before the dialog opens, so it
        // must take them from there when the draw has no row.
        theApp.WriteIniInt(QStringLiteral("limit"), QStringLiteral("thu"), 100);
        theApp.WriteIniInt(QStringLiteral("limit"), QStringLiteral("rnl"), 7);
        theApp.OpenConnection();
        CLimit dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("กำหนดรายการอั้น"));
        QCOMPARE(Edit(dialog, CLimit::IDC_LIMIT_THU)->text(), QStringLiteral("100"));
        QCOMPARE(Edit(dialog, CLimit::IDC_LIMIT_RNL)->text(), QStringLiteral("7"));
        QCOMPARE(Edit(dialog, CLimit::IDC_LIMIT_TWU)->text(), QStringLiteral("0"));
        // Offering the settings' limits must not write a row for the draw.
        QCOMPARE(LimitRows(*m_db, f), 0);
        QCOMPARE(dialog.findChild<QComboBox*>(QString::number(CLimit::IDC_SUPPLIER))->currentText(),
                 QStringLiteral("1 => เจ้ามือหนึ่ง"));
        // 150 over 100 at 25 %: 37 sent; the customers' 75,000 is the worst case.
        const QStringList at100 = {"113", "37", "76", "-49,924"};
        QCOMPARE((QStringList{Text(dialog, CLimit::IDC_TOTAL_THU), Text(dialog, CLimit::IDC_SENT_THU),
                              Text(dialog, CLimit::IDC_PROFIT_THU), Text(dialog, CLimit::IDC_LOSS_THU)}),
                 at100);
        QCOMPARE((QStringList{Text(dialog, CLimit::IDC_TOTAL_ALL), Text(dialog, CLimit::IDC_SENT_ALL),
                              Text(dialog, CLimit::IDC_PROFIT_ALL), Text(dialog, CLimit::IDC_LOSS_ALL)}),
                 at100);

        // After retyping 0 the forecast must still show 37 until Return is pressed.
        Retype(Edit(dialog, CLimit::IDC_LIMIT_THU), QStringLiteral("0"));
        QCOMPARE(Text(dialog, CLimit::IDC_SENT_THU), QStringLiteral("37"));
        // After Return the limit is 0, so the whole 150 counts: 150 × 0.75 = 112.5, expected as
        // 112 sent and 113 − 112 = 1 profit.
        QTest::keyClick(Edit(dialog, CLimit::IDC_LIMIT_THU), Qt::Key_Return);
        QCOMPARE(Text(dialog, CLimit::IDC_SENT_THU), QStringLiteral("112"));
        QCOMPARE(Text(dialog, CLimit::IDC_PROFIT_THU), QStringLiteral("1"));
        QVERIFY(dialog.isVisible());

        auto* supplier = dialog.findChild<QComboBox*>(QString::number(CLimit::IDC_SUPPLIER));
        supplier->setFocus();
        // The Down key selects supplier 2, which has no rates. The forecast recomputes at once:
        // all 150 is sent and the loss is shown as −75,037.
        QTest::keyClick(supplier, Qt::Key_Down);
        QCOMPARE(supplier->currentIndex(), 1);
        QCOMPARE(Text(dialog, CLimit::IDC_SENT_THU), QStringLiteral("150"));
        QCOMPARE(Text(dialog, CLimit::IDC_LOSS_THU), QStringLiteral("-75,037"));

        Retype(Edit(dialog, CLimit::IDC_LIMIT_THU), QStringLiteral("120"));
        Retype(Edit(dialog, CLimit::IDC_LIMIT_TWT), QStringLiteral("35"));
        // A result of 1 means the dialog accepted. The stored row holds the typed 120 and 35 and
        // keeps rnl 7 from the settings, and the settings take the new values.
        PressButton(dialog, CLimit::IDC_SET);
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(m_db->Query(
                     QStringLiteral("select thu,thl,tht,twu,twl,twt,rnu,rnl from limit where trandt=%1").arg(f.Date())),
                 (QList<QVariantList>{{120, 0, 0, 0, 0, 35, 0, 7}}));
        QCOMPARE(theApp.ReadIniInt(QStringLiteral("limit"), QStringLiteral("thu"), -1), 120);
        QCOMPARE(theApp.ReadIniInt(QStringLiteral("limit"), QStringLiteral("twt"), -1), 35);
    }

    // Totals, profit and loss of millions show every digit.
    void dialogShowsWholeAmounts_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    // Large bets on 45 and 4 must give totals of at least ten characters, no label text cut off,
    // and no message box.
    void dialogShowsWholeAmounts()
    {
        QFETCH(int, engine);
        Fixture f = Open(engine);
        const double big = 9999999.99;
        // Three-digit payouts of this size overflow the forecast (told).
        f.Bet(1, 1, "45", big, big, big).Bet(1, 1, "4", big, big, 0);
        theApp.OpenConnection();
        // MessageScript captures message boxes for the test, so Count() and Texts() report what
        // the dialog would have shown.
        MessageScript messages;
        CLimit dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::processEvents();
        // Saves a picture of the dialog under that name.
        SaveWindowImage(&dialog, QStringLiteral("keep-limits-large-totals"));
        QVERIFY(Text(dialog, CLimit::IDC_TOTAL_ALL).size() >= 10);
        QVERIFY2(CutTexts(&dialog).isEmpty(), qPrintable(CutTexts(&dialog).join(QLatin1Char('\n'))));
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
    }

    // The draw's own row wins over the settings; a second save updates it;
    // negative or non-numeric limits are refused with nothing stored.
    void dialogRefusesBadLimits_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("typed");
        // Each bad value is tried on both engines. "5000000000" is too large for a 32-bit int.
        for (const char* typed : {"-100", "abc", "5000000000"}) {
            QTest::addRow("sqlite %s", typed) << int(TestDb::Sqlite) << typed;
            QTest::addRow("firebird %s", typed) << int(TestDb::Firebird) << typed;
        }
    }
    void dialogRefusesBadLimits()
    {
        QFETCH(int, engine);
        QFETCH(QString, typed);
        Fixture f = Open(engine);
        // The stored row for the draw (thu 10) must win over the settings value 999 written just
        // after.
        f.Limits(10, 20, 30, 40, 50, 60, 70, 80);
        theApp.WriteIniInt(QStringLiteral("limit"), QStringLiteral("thu"), 999);
        theApp.OpenConnection();
        MessageScript messages;
        CLimit dialog;
        dialog.show();
        QCOMPARE(Edit(dialog, CLimit::IDC_LIMIT_THU)->text(), QStringLiteral("10"));
        QCOMPARE(Edit(dialog, CLimit::IDC_LIMIT_RNL)->text(), QStringLiteral("80"));
        Retype(Edit(dialog, CLimit::IDC_LIMIT_TWL), typed);
        PressButton(dialog, CLimit::IDC_SET);
        // A refusal shows exactly one message. The dialog stays open with focus back on the bad
        // field, the row keeps twl 50, and the settings keep 999.
        QCOMPARE(messages.Count(), 1);
        QVERIFY(messages.Saw(QStringLiteral("ไม่ติดลบ")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), Edit(dialog, CLimit::IDC_LIMIT_TWL));
        QCOMPARE(m_db->Scalar(QStringLiteral("select twl from limit where trandt=%1").arg(f.Date())).toInt(), 50);
        QCOMPARE(theApp.ReadIniInt(QStringLiteral("limit"), QStringLiteral("thu"), -1), 999);

        // A valid retry then updates the same row. The query must return one row with thu 10 and
        // twl 55, not a second row.
        Retype(Edit(dialog, CLimit::IDC_LIMIT_TWL), QStringLiteral("55"));
        PressButton(dialog, CLimit::IDC_SET);
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(m_db->Query(QStringLiteral("select thu,twl from limit where trandt=%1").arg(f.Date())),
                 (QList<QVariantList>{{10, 55}}));
    }

    // F5: the connection is open while the dialog runs and closed after;
    // cancelling stores nothing.
    void commandF5()
    {
        Fixture f = Open(TestDb::Sqlite);
        CMainFrame frame;
        frame.show();
        QVERIFY(frame.CommandAction(ID_LIMIT)->isEnabled());
        bool wasOpen = false;
        // The callback runs while the modal dialog is open, because trigger() returns only after
        // it closes. It records whether the connection was open and then cancels with Escape.
        WhenModalOpens([&](QWidget* modal) {
            wasOpen = g_pConnection->IsOpen();
            Retype(Edit(*modal, CLimit::IDC_LIMIT_THU), QStringLiteral("500"));
            QTest::keyClick(modal->focusWidget(), Qt::Key_Escape);
        });
        frame.CommandAction(ID_LIMIT)->trigger();
        QVERIFY(wasOpen);
        QVERIFY(!g_pConnection->IsOpen());
        // The 500 typed before cancelling must not have been stored.
        QCOMPARE(LimitRows(*m_db, f), 0);
    }

    void restrictedDigits()
    {
        Fixture f = Open(TestDb::Sqlite);
        CMainFrame frame;
        frame.show();
        QVERIFY(frame.CommandAction(ID_LIMIT_2DIGIT)->isEnabled());
        QString title;
        WhenModalOpens([&](QWidget* modal) {
            title = modal->windowTitle();
            QLineEdit* edit = Edit(*modal, CLimit2Digit::IDC_DIGITS);
            // Thirteen characters are typed; only the first ten, "5712345678", must end up in the
            // application's restricted digits.
            QTest::keyClicks(edit, QStringLiteral("5712345678901"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        frame.CommandAction(ID_LIMIT_2DIGIT)->trigger();
        QCOMPARE(title, QStringLiteral("กำหนดรายการอั้นเฉพาะตัวเลข"));
        QCOMPARE(theApp.m_strRestrictedDigits, QStringLiteral("5712345678"));

        // Cancel keeps the text; the dialog opens with it.
        QString shown;
        WhenModalOpens([&](QWidget* modal) {
            QLineEdit* edit = Edit(*modal, CLimit2Digit::IDC_DIGITS);
            shown = edit->text();
            // Backspace alters the field and Escape then discards it, so the stored digits stay
            // whole.
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Escape);
        });
        frame.CommandAction(ID_LIMIT_2DIGIT)->trigger();
        QCOMPARE(shown, QStringLiteral("5712345678"));
        QCOMPARE(theApp.m_strRestrictedDigits, QStringLiteral("5712345678"));
    }

    // Anything but digit characters is refused with a word on what the
    // field holds; the dialog stays open with the text as typed and the
    // digits in force stay as they were.
    void restrictedDigitsTakeDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("digits") << "57" << true;
        QTest::newRow("every digit") << "0123456789" << true;
        QTest::newRow("empty: nothing restricted") << "" << true;
        QTest::newRow("a letter and a comma") << "5a,1234567" << false;
        QTest::newRow("a blank between") << "5 7" << false;
        QTest::newRow("a dash") << "5-7" << false;
        QTest::newRow("Thai digits") << "๕๗" << false;
    }
    void restrictedDigitsTakeDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        Fixture f = Open(TestDb::Sqlite);
        // Digits already in force, which a refused entry must leave unchanged.
        theApp.m_strRestrictedDigits = QStringLiteral("3");
        CMainFrame frame;
        frame.show();
        MessageScript messages;
        QString left;
        bool stayed = false;
        WhenModalOpens([&](QWidget* modal) {
            QLineEdit* edit = Edit(*modal, CLimit2Digit::IDC_DIGITS);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            for (QChar c : typed)  // Thai digits too
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::keyClick(edit, Qt::Key_Return);
            // Visibility and text are read before Escape closes a refused dialog.
            stayed = modal->isVisible();
            left = edit->text();
            if (stayed)
                QTest::keyClick(edit, Qt::Key_Escape);
        });
        frame.CommandAction(ID_LIMIT_2DIGIT)->trigger();
        // An accepted entry closes the dialog without a message and replaces the digits, including
        // with the empty string.
        if (taken) {
            QCOMPARE(messages.Texts(), QString());
            QVERIFY(!stayed);
            QCOMPARE(theApp.m_strRestrictedDigits, typed);
            return;
        }
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Shown()[0].text.startsWith(QStringLiteral("ช่องนี้ใส่ได้เฉพาะตัวเลข 0 ถึง 9")),
                 qPrintable(messages.Texts()));
        QVERIFY(messages.Saw(QStringLiteral("ตัวเลขแต่ละตัวถูกอั้นแยกกัน")));
        QVERIFY(stayed);
        QCOMPARE(left, typed);
        QCOMPARE(theApp.m_strRestrictedDigits, QStringLiteral("3"));
    }
};

// QTEST_MAIN builds a QApplication, since the tests create widgets and send key events.
QTEST_MAIN(TestKeepLimits)
#include "tst_keeplimits.moc"
