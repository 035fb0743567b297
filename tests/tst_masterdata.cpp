/*
 * Drives the operator, customer and supplier master-data dialogs end to end under QtTest, on a
 * fresh database of each engine. It presses keys and clicks buttons as an operator would, then
 * checks what the dialog shows, which message boxes it raises and which rows end up in the tables.
 * Screen creates the database and one dialog, and opens and closes the application connection
 * around the two party dialogs. MessageScript lets the tests count and inspect message boxes and
 * queue answers to them, and Fixture seeds rows. Most cases are expanded over engine and dialog
 * rows by the _data functions, and theApp.m_nRateSet is global state that Screen resets to 1 for
 * every case.
 */
#include "app/MainFrm.h"
#include "betting/PartyRates.h"
#include "betting/ui/Cust.h"
#include "betting/ui/Supplier.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Logon.h"
#include "core/ui/Logon.h"
#include "core/OperatorStore.h"
#include "core/PasswordHash.h"
#include "core/ui/Opr.h"

#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {
// The values travel through the _data tables as plain int columns and are cast back with
// Dialog(dialog) after QFETCH.
enum Dialog { Operators, Customers, Suppliers };

// The delete question names what the dialog keeps.
QString DeleteQuestion(Dialog d)
{
    // Customers breaks out of the switch to the final return, so that return is the customer
    // question; a value outside the enum gets the same text.
    switch (d) {
    case Operators:
        return QStringLiteral("คุณต้องการลบผู้ใช้รายนี้");
    case Suppliers:
        return QStringLiteral("คุณต้องการลบเจ้ามือรายนี้");
    case Customers:
        break;
    }
    return QStringLiteral("คุณต้องการลบยี่ปั๊วรายนี้");
}

// A master-data dialog shown over a fresh database of the engine, as the
// main frame runs it: customers and suppliers on a connection opened for
// them, operators opening their own.
struct Screen {
    // Every test checks the created database with QVERIFY(s.db) before using it. Forcing
    // m_nRateSet to 1 here means a case starts on the first rate set even if an earlier case
    // stopped before restoring it.
    Screen(int engine, Dialog which) : kind(which)
    {
        db = TestDb::CreateForApp(engine);
        theApp.m_nRateSet = 1;
    }
    // Going through Close means a case that fails midway still destroys the dialog and, for
    // customers and suppliers, closes the connection Open made.
    ~Screen() { Close(); }

    MasterDataDialog* Open()
    {
        // No connection is opened for the operator dialog, whose own handling of it is what
        // modesAndButtons and operatorPasswords check by finding g_pConnection closed afterwards.
        if (kind == Operators) {
            dlg.reset(new COpr);
        } else {
            theApp.OpenConnection();
            if (kind == Customers)
                dlg.reset(new CCust);
            else
                dlg.reset(new CSupplier);
        }
        // Key clicks go to the focus widget, so the dialog has to be the active window before a
        // test starts pressing keys. A failure only warns, and the asserts that follow report what
        // actually went wrong.
        dlg->show();
        dlg->activateWindow();
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("dialog not active");
        // The Screen keeps ownership in dlg; callers get a plain pointer, cast it when they need
        // members of one dialog class, and must not delete it.
        return dlg.get();
    }

    void Close()
    {
        // A second call, or a call when Open never ran, returns at once because dlg is already
        // empty.
        if (!dlg)
            return;
        // The dialog goes first, then the connection Open made for it. The operator branch opened
        // none here, so it closes none.
        dlg.reset();
        if (kind != Operators)
            theApp.CloseConnection();
    }

    QLineEdit* Edit(int id) const
    {
        // Controls are found by object name, which is the control id written in decimal.
        // titlesLabelsAndTooltips checks the same rule for the buttons.
        auto* edit = dlg->findChild<QLineEdit*>(QString::number(id));
        // qFatal aborts the whole run rather than failing one case, so a check for a control that
        // must be absent uses findChild directly instead of Edit.
        if (!edit)
            qFatal("edit %d missing", id);
        return edit;
    }
    // The name edit has its own id in the operator dialog and a shared one in the two party
    // dialogs, so the tests can treat all three alike.
    QLineEdit* Name() const { return Edit(kind == Operators ? int(COpr::IDC_USER) : int(PartyDialog::IDC_NAME)); }
    // Buttons are looked up through the dialog itself rather than by findChild.
    QAbstractButton* Button(int id) const { return dlg->Button(id); }

    // A key as the operator presses it: to whatever has the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // When nothing inside the dialog has focus, the dialog itself gets the key, so its own
        // shortcuts still see it.
        QWidget* target = dlg->focusWidget() ? dlg->focusWidget() : dlg.get();
        QTest::keyClick(target, key, modifiers);
    }

    // Text typed character by character, Thai included.
    static void Type(QWidget* w, const QString& text)
    {
        // Each character is sent with Key_unknown and the character as the event text. The edit
        // takes it by its text alone, which is how characters without a Qt key code can be
        // entered, and unlike setText the input passes through the dialog's key handling.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Replaces an edit's text by typing.
    static void Retype(QLineEdit* edit, const QString& text)
    {
        // Selecting all and then pressing Backspace clears the old text through key events as
        // well. With an empty text Retype just leaves the edit empty, which is how tests blank a
        // field.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        Type(edit, text);
    }

    // Reads straight from the test database, bypassing the dialog, so an assertion sees what was
    // actually stored.
    QVariant Scalar(const QString& sql) { return db->Scalar(sql); }

    // Decides which dialog Open creates and whether Close has a connection to close.
    Dialog kind;
    // Owns the test database for the Screen's lifetime.
    std::unique_ptr<TestDb> db;
    // Members are destroyed in reverse order, so dlg would go before db. By then the destructor's
    // Close has already emptied it anyway.
    std::unique_ptr<MasterDataDialog> dlg;
};

// Both engines, sqlite first, as rows of a _data table.
struct EngineRow {
    // The name prefixes each row name, for example "sqlite/customers".
    const char* name;
    int engine;
};
// Sqlite is listed first, so every engine-expanded table lists its sqlite rows before its firebird
// ones.
const EngineRow kEngines[] = {{"sqlite", TestDb::Sqlite}, {"firebird", TestDb::Firebird}};

// Adds 2 engines × 3 dialogs = 6 rows, named like "firebird/operators", for cases that run on
// every dialog.
void AddEngineAndDialogRows()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    const struct {
        const char* name;
        Dialog dialog;
    } dialogs[] = {{"operators", Operators}, {"customers", Customers}, {"suppliers", Suppliers}};
    // The engine loop is the outer one, so all three sqlite rows come before the firebird rows.
    for (const EngineRow& e : kEngines)
        for (const auto& d : dialogs)
            QTest::newRow(QByteArray(e.name).append('/').append(d.name)) << e.engine << int(d.dialog);
}

// Customers and suppliers on both engines: columns engine and dialog.
void AddEngineAndPartyRows()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    // Four rows in all. The operator dialog is left out because these cases use party-only
    // behaviour.
    for (const EngineRow& e : kEngines) {
        QTest::addRow("%s/customers", e.name) << e.engine << int(Customers);
        QTest::addRow("%s/suppliers", e.name) << e.engine << int(Suppliers);
    }
}

// A customer or a supplier, as the dialog under test keeps.
void AddParty(Fixture& f, int dialog, int number, const char* name)
{
    // Any value other than Customers, Operators included, seeds a supplier.
    if (dialog == Customers)
        f.Customer(number, name);
    else
        f.Supplier(number, name);
}

QString NameColumn(Dialog d)
{
    // Returns "column from table" so that callers can prepend "select ". section(' ', 2) picks the
    // table out of it: "cusname from customer" splits into cusname, from and customer, and field 2
    // is customer. For operators the column is oprno.
    return d == Operators   ? QStringLiteral("oprno from opr")
           : d == Customers ? QStringLiteral("cusname from customer")
                            : QStringLiteral("supname from supplier");
}

// Browsing: edits off, navigation on, save and cancel off, close on.
bool ButtonsBrowsing(const Screen& s)
{
    // Each of the five record and navigation buttons must be enabled; the first one found disabled
    // ends the check with false.
    for (int id : {MasterDataDialog::IdPrevious, MasterDataDialog::IdNext, MasterDataDialog::IdNew,
                   MasterDataDialog::IdDelete, MasterDataDialog::IdEdit})
        if (!s.Button(id)->isEnabled())
            return false;
    // The name edit stands for all the edits; while browsing it must be disabled, with save and
    // cancel off and close on.
    return !s.Button(MasterDataDialog::IdSave)->isEnabled() && !s.Button(MasterDataDialog::IdCancel)->isEnabled()
           && s.Button(MasterDataDialog::IdClose)->isEnabled() && !s.Name()->isEnabled();
}

// Editing is the mirror image of browsing. It is used for both adding (mode 1) and changing (mode
// 2).
bool ButtonsEditing(const Screen& s)
{
    // Here the same five buttons must all be disabled.
    for (int id : {MasterDataDialog::IdPrevious, MasterDataDialog::IdNext, MasterDataDialog::IdNew,
                   MasterDataDialog::IdDelete, MasterDataDialog::IdEdit})
        if (s.Button(id)->isEnabled())
            return false;
    // Save, cancel and close must be on, and the name edit enabled for typing.
    return s.Button(MasterDataDialog::IdSave)->isEnabled() && s.Button(MasterDataDialog::IdCancel)->isEnabled()
           && s.Button(MasterDataDialog::IdClose)->isEnabled() && s.Name()->isEnabled();
}
}  // namespace

