// The bet-entry dialog driven by the operator's keys on both engines:
// formats, reversals, restrictions, closed betting, editing and removing
// lines, customers and slips, the spread list and the settings at close.
// After each scenario the number totals must equal a recount from trans.
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/ui/ColorStatic.h"
#include "core/ui/DlgItem.h"
#include "core/ui/LotDigit.h"
#include "core/ui/MessageBoxQt.h"

#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/TransDialog.h"
#include "support/WhenModal.h"
#include "support/WholeTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <limits>

namespace {

// One test's session with the entry dialog: a fresh database for the engine, its fixture and,
// unless customers is false, customers 1, 2 and 12. The dialog exists only after Open, which the
// tests call again to get a fresh dialog once they have changed settings or stored rows.
struct Entry {
    // With customers unless told otherwise.
    explicit Entry(int engine, bool customers = true)
    {
        // The engine number goes to EntryDatabase as it is. A null result ends the whole run
        // through qFatal instead of failing one row, because no case can run without a database.
        db = EntryDatabase(engine);
        if (!db)
            qFatal("no test database");
        f = std::make_unique<Fixture>(*db);
        if (!customers)
            return;
        // Customer 1 gets pay rates in slots 0 and 2; customers 2 and 12 get none here. The tests
        // that expect m_dTodRatio to be 0.2 rely on customer 1 being the one chosen.
        PartyRates rates;
        rates.pay[0] = 500;  // thu
        rates.pay[2] = 100;  // tht: tod ratio 0.2
        f->Customer(1, QStringLiteral("สมชาย"), rates)
            .Customer(2, QStringLiteral("สมหญิง"))
            .Customer(12, QStringLiteral("ลุงดำ"));
    }
    // Resetting the dialog first makes it go before the fixture and database it reads.
    ~Entry() { dlg.reset(); }

    // Settings are written through the application object. Each test writes them before calling
    // Open, and writes again and reopens when it needs other settings.
    void Ini(const QString& section, const QString& key, int value) { theApp.WriteIniInt(section, key, value); }

    CTrans* Open() { return OpenTransDialog(dlg); }

    // "key=value" settings of the options ("heng" of its own section).
    void Settings(const QString& ini)
    {
        // For example, "heng=0 FMT10=1" writes heng/heng=0 and option/FMT10=1. An empty string
        // writes nothing, because empty parts are skipped.
        for (const QString& setting : ini.split(' ', Qt::SkipEmptyParts)) {
            const QStringList kv = setting.split('=');
            Ini(kv[0] == QLatin1String("heng") ? "heng" : "option", kv[0], kv[1].toInt());
        }
    }

    QWidget* Focus() const { return EntryFocus(dlg.get()); }
    void Press(int key, Qt::KeyboardModifiers m = Qt::NoModifier) { PressKey(dlg.get(), key, m); }
    void Type(const QString& text) { TypeKeys(dlg.get(), text); }
    // A number and the amounts of the visible fields, each with Enter.
    void Line(const QString& number, const QStringList& amounts) { TypeLine(dlg.get(), number, amounts); }
    // Takes cells 1 to 5 of each list row, joined by '|': the number, the three amounts and the
    // slip, as in "21|100|-|50|1", where "-" shows an amount of 0. Column 0 is left out.
    QStringList Lines() const
    {
        QStringList out;
        for (int r = 0; r < dlg->m_list->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < 6; ++c)
                cells << dlg->m_list->item(r, c)->text();
            out << cells.join('|');
        }
        return out;
    }
    // Gives the numbers of the stored trans rows, trimmed and joined by commas in the order
    // TransRows returns them, as in "777,888,999,1".
    QString Digits() const
    {
        QStringList out;
        for (const QVariantList& r : f->TransRows())
            out << r[0].toString().trimmed();
        return out.join(',');
    }
    QString Rows() const { return f->TransRowsText(); }

    // The spread list answered with the digits and the upper amount.
    void SpreadList(const QString& digits, const QString& upper) { AnswerSpreadList(*dlg, digits, upper); }
    // Enter on a list line: the line is loaded for editing.
    void LoadLine(int row) { LoadListLine(*dlg, row); }
    // The slip-total label is found by its control id used as object name, which is how these
    // tests look up every control.
    QString SlipTotal() const { return dlg->findChild<QLabel*>(QString::number(CTrans::IDC_SLIP_TOTAL))->text(); }

    std::unique_ptr<TestDb> db;
    std::unique_ptr<Fixture> f;
    std::unique_ptr<CTrans> dlg;
};

// The data functions that vary only the engine declare just this column, and AddEngineRows then
// supplies the rows.
void EngineColumn()
{
    QTest::addColumn<int>("engine");
}

}  // namespace

// Each slot drives the entry dialog through keys or direct calls. It then checks the stored rows,
// the listed lines and the messages shown, and in most cases that the totals still equal a
// recount.
class TestTrans : public QObject {
    Q_OBJECT
private slots:
    void formatsByKeys_data();
    void formatsByKeys();
    void reversals_data();
    void reversals();
    void restrictions_data();
    void restrictions();
    void closedBetting_data()
    {
        EngineColumn();
        AddEngineRows();
    }
    void closedBetting();
    void editAndRemoveLines_data()
    {
        EngineColumn();
        AddEngineRows();
    }
    void editAndRemoveLines();
    void loadLineChoosesFormat_data();
    void loadLineChoosesFormat();
    void customersAndSlips_data()
    {
        EngineColumn();
        AddEngineRows();
    }
    void customersAndSlips();
    void spreadListAndTotals_data()
    {
        EngineColumn();
        AddEngineRows();
    }
    void spreadListAndTotals();
    void todExpansionAndOwnRestrictions_data()
    {
        EngineColumn();
        AddEngineRows();
    }
    void todExpansionAndOwnRestrictions();
    void scaledWithoutHouseRates_data()
    {
        EngineColumn();
        AddEngineRows();
    }
    void scaledWithoutHouseRates();
    void formatChoiceAndKeys();
    void todExpansionWithoutRates_data();
    void todExpansionWithoutRates();
    void noCustomerNoLine_data();
    void noCustomerNoLine();
    void editFormatGivenUp_data();
    void editFormatGivenUp();
    void editKeptByKey_data();
    void editKeptByKey();
    void hintsNameTheirKeys_data();
    void hintsNameTheirKeys();
    void slipTotalFollowsLines_data()
    {
        EngineColumn();
        AddEngineRows();
    }
    void slipTotalFollowsLines();
    void totalsShowWhole();
    void storedAsShown_data();
    void storedAsShown();
    void loadedLineThen_data();
    void loadedLineThen();
    void hengStyleAndTodQuestion();
    void settingsAtClose();
    void storesOnlyWhatWasTyped_data();
    void storesOnlyWhatWasTyped();
    void bookRefusesAmountsNoFieldTakes_data();
    void bookRefusesAmountsNoFieldTakes();
};

// Rows is the expected Rows() text "number:upper/lower/tod@flag" and lines is the list, newest
// first. Format 0 takes its fields as upper, tod, lower: typing 100, 20, 50 stores 123:100/50/20.
// Format 11 splits 100 into five parts of 20 over 123 at flags 0 and 1 and over 23. Four digits
// are stored sorted.
void TestTrans::formatsByKeys_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("lines");
    const struct {
        const char* name;
        int format;
        const char* number;
        QStringList amounts;
        const char* rows;
        const char* lines;
    } cases[] = {
        {"0", 0, "123", {"100", "20", "50"}, "123:100/50/20@0", "123|100|50|20|1"},
        {"2 two-digit tod", 2, "21", {"100", "30"}, "21:100/0/30@0", "21|100|-|30|1"},
        {"6 tod", 6, "21", {"30"}, "21:0/0/30@0", "21|-|-|30|1"},
        {"11 wire",
         11,
         "123",
         {"100"},
         "123:20/20/0@0;123:20/0/0@1;23:20/20/0@0",
         "23|20|20|-|1;123|20|-|-|1;123|20|20|-|1"},
        {"14", 14, "45", {"40", "10"}, "45:0/40/10@0", "45|-|40|10|1"},
        {"four digits sorted", 4, "4321", {"10"}, "1234:10/0/0@0", "1234|10|-|-|1"},
        {"all zero stores nothing", 0, "123", {"0", "0", "0"}, "", ""},
    };
    // Row names read "engine/case". The engine column holds the TestDb value chosen from the first
    // letter of the engine's name.
    for (const char* engine : {"sqlite", "firebird"})
        for (const auto& c : cases)
            QTest::newRow(QByteArray(engine) + '/' + c.name)
                << (engine[0] == 's' ? int(TestDb::Sqlite) : int(TestDb::Firebird)) << c.format
                << QString::fromUtf8(c.number) << c.amounts << QString::fromUtf8(c.rows) << QString::fromUtf8(c.lines);
}

void TestTrans::formatsByKeys()
{
    QFETCH(int, engine);
    QFETCH(int, format);
    QFETCH(QString, number);
    QFETCH(QStringList, amounts);
    QFETCH(QString, rows);
    QFETCH(QString, lines);
    Entry e(engine);
    e.Ini("option", "F1", format);
    e.Open();
    MessageScript messages;
    // The settings map F1 to the case's format, so pressing it selects that format before the
    // number is typed.
    e.Press(Qt::Key_F1);
    QCOMPARE(e.dlg->CurrentFormat(), format);
    // Line types the number and each amount, each followed by Enter; the last Enter commits the
    // line.
    e.Line(number, amounts);
    QCOMPARE(e.Rows(), rows);
    QCOMPARE(e.Lines().join(';'), lines);
    // After a commit, and after a line of zeros that is not stored, the focus returns to the
    // number field for the next line.
    QCOMPARE(e.Focus(), static_cast<QWidget*>(e.dlg->m_editDigit));
    // A line whose amounts add up to 0 stays in the fields.
    QCOMPARE(e.dlg->m_editDigit->text(), rows.isEmpty() ? number : QString());
    // MessageScript records every message box the dialog asks for while the script lives, so a
    // count of 0 shows that no warning or question came up.
    QCOMPARE(messages.Count(), 0);
    // TotalsMismatch returns an empty string when the stored totals equal a recount from trans.
    // Any text it returns names what differs.
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

// The star, F9, F10, F11 and Print keys turn one typed number into a series. Star on 5 gives 19
// numbers: 55 once and each of 50 to 59 both ways, 9 × 2 + 1. F10 on 7 gives 07 to 97, and F9 on
// 12 gives 120 to 129. Star on the pair 11 stores nothing and says nothing.
void TestTrans::reversals_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("message");
    const int star = Qt::Key_Asterisk;
    // For star on 12 with a tod, the tod of 50 becomes the upper of the reversed 21. The doubled
    // 112 has three distinct arrangements. Two cases expect a refusal message: four digits with a
    // repeat, and F9 on three digits.
    const struct {
        const char* name;
        int format;
        const char* number;
        QStringList fields;
        int key;
        const char* rows;
        const char* message;
    } cases[] = {
        {"star on one digit",
         4,
         "5",
         {"10"},
         star,
         "50:10/0/0@0;05:10/0/0@0;51:10/0/0@0;15:10/0/0@0;52:10/0/0@0;25:10/0/0@0;53:10/0/0@0;35:10/0/0@0;"
         "54:10/0/0@0;45:10/0/0@0;55:10/0/0@0;56:10/0/0@0;65:10/0/0@0;57:10/0/0@0;75:10/0/0@0;58:10/0/0@0;"
         "85:10/0/0@0;59:10/0/0@0;95:10/0/0@0",
         ""},
        {"star on two digits with tod", 2, "12", {"100", "50"}, star, "12:100/0/0@0;21:50/0/0@0", ""},
        {"star on a pair", 4, "11", {"10"}, star, "", ""},
        {"star on three digits",
         2,
         "123",
         {"100", "50"},
         star,
         "123:100/0/0@0;132:50/0/0@0;213:50/0/0@0;231:50/0/0@0;312:50/0/0@0;321:50/0/0@0",
         ""},
        {"star on a doubled digit", 4, "112", {"100"}, star, "112:100/0/0@0;121:100/0/0@0;211:100/0/0@0", ""},
        {"star on four digits repeated", 4, "1123", {"10"}, star, "", "คุณไม่สามารถทำ 24 กลับได้"},
        {"F10 on one digit",
         4,
         "7",
         {"10"},
         Qt::Key_F10,
         "07:10/0/0@0;17:10/0/0@0;27:10/0/0@0;37:10/0/0@0;47:10/0/0@0;57:10/0/0@0;67:10/0/0@0;77:10/0/0@0;"
         "87:10/0/0@0;97:10/0/0@0",
         ""},
        {"F9 on two digits",
         0,
         "12",
         {"0", "0", "30"},
         Qt::Key_F9,
         "120:0/0/30@0;121:0/0/30@0;122:0/0/30@0;123:0/0/30@0;124:0/0/30@0;125:0/0/30@0;126:0/0/30@0;"
         "127:0/0/30@0;128:0/0/30@0;129:0/0/30@0",
         ""},
        {"F9 on three digits", 4, "123", {"10"}, Qt::Key_F9, "", "คุณไม่สามารถทำ 19 กลับได้"},
        {"F11 on two digits",
         0,
         "12",
         {"100", "0", "0"},
         Qt::Key_F11,
         "012:14/0/0@0;112:14/0/0@0;212:14/0/0@0;312:14/0/0@0;412:14/0/0@0;512:14/0/0@0;612:14/0/0@0;"
         "712:14/0/0@0;812:14/0/0@0;912:14/0/0@0",
         ""},
        {"F11 on three digits",
         2,
         "123",
         {"50", "100"},
         Qt::Key_F11,
         "123:50/0/0@0;123:20/0/0@0;132:20/0/0@0;213:20/0/0@0;231:20/0/0@0;312:20/0/0@0;321:20/0/0@0",
         ""},
        {"print key", 3, "12", {"100", "20"}, Qt::Key_Print, "12:100/20/0@0;21:100/20/0@0", ""},
    };
    // Rows are named as in formatsByKeys_data. Message holds a text expected among the messages
    // shown; empty means no message at all.
    for (const char* engine : {"sqlite", "firebird"})
        for (const auto& c : cases)
            QTest::newRow(QByteArray(engine) + '/' + c.name)
                << (engine[0] == 's' ? int(TestDb::Sqlite) : int(TestDb::Firebird)) << c.format
                << QString::fromUtf8(c.number) << c.fields << c.key << QString::fromUtf8(c.rows)
                << QString::fromUtf8(c.message);
}

void TestTrans::reversals()
{
    QFETCH(int, engine);
    QFETCH(int, format);
    QFETCH(QString, number);
    QFETCH(QStringList, fields);
    QFETCH(int, key);
    QFETCH(QString, rows);
    QFETCH(QString, message);
    Entry e(engine);
    // The F11 cases expect scaled amounts, such as 14 on each of 012 to 912 from 100, with this
    // rate row in place. scaledWithoutHouseRates shows F11 refused without it.
    e.db->Exec("insert into reswin(typ,thu,thl,tht,twu,twl,twt,rnu,rnl) values(1,500,100,100,70,70,12,3,4)");
    e.Ini("option", "F1", format);
    e.Open();
    MessageScript messages;
    e.Press(Qt::Key_F1);
    e.Type(number);
    CLotDigit* edits[3] = {static_cast<CLotDigit*>(e.dlg->m_editField1), e.dlg->m_editField2, e.dlg->m_editField3};
    // The amount fields are set directly instead of typed, so no field's Enter runs and the series
    // key is the only action that stores.
    for (int i = 0; i < fields.size(); ++i)
        edits[i]->setText(fields[i]);
    // The focus goes back to the number field before the series key, so the key is pressed there
    // as an operator would press it.
    e.dlg->m_editDigit->setFocus();
    e.Press(key);
    QCOMPARE(e.Rows(), rows);
    // The list gets one line per stored row: the count is the number of ';' separators plus one,
    // or 0 when no rows are expected.
    QCOMPARE(e.dlg->m_list->rowCount(), rows.isEmpty() ? 0 : int(rows.count(';')) + 1);
    if (message.isEmpty())
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
    else
        QVERIFY2(messages.Saw(message), qPrintable(messages.Texts()));
    // The format forced by a series is undone.
    QCOMPARE(e.dlg->CurrentFormat(), format);
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

// Ltyp is the kind of restriction on 123. Kind 0 asks a question whose answer decides, kind 1
// refuses without asking, and kind 2 stores as if there were no restriction. Under kind 1, a tod
// on 321 is refused because of 123, while an upper on 321 is taken.
void TestTrans::restrictions_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("ltyp");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("rows");
    const struct {
        const char* name;
        int ltyp;
        int format;
        const char* number;
        int answer;
        int questions;
        const char* rows;
    } cases[] = {
        {"warn yes", 0, 4, "123", IDYES, 1, "123:10/0/0@0"},
        {"warn no", 0, 4, "123", IDNO, 1, ""},
        {"silent", 1, 4, "123", IDYES, 0, ""},
        {"tod of a permutation refused", 1, 6, "321", IDYES, 0, ""},
        {"upper of a permutation taken", 1, 4, "321", IDYES, 0, "321:10/0/0@0"},
        {"keep limit does not refuse", 2, 4, "123", IDYES, 0, "123:10/0/0@0"},
    };
    for (const char* engine : {"sqlite", "firebird"})
        for (const auto& c : cases)
            QTest::newRow(QByteArray(engine) + '/' + c.name)
                << (engine[0] == 's' ? int(TestDb::Sqlite) : int(TestDb::Firebird)) << c.ltyp << c.format
                << QString::fromUtf8(c.number) << c.answer << c.questions << QString::fromUtf8(c.rows);
}

