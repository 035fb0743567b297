/*
 * Drives the delete-a-draw dialog and the draw-deletion functions against real SQLite and Firebird
 * test databases. Each database test calls MakeDatabase, which seeds three draw dates and makes
 * kMarch16 the working date. The test then opens the application connection, shows CDeldat, ticks
 * rows with the keyboard through Tick and List, and closes the connection. Afterwards it counts
 * rows per table and date with Rows. cleanup runs after every test row and discards any connection
 * and database left over, so no state passes between rows. statementTexts and dateLiteralFromField
 * check the generated statement and literal text.
 */
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/DrawDeletion.h"
#include "core/ui/Deldat.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {
// kMarch1 and kApril1 are the dates the dialog is expected to list; kMarch16 is passed to
// UseAsAppDatabase, and the listing tests expect it to be left out.
const QDate kMarch1(2024, 3, 1);
const QDate kMarch16(2024, 3, 16);  // the working draw date
const QDate kApril1(2024, 4, 1);
// These tables hold rows for a date but are outside the eight draw tables. okDeletesTickedDates
// checks that each of them keeps its row on all three dates.
const QStringList kKeptTables = {QStringLiteral("numlimit"), QStringLiteral("tclosed"), QStringLiteral("custpay")};

// One row in each of the eight tables of a draw, and a per-number limit, a
// closed flag and a payment that deleting the draw must leave alone.
void ArrangeDraw(TestDb& db, const QDate& date)
{
    // The fixture chain is expected to give cuttrans, limit, rewprof, sumtran and trans one row
    // each, because the tests compare every draw table's count for an untouched date with 1.
    Fixture f(db, date);
    f.Bet(1, 1, "123", 100, 0, 0).Cut(1, 1, "123", 10, 0, 0).Limits(1, 2, 3, 4, 5, 6, 7, 8).Result("123456", "56");
    // f.Date() is already an engine-specific date literal, so it is spliced into the statements
    // below without quotes.
    const QString d = f.Date();
    db.Exec(QStringLiteral("insert into winner(trandt,cusno,poyno,digit) values(%1,1,1,'123')").arg(d));
    db.Exec(QStringLiteral("insert into cutwinner(trandt,cusno,digit,sqorder) values(%1,1,'123',1)").arg(d));
    db.Exec(QStringLiteral("insert into summary(trandt) values(%1)").arg(d));
    db.Exec(QStringLiteral("insert into numlimit(TRANDT,DIGIT,LTYP,AMNT) values(%1,'45',1,0)").arg(d));
    db.Exec(QStringLiteral("insert into tclosed(trandt,closed) values(%1,'N')").arg(d));
    // custpay keys its date as TRANSDT, not trandt, and Rows follows that. QString::arg fills both
    // %1 places with the same date.
    db.Exec(QStringLiteral("insert into custpay(CUSNO,TRANSDT,PAYAMNT,PAYDT) values(1,%1,500,%1)").arg(d));
}

// Brings the date to 1,234 counted records: zero totals and more bet lines.
void GrowTo1234(TestDb& db, const QDate& date)
{
    // The number of rows added depends on what presum holds; the listing test expects kApril1 to
    // reach 1,234 in all, where ArrangeDraw alone gives 8.
    const QString d = FormatDateLiteral(date, db.Kind());
    // Digit '123' is left out because ArrangeDraw already wrote that digit for the date.
    db.Exec(
        QStringLiteral("insert into sumtran(trandt,digit) select %1,digit from presum where digit <> '123'").arg(d));
    // LIKE '___' keeps only three-character digits, and the text comparison with '117' caps how
    // many are added. Casting the digit gives each new line its own sqorder.
    db.Exec(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,poyno) "
                           "select %1,'PC2',1,CAST(digit AS INTEGER),digit,1 from presum "
                           "where digit LIKE '___' and digit < '117'")
                .arg(d));
}