// Each private slot is a QtTest case; a slot named X_data fills the table whose columns QFETCH
// reads in X, and X runs once per row.
class TestMasterData : public QObject {
    Q_OBJECT
private slots:
    // Has no data function, so it runs once; it checks pure text helpers without opening a dialog.
    void partyTexts();

    void emptyTableDefaultsAndFirstParty_data() { AddEngineAndPartyRows(); }
    void emptyTableDefaultsAndFirstParty();
    void titlesLabelsAndTooltips_data();
    void titlesLabelsAndTooltips();
    void browseOrder_data() { AddEngineAndDialogRows(); }
    void browseOrder();
    void keysBeforeControls_data() { AddEngineAndDialogRows(); }
    void keysBeforeControls();
    void modesAndButtons_data() { AddEngineAndDialogRows(); }
    void modesAndButtons();
    void namesStoredAsTyped_data() { AddEngineAndDialogRows(); }
    void namesStoredAsTyped();
    void deleteLastRow_data() { AddEngineAndDialogRows(); }
    void deleteLastRow();

    void changeWritesCurrentRateSet_data() { EngineRows(); }
    void changeWritesCurrentRateSet();
    void percentAndSetPriceForms_data() { EngineRows(); }
    void percentAndSetPriceForms();
    void percentKeptAsShown_data();
    void percentKeptAsShown();
    void malformedNumberRefusedByName_data();
    void malformedNumberRefusedByName();
    void blankNameRefused_data();
    void blankNameRefused();
    void numberTakenMeanwhile_data() { AddEngineAndPartyRows(); }
    void numberTakenMeanwhile();
    void fullCommissionSaves_data() { EngineRows(); }
    void fullCommissionSaves();
    void emptyFieldRefused_data();
    void emptyFieldRefused();
    void browseWhileEditingKeepsMode_data() { EngineRows(); }
    void browseWhileEditingKeepsMode();
    void newSupplierDefaultCommissions_data() { EngineRows(); }
    void newSupplierDefaultCommissions();
    void newNumberFromMax_data() { EngineRows(); }
    void newNumberFromMax();
    void sqlTextHoldsLastUpdate_data() { EngineRows(); }
    void sqlTextHoldsLastUpdate();
    void deleteRefusedWhileRowsNameParty_data();
    void deleteRefusedWhileRowsNameParty();
    void deleteWeighsOnlyThePartysOwnPayments_data();
    void deleteWeighsOnlyThePartysOwnPayments();

    void operatorRename_data() { EngineRows(); }
    void operatorRename();
    void operatorPasswords_data() { EngineRows(); }
    void operatorPasswords();
    void operatorNameTaken_data() { EngineRows(); }
    void operatorNameTaken();

    void menuOpensDialogs_data();
    void menuOpensDialogs();
};

// Stored rates are fractions and the dialogs show percents, so the helpers convert both ways.
void TestMasterData::partyTexts()
{
    // PercentText turns a stored fraction into a percent with two decimals: 0.3 becomes 30.00 and
    // 1.0 becomes 100.00.
    QCOMPARE(PercentText(0.3f), QStringLiteral("30.00"));
    QCOMPARE(PercentText(1.0f), QStringLiteral("100.00"));
    // FractionText goes the other way on typed text and keeps four decimals: "12.35" becomes
    // 0.1235.
    QCOMPARE(FractionText(QStringLiteral("12")), QStringLiteral("0.1200"));
    QCOMPARE(FractionText(QStringLiteral("12.5")), QStringLiteral("0.1250"));
    QCOMPARE(FractionText(QStringLiteral("12.35")), QStringLiteral("0.1235"));
    // TwoDecimalsText is used for set prices such as 1.5, which are shown as they are and not
    // divided.
    QCOMPARE(TwoDecimalsText(1.5), QStringLiteral("1.50"));
    // StatementWithValues splices bound values into the ? placeholders as quoted literals and
    // doubles an embedded quote. sqlTextHoldsLastUpdate relies on this for the text it writes to
    // the file.
    QCOMPARE(StatementWithValues(QStringLiteral("Update Customer Set cusname = ?,pct11=0.30 where cusno = 3"),
                                 {QStringLiteral("O'Neil")}),
             QStringLiteral("Update Customer Set cusname = 'O''Neil',pct11=0.30 where cusno = 3"));

    // The statement keeps its shape; only the typed name is a parameter.
    PartyTexts t = DefaultPartyTexts(PartyKind::Supplier);
    // The default supplier texts have no name, so one is filled in before the statement is built.
    t[PfName] = QStringLiteral("x");
    // The arguments are the rate set and then the supplier number: the column suffixes carry set 1
    // (pct11, thu1) and the where clause carries supno = 4.
    const PartyStatement up = PartyUpdate(PartyKind::Supplier, 1, 4, t);
    QCOMPARE(up.sql, QStringLiteral("Update Supplier Set supname = ?,pct11=0.3000,pct12=0.1500,pct13=0.1500,"
                                    "pct14=0.2000,pct15=0.1500,pct16=0.1500,pct17=0.1500,pct18=0.1500,thu1=500,"
                                    "thl1=130,tht1=100,twu1=70,twl1=70,twt1=100,rnu1=3,rnl1=4 where supno = 4"));
    // Rates are inlined as literals with four decimals, while only the typed name travels as a
    // bound parameter.
    QCOMPARE(up.params, QVariantList{QStringLiteral("x")});
}

void TestMasterData::emptyTableDefaultsAndFirstParty()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    // The customer dialog has fields that the supplier dialog lacks, so several checks below
    // depend on this flag.
    const bool customer = dialog == Customers;
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    // The script is set up before Open, so any box raised while the dialog loads is counted too.
    MessageScript messages;
    s.Open();

    // The member defaults, and how many characters each edit takes (no
    // limit: the four- and five-digit fields and the set prices).
    const int none = 32767;
    // Each row holds a control id, the text expected on an empty table, its maximum length, and
    // whether only the customer dialog has it. Percents show bare defaults such as "30" here but
    // two decimals once a row is loaded.
    const struct {
        int id;
        const char* text;
        int limit;
        bool customerOnly;
    } defaults[] = {{PartyDialog::IDC_NAME, "", 50, false},      {PartyDialog::IDC_PCT_THU, "30", 6, false},
                    {PartyDialog::IDC_PCT_THL, "15", 6, false},  {PartyDialog::IDC_PCT_THT, "15", 6, false},
                    {PartyDialog::IDC_PCT_TWU, "20", 6, false},  {PartyDialog::IDC_PCT_TWL, "15", 6, false},
                    {PartyDialog::IDC_PCT_TWT, "15", 6, false},  {PartyDialog::IDC_PCT_RNU, "15", 6, false},
                    {PartyDialog::IDC_PCT_RNL, "15", 6, false},  {PartyDialog::IDC_PAY_THU, "500", 7, false},
                    {PartyDialog::IDC_PAY_THL, "130", 7, false}, {PartyDialog::IDC_PAY_THT, "100", 7, false},
                    {PartyDialog::IDC_PAY_TWU, "70", 7, false},  {PartyDialog::IDC_PAY_TWL, "70", 7, false},
                    {PartyDialog::IDC_PAY_TWT, "100", 7, false}, {PartyDialog::IDC_PAY_RNU, "3", 7, false},
                    {PartyDialog::IDC_PAY_RNL, "4", 7, false},   {PartyDialog::IDC_PCT_FOUR, "", none, true},
                    {PartyDialog::IDC_FOUR, "", none, true},     {PartyDialog::IDC_PCT_FIVE, "", none, true},
                    {PartyDialog::IDC_FIVE, "", none, true},     {PartyDialog::IDC_GTWU, "", none, true},
                    {PartyDialog::IDC_GTWL, "", none, true}};
    for (const auto& d : defaults) {
        // The supplier dialog must not contain the customer-only edits at all, not just hide them.
        if (d.customerOnly && !customer) {
            QVERIFY(!s.dlg->findChild<QLineEdit*>(QString::number(d.id)));
            continue;
        }
        QCOMPARE(s.Edit(d.id)->text(), QString::fromLatin1(d.text));
        QCOMPARE(s.Edit(d.id)->maxLength(), d.limit);
    }
    QVERIFY(ButtonsBrowsing(s));

    // Insert starts adding (mode 1) and must put the cursor in the name.
    s.Press(Qt::Key_Insert);
    QCOMPARE(s.dlg->m_nMode, 1);
    QVERIFY(ButtonsEditing(s));
    QCOMPARE(QApplication::focusWidget(), s.Name());
    s.Type(s.Name(), QStringLiteral("ร้านแรก"));
    // F2 saves. The checks after it expect no box, browsing mode again, and exactly one row with
    // number 1.
    s.Press(Qt::Key_F2);

    QCOMPARE(messages.Count(), 0);
    QCOMPARE(s.dlg->m_nMode, 0);
    QVERIFY(ButtonsBrowsing(s));
    const QString table = customer ? "customer" : "supplier";
    QCOMPARE(s.Scalar("select count(*) from " + table).toInt(), 1);
    // On an empty table the first number handed out is 1.
    QCOMPARE(s.Scalar(customer ? "select cusno from customer" : "select supno from supplier").toInt(), 1);
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), QStringLiteral("ร้านแรก"));
    // Adding writes all three rate sets with the shown values, not only the set in use.
    for (int set = 1; set <= 3; ++set) {
        // A column of the set: "pct%d1" is pct11, pct21, pct31.
        const auto value = [&](const char* column) {
            // asprintf puts the set number into the pattern: "pct%d4" with set 2 gives pct24.
            return s.Scalar("select " + QString::asprintf(column, set) + " from " + table);
        };
        // The 30 shown as a percent is stored as the fraction 0.30.
        QCOMPARE(value("pct%d1").toDouble(), 0.30);
        QCOMPARE(value("pct%d4").toDouble(), 0.20);
        QCOMPARE(value("thu%d").toInt(), 500);
        QCOMPARE(value("rnl%d").toInt(), 4);
        if (customer) {
            // The optional fields left empty store 0.
            QCOMPARE(value("four%d").toInt(), 0);
            QCOMPARE(value("gtwu%d").toDouble(), 0.0);
            QCOMPARE(value("pct%d9").toDouble(), 0.0);
        }
    }
    // Shown again as loaded.
    QCOMPARE(s.Name()->text(), QStringLiteral("ร้านแรก"));
    // After the save the row is re-read, so the percent comes back with two decimals.
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), QStringLiteral("30.00"));
    if (customer)
        QCOMPARE(s.Edit(PartyDialog::IDC_GTWU)->text(), QStringLiteral("0.00"));
}

