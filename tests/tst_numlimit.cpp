// The per-number restriction dialog on both engines, driven by keys: the
// five types, amounts as numbers or percents, editing, deleting and the
// permutations of "*".
#include "betting/EntryRows.h"
#include "betting/ui/NumLimit.h"
#include "core/App.h"
#include "core/DataAccess.h"

#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {
// Owns the database, the fixture and the dialog of one check; the destructor releases the dialog
// first and closes the connection after it.
struct Screen {
    explicit Screen(int engine)
    {
        db = TestDb::CreateForApp(engine);
        // The constructor cannot use QVERIFY, so a missing database ends the whole run.
        if (!db)
            qFatal("no test database");
        f = std::make_unique<Fixture>(*db);
    }
    ~Screen()
    {
        dlg.reset();
        theApp.CloseConnection();
    }
    CNumLimit* Open()
    {
        // The connection opens before the dialog is built; waiting until it is active lets key
        // clicks reach it, and a failure is recorded but the dialog is still returned.
        theApp.OpenConnection();
        dlg.reset(new CNumLimit);
        dlg->show();
        dlg->activateWindow();
        if (!QTest::qWaitForWindowActive(dlg.get()))
            QTest::qFail("the limit dialog did not become active", __FILE__, __LINE__);
        return dlg.get();
    }
    // Number, type and amount typed in, then Enter on the set button.
    void Set(const QString& digit, int type, const QString& amount)
    {
        // Select all then Backspace empties the field, so the typed text replaces what was there.
        dlg->m_editDigit->setFocus();
        dlg->m_editDigit->selectAll();
        QTest::keyClick(dlg->m_editDigit, Qt::Key_Backspace);
        QTest::keyClicks(dlg->m_editDigit, digit);
        dlg->m_cboType->setCurrentIndex(type);
        // The amount is typed only when its field is enabled, which is for types 2 and 3.
        if (dlg->m_editAmount->isEnabled()) {
            dlg->m_editAmount->setFocus();
            dlg->m_editAmount->selectAll();
            QTest::keyClick(dlg->m_editAmount, Qt::Key_Backspace);
            QTest::keyClicks(dlg->m_editAmount, amount);
        }
        auto* set = dlg->findChild<QPushButton*>(QString::number(CNumLimit::IDC_SET));
        set->setFocus();
        QTest::keyClick(set, Qt::Key_Return);
    }
    QString Stored() const
    {
        QStringList out;
        // Reads only the working draw's rows, sorted by number and trimmed, as
        // "number:type:amount", for example "123:3:0.5".
        for (const QVariantList& r : db->Query(
                 QStringLiteral("select digit,ltyp,amnt from numlimit where trandt=%1 order by digit").arg(f->Date())))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toString().trimmed()).arg(r[1].toInt()).arg(r[2].toDouble());
        return out.join(',');
    }
    QString Listed() const
    {
        QStringList out;
        // Joins the number (column 0) and amount (column 2) of each list row, for example
        // "123|50%".
        for (int r = 0; r < dlg->m_listLimits->rowCount(); ++r)
            out << dlg->m_listLimits->item(r, 0)->text() + '|' + dlg->m_listLimits->item(r, 2)->text();
        return out.join(',');
    }
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Fixture> f;
    std::unique_ptr<CNumLimit> dlg;
};
}  // namespace

class TestNumLimit : public QObject {
    Q_OBJECT
private slots:
    void setsEachType_data();
    void setsEachType();
    void editDeleteAndReload_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void editDeleteAndReload();
    void starAddsPermutations_data();
    void starAddsPermutations();
    void starTellsAFailureOnce_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void starTellsAFailureOnce();
};

