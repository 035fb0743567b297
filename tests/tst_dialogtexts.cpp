// Every dialog shows its whole text: each label gets the height its text
// needs, Thai marks above the first line and below the last included, on
// a 1600 x 1000 screen with the desktop's font or any of the Thai fonts the
// setup installs.
#include "betting/ui/Cust.h"
#include "betting/ui/Cut.h"
#include "betting/ui/Limit.h"
#include "betting/ui/NumLimit.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/Config.h"
#include "core/ui/ConnDlg.h"
#include "core/ui/Deldat.h"
#include "core/ui/Logon.h"
#include "core/ui/MessageBoxQt.h"
#include "core/ui/Opr.h"
#include "reports/ui/DlgRep1.h"
#include "settlement/ui/Custpay.h"
#include "settlement/ui/Reswin.h"
#include "settlement/ui/Selcus.h"
#include "support/Fixture.h"
#include "support/TestDb.h"
#include "support/WholeTexts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Picks the branch in Open. Every value from KeepLimits on falls to Open's outer default, and
// LayOffReportChoice reaches CDlgRep1 through the inner default. The value travels through the
// test data as an int and is cast back in the test.
enum Dialog {
    Logon,
    FirstOperator,
    Message,
    Operators,
    Customers,
    ConnectionDialog,
    EntryFormats,
    DrawDeletion,
    KeepLimits,
    NumberLimits,
    DrawResult,
    LayOff,
    CustomerChoice,
    Receipts,
    LayOffReportChoice,
};

// A dialog over a fresh database, as the program opens it.
struct Shown {
    std::unique_ptr<TestDb> db;
    std::unique_ptr<QWidget> dialog;
    bool connectionOpened = false;
    // The dialog is reset first, so it is destroyed while the application connection is still
    // open. The connection is closed only when Open set connectionOpened. db, declared first, is
    // destroyed last.
    ~Shown()
    {
        dialog.reset();
        if (connectionOpened)
            theApp.CloseConnection();
    }
};

// Builds a new SQLite database for the application, seeds only what the chosen dialog needs, then
// constructs the dialog and hands it to s.
void Open(Dialog which, Shown& s)
{
    s.db = TestDb::CreateForApp(TestDb::Sqlite);
    switch (which) {
    case Logon:
        // One operator row with a NULL password; the FirstOperator case builds the same CLogon
        // over an empty Opr table.
        s.db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values ('somchai',NULL)"));
        s.dialog = std::make_unique<CLogon>(nullptr);
        break;
    case FirstOperator:
        s.dialog = std::make_unique<CLogon>(nullptr);
        break;
    case Message: {
        MessageRequest request;
        // Three lines of text, so the box's label must fit several lines, including the marks
        // around the first and last.
        request.text = QStringLiteral("ยี่ปั๊วรายนี้ยังมีรายการซื้อที่ฟื้นคืนได้\nกรุณาตรวจสอบก่อนลบ\nเลขที่ญู่ ฐู้ ฎุ ฏุ");
        request.caption = QStringLiteral("คำเตือน");
        request.type = MB_YESNO | MB_ICONQUESTION;
        s.dialog = BuildQtMessageBox(request);
        break;
    }
    case Operators:
        s.db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values ('somchai',NULL)"));
        s.dialog = std::make_unique<COpr>();
        break;
    case Customers:
        // The customer row goes in before OpenConnection and before CCust is built.
        // connectionOpened lets ~Shown close what was opened here.
        Fixture(*s.db).Customer(1, QStringLiteral("ปั๊มน้ำมันฐู้ญู่"));
        theApp.OpenConnection();
        s.connectionOpened = true;
        s.dialog = std::make_unique<CCust>();
        break;
    case ConnectionDialog:
        s.dialog = std::make_unique<CConnDlg>();
        break;
    case EntryFormats:
        s.dialog = std::make_unique<CConfig>();
        break;
    case DrawDeletion:
        s.dialog = std::make_unique<CDeldat>();
        break;
    default:
        // The windows a command runs over its open connection.
        Fixture(*s.db)
            .Customer(1, QStringLiteral("ปั๊มน้ำมันฐู้ญู่"))
            .Supplier(1, QStringLiteral("เจ้ามือญู่"))
            .Bet(1, 1, "123", 100, 50, 20);
        theApp.OpenConnection();
        s.connectionOpened = true;
        // Same seeded database and open connection for each of these; only the widget differs.
        switch (which) {
        case KeepLimits:
            s.dialog = std::make_unique<CLimit>();
            break;
        case NumberLimits:
            s.dialog = std::make_unique<CNumLimit>();
            break;
        case DrawResult:
            s.dialog = std::make_unique<CReswin>();
            break;
        case LayOff:
            s.dialog = std::make_unique<CCut>();
            break;
        case CustomerChoice:
            s.dialog = std::make_unique<CSelcus>();
            break;
        case Receipts:
            s.dialog = std::make_unique<CCustpay>();
            break;
        default:
            s.dialog = std::make_unique<CDlgRep1>();
            break;
        }
        break;
    }
}

}  // namespace

class TestDialogTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void labelsGetTheHeightTheirTextNeeds_data();
    void labelsGetTheHeightTheirTextNeeds();
};

// Creates the global connection once if none exists. A screen of another size only warns, so the
// rows still run.
void TestDialogTexts::initTestCase()
{
    if (!g_pConnection)
        g_pConnection = new Connection;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1600, 1000))
        qWarning("screen %dx%d, not 1600x1000", screen.width(), screen.height());
}

// The cross product of 15 dialogs and 12 fonts gives 180 rows. The empty family with 0 points
// means the desktop's own font.
void TestDialogTexts::labelsGetTheHeightTheirTextNeeds_data()
{
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    const struct {
        const char* name;
        Dialog dialog;
    } dialogs[] = {
        {"logon", Logon},
        {"first operator", FirstOperator},
        {"message box", Message},
        {"operators", Operators},
        {"customers", Customers},
        {"connection", ConnectionDialog},
        {"entry formats", EntryFormats},
        {"draw deletion", DrawDeletion},
        {"keep limits", KeepLimits},
        {"number limits", NumberLimits},
        {"draw result", DrawResult},
        {"lay-off", LayOff},
        {"customer choice", CustomerChoice},
        {"receipts", Receipts},
        {"lay-off report choice", LayOffReportChoice},
    };
    const struct {
        const char* family;
        int points;
    } fonts[] = {{"", 0},          {"Laksaman", 12}, {"Laksaman", 9}, {"Norasi", 11}, {"Kinnari", 11},
                 {"Garuda", 10},   {"Loma", 10},     {"Waree", 10},   {"Umpush", 11}, {"Tlwg Typist", 9},
                 {"Sawasdee", 11}, {"Purisa", 10}};
    // Row tags read like "logon, Laksaman 12" or "message box, desktop font 0".
    for (const auto& d : dialogs)
        for (const auto& f : fonts)
            QTest::addRow("%s, %s %d", d.name, *f.family ? f.family : "desktop font", f.points)
                << int(d.dialog) << QString::fromLatin1(f.family) << f.points;
}

void TestDialogTexts::labelsGetTheHeightTheirTextNeeds()
{
    QFETCH(int, dialog);
    QFETCH(QString, family);
    QFETCH(int, points);
    // Kept alive for the whole test so the font stays in force while the dialog is shown. A family
    // that is not installed fails the row with its name.
    const DesktopFont font(family, points);
    QVERIFY2(font.Found(), qPrintable(family));
    Shown s;
    Open(Dialog(dialog), s);
    QVERIFY(s.db);
    s.dialog->show();
    // Waits for the window to be exposed, then processEvents lets pending layout and paint events
    // run before labels are measured.
    QVERIFY(QTest::qWaitForWindowExposed(s.dialog.get()));
    QApplication::processEvents();
    // The image name is the row tag with spaces turned into underscores and commas dropped:
    // "logon, Laksaman 12" becomes "logon_Laksaman_12".
    const QString image = SaveWindowImage(s.dialog.get(), QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u','));
    const QStringList shortOnes = ShortLabels(s.dialog.get());
    // On failure the message names each short label, joined by "; ", and the saved image path.
    QVERIFY2(shortOnes.isEmpty(), qPrintable(shortOnes.join(QStringLiteral("; ")) + QStringLiteral(" — see ") + image));
    // Nothing of the text leaves the screen either.
    QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(s.dialog->frameGeometry()));
}

// The dialogs as the operator's 1600 x 1000 screen shows them.
int main(int argc, char** argv)
{
    // The tests run inside RunOnScreen with a 1600 x 1000 screen; the lambda receives the
    // arguments to hand to qExec.
    return RunOnScreen(QSize(1600, 1000), argc, argv, [](int n, char** args) {
        TestDialogTexts test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, n, args);
    });
}

#include "tst_dialogtexts.moc"
