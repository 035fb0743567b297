// The number windows over a small draw on both engines: the two- and
// three-digit grid and the number summary with its filters, sorting,
// keep-limit question and printing.
#include "app/MainFrm.h"
#include "betting/ui/Limit.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "reports/NumberSummary.h"
#include "reports/ui/Graph.h"
#include "reports/ui/Preview.h"
#include "reports/ui/Review.h"
#include "reports/ui/Review2.h"

#include "support/Fixture.h"
#include "support/ReportFiles.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"
#include "support/WholeTexts.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

namespace {

// Returns the widget of the frame's active MDI sub-window cast to T, or null when no sub-window is
// active or its widget is not a T; the checks call it right after RunCommand to reach the window
// that command opened.
template <class T>
T* Active(CMainFrame& frame)
{
    QMdiSubWindow* sub = frame.MdiArea()->activeSubWindow();
    return sub ? qobject_cast<T*>(sub->widget()) : nullptr;
}

// Collects the text of every column of one row, putting an empty string where a cell has no item,
// so rows whose limit cells stay empty, such as four-digit numbers, compare against "" instead of
// failing on a null item.
QStringList RowTexts(QTableWidget* list, int row)
{
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c)
        out.append(list->item(row, c) ? list->item(row, c)->text() : QString());
    return out;
}

// Collects one column's text for every row in display order; it expects an item in each cell of
// that column, and the checks use column 0 to see which numbers are listed and in what order.
QStringList Column(QTableWidget* list, int column)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out.append(list->item(r, column)->text());
    return out;
}

}  // namespace

// Each window check has a _data twin that adds one row per database engine through AddEngineRows,
// so the same expectations run on each engine; summaryAsksForKeepLimits has no twin and runs on
// SQLite only.
class TestNumberWindows : public QObject {
    Q_OBJECT
private slots:
    void grid_data();
    void grid();
    void summary_data();
    void summary();
    void summaryAsksForKeepLimits();
    void chart_data();
    void chart();
    void amountsShowWhole_data();
    void amountsShowWhole();
};

void TestNumberWindows::grid_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestNumberWindows::grid()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"));
    f.Bet(1, 1, "07", 1500, 0, 0).Bet(1, 1, "407", 250.5, 0, 0).Bet(1, 1, "12", 0, 10, 0);
    f.Bet(1, 1, "5", 300, 0, 0).Bet(1, 1, "1234", 20, 0, 0).Bet(1, 1, "999", 70, 0, 0);
    // A total with satang shows its satang.
    db->Exec(QStringLiteral("update sumtran set uamnt=250.5 where digit='407'"));
    CMainFrame frame;
    MessageScript script;
    frame.RunCommand(ID_REVIEW2);
    QCOMPARE(script.Count(), 0);
    // The window opens the connection only for its fetch and has closed it again by the time
    // RunCommand returns.
    QVERIFY(!g_pConnection->IsOpen());
    CReview2* w = Active<CReview2>(frame);
    QVERIFY(w);
    QCOMPARE(frame.MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("ข้อมูลสรุป สองตัว,สามตัว"));
    QTableWidget* list = w->List();
    // One row per two-digit ending 00 to 99, so the row index equals the ending: row 7 holds "07"
    // and also the amount of "407".
    QCOMPARE(list->rowCount(), 100);
    // Column 1 holds the two-digit number itself and columns 2 to 11 the three-digit numbers by
    // first digit: "407" lands in column 2+4=6 at row 07, and "999" in column 11 at row 99.
    QCOMPARE(list->horizontalHeaderItem(6)->text(), QStringLiteral("4??"));
    QCOMPARE(list->item(7, 0)->text(), QStringLiteral("07"));
    QCOMPARE(list->item(7, 1)->text(), QStringLiteral("1,500"));
    // Whole amounts show with thousands separators and no decimals ("1,500"), while an amount with
    // satang shows two decimals ("250.50").
    QCOMPARE(list->item(7, 6)->text(), QStringLiteral("250.50"));
    QCOMPARE(list->item(99, 11)->text(), QStringLiteral("70"));
    // Lower amounts, running, four-digit numbers and zero amounts show nothing.
    int filled = 0;
    // Counts every non-empty amount cell; only "07", "407" and "999" fill one, so the grid shows
    // just the first amount of two- and three-digit numbers.
    for (int r = 0; r < 100; ++r)
        for (int c = 1; c < 12; ++c)
            filled += !list->item(r, c)->text().isEmpty();
    QCOMPARE(filled, 3);
}

