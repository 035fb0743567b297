#include "reports/BetImport.h"

#include "betting/BetLineBooker.h"
#include "core/DataAccess.h"
#include "reports/Spreadsheet.h"

#include <QLocale>
#include <cmath>

const QString kBetImportSheet = QStringLiteral("โพย");

namespace {
bool IsBetNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString CellName(int row, int col)
{
    return ColumnName(col) + QString::number(row + 1);
}

// A cell of columns A to D that holds no value the import can take.
QString UnreadableCell(const SpreadsheetSheet& sheet, int row, int col)
{
    switch (sheet.CellKind(row, col)) {
    case SpreadsheetCell::UnknownResult:
        return QStringLiteral(
                   "แถวที่ %1 คอลัมน์ %2 (เซลล์ %3): เป็นสูตรที่ไฟล์ไม่ได้เก็บผลลัพธ์ที่เป็นตัวเลขไว้ จึงไม่รู้ค่า "
                   "กรุณาเปิดไฟล์ในโปรแกรมตารางคำนวณแล้วบันทึกไฟล์เป็น .xlsx ก่อนนำเข้า")
            .arg(row + 1)
            .arg(ColumnName(col), CellName(row, col));
    case SpreadsheetCell::NotANumber:
        return QStringLiteral("แถวที่ %1 คอลัมน์ %2 (เซลล์ %3): ค่าในเซลล์ไม่ใช่ตัวเลข ไฟล์นี้อาจเสีย")
            .arg(row + 1)
            .arg(ColumnName(col), CellName(row, col));
    default:
        return QString();
    }
}

// An amount as the message shows it: 1,000,000 or 1e+308.
QString ShownAmount(double amount)
{
    if (amount >= 1e15)
        return QString::number(amount, 'g', 15);
    return QLocale(QLocale::English).toString(amount, 'f', amount == std::floor(amount) ? 0 : 2);
}

// An amount cell: empty, or a number from 0 to what the entry takes.
QString ReadAmount(const SpreadsheetSheet& sheet, int row, int col, const QString& column, double& amount)
{
    amount = 0;
    if (const auto text = sheet.ReadStr(row, col)) {
        if (text->trimmed().isEmpty())
            return QString();
    } else {
        amount = sheet.ReadNum(row, col);
        if (std::isfinite(amount) && amount >= 0 && amount <= kMaxImportAmount)
            return QString();
        if (std::isfinite(amount) && amount > kMaxImportAmount)
            return QStringLiteral("แถวที่ %1: จำนวนเงิน%2 %3 เกินกว่าที่บันทึกได้ (ไม่เกิน %4)")
                .arg(row + 1)
                .arg(column, ShownAmount(amount), ShownAmount(kMaxImportAmount));
    }
    return QStringLiteral("แถวที่ %1: จำนวนเงิน%2ต้องเป็นตัวเลขไม่ติดลบ").arg(row + 1).arg(column);
}

void ReadInto(const QString& path, BetImportFile& file)
{
    SpreadsheetBook book;
    if (!book.Load(path)) {
        if (book.LastLoadError() == SpreadsheetBook::LoadError::TooLarge)
            file.error = QStringLiteral("ไฟล์นี้ใหญ่เกินกว่าจะเป็นโพย (ข้อมูลเกิน %1 MB หรือเกิน %2 เซลล์) จึงไม่ได้นำเข้า")
                             .arg(SpreadsheetBook::kMaxPartBytes / (1024 * 1024))
                             .arg(QLocale(QLocale::English).toString(SpreadsheetBook::kMaxCells));
        else
            file.error = QStringLiteral("อ่านไฟล์นี้ไม่ได้ ไฟล์ต้องเป็น Excel (.xls หรือ .xlsx)");
        return;
    }
    SpreadsheetSheet* sheet = nullptr;
    for (int i = 0; i < book.SheetCount() && !sheet; ++i)
        if (book.SheetName(i) == kBetImportSheet)
            sheet = book.GetSheet(i);
    if (!sheet) {
        file.error = QStringLiteral("ไม่พบแผ่นงานชื่อ \"%1\" ในไฟล์นี้").arg(kBetImportSheet);
        return;
    }
    if (!sheet->BadReference().isEmpty()) {
        if (sheet->BadReferenceRow() >= 0)
            file.error = QStringLiteral("แถวที่ %1: ตำแหน่งเซลล์ \"%2\" ในไฟล์ไม่ถูกต้อง ไฟล์นี้อาจเสีย จึงไม่ได้นำเข้า")
                             .arg(sheet->BadReferenceRow() + 1)
                             .arg(sheet->BadReference());
        else
            file.error =
                QStringLiteral("ไฟล์นี้มีแถวที่ \"%1\" ซึ่งเกินขนาดของแผ่นงาน ไฟล์นี้อาจเสีย จึงไม่ได้นำเข้า").arg(sheet->BadReference());
        return;
    }
    static const QString columns[3] = {QStringLiteral("บน"), QStringLiteral("ล่าง"), QStringLiteral("โต๊ด")};
    // Only the rows that hold cells: a row number the file claims costs nothing.
    for (const int r : sheet->UsedRows()) {
        if (r == 0)
            continue;  // the heading
        BetImportLine line;
        line.row = r + 1;
        bool anything = false;
        for (int c = 0; c < 4; ++c) {
            const QString why = UnreadableCell(*sheet, r, c);
            if (!why.isEmpty()) {
                file.error = why;
                return;
            }
            anything = anything || sheet->CellKind(r, c) != SpreadsheetCell::Empty;
        }
        if (!anything)
            continue;  // cells beyond column D only
        bool numberZero = false;
        if (const auto text = sheet->ReadStr(r, 0)) {
            line.digit = text->trimmed();
            if (line.digit.isEmpty()) {
                ++file.rowsPassedOver;
                continue;
            }
            if (!IsBetNumber(line.digit)) {
                const QString shown = text->size() > 20 ? text->left(20) + u'…' : *text;
                file.error = QStringLiteral("แถวที่ %1: เลข \"%2\" ต้องเป็นตัวเลข 1 ถึง 5 หลัก").arg(line.row).arg(shown);
                return;
            }
        } else if (sheet->CellKind(r, 0) == SpreadsheetCell::Empty) {
            ++file.rowsPassedOver;  // no number
            continue;
        } else {
            const double n = sheet->ReadNum(r, 0);
            // As the sheet shows it: a number format "000" shows 12 as 012.
            if (n >= 0 && n <= 99999 && n == std::floor(n))
                line.digit = QString::number(qint64(n)).rightJustified(sheet->MinDigits(r, 0), u'0');
            if (!IsBetNumber(line.digit)) {
                file.error = QStringLiteral("แถวที่ %1: เลข %2 ต้องเป็นตัวเลข 1 ถึง 5 หลัก")
                                 .arg(line.row)
                                 .arg(line.digit.isEmpty() ? QString::number(n, 'g', 15) : line.digit);
                return;
            }
            numberZero = n == 0;
        }
        double* amounts[3] = {&line.upper, &line.lower, &line.tod};
        for (int c = 0; c < 3; ++c) {
            const QString why = ReadAmount(*sheet, r, c + 1, columns[c], *amounts[c]);
            if (!why.isEmpty()) {
                file.error = why;
                return;
            }
        }
        // A number cell 0 without amounts is how a sheet leaves a row
        // unused; with an amount it is the running number 0.
        if (numberZero && line.upper == 0 && line.lower == 0 && line.tod == 0) {
            ++file.rowsPassedOver;
            ++file.rowsZeroWithoutAmount;
            continue;
        }
        if (int(file.lines.size()) >= kMaxImportLines) {
            file.error = QStringLiteral("โพยนี้มีเกิน %1 รายการ ซึ่งเกินกว่าที่นำเข้าได้ในครั้งเดียว กรุณาแบ่งเป็นหลายไฟล์")
                             .arg(QLocale(QLocale::English).toString(kMaxImportLines));
            return;
        }
        file.lines.push_back(line);
    }
}
}  // namespace