void TestMasterData::titlesLabelsAndTooltips_data()
{
    // One row per dialog and sqlite only, since titles and labels do not depend on the engine.
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("nameLabel");
    QTest::newRow("operators") << int(Operators) << "กำหนดรหัสผู้ใช้"
                               << "ชื่อผู้ใช้";
    QTest::newRow("customers") << int(Customers) << "กำหนดข้อมูลยี่ปั๊ว"
                               << "ชื่อยี่ปั๊ว";
    QTest::newRow("suppliers") << int(Suppliers) << "กำหนดข้อมูลเจ้ามือออกตัว"
                               << "ชื่อเจ้ามือ";
}

void TestMasterData::titlesLabelsAndTooltips()
{
    QFETCH(int, dialog);
    QFETCH(QString, title);
    QFETCH(QString, nameLabel);
    Screen s(TestDb::Sqlite, Dialog(dialog));
    QVERIFY(s.db);
    MessageScript messages;
    s.Open();

    QCOMPARE(s.dlg->windowTitle(), title);
    QVERIFY(!s.dlg->windowIcon().isNull());
    // Exactly one label may name the name edit as its buddy, and its text is compared with the
    // row.
    QStringList labels;
    for (QLabel* label : s.dlg->findChildren<QLabel*>())
        if (label->buddy() == s.Name())
            labels << label->text();
    QCOMPARE(labels, QStringList{nameLabel});

    // Every tooltip starts with its key in parentheses. Cancel and close share Esc, which acts by
    // mode as modesAndButtons shows.
    const struct {
        int id;
        const char* tooltip;
    } buttons[] = {{MasterDataDialog::IdPrevious, "(PageUp) เลื่อนข้อมูลเป็นตัวก่อนหน้า"},
                   {MasterDataDialog::IdNext, "(PageDown) เลื่อนข้อมูลเป็นตัวถัดไป"},
                   {MasterDataDialog::IdNew, "(Ins) เพิ่มข้อมูลใหม่"},
                   {MasterDataDialog::IdDelete, "(Delete) ลบข้อมูล"},
                   {MasterDataDialog::IdEdit, "(Enter) แก้ไขข้อมูล"},
                   {MasterDataDialog::IdSave, "(F2) บันทึกข้อมูล"},
                   {MasterDataDialog::IdCancel, "(Esc) ยกเลิก"},
                   {MasterDataDialog::IdClose, "(Esc) ปิดหน้าจอ"}};
    for (const auto& b : buttons) {
        QAbstractButton* button = s.Button(b.id);
        QVERIFY(button);
        // The object name is the id in decimal, the same rule Screen::Edit relies on for edits.
        QCOMPARE(button->objectName(), QString::number(b.id));
        QCOMPARE(button->toolTip(), QString::fromUtf8(b.tooltip));
        QVERIFY(!button->icon().isNull());
    }
    // Showing the dialog must raise no message box.
    QCOMPARE(messages.Count(), 0);
}

void TestMasterData::browseOrder()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    const QStringList names{"a1", "a2", "a3", "a4", "a5"};
    // Five rows in order a1 to a5. Operators go in with a plain insert, the parties through the
    // Fixture with numbers 1 to 5.
    for (int i = 0; i < 5; ++i) {
        if (dialog == Operators)
            s.db->Exec(QStringLiteral("insert into opr (oprno) values ('%1')").arg(names[i]));
        else if (dialog == Customers)
            f.Customer(i + 1, names[i]);
        else
            f.Supplier(i + 1, names[i]);
    }
    MessageScript messages;
    s.Open();

    // The dialog opens on the last row.
    QCOMPARE(s.Name()->text(), QStringLiteral("a5"));
    // PageDown on the last row stays there without a message.
    s.Press(Qt::Key_PageDown);
    QCOMPARE(s.Name()->text(), QStringLiteral("a5"));
    s.Press(Qt::Key_PageUp);
    QCOMPARE(s.Name()->text(), QStringLiteral("a4"));
    // Three more PageUp presses from a4 reach a1, and one more stays on it.
    for (int i = 0; i < 3; ++i)
        s.Press(Qt::Key_PageUp);
    QCOMPARE(s.Name()->text(), QStringLiteral("a1"));
    s.Press(Qt::Key_PageUp);
    QCOMPARE(s.Name()->text(), QStringLiteral("a1"));
    // The buttons do the same.
    s.Button(MasterDataDialog::IdNext)->click();
    QCOMPARE(s.Name()->text(), QStringLiteral("a2"));
    s.Button(MasterDataDialog::IdPrevious)->click();
    QCOMPARE(s.Name()->text(), QStringLiteral("a1"));
    QCOMPARE(messages.Count(), 0);
}

void TestMasterData::keysBeforeControls()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    if (dialog == Operators)
        s.db->Exec("insert into opr (oprno) values ('first')");
    else if (dialog == Customers)
        f.Customer(1, "first");
    else
        f.Supplier(1, "first");
    MessageScript messages;
    s.Open();

    // Adding: the cursor is in the name; Delete asks instead of erasing.
    s.Press(Qt::Key_Insert);
    QCOMPARE(s.dlg->m_nMode, 1);
    s.Type(s.Name(), QStringLiteral("abc"));
    // With the cursor at the start, a Delete taken by the edit would erase the "a". The test
    // expects the delete question instead, answers No, and finds the text untouched.
    s.Name()->setCursorPosition(0);
    messages.Answer(IDNO);
    s.Press(Qt::Key_Delete);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].text, DeleteQuestion(Dialog(dialog)));
    QCOMPARE(messages.Shown()[0].caption, QStringLiteral("ยืนยันการลบข้อมูล"));
    QCOMPARE(messages.Shown()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION));
    QCOMPARE(s.Name()->text(), QStringLiteral("abc"));
    // Still one row: answering No neither deletes nor saves the record being added.
    QCOMPARE(s.Scalar("select count(*) from " + NameColumn(Dialog(dialog)).section(' ', 2)).toInt(), 1);

    // Editing: Insert inside the edit starts a new record instead.
    messages.Clear();
    // Esc while adding cancels back to browsing (mode 0).
    s.Press(Qt::Key_Escape);
    QCOMPARE(s.dlg->m_nMode, 0);
    s.Button(MasterDataDialog::IdEdit)->click();
    QCOMPARE(s.dlg->m_nMode, 2);
    QCOMPARE(QApplication::focusWidget(), s.Name());
    // Insert while changing (mode 2) starts a new, empty record (mode 1), even though the name
    // edit has the focus.
    s.Press(Qt::Key_Insert);
    QCOMPARE(s.dlg->m_nMode, 1);
    QCOMPARE(s.Name()->text(), QString());

    // Delete while editing: the customer dialog ignores it, the others ask.
    s.Press(Qt::Key_Escape);
    s.Button(MasterDataDialog::IdEdit)->click();
    s.Name()->setCursorPosition(0);
    messages.Answer(IDNO);
    // The name must read "first" in every dialog afterwards, whether a question was asked or not.
    s.Press(Qt::Key_Delete);
    QCOMPARE(messages.Count(), dialog == Customers ? 0 : 1);
    QCOMPARE(s.Name()->text(), QStringLiteral("first"));

    // F2 in the edit saves.
    s.Type(s.Name(), QStringLiteral("X"));
    s.Press(Qt::Key_F2);
    QCOMPARE(s.dlg->m_nMode, 0);
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), QStringLiteral("Xfirst"));
}

void TestMasterData::modesAndButtons()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    if (dialog == Operators)
        s.db->Exec("insert into opr (oprno) values ('one')");
    else if (dialog == Customers)
        f.Customer(1, "one");
    else
        f.Supplier(1, "one");
    MessageScript messages;
    s.Open();
    QVERIFY(ButtonsBrowsing(s));

    // Enter while browsing: edit, except in the supplier dialog.
    s.Press(Qt::Key_Return);
    if (dialog == Suppliers) {
        QCOMPARE(s.dlg->m_nMode, 0);
        s.Button(MasterDataDialog::IdEdit)->click();
    }
    QCOMPARE(s.dlg->m_nMode, 2);
    QVERIFY(ButtonsEditing(s));

    // Enter while editing moves on to the next field.
    QCOMPARE(QApplication::focusWidget(), s.Name());
    // Return while changing moves focus off the name and leaves the mode at 2.
    s.Press(Qt::Key_Return);
    QVERIFY(QApplication::focusWidget() != s.Name());
    QCOMPARE(s.dlg->m_nMode, 2);

    // Esc while editing throws the change away and browses again.
    s.Name()->setText("changed");
    s.Press(Qt::Key_Escape);
    QCOMPARE(s.dlg->m_nMode, 0);
    QVERIFY(ButtonsBrowsing(s));
    QCOMPARE(s.Name()->text(), QStringLiteral("one"));
    QVERIFY(s.dlg->isVisible());

    // F2 while browsing saves the shown record unchanged.
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), QStringLiteral("one"));

    // Esc while browsing closes.
    s.Press(Qt::Key_Escape);
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), 2);
    // The operator dialog must leave the global connection closed once it closes.
    if (dialog == Operators)
        QVERIFY(!g_pConnection->IsOpen());
}

