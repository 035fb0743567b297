/*
 * Tests the operator logon: CheckLogon and CreateFirstOperator on their own, the password hash
 * helpers, and the CLogon dialog driven by keys and clicks. Most tests run once per database
 * engine row, fetched as "engine" by ENGINE_DB, and arrange Opr rows by plain SQL before calling
 * the code. A MessageScript records every message the code shows, so tests count and inspect them
 * instead of seeing boxes. State shared across calls lives in theApp (ini keys such as logon/last,
 * m_strConnection, m_nDbKind) and in g_pConnection, which each logon path is expected to leave
 * closed. Older password rows (clear text, PBKDF2, weak Argon2id) are built here to check that a
 * successful logon replaces them with today's hash.
 */
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Logon.h"
#include "core/PasswordHash.h"
#include "core/ui/Logon.h"

#include "support/MessageScript.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sodium.h>

namespace {
// The exact text of every refused logon; IsWrongLogonMessage compares against it and Saw searches
// for it.
const QString kWrong = QStringLiteral("ผู้ใช้หรือรหัสผ่านไม่ถูกต้อง");

// Returns null when the database cannot be made; every caller checks for that before going on.
std::unique_ptr<TestDb> MakeDb(int engine)
{
    return TestDb::CreateForApp(engine);
}

// The default "korval" comes back while no last user is stored, so tests compare against it to
// show that a refused or cancelled logon remembered nothing.
QString LastUser()
{
    return theApp.ReadIniString(QStringLiteral("logon"), QStringLiteral("last"), QStringLiteral("korval"));
}

// The stored passwd of an operator, read through the program's own layer;
// "<null>" for NULL.
QString StoredPassword(const QString& user)
{
    // The connection is opened here and closed before returning, so a later ConnectionOpen() check
    // still sees the state the code under test left.
    theApp.OpenConnection();
    Recordset rs;
    rs.Open(QStringLiteral("Select passwd From Opr Where oprno=?"), {user}, g_pConnection);
    const QString value = rs.Field(0).IsNull() ? QStringLiteral("<null>") : GetFieldString(rs, 0);
    rs.Close();
    theApp.CloseConnection();
    return value;
}

// Checks for null first, because no connection object may exist before the first logon.
bool ConnectionOpen()
{
    return g_pConnection && g_pConnection->IsOpen();
}

// Each character becomes one click event that carries it as text with no key code, so Thai text
// reaches the line edit character by character.
void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The message of a refused logon, as the operator sees it.
bool IsWrongLogonMessage(const MessageRequest& m)
{
    // A refusal has to match in text, caption and icon; a message that differs in any one of them
    // is not counted.
    return m.text == kWrong && m.caption == QStringLiteral("คำเตือน") && m.Icon() == MB_ICONINFORMATION;
}

template <class T>
T* Control(QWidget* dialog, const char* name)
{
    // qFatal stops the whole run when a control is not found, so a renamed control fails at once
    // rather than as a null dereference later.
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("control %s missing", name);
    return w;
}

template <class T>
T* Control(QWidget* dialog, int id)
{
    // An id becomes its decimal string, so id 12 is looked up as the object name "12".
    return Control<T>(dialog, QByteArray::number(id).constData());
}

// The logon dialog over a fresh database (SQLite unless told), with its
// controls at hand.
struct LogonScreen {
    // Members are built in declaration order: db first, then the dialog, then the controls found
    // on it. The arrange SQL runs in the body, after the dialog exists, so its rows are seen only
    // by what the dialog reads on Show.
    explicit LogonScreen(const QString& arrange = {}, int engine = TestDb::Sqlite) : db(MakeDb(engine))
    {
        if (db && !arrange.isEmpty())
            db->Exec(arrange);
    }
    bool Show()
    {
        // The dialog is shown even when db is null; the result is false in that case or when the
        // window never appears.
        dialog.show();
        return db && QTest::qWaitForWindowExposed(&dialog);
    }