void TestTrans::restrictions()
{
    QFETCH(int, engine);
    QFETCH(int, ltyp);
    QFETCH(int, format);
    QFETCH(QString, number);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(QString, rows);
    Entry e(engine);
    // The restriction row, with amnt 0, is for the draw date and the number 123 only. The typed
    // number is 123 or one of its permutations.
    e.db->Exec(QStringLiteral("insert into numlimit(trandt,digit,ltyp,amnt) values(%1,'123',%2,0)")
                   .arg(e.f->Date())
                   .arg(ltyp));
    e.Ini("option", "F1", format);
    e.Open();
    MessageScript messages;
    // The answer is scripted before the keys, so the question asked during the commit gets it.
    // With No, rows stays empty.
    messages.Answer(answer);
    e.Press(Qt::Key_F1);
    e.Line(number, {"10"});
    QCOMPARE(e.Rows(), rows);
    QCOMPARE(messages.Count(), questions);
    if (questions)
        QCOMPARE(messages.Shown().first().DefaultButton(), int(IDNO));
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

void TestTrans::closedBetting()
{
    QFETCH(int, engine);
    Entry e(engine);
    // A tclosed row with 'Y' for the draw date closes betting. The exptod option is also on, and
    // the refusal must still come before anything is stored.
    e.db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(e.f->Date()));
    e.Ini("option", "F1", 4);
    e.Ini("option", "exptod", 1);
    e.Open();
    MessageScript messages;
    e.Press(Qt::Key_F1);
    e.Line("123", {"10"});
    // The plain Enter commit shows exactly one message, the closed-betting text.
    QCOMPARE(messages.Count(), 1);
    QVERIFY(messages.Saw("ปิดรับข้อมูลแล้ว"));
    // The permutations of "*" are refused as every other line is.
    messages.Clear();
    e.Type("123");
    e.dlg->m_editField1->setText("10");
    e.Press(Qt::Key_Asterisk);
    QVERIFY(messages.Saw("ปิดรับข้อมูลแล้ว"));
    // F9 tells it at its first number, tries no other, and names the 19
    // numbers not stored.
    messages.Clear();
    e.dlg->m_editDigit->clear();
    e.Type("5");
    e.dlg->m_editField1->setText("10");
    e.Press(Qt::Key_F9);
    // F9 shows two messages: the refusal at the first number, then a list of the 19 numbers not
    // stored, in the order the series makes them, with 55 once.
    QCOMPARE(messages.Count(), 2);
    QCOMPARE(messages.Shown().first().text, QStringLiteral("ปิดรับข้อมูลแล้ว"));
    QVERIFY2(messages.Saw(QStringLiteral("ยังไม่ได้บันทึก:\n50, 05, 51, 15, 52, 25, 53, 35, 54, 45, 55, 56, 65, 57, "
                                         "75, 58, 85, 59, 95\n")),
             qPrintable(messages.Texts()));
    // The spread list refuses its numbers the same way, once.
    messages.Clear();
    e.dlg->m_editDigit->clear();
    e.SpreadList("5", "10");
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown().first().text, QStringLiteral("ปิดรับข้อมูลแล้ว"));
    // None of the four routes tried puts anything into the list, trans or sumtran.
    QCOMPARE(e.dlg->m_list->rowCount(), 0);
    QCOMPARE(e.db->Scalar("select count(*) from trans").toInt(), 0);
    QCOMPARE(e.db->Scalar("select count(*) from sumtran").toInt(), 0);
}

void TestTrans::editAndRemoveLines()
{
    QFETCH(int, engine);
    Entry e(engine);
    // Another computer's line under the same sqorder, customer and slip.
    e.f->Bet(1, 1, "555", 7, 0, 0, 0, "PC2");
    e.Ini("option", "F1", 2);
    e.Open();
    MessageScript messages;
    // The other computer's line is listed from the start because it shares customer 1 and slip 1.
    // The list shows the lines of the slip, not only those of this computer.
    QCOMPARE(e.dlg->m_list->rowCount(), 1);
    e.Press(Qt::Key_F1);
    e.Line("21", {"100", "50"});
    e.Line("123", {"30", "0"});
    // This session's lines come first, newest on top, above the earlier stored 555.
    QCOMPARE(e.Lines(), QStringList({"123|30|-|-|1", "21|100|-|50|1", "555|7|-|-|1"}));
    // Load 21 with Enter on the list and make it 150 upper.
    e.dlg->m_list->setFocus();
    e.dlg->m_list->selectRow(1);
    // Enter on list row 1 loads 21: format 2 comes back, its two fields hold 100 and 50, and the
    // focus goes to the number field.
    e.Press(Qt::Key_Return);
    QCOMPARE(e.dlg->CurrentFormat(), 2);
    QCOMPARE(e.dlg->m_editField1->text(), QString("100"));
    QCOMPARE(e.dlg->m_editField2->text(), QString("50"));
    QCOMPARE(e.Focus(), static_cast<QWidget*>(e.dlg->m_editDigit));
    // Enter moves from the number to the first amount, and 150 replaces 100 there. Two more Enters
    // pass the second field and commit, so 21 is rewritten instead of added again.
    e.Press(Qt::Key_Return);
    e.Type("150");
    e.Press(Qt::Key_Return);
    e.Press(Qt::Key_Return);
    // The totals must still match a recount after the rewrite, so the old upper of 100 must be
    // taken out and 150 put in.
    QCOMPARE(e.Rows(), QStringLiteral("21:150/0/50@0;123:30/0/0@0;555:7/0/0@0"));
    QCOMPARE(e.dlg->m_list->rowCount(), 3);
    QCOMPARE(e.f->TotalsMismatch(), QString());
    // Remove this computer's two lines: the other computer's stays.
    e.dlg->m_list->setFocus();
    e.dlg->m_list->clearSelection();
    e.dlg->m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    e.dlg->m_list->selectRow(0);
    e.dlg->m_list->selectRow(1);
    e.Press(Qt::Key_Delete);
    QCOMPARE(e.Rows(), QStringLiteral("555:7/0/0@0"));
    QCOMPARE(e.Lines(), QStringList({"555|7|-|-|1"}));
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

// A loaded line's format follows which of its amounts are not 0, and the fields show those amounts
// in that format's order. A tod alone gives format 6 with 50 in the first field; upper and tod
// give format 2 with 100 and 50. A line of zeros falls back to format 1 with all three fields.
void TestTrans::loadLineChoosesFormat_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("all three") << QList<double>{100, 50, 20} << 1 << QStringList{"100", "50", "20"};
    QTest::newRow("lower and tod") << QList<double>{0, 50, 20} << 1 << QStringList{"0", "50", "20"};
    QTest::newRow("upper and tod") << QList<double>{100, 0, 50} << 2 << QStringList{"100", "50", "0"};
    QTest::newRow("tod") << QList<double>{0, 0, 50} << 6 << QStringList{"50", "0", "0"};
    QTest::newRow("upper and lower") << QList<double>{100, 50, 0} << 3 << QStringList{"100", "50", "0"};
    QTest::newRow("lower") << QList<double>{0, 50, 0} << 5 << QStringList{"50", "0", "0"};
    QTest::newRow("upper") << QList<double>{100, 0, 0} << 4 << QStringList{"100", "0", "0"};
    QTest::newRow("nothing") << QList<double>{0, 0, 0} << 1 << QStringList{"0", "0", "0"};
}

void TestTrans::loadLineChoosesFormat()
{
    QFETCH(QList<double>, amounts);
    QFETCH(int, format);
    QFETCH(QStringList, fields);
    // Only SQLite is used here. Bet(1, 2, ...) puts the line under customer 1, slip 2, so the slip
    // is switched before the list can show it.
    Entry e(TestDb::Sqlite);
    e.f->Bet(1, 2, "123", amounts[0], amounts[1], amounts[2]);
    e.Open();
    // Switching to slip 2 lists its one line as row 0, which Enter then loads.
    e.dlg->OnSetSlipNumber("2");
    e.dlg->m_list->setFocus();
    e.dlg->m_list->selectRow(0);
    e.Press(Qt::Key_Return);
    QCOMPARE(e.dlg->CurrentFormat(), format);
    QCOMPARE(QStringList({e.dlg->m_editField1->text(), e.dlg->m_editField2->text(), e.dlg->m_editField3->text()}),
             fields);
    QCOMPARE(e.dlg->m_editDigit->text(), QStringLiteral("123"));
    // The loaded number is selected whole, so typing replaces it. m_bEditing 1 marks that a loaded
    // line is being edited.
    QCOMPARE(e.dlg->m_editDigit->selectedText(), QStringLiteral("123"));
    QCOMPARE(e.dlg->m_cboSlip->currentText(), QStringLiteral("2"));
    QCOMPARE(e.dlg->m_bEditing, 1);
}

