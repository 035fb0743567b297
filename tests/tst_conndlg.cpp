/*
 * Tests CConnDlg, which lets the operator pick a database kind and a data source, then stores a
 * string built from that kind's template under Connection in the database section of the settings
 * file. init gives each test a fresh program folder and swaps g_pConnection for a Connection that
 * is never opened, so the dialog works from theApp.m_strConnection; cleanup puts the saved pointer
 * back. Keyboard helpers drive the kind list, the source field and the Set button.
 * StoredConnection and FileBytes then show what reached the file. ParseConnectionChoice and
 * IsSafeDataSource are checked directly against data tables.
 */
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/ConnectionTemplates.h"
#include "core/DataAccess.h"
#include "core/IniFile.h"
#include "core/ui/ConnDlg.h"
#include "support/MessageScript.h"
#include "support/ScopedEnv.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A stored kind-3 string whose data source is host server1 with database korval. The dialog shows
// only the host, in capitals.
const QString kFirebirdServer1 =
    QStringLiteral("Provider=SIBPROvider.2;Password=s3cret;User ID=korval;Data Source=server1:korval");

template <typename T>
T* Control(QWidget& dialog, int id)
{
    // Controls are found by their decimal id as object name, and the run aborts if one is absent.
    T* control = dialog.findChild<T*>(QString::number(id));
    if (!control)
        qFatal("control %d missing", id);
    return control;
}

void ChooseKind(CConnDlg& dialog, int kind)
{
    // Home selects index 0 and each Down moves one item. So kind n ends at index n whatever was
    // selected before, over the four kinds 0 to 3.
    QComboBox* combo = Control<QComboBox>(dialog, CConnDlg::IDC_KIND);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < kind; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
}

void TypeSource(CConnDlg& dialog, const QString& text)
{
    QLineEdit* edit = Control<QLineEdit>(dialog, CConnDlg::IDC_SOURCE);
    edit->setFocus();
    // Ctrl+A then Backspace empties the field, so the typed text replaces the old source instead
    // of being appended. An empty text leaves the field empty.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void PressSet(CConnDlg& dialog)
{
    // Set is pressed with the space bar after it gets focus, like the other keyboard steps.
    QPushButton* set = Control<QPushButton>(dialog, CConnDlg::IDC_SET);
    set->setFocus();
    QTest::keyClick(set, Qt::Key_Space);
}
}  // namespace