    std::unique_ptr<TestDb> db;
    CLogon dialog{nullptr};
    QLineEdit* user = Control<QLineEdit>(&dialog, CLogon::IDC_USER);
    QLineEdit* passwd = Control<QLineEdit>(&dialog, CLogon::IDC_PASSWD);
    QDateEdit* date = Control<QDateEdit>(&dialog, CLogon::IDC_DRAW_DATE);
    QPushButton* ok = Control<QPushButton>(&dialog, CLogon::IDC_LOGON);
    QPushButton* cancel = Control<QPushButton>(&dialog, IDCANCEL);
    // The confirmation field and the note are found by object name rather than by id; both belong
    // to the first-operator form.
    QLineEdit* confirm = Control<QLineEdit>(&dialog, "confirmPasswd");
    QWidget* note = Control<QWidget>(&dialog, "firstOperatorNote");
};

// An operator arranged in a test database, with no password.
const QString kOneOperator = QStringLiteral("Insert Into Opr (oprno,passwd) values ('somchai',NULL)");

// An old hash row as earlier versions wrote it: PBKDF2-SHA256.
QString Pbkdf2Row(const QString& plain)
{
    // Fixed 16-byte salt, 1000 iterations and a 32-byte key, written as "pbkdf2-sha256$1000$<salt
    // base64>$<key base64>".
    const QByteArray salt("0123456789abcdef");
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt, 1000, 32);
    return QStringLiteral("pbkdf2-sha256$1000$%1$%2")
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// An Argon2id hash at lower limits than the program uses today.
QString WeakArgon2Row(const QString& plain)
{
    const QByteArray utf8 = plain.toUtf8();
    // crypto_pwhash_str writes a NUL-terminated ASCII string that holds its own salt and limits;
    // the MIN limits are what make PasswordNeedsRehash true for it.
    char out[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0
        || crypto_pwhash_str(out, utf8.constData(), utf8.size(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN)
               != 0)
        qFatal("argon2id hash failed");
    return QString::fromLatin1(out);
}

bool IsTodaysHash(const QString& stored)
{
    // A weak Argon2id row has the same prefix, so only the second condition tells it apart from
    // today's hash.
    return stored.startsWith(QStringLiteral("$argon2id$")) && !PasswordNeedsRehash(stored);
}
}  // namespace

// A fresh database of the row's engine, made the program's database.
#define ENGINE_DB(db)         \
    QFETCH(int, engine);      \
    auto db = MakeDb(engine); \
    if (!db)                  \
    QFAIL("test database could not be made")

// Slots whose _data calls EngineRows() run once per engine row; the others use SQLite or their own
// rows.
class TestLogon : public QObject {
    Q_OBJECT
private slots:
    void defaultDrawDate_data();
    void defaultDrawDate();

    void builtinPairOnlyWhenBothKeysAreSet_data() { EngineRows(); }
    void builtinPairOnlyWhenBothKeysAreSet();
    void nullPassword_data() { EngineRows(); }
    void nullPassword();
    void capitalInStoredPasswordNeverMatches_data() { EngineRows(); }
    void capitalInStoredPasswordNeverMatches();
    void oldRowsLogOnOnceAndAreRehashed_data() { EngineRows(); }
    void oldRowsLogOnOnceAndAreRehashed();
    void hashedRow_data() { EngineRows(); }
    void hashedRow();
    void wrongThenRight_data() { EngineRows(); }
    void wrongThenRight();
    void apostropheInUserName_data() { EngineRows(); }
    void apostropheInUserName();
    void databaseErrorShown_data() { EngineRows(); }
    void databaseErrorShown();
    void firstOperator_data() { EngineRows(); }
    void firstOperator();
    void unwritableSettingsWarnAfterLogon();
    void unreachableDatabaseIsToldBeforeTheAnswer_data();
    void unreachableDatabaseIsToldBeforeTheAnswer();

    void dialogOpens();
    void dialogDrivenByKeys();
    void firstOperatorDialogDrivenByKeys_data() { EngineRows(); }
    void firstOperatorDialogDrivenByKeys();
    void firstOperatorCreatedElsewhereMeanwhile();
    void dialogStaysOpenAfterWrongAttempt();
    void dialogTellsAnUnreachableDatabaseOnce();
    void dialogCancels_data();
    void dialogCancels();
    void doModalReturnsZeroOnEscape();