void TestTrans::customersAndSlips()
{
    QFETCH(int, engine);
    Entry e(engine);
    // Customer 12 gets one line on each of slips 1, 2 and 3, so Auto, Insert and Del... have slips
    // to work around.
    e.f->Bet(12, 1, "777", 5, 0, 0).Bet(12, 2, "888", 6, 0, 0).Bet(12, 3, "999", 7, 0, 0);
    e.Ini("option", "F1", 4);
    e.Open();
    MessageScript messages;
    e.Press(Qt::Key_F1);
    // "/" then "1", "2": customer 12, whose slip 1 is listed at once.
    e.Type("/");
    QCOMPARE(e.Focus(), static_cast<QWidget*>(e.dlg->m_cboCustomer));
    e.Type("12");
    // Typing 12 after "/" picks customer 12 from the box and lists its slip 1 at once.
    QCOMPARE(e.dlg->m_cboCustomer->currentText(), QStringLiteral("12 => ลุงดำ"));
    QCOMPARE(e.Lines(), QStringList({"777|5|-|-|1"}));
    e.Press(Qt::Key_Return);
    e.Line("1", {"10"});
    // The line typed next is stored under customer 12, the customer shown.
    QCOMPARE(e.db->Scalar("select cusno from trans where digit='1'").toInt(), 12);
    // Backspace goes back to the first customer.
    e.Type("/");
    e.Press(Qt::Key_Backspace);
    QCOMPARE(e.dlg->m_cboCustomer->currentIndex(), 0);
    // Index 0 is customer 1, whose rates of 100 and 500 give the tod ratio 0.2.
    QCOMPARE(e.dlg->m_dTodRatio, 0.2);
    // Index 2 is customer 12 in the order 1, 2, 12. OnSelChangeCustomer is called after setting
    // the index so the dialog loads that customer's slips for the next steps.
    e.dlg->m_cboCustomer->setCurrentIndex(2);
    e.dlg->OnSelChangeCustomer();

    // Auto...: the slip after the highest.
    e.dlg->m_cboSlip->activated(0);
    // QTRY_COMPARE waits because the slip change completes through the event loop. The highest
    // slip, 3, gives 4, which has no lines.
    QTRY_COMPARE(e.dlg->m_cboSlip->currentText(), QStringLiteral("4"));
    QCOMPARE(e.dlg->m_list->rowCount(), 0);
    // Insert... on slip 1 moves 2 and 3 up and makes 2 the empty slip.
    e.dlg->OnSetSlipNumber("1");
    e.dlg->m_cboSlip->activated(2);
    QCOMPARE(e.dlg->m_cboSlip->currentText(), QStringLiteral("2"));
    QCOMPARE(e.Digits(), QStringLiteral("777,888,999,1"));
    QCOMPARE(e.db->Scalar("select poyno from trans where digit='999'").toInt(), 4);
    // Del... proposes the current slip and takes exactly its rows' totals.
    e.dlg->OnSetSlipNumber("3");
    QCOMPARE(e.Lines(), QStringList({"888|6|-|-|3"}));
    QString proposed;
    // Del... is modal, so its field is read and Return pressed from the callback that
    // WhenModalOpens runs once the dialog shows. activated(1) opens it.
    WhenModalOpens([&](QWidget* w) {
        proposed = w->findChild<QLineEdit*>(QString::number(CDelpoy::IDC_SLIP))->text();
        QTest::keyClick(w->findChild<QLineEdit*>(QString::number(CDelpoy::IDC_SLIP)), Qt::Key_Return);
    });
    e.dlg->m_cboSlip->activated(1);
    QCOMPARE(proposed, QStringLiteral("3"));
    QTRY_COMPARE(e.dlg->m_cboSlip->currentText(), QStringLiteral("3"));
    QCOMPARE(e.Digits(), QStringLiteral("777,999,1"));
    QCOMPARE(e.dlg->m_list->rowCount(), 0);
    // Page Down stops at 1.
    e.dlg->m_editDigit->setFocus();
    // From slip 3, a third Page Down would reach 0; the slip is held at 1 instead.
    e.Press(Qt::Key_PageDown);
    e.Press(Qt::Key_PageDown);
    e.Press(Qt::Key_PageDown);
    QCOMPARE(e.dlg->m_cboSlip->currentText(), QStringLiteral("1"));
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

void TestTrans::spreadListAndTotals()
{
    QFETCH(int, engine);
    Entry e(engine);
    e.Open();
    MessageScript messages;
    QString total;
    // The spread list is modal. The callback activates it, types 5 as the digits with Return and
    // 10 as the upper amount, reads the total label and clicks OK.
    WhenModalOpens([&](QWidget* w) {
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
        auto* digits = w->findChild<QLineEdit*>(QString::number(CShowDigit::IDC_DIGITS));
        digits->setFocus();
        QTest::keyClicks(digits, "5");
        QTest::keyClick(digits, Qt::Key_Return);
        QTest::keyClicks(w->findChild<QLineEdit*>(QString::number(CShowDigit::IDC_UPPER)), "10");
        total = w->findChild<QLabel*>(QString::number(CShowDigit::IDC_TOTAL))->text();
        QTest::mouseClick(w->findChild<QAbstractButton*>(QString::number(IDOK)), Qt::LeftButton);
    });
    // Pressing the period opens the spread list, which the callback above answers.
    e.Press(Qt::Key_Period);
    // 271 equals the three-digit strings 000 to 999 that hold a 5, 1000 − 9³. Each of them gets a
    // row and a sqorder of its own, and the last one listed is 005.
    QCOMPARE(total, QStringLiteral("รวม 271 ประตู"));
    QCOMPARE(e.db->Scalar("select count(*) from trans").toInt(), 271);
    QCOMPARE(e.db->Scalar("select count(distinct sqorder) from trans").toInt(), 271);
    QCOMPARE(e.dlg->m_list->rowCount(), 271);
    QCOMPARE(e.Lines().last(), QStringLiteral("005|10|-|-|1"));
    QCOMPARE(e.f->TotalsMismatch(), QString());
    // The totals of the draw on the dialog's own connection.
    e.dlg->m_chkRefresh->setChecked(true);
    theApp.OpenConnection();  // a command running above the dialog
    CTrans::RefreshTotals(e.dlg.get());
    // RefreshTotals works on the dialog's own connection and must leave the global connection
    // opened above it still open.
    QVERIFY(g_pConnection->IsOpen());
    theApp.CloseConnection();
    // 271 rows of 10 upper give 2,710 in the three-digit upper total and in the grand total, and 0
    // in the two-digit upper total.
    QCOMPARE(e.dlg->findChild<QLabel*>(QString::number(CTrans::IDC_THREE_UPPER))->text(), QStringLiteral("2,710"));
    QCOMPARE(e.dlg->findChild<QLabel*>(QString::number(CTrans::IDC_GRAND_TOTAL))->text(), QStringLiteral("2,710"));
    QCOMPARE(e.dlg->findChild<QLabel*>(QString::number(CTrans::IDC_TWO_UPPER))->text(), QStringLiteral("0"));
    QCOMPARE(messages.Count(), 0);
}

void TestTrans::todExpansionAndOwnRestrictions()
{
    QFETCH(int, engine);
    Entry e(engine);
    // Ooo=1 chooses customer 1, whose 0.2 ratio drives the expansion. F1 is format 0 and F2 is
    // format 4.
    e.Ini("option", "ooo", 1);
    e.Ini("option", "exptod", 1);
    e.Ini("option", "F1", 0);
    e.Ini("option", "F2", 4);
    e.Open();
    MessageScript messages;
    QCOMPARE(e.dlg->m_dTodRatio, 0.2);
    // The tod of 50 at a ratio of 0.2 becomes 10 on every permutation.
    e.Press(Qt::Key_F1);
    // Format 0 takes upper, tod, lower, so this is 100 upper and 50 tod on 123. Spreading 50 × 0.2
    // = 10 over the arrangements, 123 stores 100 + 10 = 110 and the other five 10 each.
    e.Line("123", {"100", "50", "0"});
    QCOMPARE(e.Rows(),
             QStringLiteral("123:110/0/0@0;132:10/0/0@0;213:10/0/0@0;231:10/0/0@0;312:10/0/0@0;321:10/0/0@0"));
    // The list's top line is the last row written, 321.
    QCOMPARE(e.Lines().first(), QStringLiteral("321|10|-|-|1"));
    QCOMPARE(e.f->TotalsMismatch(), QString());
    // A permutation restricted on its own is passed over by "*".
    e.db->Exec(QStringLiteral("insert into numlimit(trandt,digit,ltyp,amnt) values(%1,'546',1,0)").arg(e.f->Date()));
    // The dialog is reopened so it reads the new restriction. The earlier rows stay, and Digits
    // counts them below.
    e.Open();
    e.Press(Qt::Key_F2);
    e.Type("456");
    e.dlg->m_editField1->setText("20");
    e.Press(Qt::Key_Asterisk);
    // Of the six arrangements of 456, only the restricted 546 is missing, and no message names it.
    QCOMPARE(e.Digits(), QStringLiteral("123,132,213,231,312,321,456,465,564,645,654"));
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

void TestTrans::scaledWithoutHouseRates()
{
    QFETCH(int, engine);
    Entry e(engine);
    // Only a rate row of type 2 exists here. With it, F11 on 12 is refused with a message about
    // pay rates, and nothing is stored.
    e.db->Exec("insert into reswin(typ,thu,thl,tht,twu,twl,twt,rnu,rnl) values(2,500,100,100,70,70,12,3,4)");
    e.Open();
    MessageScript messages;
    e.Type("12");
    e.dlg->m_editField1->setText("100");
    e.Press(Qt::Key_F11);
    QVERIFY2(messages.Saw("อัตราจ่าย"), qPrintable(messages.Texts()));
    QCOMPARE(e.db->Scalar("select count(*) from trans").toInt(), 0);
    // With the house's rates but a zero three-digit rate, the same.
    e.db->Exec("insert into reswin(typ,thu,thl,tht,twu,twl,twt,rnu,rnl) values(1,0,100,100,70,70,12,3,4)");
    e.Open();
    messages.Clear();
    e.Type("123");
    e.dlg->m_editField1->setText("100");
    e.Press(Qt::Key_F11);
    // There is exactly one message, and still no row.
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(e.db->Scalar("select count(*) from trans").toInt(), 0);
}

void TestTrans::formatChoiceAndKeys()
{
    Entry e(TestDb::Sqlite);
    // Only formats 0, 2 and 4 are offered. Two=4 makes 4 the default for a two-digit number, and
    // hasauto lets the number's length pick it.
    for (int i = 0; i < 15; ++i)
        e.Ini("option", QStringLiteral("FMT%1").arg(i), i == 0 || i == 2 || i == 4);
    e.Ini("option", "two", 4);
    e.Ini("option", "hasauto", 1);
    e.Open();
    MessageScript messages;
    CTrans* d = e.dlg.get();
    QCOMPARE(d->CurrentFormat(), 0);
    e.Type("12");
    e.Press(Qt::Key_Return);
    // Format 4 shows one field under the upper caption; the other two are hidden.
    QCOMPARE(d->CurrentFormat(), 4);
    QVERIFY(d->m_editField2->isHidden());
    QVERIFY(d->m_editField3->isHidden());
    QCOMPARE(d->m_stCaption1->text(), QStringLiteral("บน"));
    // Arrows cycle the offered formats; the next two-digit number keeps it.
    d->m_editDigit->setFocus();
    // With 0, 2 and 4 offered, Down from 4 wraps to 0, and Up twice from 0 goes to 4 and then 2.
    // The next two-digit number keeps 2 and does not return to the default.
    e.Press(Qt::Key_Down);
    QCOMPARE(d->CurrentFormat(), 0);
    e.Press(Qt::Key_Up);
    e.Press(Qt::Key_Up);
    QCOMPARE(d->CurrentFormat(), 2);
    d->m_editDigit->clear();
    e.Type("34");
    e.Press(Qt::Key_Return);
    QCOMPARE(d->CurrentFormat(), 2);
    // Four digits: no format, arrows change nothing.
    d->m_editDigit->setFocus();
    d->m_editDigit->clear();
    e.Type("1234");
    e.Press(Qt::Key_Return);
    // No format is offered for four digits, so the index is -1 and format 4 is used; the arrows
    // then change nothing.
    QCOMPARE(d->m_nFormatIndex, -1);
    QCOMPARE(d->CurrentFormat(), 4);
    d->m_editDigit->setFocus();
    e.Press(Qt::Key_Down);
    QCOMPARE(d->CurrentFormat(), 4);
    // One digit: seven positions; the hint tells F9.
    d->m_editDigit->clear();
    e.Type("7");
    d->ShowFormat();
    // A single digit shows the position box with seven entries, and the hint names F9.
    QCOMPARE(d->m_cboPosition->count(), 7);
    QVERIFY(!d->m_cboPosition->isHidden());
    QCOMPARE(d->m_stHint->text(), QStringLiteral("กดปุ่ม F9 เพื่อกลับตัวเลขเป็นสองตัว จำนวน 19 ชุด"));
    // An emptied amount field shows a selected 0.
    d->m_editField1->setFocus();
    d->m_editField1->selectAll();
    // Backspace over a fully selected amount leaves a selected 0, so the next digit replaces it.
    e.Press(Qt::Key_Backspace);
    QCOMPARE(d->m_editField1->text(), QStringLiteral("0"));
    QCOMPARE(d->m_editField1->selectedText(), QStringLiteral("0"));
    // Page Up steps the slip without reloading.
    e.Press(Qt::Key_PageUp);
    QCOMPARE(d->m_cboSlip->currentText(), QStringLiteral("2"));
    // Only digits, at most five, get into the number field.
    d->m_editDigit->clear();
    d->m_editDigit->setFocus();
    // The letter and the apostrophe are dropped and the sixth digit is cut off: 12a'3456 becomes
    // 12345.
    e.Type("12a'3456");
    QCOMPARE(d->m_editDigit->text(), QStringLiteral("12345"));
    QCOMPARE(messages.Count(), 0);
}

// At every commit the stored upper, lower and tod amounts are those the
// captions and fields show: a format chosen for the line holds while the
// number field loses the focus (keypad style brings the first one back
// after the line), a loaded line keeps its own format until it is saved
// and, saved unchanged, stays the same row.
//
// keys: the entry's key words (TransKeys), and "+" and "." of the keypad;
// "Load" loads the listed line of the stored row; "?a|b" checks the
// captions shown. rows: "sqorder number:upper/lower/tod" of every row.
void TestTrans::storedAsShown_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("rows");
    const QString manual, keypad = QStringLiteral("heng=0");  // manual: arrows and F-keys only
    // ByLength turns on choice by length and sets three, two and one to -1. Keypad is heng=0,
    // which Settings writes to the heng section.
    const QString byLength = QStringLiteral("hasauto=1 three=-1 two=-1 one=-1");
    struct Case {
        QString name, ini, stored, keys, rows;
    };
    QStringList tenTods;  // F10 on 12: the tod on 012 to 912
    // Row i + 1 is the number i followed by 12, with a tod of 10: 1 012 up to 10 912.
    for (int i = 0; i <= 9; ++i)
        tenTods << QStringLiteral("%1 %2:0/0/10").arg(i + 1).arg(QString::number(i) + QStringLiteral("12"));
    // Each "?" word is checked at its place in the sequence, so a case can check the captions
    // before the line and again after its commit.
    QList<Case> cases = {
        {"keypad/F-key before the number", keypad, "", "F2 ?ล่าง 45 Enter ?ล่าง 35 Enter ?บน|โต๊ด|ล่าง", "1 45:0/35/0"},
        {"keypad/F-key in the amount field, the line after", keypad, "",
         "45 Enter F2 ?ล่าง 35 Enter ?บน|โต๊ด|ล่าง 67 Enter 10 Enter 20 Enter 30 Enter", "1 45:0/35/0;2 67:10/30/20"},
        {"keypad/F-key before the number, upper first", keypad + " FMT0=0 FMT1=0 FMT2=0 FMT3=0", "",
         "F2 45 Enter ?ล่าง 35 Enter ?บน", "1 45:0/35/0"},
        {"keypad/+ and .", keypad, "", "12 + 20 . 30 Enter", "1 12:0/30/20"},
        {"keypad/F-key then +", keypad, "", "F3 12 + ?บน|โต๊ด 20 Enter ?บน|โต๊ด|ล่าง", "1 12:0/0/20"},
        {"keypad/F-key then .", keypad, "", "F4 12 . ?บน|ล่าง|โต๊ด 20 Enter", "1 12:0/0/20"},
        {"keypad/series after an F-key", keypad, "", "F2 12 Enter 10 F10 ?บน|โต๊ด|ล่าง", tenTods.join(';')},
        {"manual/F-key before the number, the line after", manual, "",
         "F2 45 Enter ?ล่าง 35 Enter ?ล่าง 67 Enter 10 Enter", "1 45:0/35/0;2 67:0/10/0"},
        {"manual/+ commits", manual, "", "F2 45 Enter 35 + ?ล่าง", "1 45:0/35/0"},
        {"manual/loaded line saved with +", manual, "78:25/35/15", "Load ?บน|ล่าง|โต๊ด +", "1 78:25/35/15"},
        // A length change picks that length's default, and shows it.
        {"by length/F-key before the number", byLength, "", "F2 ?ล่าง 45 Enter ?บน 35 Enter", "1 45:35/0/0"},
        {"by length/F-key in the amount field, the lines after", byLength, "",
         "45 Enter F2 ?ล่าง 35 Enter 67 Enter ?ล่าง 10 Enter 123 Enter ?บน 5 Enter",
         "1 45:0/35/0;2 67:0/10/0;3 123:5/0/0"},
    };
    // Each kind of stored line, loaded after a three-digit line and saved
    // unchanged: Enter through its format's fields.
    const struct {
        const char* amounts;
        const char* captions;
        // Fields is how many Enters pass the loaded format's fields and commit it. For example,
        // 0/0/15 shows one field and 0/35/15 shows three.
        int fields;
    } kinds[] = {
        {"25/35/15", "บน|ล่าง|โต๊ด", 3}, {"0/35/15", "บน|ล่าง|โต๊ด", 3}, {"25/0/15", "บน|โต๊ด", 2}, {"0/0/15", "โต๊ด", 1},
        {"25/35/0", "บน|ล่าง", 2},      {"0/35/0", "ล่าง", 1},         {"25/0/0", "บน", 1},
    };
    // FirstLine stores 123 with upper 10 in each mode. The number of Enters differs with how many
    // fields each mode shows for a new three-digit line.
    const struct {
        const char* name;
        QString ini;
        const char* firstLine;  // 123 with upper 10
    } modes[] = {
        {"manual", manual, "123 Enter 10 Enter Enter Enter"},
        {"by length", byLength, "123 Enter 10 Enter"},
        {"keypad", keypad, "123 Enter 10 Enter Enter Enter"},
    };
    // 3 modes × 7 kinds add 21 cases. The stored 78 is sqorder 1 and the new 123 is sqorder 2, and
    // 78 must come back exactly as stored.
    for (const auto& m : modes)
        for (const auto& k : kinds) {
            QString keys =
                QString::fromUtf8(m.firstLine) + QStringLiteral(" Load Enter ?") + QString::fromUtf8(k.captions);
            for (int i = 0; i < k.fields; ++i)
                keys += QStringLiteral(" Enter");
            cases.append({QStringLiteral("%1/loaded %2 saved unchanged").arg(m.name, k.amounts), m.ini,
                          QStringLiteral("78:") + k.amounts, keys,
                          QStringLiteral("1 78:%1;2 123:10/0/0").arg(k.amounts)});
        }
    // The lambda supplies every column after engine, in the order they were declared.
    AddEngineCaseRows(cases, [](QTestData& row, const Case& c) { row << c.ini << c.stored << c.keys << c.rows; });
}

void TestTrans::storedAsShown()
{
    QFETCH(int, engine);
    QFETCH(QString, ini);
    QFETCH(QString, stored);
    QFETCH(QString, keys);
    QFETCH(QString, rows);
    Entry e(engine);
    // F2, F3 and F4 choose formats 5, 2 and 1, which the key sequences press.
    e.Ini("option", "F2", 5);
    e.Ini("option", "F3", 2);
    e.Ini("option", "F4", 1);
    e.Settings(ini);
    // BetStoredLines writes the case's stored line before Open, so the dialog lists it. number
    // holds its digits, or is empty when nothing is stored.
    BetStoredLines(*e.f, stored);
    const QString number = stored.section(':', 0, 0);
    CTrans* d = e.Open();
    MessageScript messages;
    using Word = TransKeys::Word;
    // Handles the words this test adds. NotOwn leaves a word to TransKeys, and Failed makes Play
    // report the word with detail.
    const auto own = [&](const QString& key, QString& detail) {
        if (key == QLatin1String("+")) {
            e.Press(Qt::Key_Plus, Qt::KeypadModifier);
        } else if (key == QLatin1String(".")) {
            // The keypad period goes to whichever widget has the focus, not to the dialog.
            QTest::keyClick(e.Focus(), Qt::Key_Period, Qt::KeypadModifier);
        } else if (key == QLatin1String("Load")) {
            // Load finds the stored number's list row and loads it as Enter on the list does. A
            // number that is not listed fails the word.
            const int row = ListRowOf(*d, number);
            if (row < 0)
                return Word::Failed;
            e.LoadLine(row);
        } else if (key.startsWith('?')) {
            // Only visible captions count, so the check follows the fields the current format
            // shows.
            QStringList shown;
            for (QLabel* caption : {d->m_stCaption1, d->m_stCaption2, d->m_stCaption3})
                if (!caption->isHidden())
                    shown << caption->text();
            detail = shown.join('|');
            return detail == key.mid(1) ? Word::Done : Word::Failed;
        } else {
            return Word::NotOwn;
        }
        return Word::Done;
    };
    // Play returns an empty string when every word succeeded; otherwise its text is printed as the
    // failure.
    const QString failed = TransKeys(*d, own).Play(keys);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // Every sequence ends with a commit: the line is done, the edit over.
    QCOMPARE(d->m_editDigit->text(), QString());
    QCOMPARE(d->m_bEditing, 0);
    QStringList got, listed;
    // The list shows "-" for an amount of 0, so listed rebuilds each row that way, with slip 1,
    // for comparison with Lines.
    const auto amount = [](const QVariant& v) {
        return v.toDouble() == 0 ? QStringLiteral("-") : QString::number(v.toDouble());
    };
    for (const QVariantList& r : e.db->Query("select sqorder,digit,amnt1,amnt2,amnt3 from trans order by sqorder")) {
        got << QStringLiteral("%1 %2:%3/%4/%5")
                   .arg(r[0].toInt())
                   .arg(r[1].toString().trimmed())
                   .arg(r[2].toDouble())
                   .arg(r[3].toDouble())
                   .arg(r[4].toDouble());
        listed << QStringList{r[1].toString().trimmed(), amount(r[2]), amount(r[3]), amount(r[4]), "1"}.join('|');
    }
    QCOMPARE(got.join(';'), rows);
    // The list shows what is stored.
    QStringList lines = e.Lines();
    // Both sides are sorted because the list puts session lines above stored ones, while the query
    // orders by sqorder.
    lines.sort();
    listed.sort();
    QCOMPARE(lines, listed);
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

// A line loaded for editing, then what the operator does next: a question
// answered No, a refusal he did not choose, a series, a format of several
// rows, the tod expansion, a line with satang saved unchanged.
//
// stored: "number:upper/lower/tod" lines of slip 1, listed in this order.
// keys: the entry's key words (TransKeys), and: "N", "Y" answer the next
// question; "Close", "Open" close and reopen betting; "Heal" lets the
// refused totals be written again; "Down", "Up", "Tab", "Backtab", "Del";
// "DelButton"; "Gone:n" another machine removes the line of number n;
// "List:n" selects it in the list; "?focus=name", "?customer=n" check
// them; "$n=u/l/t" checks the number's totals exactly.
// rows: "sqorder number:upper/lower/tod@flag" of every row, amounts exact;
// said: a fragment of each message shown, in order ("" for any text);
// fields and editing: the four fields and the edit at the end.
void TestTrans::loadedLineThen_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("editing");
    struct Case {
        QString name, ini, stored, setup, keys, rows;
        QStringList said;
        QString fields;
        bool editing;
    };
    // NewLine types 420 with upper 7 after a case, showing that the form has left the loaded line.
    // cleared is ShownFields for an empty number and three zero amounts.
    const QString todQuestion = QStringLiteral("คุณต้องการทำสองตัวโต๊ดหรือเปล่า");
    const QString restricted = QStringLiteral("ตัวเลขนี้ถูกจำกัดไว้ไม่ให้รับครับ");
    const QString closed = QStringLiteral("ปิดรับข้อมูลแล้ว");
    const QString newLine = QStringLiteral(" 420 Enter 7 Enter");
    const QString cleared = QStringLiteral("|0|0|0");
    // In "refuse 42", inserts into sumtran for 42 fail, so retyping 31 as 42 fails until Heal
    // drops the trigger. Format 11 splits 10 on 123 into 2/2, 2 at flag 1 and 2/2 on 23. Format 12
    // splits it into three parts of 2.5, and format 10 into 5 at flags 0 and 1.
    const QList<Case> cases = {
        // Declined: the form clears, the loaded line stays as stored, the
        // next line is new.
        {"31 loaded/tod question No, then a new line",
         "haswarn=1",
         "31:10/0/5",
         "",
         "Load:31 Enter Enter N Enter =" + cleared + newLine,
         "1 31:10/0/5@0;2 420:7/0/0@0",
         {todQuestion},
         cleared,
         false},
        {"31 loaded/restricted No, then a new line",
         "",
         "31:10/0/5",
         "limit 31 0",
         "Load:31 Enter Enter N Enter =" + cleared + newLine,
         "1 31:10/0/5@0;2 420:7/0/0@0",
         {restricted},
         cleared,
         false},
        {"28 loaded/restricted No, then a new line",
         "",
         "28:12.5/12.5/0",
         "limit 28 0",
         "Load:28 Enter Enter N Enter =" + cleared + newLine,
         "1 28:12.5/12.5/0@0;2 420:7/0/0@0",
         {restricted},
         cleared,
         false},
        // Failed: what was typed stays, the edit with it; the next Enter
        // saves the line again.
        {"31 loaded/closed draw, saved once reopened, then a new line",
         "",
         "31:10/0/5",
         "",
         "Load:31 Enter 20 Enter Close Enter =31|20|5|0 Open Enter" + newLine,
         "1 31:20/0/5@0;2 420:7/0/0@0",
         {closed},
         cleared,
         false},
        {"31 loaded/database error, saved again, then a new line",
         "",
         "31:10/0/5",
         "refuse 42",
         "Load:31 42 Enter 20 Enter Enter =42|20|5|0 Heal Enter" + newLine,
         "1 42:20/0/5@0;2 420:7/0/0@0",
         {""},
         cleared,
         false},
        {"31 loaded/silent restriction",
         "",
         "31:10/0/5",
         "limit 31 1",
         "Load:31 Enter 20 Enter Enter",
         "1 31:10/0/5@0",
         {},
         "31|20|5|0",
         true},
        {"5 loaded/the format stores nothing for one digit",
         "",
         "5:10/0/5",
         "",
         "Load:5 Enter 20 Enter Enter",
         "1 5:10/0/5@0",
         {},
         "5|20|5|0",
         true},
        {"new line/database error keeps it",
         "",
         "",
         "refuse 42",
         "F1 42 Enter 20 Enter =42|20|0|0",
         "",
         {""},
         "42|20|0|0",
         false},
        // A series or several rows: the first number rewrites the loaded
        // line, each further number is a new line.
        {"135 loaded/*, then a new line",
         "",
         "135:10/0/0",
         "",
         "Load:135 * =|10|0|0" + newLine,
         "1 135:10/0/0@0;2 153:10/0/0@0;3 315:10/0/0@0;4 351:10/0/0@0;5 513:10/0/0@0;6 531:10/0/0@0;7 420:7/0/0@0",
         {},
         cleared,
         false},
        {"31 loaded/*", "", "31:10/0/5", "", "Load:31 *", "1 31:10/0/0@0;2 13:5/0/0@0", {}, cleared, false},
        {"123 loaded/หัวท้าย",
         "",
         "123:10/0/0",
         "",
         "Load:123 F5 Enter Enter",
         "1 123:5/0/0@0;2 123:5/0/0@1",
         {},
         cleared,
         false},
        {"123 loaded/ลวด",
         "",
         "123:10/0/0",
         "",
         "Load:123 F6 Enter Enter",
         "1 123:2/2/0@0;2 123:2/0/0@1;3 23:2/2/0@0",
         {},
         cleared,
         false},
        {"123 loaded/สี่คู่",
         "",
         "123:10/0/0",
         "",
         "Load:123 F7 Enter Enter",
         "1 123:2.5/2.5/0@0;2 123:2.5/0/0@1;3 123:2.5/0/0@2",
         {},
         cleared,
         false},
        {"123 loaded/โต๊ดหัวท้าย",
         "",
         "123:10/0/0",
         "",
         "Load:123 F8 Enter Enter",
         "1 123:0/0/5@0;2 123:0/0/5@1",
         {},
         cleared,
         false},
        {"123 loaded/tod expansion",
         "exptod=1",
         "123:10/0/5",
         "",
         "Load:123 Enter Enter Enter",
         "1 123:11/0/0@0;2 132:1/0/0@0;3 213:1/0/0@0;4 231:1/0/0@0;5 312:1/0/0@0;6 321:1/0/0@0",
         {},
         cleared,
         false},
        // Satang: listed as stored, loaded exactly, saved unchanged.
        {"28 loaded/satang saved unchanged",
         "",
         "28:12.5/12.5/0 45:0.5/0/0",
         "",
         "Load:28 =28|12.50|12.50|0 Enter Enter Enter $28=12.5/12.5/0",
         "1 28:12.5/12.5/0@0;2 45:0.5/0/0@0",
         {},
         cleared,
         false},
        {"45 loaded/satang of a tod saved unchanged",
         "",
         "28:12.5/12.5/0 45:0/0.25/0.75",
         "",
         "Load:45 =45|0|0.25|0.75 Enter Enter Enter Enter $45=0/0.25/0.75",
         "1 28:12.5/12.5/0@0;2 45:0/0.25/0.75@0",
         {},
         cleared,
         false},
        {"28 loaded/satang of a halved thousand saved unchanged",
         "",
         "28:4999.95/4999.95/0",
         "",
         "Load:28 =28|4999.95|4999.95|0 Enter Enter Enter $28=4999.95/4999.95/0",
         "1 28:4999.95/4999.95/0@0",
         {},
         cleared,
         false},
        {"new line/halved, listed as stored",
         "",
         "",
         "",
         "F2 29 Enter 25 Enter",
         "1 29:12.5/12.5/0@0",
         {},
         cleared,
         false},
        // A loaded line keeps its digit place: shown, stored unchanged,
        // changed only by the operator.
        {"5 at the hundreds loaded/saved unchanged",
         "",
         "5:10/0/0@3",
         "",
         "Load:5 ?place=3 Enter Enter",
         "1 5:10/0/0@3",
         {},
         cleared,
         false},
        {"5 at the hundreds loaded/the arrows keep its place",
         "",
         "5:10/0/0@3",
         "",
         "Load:5 Down Up ?place=3 Enter Enter",
         "1 5:10/0/0@3",
         {},
         cleared,
         false},
        {"5 at the hundreds loaded/another place chosen",
         "",
         "5:10/0/0@3",
         "",
         "Load:5 Place:1 Enter Enter Enter",
         "1 5:10/0/0@1",
         {},
         cleared,
         false},
        {"5 at the hundreds loaded/the next new line at the place shown before",
         "",
         "5:10/0/0@3",
         "",
         "Load:5 Enter Enter 7 Enter 4 Enter",
         "1 5:10/0/0@3;2 7:4/0/0@0",
         {},
         cleared,
         false},
        {"123 head loaded/saved unchanged",
         "FMT10=1",
         "123:5/0/0@1 123:5/0/0@0",
         "",
         "Load:123 ?place=1 Enter Enter",
         "1 123:5/0/0@1;2 123:5/0/0@0",
         {},
         cleared,
         false},
        {"123 third pair loaded/saved unchanged",
         "FMT10=1",
         "123:2.5/0/0@2",
         "",
         "Load:123 Enter Enter",
         "1 123:2.5/0/0@2",
         {},
         cleared,
         false},
        {"new หัวท้าย/its head loaded and saved unchanged",
         "FMT10=1",
         "",
         "",
         "F5 123 Enter 10 Enter Load:123 ?place=1 Enter Enter",
         "1 123:5/0/0@0;2 123:5/0/0@1",
         {},
         cleared,
         false},
        {"123 head loaded/*",
         "FMT10=1",
         "123:5/0/0@1",
         "",
         "Load:123 *",
         "1 123:5/0/0@1;2 132:5/0/0@1;3 213:5/0/0@1;4 231:5/0/0@1;5 312:5/0/0@1;6 321:5/0/0@1",
         {},
         "|5|0|0",
         false},
        {"123 head loaded/tod expansion",
         "FMT10=1 exptod=1",
         "123:10/0/5@1",
         "",
         "Load:123 Enter Enter Enter",
         "1 123:11/0/0@1;2 132:1/0/0@1;3 213:1/0/0@1;4 231:1/0/0@1;5 312:1/0/0@1;6 321:1/0/0@1",
         {},
         cleared,
         false},
        // A format change that hides the field with the focus leaves it in
        // the last amount field; the customer stays.
        {"new line/the arrows hide the field, the next arrows change the format",
         "FMT0=1 FMT1=1 FMT2=1 FMT3=1",
         "",
         "",
         "45 Enter 10 Enter 5 Enter 3 Down Down ?focus=1003 Down Down ?focus=1002 ?customer=1 Enter",
         "1 45:10/0/0@0",
         {},
         cleared,
         false},
        {"new line/F1 hides the fields, the arrows go on",
         "FMT0=1 FMT1=1 FMT2=1 FMT3=1",
         "",
         "",
         "45 Enter 10 Enter 5 Enter 3 F1 ?focus=1002 Down ?focus=1002 ?customer=1 Enter",
         "1 45:0/10/0@0",
         {},
         cleared,
         false},
        {"31 listed/Tab and Shift+Tab leave the list",
         "",
         "31:10/0/5",
         "",
         "List:31 Tab ?focus=1015 List:31 Backtab ?focus=1012",
         "1 31:10/0/5@0",
         {},
         cleared,
         false},
        // The list and the slip total show what is stored; a loaded line is
        // named while it is loaded.
        {"31 loaded/removed elsewhere, the save drops it, the next Enter stores it anew",
         "",
         "31:10/0/5 45:1/0/0",
         "",
         "Load:31 ?hint:กำลังแก้ไขรายการ_31 Gone:31 Enter 20 Enter Enter =31|20|5|0 ?nohint:กำลังแก้ไข Enter",
         "2 45:1/0/0@0;3 31:20/0/5@0",
         {QStringLiteral("ไม่พบรายการนี้ในฐานข้อมูลแล้ว")},
         cleared,
         false},
        {"31 loaded/deleted from the list",
         "",
         "31:10/0/5 45:1/0/0",
         "",
         "Load:31 List:31 Del ?nohint:กำลังแก้ไข",
         "2 45:1/0/0@0",
         {},
         cleared,
         false},
        {"31 loaded/deleted with the button",
         "",
         "31:10/0/5 45:1/0/0",
         "",
         "Load:31 DelButton ?nohint:กำลังแก้ไข",
         "2 45:1/0/0@0",
         {},
         cleared,
         false},
        {"31 loaded/its slip deleted",
         "",
         "31:10/0/5 45:1/0/0",
         "",
         "Load:31 DelSlip ?nohint:กำลังแก้ไข",
         "",
         {},
         cleared,
         false},
        {"45 loaded/other line deleted, the edit goes on",
         "",
         "31:10/0/5 45:1/0/0",
         "",
         "Load:45 List:31 Del ?hint:กำลังแก้ไขรายการ_45",
         "2 45:1/0/0@0",
         {},
         "45|1|0|0",
         true},
        {"45 loaded/the arrows leave only a 0 shown: nothing stored",
         "FMT0=1 FMT1=1 FMT2=1 FMT3=1",
         "45:0/5/3",
         "",
         "Load:45 =45|0|5|3 Down Down Down Enter Enter ?hint:กำลังแก้ไขรายการ_45",
         "1 45:0/5/3@0",
         {},
         "45|0|5|3",
         true},
    };
    AddEngineCaseRows(cases, [](QTestData& row, const Case& c) {
        row << c.ini << c.stored << c.setup << c.keys << c.rows << c.said << c.fields << c.editing;
    });
}

void TestTrans::loadedLineThen()
{
    QFETCH(int, engine);
    QFETCH(QString, ini);
    QFETCH(QString, stored);
    QFETCH(QString, setup);
    QFETCH(QString, keys);
    QFETCH(QString, rows);
    QFETCH(QStringList, said);
    QFETCH(QString, fields);
    QFETCH(bool, editing);
    Entry e(engine);
    // Customer 1 is chosen, so a row of any other customer gets a customer suffix in got.
    e.Ini("option", "ooo", 1);
    // Format 4 for a new line; the loaded lines bring their own.
    e.Ini("option", "F1", 4);
    // F5 to F8 select formats 10 to 13, the formats of several rows that the series cases use.
    e.Ini("option", "F5", 10);
    e.Ini("option", "F6", 11);
    e.Ini("option", "F7", 12);
    e.Ini("option", "F8", 13);
    // F2 is format 9, which halves an amount into upper and lower: 25 typed on 29 is stored as
    // 12.5/12.5.
    e.Ini("option", "F2", 9);
    // Formats 0 to 3 are not offered unless a case's ini turns them back on.
    for (int f = 0; f < 4; ++f)
        e.Ini("option", QStringLiteral("FMT%1").arg(f), 0);
    e.Settings(ini);
    BetStoredLines(*e.f, stored);
    const QStringList how = setup.split(' ', Qt::SkipEmptyParts);
    // Setup "limit n t" restricts number n with kind t. "refuse n" makes inserts into sumtran for
    // n fail through the refuse_sumtran trigger, which Heal drops by name.
    if (how.value(0) == QLatin1String("limit"))
        e.db->Exec(QStringLiteral("insert into numlimit(trandt,digit,ltyp,amnt) values(%1,'%2',%3,0)")
                       .arg(e.f->Date(), how[1], how[2]));
    if (how.value(0) == QLatin1String("refuse"))
        e.f->RefuseInserts(QStringLiteral("sumtran"), QStringLiteral("NEW.digit = '%1'").arg(how[1]));
    CTrans* d = e.Open();
    MessageScript messages;
    using Word = TransKeys::Word;
    const auto own = [&](const QString& key, QString& detail) {
        // N and Y set the answer for the next question, so in a sequence they come before the key
        // that asks it.
        if (key == QLatin1String("N") || key == QLatin1String("Y")) {
            messages.Answer(key == QLatin1String("N") ? IDNO : IDYES);
        } else if (key == QLatin1String("Close")) {
            e.db->Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(e.f->Date()));
        } else if (key == QLatin1String("Open")) {
            e.db->Exec(QStringLiteral("delete from tclosed where trandt=%1").arg(e.f->Date()));
        } else if (key == QLatin1String("Heal")) {
            e.db->Exec(QStringLiteral("drop trigger refuse_sumtran"));
        } else if (key == QLatin1String("Down") || key == QLatin1String("Up")) {
            e.Press(key == QLatin1String("Up") ? Qt::Key_Up : Qt::Key_Down);
        } else if (key == QLatin1String("Tab") || key == QLatin1String("Backtab")) {
            e.Press(Qt::Key_Tab, key == QLatin1String("Tab") ? Qt::NoModifier : Qt::ShiftModifier);
            // The test library's release of Shift leaves it down for the
            // application, which would extend the next selection.
            e.Press(Qt::Key_Shift);
        } else if (key == QLatin1String("Del")) {
            e.Press(Qt::Key_Delete);
        } else if (key == QLatin1String("DelButton")) {
            QTest::mouseClick(d->m_btnDelete, Qt::LeftButton);
        } else if (key.startsWith(QLatin1String("Gone:"))) {
            // Another machine removes the line.
            const QList<QVariantList> found =
                e.db->Query(QStringLiteral("select sqorder from trans where digit='%1' and trandt=%2")
                                .arg(key.mid(5), e.f->Date()));
            // Exactly one row must hold the number, so the removal aims at a single line.
            if (found.size() != 1)
                return Word::Failed;
            Connection other;
            // A second connection, opened with the application's own settings, makes the removal
            // come from outside the dialog.
            other.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
            // The key's last part is the row's sqorder. If Remove returns false, the word fails.
            if (!BetBook(other, theApp.m_strTrandt, QStringLiteral("PC1"))
                     .Remove({QStringLiteral("PC1"), 1, 1, found[0][0].toInt()}))
                return Word::Failed;
        } else if (key.startsWith(QLatin1String("List:"))) {
            const int row = ListRowOf(*d, key.mid(5));
            if (row < 0)
                return Word::Failed;
            d->m_list->setFocus();
            d->m_list->selectRow(row);
        } else if (key.startsWith(QLatin1String("?focus="))) {
            // Control ids serve as object names, so "?focus=1003" names a field by its id.
            detail = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            const bool same = detail == key.mid(7);
            detail = "focus in \"" + detail + "\"";
            return same ? Word::Done : Word::Failed;
        } else if (key.startsWith(QLatin1String("?customer="))) {
            detail = d->m_cboCustomer->currentText();
            // The customer is compared by the number held as the box's data, not by its text.
            return d->m_cboCustomer->currentData().toInt() == key.mid(10).toInt() ? Word::Done : Word::Failed;
        } else if (key.startsWith('$')) {
            const QString number = key.mid(1).section('=', 0, 0);
            const QList<QVariantList> totals =
                e.db->Query(QStringLiteral("select uamnt,lamnt,tamnt from sumtran where digit='%1'").arg(number));
            if (totals.size() != 1)
                return Word::Failed;
            const QStringList want = key.section('=', 1).split('/');
            for (int c = 0; c < 3; ++c)
                if (totals[0][c].toDouble() != want[c].toDouble()) {
                    // Seventeen significant digits show a difference too small for the default
                    // formatting, as could arise with satang such as 4999.95.
                    detail = QString::number(totals[0][c].toDouble(), 'g', 17);
                    return Word::Failed;
                }
        } else {
            return Word::NotOwn;
        }
        return Word::Done;
    };
    const QString failed = TransKeys(*d, own).Play(keys);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QStringList got, wantLines;
    double total = 0;
    // The stored lines are sqorder 1 to storedCount, one for each space-separated entry of stored.
    const int storedCount = stored.isEmpty() ? 0 : int(stored.count(' ')) + 1;
    int oldListed = 0;
    for (const QVariantList& r :
         e.db->Query("select sqorder,digit,amnt1,amnt2,amnt3,flag,cusno from trans order by sqorder")) {
        // Another customer's line is marked with its number.
        got << StoredRowText(r)
                   + QStringLiteral("@%1%2")
                         .arg(r[5].toInt())
                         .arg(r[6].toInt() == 1 ? QString() : QStringLiteral(" customer %1").arg(r[6].toInt()));
        if (r[0].toInt() <= storedCount)
            ++oldListed;
        // Prepending in sqorder order builds the expected list with the highest sqorder first.
        wantLines.prepend(ListedRowText(r, QStringLiteral("1")));
        total += r[2].toDouble() + r[3].toDouble() + r[4].toDouble();
    }
    QCOMPARE(got.join(';'), rows);
    // The list shows what is stored, the lines of this session on top.
    QStringList lines = e.Lines();
    // Stored lines are listed below the session's lines in their stored order, so that tail is
    // reversed. For example, stored 31 and 45 plus a new 420 are listed 420, 31, 45 and become
    // 420, 45, 31, like wantLines.
    if (oldListed > 0 && oldListed <= lines.size())
        std::reverse(lines.end() - oldListed, lines.end());
    QCOMPARE(lines, wantLines);
    // The slip total is the sum of every amount stored, formatted as the label formats it.
    QCOMPARE(e.SlipTotal(), FormatMoney(total));
    QVERIFY2(SaidInOrder(messages.Shown(), said), qPrintable(ShownTexts(messages.Shown())));
    QCOMPARE(ShownFields(*d), fields);
    QCOMPARE(bool(d->m_bEditing), editing);
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

void TestTrans::hengStyleAndTodQuestion()
{
    Entry e(TestDb::Sqlite);
    e.Ini("heng", "heng", 0);
    e.Ini("option", "haswarn", 1);
    e.Ini("option", "F3", 2);
    e.Open();
    MessageScript messages;
    CTrans* d = e.dlg.get();
    // Heng=0 gives m_bHengOff 0: the arrows leave the format alone, and the keypad's + and . move
    // between fields.
    QCOMPARE(d->m_bHengOff, 0);
    // Arrows change nothing; "+" and "." of the keypad jump to the fields.
    e.Press(Qt::Key_Down);
    QCOMPARE(d->CurrentFormat(), 0);
    e.Type("12");
    // From the number field, keypad + lands in the second field, and keypad . then moves to the
    // third.
    e.Press(Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(e.Focus(), static_cast<QWidget*>(d->m_editField2));
    QTest::keyClick(e.Focus(), Qt::Key_Period, Qt::KeypadModifier);
    QCOMPARE(e.Focus(), static_cast<QWidget*>(d->m_editField3));
    // Function keys still choose.
    e.Press(Qt::Key_F3);
    QCOMPARE(d->CurrentFormat(), 2);

    // Format 2 asks before a two-digit tod.
    e.Ini("heng", "heng", 1);
    // The dialog is reopened with heng=1; haswarn is still on and F3 is format 2.
    d = e.Open();
    QCOMPARE(d->m_bHengOff, 1);
    e.Press(Qt::Key_F3);
    e.Type("12");
    e.Press(Qt::Key_Return);
    e.Type("100");
    e.Press(Qt::Key_Return);
    e.Type("20");
    // After No nothing is stored. The same line typed again and answered Yes stores 100 upper and
    // 20 tod.
    messages.Answer(IDNO);
    e.Press(Qt::Key_Return);
    QCOMPARE(messages.Count(), 1);
    QVERIFY(messages.Saw("คุณต้องการทำสองตัวโต๊ดหรือเปล่า"));
    QCOMPARE(e.Rows(), QString());
    e.Type("12");
    e.Press(Qt::Key_Return);
    e.Type("100");
    e.Press(Qt::Key_Return);
    e.Type("20");
    messages.Answer(IDYES);
    e.Press(Qt::Key_Return);
    QCOMPARE(e.Rows(), QStringLiteral("12:100/0/20@0"));
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

void TestTrans::settingsAtClose()
{
    Entry e(TestDb::Sqlite);
    // Ooo picks the customer by number when the dialog opens, so 2 shows customer 2.
    e.Ini("option", "ooo", 2);
    e.Open();
    QCOMPARE(e.dlg->m_cboCustomer->currentText(), QStringLiteral("2 => สมหญิง"));
    e.dlg->m_chkRemember->setChecked(true);
    e.dlg->m_cboCustomer->setCurrentIndex(2);
    // After Escape, with Remember ticked and index 2 (customer 12) chosen, Remember reads 1,
    // lastcust 2 and ooo still 2.
    e.Press(Qt::Key_Escape);
    QCOMPARE(theApp.ReadIniInt("Option", "Remember", 0), 1);
    QCOMPARE(theApp.ReadIniInt("Option", "lastcust", 0), 2);
    QCOMPARE(theApp.ReadIniInt("option", "ooo", 0), 2);
    e.Open();
    e.dlg->m_cboCustomer->setCurrentIndex(2);
    // Closing the window with index 2 chosen writes ooo as 12, the customer number at that index.
    e.dlg->close();
    QCOMPARE(theApp.ReadIniInt("option", "ooo", 0), 12);
}

// A three-digit tod taken as straight bets needs both three-digit rates of
// the customer: without one the line is refused, naming the rate, and
// nothing is stored (not six lines of an amount nobody typed).
void TestTrans::todExpansionWithoutRates_data()
{
    // Thu and tht are customer 7's rates in slots 0 and 2. named is the part of the message that
    // names what is missing: both rates, only the tod rate or only the upper rate.
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("thu");
    QTest::addColumn<int>("tht");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("named");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        QTest::addRow("%s/no rates, format 0", e)
            << engine << 0 << 0 << 0 << QStringList{"100", "50", "0"} << QStringLiteral("สามตัวบน และ สามตัวโต๊ด");
        QTest::addRow("%s/no tod rate, format 0", e)
            << engine << 500 << 0 << 0 << QStringList{"100", "50", "0"} << QStringLiteral("สามตัวโต๊ด");
        QTest::addRow("%s/no upper rate, format 6", e)
            << engine << 0 << 100 << 6 << QStringList{"50"} << QStringLiteral("สามตัวบน");
    }
}

void TestTrans::todExpansionWithoutRates()
{
    QFETCH(int, engine);
    QFETCH(int, thu);
    QFETCH(int, tht);
    QFETCH(int, format);
    QFETCH(QStringList, amounts);
    QFETCH(QString, named);
    Entry e(engine);
    PartyRates rates;
    rates.pay[0] = thu;
    rates.pay[2] = tht;
    // Customer 7 is named through ooo, so the dialog opens on it.
    e.f->Customer(7, QStringLiteral("ไม่มีอัตรา"), rates);
    e.Ini("option", "ooo", 7);
    e.Ini("option", "exptod", 1);
    e.Ini("option", "F1", format);
    e.Open();
    MessageScript messages;
    QCOMPARE(e.dlg->m_cboCustomer->currentText(), QStringLiteral("7 => ไม่มีอัตรา"));
    e.Press(Qt::Key_F1);
    e.Line("123", amounts);
    QCOMPARE(messages.Count(), 1);
    // The message is matched from its opening text through the named rates to the word after them,
    // so the right rates must be named.
    QVERIFY2(messages.Saw(QStringLiteral("ยังไม่ได้กำหนดอัตราจ่าย") + named + QStringLiteral(" จึง")),
             qPrintable(messages.Texts()));
    QCOMPARE(e.Rows(), QString());
    QCOMPARE(e.dlg->m_list->rowCount(), 0);
    QCOMPARE(e.db->Scalar("select count(*) from sumtran").toInt(), 0);
    // The first customer, chosen when none is remembered, has its rates.
    e.Ini("option", "ooo", 99);
    // Ooo=99 names no customer, so the first, customer 1 with both rates, is chosen.
    e.Open();
    messages.Clear();
    QCOMPARE(e.dlg->m_cboCustomer->currentIndex(), 0);
    QCOMPARE(e.dlg->m_dTodRatio, 0.2);
}

// Without a customer no line is stored, by any way of entering it.
void TestTrans::noCustomerNoLine_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("how");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const char* how : {"enter", "star", "F9", "spread list"})
            QTest::addRow("%s/%s", engine == TestDb::Sqlite ? "sqlite" : "firebird", how)
                << engine << QString::fromLatin1(how);
}

