// Spreadsheet speed: importing a season's sheet of bet lines (.xls and
// .xlsx: reading and checking, then booking in one transaction) and
// writing a lay-off round of many rows (100k by default), against its floor:
// the same query on the engine's own client (sqlite3 C API; fbclient) and
// libxlsxwriter writing the same cells, in alternating pairs, connecting
// reported apart. The cells of both files are compared; a difference
// fails the bench.
//
//   bench_spreadsheets [lines] [rows] [firebird]
#include "bench/support/BenchPairs.h"
#include "tests/support/TestDb.h"
#include "tests/support/XlsxProbe.h"
#include "tests/support/XlsFile.h"

#include "betting/BetLineBooker.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "reports/BetImport.h"
#include "reports/LayOffReport.h"
#include "reports/Spreadsheet.h"
#include "reports/XlsxWriterApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {
// The length cycles with i % 3 and the number is cut to fit, then zero-padded: i = 3 gives "03", i
// = 1 gives "001", i = 5 gives "0005", and i = 1234 (length 3) gives "234".
QString Number(int i)
{
    // Two-, three- and four-digit numbers, with leading zeros.
    const int len = 2 + i % 3;
    return QStringLiteral("%1").arg(i % (len == 2 ? 100 : len == 3 ? 1000 : 10000), len, 10, QLatin1Char('0'));
}

// Each import gets a fresh database; the timer runs from the file read through the booking, so
// booked time is the total minus the read time.
void Import(const QString& label, const QString& path, TestDb::Engine engine)
{
    auto db = TestDb::CreateForApp(engine);
    if (!db)
        return;
    // The operator code is set before the booker and StoreBetImport are given it.
    theApp.m_strOprno = QStringLiteral("PC1");
    QElapsedTimer t;
    t.start();
    const BetImportFile file = ReadBetImport(path);
    const qint64 readMs = t.elapsed();
    // A file that fails to read is reported and skipped without booking anything.
    if (!file.error.isEmpty()) {
        std::printf("%s: %s\n", qPrintable(label), qPrintable(file.error));
        return;
    }
    // The connection is opened after readMs is taken, so its cost falls in the booked time.
    ConnectionScope open;
    SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
    const BetImportResult r =
        StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, file.lines, 1, booker);
    const qint64 totalMs = t.elapsed();
    // std::max keeps the lines-per-second figure from dividing by zero when the whole import takes
    // under a millisecond.
    std::printf("import %-5s %-8s %6d lines: read %5lld ms, booked %6lld ms, %8.0f lines/s\n", qPrintable(label),
                engine == TestDb::Sqlite ? "sqlite" : "firebird", r.lines, readMs, totalMs - readMs,
                r.lines * 1000.0 / std::max<qint64>(1, totalMs));
}
// Round 1 of the draw with this many rows: five-digit numbers, a hundred
// thousand to a supplier.
void FillRound(int rows)
{
    ConnectionScope open;
    // All rows go in one transaction, committed only after the loop.
    TransactionScope tx(*g_pConnection);
    Statement st(*g_pConnection, QStringLiteral("insert into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) "
                                                "values(%1,1,?,?,?,?,?)")
                                     .arg(theApp.m_strTrandt));
    // For i = 123456 the row is digit "23456", supplier 2, and amounts 106, 6 and 16.
    for (int i = 0; i < rows; ++i)
        st.Execute({QStringLiteral("%1").arg(i % 100000, 5, 10, QLatin1Char('0')), 1 + i / 100000, 100 + i % 50, i % 30,
                    i % 20});
    tx.Commit();
}

