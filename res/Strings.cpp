#include "res/Strings.h"

#include "res/CommandIds.h"

#include <QHash>

namespace {

struct StringEntry {
    int id;
    const char* text;  // UTF-8
};

// Report commands carry their window title alone (no "\n"), since the
// report handlers load the string as the title of the window they open.
const StringEntry kStrings[] = {
    {IDS_MAINFRAME_TITLE, "Korvala 4.9"},
    {IDS_APP_NAME, "Korvala 4.8"},
    {IDS_IDLE_MESSAGE, "พร้อม"},
    {IDS_INDICATOR_CAPS, "CAP"},
    {IDS_INDICATOR_NUM, "NUM"},
    {IDS_INDICATOR_SCRL, "SCRL"},

    // items of the draw
    {ID_TRANS, "บันทึกรายการซื้อ\nบันทึกรายการซื้อ (F1)"},
    {ID_LAYOFF, "ตัดออกตัว\nตัดออกตัว (F2)"},
    {ID_IMPORT_EXCEL, "ดึงข้อมูลการซื้อจากแฟ้ม Excel"},
    {ID_RESPROF, "กำหนดผลสลาก\nกำหนดผลสลาก (F3)"},
    {ID_CALC, "ประมวลผลการถูกรางวัล\nประมวลผลการถูกรางวัล (F4)"},
    {ID_REVIEW, "ข้อมูลตารางรวม\nข้อมูลตารางรวม"},
    {ID_REVIEW2, "ข้อมูลสรุป สองตัว,สามตัว"},
    {ID_EDIT_CUT, "แก้ไขการคัดออก"},
    {ID_CUST_PAY, "บันทึกการรับเงิน"},
    {ID_APP_EXIT, "ออกจากโปรแกรม\nออกจากระบบ"},
    {ID_CLOSE_BETTING, "การปิดรับแทง"},

    // reports
    {ID_LAYOFF_REPORT, "รายงานการออกตัว"},
    {ID_CUT_SUMMARY_REPORT, "รายงานสรุปการออกตัว"},
    {ID_SALES_SUMMARY_REPORT, "รายงานสรุปการซื้อขาย"},
    {ID_SALES_NET_OF_CUT_REPORT, "รายงานสรุปยอดซื้อ (หักยอดส่งแล้ว)"},
    {ID_CUSTOMER_PURCHASE_REPORT, "รายงานการซื้อของยี่ปั้วแต่ละราย"},
    {ID_CUSTOMER_COMMISSION_REPORT, "รายงานการจ่ายเปอร์เซ็นต์ให้ยี่ปั๊ว"},
    {ID_SUPPLIER_COMMISSION_REPORT, "รายงานเปอร์เซ็นต์ที่ได้จากการออกตัว"},
    {ID_WINNER_REPORT, "รายงานการถูกรางวัล"},
    {ID_WINNER_BY_DIGIT_REPORT, "รายงานการถูกรางวัลแยกตามหลักตัวเลข"},
    {ID_CUT_WINNER_REPORT, "รายงานการออกตัวที่ถูกรางวัล"},
    {ID_CUSTOMER_PROFIT_REPORT, "รายงานกำไร/ขาดทุน ของยี่ปั๊วแต่ละราย"},
    {ID_PROFIT_SUMMARY_REPORT, "รายงานสรุปกำไร/ขาดทุน"},
    {ID_CUSTOMER_PROFIT_DETAIL_REPORT, "รายงานกำไร/ขาดทุนของยี่ปั๊วแบบละเอียด"},
    {ID_SALES_TOTALS_REPORT, "รายงานสรุปยอดขาย"},
    {IDS_SALES_TOTALS, "สรุปยอดขาย"},
    {ID_SALES_BY_SLIP_EXPORT, "สรุปยอดขายแยกตามใบโพย (Excel)"},
    {ID_CUSTOMER_PURCHASE_SUMMARY_REPORT, "รายงานสรุปการซื้อของยี่ปั๊ว"},
    {ID_PURCHASE_BY_SLIP_REPORT, "รายงานการซื้อแยกตามโพย"},
    {ID_NET_PURCHASE_REPORT, "รายงานการซื้อแบบหักเปอร์เซ็นต์แล้ว"},
    {ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, "รายงานสรุปการซื้อแยกตามโพย"},
    {ID_WINNER_BY_SLIP_REPORT, "รายงานการถูกรางวัลแยกตามใบโพย"},
    {ID_SUPPLIER_TOTALS_REPORT, "รายงานสรุปยอดเจ้ามือ"},
    {ID_PURCHASE_TOTALS_REPORT, "รายงานสรุปยอดซื้อ"},
    {ID_PURCHASE_TOTALS_BY_SLIP_REPORT, "รายงานสรุปยอดซื้อแยกตามโพย"},

    // initial data
    {ID_LIMIT, "กำหนดรายการอั้น\nกำหนดรายการอั้น (F5)"},
    {ID_LIMIT_2DIGIT, "กำหนดรายการอั้นเฉพาะตัวเลข"},
    {ID_NUM_LIMIT, "จำกัดวงเงินเฉพาะตัวเลข"},
    {ID_CUST, "กำหนดข้อมูลยี่ปั๊ว"},
    {ID_SUPPLIER, "กำหนดข้อมูลเจ้ามือออกตัว"},

    // general
    {ID_OPR, "กำหนดรหัสผู้ใช้"},
    {ID_DELDAT, "ลบข้อมูลการซื้อออกจากระบบ"},
    {ID_DB_CONNECTION, "การติดต่อฐานข้อมูล"},
    {ID_CONFIG, "กำหนดรูปแบบการป้อนข้อมูล"},
    {ID_UNDO_LAST_CUT, "ยกเลิกการออกตัวครั้งล่าสุด"},
    {ID_HELP_FINDER, "เปิดคู่มือการใช้โปรแกรม\nคู่มือการใช้"},
    {ID_REMOTE_SUPPORT, "ดูแลลูกค้าผ่านอินเทอร์เน็ต (TeamViewer)"},

    // commands no menu offers
    {ID_RESWIN, "กำหนดเงินรางวัล"},
    {ID_GRAPH, "กราฟแสดงความเคลื่อนไหวของตัวเลข"},
    {ID_REBUILD_SUMTRAN, "ประมวลผลรายการซื้อ"},
    {ID_SUPPLIER_PAY, "บันทึกการจ่ายเงิน"},
    {ID_FRONT_THREE_REPORT, "คัดออกเฉพาะสามตัวหน้า"},
    {ID_SEND_TO_MASTER, "ส่งข้อมูลไปเครื่องแม่"},
    {ID_EDIT_TRANS, "ตรวจสอบและแก้ไขตัวเลข"},

    // buttons of the report windows on the toolbar
    {ID_PREV_PAGE, "แสดงหน้าก่อนหน้า\nหน้าก่อนหน้า"},
    {ID_NEXT_PAGE, "แสดงหน้าถัดไป\nหน้าถัดไป"},
    {ID_FILE_PRINT, "พิมพ์รายงาน\nพิมพ์รายงาน"},
    {ID_ZOOM_IN, "ขยายรายงาน\nขยาย"},
    {ID_ZOOM_OUT, "ย่อรายงาน\nย่อ"},

    // context menu of the number summary window
    {ID_SHOW_ALL, "ทั้งหมด"},
    {ID_SHOW_THREE_DIGITS, "เฉพาะเลขสามตัว"},
    {ID_SHOW_TWO_DIGITS, "เฉพาะเลขสองตัว"},
    {ID_SHOW_RUNNING, "เฉพาะเลขเลขวิ่ง"},
    {ID_SORT_BY_TOTAL, "เรียงตามจำนวนเงินทั้งหมด (บน+ล่าง+โต๊ด) จากมากไปน้อย"},
    {ID_SORT_BY_UPPER, "เรียงตามจำนวนเงินทั้งหมดบน จากมากไปน้อย"},
    {ID_SORT_BY_LOWER, "เรียงตามจำนวนเงินล่าง จากมากไปน้อย"},
    {ID_SORT_BY_TOD, "เรียงตามจำนวนเงินโต๊ด จากมากไปน้อย"},
    {ID_SORT_BY_NUMBER, "เรียงตามตัวเลข"},
    {ID_FETCH, "ดึงข้อมูล"},

    // buttons of the master-data dialogs
    {ID_BUTTON_PREVIOUS, "(PageUp) เลื่อนข้อมูลเป็นตัวก่อนหน้า"},
    {ID_BUTTON_NEXT, "(PageDown) เลื่อนข้อมูลเป็นตัวถัดไป"},
    {ID_BUTTON_NEW, "(Ins) เพิ่มข้อมูลใหม่"},
    {ID_BUTTON_DELETE, "(Delete) ลบข้อมูล"},
    {ID_BUTTON_EDIT, "(Enter) แก้ไขข้อมูล"},
    {ID_BUTTON_SAVE, "(F2) บันทึกข้อมูล"},
    {ID_BUTTON_CANCEL, "(Esc) ยกเลิก"},
    {ID_BUTTON_CLOSE, "(Esc) ปิดหน้าจอ"},
};

const QHash<int, QString>& Table()
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        for (const StringEntry& e : kStrings)
            t.insert(e.id, QString::fromUtf8(e.text));
        return t;
    }();
    return table;
}

}  // namespace

QString LoadResString(int id)
{
    return Table().value(id);
}

QString ResPrompt(int id)
{
    const QString text = LoadResString(id);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    return newline < 0 ? text : text.left(newline);
}

QString ResTooltip(int id)
{
    const QString text = LoadResString(id);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    return newline < 0 ? QString() : text.mid(newline + 1);
}