void TestNumLimit::setsEachType_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("refused");
    // Refused cases store and list nothing and show the message quoting the accepted forms; a
    // percent is stored as a fraction, so "50%" becomes 0.5.
    const struct {
        const char* name;
        int type;
        const char* amount;
        const char* stored;
        const char* listed;
        bool refused;
    } cases[] = {
        {"refuse with warning", 0, "", "123:0:0", "123|0", false},
        {"refuse silently", 1, "", "123:1:0", "123|0", false},
        {"own keep limit", 2, "500", "123:2:500", "123|500", false},
        {"reduced payout percent", 3, "50%", "123:3:0.5", "123|50%", false},
        {"reduced payout rate", 3, "500", "123:3:500", "123|500", false},
        {"laid off entirely", 4, "", "123:4:0", "123|0", false},
        {"fraction refused", 3, "5.5", "", "", true},
        {"percent first refused", 3, "%50", "", "", true},
        {"too large refused", 2, "12345678901", "", "", true},
    };
    // Each case runs on both engines; the first letter of the engine name picks it.
    for (const char* engine : {"sqlite", "firebird"})
        for (const auto& c : cases)
            QTest::newRow(QByteArray(engine) + '/' + c.name)
                << (engine[0] == 's' ? int(TestDb::Sqlite) : int(TestDb::Firebird)) << c.type
                << QString::fromUtf8(c.amount) << QString::fromUtf8(c.stored) << QString::fromUtf8(c.listed)
                << c.refused;
}

void TestNumLimit::setsEachType()
{
    QFETCH(int, engine);
    QFETCH(int, type);
    QFETCH(QString, amount);
    QFETCH(QString, stored);
    QFETCH(QString, listed);
    QFETCH(bool, refused);
    Screen s(engine);
    s.Open();
    MessageScript messages;
    s.Set("123", type, amount);
    QCOMPARE(s.Stored(), stored);
    QCOMPARE(s.Listed(), listed);
    QCOMPARE(messages.Saw(QStringLiteral("เช่น 500 หรือ 50%")), refused);
    // The amount field is open for types 2 and 3 only.
    QCOMPARE(s.dlg->m_editAmount->isEnabled(), type == 2 || type == 3);
}

void TestNumLimit::editDeleteAndReload()
{
    QFETCH(int, engine);
    Screen s(engine);
    // One row in the working draw and one in another draw, which the dialog must not list.
    s.db->Exec(QStringLiteral("insert into numlimit(trandt,digit,ltyp,amnt) values(%1,'123',3,0.5)").arg(s.f->Date()));
    s.db->Exec(QStringLiteral("insert into numlimit(trandt,digit,ltyp,amnt) values(%1,'999',1,0)")
                   .arg(s.f->DateOf(QDate(2005, 2, 1))));
    s.Open();
    MessageScript messages;
    // Only the working draw, the fraction shown as a percent.
    QCOMPARE(s.Listed(), QStringLiteral("123|50%"));
    // A second row for the same number is refused by the database.
    s.Set("123", 1, "");
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(s.Listed(), QStringLiteral("123|50%"));
    // Double click, new number, Set: the row is rewritten.
    s.dlg->OnDblClkList(0);
    QCOMPARE(s.dlg->m_editAmount->text(), QStringLiteral("50%"));
    QCOMPARE(s.dlg->m_cboType->currentIndex(), 3);
    s.dlg->m_editDigit->setText("124");
    auto* set = s.dlg->findChild<QPushButton*>(QString::number(CNumLimit::IDC_SET));
    set->setFocus();
    QTest::keyClick(set, Qt::Key_Return);
    // The row is rewritten under the new number rather than added, so only "124" remains.
    QCOMPARE(s.Stored(), QStringLiteral("124:3:0.5"));
    QCOMPARE(s.Listed(), QStringLiteral("124|50%"));
    // Only digits get into the number.
    s.dlg->m_editDigit->clear();
    // Typed keys other than digits are dropped as they arrive.
    QTest::keyClicks(s.dlg->m_editDigit, "1'2a345");
    QCOMPARE(s.dlg->m_editDigit->text(), QStringLiteral("12345"));
    // Delete on an unselected list does nothing; on a line it deletes.
    s.dlg->m_listLimits->clearSelection();
    s.dlg->m_listLimits->setFocus();
    QTest::keyClick(s.dlg->m_listLimits, Qt::Key_Delete);
    QCOMPARE(s.Stored(), QStringLiteral("124:3:0.5"));
    s.dlg->m_listLimits->selectRow(0);
    QTest::keyClick(s.dlg->m_listLimits, Qt::Key_Delete);
    QCOMPARE(s.Stored(), QString());
    QCOMPARE(s.dlg->m_listLimits->rowCount(), 0);
}