void TestMasterData::namesStoredAsTyped()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    MessageScript messages;
    s.Open();

    // Thai letters mixed with apostrophes check that the name reaches the table exactly as typed,
    // quotes included.
    const QString name = QStringLiteral("ร้าน O'Neil's");
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), name);
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), name);
    QCOMPARE(s.Name()->text(), name);

    // And changed again, as typed.
    s.Press(Qt::Key_Return);
    if (dialog == Suppliers)
        s.Button(MasterDataDialog::IdEdit)->click();
    // end(false) moves the cursor to the end without selecting, so the quote is appended.
    s.Name()->end(false);
    s.Type(s.Name(), QStringLiteral("'"));
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    // Still one row: the change updates the record rather than inserting a second.
    QCOMPARE(s.Scalar("select count(*) from " + NameColumn(Dialog(dialog)).section(' ', 2)).toInt(), 1);
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), name + "'");
}

void TestMasterData::deleteLastRow()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    if (dialog == Operators)
        s.db->Exec("insert into opr (oprno) values ('only')");
    else if (dialog == Customers)
        f.Customer(1, "only");
    else
        f.Supplier(1, "only");
    MessageScript messages;
    s.Open();

    // No: nothing happens.
    messages.Answer(IDNO);
    s.Press(Qt::Key_Delete);
    QCOMPARE(s.Scalar("select count(*) from " + NameColumn(Dialog(dialog)).section(' ', 2)).toInt(), 1);

    messages.Clear();
    messages.Answer(IDYES);
    // The Delete button asks the same question as the key, and this time it is answered Yes.
    s.Button(MasterDataDialog::IdDelete)->click();
    QCOMPARE(s.Scalar("select count(*) from " + NameColumn(Dialog(dialog)).section(' ', 2)).toInt(), 0);
    // The re-read finds no row: a Thai note says so and how to go on,
    // never the engine's "no current record"; the fields stay.
    QCOMPARE(messages.Count(), 2);
    const MessageRequest& note = messages.Shown()[1];
    QCOMPARE(note.text, QStringLiteral("ลบข้อมูลเรียบร้อยแล้ว ไม่มีข้อมูลเหลืออยู่\nกด Insert เพื่อเพิ่มข้อมูลใหม่"));
    QCOMPARE(note.caption, AppName());
    QCOMPARE(s.Name()->text(), QStringLiteral("only"));
    QVERIFY(s.dlg->isVisible());

    // Nothing left to move to, edit or delete.
    messages.Clear();
    // With no row left, none of these keys may raise any box.
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Delete, Qt::Key_F2})
        s.Press(key);
    QCOMPARE(messages.Texts(), QString());
}

void TestMasterData::changeWritesCurrentRateSet()
{
    QFETCH(int, engine);
    Screen s(engine, Customers);
    QVERIFY(s.db);
    Fixture f(*s.db);
    f.Customer(1, "one");
    // Set 2 is made to differ from the other sets so it is clear which set the dialog shows and
    // writes.
    s.db->Exec("update customer set thu2=600, pct21=0.4 where cusno=1");
    // The rate set is chosen before Open, so the dialog loads set 2.
    theApp.m_nRateSet = 2;
    MessageScript messages;
    s.Open();

    // The dialog shows and edits set 2.
    QCOMPARE(s.Edit(PartyDialog::IDC_PAY_THU)->text(), QStringLiteral("600"));
    // The stored 0.4 is shown as 40.00.
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), QStringLiteral("40.00"));
    s.Button(MasterDataDialog::IdEdit)->click();
    Screen::Retype(s.Edit(PartyDialog::IDC_PAY_THU), "450");
    Screen::Retype(s.Edit(PartyDialog::IDC_PCT_THU), "35");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    QCOMPARE(s.Scalar("select thu2 from customer").toInt(), 450);
    // Only set 2 changes. Sets 1 and 3 keep the Fixture's values of 500 and 0.25.
    QCOMPARE(s.Scalar("select pct21 from customer").toDouble(), 0.35);
    QCOMPARE(s.Scalar("select thu1 from customer").toInt(), 500);
    QCOMPARE(s.Scalar("select thu3 from customer").toInt(), 500);
    QCOMPARE(s.Scalar("select pct11 from customer").toDouble(), 0.25);
    QCOMPARE(s.Scalar("select pct31 from customer").toDouble(), 0.25);
    // Screen's constructor also resets this, so a comparison that fails and returns early does not
    // leave set 2 for the next case.
    theApp.m_nRateSet = 1;
}

void TestMasterData::percentAndSetPriceForms()
{
    QFETCH(int, engine);
    Screen s(engine, Customers);
    QVERIFY(s.db);
    Fixture f(*s.db);
    f.Customer(1, "one");
    MessageScript messages;
    s.Open();

    // Return starts changing the customer.
    s.Press(Qt::Key_Return);
    // The typed "12" is stored as 0.12, the set price "1.5" as 1.5 unchanged, and the blanked
    // four-digit percent and payout as 0.
    Screen::Retype(s.Edit(PartyDialog::IDC_PCT_THU), "12");
    Screen::Retype(s.Edit(PartyDialog::IDC_GTWU), "1.5");
    Screen::Retype(s.Edit(PartyDialog::IDC_PCT_FOUR), "");
    Screen::Retype(s.Edit(PartyDialog::IDC_FOUR), "");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    QCOMPARE(s.Scalar("select pct11 from customer").toDouble(), 0.12);
    QCOMPARE(s.Scalar("select gtwu1 from customer").toDouble(), 1.5);
    QCOMPARE(s.Scalar("select pct19 from customer").toDouble(), 0.0);
    QCOMPARE(s.Scalar("select four1 from customer").toInt(), 0);
    // Read back, the percent and the set price get two decimals, and the blanked percent shows
    // 0.00.
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), QStringLiteral("12.00"));
    QCOMPARE(s.Edit(PartyDialog::IDC_GTWU)->text(), QStringLiteral("1.50"));
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_FOUR)->text(), QStringLiteral("0.00"));

    // A shown percent stays editable character by character, and a stray
    // key stays visible (it is refused by name on saving, never dropped).
    s.Press(Qt::Key_Return);
    QLineEdit* pct = s.Edit(PartyDialog::IDC_PCT_THL);
    pct->setFocus();
    pct->end(false);
    // From "15.00" two Backspaces leave "15.", and typing "5x" gives "15.5x": the edit neither
    // reformats nor filters while typing.
    QTest::keyClick(pct, Qt::Key_Backspace);
    QTest::keyClick(pct, Qt::Key_Backspace);
    QTest::keyClicks(pct, "5x");
    QCOMPARE(pct->text(), QStringLiteral("15.5x"));
}

void TestMasterData::percentKeptAsShown_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    // The structured binding splits each EngineRow into its name e and its engine id.
    for (const auto& [e, engine] : kEngines) {
        // Typed text, expected stored fraction and shown text: "12.5" is stored as 0.125 and shown
        // as 12.50; ".05" is stored as 0.0005 and shown as 0.05.
        QTest::addRow("%s/customer half", e) << engine << int(Customers) << "12.5" << 0.125 << "12.50";
        QTest::addRow("%s/customer two decimals", e) << engine << int(Customers) << "12.35" << 0.1235 << "12.35";
        QTest::addRow("%s/customer small", e) << engine << int(Customers) << ".05" << 0.0005 << "0.05";
        QTest::addRow("%s/supplier half", e) << engine << int(Suppliers) << "7.5" << 0.075 << "7.50";
        QTest::addRow("%s/supplier whole", e) << engine << int(Suppliers) << "100" << 1.0 << "100.00";
    }
}

// A commission is stored to the two decimals the dialog shows, and read
// back as typed.
void TestMasterData::percentKeptAsShown()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    AddParty(f, dialog, 1, "one");
    MessageScript messages;
    s.Open();

    // Changing the shown party, then adding one: both ways store it.
    s.Button(MasterDataDialog::IdEdit)->click();
    Screen::Retype(s.Edit(PartyDialog::IDC_PCT_THU), typed);
    s.Press(Qt::Key_F2);
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "two");
    Screen::Retype(s.Edit(PartyDialog::IDC_PCT_THU), typed);
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());

    // The change writes the rate set in use; the new party gets all three.
    const QString table = dialog == Customers ? "customer" : "supplier";
    // The union yields pct11 for both parties plus pct21 and pct31 for "two", which makes 2 + 1 +
    // 1 = 4 rows.
    const QList<QVariantList> rows =
        s.db->Query(QStringLiteral("select pct11 from %1 union all select pct21 from %1 where %2 = 'two' "
                                   "union all select pct31 from %1 where %2 = 'two'")
                        .arg(table, dialog == Customers ? "cusname" : "supname"));
    QCOMPARE(rows.size(), 4);
    for (const QVariantList& row : rows)
        QVERIFY2(qAbs(row[0].toDouble() - stored) < 1e-9, qPrintable(row[0].toString()));
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), shown);
    // PageUp goes back to party one and reloads it from the table, which must show the same text.
    s.Press(Qt::Key_PageUp);
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), shown);
}