class TestConnDlg : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The global connection found at init, put back in cleanup so tests that repoint g_pConnection
    // leave it as they found it.
    Connection* m_savedConnection = nullptr;
    // Owned here and pointed to by g_pConnection during each test, so the dialog sees a connection
    // that was never opened.
    std::unique_ptr<Connection> m_neverOpened;

    QString StoredConnection() const
    {
        // <missing> marks a Connection key that was never written.
        return IniFile(theApp.IniPath())
            .ReadString(QStringLiteral("database"), QStringLiteral("Connection"), QStringLiteral("<missing>"));
    }
    QByteArray FileBytes() const
    {
        QFile file(theApp.IniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // Program folder with capitals, as a Windows-made folder would have.
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/KorvalConn-XXXXXX"));
        QVERIFY(m_dir->isValid());
        // The folder ends in a slash. The default data source is this folder plus Korval.mdb, and
        // setRefused places a KORVAL.INI folder directly inside it.
        theApp.m_strAppDir = m_dir->path() + QStringLiteral("/Prog/");
        QVERIFY(QDir().mkpath(theApp.m_strAppDir));
        // Each test starts from the default kind-0 string for this folder.
        theApp.m_strConnection = theApp.DefaultAccessConnection();
        // The computer name that IDC_COMPUTER is expected to show.
        theApp.m_strOprno = QStringLiteral("PC-KEY1");
        m_savedConnection = g_pConnection;
        m_neverOpened = std::make_unique<Connection>();
        g_pConnection = m_neverOpened.get();
    }
    void cleanup()
    {
        g_pConnection = m_savedConnection;
        m_neverOpened.reset();
    }

    void parseConnection_data()
    {
        // ParseConnectionChoice maps the provider to a kind from 0 to 3 and extracts the data
        // source. For kind 3 only the host before the colon is kept, upper-cased; an empty host
        // keeps the whole value, as in the firebird no host row.
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("source");
        QTest::newRow("access") << QStringLiteral(
            "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Password=;Data Source=/Data/Korval.mdb")
                                << 0 << QStringLiteral("/Data/Korval.mdb");
        QTest::newRow("sql server") << QStringLiteral(
            "Provider=SQLOLEDB.1;password=x;Initial Catalog=korval;Data Source=Master2;")
                                    << 1 << QStringLiteral("Master2");
        QTest::newRow("oracle") << QStringLiteral("Provider=MSDAORA.1;Data Source=OraHost;User ID=korval") << 2
                                << QStringLiteral("OraHost");
        QTest::newRow("firebird host") << kFirebirdServer1 << 3 << QStringLiteral("SERVER1");
        QTest::newRow("firebird local") << QStringLiteral(
            "Provider=SIBPROvider.2;Data Source=localhost:korval;Persist Security Info=True")
                                        << 3 << QStringLiteral("LOCALHOST");
        QTest::newRow("firebird no host")
            << QStringLiteral("Provider=SIBPROvider.2;Data Source=:korval;") << 3 << QStringLiteral(":korval");
        // With no data source the kind still comes from the provider, and the source is empty.
        QTest::newRow("no data source") << QStringLiteral("Provider=SIBPROvider.2;User ID=korval") << 3 << QString();
        // The dialog reads the data source as the engine does.
        QTest::newRow("quoted file with a semicolon")
            << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/Data/a;b.mdb\";User ID=admin") << 0
            << QStringLiteral("/Data/a;b.mdb");
        // Blanks around the key and the value are dropped before the host is taken.
        QTest::newRow("blanks around the host")
            << QStringLiteral("Provider=SIBPROvider.2;Data Source = server1:korval ;") << 3
            << QStringLiteral("SERVER1");
        // Key order does not matter: the provider is still found after the data source.
        QTest::newRow("data source first")
            << QStringLiteral("Data Source=OraHost;Provider=MSDAORA.1") << 2 << QStringLiteral("OraHost");
    }
    void parseConnection()
    {
        QFETCH(QString, connection);
        QFETCH(int, kind);
        QFETCH(QString, source);
        const ConnectionChoice choice = ParseConnectionChoice(connection);
        QCOMPARE(choice.kind, kind);
        QCOMPARE(choice.source, source);
    }

    void opensOnDefaultAccessString()
    {
        CConnDlg dialog;
        dialog.show();
        // With the default string, kind 0 is selected and its full file path fills the source
        // field.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("การติดต่อฐานข้อมูล"));
        QCOMPARE(Control<QComboBox>(dialog, CConnDlg::IDC_KIND)->currentText(), QStringLiteral("Access Database File"));
        QCOMPARE(Control<QLineEdit>(dialog, CConnDlg::IDC_SOURCE)->text(),
                 theApp.m_strAppDir + QStringLiteral("Korval.mdb"));
        QCOMPARE(Control<QLabel>(dialog, CConnDlg::IDC_SOURCE_LABEL)->text(), QStringLiteral("ไฟล์ฐานข้อมูล"));
        QCOMPARE(Control<QLabel>(dialog, CConnDlg::IDC_COMPUTER)->text(), QStringLiteral("PC-KEY1"));
        QCOMPARE(Control<QPushButton>(dialog, CConnDlg::IDC_SET)->text(), QStringLiteral("กำหนด"));
        QCOMPARE(Control<QPushButton>(dialog, IDCANCEL)->text(), QStringLiteral("ยกเลิก"));
        // Exactly four kinds are offered, and index 3 is the last.
        QCOMPARE(Control<QComboBox>(dialog, CConnDlg::IDC_KIND)->count(), 4);
        QCOMPARE(Control<QComboBox>(dialog, CConnDlg::IDC_KIND)->itemText(3), QStringLiteral("Firebird Server"));
    }

    void opensOnFirebirdMasterMachine()
    {
        // With no opened connection, the kind and source come from the configured string. The
        // label switches to the text the server kinds use.
        theApp.m_strConnection = kFirebirdServer1;
        CConnDlg dialog;
        dialog.show();
        QCOMPARE(Control<QComboBox>(dialog, CConnDlg::IDC_KIND)->currentIndex(), 3);
        QCOMPARE(Control<QLineEdit>(dialog, CConnDlg::IDC_SOURCE)->text(), QStringLiteral("SERVER1"));
        QCOMPARE(Control<QLabel>(dialog, CConnDlg::IDC_SOURCE_LABEL)->text(), QStringLiteral("เครื่องแม่"));
    }

    // Once the program has connected, the dialog shows the connection it
    // really used, not the configured one.
    void prefersTheConnectionLastOpened()
    {
        auto db = TestDb::Create(TestDb::Sqlite);
        Connection connection;
        // After Open and Close the connection has been opened once but is no longer open, and the
        // dialog still prefers its string to the configured kind-3 one.
        connection.Open(db->ConnectionString());
        connection.Close();
        g_pConnection = &connection;
        theApp.m_strConnection = kFirebirdServer1;

        CConnDlg dialog;
        dialog.show();
        // The test database string is expected to parse as kind 0, with its data source shown
        // unchanged.
        QCOMPARE(Control<QComboBox>(dialog, CConnDlg::IDC_KIND)->currentIndex(), 0);
        QCOMPARE(Control<QLineEdit>(dialog, CConnDlg::IDC_SOURCE)->text(),
                 ConnectionFields(db->ConnectionString()).DataSource());
        // Repointed before the local connection is destroyed, so g_pConnection never refers to a
        // dead object.
        g_pConnection = m_neverOpened.get();
    }

    void labelFollowsKind()
    {
        // The label follows each change of kind without pressing Set: kind 0 shows the file label,
        // kinds 1 and 3 the server label. m_nKind tracks the index.
        CConnDlg dialog;
        dialog.show();
        QLabel* label = Control<QLabel>(dialog, CConnDlg::IDC_SOURCE_LABEL);
        ChooseKind(dialog, 1);
        QCOMPARE(dialog.m_nKind, 1);
        QCOMPARE(label->text(), QStringLiteral("เครื่องแม่"));
        ChooseKind(dialog, 0);
        QCOMPARE(label->text(), QStringLiteral("ไฟล์ฐานข้อมูล"));
        ChooseKind(dialog, 3);
        QCOMPARE(label->text(), QStringLiteral("เครื่องแม่"));
    }

    void storesTemplateOfKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        // Each kind stores its own template with the typed source inserted as given, case kept
        // (MASTER2, orahost). Only kind 3 adds :korval, and an empty source still stores a full
        // string ending in Data Source=;.
        QTest::newRow("access") << 0 << QStringLiteral("/srv/data/korval.mdb")
                                << QStringLiteral(
                                       "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;"
                                       "Password=;Data Source=/srv/data/korval.mdb;");
        QTest::newRow("sql server") << 1 << QStringLiteral("MASTER2")
                                    << QStringLiteral(
                                           "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=korval;"
                                           "password=;Initial Catalog=korval;Data Source=MASTER2;");
        QTest::newRow("oracle") << 2 << QStringLiteral("orahost")
                                << QStringLiteral(
                                       "Provider=MSDAORA.1;Persist Security Info=False;User ID=korval;"
                                       "Password=;Data Source=orahost;");
        QTest::newRow("firebird") << 3 << QStringLiteral("server1")
                                  << QStringLiteral(
                                         "Provider=SIBPROvider.2;Password=;User ID=korval;"
                                         "Data Source=server1:korval;");
        QTest::newRow("empty source") << 0 << QString()
                                      << QStringLiteral(
                                             "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;"
                                             "User ID=admin;Password=;Data Source=;");
    }
    void storesTemplateOfKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        MessageScript messages;
        CConnDlg dialog;
        dialog.show();
        ChooseKind(dialog, kind);
        TypeSource(dialog, source);
        PressSet(dialog);
        // 1 is the value of QDialog::Accepted.
        QCOMPARE(dialog.result(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(StoredConnection(), expected);
        // The raw file also holds the string literally on a Connection= line, compared as Latin-1
        // bytes.
        QVERIFY(FileBytes().contains("Connection=" + expected.toLatin1()));
    }

    // The password in the strings is the one the settings file already
    // holds, quoted where the string's syntax needs it; the machine's
    // password (file or environment) never lands in the settings file.
    void templateTakesConfiguredPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("inString");
        QTest::newRow("plain") << QStringLiteral("s3cret") << QStringLiteral("s3cret");
        QTest::newRow("separator") << QStringLiteral("ab;cd") << QStringLiteral("\"ab;cd\"");
        QTest::newRow("quotes and thai") << QStringLiteral("it's \"รหัส\"") << QStringLiteral("\"it's \"\"รหัส\"\"\"");
        // With no Password key in the settings, the stored string carries an empty Password=.
        QTest::newRow("none in the settings") << QString() << QString();
    }
    void templateTakesConfiguredPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, inString);
        QTemporaryDir secrets;
        const QString file = secrets.filePath(QStringLiteral("korval.password"));
        QFile machine(file);
        QVERIFY(machine.open(QIODevice::WriteOnly));
        machine.write("machine-only\n");
        machine.close();
        // Both the file variable and the password variable are set, so a leak through either would
        // show in the stored string.
        ScopedEnv fileEnv("KORVAL_DB_PASSWORD_FILE", file.toUtf8());
        ScopedEnv passwordEnv("KORVAL_DB_PASSWORD", "from-environment");
        // A null password leaves the key unwritten instead of writing an empty value.
        if (!password.isNull())
            theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("Password"), password);
        CConnDlg dialog;
        dialog.show();
        ChooseKind(dialog, 3);
        TypeSource(dialog, QStringLiteral("server1"));
        PressSet(dialog);
        const QString stored = StoredConnection();
        QCOMPARE(stored, QStringLiteral("Provider=SIBPROvider.2;Password=%1;User ID=korval;Data Source=server1:korval;")
                             .arg(inString));
        // Parsing the stored string back gives the original password. Wrapping in double quotes
        // and doubling inner quotes round-trips, as the quotes and thai row shows.
        QCOMPARE(ConnectionFields(stored).Password(), password);
        QCOMPARE(ConnectionFields(stored).DataSource(), QStringLiteral("server1:korval"));
    }

    void cancelWritesNothing()
    {
        // Starts from a written kind-3 string, so any overwrite by a cancelled dialog would change
        // the bytes.
        theApp.WriteIniString(QStringLiteral("database"), QStringLiteral("Connection"), kFirebirdServer1);
        const QByteArray before = FileBytes();
        // One pass per way of cancelling, each with a new dialog, checked against the same saved
        // bytes.
        for (bool escape : {true, false}) {
            CConnDlg dialog;
            dialog.show();
            // Kind and source are changed first, so cancelling has edits it must throw away.
            ChooseKind(dialog, 1);
            TypeSource(dialog, QStringLiteral("other"));
            if (escape) {
                QTest::keyClick(Control<QLineEdit>(dialog, CConnDlg::IDC_SOURCE), Qt::Key_Escape);
            } else {
                QPushButton* cancel = Control<QPushButton>(dialog, IDCANCEL);
                cancel->setFocus();
                QTest::keyClick(cancel, Qt::Key_Space);
            }
            QVERIFY(!dialog.isVisible());
            // 0 is the value of QDialog::Rejected.
            QCOMPARE(dialog.result(), 0);
            QCOMPARE(FileBytes(), before);
        }
    }

    void enterMovesFocus()
    {
        CConnDlg dialog;
        dialog.show();
        dialog.activateWindow();
        // Focus changes need an active window, so the test waits for activation before pressing
        // Return.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* edit = Control<QLineEdit>(dialog, CConnDlg::IDC_SOURCE);
        edit->setFocus();
        // Return in the source field moves focus to Set instead of accepting, so nothing is
        // stored.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), Control<QPushButton>(dialog, CConnDlg::IDC_SET));
        QCOMPARE(StoredConnection(), QStringLiteral("<missing>"));
    }

    // A set that would store nothing sound is refused with a warning; the
    // dialog stays open with what was typed, and stores once it is put right.
    void setRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("unwritable");
        QTest::addColumn<QString>("message");
        // A data source may not end its key and add another one to the string.
        QTest::newRow("source reaching other keys")
            << QStringLiteral("evil;Password=x") << false
            << QStringLiteral("ชื่อเครื่องหรือไฟล์ฐานข้อมูลต้องไม่มีเครื่องหมาย ; หรือการขึ้นบรรทัดใหม่");
        // The frame must not ask for a restart that would change nothing.
        QTest::newRow("settings file not writable")
            << QStringLiteral("server1") << true << QStringLiteral("ไม่สามารถบันทึกการติดต่อฐานข้อมูลลงในไฟล์ได้");
    }
    void setRefused()
    {
        QFETCH(QString, source);
        QFETCH(bool, unwritable);
        QFETCH(QString, message);
        // A folder at the settings file's own path makes the file unwritable regardless of
        // permissions.
        const QString blocker = theApp.m_strAppDir + QStringLiteral("KORVAL.INI");
        if (unwritable)
            QVERIFY(QDir().mkdir(blocker));
        MessageScript messages;
        CConnDlg dialog;
        dialog.show();
        ChooseKind(dialog, 3);
        TypeSource(dialog, source);
        PressSet(dialog);
        QCOMPARE(messages.Count(), 1);
        // startsWith lets the unwritable message carry more text after this prefix. On failure
        // every shown text is printed.
        QVERIFY2(messages.Shown().at(0).text.startsWith(message), qPrintable(messages.Texts()));
        QCOMPARE(messages.Shown().at(0).caption, QStringLiteral("คำเตือน"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(Control<QLineEdit>(dialog, CConnDlg::IDC_SOURCE)->text(), source);
        QCOMPARE(StoredConnection(), QStringLiteral("<missing>"));

        // The second press must succeed: either the blocking folder is removed, or a safe source
        // replaces the bad one.
        if (unwritable)
            QVERIFY(QDir().rmdir(blocker));
        else
            TypeSource(dialog, QStringLiteral("good-host"));
        PressSet(dialog);
        QCOMPARE(dialog.result(), 1);
        // Count stays 1, so a successful store shows no message.
        QCOMPARE(messages.Count(), 1);
        // In the unwritable row the source that was refused before is now stored unchanged.
        QCOMPARE(StoredConnection(), QStringLiteral("Provider=SIBPROvider.2;Password=;User ID=korval;Data Source=")
                                         + (unwritable ? source : QStringLiteral("good-host"))
                                         + QStringLiteral(":korval;"));
    }

    // The general menu's item runs the dialog; a written connection asks for
    // a restart and closes the frame, cancel leaves everything as it was.
    void frameCommand_data()
    {
        QTest::addColumn<bool>("set");
        QTest::newRow("set") << true;
        QTest::newRow("cancel") << false;
    }
    void frameCommand()
    {
        QFETCH(bool, set);
        MessageScript messages;
        CMainFrame frame;
        frame.show();
        QAction* action = frame.CommandAction(ID_DB_CONNECTION);
        QVERIFY(action->isEnabled());
        // Starts true, so the check fails if the callback never runs. The callback, run once the
        // dialog is modal, reports back through the reference.
        bool connectionOpen = true;
        WhenModalOpens([set, &connectionOpen](QWidget* modal) {
            auto* dialog = qobject_cast<CConnDlg*>(modal);
            if (!dialog)
                qFatal("the connection dialog did not open");
            // The connection is expected to be closed while the dialog is up.
            connectionOpen = g_pConnection->IsOpen();
            if (set) {
                ChooseKind(*dialog, 3);
                TypeSource(*dialog, QStringLiteral("server1"));
                PressSet(*dialog);
            } else {
                // Escape on the kind list cancels the dialog.
                QTest::keyClick(Control<QComboBox>(*dialog, CConnDlg::IDC_KIND), Qt::Key_Escape);
            }
        });
        action->trigger();
        QVERIFY(!connectionOpen);
        if (set) {
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(messages.Shown().at(0).text, QStringLiteral("คุณต้องเปิดโปรแกรมขึ้นใหม่"));
            QCOMPARE(messages.Shown().at(0).caption, QStringLiteral("คำเตือน"));
            // After storing, the frame closes once the restart message has been shown.
            QVERIFY(!frame.isVisible());
            QCOMPARE(StoredConnection(),
                     QStringLiteral("Provider=SIBPROvider.2;Password=;User ID=korval;Data Source=server1:korval;"));
        } else {
            QCOMPARE(messages.Count(), 0);
            QVERIFY(frame.isVisible());
            QCOMPARE(StoredConnection(), QStringLiteral("<missing>"));
        }
    }

    void lineBreaksAreUnsafe_data()
    {
        // IsSafeDataSource refuses a semicolon, which would end the Data Source value, as well as
        // line feeds and carriage returns. Blanks and slashes pass.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("safe");
        QTest::newRow("path with blanks") << QStringLiteral("/home/u/My Data/korval.mdb") << true;
        QTest::newRow("host with port") << QStringLiteral("server1/3051") << true;
        QTest::newRow("semicolon") << QStringLiteral("a;b") << false;
        QTest::newRow("newline") << QStringLiteral("a\nUser ID=x") << false;
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << false;
    }
    void lineBreaksAreUnsafe()
    {
        QFETCH(QString, source);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeDataSource(source), safe);
    }
};

QTEST_MAIN(TestConnDlg)
#include "tst_conndlg.moc"