void TestTrans::noCustomerNoLine()
{
    QFETCH(int, engine);
    QFETCH(QString, how);
    // No customers are created, so the customer box is empty.
    Entry e(engine, false);
    e.Ini("option", "F1", 4);
    e.Open();
    MessageScript messages;
    QCOMPARE(e.dlg->m_cboCustomer->count(), 0);
    e.Press(Qt::Key_F1);
    if (how == QLatin1String("enter")) {
        e.Line("123", {"10"});
    } else if (how == QLatin1String("spread list")) {
        e.SpreadList("123", "10");
    } else {
        e.Type(how == QLatin1String("F9") ? "5" : "123");
        e.dlg->m_editField1->setText("10");
        e.dlg->m_editDigit->setFocus();
        e.Press(how == QLatin1String("F9") ? Qt::Key_F9 : Qt::Key_Asterisk);
    }
    QVERIFY2(messages.Count() > 0, "no message");
    // Each message shown, however many the route raises, must be the same no-customer text.
    for (const MessageRequest& m : messages.Shown())
        QCOMPARE(m.text, QStringLiteral("ยังไม่มียี่ปั๊วในระบบ กรุณาเพิ่มยี่ปั๊วก่อนบันทึกรายการซื้อ"));
    QCOMPARE(e.db->Scalar("select count(*) from trans").toInt(), 0);
    QCOMPARE(e.db->Scalar("select count(*) from sumtran").toInt(), 0);
    QCOMPARE(e.dlg->m_list->rowCount(), 0);
}