void TestMasterData::malformedNumberRefusedByName_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Each expected message is a field label followed by one of these four suffixes, so every
    // row's message names the field it refuses.
    const QString decimal = QStringLiteral(" ไม่ถูกต้อง กรุณาป้อนตัวเลข ทศนิยมไม่เกิน 2 ตำแหน่ง");
    const QString whole = QStringLiteral(" ไม่ถูกต้อง กรุณาป้อนเป็นจำนวนเต็ม");
    const QString negative = QStringLiteral(" ต้องไม่ติดลบ");
    const QString percentRange = QStringLiteral(" ต้องอยู่ระหว่าง 0 ถึง 100");
    for (const auto& [e, engine] : kEngines) {
        QTest::addRow("%s/set price with two points and letters", e)
            << engine << int(Customers) << int(PartyDialog::IDC_GTWU) << "1.5.5abc"
            << "สองตัวชุดละ/บาท บน" + decimal;
        QTest::addRow("%s/set price with three decimals", e)
            << engine << int(Customers) << int(PartyDialog::IDC_GTWL) << "1.555"
            << "สองตัวชุดละ/บาท ล่าง" + decimal;
        QTest::addRow("%s/percent with three decimals", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PCT_THU) << "12.345"
            << "ค่านายหน้าสามตัว บน" + decimal;
        QTest::addRow("%s/four-digit percent with a comma", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PCT_FOUR) << "1,5"
            << "ค่านายหน้าสี่ตัว" + decimal;
        // Payouts must be whole numbers, so a decimal point alone is enough to refuse one.
        QTest::addRow("%s/customer payout with a point", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PAY_THU) << "1.5"
            << "เงินรางวัลสามตัว บน" + whole;
        QTest::addRow("%s/four-digit payout with a letter", e)
            << engine << int(Customers) << int(PartyDialog::IDC_FOUR) << "40o0"
            << "เงินรางวัลสี่ตัว" + whole;
        QTest::addRow("%s/supplier payout with a letter", e)
            << engine << int(Suppliers) << int(PartyDialog::IDC_PAY_RNL) << "4x"
            << "เงินรางวัลเลขวิ่ง ล่าง" + whole;
        QTest::addRow("%s/supplier percent with two points", e)
            << engine << int(Suppliers) << int(PartyDialog::IDC_PCT_TWU) << "2.0.5"
            << "ค่านายหน้าสองตัว บน" + decimal;
        // Negative rates would be stored and read back as 4294967291.
        QTest::addRow("%s/negative customer payout", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PAY_THU) << "-5"
            << "เงินรางวัลสามตัว บน" + negative;
        QTest::addRow("%s/negative five-digit payout", e)
            << engine << int(Customers) << int(PartyDialog::IDC_FIVE) << "-20000"
            << "เงินรางวัลห้าตัว" + negative;
        QTest::addRow("%s/negative set price", e) << engine << int(Customers) << int(PartyDialog::IDC_GTWL) << "-1.5"
                                                  << "สองตัวชุดละ/บาท ล่าง" + negative;
        // A negative percent gets the 0 to 100 range message rather than the negative one.
        QTest::addRow("%s/negative customer percent", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PCT_RNU) << "-5"
            << "ค่านายหน้าเลขวิ่ง บน" + percentRange;
        QTest::addRow("%s/negative four-digit percent", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PCT_FOUR) << "-0.5"
            << "ค่านายหน้าสี่ตัว" + percentRange;
        QTest::addRow("%s/negative supplier payout", e)
            << engine << int(Suppliers) << int(PartyDialog::IDC_PAY_RNU) << "-5"
            << "เงินรางวัลเลขวิ่ง บน" + negative;
        QTest::addRow("%s/negative supplier percent", e)
            << engine << int(Suppliers) << int(PartyDialog::IDC_PCT_THT) << "-5"
            << "ค่านายหน้าสามตัว โต๊ด" + percentRange;
    }
}

// A number typed wrong stays as typed and is refused by the name of its
// field; nothing of the record is written, and the field takes the focus.
void TestMasterData::malformedNumberRefusedByName()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    QFETCH(int, control);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    AddParty(f, dialog, 1, "one");
    MessageScript messages;
    s.Open();

    s.Button(MasterDataDialog::IdEdit)->click();
    // The name is changed as well, so the test can show that no part of the record is written when
    // one field is refused.
    Screen::Retype(s.Name(), "renamed");
    Screen::Retype(s.Edit(control), typed);
    // The edit keeps the malformed text exactly as typed.
    QCOMPARE(s.Edit(control)->text(), typed);
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].text, message);
    // The dialog stays in changing mode with the bad field focused and its text kept, and the
    // stored name is still "one".
    QCOMPARE(s.dlg->m_nMode, 2);
    QCOMPARE(QApplication::focusWidget(), s.Edit(control));
    QCOMPARE(s.Edit(control)->text(), typed);
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), QStringLiteral("one"));

    // A new party with the same slip is refused the same way.
    messages.Clear();
    // Insert from changing mode starts a new record, as keysBeforeControls shows, so the same slip
    // is tried on an insert.
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "two");
    Screen::Retype(s.Edit(control), typed);
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].text, message);
    QCOMPARE(s.dlg->m_nMode, 1);
    // One row still: the refused insert left nothing behind.
    QCOMPARE(s.Scalar("select count(*) from " + NameColumn(Dialog(dialog)).section(' ', 2)).toInt(), 1);
}

void TestMasterData::blankNameRefused_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("typed");
    for (const auto& [e, engine] : kEngines) {
        // Three spaces count as blank, just like an empty name.
        QTest::addRow("%s/customer empty", e) << engine << int(Customers) << "";
        QTest::addRow("%s/customer blanks", e) << engine << int(Customers) << "   ";
        QTest::addRow("%s/supplier empty", e) << engine << int(Suppliers) << "";
        QTest::addRow("%s/supplier blanks", e) << engine << int(Suppliers) << "   ";
    }
}

// A customer or supplier without a name is refused, new or changed, as an
// operator is: nothing written, the name takes the focus.
void TestMasterData::blankNameRefused()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    QFETCH(QString, typed);
    // Each party dialog has its own prompt for a missing name.
    const QString message = dialog == Customers ? QStringLiteral("กรุณาป้อนชื่อยี่ปั๊ว") : QStringLiteral("กรุณาป้อนชื่อเจ้ามือ");
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    AddParty(f, dialog, 1, "one");
    MessageScript messages;
    s.Open();
    const QString table = NameColumn(Dialog(dialog)).section(' ', 2);

    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), typed);
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].text, message);
    QCOMPARE(s.dlg->m_nMode, 1);
    QCOMPARE(QApplication::focusWidget(), s.Name());
    QCOMPARE(s.Scalar("select count(*) from " + table).toInt(), 1);

    messages.Clear();
    // Esc leaves adding for browsing, so the Edit button can start a change of the shown party.
    s.Press(Qt::Key_Escape);
    s.Button(MasterDataDialog::IdEdit)->click();
    Screen::Retype(s.Name(), typed);
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].text, message);
    QCOMPARE(s.dlg->m_nMode, 2);
    QCOMPARE(QApplication::focusWidget(), s.Name());
    // The refused change leaves the stored name as "one".
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), QStringLiteral("one"));
}

// Another machine adds a party between our reading of the highest number
// and our insert: the operator is told in Thai to save again, nothing is
// half-written, and the next save takes a free number.
void TestMasterData::numberTakenMeanwhile()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    const bool customer = dialog == Customers;
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    AddParty(f, dialog, 1, "one");
    // The other machine's insert, made just before ours.
    const QString table = customer ? "customer" : "supplier";
    const QString no = customer ? "cusno" : "supno";
    const QString name = customer ? "cusname" : "supname";
    // The same trigger is written in each engine's own dialect. It fires before any insert whose
    // name is not "other" and first inserts "other" under the same number, so the dialog's own
    // insert collides. The name test also keeps the trigger's own insert from firing it again.
    if (engine == TestDb::Sqlite)
        s.db->Exec(QStringLiteral("create trigger other_pc before insert on %1 when new.%3 <> 'other' "
                                  "begin insert into %1 (%2,%3) values (new.%2,'other'); end")
                       .arg(table, no, name));
    else
        s.db->Exec(QStringLiteral("create trigger other_pc for %1 before insert as begin "
                                  "if (new.%3 <> 'other') then insert into %1 (%2,%3) values (new.%2,'other'); end")
                       .arg(table, no, name));
    MessageScript messages;
    s.Open();

    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "two");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    // The highest number read was 1, so the dialog tried 2, and the message names that number.
    QCOMPARE(messages.Shown()[0].text,
             QStringLiteral("เลขที่ 2 เพิ่งถูกใช้จากเครื่องอื่น ข้อมูลยังไม่ได้บันทึก\nกรุณากด F2 เพื่อบันทึกอีกครั้ง"));
    QCOMPARE(s.dlg->m_nMode, 1);
    QCOMPARE(s.Name()->text(), QStringLiteral("two"));
    // Still one row: the trigger's row went away with the failed insert.
    QCOMPARE(s.Scalar("select count(*) from " + table).toInt(), 1);

    // The other machine's party is really there now; saving again goes on
    // after it.
    s.db->Exec("drop trigger other_pc");
    s.db->Exec(QStringLiteral("insert into %1 (%2,%3) values (2,'other')").arg(table, no, name));
    s.Press(Qt::Key_F2);
    // No new box, and "two" is stored under 3, one above the current highest number.
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(s.dlg->m_nMode, 0);
    QCOMPARE(s.Scalar(QStringLiteral("select %1 from %2 where %3 = 'two'").arg(no, table, name)).toInt(), 3);
}