BetImportFile ReadBetImport(const QString& path)
{
    BetImportFile file;
    ReadInto(path, file);
    if (!file.error.isEmpty())
        file.lines.clear();  // a refused file gives no line at all
    return file;
}

BetImportResult StoreBetImport(Connection& connection, const QString& trandt, const QString& oprno,
                               const std::vector<BetImportLine>& lines, int cusno, BetLineBooker& booker)
{
    BetImportResult result;
    try {
        // Tried again as a whole while another computer holds the totals,
        // like a bet line; the slip number is taken in each try, so a
        // retry neither skips one nor stores one twice.
        RunInTransaction(
            connection,
            [&] {
                result = BetImportResult();
                booker.Begin();
                // Checked in the transaction that stores, so a draw closed
                // while the customer was being chosen takes nothing.
                if (BetBook(connection, trandt, oprno).IsBettingClosed()) {
                    result.closed = true;
                    return;
                }
                Recordset rs;
                rs.Open(QStringLiteral("Select max(sqorder),max(poyno) From trans where trandt = %1 and oprno = ?")
                            .arg(trandt),
                        {oprno}, &connection);
                int sqorder = 1, poyno = 1;
                if (!rs.IsEOF()) {
                    sqorder = rs.Field(0).value.toInt() + 1;
                    poyno = rs.Field(1).value.toInt() + 1;
                }
                rs.Close();
                result.poyno = poyno;
                for (const BetImportLine& line : lines) {
                    booker.Book(cusno, poyno, sqorder++, line.digit, line.upper, line.lower, line.tod);
                    ++result.lines;
                }
                booker.Finish();
            },
            BetBook::Retry());
    } catch (const DbError& e) {
        if (!e.IsConflict())
            throw;
        // Outlasted every try: nothing of the slip is stored.
        const QString cause =
            e.AreTablesHeld()
                ? QStringLiteral("เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ (คำนวณยอดใหม่ ตัดส่ง หรือประมวลผลรายการซื้อ) นานเกินรอ")
                : QStringLiteral("เครื่องอื่นกำลังบันทึกตัวเลขเดียวกันอยู่ตลอดเวลาที่รอ");
        throw DbError(cause
                          + QStringLiteral(" โพยนี้ยังไม่ได้บันทึกเลยแม้แต่รายการเดียว\n"
                                           "กรุณานำเข้าไฟล์นี้ใหม่อีกครั้ง\n\n")
                          + e.Description(),
                      QStringLiteral("นำเข้าไม่สำเร็จ"), e.Why());
    }
    return result;
}