// Returns how many rows a table holds for one date, using the engine's literal form so the
// comparison matches stored dates.
int Rows(TestDb& db, const QString& table, const QDate& date)
{
    const QString column = table == QLatin1String("custpay") ? QStringLiteral("TRANSDT") : QStringLiteral("trandt");
    return db
        .Scalar(QStringLiteral("select count(*) from %1 where %2=%3")
                    .arg(table, column, FormatDateLiteral(date, db.Kind())))
        .toInt();
}

// Space toggles the check box of the current item, so ticking the same row twice would leave it
// unticked. Focus must be on the list first, or the key goes elsewhere.
void Tick(QTableWidget* list, int row)
{
    list->setFocus();
    list->setCurrentCell(row, 0);
    QTest::keyClick(list, Qt::Key_Space);
}

// The dialog names its list after the decimal control id, and findChild returns null when no child
// has that name.
QTableWidget* List(CDeldat& dialog)
{
    return dialog.findChild<QTableWidget*>(QString::number(CDeldat::IDC_DRAW_LIST));
}
}  // namespace

class TestDeldat : public QObject {
    Q_OBJECT

private:
    // Owns the test database for one test row; cleanup resets it.
    std::unique_ptr<TestDb> m_db;

    // Reads the "engine" column, so it only works in a test whose _data function supplies that
    // column. Every seeded date gets the full ArrangeDraw set.
    void MakeDatabase()
    {
        QFETCH(int, engine);
        m_db = TestDb::Create(TestDb::Engine(engine));
        m_db->UseAsAppDatabase(kMarch16);
        for (const QDate& date : {kMarch1, kMarch16, kApril1})
            ArrangeDraw(*m_db, date);
    }

private slots:
    // Runs after every test row, including failed ones. It closes a connection a failing test left
    // open before the database it points at is discarded.
    void cleanup()
    {
        if (g_pConnection->IsOpen())
            theApp.CloseConnection();
        m_db.reset();
    }