void TestMasterData::fullCommissionSaves()
{
    QFETCH(int, engine);
    Screen s(engine, Customers);
    QVERIFY(s.db);
    Fixture f(*s.db);
    // Index 0 of pct is the rate shown in IDC_PCT_THU, and 1.0 is shown as 100.00.
    PartyRates full;
    full.pct[0] = 1.0;
    f.Customer(1, "full", full);
    MessageScript messages;
    s.Open();

    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), QStringLiteral("100.00"));
    s.Press(Qt::Key_Return);
    Screen::Retype(s.Edit(PartyDialog::IDC_PAY_THU), "450");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    QCOMPARE(s.Scalar("select pct11 from customer").toDouble(), 1.0);
    QCOMPARE(s.Scalar("select thu1 from customer").toInt(), 450);

    // Above 100 % is refused, and nothing of the record is written.
    s.Press(Qt::Key_Return);
    Screen::Retype(s.Edit(PartyDialog::IDC_PAY_THU), "300");
    Screen::Retype(s.Edit(PartyDialog::IDC_PCT_THU), "100.5");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QVERIFY(messages.Saw(QStringLiteral("ค่านายหน้าสามตัว บน")));
    QCOMPARE(s.dlg->m_nMode, 2);
    QCOMPARE(s.Scalar("select thu1 from customer").toInt(), 450);
}

void TestMasterData::emptyFieldRefused_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("label");
    // Engine names are built here without kEngines, in the same order of sqlite first.
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        QTest::addRow("%s/customer payout", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PAY_THU) << "เงินรางวัลสามตัว บน";
        QTest::addRow("%s/customer percent", e)
            << engine << int(Customers) << int(PartyDialog::IDC_PCT_RNL) << "ค่านายหน้าเลขวิ่ง ล่าง";
        QTest::addRow("%s/supplier payout", e)
            << engine << int(Suppliers) << int(PartyDialog::IDC_PAY_RNL) << "เงินรางวัลเลขวิ่ง ล่าง";
        QTest::addRow("%s/supplier percent", e)
            << engine << int(Suppliers) << int(PartyDialog::IDC_PCT_TWU) << "ค่านายหน้าสองตัว บน";
    }
}

void TestMasterData::emptyFieldRefused()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    QFETCH(int, control);
    QFETCH(QString, label);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    AddParty(f, dialog, 1, "one");
    MessageScript messages;
    s.Open();

    // A change refused: nothing written, the dialog keeps the fields.
    s.Button(MasterDataDialog::IdEdit)->click();
    Screen::Retype(s.Name(), "renamed");
    Screen::Retype(s.Edit(control), "");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    // The message is a fixed Thai prefix followed by the field's label from the row.
    QCOMPARE(messages.Shown()[0].text, QStringLiteral("กรุณาป้อน") + label);
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(s.dlg->m_nMode, 2);
    QCOMPARE(s.Name()->text(), QStringLiteral("renamed"));
    QCOMPARE(QApplication::focusWidget(), s.Edit(control));
    QCOMPARE(s.Scalar("select " + NameColumn(Dialog(dialog))).toString(), QStringLiteral("one"));

    // A new record refused the same way; once filled in it is stored.
    messages.Clear();
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "two");
    Screen::Retype(s.Edit(control), "");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(s.dlg->m_nMode, 1);
    QCOMPARE(s.Scalar("select count(*) from " + NameColumn(Dialog(dialog)).section(' ', 2)).toInt(), 1);
    // Once the field is filled, the same F2 stores the record. The count stays at one box because
    // nothing was cleared since the refusal.
    Screen::Retype(s.Edit(control), "9");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(s.dlg->m_nMode, 0);
    QCOMPARE(s.Scalar("select count(*) from " + NameColumn(Dialog(dialog)).section(' ', 2)).toInt(), 2);
}

void TestMasterData::browseWhileEditingKeepsMode()
{
    QFETCH(int, engine);
    Screen s(engine, Customers);
    QVERIFY(s.db);
    Fixture f(*s.db);
    for (int i = 1; i <= 5; ++i)
        f.Customer(i, QStringLiteral("c%1").arg(i));
    MessageScript messages;
    s.Open();

    // Editing customer 5, PgUp loads customer 4 and stays editing; the
    // save writes customer 4, then shows the last.
    s.Press(Qt::Key_Return);
    s.Press(Qt::Key_PageUp);
    QCOMPARE(s.dlg->m_nMode, 2);
    QCOMPARE(s.Name()->text(), QStringLiteral("c4"));
    Screen::Retype(s.Edit(PartyDialog::IDC_PAY_TWU), "65");
    s.Press(Qt::Key_F2);
    // Customer 4 gets 65, and customer 5 keeps the Fixture's 70.
    QCOMPARE(s.Scalar("select twu1 from customer where cusno=4").toInt(), 65);
    QCOMPARE(s.Scalar("select twu1 from customer where cusno=5").toInt(), 70);
    QCOMPARE(s.Name()->text(), QStringLiteral("c5"));

    // Adding, PgDn keeps adding: the shown rates go to a new customer 6.
    s.Press(Qt::Key_PageUp);
    s.Press(Qt::Key_Insert);
    s.Press(Qt::Key_PageUp);
    QCOMPARE(s.dlg->m_nMode, 1);
    QCOMPARE(s.Name()->text(), QStringLiteral("c3"));
    Screen::Retype(s.Name(), "c6");
    // Saved as a new customer 6, leaving customer 3 untouched.
    s.Press(Qt::Key_F2);
    QCOMPARE(s.Scalar("select cusname from customer where cusno=6").toString(), QStringLiteral("c6"));
    QCOMPARE(s.Scalar("select cusname from customer where cusno=3").toString(), QStringLiteral("c3"));
    QCOMPARE(messages.Texts(), QString());
}

void TestMasterData::newSupplierDefaultCommissions()
{
    QFETCH(int, engine);
    Screen s(engine, Suppliers);
    QVERIFY(s.db);
    Fixture f(*s.db);
    PartyRates rates;
    rates.pay[0] = 450;
    rates.pct[0] = 0.4;
    // Supplier 3 has a payout of 450 and a percent of 0.4, which differ from the dialog defaults.
    f.Supplier(3, "three", rates);
    MessageScript messages;
    s.Open();

    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), QStringLiteral("40.00"));
    // Insert clears the name and puts the percents back to their bare defaults, but keeps the
    // payouts shown from supplier 3.
    s.Press(Qt::Key_Insert);
    QCOMPARE(s.Name()->text(), QString());
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_THU)->text(), QStringLiteral("30"));
    QCOMPARE(s.Edit(PartyDialog::IDC_PCT_TWL)->text(), QStringLiteral("15"));
    QCOMPARE(s.Edit(PartyDialog::IDC_PAY_THU)->text(), QStringLiteral("450"));
    s.Type(s.Name(), "four");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    // The new number is 4, one above supplier 3.
    QCOMPARE(s.Scalar("select supno from supplier where supname='four'").toInt(), 4);
    // All three sets get the default 0.30 and the carried-over payout of 450.
    for (int set = 1; set <= 3; ++set) {
        QCOMPARE(s.Scalar(QString::asprintf("select pct%d1 from supplier where supno=4", set)).toDouble(), 0.30);
        QCOMPARE(s.Scalar(QString::asprintf("select thu%d from supplier where supno=4", set)).toInt(), 450);
    }

    // A change of a payout writes the current set only.
    s.Button(MasterDataDialog::IdEdit)->click();
    Screen::Retype(s.Edit(PartyDialog::IDC_PAY_THL), "120");
    s.Press(Qt::Key_F2);
    QCOMPARE(s.Scalar("select thl1 from supplier where supno=4").toInt(), 120);
    // Set 2 keeps 100, the payout shown from supplier 3 when the record was added; only set 1 took
    // the change.
    QCOMPARE(s.Scalar("select thl2 from supplier where supno=4").toInt(), 100);
}

void TestMasterData::newNumberFromMax()
{
    QFETCH(int, engine);
    Screen s(engine, Customers);
    QVERIFY(s.db);
    Fixture f(*s.db);
    f.Customer(1, "one").Customer(2, "two");
    MessageScript messages;
    // The cast gives access to m_nMaxCusno, which holds 2 right after loading.
    CCust* cust = static_cast<CCust*>(s.Open());
    QCOMPARE(cust->m_nMaxCusno, 2);

    // A change does not use up a number.
    s.Press(Qt::Key_F2);
    // Another machine adds customer 7 meanwhile.
    f.Customer(7, "elsewhere");
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "mine");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    // Customer 7 was added behind the dialog's back, so the new number is 8: the maximum is read
    // from the table at save time, not from the 2 cached at opening.
    QCOMPARE(s.Scalar("select cusno from customer where cusname='mine'").toInt(), 8);
    QCOMPARE(cust->m_nMaxCusno, 8);
    QCOMPARE(s.Name()->text(), QStringLiteral("mine"));
    // The customer dialog is closed before the supplier Screen opens its own dialog and
    // connection.
    s.Close();

    // Suppliers alike.
    Screen sup(engine, Suppliers);
    QVERIFY(sup.db);
    Fixture g(*sup.db);
    g.Supplier(1, "one");
    sup.Open();
    g.Supplier(5, "elsewhere");
    sup.Press(Qt::Key_Insert);
    sup.Type(sup.Name(), "mine");
    sup.Press(Qt::Key_F2);
    // Supplier 5 was added after opening, so the new supplier gets 6.
    QCOMPARE(sup.Scalar("select supno from supplier where supname='mine'").toInt(), 6);
}

