#include "reports/ui/SheetCommands.h"

#include "betting/BetLineBooker.h"
#include "betting/BetTransfer.h"
#include "betting/ui/BettingClosed.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ExternalUrl.h"
#include "reports/BetImport.h"
#include "reports/SalesBySlip.h"
#include "settlement/ui/Selcus.h"

#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

namespace {
SheetFileAsker& Asker()
{
    static SheetFileAsker asker = [](QWidget* parent, bool save, const QString& proposed) {
        // Named with the application, as a message box that names nothing.
        if (save)
            return QFileDialog::getSaveFileName(parent, AppName(), proposed, QStringLiteral("Excel Files (*.xlsx)"));
        return QFileDialog::getOpenFileName(
            parent, AppName(), QString(),
            QStringLiteral(
                "Excel Files (*.xls *.xlsx);;Excel 97-2003 Files (*.xls);;Excel Files (*.xlsx);;All Files (*)"));
    };
    return asker;
}

// The books are written as .xlsx, so the file gets that extension: a typed
// .xls becomes .xlsx, any other ending (or none) gets .xlsx after it.
QString XlsxFileName(const QString& typed)
{
    const QString suffix = QFileInfo(typed).suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return typed;
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return typed.left(typed.size() - suffix.size()) + QStringLiteral("xlsx");
    return typed + (typed.endsWith(u'.') ? QStringLiteral("xlsx") : QStringLiteral(".xlsx"));
}

// What the import stored and what it passed over, each kind of row told
// apart: a number without amounts is stored as a line of 0.
QString ImportedMessage(const BetImportFile& file, const BetImportResult& result)
{
    QString text = QStringLiteral("ใส่ข้อมูลเป็นใบที่ %1 จำนวน %2 เรคคอร์ดแล้ว").arg(result.poyno).arg(result.lines);
    const auto withoutAmount = std::count_if(file.lines.begin(), file.lines.end(), [](const BetImportLine& line) {
        return line.upper == 0 && line.lower == 0 && line.tod == 0;
    });
    if (withoutAmount > 0)
        text += QStringLiteral("\nในจำนวนนี้มี %1 เรคคอร์ดที่ไม่มีจำนวนเงิน บันทึกไว้เป็นยอด 0 บาท").arg(withoutAmount);
    const int withoutNumber = file.rowsPassedOver - file.rowsZeroWithoutAmount;
    if (withoutNumber > 0)
        text += QStringLiteral("\nข้าม %1 แถวที่ไม่มีเลข").arg(withoutNumber);
    if (file.rowsZeroWithoutAmount > 0)
        text += QStringLiteral("\nข้าม %1 แถวที่เป็นเลข 0 และไม่มีจำนวนเงิน").arg(file.rowsZeroWithoutAmount);
    return text;
}

}  // namespace

SheetFileAsker SetSheetFileAsker(SheetFileAsker asker)
{
    return std::exchange(Asker(), std::move(asker));
}

QString AskSheetFile(QWidget* parent, bool save, const QString& proposed)
{
    return Asker()(parent, save, proposed);
}

