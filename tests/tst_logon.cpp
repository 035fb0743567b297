#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Logon.h"
#include "core/PasswordHash.h"
#include "core/ui/Logon.h"

#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
const QString kWrong = QStringLiteral("ผู้ใช้หรือรหัสผ่านไม่ถูกต้อง");

std::unique_ptr<TestDb> MakeDb(int engine)
{
    return TestDb::CreateForApp(engine);
}

QString LastUser()
{
    return theApp.ReadIniString(QStringLiteral("logon"), QStringLiteral("last"), QStringLiteral("korval"));
}

// The stored passwd of an operator, read through the program's own layer;
// "<null>" for NULL.
QString StoredPassword(const QString& user)
{
    theApp.OpenConnection();
    Recordset rs;
    rs.Open(QStringLiteral("Select passwd From Opr Where oprno=?"), {user}, g_pConnection);
    const QString value = rs.Field(0).IsNull() ? QStringLiteral("<null>") : GetFieldString(rs, 0);
    rs.Close();
    theApp.CloseConnection();
    return value;
}

bool ConnectionOpen()
{
    return g_pConnection && g_pConnection->IsOpen();
}

void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The message of a refused logon, as the operator sees it.
bool IsWrongLogonMessage(const MessageRequest& m)
{
    return m.text == kWrong && m.caption == QStringLiteral("คำเตือน") && m.Icon() == MB_ICONINFORMATION;
}

template <class T>
T* Control(QWidget* dialog, const char* id)
{
    T* w = dialog->findChild<T*>(QString::fromLatin1(id));
    if (!w)
        qFatal("control %s missing", id);
    return w;
}

// The logon dialog over a fresh SQLite database, with its controls at hand.
struct LogonScreen {
    explicit LogonScreen(const QString& arrange = {})
        : db(MakeDb(TestDb::Sqlite))
    {
        if (db && !arrange.isEmpty())
            db->Exec(arrange);
    }
    bool Show()
    {
        dialog.show();
        return db && QTest::qWaitForWindowExposed(&dialog);
    }

    std::unique_ptr<TestDb> db;
    CLogon dialog{nullptr};
    QLineEdit* user = Control<QLineEdit>(&dialog, "1044");
    QLineEdit* passwd = Control<QLineEdit>(&dialog, "1045");
    QDateEdit* date = Control<QDateEdit>(&dialog, "1046");
    QPushButton* ok = Control<QPushButton>(&dialog, "1043");
    QPushButton* cancel = Control<QPushButton>(&dialog, "2");
};
}  // namespace

void EngineRows()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

// A fresh database of the row's engine, made the program's database.
#define ENGINE_DB(db)                  \
    QFETCH(int, engine);               \
    auto db = MakeDb(engine);          \
    if (!db)                           \
        QFAIL("test database could not be made")

class TestLogon : public QObject {
    Q_OBJECT
private slots:
    void defaultDrawDate_data();
    void defaultDrawDate();

    void builtinPairInCapitals_data() { EngineRows(); }
    void builtinPairInCapitals();
    void nullPassword_data() { EngineRows(); }
    void nullPassword();
    void capitalInStoredPasswordNeverMatches_data() { EngineRows(); }
    void capitalInStoredPasswordNeverMatches();
    void clearTextLogsOnOnceAndIsRehashed_data() { EngineRows(); }
    void clearTextLogsOnOnceAndIsRehashed();
    void hashedRow_data() { EngineRows(); }
    void hashedRow();
    void wrongThenRight_data() { EngineRows(); }
    void wrongThenRight();
    void apostropheInUserName_data() { EngineRows(); }
    void apostropheInUserName();
    void databaseErrorShown_data() { EngineRows(); }
    void databaseErrorShown();

    void dialogOpens();
    void dialogDrivenByKeys();
    void dialogStaysOpenAfterWrongAttempt();
    void dialogCancels_data();
    void dialogCancels();
    void doModalReturnsZeroOnEscape();

    void passwordHashForm();
};