void TestMasterData::sqlTextHoldsLastUpdate()
{
    QFETCH(int, engine);
    Screen s(engine, Customers);
    QVERIFY(s.db);
    Fixture f(*s.db);
    f.Customer(1, "one").Customer(2, "two");
    MessageScript messages;
    s.Open();
    // The file lives in the application directory and must not exist before the first change.
    const QString path = theApp.m_strAppDir + "sql.txt";
    QVERIFY(!QFile::exists(path));

    // Adding does not write the file.
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "three");
    s.Press(Qt::Key_F2);
    QVERIFY(!QFile::exists(path));

    // PageUp moves from customer 3 to customer 2, which is renamed. After that save the dialog
    // shows the last customer again, so the next Return and payout change apply to customer 3.
    s.Press(Qt::Key_PageUp);
    s.Press(Qt::Key_Return);
    Screen::Retype(s.Name(), "O'Two");
    s.Press(Qt::Key_F2);
    s.Press(Qt::Key_Return);
    Screen::Retype(s.Edit(PartyDialog::IDC_PAY_THU), "510");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());

    // It holds customers' names and rates: no other local account reads it.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Only the last update is kept, for customer 3, with the name spliced in as a literal and the
    // payout 510.
    const QString expected = QStringLiteral(
        "Update Customer Set cusname = 'three',pct11=0.2500,pct12=0.1500,pct13=0.2500,pct14=0.2000,pct15=0.1000,"
        "pct16=0.1500,pct17=0.1000,pct18=0.0500,thu1=510,thl1=100,tht1=90,twu1=70,twl1=70,twt1=12,rnu1=3,rnl1=4, "
        "pct19=0.3000,pct110=0.3500,four1=4000,five1=20000,gtwu1=0.00,gtwl1=0.00 where cusno = 3");
    QCOMPARE(text, expected);
    QCOMPARE(s.Scalar("select cusname from customer where cusno=2").toString(), QStringLiteral("O'Two"));

    // F2 on customer 2 while browsing: its name as it was bound. A file
    // left readable by all by an older version is made the owner's alone.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
    // PageUp reaches customer 2, and F2 while browsing rewrites the file with the stored quote
    // doubled.
    s.Press(Qt::Key_PageUp);
    s.Press(Qt::Key_F2);
    // The file is reopened so readAll sees the new content.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).startsWith("Update Customer Set cusname = 'O''Two',pct11=0.2500"));
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestMasterData::deleteRefusedWhileRowsNameParty_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    // Picks which table gets a row naming party 2: bets, winners and receipts for customers;
    // lay-offs, winning lay-offs and payments for suppliers.
    QTest::addColumn<QString>("use");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        QTest::addRow("%s/customer bet", e) << engine << int(Customers) << "bet";
        QTest::addRow("%s/customer winner", e) << engine << int(Customers) << "winner";
        QTest::addRow("%s/customer payment", e) << engine << int(Customers) << "payment";
        QTest::addRow("%s/supplier lay-off", e) << engine << int(Suppliers) << "cut";
        QTest::addRow("%s/supplier winning lay-off", e) << engine << int(Suppliers) << "cutwinner";
        QTest::addRow("%s/supplier payment", e) << engine << int(Suppliers) << "payment";
    }
}

void TestMasterData::deleteRefusedWhileRowsNameParty()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    QFETCH(QString, use);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    const bool customer = dialog == Customers;
    // Party 2 is the last one, so it is what the dialog opens on and tries to delete first.
    if (customer)
        f.Customer(1, "free").Customer(2, "used");
    else
        f.Supplier(1, "free").Supplier(2, "used");
    // The winner and cutwinner rows name the party in their cusno column, and for suppliers that
    // holds the supplier number.
    if (use == "bet")
        f.Bet(2, 1, "123", 10, 0, 0);
    else if (use == "cut")
        f.Cut(1, 2, "123", 10, 0, 0);
    else if (use == "winner")
        s.db->Exec("insert into winner (trandt,cusno,poyno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3) values ("
                   + f.Date() + ",2,1,'123',10,0,0,5000,0,0)");
    else if (use == "cutwinner")
        s.db->Exec("insert into cutwinner (trandt,cusno,digit,uamnt,lamnt,tamnt,amnt1,amnt2,amnt3,sqorder) values ("
                   + f.Date() + ",2,'123',10,0,0,5000,0,0,1)");
    else  // payments to supplier 2 are kept under -2
        s.db->Exec("insert into custpay (cusno,transdt,payamnt,paydt,amnt,rcvperson) values ("
                   + QString(customer ? "2," : "-2,") + f.Date() + ",100," + f.Date() + ",100,'x')");
    const QString table = customer ? "customer" : "supplier";
    MessageScript messages;
    s.Open();

    messages.Answer(IDYES);
    // Yes is queued, so two boxes appear: the question and then the refusal, and both rows remain.
    s.Press(Qt::Key_Delete);
    QCOMPARE(messages.Count(), 2);
    QCOMPARE(messages.Shown()[1].text,
             customer ? QStringLiteral("ไม่สามารถลบยี่ปั๊วรายนี้ได้ เนื่องจากยังมีรายการซื้อ/การรับเงินอยู่ในระบบ")
                      : QStringLiteral("ไม่สามารถลบเจ้ามือรายนี้ได้ เนื่องจากยังมีรายการออกตัว/การจ่ายเงินอยู่ในระบบ"));
    QCOMPARE(s.Scalar("select count(*) from " + table).toInt(), 2);
    QCOMPARE(s.Name()->text(), QStringLiteral("used"));

    // A party nothing names is deleted.
    messages.Clear();
    s.Press(Qt::Key_PageUp);
    messages.Answer(IDYES);
    s.Press(Qt::Key_Delete);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(s.Scalar("select count(*) from " + table).toInt(), 1);
    QCOMPARE(s.Name()->text(), QStringLiteral("used"));
}

void TestMasterData::deleteWeighsOnlyThePartysOwnPayments_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("dialog");
    QTest::addColumn<int>("paidUnder");
    // paidUnder is written into custpay.cusno; a refusal is expected only when its sign matches
    // the dialog's party, positive for the customer and negative for the supplier.
    QTest::addColumn<bool>("refused");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* e = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        QTest::addRow("%s/customer with receipts", e) << engine << int(Customers) << 2 << true;
        QTest::addRow("%s/customer, supplier 2 paid", e) << engine << int(Customers) << -2 << false;
        QTest::addRow("%s/supplier with payments", e) << engine << int(Suppliers) << -2 << true;
        QTest::addRow("%s/supplier, customer 2 received", e) << engine << int(Suppliers) << 2 << false;
    }
}