// The export's time and peak memory at each size up to `rows`.
int ScaleExport(TestDb::Engine engine, int rows, const QString& path)
{
    // Only sizes up to `rows` are measured: rows = 200000 measures 100000 alone.
    for (const int size : {100000, 300000, 1000000}) {
        if (size > rows)
            break;
        // Each size starts on a new database, so the rows of the smaller sizes are not carried
        // over.
        auto db = TestDb::CreateForApp(engine);
        if (!db)
            return 1;
        FillRound(size);
        ConnectionScope open;
        bench::Scale(QStringLiteral("export"), engine, size,
                     [&] { WriteLayOffSheet(*g_pConnection, theApp.m_strTrandt, path, 1); });
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Arguments are read with atoi; 50000 lines and 100000 rows are the defaults.
    const int lines = argc > 1 ? atoi(argv[1]) : 50000;
    const int rows = argc > 2 ? atoi(argv[2]) : 100000;
    const bool firebird = argc > 3 && QByteArray(argv[3]) == "firebird";
    const TestDb::Engine engine = firebird ? TestDb::Firebird : TestDb::Sqlite;
    // The temporary directory, and every file written into it, is removed when main returns.
    QTemporaryDir dir;
    // In scaling mode only the export is measured; the imports and the cell comparison are
    // skipped.
    if (bench::Scaling())
        return ScaleExport(engine, rows, dir.filePath(QStringLiteral("round.xlsx")));

    // The import files.
    const QString xls = dir.filePath(QStringLiteral("bets.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("bets.xlsx"));
    {
        XlsFile x;
        // Row 0 holds the four headings; the same lines go to both the .xls and the .xlsx file in
        // rows 1 to lines, so the two imports read the same data.
        x.Sheet(kBetImportSheet)
            .Row(0, {QStringLiteral("เลข"), QStringLiteral("บน"), QStringLiteral("ล่าง"), QStringLiteral("โต๊ด")});
        SpreadsheetBook book;
        SpreadsheetSheet* s = book.AddSheet(kBetImportSheet);
        for (int i = 1; i <= lines; ++i) {
            x.Row(i, {Number(i), 10 + i % 90, i % 7, i % 5});
            s->WriteStr(i, 0, Number(i));
            s->WriteNum(i, 1, 10 + i % 90);
            s->WriteNum(i, 2, i % 7);
            s->WriteNum(i, 3, i % 5);
        }
        x.Save(xls);
        book.Save(xlsx);
    }
    Import(QStringLiteral(".xls"), xls, engine);
    Import(QStringLiteral(".xlsx"), xlsx, engine);

    // A lay-off round of many rows.
    auto db = TestDb::CreateForApp(engine);
    if (!db)
        return 1;
    FillRound(rows);
    // The export against its floor: the same query on the engine's own
    // client and libxlsxwriter writing the same cells, connecting apart.
    qint64 connectMs = 0;
    {
        // Opening a connection is timed once here and printed apart from the ratio.
        QElapsedTimer t;
        t.start();
        ConnectionScope open;
        connectMs = t.elapsed();
    }
    const QString ours = dir.filePath(QStringLiteral("round.xlsx"));
    const QString raw = dir.filePath(QStringLiteral("raw.xlsx"));
    // The floor orders by digit length and then digit, using the length function each engine has;
    // the date is quoted inside the string.
    const QString floorSql =
        QStringLiteral(
            "select digit,uamnt,lamnt,tamnt from cuttrans where trandt='%1' and sqorder=1 "
            "order by %2(digit),digit")
            .arg(bench::kDrawDate.toString(Qt::ISODate),
                 engine == TestDb::Sqlite ? QStringLiteral("length") : QStringLiteral("char_length"));
    const XlsxWriterApi* x = Xlsx();
    // One row of the sheet as the floor writes it.
    struct Sheet {
        const XlsxWriterApi* x;
        lxw_workbook* wb;
        lxw_worksheet* ws;
        lxw_format* text;
        lxw_format* amount;
    };
    // Each pass writes a new workbook at raw, with the title at row 2, the headings at row 4 and
    // columns 1 to 4; data rows then start at row 5.
    const auto begin = [&] {
        Sheet sh{x, x->workbook_new(QFile::encodeName(raw).constData()), nullptr, nullptr, nullptr};
        sh.ws = x->workbook_add_worksheet(sh.wb, "Sheet1");
        sh.text = x->workbook_add_format(sh.wb);
        x->format_set_num_format(sh.text, "@");
        sh.amount = x->workbook_add_format(sh.wb);
        x->format_set_num_format(sh.amount, "#,###;[red](#,###)");
        x->worksheet_write_string(sh.ws, 2, 1, "รายการสั่งซื้อ", nullptr);
        x->worksheet_write_string(sh.ws, 4, 1, "ตัวเลข", nullptr);
        x->worksheet_write_string(sh.ws, 4, 2, "บน", nullptr);
        x->worksheet_write_string(sh.ws, 4, 3, "ล่าง", nullptr);
        x->worksheet_write_string(sh.ws, 4, 4, "โต๊ด", nullptr);
        return sh;
    };
    std::function<void()> floor;
    // The floors are held outside the lambdas, which capture them by reference, so they must stay
    // alive until the pairs are done.
    std::unique_ptr<bench::SqliteFloor> sqliteFloor;
    std::unique_ptr<bench::FbFloor> fbFloor;
    sqlite3_stmt* stmt = nullptr;
    if (engine == TestDb::Sqlite) {
        sqliteFloor = std::make_unique<bench::SqliteFloor>(bench::TargetOf(*db));
        stmt = sqliteFloor->Prepare(floorSql);
        floor = [&] {
            Sheet sh = begin();
            sqlite3_reset(stmt);
            // Amounts are rounded up with ceil before writing.
            for (lxw_row_t row = 5; sqlite3_step(stmt) == SQLITE_ROW; ++row) {
                x->worksheet_write_string(sh.ws, row, 1, reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                          sh.text);
                for (int c = 1; c <= 3; ++c)
                    x->worksheet_write_number(sh.ws, row, lxw_col_t(c + 1), std::ceil(sqlite3_column_double(stmt, c)),
                                              sh.amount);
            }
            x->workbook_close(sh.wb);
        };
    } else {
        fbFloor = std::make_unique<bench::FbFloor>(bench::TargetOf(*db));
        floor = [&] {
            Sheet sh = begin();
            fbFloor->Begin();
            fbFloor->Run(floorSql);
            for (lxw_row_t row = 5; fbFloor->Fetch(); ++row) {
                x->worksheet_write_string(sh.ws, row, 1, fbFloor->Text(0).toUtf8().constData(), sh.text);
                for (int c = 1; c <= 3; ++c)
                    x->worksheet_write_number(sh.ws, row, lxw_col_t(c + 1), std::ceil(fbFloor->Double(c)), sh.amount);
            }
            fbFloor->Commit();
            x->workbook_close(sh.wb);
        };
    }
    bench::Ratio r;
    {
        ConnectionScope open;
        // Five pairs run inside one open connection, so connecting is not counted in the program's
        // time.
        r = bench::Pairs(
            5, [&] { WriteLayOffSheet(*g_pConnection, theApp.m_strTrandt, ours, 1); }, floor);
    }
    // Only the sqlite floor has a prepared statement to finalize.
    if (stmt)
        sqlite3_finalize(stmt);
    // Every cell the floor wrote reads the same in the program's file.
    XlsxProbe mine, theirs;
    if (!mine.Open(ours) || !theirs.Open(raw)) {
        std::fprintf(stderr, "cannot read the sheets back: %s %s\n", qPrintable(mine.Error()),
                     qPrintable(theirs.Error()));
        return 1;
    }
    bench::Digest a, b;
    // Only the references of cells in the floor's file are compared, sorted so that both digests
    // add the cells in the same order.
    QStringList refs = theirs.Cells().keys();
    std::sort(refs.begin(), refs.end());
    for (const QString& ref : refs) {
        const XlsxCell m = mine.Cell(ref), t = theirs.Cell(ref);
        // Reference, type and text go in as one value, then the cell's value, for each file.
        a.Add(ref + m.type + m.text);
        a.Add(m.value);
        a.EndRow();
        b.Add(ref + t.type + t.text);
        b.Add(t.value);
        b.EndRow();
    }
    // A mismatch is caught here as a std::exception, printed, and ends the bench with exit code 1.
    try {
        bench::RequireSame(QStringLiteral("lay-off sheet of %1 rows").arg(rows), a.ToString(), b.ToString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("connecting (apart, not in the ratio): %lld ms\n", (long long)connectMs);
    bench::Report(
        QStringLiteral("%1 lay-off export %2 rows").arg(engine == TestDb::Sqlite ? "sqlite" : "firebird").arg(rows), r,
        1.3);
    return 0;
}