// A line whose format is not offered forces it for its edit only: after
// the save, or once the operator leaves the line, the next line is
// entered in the operator's format again.
void TestTrans::editFormatGivenUp_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("end");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const char* end : {"saved", "other customer", "line removed"})
            QTest::addRow("%s/%s", engine == TestDb::Sqlite ? "sqlite" : "firebird", end)
                << engine << QString::fromLatin1(end);
}

void TestTrans::editFormatGivenUp()
{
    QFETCH(int, engine);
    QFETCH(QString, end);
    Entry e(engine);
    e.f->Bet(1, 1, "45", 0, 50, 0).Bet(1, 1, "67", 0, 30, 0);
    // Formats 1 to 14 are turned off, leaving only format 0; ooo=1 picks customer 1.
    for (int i = 1; i < 15; ++i)
        e.Ini("option", QStringLiteral("FMT%1").arg(i), 0);  // format 0 only
    e.Ini("option", "ooo", 1);
    e.Open();
    MessageScript messages;
    QCOMPARE(e.dlg->CurrentFormat(), 0);
    e.LoadLine(0);
    // The loaded 45 has only a lower amount, which forces format 5 even though it is not offered;
    // its one field shows 50.
    QCOMPARE(e.dlg->CurrentFormat(), 5);  // lower only
    QCOMPARE(e.dlg->m_editField1->text(), QStringLiteral("50"));
    if (end == QLatin1String("saved")) {
        e.Press(Qt::Key_Return);
        e.Type("60");
        e.Press(Qt::Key_Return);
        QCOMPARE(e.Rows(), QStringLiteral("45:0/60/0@0;67:0/30/0@0"));
    } else if (end == QLatin1String("other customer")) {
        // Choosing customer 2 with "/" leaves the loaded line.
        e.Type("/");
        e.Type("2");
        QCOMPARE(e.dlg->m_cboCustomer->currentText(), QStringLiteral("2 => สมหญิง"));
        e.Press(Qt::Key_Return);
    } else {
        e.dlg->m_list->setFocus();
        e.dlg->m_list->selectRow(0);
        e.Press(Qt::Key_Delete);
        QCOMPARE(e.Rows(), QStringLiteral("67:0/30/0@0"));
        e.dlg->m_editDigit->setFocus();
    }
    // All three endings give up format 5 and the edit.
    QCOMPARE(e.dlg->CurrentFormat(), 0);
    QCOMPARE(e.dlg->m_bEditing, 0);
    // The next line: upper, tod, lower as format 0 takes them.
    e.dlg->m_editDigit->clear();
    // Format 0 takes upper, tod, lower, so 100, 20 and 10 are stored as 100/10/20.
    e.Line("123", {"100", "20", "10"});
    QVERIFY2(e.Rows().contains(QStringLiteral("123:100/10/20@0")), qPrintable(e.Rows()));
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

// The loaded line is rewritten by its key: losing the list's selection, or
// selecting another line, before the save changes nothing of that.
void TestTrans::editKeptByKey_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("selectAfter");  // -1: none
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        QTest::addRow("%s/selection lost", e) << engine << -1;
        QTest::addRow("%s/other line selected", e) << engine << 0;
    }
}