QString AskXlsxFile(QWidget* parent, const QString& proposed)
{
    QString offer = proposed;
    for (;;) {
        const QString typed = AskSheetFile(parent, true, offer);
        if (typed.isEmpty())
            return {};
        const QString path = XlsxFileName(typed);
        if (path == typed || !QFileInfo::exists(path))
            return path;
        if (AppMessageBox(QStringLiteral("ไฟล์ %1 มีอยู่แล้ว\nต้องการบันทึกแทนที่ไฟล์เดิมหรือไม่").arg(QFileInfo(path).fileName()),
                          QString(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2)
            == IDYES)
            return path;
        offer = path;
    }
}

void OpenWrittenSheet(const QString& path)
{
    OpenFileOrTellWhere(path, QStringLiteral("บันทึกไฟล์แล้ว แต่ไม่มีโปรแกรมใดเปิดไฟล์นี้ได้\nกรุณาเปิดไฟล์นี้ด้วยโปรแกรมตารางคำนวณ:"));
}

void RunImportExcel(QWidget* parent)
{
    const QString path = AskSheetFile(parent, false, QString());
    if (path.isEmpty())
        return;
    // The whole file is checked before the database is touched.
    const BetImportFile file = ReadBetImport(path);
    if (!file.error.isEmpty()) {
        AppMessageBox(file.error, QString(), MB_ICONEXCLAMATION);
        return;
    }
    ScopedConnection open;
    if (!open.IsOpen())
        return;
    try {
        // Refused as the bet entry refuses, before the customer is asked
        // for; the store checks again in its transaction.
        if (RefuseWhileBettingClosed(*g_pConnection, theApp.m_strTrandt))
            return;
        // The customer of the new slip; the chooser offers no "all".
        CSelcus chooser(parent, 1);
        const int cusno = chooser.exec();
        if (cusno < 0)
            return;
        SqlBetLineBooker booker(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
        const BetImportResult result =
            StoreBetImport(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno, file.lines, cusno, booker);
        if (result.closed) {
            AppMessageBox(BetBook::ClosedMessage(), QString(), MB_OK);
            return;
        }
        AppMessageBox(ImportedMessage(file, result), QString(), MB_ICONINFORMATION);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_ICONINFORMATION);
    }
}

void RunSendToMaster()
{
    ScopedConnection open;
    if (!open.IsOpen())
        return;
    QString localString;
    try {
        localString = theApp.LocalFirebirdConnection();
    } catch (const DbError& e) {
        ShowDatabaseError(e);
        return;
    }
    // Also after the open fell back to this machine's database.
    if (SameDatabase(g_pConnection->ConnectionString(), localString)) {
        AppMessageBox(QStringLiteral("ฐานข้อมูลที่ตั้งไว้เป็นฐานข้อมูลของเครื่องนี้เอง จึงไม่ได้ส่งข้อมูล"), QString(), MB_ICONEXCLAMATION);
        return;
    }
    try {
        Connection local;
        local.Open(localString);
        const TransferResult result =
            SendToMaster(*g_pConnection, theApp.m_strTrandt, local,
                         FormatDateLiteral(theApp.m_dtTrandt.date(), DbFirebird), theApp.m_strOprno);
        AppMessageBox(TransferMessage(result));
    } catch (const DbError& e) {
        ShowDatabaseError(e);
    }
}

void RunRebuildSumTran()
{
    ScopedConnection open;
    if (!open.IsOpen())
        return;
    try {
        const int count = RebookTotalsFromLines(*g_pConnection, theApp.m_strTrandt);
        if (count > 0)
            AppMessageBox(QStringLiteral("ประมวลผลรายการซื้อแล้ว %1 รายการ").arg(count), QString(), MB_OK);
    } catch (const DbError& e) {
        ShowDatabaseError(e);
    }
}

void RunSalesBySlipExport(QWidget* parent)
{
    const QString path = AskXlsxFile(parent, QStringLiteral("สรุปยอดขายแยกตามใบโพย.xlsx"));
    if (path.isEmpty())
        return;
    SalesBySlipResult result;
    {
        ScopedConnection open;
        if (!open.IsOpen())
            return;
        try {
            result = ExportSalesBySlip(*g_pConnection, theApp.m_strTrandt, theApp.m_nRateSet, path);
        } catch (const DbError& e) {
            ShowDatabaseError(e);
            return;
        }
    }
    if (result == SalesBySlipResult::NoData)
        AppMessageBox(QStringLiteral("ไม่พบข้อมูล!!!"), QString(), MB_ICONEXCLAMATION);
    else if (result == SalesBySlipResult::NotWritten)
        AppMessageBox(QStringLiteral("บันทึกไฟล์ %1 ไม่ได้").arg(path), QString(), MB_ICONEXCLAMATION);
    else
        OpenWrittenSheet(path);
}