void TestLogon::defaultDrawDate_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("1st") << QDate(2005, 3, 1) << QDate(2005, 3, 1);
    QTest::newRow("5th") << QDate(2005, 3, 5) << QDate(2005, 3, 1);
    QTest::newRow("6th") << QDate(2005, 3, 6) << QDate(2005, 3, 10);
    QTest::newRow("10th") << QDate(2005, 3, 10) << QDate(2005, 3, 10);
    QTest::newRow("11th") << QDate(2005, 3, 11) << QDate(2005, 3, 16);
    QTest::newRow("16th") << QDate(2005, 3, 16) << QDate(2005, 3, 16);
    QTest::newRow("17th") << QDate(2005, 3, 17) << QDate(2005, 3, 20);
    QTest::newRow("20th") << QDate(2005, 3, 20) << QDate(2005, 3, 20);
    QTest::newRow("21st") << QDate(2005, 3, 21) << QDate(2005, 4, 1);
    QTest::newRow("31 January") << QDate(2005, 1, 31) << QDate(2005, 2, 1);
    QTest::newRow("21 December") << QDate(2005, 12, 21) << QDate(2006, 1, 1);
    QTest::newRow("31 December") << QDate(2005, 12, 31) << QDate(2006, 1, 1);
}

void TestLogon::defaultDrawDate()
{
    QFETCH(QDate, today);
    QFETCH(QDate, expected);
    QCOMPARE(DefaultDrawDate(today), expected);
}

void TestLogon::builtinPairInCapitals()
{
    ENGINE_DB(db);
    theApp.WriteIniString("logon", "last", "somchai");
    MessageScript messages;

    QCOMPARE(CheckLogon("QARDEL", "TolVesk"), LogonResult::Success);
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(LastUser(), QStringLiteral("somchai"));
    QVERIFY(!ConnectionOpen());

    // Only the exact pair: the built-in name with another password is an
    // ordinary (unknown) operator.
    QCOMPARE(CheckLogon("qardel", "other"), LogonResult::WrongUserOrPassword);
}

void TestLogon::nullPassword()
{
    ENGINE_DB(db);
    db->Exec("Insert Into Opr (oprno,passwd) values ('nopass',NULL)");
    MessageScript messages;

    QCOMPARE(CheckLogon("nopass", "x"), LogonResult::WrongUserOrPassword);
    QCOMPARE(messages.Count(), 1);
    QVERIFY(IsWrongLogonMessage(messages.Shown()[0]));
    QCOMPARE(LastUser(), QStringLiteral("korval"));

    QCOMPARE(CheckLogon("NoPass", ""), LogonResult::Success);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(LastUser(), QStringLiteral("nopass"));
    QCOMPARE(StoredPassword("nopass"), QStringLiteral("<null>"));
    QVERIFY(!ConnectionOpen());
}

void TestLogon::capitalInStoredPasswordNeverMatches()
{
    ENGINE_DB(db);
    db->Exec("Insert Into Opr (oprno,passwd) values ('malee','Secret')");
    MessageScript messages;

    QCOMPARE(CheckLogon("malee", "Secret"), LogonResult::WrongUserOrPassword);
    QCOMPARE(CheckLogon("malee", "secret"), LogonResult::WrongUserOrPassword);
    QCOMPARE(messages.Count(), 2);
    QCOMPARE(StoredPassword("malee"), QStringLiteral("Secret"));
}

void TestLogon::clearTextLogsOnOnceAndIsRehashed()
{
    ENGINE_DB(db);
    db->Exec("Insert Into Opr (oprno,passwd) values ('ploy','lamduan')");
    MessageScript messages;

    QCOMPARE(CheckLogon("Ploy", "LamDuan"), LogonResult::Success);
    const QString stored = StoredPassword("ploy");
    QVERIFY2(IsPasswordHash(stored), qPrintable(stored));
    QVERIFY(!stored.contains("lamduan"));
    QVERIFY(VerifyPassword("lamduan", stored));

    QCOMPARE(CheckLogon("ploy", "lamduan"), LogonResult::Success);
    QCOMPARE(StoredPassword("ploy"), stored);  // a hashed row is left alone
    QCOMPARE(CheckLogon("ploy", "lamduan2"), LogonResult::WrongUserOrPassword);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(LastUser(), QStringLiteral("ploy"));
    QVERIFY(!ConnectionOpen());
}

void TestLogon::hashedRow()
{
    ENGINE_DB(db);
    const QString hash = HashPassword(QStringLiteral("ตุ๊กตา9"));
    db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values ('somchai','%1')").arg(hash));
    MessageScript messages;

    QCOMPARE(CheckLogon("somchai", QStringLiteral("ตุ๊กตา")), LogonResult::WrongUserOrPassword);
    QCOMPARE(CheckLogon("somchai", QStringLiteral("ตุ๊กตา9")), LogonResult::Success);
    QCOMPARE(StoredPassword("somchai"), hash);
    QCOMPARE(messages.Count(), 1);
}

