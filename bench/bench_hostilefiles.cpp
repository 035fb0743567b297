// Hostile and oversized bet-import files of up to about 10 MB, each read
// through the import's own reader: the time and the memory it adds at its
// peak, and what the operator is told.
//
//   bench_hostilefiles [xls|xlsx]   (only the files of that kind)
#include "tests/support/PeakMemory.h"
#include "tests/support/XlsFile.h"
#include "tests/support/ZipParts.h"

#include "reports/BetImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {
QString g_only;

void Measure(const char* label, const QString& path)
{
    PeakMemory memory;
    QElapsedTimer t;
    t.start();
    const BetImportFile file = ReadBetImport(path);
    const qint64 ms = t.elapsed();
    std::printf("%-44s %8.1f MB file %6lld ms %7.1f MB peak  %s\n", label, QFileInfo(path).size() / 1048576.0,
                static_cast<long long>(ms), memory.GrowthKb() / 1024.0,
                file.error.isEmpty() ? qPrintable(QStringLiteral("read: %1 lines").arg(file.lines.size()))
                                     : qPrintable(file.error.left(60)));
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    auto wanted = [](const char* kind) { return g_only.isEmpty() || g_only == QLatin1String(kind); };
    QTemporaryDir dir;
    const QString header = QStringLiteral("<row><c t=\"inlineStr\"><is><t>h</t></is></c></row>");

    if (wanted("xlsx")) {  // 1 GB of one shared text packed into about 1 MB
        const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
        WriteSheetXlsx(path, kBetImportSheet, "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>",
                       "<sst><si><t>" + QByteArray(1024 * 1024 * 1024, 'a') + "</t></si></sst>");
        Measure("xlsx: shared strings unpack to 1 GB", path);
    }
    if (wanted("xlsx")) {  // a sheet of many rows packed to 10 MB
        QByteArray rows = header.toUtf8();
        for (int r = 0; rows.size() < 100 * 1024 * 1024; ++r)
            rows += "<row><c><v>" + QByteArray::number(r % 99991) + "</v></c><c><v>" + QByteArray::number(r % 977)
                    + "</v></c></row>";
        const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
        WriteSheetXlsx(path, kBetImportSheet, rows);
        Measure("xlsx: 100 MB sheet of rows", path);
    }
    if (wanted("xlsx")) {  // just under the cell limit, all read
        QByteArray rows = header.toUtf8();
        for (int r = 0; r < 99900; ++r)
            rows += "<row><c><v>" + QByteArray::number(r % 99991)
                    + "</v></c><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>";
        const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
        WriteSheetXlsx(path, kBetImportSheet, rows);
        Measure("xlsx: 399,600 cells (beyond the line limit)", path);
    }
    if (wanted("xlsx")) {  // shared texts up to the cell limit
        QByteArray strings = "<sst>";
        for (int i = 0; i < 399000; ++i)
            strings += "<si><t>" + QByteArray::number(i) + "</t></si>";
        strings += "</sst>";
        const QString path = dir.filePath(QStringLiteral("strings.xlsx"));
        WriteSheetXlsx(path, kBetImportSheet,
                       "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>12</v></c><c r=\"B2\"><v>5</v></c></row>", strings);
        Measure("xlsx: 399,000 shared texts", path);
    }
    if (wanted("xlsx")) {  // one text just under the part limit, in a cell and as a shared text
        const QByteArray text(15 * 1024 * 1024, 'a');
        const QString path = dir.filePath(QStringLiteral("text.xlsx"));
        WriteSheetXlsx(path, kBetImportSheet, "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>"
                        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row>",
                  "<sst><si><t>" + text + "</t></si></sst>");
        Measure("xlsx: a 15 MB text twice", path);
    }
    if (wanted("xlsx")) {
        const QString path = dir.filePath(QStringLiteral("far.xlsx"));
        WriteSheetXlsx(path, kBetImportSheet, "<row r=\"2000000000\"><c><v>12</v></c><c><v>5</v></c></row>");
        Measure("xlsx: row 2,000,000,000", path);
    }
    if (wanted("xlsx")) {  // 20,000 real lines: the largest slip taken
        QByteArray rows = header.toUtf8();
        for (int r = 0; r < kMaxImportLines; ++r)
            rows += "<row><c><v>" + QByteArray::number(r % 1000) + "</v></c><c><v>10</v></c><c><v>5</v></c></row>";
        const QString path = dir.filePath(QStringLiteral("slip.xlsx"));
        WriteSheetXlsx(path, kBetImportSheet, rows);
        Measure("xlsx: 20,000 lines", path);
    }
    if (wanted("xls")) {  // an .xls of about 10 MB of number cells
        XlsFile xls;
        xls.Sheet(kBetImportSheet).Cell(0, 0, QStringLiteral("h"));
        for (int r = 1; r < 90000; ++r)
            xls.Row(r, {r % 99991, 1, 2, 3});
        const QString path = dir.filePath(QStringLiteral("cells.xls"));
        xls.Save(path);
        Measure("xls: 360,000 number cells", path);
    }
    if (wanted("xls")) {
        XlsFile xls;
        xls.Sheet(kBetImportSheet).Cell(0, 0, QStringLiteral("h")).Cell(65535, 255, 1);
        const QString path = dir.filePath(QStringLiteral("dims.xls"));
        xls.Save(path);
        Measure("xls: claims 65,536 x 256 cells", path);
    }
    return 0;
}
