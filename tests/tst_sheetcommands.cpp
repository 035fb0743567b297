// The main frame's spreadsheet and transfer commands, run from their
// actions with the file question and the customer choice answered.
#include "app/MainFrm.h"
#include "betting/BetBook.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/BetImport.h"
#include "reports/Spreadsheet.h"
#include "reports/ui/DlgRep1.h"
#include "reports/ui/SheetCommands.h"
#include "support/FakeOpener.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"
#include "support/XlsxProbe.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestSheetCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importCommand_data()
    {
        QTest::addColumn<int>("engine");
        AddEngineRows();
    }
    void importCommand();
    void importRefusedWhileClosed_data();
    void importRefusedWhileClosed();
    void importMessageCountsLines_data();
    void importMessageCountsLines();
    void salesExportCommand();
    void exportWritesAnXlsxName_data();
    void exportWritesAnXlsxName();
    void exportTellsWhereTheFileIs_data();
    void exportTellsWhereTheFileIs();
    void rebuildAndSendCommands();

private:
    QString m_answer;  // the file the file question returns
    // Counts how often the scripted modal handler ran; the import tests use it to prove that the
    // customer chooser opened, or did not, for each trigger.
    int m_chooserCalls = 0;
    // Every URL the recording opener from init received, in order; the export tests compare it
    // with the file they expect to be opened.
    QList<QUrl> m_opened;
    // The file asker and URL opener in place before init replaced them; cleanup puts both back so
    // the hooks do not carry into the next test, and exportTellsWhereTheFileIs reinstalls
    // m_oldOpener for its own run.
    SheetFileAsker m_oldAsker;
    UrlOpener m_oldOpener;
};

