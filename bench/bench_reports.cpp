// How fast a report opens and turns its pages over a season's draw:
// 100,000 bet lines of 50 customers. For a statement report, a data-window
// report and an XML report: its query read through the data layer against
// the same query read on the engine's own client (sqlite3 C API; fbclient)
// in alternating pairs, the command to the first page drawn, and a page
// turn (the next page drawn). Drawing has no floor on an engine's client:
// its times stand alone.
//
//   bench_reports [lines] [firebird]
#include "bench/support/BenchPairs.h"
#include "tests/support/ReportFiles.h"
#include "tests/support/TestDb.h"

#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/ReportDataWindows.h"
#include "reports/ui/Preview.h"
#include "reports/ui/XmlReport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

void Fill(int lines)
{
    QRandomGenerator random(2005);
    theApp.OpenConnection();
    {
        TransactionScope tx(*g_pConnection);
        Statement customer(*g_pConnection, QStringLiteral("insert into customer(cusno,cusname) values(?,?)"));
        for (int c = 1; c <= 50; ++c)
            customer.Execute({c, QStringLiteral("ลูกค้า %1").arg(c)});
        Statement bet(*g_pConnection,
                      QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                                     "values(%1,'BENCH',?,?,?,?,?,?,0,?)")
                          .arg(theApp.m_strTrandt));
        for (int i = 1; i <= lines; ++i) {
            const int length = 1 + int(random.bounded(3u));
            const QString digit = QString::number(random.bounded(1000u)).rightJustified(3, u'0').right(length);
            bet.Execute({1 + int(random.bounded(50u)), i, digit, 10.0 * (1 + random.bounded(20)),
                         5.0 * random.bounded(4), 5.0 * random.bounded(4), 1 + i / 40});
        }
        tx.Commit();
    }
    theApp.CloseConnection();
}

double Ms(QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The page drawn as the window draws it, on an image of screen size.
void DrawOnScreen(CPreview* view, int page)
{
    QImage image(view->widget()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    view->DrawPage(painter, page, QRectF(image.rect()));
}

// Every cell of every row read through the data layer.
long long ReadAll(const QString& sql)
{
    long long cells = 0;
    Recordset rs;
    rs.Open(sql, g_pConnection, CursorType::ForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (int i = 0; i < rs.FieldCount(); ++i)
            rs.Field(i);
        cells += rs.FieldCount();
    }
    rs.Close();
    return cells;
}

// The statement in the engine's own words: SQLite's length and the draw
// date as the file keeps it, Firebird's CHAR_LENGTH.
QString Native(QString sql, bool firebird)
{
    sql.replace(QLatin1String("len("), firebird ? QLatin1String("char_length(") : QLatin1String("length("));
    if (!firebird)
        sql.replace(theApp.m_strTrandt, QStringLiteral("'%1'").arg(QString::fromLatin1(bench::SqliteDate())));
    return sql;
}

// The query through the data layer against the engine's own client; both
// must read as many cells. Returns the data layer's median in ms.
double BareQuery(const char* name, const QString& sql, const TestDb& db)
{
    const bool firebird = db.engine() == TestDb::Firebird;
    long long ours = 0, theirs = 0;
    std::function<void()> floor;
    std::unique_ptr<bench::SqliteFloor> sqlite;
    std::unique_ptr<bench::FbFloor> fb;
    sqlite3_stmt* stmt = nullptr;
    if (!firebird) {
        sqlite = std::make_unique<bench::SqliteFloor>(bench::TargetOf(db));
        stmt = sqlite->Prepare(Native(sql, false));
        floor = [&] {
            theirs = 0;
            sqlite3_reset(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const int columns = sqlite3_column_count(stmt);
                for (int i = 0; i < columns; ++i) {
                    if (sqlite3_column_type(stmt, i) == SQLITE_TEXT)
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i));
                    else
                        sqlite3_column_double(stmt, i);
                }
                theirs += columns;
            }
        };
    } else {
        fb = std::make_unique<bench::FbFloor>(bench::TargetOf(db));
        const QString native = Native(sql, true);
        floor = [&, native] {
            theirs = 0;
            fb->Begin();
            fb->Run(native);
            while (fb->Fetch()) {
                for (int i = 0; i < fb->Columns(); ++i) {
                    if (fb->IsNull(i))
                        continue;
                    // Texts as texts, the rest as numbers.
                    if (fb->IsNumber(i))
                        fb->Double(i);
                    else
                        fb->Text(i);
                }
                theirs += fb->Columns();
            }
            fb->Commit();
        };
    }
    const bench::Ratio r = bench::Pairs(
        5, [&] { ours = ReadAll(sql); }, floor);
    if (stmt)
        sqlite3_finalize(stmt);
    if (ours != theirs)
        throw std::runtime_error(QStringLiteral("%1: the data layer read %2 cells, the floor %3")
                                     .arg(QLatin1String(name))
                                     .arg(ours)
                                     .arg(theirs)
                                     .toStdString());
    bench::Report(QStringLiteral("%1 query of %2").arg(firebird ? "firebird" : "sqlite", QLatin1String(name)), r, 1.15);
    return r.programMedian * 1000;
}