void TestNumberWindows::summary_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestNumberWindows::summary()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    // Puts the report files under the application directory, which the print step at the end of
    // this check uses.
    InstallReportFiles(theApp.m_strAppDir);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย")).Supplier(1, QStringLiteral("เจ้ามือ"));
    // Going by the expected rows, the eight limits are three for three digits (100, 100, 50),
    // three for two digits (1000, 500, 100) and two for running numbers (300, 200).
    f.Limits(100, 100, 50, 1000, 500, 100, 300, 200);
    f.Bet(1, 1, "12", 1500, 500, 0)
        .Bet(1, 1, "7", 100, 250, 0)
        .Bet(1, 1, "123", 150, 0, 60)
        .Bet(1, 1, "1234", 10, 0, 0);
    f.Bet(1, 1, "45", 0, 0, 0);
    f.Cut(1, 1, "12", 40, 0, 0);
    // Totals that went wrong outside the bookkeeping: every fetch rebuilds
    // them from the lines first.
    db->Exec(QStringLiteral("update sumtran set uamnt=7,lamnt=7,tamnt=7"));
    CMainFrame frame;
    MessageScript script;
    frame.RunCommand(ID_REVIEW);
    CReview* w = Active<CReview>(frame);
    QVERIFY(w);
    // Building the summary leaves the connection closed again.
    QVERIFY(!g_pConnection->IsOpen());
    QTableWidget* list = w->List();
    // Largest total first; nothing bought on 45, so it is not listed.
    QCOMPARE(Column(list, 0), QStringList({"12", "7", "123", "1234"}));
    // Columns 4 to 6 are the limits and 7 to 9 the amount over each, "-" when not over: "12" has
    // 1,500 against 1,000, so 500, and lower 500 against 500 gives "-". Column 10 is the amount
    // cut, 40 here.
    QCOMPARE(RowTexts(list, 0),
             QStringList({"12", "1,500", "500", "0", "1,000", "500", "100", "500", "-", "-", "40", "0", "0"}));
    // Running numbers have no tod limit.
    QCOMPARE(RowTexts(list, 1),
             QStringList({"7", "100", "250", "0", "300", "200", "-", "-", "50", "-", "0", "0", "0"}));
    QCOMPARE(RowTexts(list, 2),
             QStringList({"123", "150", "0", "60", "100", "100", "50", "50", "-", "10", "0", "0", "0"}));
    // Four digits: totals and sent amounts, no limits.
    QCOMPARE(RowTexts(list, 3), QStringList({"1234", "10", "0", "0", "", "", "", "", "", "", "0", "0", "0"}));

    // The context menu: filter, sort by number, sort by lower.
    QMenu* menu = w->ContextMenu();
    // Menu actions carry their command id as object name, so each one is found and triggered
    // directly.
    auto trigger = [&](int id) { menu->findChild<QAction*>(QString::number(id))->trigger(); };
    trigger(ID_SHOW_THREE_DIGITS);
    QCOMPARE(Column(list, 0), QStringList({"123"}));
    trigger(ID_SHOW_ALL);
    // Sorting by number puts shorter numbers first, so "7" comes before "12" although plain text
    // order would put it last.
    trigger(ID_SORT_BY_NUMBER);
    QCOMPARE(Column(list, 0), QStringList({"7", "12", "123", "1234"}));
    // By lower amount "12" (500) leads "7" (250); "123" and "1234" have none and keep their order.
    trigger(ID_SORT_BY_LOWER);
    QCOMPARE(Column(list, 0), QStringList({"12", "7", "123", "1234"}));
    // The stored totals are zeroed after the list is shown; the next menu action fetches again and
    // rebuilds them from the lines, so "7" still shows 100.
    db->Exec(QStringLiteral("update sumtran set uamnt=0"));
    trigger(ID_SHOW_RUNNING);
    QCOMPARE(Column(list, 0), QStringList({"7"}));
    QCOMPARE(RowTexts(list, 0).mid(0, 3), QStringList({"7", "100", "250"}));

    // Printing prints the rows of the last fetch.
    trigger(ID_SHOW_ALL);
    trigger(ID_SORT_BY_NUMBER);
    QVERIFY(frame.CommandAction(ID_FILE_PRINT)->isEnabled());
    frame.RunCommand(ID_FILE_PRINT);
    CFrmchld* report = Active<CFrmchld>(frame);
    QVERIFY(report);
    QCOMPARE(frame.MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("รายงานข้อมูลตารางรวม"));
    const ReportDocument& doc = report->View()->Document();
    // Four rows, sorted by number, so row 1 is "12"; the printed row keeps the number, its three
    // amounts and the three sent columns, and leaves out the limits.
    QCOMPARE(doc.RowCount(), 4);
    QCOMPARE(doc.Row(1), QStringList({"12", "1,500", "500", "0", "40", "0", "0"}));
    QVERIFY(doc.PageText(1).contains(QStringLiteral("งวดวันที่ 16-01-2005")));
    QCOMPARE(script.Count(), 0);
}