void TestTrans::editKeptByKey()
{
    QFETCH(int, engine);
    QFETCH(int, selectAfter);
    Entry e(engine);
    e.f->Bet(1, 1, "45", 100, 0, 0).Bet(1, 1, "67", 30, 0, 0);
    e.Ini("option", "ooo", 1);
    e.Ini("option", "F1", 4);
    e.Open();
    MessageScript messages;
    e.LoadLine(1);  // 67
    QCOMPARE(e.dlg->m_editDigit->text(), QStringLiteral("67"));
    // The selection is cleared after the load, and in one case 45 is selected; the save must still
    // rewrite 67.
    e.dlg->m_list->clearSelection();
    if (selectAfter >= 0)
        e.dlg->m_list->selectRow(selectAfter);
    e.dlg->m_editDigit->setFocus();
    e.Press(Qt::Key_Return);
    e.Type("80");
    e.Press(Qt::Key_Return);
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
    QCOMPARE(e.Rows(), QStringLiteral("45:100/0/0@0;67:80/0/0@0"));
    QCOMPARE(e.Lines(), QStringList({"45|100|-|-|1", "67|80|-|-|1"}));
    QCOMPARE(e.f->TotalsMismatch(), QString());
    // The edit is over: the next line is new.
    e.Line("89", {"5"});
    QCOMPARE(e.Rows(), QStringLiteral("45:100/0/0@0;67:80/0/0@0;89:5/0/0@0"));
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

// Every hint names the key that does what it says: pressing that key does
// it.
void TestTrans::hintsNameTheirKeys_data()
{
    // Lines is the list count after the key: 19 for F9 on 5, 6 and 3 for star on 123 and 112, and
    // 0 for 111 and for the keys that only change the format.
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("heng");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("lines");
    const QString arrows = QStringLiteral("ใช้ลูกศร ขึ้น,ลง เพื่อเปลี่ยนรูปแบบการป้อนข้อมูล");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        QTest::addRow("%s/one digit", e) << engine << false << "5"
                                         << QStringLiteral("กดปุ่ม F9 เพื่อกลับตัวเลขเป็นสองตัว จำนวน 19 ชุด") << int(Qt::Key_F9)
                                         << 19;
        QTest::addRow("%s/three different digits", e)
            << engine << false << "123" << QStringLiteral("กดปุ่ม * เพื่อกลับตัวเลขเป็น 6 ชุด") << int(Qt::Key_Asterisk) << 6;
        QTest::addRow("%s/a doubled digit", e)
            << engine << false << "112" << QStringLiteral("กดปุ่ม * เพื่อกลับตัวเลขเป็น 3 ชุด") << int(Qt::Key_Asterisk) << 3;
        QTest::addRow("%s/three equal digits", e) << engine << false << "111" << arrows << int(Qt::Key_Asterisk) << 0;
        QTest::addRow("%s/two digits", e) << engine << false << "12" << arrows << int(Qt::Key_Down) << 0;
        QTest::addRow("%s/heng style", e)
            << engine << true << "12" << QStringLiteral("ใช้ปุ่ม F1 ถึง F8 เพื่อเปลี่ยนรูปแบบการป้อนข้อมูล") << int(Qt::Key_F2)
            << 0;
    }
}

void TestTrans::hintsNameTheirKeys()
{
    QFETCH(int, engine);
    QFETCH(bool, heng);
    QFETCH(QString, number);
    QFETCH(QString, hint);
    QFETCH(int, key);
    QFETCH(int, lines);
    Entry e(engine);
    // When heng is true, heng=0 is written, the style whose hint names F1 to F8 from the start;
    // otherwise 1 is written, the arrows style.
    e.Ini("heng", "heng", heng ? 0 : 1);
    e.Ini("option", "F1", 4);
    e.Ini("option", "F2", 5);
    e.Open();
    MessageScript messages;
    if (heng)
        QCOMPARE(e.dlg->m_stHint->text(), hint);  // from the start
    e.Press(Qt::Key_F1);
    e.Type(number);
    QCOMPARE(e.dlg->m_stHint->text(), hint);
    // The first field gets 10, so a series key has an amount to store.
    e.dlg->m_editField1->setText("10");
    e.dlg->m_editDigit->setFocus();
    e.Press(key);
    QCOMPARE(e.dlg->m_list->rowCount(), lines);
    // Down moves from format 4 to the next offered format, 5.
    if (key == Qt::Key_Down)
        QCOMPARE(e.dlg->CurrentFormat(), 5);  // the next format after 4
    if (key == Qt::Key_F2)
        QCOMPARE(e.dlg->CurrentFormat(), 5);
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
}