    void listsOtherDatesInOrder_data() { EngineRows(); }
    // Checks that the list holds only the non-working dates in ascending order. It also checks
    // that the counts are formatted with separators, that each row keeps its literal for deletion,
    // and the column layout.
    void listsOtherDatesInOrder()
    {
        MakeDatabase();
        GrowTo1234(*m_db, kApril1);
        theApp.OpenConnection();
        CDeldat dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ลบข้อมูลการซื้อออกจากระบบ"));
        QTableWidget* list = List(dialog);
        QVERIFY(list);
        // Two rows: kMarch1 and kApril1. The working date kMarch16 is excluded.
        QCOMPARE(list->rowCount(), 2);
        // The date shows day/month and a Buddhist-era year, which is the Gregorian year plus 543,
        // so 2024 appears as 2567.
        QCOMPARE(list->item(0, 0)->text(), QStringLiteral("01/03/2567"));
        QCOMPARE(list->item(0, 1)->text(), QStringLiteral("8"));
        QCOMPARE(list->item(1, 0)->text(), QStringLiteral("01/04/2567"));
        QCOMPARE(list->item(1, 1)->text(), QStringLiteral("1,234"));
        // The user-role data keeps the engine literal that the deletion statements use, separate
        // from the displayed text.
        QCOMPARE(list->item(0, 0)->data(Qt::UserRole).toString(), FormatDateLiteral(kMarch1, m_db->Kind()));
        QCOMPARE(list->item(1, 0)->data(Qt::UserRole).toString(), FormatDateLiteral(kApril1, m_db->Kind()));
        QCOMPARE(list->item(0, 0)->checkState(), Qt::Unchecked);

        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("วันที่"));
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("จำนวนข้อมูล"));
        // The whole date shows, its year too: the column is as wide as its
        // contents need, and never narrower than 85 pixels.
        const int shown = list->columnWidth(0);
        QVERIFY(shown >= 85);
        // If sizing the column to its contents makes it no wider, the width shown already fits the
        // whole date.
        list->resizeColumnToContents(0);
        QVERIFY2(shown >= list->columnWidth(0), qPrintable(QString::number(list->columnWidth(0))));
        QCOMPARE(list->columnWidth(1), 120);
        QVERIFY(list->item(1, 1)->textAlignment() & Qt::AlignRight);
        QVERIFY(list->showGrid());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void okDeletesTickedDates_data() { EngineRows(); }
    // Ticks both listed dates and presses Return in the list, which accepts the dialog.
    // MessageScript captures message boxes, so a count of 0 means no error was reported.
    void okDeletesTickedDates()
    {
        MakeDatabase();
        MessageScript messages;
        theApp.OpenConnection();
        CDeldat dialog;
        dialog.show();
        QTableWidget* list = List(dialog);
        Tick(list, 0);
        Tick(list, 1);
        QCOMPARE(list->item(1, 0)->checkState(), Qt::Checked);
        QTest::keyClick(list, Qt::Key_Return);
        // The connection is closed before counting; Rows queries through m_db, not the application
        // connection.
        theApp.CloseConnection();

        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(messages.Count(), 0);
        // Both ticked dates lose their row in every draw table, while the working date keeps its
        // one row.
        for (const QString& table : DrawDataTables()) {
            QCOMPARE(Rows(*m_db, table, kMarch1), 0);
            QCOMPARE(Rows(*m_db, table, kApril1), 0);
            QCOMPARE(Rows(*m_db, table, kMarch16), 1);
        }
        for (const QString& table : kKeptTables)
            for (const QDate& date : {kMarch1, kMarch16, kApril1})
                QCOMPARE(Rows(*m_db, table, date), 1);
    }

    void onlyTickedDateGoes_data() { EngineRows(); }
    // Only row 1, which is kApril1 in date order, is ticked, and the OK button is clicked
    // directly. kMarch1 must keep its trans and limit rows.
    void onlyTickedDateGoes()
    {
        MakeDatabase();
        theApp.OpenConnection();
        CDeldat dialog;
        dialog.show();
        Tick(List(dialog), 1);
        QPushButton* ok = dialog.findChild<QPushButton*>(QString::number(IDOK));
        QCOMPARE(ok->text(), QStringLiteral("ตกลง"));
        QTest::mouseClick(ok, Qt::LeftButton);
        theApp.CloseConnection();
        QCOMPARE(Rows(*m_db, QStringLiteral("trans"), kApril1), 0);
        QCOMPARE(Rows(*m_db, QStringLiteral("trans"), kMarch1), 1);
        QCOMPARE(Rows(*m_db, QStringLiteral("limit"), kMarch1), 1);
    }

    // OK with nothing ticked, and Escape or Enter on the cancel button with
    // a date ticked, delete nothing.
    void nothingDeleted_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("how");
        for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
            const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
            for (const char* how : {"ok", "escape", "cancel"})
                QTest::addRow("%s %s", name, how) << engine << QString::fromLatin1(how);
        }
    }
    void nothingDeleted()
    {
        QFETCH(QString, how);
        MakeDatabase();
        theApp.OpenConnection();
        CDeldat dialog;
        dialog.show();
        QTableWidget* list = List(dialog);
        // With nothing ticked, Return still accepts the dialog; the final loop shows that
        // accepting deletes nothing.
        if (how == QLatin1String("ok")) {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            Tick(list, 0);
            if (how == QLatin1String("escape")) {
                QTest::keyClick(list, Qt::Key_Escape);
            } else {
                // Return on the focused cancel button rejects the dialog even though row 0 is
                // ticked.
                QPushButton* cancel = dialog.findChild<QPushButton*>(QString::number(IDCANCEL));
                cancel->setFocus();
                QTest::keyClick(cancel, Qt::Key_Return);
            }
        }
        theApp.CloseConnection();
        QVERIFY(!dialog.isVisible());
        // Only the "ok" path ends Accepted; Escape and cancel end Rejected. Every table keeps its
        // row on all three dates in each case.
        QCOMPARE(dialog.result(), how == QLatin1String("ok") ? int(QDialog::Accepted) : int(QDialog::Rejected));
        for (const QString& table : DrawDataTables())
            for (const QDate& date : {kMarch1, kMarch16, kApril1})
                QCOMPARE(Rows(*m_db, table, date), 1);
    }

    // A draw goes whole or not at all: a table in the middle of the eight
    // that refuses the delete of one date keeps every row of that date, the
    // operator is told which date stayed, and the other date still goes.
    void failingDeleteKeepsTheWholeDraw_data() { EngineRows(); }
    // Makes rewprof refuse to delete kMarch1 rows on either engine. It then checks the engine call
    // alone, and then the dialog deleting two dates, where one fails and one succeeds.
    void failingDeleteKeepsTheWholeDraw()
    {
        MakeDatabase();
        // The literal has the Firebird form, and the SQLite trigger compares against the same
        // text. DeleteDrawDate also receives it unchanged.
        const QString march1 = QStringLiteral("'2024-03-01'");
        if (m_db->engine() == TestDb::Sqlite) {
            m_db->Exec(QStringLiteral("create trigger rewprof_keep before delete on rewprof when old.trandt = %1 "
                                      "begin select raise(abort, 'rewprof is kept'); end")
                           .arg(march1));
        } else {
            // Firebird raises only named exceptions, so the exception object must exist before the
            // trigger that uses it.
            m_db->Exec(QStringLiteral("create exception rewprof_kept 'rewprof is kept'"));
            m_db->Exec(QStringLiteral("create trigger rewprof_keep for rewprof before delete as "
                                      "begin if (old.trandt = %1) then exception rewprof_kept; end")
                           .arg(march1));
        }
        MessageScript messages;
        theApp.OpenConnection();
        // The engine hands the failure to its caller and tells nobody.
        QVERIFY_THROWS_EXCEPTION(DbError, DeleteDrawDate(*g_pConnection, march1));
        QCOMPARE(messages.Count(), 0);
        for (const QString& table : DrawDataTables())
            QCOMPARE(Rows(*m_db, table, kMarch1), 1);

        CDeldat dialog;
        dialog.show();
        Tick(List(dialog), 0);
        Tick(List(dialog), 1);
        QTest::keyClick(List(dialog), Qt::Key_Return);
        theApp.CloseConnection();

        // The dialog turns the DbError into exactly one message. The message names the date that
        // stayed in Buddhist form and includes the engine's own error text.
        QCOMPARE(messages.Count(), 1);
        const MessageRequest& shown = messages.Shown().at(0);
        QVERIFY2(
            shown.text.startsWith(QStringLiteral("ลบข้อมูลวันที่ 01/03/2567 ไม่สำเร็จ ข้อมูลของวันนี้ยังอยู่ครบ กรุณาลองใหม่อีกครั้ง")),
            qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("rewprof is kept")), qPrintable(shown.text));
        QVERIFY(!shown.caption.isEmpty());
        // The failed date keeps every row, and kApril1, ticked in the same run, is still fully
        // deleted.
        for (const QString& table : DrawDataTables()) {
            QCOMPARE(Rows(*m_db, table, kMarch1), 1);
            QCOMPARE(Rows(*m_db, table, kApril1), 0);
        }
    }

    void listingErrorIsShown_data() { EngineRows(); }
    // Dropping vcountdat makes the listing query fail. The dialog reports it in one message, stays
    // open and lists no rows.
    void listingErrorIsShown()
    {
        MakeDatabase();
        m_db->Exec(QStringLiteral("drop view vcountdat"));
        MessageScript messages;
        theApp.OpenConnection();
        CDeldat dialog;
        dialog.show();
        theApp.CloseConnection();
        QCOMPARE(messages.Count(), 1);
        QVERIFY(!messages.Shown().at(0).text.isEmpty());
        QVERIFY(!messages.Shown().at(0).caption.isEmpty());
        QCOMPARE(List(dialog)->rowCount(), 0);
        QVERIFY(dialog.isVisible());
    }

    void dateLiteralFromField_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("literal");
        QTest::newRow("access") << int(DbAccess) << QStringLiteral("DateSerial(2024,03,01)");
        QTest::newRow("sql server") << int(DbSqlServer) << QStringLiteral("Convert(datetime,'03/01/2024',101)");
        QTest::newRow("oracle") << int(DbOracle) << QStringLiteral("TO_DATE('2024-03-01','YYYY-MM-DD')");
        QTest::newRow("firebird") << int(DbFirebird) << QStringLiteral("'2024-03-01'");
    }
    void dateLiteralFromField()
    {
        QFETCH(int, kind);
        QFETCH(QString, literal);
        auto db = TestDb::Create(TestDb::Sqlite);
        db->UseAsAppDatabase(kMarch16);
        // Result writes the rewprof row whose trandt the query below reads, so the field holds
        // kMarch1.
        Fixture(*db, kMarch1).Result("123456", "56");
        theApp.OpenConnection();
        Recordset rs;
        rs.Open(QStringLiteral("select trandt from rewprof"), g_pConnection);
        QCOMPARE(DateLiteralFromField(rs, 0, kind), literal);
        rs.Close();
        theApp.CloseConnection();
    }

    // The general menu's item opens the connection around the dialog.
    void frameCommand_data() { EngineRows(); }
    // WhenModalOpens runs the callback once the modal dialog is up; anything other than CDeldat
    // aborts the run. The callback records the connection state and row count, then ticks kMarch1
    // and accepts.
    void frameCommand()
    {
        MakeDatabase();
        CMainFrame frame;
        frame.show();
        QAction* action = frame.CommandAction(ID_DELDAT);
        QVERIFY(action->isEnabled());
        bool connectionOpen = false;
        int listed = -1;
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<CDeldat*>(modal);
            if (!dialog)
                qFatal("the delete-a-draw dialog did not open");
            connectionOpen = g_pConnection->IsOpen();
            listed = List(*dialog)->rowCount();
            Tick(List(*dialog), 0);
            QTest::keyClick(List(*dialog), Qt::Key_Return);
        });
        // trigger returns only after the modal dialog closes, so the checks below see the state
        // after the command finished. The connection was open during the dialog and is closed
        // again.
        action->trigger();
        QVERIFY(connectionOpen);
        QCOMPARE(listed, 2);
        QVERIFY(!g_pConnection->IsOpen());
        QCOMPARE(Rows(*m_db, QStringLiteral("trans"), kMarch1), 0);
        QCOMPARE(Rows(*m_db, QStringLiteral("trans"), kApril1), 1);
    }

    // The eight delete statements come in alphabetical table order, so index 6 is trans.
    // DrawDatesQuery, with its tab-separated text, excludes the given working-date literal and
    // sorts by trandt.
    void statementTexts()
    {
        const QStringList statements = DrawDeleteStatements(kMarch1, DbSqlServer);
        const QString date = QStringLiteral("Convert(datetime,'03/01/2024',101)");
        QCOMPARE(statements,
                 (QStringList{"delete from cuttrans where trandt=" + date, "delete from cutwinner where trandt=" + date,
                              "delete from limit where trandt=" + date, "delete from rewprof where trandt=" + date,
                              "delete from summary where trandt=" + date, "delete from sumtran where trandt=" + date,
                              "delete from trans where trandt=" + date, "delete from winner where trandt=" + date}));
        QCOMPARE(statements.at(6), QStringLiteral("delete from trans where trandt=Convert(datetime,'03/01/2024',101)"));
        QCOMPARE(
            DrawDatesQuery(QStringLiteral("'2024-03-16'")),
            QStringLiteral("Select \ttrandt,\tcnt From \tvcountdat Where \ttrandt <> '2024-03-16' Order by \ttrandt"));
    }
};

// QTEST_MAIN creates a full GUI application, which the dialogs and main frame need.
QTEST_MAIN(TestDeldat)
#include "tst_deldat.moc"