void TestLogon::wrongThenRight()
{
    ENGINE_DB(db);
    db->Exec("Insert Into Opr (oprno,passwd) values ('anan','1234')");
    db->Exec("Insert Into Opr (oprno,passwd) values ('other','abcd')");
    const QString configured = theApp.m_strConnection;
    MessageScript messages;

    QCOMPARE(CheckLogon("anan", "abcd"), LogonResult::WrongUserOrPassword);
    QVERIFY(!ConnectionOpen());
    QCOMPARE(CheckLogon("nobody", "1234"), LogonResult::WrongUserOrPassword);
    QVERIFY(!ConnectionOpen());
    QCOMPARE(messages.Count(), 2);
    QVERIFY(messages.Saw(kWrong));

    QCOMPARE(CheckLogon("anan", "1234"), LogonResult::Success);
    QVERIFY(!ConnectionOpen());
    // No fall-back happened on the way: still the configured database.
    QCOMPARE(theApp.m_strConnection, configured);
    QCOMPARE(messages.Count(), 2);
    QCOMPARE(LastUser(), QStringLiteral("anan"));
}

void TestLogon::apostropheInUserName()
{
    ENGINE_DB(db);
    db->Exec("Insert Into Opr (oprno,passwd) values ('o''neil','pw')");
    MessageScript messages;

    // The name is a value, never part of the statement.
    QCOMPARE(CheckLogon("x' or '1'='1", "pw"), LogonResult::WrongUserOrPassword);
    QCOMPARE(messages.Count(), 1);
    QVERIFY(IsWrongLogonMessage(messages.Shown()[0]));
    QVERIFY(!ConnectionOpen());

    QCOMPARE(CheckLogon("O'Neil", "pw"), LogonResult::Success);
    QCOMPARE(LastUser(), QStringLiteral("o'neil"));
}

void TestLogon::databaseErrorShown()
{
    ENGINE_DB(db);
    db->Exec("Drop Table Opr");
    MessageScript messages;

    QCOMPARE(CheckLogon("anan", "1234"), LogonResult::DatabaseError);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].caption, AppName());
    QCOMPARE(messages.Shown()[0].type, unsigned(MB_OK));
    QVERIFY(!messages.Shown()[0].text.isEmpty());
    QVERIFY(!messages.Shown()[0].text.contains("1234"));
    QVERIFY(!ConnectionOpen());
    QCOMPARE(LastUser(), QStringLiteral("korval"));
}

void TestLogon::dialogOpens()
{
    LogonScreen screen;
    theApp.WriteIniString("logon", "last", "somchai");
    QVERIFY(screen.dialog.m_strUser.isEmpty());
    QVERIFY(screen.dialog.m_strPasswd.isEmpty());
    QVERIFY(screen.Show());

    QCOMPARE(screen.dialog.windowTitle(), QStringLiteral("เข้าสู่ระบบ"));
    QCOMPARE(screen.user->text(), QStringLiteral("somchai"));
    QCOMPARE(screen.passwd->text(), QString());
    QCOMPARE(screen.passwd->echoMode(), QLineEdit::Password);
    QCOMPARE(screen.date->date(), DefaultDrawDate(QDate::currentDate()));
    QVERIFY(screen.date->calendarPopup());
    for (QPushButton* button : {screen.ok, screen.cancel}) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->icon().isNull());
    }
    QCOMPARE(screen.ok->text(), QStringLiteral("ตกลง"));
    QCOMPARE(screen.cancel->text(), QStringLiteral("ยกเลิก"));
}