    void passwordHashForm();
};

// Days 1 to 5 go to the 1st, 6 to 10 to the 10th, 11 to 16 to the 16th, 17 to 20 to the 20th, and
// 21 onward to the 1st of the next month. For example, 21 December 2005 goes to 1 January 2006,
// across the year.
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

void TestLogon::builtinPairOnlyWhenBothKeysAreSet()
{
    ENGINE_DB(db);
    // Set to a real operator so the later check can show that the built-in pair leaves it
    // untouched.
    theApp.WriteIniString("logon", "last", "somchai");
    MessageScript messages;

    // The pair that was once built into the program is an unknown operator
    // now, and so is a half-set pair.
    QCOMPARE(CheckLogon("qardel", "tolvesk"), LogonResult::WrongUserOrPassword);
    // Only the user is set here, and later only the password, so each half alone is still refused.
    theApp.WriteIniString("logon", "BuiltinUser", "keeper");
    QCOMPARE(CheckLogon("keeper", ""), LogonResult::WrongUserOrPassword);
    theApp.WriteIniString("logon", "BuiltinUser", "");
    theApp.WriteIniString("logon", "BuiltinPassword", "Vault7");
    QCOMPARE(CheckLogon("", "vault7"), LogonResult::WrongUserOrPassword);
    // Three refusals, one message each; the last is checked as the standard refusal.
    QCOMPARE(messages.Count(), 3);
    QVERIFY(IsWrongLogonMessage(messages.Shown()[2]));

    // Both set: typed in any case, without the operator table and without
    // touching the last user name.
    messages.Clear();
    // Now both keys are set, "Keeper" and "Vault7", while the typing below differs from both in
    // case.
    theApp.WriteIniString("logon", "BuiltinUser", "Keeper");
    QCOMPARE(CheckLogon("KEEPER", "vAULT7"), LogonResult::Success);
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(LastUser(), QStringLiteral("somchai"));
    QVERIFY(!ConnectionOpen());
    // Only the exact pair.
    QCOMPARE(CheckLogon("keeper", "other"), LogonResult::WrongUserOrPassword);
    QCOMPARE(CheckLogon("qardel", "tolvesk"), LogonResult::WrongUserOrPassword);
}

void TestLogon::nullPassword()
{
    ENGINE_DB(db);
    // A NULL passwd in the row, not an empty string.
    db->Exec("Insert Into Opr (oprno,passwd) values ('nopass',NULL)");
    MessageScript messages;

    QCOMPARE(CheckLogon("nopass", "x"), LogonResult::WrongUserOrPassword);
    QCOMPARE(messages.Count(), 1);
    QVERIFY(IsWrongLogonMessage(messages.Shown()[0]));
    // A refusal stores no last user.
    QCOMPARE(LastUser(), QStringLiteral("korval"));

    // The name is matched in any case, and the stored form is lower case; the NULL row is left as
    // it is rather than rehashed.
    QCOMPARE(CheckLogon("NoPass", ""), LogonResult::Success);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(LastUser(), QStringLiteral("nopass"));
    QCOMPARE(StoredPassword("nopass"), QStringLiteral("<null>"));
    QVERIFY(!ConnectionOpen());
}

// Typed passwords are compared in lower case, as the other tests log on with "LamDuan" against
// "lamduan", so a stored clear text containing a capital matches no typing, and the row stays
// unchanged.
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

void TestLogon::oldRowsLogOnOnceAndAreRehashed()
{
    ENGINE_DB(db);
    // Three older forms of the same password: clear text, PBKDF2, and Argon2id at minimum limits.
    const struct {
        const char* user;
        QString stored;
    } rows[] = {
        {"ploy", QStringLiteral("lamduan")},            // clear text
        {"pim", Pbkdf2Row(QStringLiteral("lamduan"))},  // the earlier hash
        {"pat", WeakArgon2Row(QStringLiteral("lamduan"))},
    };
    for (const auto& row : rows)
        db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values ('%1','%2')").arg(row.user, row.stored));
    MessageScript messages;

    for (const auto& row : rows) {
        const QString user = QString::fromLatin1(row.user);
        // Each older form verifies and asks to be replaced before any logon.
        QVERIFY2(VerifyPassword("lamduan", row.stored), row.user);
        QVERIFY2(PasswordNeedsRehash(row.stored), row.user);
        // After a successful logon with upper-cased name and mixed-case password, the row must
        // hold today's hash and no clear text.
        QCOMPARE(CheckLogon(user.toUpper(), "LamDuan"), LogonResult::Success);
        const QString stored = StoredPassword(user);
        QVERIFY2(IsTodaysHash(stored), qPrintable(user + ": " + stored));
        QVERIFY(!stored.contains("lamduan"));
        QVERIFY(VerifyPassword("lamduan", stored));

        QCOMPARE(CheckLogon(user, "lamduan"), LogonResult::Success);
        QCOMPARE(StoredPassword(user), stored);  // today's hash is left alone
        QCOMPARE(CheckLogon(user, "lamduan2"), LogonResult::WrongUserOrPassword);
        QCOMPARE(LastUser(), user);
        QVERIFY(!ConnectionOpen());
    }
    // One message per row, each from its "lamduan2" attempt.
    QCOMPARE(messages.Count(), 3);
}

void TestLogon::hashedRow()
{
    ENGINE_DB(db);
    // A non-Latin password hashed in today's form; logging on must leave the row unchanged.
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
    // Kept so the final check shows that no logon switched the run to another database.
    const QString configured = theApp.m_strConnection;
    MessageScript messages;

    QCOMPARE(CheckLogon("anan", "abcd"), LogonResult::WrongUserOrPassword);
    QVERIFY(!ConnectionOpen());
    // An unknown name gets the same result and message as a wrong password.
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
    // The doubled apostrophe stores the name o'neil.
    db->Exec("Insert Into Opr (oprno,passwd) values ('o''neil','pw')");
    MessageScript messages;

    // The name is a value, never part of the statement.
    QCOMPARE(CheckLogon("x' or '1'='1", "pw"), LogonResult::WrongUserOrPassword);
    QCOMPARE(messages.Count(), 1);
    QVERIFY(IsWrongLogonMessage(messages.Shown()[0]));
    QVERIFY(!ConnectionOpen());

    // The typed name is lower-cased and bound as a value, so it finds o'neil.
    QCOMPARE(CheckLogon("O'Neil", "pw"), LogonResult::Success);
    QCOMPARE(LastUser(), QStringLiteral("o'neil"));
}

void TestLogon::databaseErrorShown()
{
    ENGINE_DB(db);
    // With the table gone the lookup fails, giving DatabaseError: one MB_OK message under the
    // program's name, never showing the typed password, and no last user stored.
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

void TestLogon::firstOperator()
{
    ENGINE_DB(db);
    MessageScript messages;
    OperatorNotices opened;
    // True on the fresh database; it adds nothing to opened and leaves the connection closed.
    QVERIFY(OperatorTableEmpty(opened));
    QVERIFY(opened.isEmpty());
    QVERIFY(!ConnectionOpen());

    const struct {
        const char* name;
        QString user, password, confirm, message;
        LogonOutcome::Field focus;
    } refusals[] = {
        {"no name", "", "pw", "pw", QStringLiteral("กรุณาใส่ชื่อผู้ใช้"), LogonOutcome::Field::User},
        {"blank name", "   ", "pw", "pw", QStringLiteral("กรุณาใส่ชื่อผู้ใช้"), LogonOutcome::Field::User},
        {"passwords differ", "noi", "pw1", "pw2", QStringLiteral("รหัสผ่านที่พิมพ์ทั้งสองครั้งไม่ตรงกัน\nกรุณาพิมพ์รหัสผ่านใหม่ทั้งสองช่อง"),
         LogonOutcome::Field::Password},
        {"differ in case", "noi", "Pw", "pw", QStringLiteral("รหัสผ่านที่พิมพ์ทั้งสองครั้งไม่ตรงกัน\nกรุณาพิมพ์รหัสผ่านใหม่ทั้งสองช่อง"),
         LogonOutcome::Field::Password},
        {"second typing empty", "noi", "pw", "", QStringLiteral("รหัสผ่านที่พิมพ์ทั้งสองครั้งไม่ตรงกัน\nกรุณาพิมพ์รหัสผ่านใหม่ทั้งสองช่อง"),
         LogonOutcome::Field::Password},
    };
    // Each refusal leaves the table empty: a name of spaces counts as none, and the two typings
    // are compared exactly, so a case difference or an empty second typing is refused.
    for (const auto& r : refusals) {
        const LogonOutcome outcome = CreateFirstOperator(r.user, r.password, r.confirm);
        QVERIFY2(outcome.result == LogonResult::Refused, r.name);
        QCOMPARE(outcome.message, r.message);
        QCOMPARE(outcome.caption, QStringLiteral("คำเตือน"));
        QVERIFY2(outcome.focus == r.focus, r.name);
    }
    QCOMPARE(db->Scalar("Select Count(*) From Opr").toInt(), 0);
    QCOMPARE(LastUser(), QStringLiteral("korval"));

    // Lower-cased as every logon; hashed like every operator's password.
    const LogonOutcome created = CreateFirstOperator("Somchai", "Lamduan", "Lamduan");
    QVERIFY(created.result == LogonResult::Success);
    QCOMPARE(created.message, QString());
    QCOMPARE(db->Scalar("Select Count(*) From Opr").toInt(), 1);
    QCOMPARE(db->Scalar("Select oprno From Opr").toString(), QStringLiteral("somchai"));
    const QString stored = StoredPassword("somchai");
    QVERIFY2(IsTodaysHash(stored), qPrintable(stored));
    QVERIFY(VerifyPassword("lamduan", stored));
    QCOMPARE(LastUser(), QStringLiteral("somchai"));
    QVERIFY(!ConnectionOpen());
    // With the row in place the table is no longer empty.
    QVERIFY(!OperatorTableEmpty(opened));

    // Once there is an operator nobody else is created this way.
    const LogonOutcome second = CreateFirstOperator("intruder", "x", "x");
    QVERIFY(second.result == LogonResult::OperatorsExist);
    QCOMPARE(second.message, QStringLiteral("มีผู้ใช้ในระบบแล้ว\nกรุณาเข้าสู่ระบบด้วยชื่อผู้ใช้และรหัสผ่านที่ได้รับ"));
    QCOMPARE(db->Scalar("Select Count(*) From Opr").toInt(), 1);
    QCOMPARE(LastUser(), QStringLiteral("somchai"));

    // The created operator logs on with any case; an empty password is refused, and that is the
    // one message counted at the end.
    QCOMPARE(CheckLogon("SOMCHAI", "LAMDUAN"), LogonResult::Success);
    QCOMPARE(CheckLogon("somchai", ""), LogonResult::WrongUserOrPassword);
    QVERIFY(!ConnectionOpen());

    // An empty password is stored as NULL, as the operators dialog does.
    db->Exec("Delete From Opr");
    QVERIFY(CreateFirstOperator("noi", "", "").result == LogonResult::Success);
    QVERIFY(db->Scalar("Select passwd From Opr Where oprno='noi'").isNull());
    QCOMPARE(CheckLogon("noi", ""), LogonResult::Success);
    QCOMPARE(messages.Count(), 1);  // the wrong empty password above
}

void TestLogon::unwritableSettingsWarnAfterLogon()
{
    // The ini is made read-only before the logon and given back write permission at the end.
    LogonScreen screen(kOneOperator);
    QVERIFY(screen.db);
    const QString ini = theApp.IniPath();
    QFile(ini).setPermissions(QFileDevice::ReadOwner);  // read-only, honoured even for root
    MessageScript messages;

    // The logon stands; the operator learns the name was not remembered.
    QCOMPARE(CheckLogon("somchai", ""), LogonResult::Success);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Shown()[0].text, SettingsNotSavedText());
    QVERIFY(messages.Shown()[0].text.contains(QDir::toNativeSeparators(ini)));
    QCOMPARE(LastUser(), QStringLiteral("korval"));
    QFile(ini).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestLogon::dialogOpens()
{
    LogonScreen screen(kOneOperator);
    // Written after the dialog is built and before Show, yet it appears in the user field, so the
    // dialog reads the ini when shown.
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
    // Neither button is a default or auto-default button, so Return is not taken by a button and
    // moves focus from field to field instead.
    for (QPushButton* button : {screen.ok, screen.cancel}) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->icon().isNull());
    }
    QCOMPARE(screen.ok->text(), QStringLiteral("ตกลง"));
    QCOMPARE(screen.cancel->text(), QStringLiteral("ยกเลิก"));
    // With operators there is nothing of the first-operator form.
    QVERIFY(!screen.dialog.m_bFirstOperator);
    QVERIFY(!screen.confirm->isVisible());
    QVERIFY(!screen.note->isVisible());
    QVERIFY(!ConnectionOpen());
}