void TestNumLimit::starAddsPermutations_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("digit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("refused");
    for (const char* engine : {"sqlite", "firebird"}) {
        const int e = engine[0] == 's' ? int(TestDb::Sqlite) : int(TestDb::Firebird);
        // Rows expected after "*" for each number: 19 for "7", 2 for "12", 6 for "123" and 24 for
        // "1234".
        QTest::newRow(QByteArray(engine) + "/7") << e << "7" << 19 << "100" << false;
        QTest::newRow(QByteArray(engine) + "/12") << e << "12" << 2 << "100" << false;
        QTest::newRow(QByteArray(engine) + "/123") << e << "123" << 6 << "100" << false;
        QTest::newRow(QByteArray(engine) + "/1234") << e << "1234" << 24 << "100" << false;
        // An amount that is not a number is refused with one message and adds nothing to the
        // existing row.
        QTest::newRow(QByteArray(engine) + "/unchecked amount") << e << "123" << 0 << "1x" << true;
    }
}

void TestNumLimit::starAddsPermutations()
{
    QFETCH(int, engine);
    QFETCH(QString, digit);
    QFETCH(int, count);
    QFETCH(QString, amount);
    QFETCH(bool, refused);
    Screen s(engine);
    // A number that already has its row is passed over without a word.
    s.db->Exec(QStringLiteral("insert into numlimit(trandt,digit,ltyp,amnt) values(%1,'%2',2,9)")
                   .arg(s.f->Date(), NumLimitPermutations(digit).first()));
    s.Open();
    MessageScript messages;
    s.dlg->m_editDigit->setText(digit);
    s.dlg->m_cboType->setCurrentIndex(2);
    s.dlg->m_editAmount->setText(amount);
    // The star button is found by its control id and clicked with the mouse.
    QTest::mouseClick(s.dlg->findChild<QPushButton*>(QString::number(CNumLimit::IDC_STAR)), Qt::LeftButton);
    QCOMPARE(s.db->Scalar("select count(*) from numlimit").toInt(), refused ? 1 : count);
    QCOMPARE(s.dlg->m_listLimits->rowCount(), refused ? 1 : count);
    QCOMPARE(messages.Count(), refused ? 1 : 0);
    if (!refused)
        QCOMPARE(s.db->Scalar("select sum(amnt) from numlimit").toDouble(), 9 + 100.0 * (count - 1));
}

void TestNumLimit::starTellsAFailureOnce()
{
    QFETCH(int, engine);
    Screen s(engine);
    s.Open();
    // The database is gone under the dialog: only a number that already
    // has its row is passed over in silence, any other failure is told,
    // once, and stops the permutations.
    theApp.CloseConnection();
    MessageScript messages;
    s.dlg->m_editDigit->setText(QStringLiteral("123"));
    s.dlg->m_cboType->setCurrentIndex(2);
    s.dlg->m_editAmount->setText(QStringLiteral("100"));
    QTest::mouseClick(s.dlg->findChild<QPushButton*>(QString::number(CNumLimit::IDC_STAR)), Qt::LeftButton);
    // One message, and neither the list nor the table gains a row.
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(s.dlg->m_listLimits->rowCount(), 0);
    QCOMPARE(s.Stored(), QString());
}

QTEST_MAIN(TestNumLimit)
#include "tst_numlimit.moc"