void TestNumberWindows::summaryAsksForKeepLimits()
{
    // The fixture sets no limits here, so opening the summary raises the keep-limit question;
    // summary(), which sets them, sees no message.
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย")).Bet(1, 1, "12", 1500, 0, 0);
    int dialogs = 0;
    // The keep-limit dialog as the operator fills it: every limit typed,
    // saved with Enter on its set button.
    auto answerLimits = [&] {
        // Registers the handler for the next modal window, so it has to be set up before the
        // CReview that opens the dialog is built.
        WhenModalOpens([&](QWidget* modal) {
            auto* limits = qobject_cast<CLimit*>(modal);
            QVERIFY(limits);
            ++dialogs;
            // The connection stays open while the dialog is up, so the dialog can store what is
            // typed.
            QVERIFY(g_pConnection->IsOpen());
            // The same eight values summary() sets through the fixture, which is why the Yes case
            // reads back 1,000, 500, 100.
            const int typed[KeepKindCount] = {100, 100, 50, 1000, 500, 100, 300, 200};
            for (int kind = 0; kind < KeepKindCount; ++kind) {
                QLineEdit* edit = limits->LimitEdit(kind);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, QString::number(typed[kind]));
            }
            // The set button is found by its control id as object name and pressed with Enter
            // while it has focus.
            auto* set = limits->findChild<QPushButton*>(QString::number(CLimit::IDC_SET));
            set->setFocus();
            QTest::keyClick(set, Qt::Key_Return);
        });
    };
    {
        // No: the list shows with no limits read.
        MessageScript script;
        script.Answer(IDNO);
        // Building the window alone asks the question and fetches the list.
        CReview w;
        QVERIFY(script.Saw(QStringLiteral("คุณต้องการกำหนดรายการอั้นหรือไม่")));
        QCOMPARE(dialogs, 0);
        // With no limits read, the two-digit limit columns are 0 and the whole 1,500 counts as
        // over.
        QCOMPARE(RowTexts(w.List(), 0).mid(4, 4), QStringList({"0", "0", "0", "1,500"}));
    }
    {
        // Yes: the keep-limit dialog, then the limits it stored.
        MessageScript script;
        script.Answer(IDYES);
        answerLimits();
        CReview w;
        QCOMPARE(dialogs, 1);
        // The question is the only message; the dialog itself raises none.
        QCOMPARE(script.Count(), 1);
        QCOMPARE(RowTexts(w.List(), 0).mid(4, 4), QStringList({"1,000", "500", "100", "500"}));
        QVERIFY(!g_pConnection->IsOpen());
    }
}

void TestNumberWindows::chart_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