void TestLogon::dialogDrivenByKeys()
{
    LogonScreen screen(QStringLiteral("Insert Into Opr (oprno,passwd) values ('somchai','%1')")
                           .arg(HashPassword(QStringLiteral("รหัสลับ"))));
    MessageScript messages;
    QVERIFY(screen.Show());

    // Return in the name field moves focus to the password, keypad Enter there moves it to the
    // date, and Return there moves it to OK; the dialog stays open throughout.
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

    // The click accepts the dialog: result 1, the name lower-cased, and the date at midnight.
    QTest::mouseClick(screen.ok, Qt::LeftButton);
    QCOMPARE(messages.Count(), 0);
    QVERIFY(!screen.dialog.isVisible());
    QCOMPARE(screen.dialog.result(), 1);
    QCOMPARE(screen.dialog.m_strUser, QStringLiteral("somchai"));
    QCOMPARE(screen.dialog.m_dtDrawDate, QDateTime(QDate(2005, 1, 16), QTime(0, 0)));
    QCOMPARE(LastUser(), QStringLiteral("somchai"));
}

void TestLogon::firstOperatorDialogDrivenByKeys()
{
    QFETCH(int, engine);
    // An empty database puts the dialog into its first-operator form.
    LogonScreen screen({}, engine);
    QVERIFY(screen.db);
    MessageScript messages;
    QVERIFY(screen.Show());
    QVERIFY(screen.dialog.m_bFirstOperator);
    QVERIFY(screen.note->isVisible());
    QVERIFY(screen.confirm->isVisible());
    QCOMPARE(screen.confirm->echoMode(), QLineEdit::Password);
    QCOMPARE(screen.user->maxLength(), 20);

    // Clears the name field with Backspace after selecting it, types each field, and uses Return
    // to move on; the last three Returns reach the date, then OK, then press it.
    const auto typeAll = [&](const QString& user, const QString& password, const QString& confirm) {
        screen.user->setFocus();
        screen.user->selectAll();
        QTest::keyClick(screen.user, Qt::Key_Backspace);
        TypeText(screen.user, user);
        QTest::keyClick(screen.user, Qt::Key_Return);
        TypeText(QApplication::focusWidget(), password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        TypeText(QApplication::focusWidget(), confirm);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // to the date
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // to OK
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // OK
    };

    // Passwords that differ: both are typed again.
    typeAll(QStringLiteral("น้อย"), QStringLiteral("รหัส1"), QStringLiteral("รหัส2"));
    // After differing passwords both password fields are emptied and focus goes back to the first
    // one.
    QCOMPARE(messages.Count(), 1);
    QVERIFY(messages.Shown()[0].text.startsWith(QStringLiteral("รหัสผ่านที่พิมพ์ทั้งสองครั้งไม่ตรงกัน")));
    QVERIFY(screen.dialog.isVisible());
    QCOMPARE(screen.passwd->text(), QString());
    QCOMPARE(screen.confirm->text(), QString());
    QCOMPARE(QApplication::focusWidget(), screen.passwd);

    // No name: the name is asked for.
    typeAll(QString(), QStringLiteral("รหัส1"), QStringLiteral("รหัส1"));
    // With no name, focus goes back to the name field and no row is written.
    QCOMPARE(messages.Count(), 2);
    QCOMPARE(messages.Shown()[1].text, QStringLiteral("กรุณาใส่ชื่อผู้ใช้"));
    QVERIFY(screen.dialog.isVisible());
    QCOMPARE(QApplication::focusWidget(), screen.user);
    QCOMPARE(screen.db->Scalar("Select Count(*) From Opr").toInt(), 0);

    typeAll(QStringLiteral("น้อย"), QStringLiteral("รหัส1"), QStringLiteral("รหัส1"));
    QCOMPARE(messages.Count(), 2);
    QVERIFY(!screen.dialog.isVisible());
    QCOMPARE(screen.dialog.result(), 1);
    // The dialog does not keep the typed password once the operator is created.
    QCOMPARE(screen.dialog.m_strPasswd, QString());
    QCOMPARE(screen.db->Scalar("Select oprno From Opr").toString(), QStringLiteral("น้อย"));
    QVERIFY(IsTodaysHash(StoredPassword(QStringLiteral("น้อย"))));
    QCOMPARE(LastUser(), QStringLiteral("น้อย"));
    QVERIFY(!ConnectionOpen());

    // The next logon is an ordinary one.
    CLogon next(nullptr);
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QVERIFY(!next.m_bFirstOperator);
    QVERIFY(!Control<QLineEdit>(&next, "confirmPasswd")->isVisible());
    QCOMPARE(Control<QLineEdit>(&next, CLogon::IDC_USER)->text(), QStringLiteral("น้อย"));
}

void TestLogon::firstOperatorCreatedElsewhereMeanwhile()
{
    LogonScreen screen;
    MessageScript messages;
    QVERIFY(screen.Show());
    QVERIFY(screen.dialog.m_bFirstOperator);
    // Another machine creates the first operator while this dialog is up.
    screen.db->Exec(kOneOperator);

    screen.user->setText("noi");
    screen.passwd->setText("pw");
    screen.confirm->setText("pw");
    QTest::mouseClick(screen.ok, Qt::LeftButton);
    // CreateFirstOperator finds an operator; its message is shown, and the dialog stays open in
    // the ordinary form without adding a row.
    QCOMPARE(messages.Count(), 1);
    QVERIFY(messages.Shown()[0].text.startsWith(QStringLiteral("มีผู้ใช้ในระบบแล้ว")));
    QVERIFY(screen.dialog.isVisible());
    QVERIFY(!screen.dialog.m_bFirstOperator);
    QVERIFY(!screen.confirm->isVisible());
    QCOMPARE(screen.db->Scalar("Select Count(*) From Opr").toInt(), 1);

    // The same dialog now logs on as usual.
    screen.user->setText("somchai");
    screen.passwd->clear();
    QTest::mouseClick(screen.ok, Qt::LeftButton);
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(screen.dialog.result(), 1);
}

void TestLogon::dialogStaysOpenAfterWrongAttempt()
{
    LogonScreen screen(QStringLiteral("Insert Into Opr (oprno,passwd) values ('anan','1234')"));
    MessageScript messages;
    QVERIFY(screen.Show());

    screen.user->setText("Anan");
    screen.passwd->setText("Wrong");
    // The refusal leaves both fields as typed, so the operator can correct just the password.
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

// The configured database cannot be opened: the logon tells the error and
// the fall-back warning, each once, before its own answer, and checks the
// operator against the local database from then on.
void TestLogon::unreachableDatabaseIsToldBeforeTheAnswer_data()
{
    // The right password is the empty one, because kOneOperator stores NULL.
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("password");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* name = engine == TestDb::Sqlite ? "local file" : "local firebird";
        QTest::addRow("%s, right password", name) << engine << QString();
        QTest::addRow("%s, wrong password", name) << engine << QStringLiteral("guess");
    }
}

void TestLogon::unreachableDatabaseIsToldBeforeTheAnswer()
{
    ENGINE_DB(db);
    QFETCH(QString, password);
    db->Exec(kOneOperator);
    // The configured connection points at a data source that cannot be opened, so the logon falls
    // back to the test database.
    theApp.m_strConnection =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1missing.mdb").arg(theApp.m_strAppDir);
    theApp.m_nDbKind = DbAccess;
    const bool right = password.isEmpty();

    MessageScript messages;
    QCOMPARE(CheckLogon("somchai", password), right ? LogonResult::Success : LogonResult::WrongUserOrPassword);
    // The open error comes first and names the file, then the fall-back warning; a wrong password
    // adds the refusal as a third message.
    QVERIFY2(messages.Count() == (right ? 2 : 3), qPrintable(messages.Texts()));
    QVERIFY2(messages.Shown()[0].text.contains(QStringLiteral("missing.mdb")), qPrintable(messages.Texts()));
    QCOMPARE(messages.Shown()[0].type, unsigned(MB_OK));
    QCOMPARE(messages.Shown()[1].text, QStringLiteral("ไม่สามารถติดต่อเครื่องแม่ได้\nโปรแกรมจะใช้ฐานข้อมูลภายในเครื่อง"));
    QCOMPARE(messages.Shown()[1].Icon(), unsigned(MB_ICONEXCLAMATION));
    if (!right)
        QVERIFY(IsWrongLogonMessage(messages.Shown()[2]));
    // The fall-back rewrites the connection string to the local test database, so later logons use
    // it directly.
    QCOMPARE(theApp.m_strConnection, db->ConnectionString());
    QVERIFY(!ConnectionOpen());

    // The run works on the local database now: nothing more to tell.
    messages.Clear();
    QCOMPARE(CheckLogon("somchai", QString()), LogonResult::Success);
    QCOMPARE(messages.Texts(), QString());
}

void TestLogon::dialogTellsAnUnreachableDatabaseOnce()
{
    // Same fall-back as above, reached from the dialog.
    LogonScreen screen(kOneOperator);
    theApp.m_strConnection =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1missing.mdb").arg(theApp.m_strAppDir);
    theApp.m_nDbKind = DbAccess;
    MessageScript messages;
    // Told while the dialog opens, where it first reads the operators.
    QVERIFY(screen.Show());
    // Both messages come during Show; the note stays hidden because the local database already
    // holds an operator.
    QVERIFY2(messages.Count() == 2, qPrintable(messages.Texts()));
    QCOMPARE(messages.Shown()[1].text, QStringLiteral("ไม่สามารถติดต่อเครื่องแม่ได้\nโปรแกรมจะใช้ฐานข้อมูลภายในเครื่อง"));
    QVERIFY(!screen.note->isVisible());

    screen.user->setText(QStringLiteral("somchai"));
    screen.passwd->clear();
    // The logon adds no message, because the run already uses the local database.
    QTest::mouseClick(screen.ok, Qt::LeftButton);
    QCOMPARE(screen.dialog.result(), 1);
    QCOMPARE(messages.Count(), 2);
    QVERIFY(!ConnectionOpen());
}

void TestLogon::dialogCancels_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << "escape";
    QTest::newRow("cancel button") << "button";
    QTest::newRow("close box") << "close";
}