// The slip total equals the listed lines after every commit, edit,
// series, spread list and removal, not only when the slip loads.
void TestTrans::slipTotalFollowsLines()
{
    QFETCH(int, engine);
    Entry e(engine);
    // Customer 1's stored 45 has 700 upper and a tod of 0.50, so the slip starts at 700.50.
    e.f->Bet(1, 1, "45", 700, 0, 0.5);
    e.Ini("option", "ooo", 1);
    e.Ini("option", "F1", 2);
    e.Open();
    MessageScript messages;
    QCOMPARE(e.SlipTotal(), QStringLiteral("700.50"));  // the satang of the stored tod
    e.Press(Qt::Key_F1);
    e.Line("21", {"100", "50"});
    QCOMPARE(e.SlipTotal(), QStringLiteral("850.50"));
    e.Line("123", {"1000", "0"});
    QCOMPARE(e.SlipTotal(), QStringLiteral("1,850.50"));
    // 21 edited to 150 upper.
    e.LoadLine(1);
    // Row 1 loads 21; raising its upper from 100 to 150 adds 50, giving 1,900.50.
    e.Press(Qt::Key_Return);
    e.Type("150");
    e.Press(Qt::Key_Return);
    e.Press(Qt::Key_Return);
    QCOMPARE(e.SlipTotal(), QStringLiteral("1,900.50"));
    // "*" on 12 with 10: two lines of 10.
    e.Type("12");
    // With 10 upper on 12, star stores 12 and 21, adding 20 for 1,920.50.
    e.dlg->m_editField1->setText("10");
    e.dlg->m_editField2->setText("0");
    e.dlg->m_editDigit->setFocus();
    e.Press(Qt::Key_Asterisk);
    QCOMPARE(e.SlipTotal(), QStringLiteral("1,920.50"));
    // Six arrangements of 123 at 5 each add 30, giving 1,950.50.
    e.SpreadList("123", "5");
    QCOMPARE(e.SlipTotal(), QStringLiteral("1,950.50"));
    // The line of 1000 removed.
    const int row = e.Lines().indexOf(QStringLiteral("123|1000|-|-|1"));
    // The 1,000 line must be listed before it can be removed; removing it leaves 950.50.
    QVERIFY(row >= 0);
    e.dlg->m_list->setFocus();
    e.dlg->m_list->selectRow(row);
    e.Press(Qt::Key_Delete);
    QCOMPARE(e.SlipTotal(), QStringLiteral("950.50"));
    // And it is what the slip shows when it loads again.
    e.dlg->OnReload();
    QCOMPARE(e.SlipTotal(), QStringLiteral("950.50"));
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

// Every total of the dialog shows its whole number at the default size,
// with 9,999,999.99 in each kind and the slip.
void TestTrans::totalsShowWhole()
{
    Entry e(TestDb::Sqlite);
    const double big = 9999999.99;
    // Ten amounts of 9,999,999.99 are stored: two on 1, three on 12, three on 123, one on 1234 and
    // one on 12345. 10 × 9,999,999.99 = 99,999,999.90.
    e.f->Bet(1, 1, "1", big, big, 0).Bet(1, 1, "12", big, big, big).Bet(1, 1, "123", big, big, big);
    e.f->Bet(1, 1, "1234", big, 0, 0).Bet(1, 1, "12345", big, 0, 0);
    e.Ini("option", "ooo", 1);
    e.Open();
    MessageScript messages;
    e.dlg->m_chkRefresh->setChecked(true);
    CTrans::RefreshTotals(e.dlg.get());
    // Processing events lets the labels take the refreshed text before they are read.
    QApplication::processEvents();
    // Each sum to the satang, the grand total too.
    for (int id : {1120, 1122, 1124, 1125, 1126, 1127, 1128, 1131, 1129, 1130})
        QCOMPARE(e.dlg->findChild<QLabel*>(QString::number(id))->text(), QStringLiteral("9,999,999.99"));
    // The grand total and the slip total both read the ten amounts added to the satang.
    QCOMPARE(e.dlg->findChild<QLabel*>(QString::number(CTrans::IDC_GRAND_TOTAL))->text(),
             QStringLiteral("99,999,999.90"));
    QCOMPARE(e.SlipTotal(), QStringLiteral("99,999,999.90"));
    // The saved image's path goes into a later failure text, so a cut total can be looked at.
    const QString image = SaveWindowImage(e.dlg.get(), QStringLiteral("bet-entry-large-totals"));
    // Drawn whole, and not so small that it cannot be read: with its satang
    // a total is never drawn smaller than the dialog's own text.
    const int readable = QFontInfo(e.dlg->font()).pixelSize();
    // Each total's fitted font must be at least the dialog's own pixel size, so fitting the satang
    // in never shrinks it below readable text.
    for (CColorStatic* total : e.dlg->m_stTotals)
        QVERIFY2(total->FittedFont().pixelSize() >= readable,
                 qPrintable(QStringLiteral("%1: %2 px").arg(total->objectName()).arg(total->FittedFont().pixelSize())));
    // CutTexts lists any label whose text is drawn cut off; there must be none.
    QVERIFY2(CutTexts(e.dlg.get()).isEmpty(), qPrintable(CutTexts(e.dlg.get()).join('\n') + "\n" + image));
    // The satang of 9,999,999.99 too, in every static and the slip total.
    for (int id : {1119, 1120, 1121, 1122, 1124, 1125, 1126, 1127, 1128, 1129, 1130, 1131})
        SetDlgItemMoney(e.dlg.get(), id, big);
    // SetDlgItemMoney put 9,999,999.99 into every total and into the slip total, so each is also
    // drawn at its widest value, not only the sums.
    QCOMPARE(e.SlipTotal(), QStringLiteral("9,999,999.99"));
    SaveWindowImage(e.dlg.get(), QStringLiteral("bet-entry-9999999.99"));
    QVERIFY2(CutTexts(e.dlg.get()).isEmpty(), qPrintable(CutTexts(e.dlg.get()).join('\n')));
    QCOMPARE(messages.Count(), 0);
}

namespace {
// Text put into a field through its context menu's Paste, the field's text
// selected first, as the operator does it with the mouse.
bool MenuPaste(QLineEdit* field, const QString& text)
{
    // The clipboard is set first, because the menu's Paste reads it.
    QGuiApplication::clipboard()->setText(text);
    field->setFocus();
    field->selectAll();
    const QPoint at = field->rect().center();
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    // QLineEdit answers the context menu event by showing its standard menu as a popup, so once
    // the send returns that menu is the active popup.
    QApplication::sendEvent(field, &open);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction* paste = nullptr;
    // The Paste entry is found by its object name, or by its untranslated text when the name is
    // absent.
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste") || a->text().startsWith(QLatin1String("&Paste")))
            paste = a;
    // The menu is closed before the paste is triggered, so the paste runs on the field with no
    // popup open.
    menu->close();
    // False when no menu or no Paste entry was found, which fails the word that called it.
    if (!paste)
        return false;
    paste->trigger();
    return true;
}
}  // namespace

namespace {
// The rows a series stores, "sqorder number:amounts@flag" from sqorder 1:
// each number of `numbers` with each of `parts`, "amounts@flag", a part
// led by "~" stored under the number's last two digits.
QString SeriesRows(const QStringList& numbers, const QStringList& parts)
{
    QStringList rows;
    for (const QString& n : numbers)
        for (const QString& part : parts) {
            // A part that starts with '~' is stored under the number's last two digits, and
            // mid(lastTwo) drops the '~' because the bool counts as 1. Numbers 45 and 54 with
            // parts 5/0/0@0 and 5/0/0@1 give four rows, sqorder 1 to 4, two for each number.
            const bool lastTwo = part.startsWith('~');
            rows << QStringLiteral("%1 %2:%3").arg(rows.size() + 1).arg(lastTwo ? n.right(2) : n, part.mid(lastTwo));
        }
    return rows.join(';');
}

// The 24 three-digit numbers of four different digits, as "*" makes them.
QStringList TwentyFour(const QString& typed)
{
    QStringList numbers;
    // Dropping each digit in turn, from the last, leaves 123, 124, 134 and 234 for 1234; six
    // arrangements of each make 24.
    for (int p = 3; p >= 0; --p)
        numbers += SixArrangements(QString(typed).remove(p, 1));
    return numbers;
}

// The distinct three-digit numbers "*" makes of five digits.
QStringList SixtyOfFive(const QString& typed)
{
    QStringList numbers = ThreeOfFive(typed);
    // Duplicates are removed so a repeated digit does not count a number twice; five different
    // digits give 5 × 4 × 3 = 60.
    numbers.removeDuplicates();
    return numbers;
}
}  // namespace

// What is stored is what the operator typed for the line, in the slip and
// for the customer shown: no digit place the number does not have, no line
// of 0, no pasted, dropped or composed text that typing would refuse, no
// slip but a whole number the dialog names, no copy of a loaded line made
// by changing the customer or the slip.
//
// stored: "number:upper/lower/tod@flag#slip" lines of customer 1 (slip 1
// and flag 0 unless given). keys: the entry's key words (TransKeys), and:
// "Paste:t", "CtrlV:t", "Drop:t", "Ime:t" put t into the field with the
// focus by the context menu, Ctrl+V, a drop or an input method; "Slip:t"
// pastes t into the slip field, "SlipKey:c" types c there; "PgUp"; "?slip=n";
// "Auto", "Insert"; "/" as typed. "Print", "PgDn", "Reload" (the button);
// "SlipBoxKey:t" types t into the slip field with the program's own boxes;
// "DelSlipPaste:t", "DelSlipKeys:t" put t into the field of Del... and
// press Delete; "Elsewhere:set" changes the stored line from another
// connection ("Elsewhere:flag=1").
// rows: "sqorder number:upper/lower/tod@flag", then " slip n" and
// " customer n" where not 1.
void TestTrans::storesOnlyWhatWasTyped_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("editing");
    struct Case {
        QString name, ini, stored, keys, rows;
        QStringList said;
        QString fields;
        bool editing;
    };
    // Cleared is the form after a commit. The named texts are the messages the cases expect,
    // matched by fragment.
    const QString cleared = QStringLiteral("|0|0|0");
    const QString zero = QStringLiteral("จำนวนเงินเป็น 0");
    const QString refusedText = QStringLiteral("ช่องนี้รับเฉพาะตัวเลข");
    const QString slipBound = QStringLiteral("ใบที่ต้องเป็นเลขจำนวนเต็มตั้งแต่ 1 ถึง 99999");
    const QString limitAsked = QStringLiteral("ตัวเลขนี้ถูกจำกัดไว้ไม่ให้รับ");
    const QString slipsHeld = QStringLiteral("เครื่องอื่นกำลังใช้ข้อมูลของยี่ปั๊วรายนี้อยู่");
    QStringList nineteen;  // F9 on 5 with 10: the nineteen-set, each at no place
    for (const QString& n : NineteenSet(u'5'))
        nineteen << QStringLiteral("%1 %2:10/0/0@0").arg(nineteen.size() + 1).arg(n);
    // In the totals cases, 100,000 + 100,000 + 0.01 must show 200,000.01. 9,999,999 + 6,777,218 =
    // 16,777,217 = 2^24 + 1, which a 32-bit float cannot hold exactly. Six arrangements of 123 at
    // 9,999,999 make 59,999,994.
    const QList<Case> cases = {
        // Text the selection's middle-button paste puts in, and a second
        // decimal point, go through the same filter as typing; a remembered
        // amount is carried whole; the spread list stores no number the
        // house refuses; two windows of one computer number their lines
        // apart; the totals show the stored amounts to the satang.
        {"selection/1e5 into an amount", "", "", "F1 45 Enter Select:1e5 =45|0|0|0 Enter", "", {refusedText},
         "45|0|0|0", false},
        {"selection/12,345 into an amount", "", "", "F1 45 Enter Select:12,345 Enter", "", {refusedText},
         "45|0|0|0", false},
        {"selection/-50 into an amount", "", "", "F1 45 Enter Select:-50 =45|0|0|0 Enter", "", {refusedText},
         "45|0|0|0", false},
        {"selection/123456789 into the number", "", "", "F1 Select:123456789 =|0|0|0", "", {refusedText}, cleared,
         false},
        {"selection/1.2 after 3.", "", "", "F1 45 Enter 3. Select:1.2 =45|3.|0|0 Enter", "1 45:3/0/0@0",
         {refusedText}, cleared, false},
        {"point/a second one typed on the keypad is not taken",
         "",
         "",
         "F1 45 Enter Keypad:1.2.3 =45|1.23|0|0 Enter",
         "1 45:1.23/0/0@0",
         {},
         cleared,
         false},
        {"remember/a loaded 1,234,567 saved unchanged, then another number",
         "",
         "45:1234567/0/0",
         "Remember Load:45 =45|1234567|0|0 Enter Enter =|1234567|0|0 67 Enter =67|1234567|0|0 Enter",
         "1 45:1234567/0/0@0;2 67:1234567/0/0@0",
         {},
         "|1234567|0|0",
         false},
        {"spread/a number not accepted is skipped",
         "",
         "limit:123/1",
         "Spread:123/10",
         "1 132:10/0/0@0;2 213:10/0/0@0;3 231:10/0/0@0;4 312:10/0/0@0;5 321:10/0/0@0",
         {},
         cleared,
         false},
        {"spread/a number asked about and declined is skipped",
         "",
         "limit:123/0",
         "Answer:No Spread:123/10",
         "1 132:10/0/0@0;2 213:10/0/0@0;3 231:10/0/0@0;4 312:10/0/0@0;5 321:10/0/0@0",
         {limitAsked},
         cleared,
         false},
        {"spread/a number asked about and accepted is stored",
         "",
         "limit:123/0",
         "Answer:Yes Spread:123/10",
         "1 123:10/0/0@0;2 132:10/0/0@0;3 213:10/0/0@0;4 231:10/0/0@0;5 312:10/0/0@0;6 321:10/0/0@0",
         {limitAsked},
         cleared,
         false},
        {"computer/two windows of PC1, then Insert at slip 1",
         "",
         "",
         "Other: Slip:2 Enter F1 45 Enter 10 Enter Other:3:F1_67_Enter_20_Enter Slip:1 Insert ?slip=2",
         "1 45:10/0/0@0 slip 3;2 67:20/0/0@0 slip 4",
         {},
         cleared,
         false},
        {"computer/Insert while another connection holds the slips",
         "",
         "45:10/0/0#2",
         "Hold Insert ?slip=1 ?thai Release",
         "1 45:10/0/0@0 slip 2",
         {slipsHeld},
         cleared,
         false},
        {"totals/100,000 and 100,000 and 0.01",
         "",
         "12:100000/0/0 34:100000/0/0 56:0.01/0/0",
         "Totals ?total:1120=200,000.01 ?total:1119=200,000.01",
         "1 12:1e+05/0/0@0;2 34:1e+05/0/0@0;3 56:0.01/0/0@0",
         {},
         cleared,
         false},
        {"totals/9,999,999 and 6,777,218",
         "",
         "12:9999999/0/0 34:6777218/0/0",
         "Totals ?total:1120=16,777,217 ?total:1119=16,777,217",
         "1 12:9999999/0/0@0;2 34:6777218/0/0@0",
         {},
         cleared,
         false},
        {"totals/a spread of 123 at 9,999,999",
         "",
         "",
         "Spread:123/9999999 Totals ?total:1125=59,999,994 ?total:1119=59,999,994",
         "1 123:9999999/0/0@0;2 132:9999999/0/0@0;3 213:9999999/0/0@0;4 231:9999999/0/0@0;5 312:9999999/0/0@0;"
         "6 321:9999999/0/0@0",
         {},
         cleared,
         false},
        // A digit place belongs to the one-digit number it is shown with
        // (and to the head of three digits while FMT10 offers it).
        {"place/manual: one digit at the hundreds, then two digits",
         "",
         "",
         "F1 5 F1 Place:3 Enter 20 Enter 45 ?noplace Enter 10 Enter",
         "1 5:20/0/0@3;2 45:10/0/0@0",
         {},
         cleared,
         false},
        {"place/by length: one digit at the hundreds, then two digits",
         "hasauto=1 one=4 two=4 three=4",
         "",
         "5 Enter ?place=0 Place:3 20 Enter 45 Enter ?noplace 10 Enter",
         "1 5:20/0/0@3;2 45:10/0/0@0",
         {},
         cleared,
         false},
        {"place/keypad: one digit at the hundreds, then two digits",
         "heng=0",
         "",
         "5 F1 ?place=0 Place:3 Enter 20 Enter 45 Enter 10 Enter",
         "1 5:20/0/0@3;2 45:10/0/0@0",
         {},
         cleared,
         false},
        {"place/a head of three digits, then two and four digits",
         "FMT10=1",
         "",
         "123 F1 ?place=0 Place:1 Enter 10 Enter 45 Enter 10 Enter 4321 Enter 5 Enter",
         "1 123:10/0/0@1;2 45:10/0/0@0;3 1234:5/0/0@0",
         {},
         cleared,
         false},
        {"place/a loaded 5 at the hundreds corrected to 45",
         "",
         "5:10/0/0@3",
         "Load:5 ?place=3 45 ?noplace Enter Enter",
         "1 45:10/0/0@0",
         {},
         cleared,
         false},
        {"place/F9 on one digit at the hundreds",
         "",
         "",
         "F1 5 F1 Place:3 Enter 10 F9",
         nineteen.join(';'),
         {},
         cleared,
         false},
        // No line of 0: the amounts as stored, to the satang, decide.
        {"zero/a loaded 10 changed to 0.001 stays 10",
         "",
         "45:10/0/0",
         "Load:45 Enter 0.001 Enter",
         "1 45:10/0/0@0",
         {zero},
         "45|0.001|0|0",
         true},
        {"zero/a new line of 0.004", "", "", "F1 45 Enter 0.004 Enter", "", {zero}, "45|0.004|0|0", false},
        {"zero/123 * before any amount", "", "", "F1 123 *", "", {zero}, "123|0|0|0", false},
        {"zero/12 * before any amount", "", "", "F1 12 *", "", {zero}, "12|0|0|0", false},
        {"zero/12345 * before any amount", "", "", "F1 12345 *", "", {zero}, "12345|0|0|0", false},
        {"zero/ลวด of 0.01", "", "", "F6 123 Enter 0.01 Enter", "", {zero}, "123|0.01|0|0", false},
        {"zero/* on two digits: the upper below a baht is not stored, the tod is",
         "FMT2=1",
         "",
         "F2 12 Enter 0.4 Enter 5 *",
         "1 21:5/0/0@0",
         {zero},
         cleared,
         false},
        {"zero/tod expansion of a tod below a satang",
         "exptod=1",
         "",
         "F3 123 Enter 0.001 Enter",
         "",
         {zero},
         "123|0.001|0|0",
         false},
        {"zero/the spread list without amounts", "", "", "Spread:123/0", "", {zero}, cleared, false},
        // Text typing would refuse gets into no field, by any way.
        {"text/-50 pasted by the menu", "", "", "F1 45 Enter Paste:-50 Enter", "", {refusedText}, "45|0|0|0", false},
        {"text/12,345 pasted by the menu", "", "", "F1 45 Enter Paste:12,345 Enter", "", {refusedText}, "45|0|0|0",
         false},
        {"text/inf pasted by the menu", "", "", "F1 45 Enter Paste:inf Enter", "", {refusedText}, "45|0|0|0", false},
        {"text/nan pasted by the menu", "", "", "F1 45 Enter Paste:nan Enter", "", {refusedText}, "45|0|0|0", false},
        {"text/seven digits pasted into a field of six", "", "", "F1 45 Enter Paste:1234567 Enter", "", {refusedText},
         "45|0|0|0", false},
        {"text/1e5 dropped", "", "", "F1 45 Enter Drop:1e5 Enter", "", {refusedText}, "45|0|0|0", false},
        {"text/-50 by Ctrl+V", "", "", "F1 45 Enter CtrlV:-50 Enter", "", {refusedText}, "45|0|0|0", false},
        {"text/50 by Ctrl+V is stored", "", "", "F1 45 Enter CtrlV:50 Enter", "1 45:50/0/0@0", {}, cleared, false},
        {"text/1e5 from an input method", "", "", "F1 45 Enter Ime:1e5 Enter", "", {refusedText}, "45|0|0|0", false},
        {"text/12a pasted into the number", "", "", "F1 Paste:12a", "", {refusedText}, cleared, false},
        // The slip used is the slip shown, a whole number up to the bound.
        {"slip/99999999999 pasted",
         "",
         "",
         "Slip:99999999999 ?slip=1 Enter F1 45 Enter 10 Enter",
         "1 45:10/0/0@0",
         {slipBound},
         cleared,
         false},
        {"slip/abc pasted", "", "", "Slip:abc ?slip=1 Enter F1 45 Enter 10 Enter", "1 45:10/0/0@0", {slipBound},
         cleared, false},
        {"slip/-3 pasted", "", "", "Slip:-3 ?slip=1 Enter F1 45 Enter 10 Enter", "1 45:10/0/0@0", {slipBound},
         cleared, false},
        {"slip/a letter typed", "", "", "SlipKey:x ?slip=1 Enter F1 45 Enter 10 Enter", "1 45:10/0/0@0", {slipBound},
         cleared, false},
        {"slip/0 typed", "", "", "SlipKey:0 Enter ?slip=1 F1 45 Enter 10 Enter", "1 45:10/0/0@0", {}, cleared, false},
        {"slip/PgUp stops at the bound",
         "",
         "",
         "Slip:99999 PgUp ?slip=99999 Enter F1 45 Enter 10 Enter",
         "1 45:10/0/0@0 slip 99999",
         {},
         cleared,
         false},
        {"slip/Auto past the bound",
         "",
         "45:10/0/0#99999",
         "Auto ?slip=1 F1 67 Enter 10 Enter",
         "1 45:10/0/0@0 slip 99999;2 67:10/0/0@0",
         {slipBound},
         cleared,
         false},
        {"slip/Insert past the bound",
         "",
         "45:10/0/0#99999",
         "Slip:99999 Insert ?slip=99999",
         "1 45:10/0/0@0 slip 99999",
         {slipBound},
         cleared,
         false},
        {"slip/Del proposes slip 1000 whole",
         "",
         "45:10/0/0#100 67:20/0/0#1000",
         "Slip:1000 DelSlip ?slip=1000",
         "1 45:10/0/0@0 slip 100",
         {},
         cleared,
         false},
        // A loaded line left for another customer or slip is not copied.
        {"loaded/another customer chosen",
         "",
         "45:10/0/0",
         "Load:45 / 2 Enter Enter Enter",
         "1 45:10/0/0@0",
         {},
         cleared,
         false},
        {"loaded/another slip typed",
         "",
         "45:10/0/0",
         "Load:45 SlipKey:2 Enter Enter Enter",
         "1 45:10/0/0@0",
         {},
         cleared,
         false},
        // --- series, slip changes and other computers' corrections ---
        // Every number of a series gets the amounts as typed, divided once
        // by the format.
        {"series/halve: 12 * stores 21 as 12",
         "F7=9",
         "",
         "F7 12 Enter 10 *",
         "1 12:5/5/0@0;2 21:5/5/0@0",
         {},
         cleared,
         false},
        {"series/halve: F9 on 5",
         "F7=9",
         "",
         "F7 5 Enter 10 F9",
         SeriesRows(NineteenSet(u'5'), {"5/5/0@0"}),
         {},
         cleared,
         false},
        {"series/head and tail: 45 by the Print key",
         "F7=10",
         "",
         "F7 45 Enter 10 Print",
         SeriesRows({"45", "54"}, {"5/0/0@0", "5/0/0@1"}),
         {},
         cleared,
         false},
        {"series/halve: 1234 *",
         "F7=9",
         "",
         "F7 1234 Enter 10 *",
         SeriesRows(TwentyFour("1234"), {"5/5/0@0"}),
         {},
         cleared,
         false},
        {"series/ลวด: 12345 *",
         "",
         "",
         "F6 12345 Enter 10 *",
         SeriesRows(SixtyOfFive("12345"), {"2/2/0@0", "2/0/0@1", "~2/2/0@0"}),
         {},
         "|10|0|0",
         false},
        // A loaded line is given up, its fields cleared, by every change
        // of the slip.
        {"loaded/Auto", "", "45:10/0/0", "Load:45 Auto ?slip=2 Enter Enter Enter", "1 45:10/0/0@0", {}, cleared,
         false},
        {"loaded/Insert", "", "45:10/0/0", "Load:45 Insert ?slip=2 Enter Enter Enter", "1 45:10/0/0@0", {}, cleared,
         false},
        {"loaded/PgUp, then the reload button",
         "",
         "45:10/0/0",
         "Load:45 PgUp Reload ?slip=2 Enter Enter Enter",
         "1 45:10/0/0@0",
         {},
         cleared,
         false},
        {"loaded/PgDn, then the reload button",
         "",
         "45:10/0/0#2",
         "Slip:2 Load:45 PgDn Reload ?slip=1 Enter Enter Enter",
         "1 45:10/0/0@0 slip 2",
         {},
         cleared,
         false},
        {"loaded/moved to another slip elsewhere, then the reload button",
         "",
         "45:10/0/0#2",
         "Slip:2 Load:45 Elsewhere:poyno=3 Reload ?slip=2 Enter Enter Enter",
         "1 45:10/0/0@0 slip 3",
         {},
         cleared,
         false},
        // The slip typed is the slip used: leading zeros are taken, and a
        // refused key leaves the slip selected for the next digit.
        {"slip/05 typed", "", "", "SlipKey:05 Enter ?slip=5 F1 45 Enter 10 Enter", "1 45:10/0/0@0 slip 5", {},
         cleared, false},
        {"slip/007 typed", "", "", "SlipKey:007 Enter ?slip=7 F1 45 Enter 10 Enter", "1 45:10/0/0@0 slip 7", {},
         cleared, false},
        {"slip/00012 typed", "", "", "SlipKey:00012 Enter ?slip=12 F1 45 Enter 10 Enter", "1 45:10/0/0@0 slip 12",
         {}, cleared, false},
        {"slip/-3 typed", "", "", "SlipKey:-3 Enter ?slip=3 F1 45 Enter 10 Enter", "1 45:10/0/0@0 slip 3",
         {slipBound}, cleared, false},
        {"slip/a5 typed", "", "", "SlipKey:a5 Enter ?slip=5 F1 45 Enter 10 Enter", "1 45:10/0/0@0 slip 5",
         {slipBound}, cleared, false},
        {"slip/- typed against the real box, then 5",
         "",
         "",
         "SlipBoxKey:-5 Enter ?slip=5 F1 45 Enter 10 Enter",
         "1 45:10/0/0@0 slip 5",
         {slipBound},
         cleared,
         false},
        // Del... deletes only the slip its field shows, typed as typing
        // would let it.
        {"del/123456 pasted is refused whole",
         "",
         "45:10/0/0#12345 67:20/0/0#2",
         "Slip:2 DelSlipPaste:123456 ?slip=2",
         "1 45:10/0/0@0 slip 12345",
         {refusedText},
         cleared,
         false},
        {"del/a sixth digit typed is told",
         "",
         "45:10/0/0#10000 67:20/0/0#2",
         "Slip:2 DelSlipKeys:100000 ?slip=2",
         "2 67:20/0/0@0 slip 2",
         {slipBound},
         cleared,
         false},
        // A loaded line another computer changed in any part is not saved
        // over: it is loaded again as stored now.
        {"elsewhere/the place of a loaded one digit",
         "",
         "5:20/0/0@3",
         "Load:5 Elsewhere:flag=1 Enter 30 Enter",
         "1 5:20/0/0@1",
         {QStringLiteral("ขณะนี้บันทึกไว้เป็น 5 (บน 20) ตำแหน่ง 1\n")},
         "5|20|0|0",
         true},
        {"elsewhere/the head of a loaded three digits",
         "FMT10=1",
         "123:20/0/0",
         "Load:123 Elsewhere:flag=1 Enter 30 Enter",
         "1 123:20/0/0@1",
         {QStringLiteral("ขณะนี้บันทึกไว้เป็น 123 (บน 20) ตำแหน่ง 1\n")},
         "123|20|0|0",
         true},
        {"elsewhere/the slip of a loaded line",
         "",
         "45:10/0/0",
         "Load:45 Elsewhere:poyno=2 Enter 30 Enter ?slip=2",
         "1 45:10/0/0@0 slip 2",
         {QStringLiteral("ขณะนี้บันทึกไว้เป็น 45 (บน 10) ในใบที่ 2\n")},
         "45|10|0|0",
         true},
    };
    AddEngineCaseRows(cases, [](QTestData& row, const Case& c) {
        row << c.ini << c.stored << c.keys << c.rows << c.said << c.fields << c.editing;
    });
}