void TestNumberWindows::chart()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"));
    // Only some numbers were bought: each point still sits at its number.
    f.Bet(1, 1, "5", 100, 20, 0).Bet(1, 1, "12", 5000, 300, 0).Bet(1, 1, "98", 4000, 0, 0);
    f.Bet(1, 1, "999", 7000, 0, 0).Bet(1, 1, "123", 10, 0, 40).Bet(1, 1, "1234", 99999, 0, 0);
    // A total with satang: its point rounds up, its top-five amount to the
    // nearest whole baht.
    f.Bet(1, 1, "45", 3000, 0, 0);
    db->Exec(QStringLiteral("update sumtran set uamnt=3000.4 where digit='45'"));
    CMainFrame frame;
    // The window is shown at a fixed size and exposed so that axis labels get real scene
    // positions, which are measured below.
    frame.resize(1400, 1000);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    MessageScript script;
    frame.RunCommand(ID_GRAPH);
    QCOMPARE(script.Count(), 0);
    QVERIFY(!g_pConnection->IsOpen());
    CGraph* w = Active<CGraph>(frame);
    QVERIFY(w);
    QCOMPARE(frame.MdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("กราฟแสดงความเคลื่อนไหวของตัวเลข"));
    // length is the digit count of the chart (1, 2 or 3), kind which of the three bet amounts,
    // number the point index, value the expected height.
    struct Point {
        int length, kind, number;
        double value;
    };
    // Numbers never bought, such as 4 or 99, sit at 0, and "45" with 3000.4 rises to 3001.
    const QList<Point> points = {{1, 0, 5, 100},    {1, 1, 5, 20},    {1, 0, 4, 0},   {2, 0, 12, 5000},
                                 {2, 1, 12, 300},   {2, 0, 98, 4000}, {2, 0, 99, 0},  {2, 0, 45, 3001},
                                 {3, 0, 999, 7000}, {3, 2, 123, 40},  {3, 0, 123, 10}};
    for (const Point& p : points) {
        // The point index equals the number, so each series holds a point for every number and x
        // repeats it.
        const QPointF at = w->Series(p.length, p.kind)->at(p.number);
        QCOMPARE(at.x(), double(p.number));
        QCOMPARE(at.y(), p.value);
    }
    // 10, 100 and 1000 points: every number of each length, whether bought or not.
    QCOMPARE(w->Series(1, 0)->count(), 10);
    QCOMPARE(w->Series(2, 0)->count(), 100);
    QCOMPARE(w->Series(3, 0)->count(), 1000);
    // Totals above 3000 still rise above the axis: it reaches the real maximum.
    QCOMPARE(w->ValueAxis(2)->max(), 5000.0);
    QCOMPARE(w->ValueAxis(3)->max(), 7000.0);
    QCOMPARE(w->ValueAxis(1)->max(), 100.0);
    // Top five of the two-digit upper amounts, largest first.
    QTableWidget* top = w->TopTable(2, 0);
    QVERIFY(top->rowCount() >= 3 && top->rowCount() <= 5);
    QCOMPARE(top->item(0, 0)->text(), QStringLiteral("12"));
    QCOMPARE(top->item(0, 1)->text(), QStringLiteral("5000"));
    QCOMPARE(top->item(1, 0)->text(), QStringLiteral("98"));
    QCOMPARE(top->item(2, 0)->text(), QStringLiteral("45"));
    // The top table shows 3000.4 as "3000", rounded to the nearest baht, while its point rounds up
    // to 3001.
    QCOMPARE(top->item(2, 1)->text(), QStringLiteral("3000"));
    QVERIFY(top->font().pointSize() >= 9);
    // The numbers under each chart, as drawn, written as the numbers are.
    const QList<QChartView*> views = w->findChildren<QChartView*>();
    QCOMPARE(views.size(), 3);
    const QList<QStringList> expected = {
        {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
        {"00", "10", "20", "30", "40", "50", "60", "70", "80", "90", "99"},
        {"000", "100", "200", "300", "400", "500", "600", "700", "800", "900", "999"},
    };
    for (int g = 0; g < 3; ++g) {
        QChart* chart = views[g]->chart();
        // Keyed by the label's horizontal centre, so values() reads the labels left to right.
        QMap<qreal, QString> drawn;
        for (QGraphicsItem* item : views[g]->scene()->items()) {
            auto* label = dynamic_cast<QGraphicsTextItem*>(item);
            // Only visible text items at or below the bottom of the plot area, the axis labels,
            // are collected.
            if (label && label->isVisible() && label->sceneBoundingRect().top() >= chart->plotArea().bottom())
                drawn.insert(label->sceneBoundingRect().center().x(), label->toPlainText());
        }
        QCOMPARE(drawn.values(), expected[g]);
        // Each label sits under its own number.
        const QRectF plot = chart->plotArea();
        // last is 9, 99 or 999, so a label such as "50" on the two-digit chart belongs at
        // plot.left + width*50/99.
        const int last = int(w->Values().groups[g].size()) - 1;
        const QList<qreal> at = drawn.keys();
        for (int i = 0; i < at.size(); ++i) {
            const double number = expected[g][i].toDouble();
            // A label more than two pixels from its number's position fails, with the label text
            // in the message.
            QVERIFY2(qAbs(at[i] - (plot.left() + plot.width() * number / last)) < 2.0, qPrintable(expected[g][i]));
        }
    }
    // A left click anywhere in the window reads the tables again: on the
    // window's margin, the middle of a plot, a point of a line, the legend,
    // a chart's top margin.
    auto onPoint = [&](int g, QPointF value) {
        // Turns a chart value into viewport coordinates through the upper series of chart g+1,
        // giving the pixel of that point.
        QChart* chart = views[g]->chart();
        return views[g]->mapFromScene(chart->mapToScene(chart->mapToPosition(value, w->Series(g + 1, 0))));
    };
    auto onItem = [&](int g, QGraphicsItem* item) {
        return views[g]->mapFromScene(item->sceneBoundingRect().center());
    };
    const struct {
        QWidget* target;
        QPoint at;
        const char* number;
    } clicks[] = {
        {w, QPoint(2, 2), "77"},
        {views[1]->viewport(), views[1]->viewport()->rect().center(), "66"},
        {views[1]->viewport(), onPoint(1, QPointF(12, 5000)), "55"},
        {views[0]->viewport(), onItem(0, views[0]->chart()->legend()), "44"},
        {views[0]->viewport(), QPoint(views[0]->viewport()->width() / 2, 12), "33"},
        {views[2]->viewport(), onPoint(2, QPointF(500, 0)), "22"},
    };
    // Each click first books its number with an amount above every earlier one (10,000, 11,000 and
    // so on), so it heads the two-digit top five only if the click read the tables again.
    double amount = 9000;
    for (const auto& click : clicks) {
        Fixture(*db).Bet(1, 2, QString::fromLatin1(click.number), amount += 1000, 0, 0);
        QTest::mouseClick(click.target, Qt::LeftButton, {}, click.at);
        QCOMPARE(w->TopTable(2, 0)->item(0, 0)->text(), QString::fromLatin1(click.number));
    }
    QVERIFY(!g_pConnection->IsOpen());
}