// Cancelling by any of the three ways gives result 0 with no message, and leaves the stored last
// user unchanged even though a password was typed.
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
    // The zero-delay timer fires only once DoModal's event loop is running, so Escape reaches the
    // dialog while it is modal.
    QTimer::singleShot(0, &screen.dialog, [&screen] { QTest::keyClick(screen.user, Qt::Key_Escape); });
    QCOMPARE(screen.dialog.DoModal(), 0);
}

void TestLogon::passwordHashForm()
{
    // Two hashes of the same text differ because each carries its own salt.
    const QString a = HashPassword(QStringLiteral("abc"));
    const QString b = HashPassword(QStringLiteral("abc"));
    QVERIFY(a != b);  // salted
    QVERIFY2(IsTodaysHash(a), qPrintable(a));
    QVERIFY(a.size() <= 200);  // fits the passwd column
    QVERIFY(IsPasswordHash(a));
    QVERIFY(VerifyPassword("abc", a));
    QVERIFY(!VerifyPassword("abd", a));
    QVERIFY(!VerifyPassword("", a));
    QVERIFY(VerifyPassword(QStringLiteral("ตุ๊กตา"), HashPassword(QStringLiteral("ตุ๊กตา"))));

    // Every older form verifies and asks to be replaced.
    const QString old = Pbkdf2Row("abc");
    QVERIFY(IsPasswordHash(old));
    QVERIFY(VerifyPassword("abc", old));
    QVERIFY(!VerifyPassword("abd", old));
    QVERIFY(PasswordNeedsRehash(old));
    const QString weak = WeakArgon2Row("abc");
    QVERIFY(VerifyPassword("abc", weak));
    QVERIFY(PasswordNeedsRehash(weak));
    QVERIFY(!PasswordNeedsRehash(a));

    // Clear text is compared exactly; a broken hash is just clear text.
    QVERIFY(!IsPasswordHash("abc"));
    QVERIFY(PasswordNeedsRehash("abc"));
    // A PBKDF2 prefix with empty fields is not taken for a hash.
    QVERIFY(!IsPasswordHash("pbkdf2-sha256$x$$"));
    // A damaged Argon2id string verifies nothing.
    QVERIFY(!VerifyPassword("abc", "$argon2id$v=19$m=65536,t=2,p=1$broken"));
    // At this level clear text is compared exactly, with no lower-casing, and an empty stored text
    // matches only an empty password.
    QVERIFY(VerifyPassword("abc", "abc"));
    QVERIFY(!VerifyPassword("abc", "Abc"));
    QVERIFY(VerifyPassword("", ""));
}

QTEST_MAIN(TestLogon)
#include "tst_logon.moc"