void TestSheetCommands::init()
{
    // Reset here because QtTest runs init before every test function and before every data row.
    m_chooserCalls = 0;
    m_opened.clear();
    // Set* returns the previous hook, which is kept for cleanup. The asker ignores its parent,
    // save flag and proposed name and returns m_answer, so an empty m_answer behaves as a
    // cancelled file question.
    m_oldAsker = SetSheetFileAsker([this](QWidget*, bool, const QString&) { return m_answer; });
    // Records the URL instead of opening it and reports success, so a successful export shows no
    // box about opening.
    m_oldOpener = SetUrlOpener([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
    theApp.m_strOprno = QStringLiteral("PC1");
}

void TestSheetCommands::cleanup()
{
    // Stops any scripted modal handler before the hooks are restored; several handlers capture the
    // finished test's locals by reference.
    StopAnsweringModals();
    SetSheetFileAsker(m_oldAsker);
    SetUrlOpener(m_oldOpener);
}

void TestSheetCommands::importCommand()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    // Two customers, numbered 1 and 2; the chooser later moves to number 2, and the stored lines
    // are checked under cusno=2.
    f.Customer(1, QStringLiteral("หนึ่ง")).Customer(2, QStringLiteral("สอง"));
    QTemporaryDir dir;
    m_answer = dir.filePath(QStringLiteral("slip.xlsx"));
    {
        // Row 0 is the header and rows 1 and 2 hold the lines. The number is written once as text
        // (12) and once as a number (345), so both cell types are read as digits; 12's amount sits
        // in column 1 and 345's in column 3, which the sumtran checks below find in uamnt and
        // tamnt.
        SpreadsheetBook book;
        SpreadsheetSheet* s = book.AddSheet(kBetImportSheet);
        s->WriteStr(0, 0, QStringLiteral("เลข"));
        s->WriteStr(1, 0, QStringLiteral("12"));
        s->WriteNum(1, 1, 100);
        s->WriteNum(2, 0, 345);
        s->WriteNum(2, 3, 20);
        QVERIFY(book.Save(m_answer));
    }
    CMainFrame frame;
    QAction* action = frame.CommandAction(ID_IMPORT_EXCEL);
    QVERIFY(action->isEnabled());
    // Collects the message boxes the commands show from here on; Clear() empties it between
    // triggers.
    MessageScript messages;
    // The customer chooser, answered at the keyboard while the connection
    // is open: it offers no "all", Down goes to the second customer.
    auto choose = [this](int downs, int key) {
        // downs is the number of Down presses that move the combo off its first entry, and key
        // closes the dialog. The handler also checks that the connection is already open while the
        // chooser is up, and that entry 0 is customer 1, so no all-customers entry comes before
        // it.
        WhenModalOpens([this, downs, key](QWidget* modal) {
            ++m_chooserCalls;
            auto* combo = modal->findChild<QComboBox*>();
            QVERIFY(combo);
            QVERIFY(g_pConnection->IsOpen());
            QCOMPARE(combo->itemData(0).toInt(), 1);
            combo->setFocus();
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
            QTest::keyClick(modal, Qt::Key(key));
        });
    };
    // One Down and then Return picks customer 2.
    choose(1, Qt::Key_Return);
    action->trigger();
    // Two lines went into slip 1: 12 from row 1 and 345 from row 2.
    QCOMPARE(messages.Texts(), QStringLiteral("Korvala 4.8: ใส่ข้อมูลเป็นใบที่ 1 จำนวน 2 เรคคอร์ดแล้ว"));
    QCOMPARE(m_chooserCalls, 1);
    // The connection opened for the chooser is closed again once the import ends.
    QVERIFY(!g_pConnection->IsOpen());
    // Both lines belong to customer 2 on slip 1. The sumtran totals show where each amount column
    // landed: 345's 20 in tamnt and 12's 100 in uamnt.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans where cusno=2 and poyno=1")).toInt(), 2);
    QCOMPARE(db->Scalar(QStringLiteral("select tamnt from sumtran where digit='345'")).toDouble(), 20.0);
    QCOMPARE(db->Scalar(QStringLiteral("select uamnt from sumtran where digit='12'")).toDouble(), 100.0);

    // The chooser cancelled with Escape: no message, nothing stored.
    messages.Clear();
    // No Down and then Escape cancels the chooser; the trans count stays at the 2 lines from the
    // first import.
    choose(0, Qt::Key_Escape);
    action->trigger();
    QCOMPARE(m_chooserCalls, 2);
    QCOMPARE(messages.Count(), 0);
    QVERIFY(!g_pConnection->IsOpen());
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 2);

    // A refused file: its message, no customer question, nothing stored.
    {
        // This book has no header row. Row 2 holds text instead of a number in column 2, so
        // validation refuses the whole file before the chooser opens, and even the valid row 1 is
        // not stored.
        SpreadsheetBook book;
        SpreadsheetSheet* s = book.AddSheet(kBetImportSheet);
        s->WriteStr(1, 0, QStringLiteral("77"));
        s->WriteNum(1, 1, 5);
        s->WriteStr(2, 0, QStringLiteral("88"));
        s->WriteStr(2, 2, QStringLiteral("ห้าสิบ"));
        QVERIFY(book.Save(m_answer));
    }
    messages.Clear();
    action->trigger();
    // The zero-based sheet row 2 is reported as row 3, counting from one.
    QCOMPARE(messages.Texts(), QStringLiteral("Korvala 4.8: แถวที่ 3: จำนวนเงินล่างต้องเป็นตัวเลขไม่ติดลบ"));
    // Still 2: the chooser never opened for a refused file.
    QCOMPARE(m_chooserCalls, 2);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 2);

    // Cancelled file question: nothing at all.
    m_answer.clear();
    messages.Clear();
    // m_answer is empty, so the asker cancels and the command ends without reading a file or
    // showing a box.
    action->trigger();
    QCOMPARE(messages.Count(), 0);
}

// Betting closed for the draw (closed before the command, or while the
// customer was being chosen): the bet entry's message, nothing stored.
void TestSheetCommands::importRefusedWhileClosed_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("whileChoosing");
    // Each closing moment is crossed with both engines, four rows in all.
    for (const bool whileChoosing : {false, true}) {
        QTest::addRow("sqlite%s", whileChoosing ? ", closed while choosing" : "")
            << int(TestDb::Sqlite) << whileChoosing;
        QTest::addRow("firebird%s", whileChoosing ? ", closed while choosing" : "")
            << int(TestDb::Firebird) << whileChoosing;
    }
}