void TestLogon::dialogDrivenByKeys()
{
    LogonScreen screen(QStringLiteral("Insert Into Opr (oprno,passwd) values ('somchai','%1')")
                           .arg(HashPassword(QStringLiteral("รหัสลับ"))));
    MessageScript messages;
    QVERIFY(screen.Show());

    screen.user->setFocus();
    screen.user->selectAll();
    QTest::keyClicks(screen.user, "SomChai");
    QTest::keyClick(screen.user, Qt::Key_Return);
    QVERIFY(screen.dialog.isVisible());
    QCOMPARE(QApplication::focusWidget(), screen.passwd);

    TypeText(screen.passwd, QStringLiteral("รหัสลับ"));
    QCOMPARE(screen.passwd->text(), QStringLiteral("รหัสลับ"));
    QTest::keyClick(screen.passwd, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(screen.dialog.isVisible());
    QVERIFY(screen.date->hasFocus());
    screen.date->setDate(QDate(2005, 1, 16));
    QTest::keyClick(screen.date, Qt::Key_Return);
    QVERIFY(screen.dialog.isVisible());
    QCOMPARE(QApplication::focusWidget(), screen.ok);

    QTest::mouseClick(screen.ok, Qt::LeftButton);
    QCOMPARE(messages.Count(), 0);
    QVERIFY(!screen.dialog.isVisible());
    QCOMPARE(screen.dialog.result(), 1);
    QCOMPARE(screen.dialog.m_strUser, QStringLiteral("somchai"));
    QCOMPARE(screen.dialog.m_dtDrawDate, QDateTime(QDate(2005, 1, 16), QTime(0, 0)));
    QCOMPARE(LastUser(), QStringLiteral("somchai"));
}

void TestLogon::dialogStaysOpenAfterWrongAttempt()
{
    LogonScreen screen(QStringLiteral("Insert Into Opr (oprno,passwd) values ('anan','1234')"));
    MessageScript messages;
    QVERIFY(screen.Show());

    screen.user->setText("Anan");
    screen.passwd->setText("Wrong");
    QTest::mouseClick(screen.ok, Qt::LeftButton);
    QCOMPARE(messages.Count(), 1);
    QVERIFY(IsWrongLogonMessage(messages.Shown()[0]));
    QVERIFY(screen.dialog.isVisible());
    QCOMPARE(screen.user->text(), QStringLiteral("Anan"));
    QCOMPARE(screen.passwd->text(), QStringLiteral("Wrong"));
    QVERIFY(!ConnectionOpen());

    // Enter on the focused OK button is a click of it.
    screen.passwd->setText("1234");
    screen.ok->setFocus();
    QTest::keyClick(screen.ok, Qt::Key_Return);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(screen.dialog.result(), 1);
    QVERIFY(!screen.dialog.isVisible());
}

void TestLogon::dialogCancels_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << "escape";
    QTest::newRow("cancel button") << "button";
    QTest::newRow("close box") << "close";
}

void TestLogon::dialogCancels()
{
    QFETCH(QString, how);
    LogonScreen screen;
    theApp.WriteIniString("logon", "last", "somchai");
    MessageScript messages;
    QVERIFY(screen.Show());

    screen.passwd->setFocus();
    QTest::keyClicks(screen.passwd, "qwerty");
    if (how == "escape")
        QTest::keyClick(screen.passwd, Qt::Key_Escape);
    else if (how == "button")
        QTest::mouseClick(screen.cancel, Qt::LeftButton);
    else
        screen.dialog.close();
    QVERIFY(!screen.dialog.isVisible());
    QCOMPARE(screen.dialog.result(), 0);
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(LastUser(), QStringLiteral("somchai"));
}

void TestLogon::doModalReturnsZeroOnEscape()
{
    LogonScreen screen;
    QTimer::singleShot(0, &screen.dialog, [&screen] { QTest::keyClick(screen.user, Qt::Key_Escape); });
    QCOMPARE(screen.dialog.DoModal(), 0);
}

void TestLogon::passwordHashForm()
{
    const QString a = HashPassword(QStringLiteral("abc"));
    const QString b = HashPassword(QStringLiteral("abc"));
    QVERIFY(a != b);  // salted
    QVERIFY(a.startsWith(QStringLiteral("pbkdf2-sha256$")));
    QVERIFY(a.size() <= 200);
    QVERIFY(IsPasswordHash(a));
    QVERIFY(VerifyPassword("abc", a));
    QVERIFY(!VerifyPassword("abd", a));
    QVERIFY(!VerifyPassword("", a));
    // Clear text is compared exactly; a broken hash is just clear text.
    QVERIFY(!IsPasswordHash("abc"));
    QVERIFY(!IsPasswordHash("pbkdf2-sha256$x$$"));
    QVERIFY(VerifyPassword("abc", "abc"));
    QVERIFY(!VerifyPassword("abc", "Abc"));
    QVERIFY(VerifyPassword("", ""));
}

QTEST_MAIN(TestLogon)
#include "tst_logon.moc"