// Receipts of customer 2 and payments to supplier 2 share custpay, the
// supplier's under -2: each party is held back by its own rows only.
void TestMasterData::deleteWeighsOnlyThePartysOwnPayments()
{
    QFETCH(int, engine);
    QFETCH(int, dialog);
    QFETCH(int, paidUnder);
    QFETCH(bool, refused);
    Screen s(engine, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    const bool customer = dialog == Customers;
    // Both kinds of party are seeded with the same numbers, so only the sign of cusno in custpay
    // tells them apart.
    f.Customer(1, "free").Customer(2, "customer").Supplier(1, "free").Supplier(2, "supplier");
    s.db->Exec(
        QStringLiteral("insert into custpay (cusno,transdt,payamnt,paydt,amnt,rcvperson) values (%1,").arg(paidUnder)
        + f.Date() + ",100," + f.Date() + ",100,'x')");
    const QString table = customer ? "customer" : "supplier";
    MessageScript messages;
    s.Open();
    // The dialog opens on number 2, the party whose own rows decide the delete.
    QCOMPARE(s.Name()->text(), customer ? QStringLiteral("customer") : QStringLiteral("supplier"));

    messages.Answer(IDYES);
    s.Press(Qt::Key_Delete);
    QCOMPARE(messages.Count(), refused ? 2 : 1);
    if (refused)
        QCOMPARE(messages.Shown()[1].text,
                 customer ? QStringLiteral("ไม่สามารถลบยี่ปั๊วรายนี้ได้ เนื่องจากยังมีรายการซื้อ/การรับเงินอยู่ในระบบ")
                          : QStringLiteral("ไม่สามารถลบเจ้ามือรายนี้ได้ เนื่องจากยังมีรายการออกตัว/การจ่ายเงินอยู่ในระบบ"));
    QCOMPARE(s.Scalar("select count(*) from " + table).toInt(), refused ? 2 : 1);
    QCOMPARE(s.Scalar("select count(*) from " + table + (customer ? " where cusno=2" : " where supno=2")).toInt(),
             refused ? 1 : 0);
    // The payment row is never removed, whichever way the delete goes.
    QCOMPARE(s.Scalar("select count(*) from custpay").toInt(), 1);
}

void TestMasterData::operatorRename()
{
    QFETCH(int, engine);
    Screen s(engine, Operators);
    QVERIFY(s.db);
    // The hash is stored directly, so the test can check that a rename carries the same hash over.
    const QString hash = HashPassword("pw");
    s.db->Exec("insert into opr (oprno,passwd) values ('somchai','" + hash + "')");
    s.db->Exec("insert into opr (oprno,passwd) values ('zed',NULL)");
    MessageScript messages;
    s.Open();

    // The dialog opens on the last operator, so one PageUp reaches the first.
    s.Press(Qt::Key_PageUp);
    QCOMPARE(s.Name()->text(), QStringLiteral("somchai"));
    s.Press(Qt::Key_Return);
    Screen::Retype(s.Name(), "somsak");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    // Still two rows and the old name gone: the row is renamed, not copied.
    QCOMPARE(s.Scalar("select count(*) from opr").toInt(), 2);
    QCOMPARE(s.Scalar("select count(*) from opr where oprno='somchai'").toInt(), 0);
    QCOMPARE(s.Scalar("select passwd from opr where oprno='somsak'").toString(), hash);

    // Renamed to itself in other letters: the same operator, no refusal.
    while (s.Name()->text() != QStringLiteral("somsak") && s.Button(MasterDataDialog::IdPrevious)->isEnabled()) {
        const QString before = s.Name()->text();
        s.Press(Qt::Key_PageUp);
        if (s.Name()->text() == before)
            break;
    }
    QCOMPARE(s.Name()->text(), QStringLiteral("somsak"));
    s.Press(Qt::Key_Return);
    // Changing only the letter case of its own name must not count as taken.
    Screen::Retype(s.Name(), "SomSak");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    QCOMPARE(s.Scalar("select count(*) from opr").toInt(), 2);
    QCOMPARE(s.Scalar("select passwd from opr where oprno='SomSak'").toString(), hash);
}

void TestMasterData::operatorNameTaken()
{
    QFETCH(int, engine);
    Screen s(engine, Operators);
    QVERIFY(s.db);
    s.db->Exec("insert into opr (oprno,passwd) values ('somchai',NULL)");
    s.db->Exec("insert into opr (oprno,passwd) values ('zed',NULL)");
    // Another machine adds "race" between the check and the insert: a row
    // inserted without a password brings its rival in just before it.
    if (engine == TestDb::Sqlite)
        s.db->Exec(
            "create trigger rival before insert on opr when new.passwd is null and new.oprno = 'race' "
            "begin insert into opr (oprno,passwd) values ('RACE','x'); end");
    else
        s.db->Exec(
            "create trigger rival for opr before insert as begin "
            "if (new.passwd is null and new.oprno = 'race') then "
            "insert into opr (oprno,passwd) values ('RACE','x'); end");
    MessageScript messages;
    s.Open();

    const struct {
        const char* name;
        bool rename;  // of somchai, else a new operator
        // The name typed for this case.
        QString typed;
    } cases[] = {
        {"new, same letters", false, "zed"},
        {"new, other case", false, "ZeD"},
        {"rename, other case", true, "ZED"},
        {"new, taken meanwhile", false, "race"},
    };
    for (const auto& c : cases) {
        // Each case starts with no recorded boxes, so exactly one box means the refusal alone.
        messages.Clear();
        if (c.rename) {
            // After each Esc the dialog is browsing again, and the assert confirms PageUp reaches
            // the first operator.
            s.Press(Qt::Key_PageUp);
            QCOMPARE(s.Name()->text(), QStringLiteral("somchai"));
            s.Press(Qt::Key_Return);
            Screen::Retype(s.Name(), c.typed);
        } else {
            s.Press(Qt::Key_Insert);
            s.Type(s.Name(), c.typed);
        }
        s.Press(Qt::Key_F2);
        QVERIFY2(messages.Count() == 1, c.name);
        QCOMPARE(messages.Shown()[0].text, OperatorNameTakenMessage(c.typed));
        QCOMPARE(messages.Shown()[0].caption, QStringLiteral("คำเตือน"));
        // Nothing changed; the typed record stays for correcting.
        QCOMPARE(s.dlg->m_nMode, c.rename ? 2 : 1);
        QCOMPARE(s.Name()->text(), c.typed);
        // Still two rows: in the race case the trigger's row was not kept either.
        QCOMPARE(s.Scalar("select count(*) from opr").toInt(), 2);
        QCOMPARE(s.Scalar("select count(*) from opr where oprno='somchai'").toInt(), 1);
        // Esc throws the typed record away so the next case starts from browsing.
        s.Press(Qt::Key_Escape);
        QCOMPARE(s.dlg->m_nMode, 0);
    }

    // A blank name is refused before anything is read.
    messages.Clear();
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "  ");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].text, QStringLiteral("กรุณาใส่ชื่อผู้ใช้"));
    // The blank name leaves the table at two rows.
    QCOMPARE(s.Scalar("select count(*) from opr").toInt(), 2);
}

void TestMasterData::operatorPasswords()
{
    QFETCH(int, engine);
    Screen s(engine, Operators);
    QVERIFY(s.db);
    MessageScript messages;
    s.Open();
    QLineEdit* password = s.Edit(COpr::IDC_PASSWD);
    // The password edit masks what is typed.
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "noi");
    s.Type(password, "Secret");
    s.Press(Qt::Key_F2);
    QCOMPARE(messages.Texts(), QString());
    const QString stored = s.Scalar("select passwd from opr where oprno='noi'").toString();
    // The stored value is an argon2id hash that needs no rehash and contains the typed password in
    // neither case.
    QVERIFY2(stored.startsWith("$argon2id$") && !PasswordNeedsRehash(stored), qPrintable(stored));
    QVERIFY(!stored.contains("ecret", Qt::CaseInsensitive));
    // Never shown again.
    QCOMPARE(password->text(), QString());
    s.Press(Qt::Key_Return);
    QCOMPARE(password->text(), QString());

    // Editing with the password left empty keeps it.
    Screen::Retype(s.Name(), "noi");
    s.Press(Qt::Key_F2);
    QCOMPARE(s.Scalar("select passwd from opr where oprno='noi'").toString(), stored);

    // An operator without a password stores NULL.
    s.Press(Qt::Key_Insert);
    s.Type(s.Name(), "guest");
    s.Press(Qt::Key_F2);
    // An operator added without a password stores NULL, not an empty hash.
    QVERIFY(s.Scalar("select passwd from opr where oprno='guest'").isNull());
    // The operator dialog must have closed the connection it opened.
    s.Close();
    QVERIFY(!g_pConnection->IsOpen());

    // The logon lower-cases what is typed: the stored hash is of "secret".
    QCOMPARE(CheckLogon("noi", "Secret"), LogonResult::Success);
    QCOMPARE(CheckLogon("noi", "secret"), LogonResult::Success);
    QCOMPARE(CheckLogon("noi", "other"), LogonResult::WrongUserOrPassword);
    QCOMPARE(CheckLogon("guest", ""), LogonResult::Success);
    QCOMPARE(CheckLogon("guest", "x"), LogonResult::WrongUserOrPassword);

    // A new password replaces the old one.
    messages.Clear();
    // The same Screen can open again, because Close emptied dlg.
    s.Open();
    // The dialog opens on the last operator, the passwordless one, so PageUp reaches the one with
    // the password.
    s.Press(Qt::Key_PageUp);
    QCOMPARE(s.Name()->text(), QStringLiteral("noi"));
    s.Press(Qt::Key_Return);
    s.Type(s.Edit(COpr::IDC_PASSWD), "new");
    s.Press(Qt::Key_F2);
    s.Close();
    // After the new password is saved, only it logs on.
    QCOMPARE(CheckLogon("noi", "new"), LogonResult::Success);
    QCOMPARE(CheckLogon("noi", "secret"), LogonResult::WrongUserOrPassword);
}

void TestMasterData::menuOpensDialogs_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("dialog");
    // Each menu command id is paired with the dialog it should open.
    QTest::newRow("operators") << ID_OPR << int(Operators);
    QTest::newRow("customers") << ID_CUST << int(Customers);
    QTest::newRow("suppliers") << ID_SUPPLIER << int(Suppliers);
}

void TestMasterData::menuOpensDialogs()
{
    QFETCH(int, command);
    QFETCH(int, dialog);
    Screen s(TestDb::Sqlite, Dialog(dialog));
    QVERIFY(s.db);
    Fixture f(*s.db);
    f.Customer(1, "c").Supplier(1, "s");
    MessageScript messages;
    CMainFrame frame;
    // Command states are updated first, so the action's enabled flag reflects the application's
    // state.
    frame.UpdateCommandStates();
    QAction* action = frame.CommandAction(command);
    QVERIFY(action);
    QVERIFY(action->isEnabled());

    QString seen;
    bool connectionOpen = false;
    // The zero-delay timer runs inside the modal dialog's own event loop once trigger() blocks in
    // it. It records the dialog's class, whether the connection is open and the shown name, then
    // clicks Close to end that loop. With no modal widget, seen stays empty and the comparison
    // fails.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen = modal->metaObject()->className();
        connectionOpen = g_pConnection->IsOpen();
        if (auto* name = modal->findChild<QLineEdit*>(
                QString::number(dialog == Operators ? int(COpr::IDC_USER) : int(PartyDialog::IDC_NAME))))
            seen += "/" + name->text();
        if (auto* close = modal->findChild<QAbstractButton*>(QString::number(MasterDataDialog::IdClose)))
            close->click();
    });
    // trigger() returns only after the dialog closes.
    action->trigger();
    // No operators are seeded, so the operator dialog shows an empty name; the party dialogs show
    // the single Fixture row, "c" or "s".
    const char* expected = dialog == Operators ? "COpr/" : dialog == Customers ? "CCust/c" : "CSupplier/s";
    QCOMPARE(seen, QString::fromLatin1(expected));
    // The connection is open while each dialog is shown and closed afterwards, for all three
    // dialogs.
    QVERIFY(connectionOpen);
    QVERIFY(!g_pConnection->IsOpen());
    QCOMPARE(messages.Texts(), QString());
}

// Creates the QApplication and runs every slot of TestMasterData in order.
QTEST_MAIN(TestMasterData)
#include "tst_masterdata.moc"