void TestNumberWindows::amountsShowWhole_data()
{
    QTest::addColumn<int>("engine");
    AddEngineRows();
}

// Totals of millions show every digit in both number windows.
void TestNumberWindows::amountsShowWhole()
{
    QFETCH(int, engine);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    Fixture f(*db);
    // Every bet and cut carries this amount in each field it uses.
    const double big = 9999999.99;
    f.Customer(1, QStringLiteral("สมชาย")).Supplier(1, QStringLiteral("เจ้ามือ"));
    f.Limits(100, 100, 50, 1000, 500, 100, 300, 200);
    f.Bet(1, 1, "07", big, big, big).Bet(1, 1, "407", big, big, big).Bet(1, 1, "7", big, big, 0);
    f.Cut(1, 1, "407", big, big, big);
    // A number's total over many slips can go far past one line's amount.
    f.Bet(1, 1, "999", 99999999.99, 0, 0);
    CMainFrame frame;
    frame.resize(1024, 768);
    frame.show();
    MessageScript script;
    // Each command opens its window in the frame; it is resized and events are processed so the
    // tables are laid out before texts are checked.
    for (int command : {ID_REVIEW2, ID_REVIEW, ID_GRAPH}) {
        frame.RunCommand(command);
        QWidget* w = frame.MdiArea()->activeSubWindow()->widget();
        w->window()->resize(1024, 768);
        QApplication::processEvents();
        // Saves an image of the window, named by the command id.
        SaveWindowImage(frame.MdiArea()->activeSubWindow(), QStringLiteral("number-window-%1").arg(command));
        // Any text CutTexts reports fails the check, with the first five of them in the message.
        QVERIFY2(CutTexts(w).isEmpty(), qPrintable(CutTexts(w).mid(0, 5).join(QLatin1Char('\n'))));
        bool shown = false;
        for (QTableWidget* table : w->findChildren<QTableWidget*>())
            for (const char* text : {"9,999,999.99", "10,000,000", "100,000,000", "100000000"})
                shown = shown || !table->findItems(QString::fromLatin1(text), Qt::MatchExactly).isEmpty();
        QVERIFY(shown);
    }
    QCOMPARE(script.Count(), 0);
}

QTEST_MAIN(TestNumberWindows)
#include "tst_numberwindows.moc"