void TestTrans::storesOnlyWhatWasTyped()
{
    QFETCH(int, engine);
    QFETCH(QString, ini);
    QFETCH(QString, stored);
    QFETCH(QString, keys);
    QFETCH(QString, rows);
    QFETCH(QStringList, said);
    QFETCH(QString, fields);
    QFETCH(bool, editing);
    Entry e(engine);
    e.Ini("option", "ooo", 1);
    // Format 4 first, for a new line; the loaded lines bring their own.
    for (int f = 0; f < 4; ++f)
        e.Ini("option", QStringLiteral("FMT%1").arg(f), 0);
    // Formats 0 to 3 are off. F1 to 4, F2 to 2, F3 to 6 and F6 to 11 are the formats the key
    // sequences press.
    e.Ini("option", "F1", 4);
    e.Ini("option", "F2", 2);
    e.Ini("option", "F3", 6);
    e.Ini("option", "F6", 11);
    e.Settings(ini);
    // "limit:n/t" among the stored lines: number n restricted with type t.
    QStringList betLines;
    // For example, "limit:123/1 45:10/0/0" restricts 123 with kind 1 and stores a bet only on 45.
    for (const QString& line : stored.split(' ', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("limit:"))) {
            betLines << line;
            continue;
        }
        e.db->Exec(QStringLiteral("insert into numlimit(trandt,digit,ltyp,amnt) values(%1,'%2',%3,0)")
                       .arg(e.f->Date(), line.mid(6).section('/', 0, 0), line.section('/', 1)));
    }
    BetStoredLines(*e.f, betLines.join(' '));
    CTrans* d = e.Open();
    MessageScript messages;
    // The slip box is editable, and its line edit is the field that Slip and SlipKey paste or type
    // into.
    QLineEdit* slipField = d->m_cboSlip->lineEdit();
    // A second window of the same computer, opened by "Other:" and closed at the end.
    std::unique_ptr<CTrans> other;
    // Another connection's transaction on customer 1's lines.
    std::unique_ptr<Connection> holder;
    std::unique_ptr<TransactionScope> held;
    // Focused is null when the focus is not on a line edit, which fails the words that need one.
    const auto focused = [&e] { return qobject_cast<QLineEdit*>(e.Focus()); };
    // Item 0 is Auto, 1 is Del... and 2 is Insert. The zero wait and processEvents let queued slip
    // work finish before the next word.
    const auto slipAction = [d](int item) {
        d->m_cboSlip->activated(item);
        QTest::qWait(0);
        QCoreApplication::processEvents();
    };
    using Word = TransKeys::Word;
    const auto own = [&](const QString& key, QString& detail) {
        const QString arg = key.section(':', 1);
        // "Select:t" puts t where the cursor is, as the middle button
        // pastes the selection; "Keypad:t" types t on the numeric keypad;
        // "Remember" ticks the box; "Answer:Yes|No" answers the next
        // question; "Other:" opens a second window of this computer and
        // "Other:s:k_k" plays the keys k there on slip s; "Hold" keeps
        // customer 1's lines in another connection's transaction until
        // "Release"; "?thai" finds no Latin letter in the boxes shown;
        // "Totals" refreshes the totals and "?total:id=t" reads t in the
        // total of that control.
        if (key.startsWith(QLatin1String("Select:"))) {
            // Deselecting first makes the text go in at the caret instead of replacing a
            // selection.
            QLineEdit* field = focused();
            if (!field)
                return Word::Failed;
            field->deselect();
            field->insert(arg);
            QCoreApplication::processEvents();
        } else if (key.startsWith(QLatin1String("Keypad:"))) {
            for (QChar c : arg) {
                // Digits go as keypad digit keys with their text; any other character goes as the
                // keypad period.
                const Qt::Key k = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_Period;
                QTest::sendKeyEvent(QTest::Click, e.Focus(), k, QString(c), Qt::KeypadModifier);
            }
        } else if (key == QLatin1String("Remember")) {
            d->m_chkRemember->click();
            // If the click leaves the box unticked, the word fails.
            if (!d->m_chkRemember->isChecked())
                return Word::Failed;
            d->m_editDigit->setFocus();
        } else if (key.startsWith(QLatin1String("Answer:"))) {
            messages.Answer(arg == QLatin1String("Yes") ? IDYES : IDNO);
        } else if (key.startsWith(QLatin1String("Other:"))) {
            // The second window is opened once and reused by later Other words.
            if (!other)
                OpenTransDialog(other);
            if (!arg.isEmpty()) {
                other->activateWindow();
                if (!QTest::qWaitForWindowActive(other.get()))
                    return Word::Failed;
                // The slip is pasted into the other window's slip field and confirmed with Return
                // before its keys run; their failure text becomes detail.
                if (!MenuPaste(other->m_cboSlip->lineEdit(), arg.section(':', 0, 0)))
                    return Word::Failed;
                PressKey(other.get(), Qt::Key_Return);
                // An underscore stands for a space inside the word, so "F1_67_Enter" plays as "F1
                // 67 Enter".
                detail = TransKeys(*other).Play(arg.section(':', 1).replace('_', ' '));
            }
            // The first window is made active again and its number field focused, so the next
            // words reach it.
            d->activateWindow();
            if (!detail.isEmpty() || !QTest::qWaitForWindowActive(d))
                return Word::Failed;
            d->m_editDigit->setFocus();
        } else if (key == QLatin1String("Hold")) {
            holder = std::make_unique<Connection>();
            holder->Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
            // The update changes nothing but runs inside the held transaction, so customer 1's
            // rows stay locked by that connection. Release resets the scope before the connection.
            held = std::make_unique<TransactionScope>(*holder);
            holder->Execute(QStringLiteral("update trans set amnt1=amnt1 where cusno=1"));
        } else if (key == QLatin1String("Release")) {
            held.reset();
            holder.reset();
        } else if (key == QLatin1String("?thai")) {
            // Every message shown so far is checked, caption and text together, for any Latin
            // letter.
            for (const MessageRequest& m : messages.Shown())
                if ((m.caption + m.text).contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) {
                    detail = m.caption + QStringLiteral(": ") + m.text;
                    return Word::Failed;
                }
        } else if (key == QLatin1String("Totals")) {
            CTrans::RefreshTotals(d);
        } else if (key.startsWith(QLatin1String("?total:"))) {
            // The control is found by its id as object name, and its text property is read
            // whatever its class.
            detail = d->findChild<QWidget*>(key.mid(7).section('=', 0, 0))->property("text").toString();
            return detail == key.section('=', 1) ? Word::Done : Word::Failed;
        } else if (key == QLatin1String("PgUp")) {
            e.Press(Qt::Key_PageUp);
        } else if (key == QLatin1String("Auto")) {
            slipAction(0);
        } else if (key == QLatin1String("Insert")) {
            slipAction(2);
        } else if (key.startsWith(QLatin1String("?slip="))) {
            detail = d->m_cboSlip->currentText();
            return detail == key.mid(6) ? Word::Done : Word::Failed;
        } else if (key.startsWith(QLatin1String("Paste:"))) {
            // Paste needs a focused line edit and a menu that offers Paste; if either is missing,
            // the word fails.
            if (!focused() || !MenuPaste(focused(), arg))
                return Word::Failed;
        } else if (key.startsWith(QLatin1String("Slip:"))) {
            if (!MenuPaste(slipField, arg))
                return Word::Failed;
        } else if (key.startsWith(QLatin1String("SlipKey:"))) {
            // The slip text is selected, so the typed characters replace it.
            slipField->setFocus();
            slipField->selectAll();
            e.Type(arg);
        } else if (key.startsWith(QLatin1String("CtrlV:"))) {
            // Ctrl+V reads the clipboard, so the clipboard is set first and the field's text
            // selected to be replaced.
            QGuiApplication::clipboard()->setText(arg);
            if (!focused())
                return Word::Failed;
            focused()->selectAll();
            e.Press(Qt::Key_V, Qt::ControlModifier);
        } else if (key.startsWith(QLatin1String("Drop:"))) {
            QLineEdit* field = focused();
            if (!field)
                return Word::Failed;
            QMimeData mime;
            mime.setText(arg);
            // The field takes the drag as it enters, then the drop.
            QDragEnterEvent enter(field->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            QDropEvent drop(QPointF(field->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &drop);
        } else if (key.startsWith(QLatin1String("Ime:"))) {
            if (!focused())
                return Word::Failed;
            focused()->selectAll();
            // A commit string with no preedit replaces the selected text, as an input method does
            // when it finishes a word.
            QInputMethodEvent compose;
            compose.setCommitString(arg);
            QApplication::sendEvent(focused(), &compose);
        } else {
            return Word::NotOwn;
        }
        return Word::Done;
    };
    // Words of the series, the slip changes, Del... and another computer.
    const auto slipAndSeries = [&](const QString& key, QString& detail) {
        // These words are tried only when own returns NotOwn. A word that neither lambda handles
        // goes to TransKeys.
        const QString arg = key.section(':', 1);
        if (key == QLatin1String("Print")) {
            e.Press(Qt::Key_Print);
        } else if (key == QLatin1String("PgDn")) {
            e.Press(Qt::Key_PageDown);
        } else if (key == QLatin1String("Reload")) {
            QTest::mouseClick(d->m_btnReload, Qt::LeftButton);
        } else if (key.startsWith(QLatin1String("SlipBoxKey:"))) {
            // The first character against the program's own box, closed by
            // Enter, then the rest where the box left the caret.
            const MessageHandler script = SetMessageHandler({});
            // Script still records each request. The added handler builds a real box over the
            // dialog, closes it with Return once it opens and returns the button that exec gave.
            // The old handler is put back before the rest is typed.
            SetMessageHandler([&script, d](const MessageRequest& request) {
                script(request);
                WhenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
                return MessageBoxResultOf(QMessageBox::StandardButton(BuildQtMessageBox(request, d)->exec()));
            });
            slipField->setFocus();
            slipField->selectAll();
            e.Type(arg.left(1));
            SetMessageHandler(script);
            d->activateWindow();
            // The slip field can report the focus through the combo box or through its line edit;
            // either counts.
            if (!QTest::qWaitForWindowActive(d) || (e.Focus() != d->m_cboSlip && e.Focus() != slipField)) {
                detail = QStringLiteral("the slip field lost the focus");
                return Word::Failed;
            }
            e.Type(arg.mid(1));
        } else if (key.startsWith(QLatin1String("DelSlipPaste:")) || key.startsWith(QLatin1String("DelSlipKeys:"))) {
            // Del... with the slip put into its field so, then Delete.
            const bool paste = key.startsWith(QLatin1String("DelSlipPaste:"));
            // Put records whether the paste inside the modal callback succeeded, and it is checked
            // after Del... returns.
            bool put = true;
            WhenModalOpens([&put, paste, arg](QWidget* w) {
                auto* field = w->findChild<QLineEdit*>(QString::number(CDelpoy::IDC_SLIP));
                if (paste) {
                    put = MenuPaste(field, arg);
                } else {
                    field->setFocus();
                    field->selectAll();
                    QTest::keyClicks(field, arg);
                }
                // OK is clicked whatever the field holds, so the dialog itself decides what to do
                // with it.
                QTest::mouseClick(w->findChild<QAbstractButton*>(QString::number(IDOK)), Qt::LeftButton);
            });
            slipAction(1);
            if (!put)
                return Word::Failed;
        } else if (key.startsWith(QLatin1String("Elsewhere:"))) {
            // Another computer's correction of the stored line.
            e.db->Exec(QStringLiteral("update trans set %1").arg(arg));
        } else {
            return Word::NotOwn;
        }
        return Word::Done;
    };
    // Each word goes first to own, then to slipAndSeries, then to TransKeys' own words.
    const QString failed = TransKeys(*d, [&](const QString& key, QString& detail) {
                               const Word word = own(key, detail);
                               return word == Word::NotOwn ? slipAndSeries(key, detail) : word;
                           }).Play(keys);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QStringList got, shown;
    // The list is compared with the rows of the customer and slip shown at the end, which the
    // words may have changed.
    const int cusno = d->m_cboCustomer->currentData().toInt();
    for (const QVariantList& r :
         e.db->Query("select sqorder,digit,amnt1,amnt2,amnt3,flag,poyno,cusno from trans order by sqorder")) {
        got << StoredRowText(r)
                   + QStringLiteral("@%1%2%3")
                         .arg(r[5].toInt())
                         .arg(r[6].toInt() == 1 ? QString() : QStringLiteral(" slip %1").arg(r[6].toString()))
                         .arg(r[7].toInt() == 1 ? QString() : QStringLiteral(" customer %1").arg(r[7].toInt()));
        // The slip is compared as text with the slip box, so poyno 5 matches a slip shown as "5".
        if (r[7].toInt() == cusno && r[6].toString() == d->m_cboSlip->currentText())
            shown << ListedRowText(r, r[6].toString());
    }
    QCOMPARE(got.join(';'), rows);
    // The list shows what is stored for the customer and slip shown.
    QStringList lines = e.Lines();
    lines.sort();
    shown.sort();
    QCOMPARE(lines, shown);
    QVERIFY2(SaidInOrder(messages.Shown(), said), qPrintable(ShownTexts(messages.Shown())));
    QCOMPARE(ShownFields(*d), fields);
    QCOMPARE(bool(d->m_bEditing), editing);
    QCOMPARE(e.f->TotalsMismatch(), QString());
    // The second window, if one was opened, is closed here.
    other.reset();
}

// The last guard of the bookkeeping: an amount that is not a number, below
// 0 or wider than an amount field is refused before anything is written,
// from a new line and from a correction alike.
void TestTrans::bookRefusesAmountsNoFieldTakes_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("refused");
    const double inf = std::numeric_limits<double>::infinity();
    // Cases cover values that are not numbers, negatives, and amounts wider than an amount field.
    // 10,000,000 needs eight integer digits, 9,999,999.996 lies within a satang of it, and
    // 9,999,999.99 is the widest amount that must be stored.
    const struct {
        const char* name;
        double amount;
        // Stored defaults to false, so only the case marked true expects its amount to be kept;
        // refused is its negation.
        bool stored = false;
    } amounts[] = {
        {"inf", inf},
        {"-inf", -inf},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"-50", -50},
        {"-0.001", -0.001},
        {"10000000", 10000000},
        {"9999999.996", 9999999.996},
        {"9999999.99 is stored", 9999999.99, true},
    };
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (bool correction : {false, true})
            for (const auto& a : amounts)
                QTest::addRow("%s/%s/%s", engine == TestDb::Sqlite ? "sqlite" : "firebird",
                              correction ? "correction" : "new line", a.name)
                    << engine << correction << a.amount << !a.stored;
}

void TestTrans::bookRefusesAmountsNoFieldTakes()
{
    QFETCH(int, engine);
    QFETCH(bool, correction);
    QFETCH(double, amount);
    QFETCH(bool, refused);
    Entry e(engine);
    e.f->Bet(1, 1, "45", 10, 0, 0);
    const QString before = e.Rows() + QStringLiteral(" ") + e.f->TotalsMismatch();
    Connection connection;
    connection.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
    // BetBook is called directly on its own connection, without the dialog, as PC1 for the
    // application's draw.
    BetBook book(connection, theApp.m_strTrandt, QStringLiteral("PC1"));
    QString error;
    try {
        if (correction)
            book.Update({{QStringLiteral("PC1"), 1, 1, 1}, QStringLiteral("45"), {10, amount, 0}, 0});
        else
            book.Add({{QStringLiteral("PC1"), 1, 1, 2}, QStringLiteral("67"), {10, 0, amount}, 0});
    } catch (const DbError& err) {
        error = err.Description();
    }
    if (refused) {
        // The error must mention the amount. The rows and totals must equal the earlier snapshot,
        // and no sumtran row may appear for 67 or 76.
        QVERIFY2(error.contains(QStringLiteral("จำนวนเงิน")), qPrintable(error));
        QCOMPARE(e.Rows() + QStringLiteral(" ") + e.f->TotalsMismatch(), before);
        QCOMPARE(e.db->Scalar("select count(*) from sumtran where digit in ('67','76')").toInt(), 0);
    } else {
        QCOMPARE(error, QString());
        const QString stored = correction ? QStringLiteral("select amnt2 from trans where digit='45'")
                                          : QStringLiteral("select amnt3 from trans where digit='67'");
        // The stored value must equal the amount exactly, with no rounding.
        QCOMPARE(e.db->Scalar(stored).toDouble(), amount);
        QCOMPARE(e.f->TotalsMismatch(), QString());
    }
}

QTEST_MAIN(TestTrans)
#include "tst_trans.moc"
