// Stored amounts with satang, shown by the windows that read them back: the
// bet entry (its lines, the slip total and the draw's totals beside it) and
// the two- and three-digit grid. Each figure is the stored one rounded to the
// satang; reading it back in single or double precision never loses one.
#include "app/MainFrm.h"
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/ui/ColorStatic.h"
#include "reports/ui/Review2.h"
#include "res/CommandIds.h"

#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/TransDialog.h"
#include "support/WholeTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>

class TestSatangShown : public QObject {
    Q_OBJECT
private slots:
    void storedAmountsShowToTheSatang_data();
    void storedAmountsShowToTheSatang();
};

void TestSatangShown::storedAmountsShowToTheSatang_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("line");     // in the entry's list
    QTest::addColumn<QString>("figure");   // a total and a grid cell
    QTest::addColumn<QString>("tenfold");  // the slip total and the grand total
    const struct {
        const char* name;
        double amount;
        const char *line, *figure, *tenfold;
    } cases[] = {
        // Below its satang in single and in double precision.
        {"0.29", 0.29, "0.29", "0.29", "2.90"},
        // Below in single precision only.
        {"2999.70", 2999.70, "2999.70", "2,999.70", "29,997"},
        {"100.10", 100.10, "100.10", "100.10", "1,001"},
        {"0.01", 0.01, "0.01", "0.01", "0.10"},
        // Below in double precision.
        {"1.15", 1.15, "1.15", "1.15", "11.50"},
        // Above its satang: shown as it always was.
        {"12.34", 12.34, "12.34", "12.34", "123.40"},
        {"4999.95", 4999.95, "4999.95", "4,999.95", "49,999.50"},
    };
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const auto& c : cases)
            QTest::addRow("%s %s", engine == TestDb::Sqlite ? "sqlite" : "firebird", c.name)
                << engine << c.amount << QString::fromLatin1(c.line) << QString::fromLatin1(c.figure)
                << QString::fromLatin1(c.tenfold);
}

// One line of the amount in every kind of every length: ten amounts in all.
void TestSatangShown::storedAmountsShowToTheSatang()
{
    QFETCH(int, engine);
    QFETCH(double, amount);
    QFETCH(QString, line);
    QFETCH(QString, figure);
    QFETCH(QString, tenfold);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    theApp.m_nRateSet = 1;
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"))
        .Bet(1, 1, "1", amount, amount, 0)
        .Bet(1, 1, "12", amount, amount, amount)
        .Bet(1, 1, "123", amount, amount, amount)
        .Bet(1, 1, "1234", amount, 0, 0)
        .Bet(1, 1, "12345", amount, 0, 0);
    QCOMPARE(f.TotalsMismatch(), QString());
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("ooo"), 1);
    MessageScript messages;

    // The two- and three-digit grid: 12 in row 12 beside the endings, 123 in
    // row 23 under "1??".
    {
        CMainFrame frame;
        frame.RunCommand(ID_REVIEW2);
        QMdiSubWindow* sub = frame.MdiArea()->activeSubWindow();
        QVERIFY(sub);
        auto* grid = qobject_cast<CReview2*>(sub->widget());
        QVERIFY(grid);
        QCOMPARE(grid->List()->item(12, 1)->text(), figure);
        QCOMPARE(grid->List()->item(23, 3)->text(), figure);
    }
    // The bet entry: the slip's lines, its total and the draw's totals.
    {
        std::unique_ptr<CTrans> dlg;
        OpenTransDialog(dlg);
        QCOMPARE(dlg->m_list->rowCount(), 5);
        for (int r = 0; r < 5; ++r)
            for (int c = 2; c < 5; ++c) {
                const QString text = dlg->m_list->item(r, c)->text();
                QVERIFY2(text == line || text == u"-", qPrintable(QStringLiteral("line %1: %2").arg(r).arg(text)));
            }
        QCOMPARE(dlg->findChild<QLabel*>(QString::number(CTrans::IDC_SLIP_TOTAL))->text(), tenfold);
        dlg->m_chkRefresh->setChecked(true);
        CTrans::RefreshTotals(dlg.get());
        QStringList totals;
        for (int id : {1120, 1122, 1124, 1125, 1126, 1127, 1128, 1131, 1129, 1130})
            totals << dlg->findChild<QLabel*>(QString::number(id))->text();
        QCOMPARE(totals.join(u' '), QStringList(10, figure).join(u' '));
        QCOMPARE(dlg->findChild<QLabel*>(QString::number(CTrans::IDC_GRAND_TOTAL))->text(), tenfold);
        if (engine == TestDb::Sqlite && amount == 2999.70)
            SaveWindowImage(dlg.get(), QStringLiteral("bet-entry-satang-totals"));
    }

    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
}

QTEST_MAIN(TestSatangShown)
#include "tst_satangshown.moc"
