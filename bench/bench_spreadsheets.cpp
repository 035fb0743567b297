// Spreadsheet speed: importing a season's sheet of bet lines (.xls and
// .xlsx: reading and checking, then booking in one transaction) and
// writing a lay-off round of many rows, against libxlsxwriter writing the
// same cells alone.
//
//   bench_spreadsheets [lines] [rows] [firebird]
#include "tests/support/TestDb.h"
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
#include <cstdio>

namespace {
QString Number(int i)
{
    // Two-, three- and four-digit numbers, with leading zeros.
    const int len = 2 + i % 3;
    return QStringLiteral("%1").arg(i % (len == 2 ? 100 : len == 3 ? 1000 : 10000), len, 10, QLatin1Char('0'));
}

void Import(const QString& label, const QString& path, TestDb::Engine engine)
{
    auto db = TestDb::CreateForApp(engine);
    if (!db)
        return;
    theApp.m_strOprno = QStringLiteral("PC1");
    QElapsedTimer t;
    t.start();
    const BetImportFile file = ReadBetImport(path);
    const qint64 readMs = t.elapsed();
    if (!file.error.isEmpty()) {
        std::printf("%s: %s\n", qPrintable(label), qPrintable(file.error));
        return;
    }
    ScopedConnection open;
    SqlBetLineBooker booker;
    const BetImportResult r = StoreBetImport(file.lines, 1, booker);
    const qint64 totalMs = t.elapsed();
    std::printf("import %-5s %-8s %6d lines: read %5lld ms, booked %6lld ms, %8.0f lines/s\n", qPrintable(label),
                engine == TestDb::Sqlite ? "sqlite" : "firebird", r.lines, readMs, totalMs - readMs,
                r.lines * 1000.0 / std::max<qint64>(1, totalMs));
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? atoi(argv[1]) : 50000;
    const int rows = argc > 2 ? atoi(argv[2]) : 10000;
    const bool firebird = argc > 3 && QByteArray(argv[3]) == "firebird";
    const TestDb::Engine engine = firebird ? TestDb::Firebird : TestDb::Sqlite;
    QTemporaryDir dir;

    // The import files.
    const QString xls = dir.filePath(QStringLiteral("bets.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("bets.xlsx"));
    {
        XlsFile x;
        x.Sheet(kBetImportSheet).Row(0, {QStringLiteral("เลข"), QStringLiteral("บน"), QStringLiteral("ล่าง"), QStringLiteral("โต๊ด")});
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
    {
        ScopedConnection open;
        TransactionScope tx(*g_pConnection);
        Statement st(*g_pConnection, QStringLiteral("insert into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt) "
                                                    "values(%1,1,?,1,?,?,?)").arg(theApp.m_strTrandt));
        for (int i = 0; i < rows; ++i)
            st.Execute({QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), 100 + i % 50, i % 30, i % 20});
        tx.Commit();
    }
    QElapsedTimer t;
    qint64 queryMs = 0, firstRowMs = 0;
    {
        ScopedConnection open;
        t.start();
        Recordset rs;
        rs.Open(QStringLiteral("select digit,uamnt,lamnt,tamnt from cuttrans where trandt=%1 and sqorder=1 "
                               "order by char_length(digit),digit").arg(theApp.m_strTrandt), g_pConnection);
        firstRowMs = t.elapsed();
        for (; !rs.IsEOF(); rs.MoveNext())
            GetFieldString(rs, 0), GetFieldLong(rs, 1), GetFieldLong(rs, 2), GetFieldLong(rs, 3);
        queryMs = t.elapsed();
    }
    // The export as the command runs it, on the connection it opens.
    qint64 connectMs = 0;
    t.restart();
    {
        ScopedConnection open;
        connectMs = t.elapsed();
        WriteLayOffSheet(dir.filePath(QStringLiteral("round.xlsx")), 1);
    }
    const qint64 oursMs = t.elapsed();

    t.restart();
    const XlsxWriterApi* x = Xlsx();
    lxw_workbook* wb = x->workbook_new(QFile::encodeName(dir.filePath(QStringLiteral("raw.xlsx"))).constData());
    lxw_worksheet* ws = x->workbook_add_worksheet(wb, "Sheet1");
    lxw_format* text = x->workbook_add_format(wb);
    x->format_set_num_format(text, "@");
    lxw_format* amount = x->workbook_add_format(wb);
    x->format_set_num_format(amount, "#,###;[red](#,###)");
    for (int i = 0; i < rows; ++i) {
        const QByteArray digit = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
        x->worksheet_write_string(ws, lxw_row_t(5 + i), 1, digit.constData(), text);
        x->worksheet_write_number(ws, lxw_row_t(5 + i), 2, 100 + i % 50, amount);
        x->worksheet_write_number(ws, lxw_row_t(5 + i), 3, i % 30, amount);
        x->worksheet_write_number(ws, lxw_row_t(5 + i), 4, i % 20, amount);
    }
    x->workbook_close(wb);
    const qint64 rawMs = t.elapsed();
    std::printf("lay-off round %d rows: ours %lld ms (connecting %lld ms; the query alone %lld ms, its first row %lld ms), "
                "libxlsxwriter alone %lld ms, ratio %.2f (%.2f without connecting, %.2f without the query either; "
                "%.2f of the query and libxlsxwriter together)\n",
                rows, oursMs, connectMs, queryMs, firstRowMs, rawMs, double(oursMs) / std::max<qint64>(1, rawMs),
                double(oursMs - connectMs) / std::max<qint64>(1, rawMs),
                double(oursMs - connectMs - queryMs) / std::max<qint64>(1, rawMs),
                double(oursMs - connectMs) / std::max<qint64>(1, rawMs + queryMs));
    return 0;
}