void TestSheetCommands::importRefusedWhileClosed()
{
    QFETCH(int, engine);
    QFETCH(bool, whileChoosing);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Result(QStringLiteral("123456"), QStringLiteral("78"));
    QTemporaryDir dir;
    m_answer = dir.filePath(QStringLiteral("slip.xlsx"));
    {
        SpreadsheetBook book;
        SpreadsheetSheet* s = book.AddSheet(kBetImportSheet);
        s->WriteStr(1, 0, QStringLiteral("12"));
        s->WriteNum(1, 1, 100);
        QVERIFY(book.Save(m_answer));
    }
    // A tclosed row marked 'Y' for the fixture's date closes betting for the draw; it is inserted
    // either before the command or from inside the chooser handler.
    const QString close = QStringLiteral("insert into tclosed(trandt,closed) values(%1,'Y')").arg(f.Date());
    if (!whileChoosing)
        db->Exec(close);
    CMainFrame frame;
    MessageScript messages;
    // When betting closes beforehand the chooser is expected never to open. When it closes while
    // choosing, the close is written first and Return confirms, so nothing may be stored even
    // after a customer was chosen.
    WhenModalOpens([&](QWidget* modal) {
        ++m_chooserCalls;
        if (whileChoosing)
            db->Exec(close);  // another computer closes the draw meanwhile
        QTest::keyClick(modal, whileChoosing ? Qt::Key_Return : Qt::Key_Escape);
    });
    frame.CommandAction(ID_IMPORT_EXCEL)->trigger();
    QCOMPARE(messages.Count(), 1);
    // Exactly one box, and its text is BetBook's own closed message, not one specific to the
    // import.
    QCOMPARE(messages.Shown()[0].text, BetBook::ClosedMessage());  // the bet entry's own box
    QVERIFY(messages.Saw(QStringLiteral("ปิดรับข้อมูลแล้ว")));
    QCOMPARE(m_chooserCalls, whileChoosing ? 1 : 0);
    // Neither trans nor sumtran gets a row, so the refusal comes before anything is written.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 0);
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from sumtran")).toInt(), 0);
    QVERIFY(!g_pConnection->IsOpen());
}

// The closing message says what was stored, the lines without an amount
// (stored as lines of 0) among them, and each kind of row passed over.
void TestSheetCommands::importMessageCountsLines_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("zeroLines");
    // A single space: a string cell with no number in it, counted with the empty cells as a row
    // without a number.
    const QString none = QStringLiteral(" ");
    // One case per row kind: the sheet rows under the header, the message expected after the
    // caption, the digits stored in sqorder, and how many of them have all three amounts at 0.
    const struct {
        const char* name;
        QList<QVariantList> rows;
        const char* message;
        QStringList stored;
        int zeroLines;
    } cases[] = {
        {"every kind of row",
         {
             {QStringLiteral("12"), 100},
             {0, 0, 0},
             {QVariant(), 5},
             {QStringLiteral("34"), 10},
             {0, 0, 0, 7},
             {none, 3},
             {QStringLiteral("78")},
             {QStringLiteral("56"), 1},
         },
         "ใส่ข้อมูลเป็นใบที่ 1 จำนวน 5 เรคคอร์ดแล้ว\n"
         "ในจำนวนนี้มี 1 เรคคอร์ดที่ไม่มีจำนวนเงิน บันทึกไว้เป็นยอด 0 บาท\n"
         "ข้าม 2 แถวที่ไม่มีเลข\n"
         "ข้าม 1 แถวที่เป็นเลข 0 และไม่มีจำนวนเงิน",
         {"12", "34", "0", "78", "56"},
         1},
        {"numbers without amounts are stored",
         {{QStringLiteral("12")}, {345, 0, 0, 0}, {QStringLiteral("9"), 0, 20}},
         "ใส่ข้อมูลเป็นใบที่ 1 จำนวน 3 เรคคอร์ดแล้ว\n"
         "ในจำนวนนี้มี 2 เรคคอร์ดที่ไม่มีจำนวนเงิน บันทึกไว้เป็นยอด 0 บาท",
         {"12", "345", "9"},
         2},
        {"rows without a number only",
         {{QStringLiteral("12"), 100}, {QVariant(), 5}, {QVariant(), QVariant(), 5}},
         "ใส่ข้อมูลเป็นใบที่ 1 จำนวน 1 เรคคอร์ดแล้ว\nข้าม 2 แถวที่ไม่มีเลข",
         {"12"},
         0},
        {"unused zero rows only",
         {{0}, {QStringLiteral("12"), 100}, {0, 0, 0, 0}},
         "ใส่ข้อมูลเป็นใบที่ 1 จำนวน 1 เรคคอร์ดแล้ว\nข้าม 2 แถวที่เป็นเลข 0 และไม่มีจำนวนเงิน",
         {"12"},
         0},
        {"nothing passed over", {{QStringLiteral("12"), 100}}, "ใส่ข้อมูลเป็นใบที่ 1 จำนวน 1 เรคคอร์ดแล้ว", {"12"}, 0},
    };
    // Each case is added once per engine, ten rows in all. In the first case, 12/100, 34/10, 0
    // with 7 in column 3, 78 alone and 56/1 are stored, five lines, and 78 is the one without an
    // amount. The empty first cell and the blank string make the two rows without a number, and
    // 0,0,0 is the one zero row with no amount, passed over.
    for (const auto& c : cases)
        for (const int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
            QTest::addRow("%s, %s", c.name, engine == TestDb::Sqlite ? "sqlite" : "firebird")
                << engine << c.rows << QString::fromUtf8(c.message) << c.stored << c.zeroLines;
}