void Report(const char* name, double bare, const std::function<CFrmchld*()>& open)
{
    QElapsedTimer t;
    t.start();
    CFrmchld* w = open();
    DrawOnScreen(w->View(), 1);
    const double first = Ms(t);
    const int pages = w->View()->PageCount();
    t.restart();
    const int turns = std::min(pages - 1, 50);
    for (int p = 2; p <= turns + 1; ++p) {
        w->View()->NextPage();
        DrawOnScreen(w->View(), p);
    }
    const double turn = turns > 0 ? Ms(t) / turns : 0;
    // The rows the window reads after the first page, between other events.
    t.restart();
    w->View()->ReadRows();
    const double rest = Ms(t);
    std::printf(
        "%-34s bare query %8.1f ms   to first page %8.1f ms   page turn %6.2f ms   rows left read in %7.1f ms"
        "   (%d rows, %d pages)\n",
        name, bare, first, turn, rest, w->View()->Document().RowCount(), w->View()->PageCount());
    w->close();
    delete w;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool firebird = argc > 2 && QByteArray(argv[2]) == "firebird";
    auto db = TestDb::Create(firebird ? TestDb::Firebird : TestDb::Sqlite);
    db->UseAsAppDatabase(QDate(2005, 1, 16));
    InstallReportFiles(theApp.m_strAppDir);
    QElapsedTimer t;
    t.start();
    Fill(lines);
    std::printf("%s, %d bet lines stored in %.1f s\n", firebird ? "Firebird" : "SQLite", lines, t.elapsed() / 1000.0);

    const QString byDigit = QStringLiteral("select digit,amnt1,amnt2,amnt3 from trans where trandt=%1 order by digit")
                                .arg(theApp.m_strTrandt);
    const QString x3b = QStringLiteral(
                            "select customer.cusname,trans.digit,trans.poyno,trans.amnt1,trans.amnt2,"
                            "trans.amnt3 from trans,customer where trans.trandt=%1 and "
                            "customer.cusno=trans.cusno order by trans.poyno")
                            .arg(theApp.m_strTrandt);
    const QString rep11 = QStringLiteral(
                              "select customer.cusname,len(trans.digit),sum(trans.amnt1),sum(trans.amnt2),"
                              "sum(trans.amnt3) from trans,customer where trans.cusno=customer.cusno and "
                              "trans.trandt=%1 group by trans.cusno,customer.cusname,len(trans.digit) order "
                              "by trans.cusno,len(trans.digit) desc ")
                              .arg(theApp.m_strTrandt);
    CMainFrame frame;
    theApp.OpenConnection();
    Report("statement report (every line)", BareQuery("statement report", byDigit, *db), [&] {
        return OpenReportChild(&frame, QStringLiteral("bench"), QStringLiteral("Report\\rep2.wrp"), byDigit, {}, -1);
    });
    Report("data window (purchase summary)", BareQuery("data window", rep11, *db), [&] {
        return OpenReport(&frame, QStringLiteral("bench"), QStringLiteral("Report\\rep11.wrp"), {},
                          std::make_unique<CRep11>(ReportDraw{*g_pConnection, theApp.m_strTrandt, theApp.m_nRateSet}),
                          {});
    });
    Report("XML report (purchases, every line)", BareQuery("XML report", x3b, *db),
           [&] { return OpenXmlReport(&frame, ID_CUSTOMER_PURCHASE_REPORT, QStringLiteral("REP4"), x3b, QString()); });
    theApp.CloseConnection();
    return 0;
}