void TestSheetCommands::importMessageCountsLines()
{
    QFETCH(int, engine);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QString, message);
    QFETCH(QStringList, stored);
    QFETCH(int, zeroLines);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง"));
    QTemporaryDir dir;
    m_answer = dir.filePath(QStringLiteral("slip.xlsx"));
    {
        SpreadsheetBook book;
        SpreadsheetSheet* s = book.AddSheet(kBetImportSheet);
        s->WriteStr(0, 0, QStringLiteral("เลข"));
        // Data starts at sheet row 1, under the header. Strings are written as text, other valid
        // variants as numbers, and invalid variants leave the cell empty, so a QVariant() in
        // column 0 gives a row with no number.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (rows[r][c].typeId() == QMetaType::QString)
                    s->WriteStr(r + 1, c, rows[r][c].toString());
                else if (rows[r][c].isValid())
                    s->WriteNum(r + 1, c, rows[r][c].toDouble());
        QVERIFY(book.Save(m_answer));
    }
    CMainFrame frame;
    MessageScript messages;
    // Return accepts the chooser with its first customer.
    WhenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    frame.CommandAction(ID_IMPORT_EXCEL)->trigger();
    QCOMPARE(messages.Texts(), QStringLiteral("Korvala 4.8: ") + message);
    QList<QVariantList> digits;
    for (const QString& d : stored)
        digits << QVariantList{d};
    // The lines, ordered by sqorder, must match the case's list in sheet order.
    QCOMPARE(db->Query(QStringLiteral("select digit from trans order by sqorder")), digits);
    // A line without amounts is a line of 0, not a missing one.
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans where amnt1 = 0 and amnt2 = 0 and amnt3 = 0"))
                 .toInt(),
             zeroLines);
}

void TestSheetCommands::salesExportCommand()
{
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    Fixture f(*db);
    // One customer with one bet of 100 on 12, so the export has data.
    f.Customer(1, QStringLiteral("หนึ่ง")).Bet(1, 1, "12", 100, 0, 0);
    QTemporaryDir dir;
    m_answer = dir.filePath(QStringLiteral("sales.xlsx"));
    CMainFrame frame;
    QAction* action = frame.CommandAction(ID_SALES_BY_SLIP_EXPORT);
    QVERIFY(action->isEnabled());
    MessageScript messages;
    // A successful export writes the book, shows nothing and hands exactly one URL, the written
    // file, to the opener.
    action->trigger();
    QCOMPARE(messages.Count(), 0);
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_answer)});
    QVERIFY(QFile::exists(m_answer));
    QVERIFY(!g_pConnection->IsOpen());

    // With trans emptied, the export reports that there is no data and must not create the file.
    db->Exec(QStringLiteral("delete from trans"));
    m_answer = dir.filePath(QStringLiteral("none.xlsx"));
    action->trigger();
    // messages was not cleared, but the first run showed no box, so only the no-data message is in
    // it.
    QCOMPARE(messages.Texts(), QStringLiteral("Korvala 4.8: ไม่พบข้อมูล!!!"));
    QVERIFY(!QFile::exists(m_answer));
}

// The sheet is an .xlsx book, and the file bears that extension whatever
// the operator typed; a file the file question did not ask about is not
// replaced without asking.
void TestSheetCommands::exportWritesAnXlsxName_data()
{
    QTest::addColumn<int>("command");  // the export run
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");  // empty: nothing written
    QTest::addColumn<bool>("existed");     // the corrected name was there before
    QTest::addColumn<int>("answer");       // to the replace question; 0: none asked
    // Only the last suffix counts: .xls in any case becomes .xlsx, .xlsx in any case is kept, and
    // a name without either, such as one ending in 16.12 or a trailing dot, gets .xlsx with no
    // doubled dot.
    QTest::newRow("sales: xlsx kept") << int(ID_SALES_BY_SLIP_EXPORT) << "sales.xlsx"
                                      << "sales.xlsx" << false << 0;
    QTest::newRow("sales: xls becomes xlsx") << int(ID_SALES_BY_SLIP_EXPORT) << "sales_by_slip.xls"
                                             << "sales_by_slip.xlsx" << false << 0;
    QTest::newRow("sales: XLS in capitals") << int(ID_SALES_BY_SLIP_EXPORT) << "SALES.XLS"
                                            << "SALES.xlsx" << false << 0;
    QTest::newRow("sales: XLSX in capitals kept") << int(ID_SALES_BY_SLIP_EXPORT) << "Sales.XLSX"
                                                  << "Sales.XLSX" << false << 0;
    QTest::newRow("sales: no extension") << int(ID_SALES_BY_SLIP_EXPORT) << "sales"
                                         << "sales.xlsx" << false << 0;
    QTest::newRow("sales: a dot inside the name") << int(ID_SALES_BY_SLIP_EXPORT) << "ยอดขาย 16.12"
                                                  << "ยอดขาย 16.12.xlsx" << false << 0;
    QTest::newRow("sales: a trailing dot") << int(ID_SALES_BY_SLIP_EXPORT) << "sales."
                                           << "sales.xlsx" << false << 0;
    // The file dialog itself asked about the name typed.
    QTest::newRow("sales: existing xlsx typed") << int(ID_SALES_BY_SLIP_EXPORT) << "sales.xlsx"
                                                << "sales.xlsx" << true << 0;
    QTest::newRow("sales: xls over an existing xlsx, replaced") << int(ID_SALES_BY_SLIP_EXPORT) << "sales_by_slip.xls"
                                                                << "sales_by_slip.xlsx" << true << int(IDYES);
    // An empty written means the reply kept the old file and nothing new was written.
    QTest::newRow("sales: xls over an existing xlsx, kept") << int(ID_SALES_BY_SLIP_EXPORT) << "sales_by_slip.xls"
                                                            << "" << true << int(IDNO);
    // The lay-off export asks the same way.
    QTest::newRow("lay-off: xlsx kept") << int(ID_LAYOFF_REPORT) << "2005011601.xlsx"
                                        << "2005011601.xlsx" << false << 0;
    QTest::newRow("lay-off: xls becomes xlsx") << int(ID_LAYOFF_REPORT) << "2005011601.xls"
                                               << "2005011601.xlsx" << false << 0;
    QTest::newRow("lay-off: XLS in capitals") << int(ID_LAYOFF_REPORT) << "LAYOFF.XLS"
                                              << "LAYOFF.xlsx" << false << 0;
    QTest::newRow("lay-off: no extension") << int(ID_LAYOFF_REPORT) << "layoff"
                                           << "layoff.xlsx" << false << 0;
    QTest::newRow("lay-off: a dot inside the name") << int(ID_LAYOFF_REPORT) << "ตัด 16.01"
                                                    << "ตัด 16.01.xlsx" << false << 0;
    QTest::newRow("lay-off: xls over an existing xlsx, replaced") << int(ID_LAYOFF_REPORT) << "2005011601.xls"
                                                                  << "2005011601.xlsx" << true << int(IDYES);
    QTest::newRow("lay-off: xls over an existing xlsx, kept") << int(ID_LAYOFF_REPORT) << "2005011601.xls"
                                                              << "" << true << int(IDNO);
}

void TestSheetCommands::exportWritesAnXlsxName()
{
    QFETCH(int, command);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, existed);
    QFETCH(int, answer);
    const bool layOff = command == ID_LAYOFF_REPORT;
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Bet(1, 1, "12", 100, 0, 0);
    if (layOff) {
        // The lay-off export needs a supplier and a cut to report; the cut of 10, 20 and 30 on 345
        // is read back later, with 30 in E6.
        f.Supplier(1, QStringLiteral("เจ้ามือ")).Cut(1, 1, "345", 10, 20, 30);
        theApp.WriteIniInt(QStringLiteral("Option"), QStringLiteral("CutOrder"), 5);  // the spreadsheet layout
        theApp.WriteIniString(QStringLiteral("option"), QStringLiteral("mulcut"), QStringLiteral("1.00"));
    }
    QTemporaryDir dir;
    // The name the command should end up with: written when given, otherwise derived from typed.
    // completeBaseName drops only the last suffix, so sales_by_slip.xls gives sales_by_slip.xlsx.
    const QString corrected =
        dir.filePath(written.isEmpty() ? QFileInfo(typed).completeBaseName() + QStringLiteral(".xlsx") : written);
    const QByteArray before = "an older book";
    // Plants an older file under the corrected name for the replace question to protect; its bytes
    // are compared afterwards when it must survive.
    if (existed) {
        QFile old(corrected);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(before);
    }
    // The file question: the typed name first; asked again, it is cancelled.
    QStringList offered;
    // Only the first save question gets the typed name, and any later one is cancelled with an
    // empty string. offered records each proposed name, so the test can tell whether the command
    // asked again and with what name.
    SetSheetFileAsker([&](QWidget*, bool save, const QString& proposed) {
        offered << proposed;
        return save && offered.size() == 1 ? dir.filePath(typed) : QString();
    });
    CMainFrame frame;
    MessageScript messages;
    // Scripts the reply to the replace question; rows with answer 0 expect no question at all.
    if (answer)
        messages.Answer(answer);
    if (layOff) {
        // The options as they were last left: the spreadsheet of round 1.
        WhenModalOpens([](QWidget* modal) {
            auto* dlg = qobject_cast<CDlgRep1*>(modal);
            QVERIFY(dlg);
            QTest::keyClick(dlg->m_ok, Qt::Key_Space);
        });
    }
    frame.CommandAction(command)->trigger();

    if (answer) {
        QCOMPARE(messages.Count(), 1);
        // The question names only the file, not its folder, and defaults to IDNO, so pressing
        // Enter keeps the old file.
        QCOMPARE(messages.Shown()[0].text,
                 QStringLiteral("ไฟล์ %1 มีอยู่แล้ว\nต้องการบันทึกแทนที่ไฟล์เดิมหรือไม่").arg(QFileInfo(corrected).fileName()));
        QCOMPARE(messages.Shown()[0].DefaultButton(), int(IDNO));
        QCOMPARE(messages.Shown()[0].caption, QStringLiteral("Korvala 4.8"));
    } else {
        QCOMPARE(messages.Texts(), QString());
    }
    if (written.isEmpty()) {
        // Asked again with the name it would have written; the old file stays.
        QCOMPARE(offered.size(), 2);
        QCOMPARE(offered[1], corrected);
        QVERIFY(m_opened.isEmpty());
        QFile old(corrected);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), before);
        // Only the planted file is in the folder, so the cancelled second question left nothing
        // behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(corrected).fileName()});
        return;
    }
    QCOMPARE(offered.size(), 1);
    // The one file in the folder is the one opened, under the name shown.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(corrected)});
    QFile file(corrected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Every .xlsx package begins with PK\x03\x04, the ZIP local file header signature.
    QVERIFY(file.read(4) == QByteArray("PK\x03\x04", 4));  // an .xlsx package
    file.close();
    if (layOff) {
        // The lay-off command proposes its own name and asks only once.
        QCOMPARE(offered, QStringList{QStringLiteral("2005011601.xlsx")});
        XlsxProbe p;
        QVERIFY2(p.Open(corrected), qPrintable(p.Error()));
        // Row 6 holds the cut on 345: the digit in column B and its third amount, 30, in column E.
        QCOMPARE(p.Cell("B6").text, QStringLiteral("345"));
        QCOMPARE(p.Cell("E6").value, 30.0);
        return;
    }
    // Read back through SpreadsheetBook with the same zero-based row and column indices that
    // WriteStr uses.
    SpreadsheetBook book;
    QVERIFY(book.Load(corrected));
    QCOMPARE(book.SheetName(0), QStringLiteral("Sheet1"));
    QCOMPARE(book.GetSheet(0)->ReadStr(2, 1).value_or(QString()), QStringLiteral("สรุปยอดขายแยกตามใบโพย"));
    QCOMPARE(book.GetSheet(0)->ReadStr(6, 1).value_or(QString()), QStringLiteral("หนึ่ง"));
    QCOMPARE(book.GetSheet(0)->ReadNum(6, 7), 100.0);
}

// The written sheet handed to the desktop's own opener: when nothing opens
// it, the operator reads its full path.
void TestSheetCommands::exportTellsWhereTheFileIs_data()
{
    QTest::addColumn<int>("opener");  // its exit code, or a FakeOpener state
    QTest::addColumn<bool>("told");
    // Only exit code 0 counts as opened; any other code, or no opener on the desktop, makes the
    // command show the path.
    QTest::newRow("opened") << 0 << false;
    QTest::newRow("no spreadsheet program") << 3 << true;
    QTest::newRow("opening failed") << 4 << true;
    QTest::newRow("no opener on the desktop") << int(FakeOpener::kMissing) << true;
}

void TestSheetCommands::exportTellsWhereTheFileIs()
{
    QFETCH(int, opener);
    QFETCH(bool, told);
    SetUrlOpener(m_oldOpener);  // the desktop's, not the test's recorder
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("หนึ่ง")).Bet(1, 1, "12", 100, 0, 0);
    QTemporaryDir dir;
    // A relative answer: the message still names the whole path.
    const QString before = QDir::currentPath();
    // Declared after dir, the guard runs first on every exit, including the early return and a
    // failed check, so the working directory is restored before the temporary folder is removed.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(dir.path()));
    // A bare file name resolves against the current directory, now the temporary folder, so full
    // is where the file must appear.
    m_answer = QStringLiteral("ยอดขาย.xlsx");
    const QString full = dir.filePath(m_answer);
    // Built from the row's opener value; it records the paths it was asked to open, and with
    // kMissing none are recorded, so Asked is not checked below.
    FakeOpener desktop(opener);
    CMainFrame frame;
    MessageScript messages;
    frame.CommandAction(ID_SALES_BY_SLIP_EXPORT)->trigger();
    QVERIFY(QFile::exists(full));
    if (opener != FakeOpener::kMissing)
        QCOMPARE(desktop.Asked(), QStringList{full});
    if (!told) {
        QCOMPARE(messages.Texts(), QString());
        return;
    }
    QCOMPARE(messages.Count(), 1);
    // The message ends with the absolute path, not the relative name that was answered.
    QCOMPARE(messages.Shown()[0].text,
             QStringLiteral("บันทึกไฟล์แล้ว แต่ไม่มีโปรแกรมใดเปิดไฟล์นี้ได้\nกรุณาเปิดไฟล์นี้ด้วยโปรแกรมตารางคำนวณ:\n") + full);
}

void TestSheetCommands::rebuildAndSendCommands()
{
    auto db = TestDb::CreateForApp(TestDb::Firebird);
    QVERIFY(db);
    Fixture f(*db);
    // Two bets, 100 on 12 in the first amount and 10 on 21 in the third; the update then sets
    // every sumtran uamnt to 999.
    f.Bet(1, 1, "12", 100, 0, 0).Bet(1, 1, "21", 0, 0, 10);
    db->Exec(QStringLiteral("update sumtran set uamnt=999"));
    CMainFrame frame;
    MessageScript messages;
    // Rebuilding recomputes sumtran from the two trans lines, so 12's uamnt is back at 100.
    frame.CommandAction(ID_REBUILD_SUMTRAN)->trigger();
    QCOMPARE(messages.Texts(), QStringLiteral("Korvala 4.8: ประมวลผลรายการซื้อแล้ว 2 รายการ"));
    QCOMPARE(db->Scalar(QStringLiteral("select uamnt from sumtran where digit='12'")).toDouble(), 100.0);

    // The configured database is this machine's own: nothing is sent or deleted.
    messages.Clear();
    frame.CommandAction(ID_SEND_TO_MASTER)->trigger();
    QCOMPARE(messages.Texts(), QStringLiteral("Korvala 4.8: ฐานข้อมูลที่ตั้งไว้เป็นฐานข้อมูลของเครื่องนี้เอง จึงไม่ได้ส่งข้อมูล"));
    QCOMPARE(db->Scalar(QStringLiteral("select count(*) from trans")).toInt(), 2);
    // The send command still closes the connection it used after refusing.
    QVERIFY(!g_pConnection->IsOpen());
}

// QTEST_MAIN creates the application object that the frame and its dialogs need, and runs every
// private slot with init and cleanup around each.
QTEST_MAIN(TestSheetCommands)
#include "tst_sheetcommands.moc"
