#include "reports/LayOffReport.h"

#include "core/DataAccess.h"
#include "reports/ExportStyles.h"
#include "reports/Spreadsheet.h"

namespace {
QString Fill(const char* pattern, double factor, int round, const QString& trandt)
{
    const QByteArray date = trandt.toUtf8();
    return QString::asprintf(pattern, factor, factor, factor, round, date.constData());
}
}  // namespace

LayOffReportQuery LayOffReportStatements(int cutOrder, double factor, int round, const QString& trandt, int dbKind)
{
    static const char* S1 =
        "SELECT CUTTRANS.SQORDER AS SQORDER,CUTTRANS.TRANDT AS TRANDT,CUTTRANS.SUPNO AS SUPNO,SUPPLIER.SUPNAME AS SUPNAME,"
        "SUM(CUTTRANS.UAMNT *(%0.2f)) AS SUMUAMNT,SUM(CUTTRANS.LAMNT *(%0.2f)) AS SUMLAMNT,SUM(CUTTRANS.TAMNT *(%0.2f)) AS SUMTAMNT "
        "FROM CUTTRANS,SUPPLIER WHERE CUTTRANS.SUPNO = SUPPLIER.SUPNO AND CUTTRANS.SQORDER=%d AND CUTTRANS.TRANDT=%s "
        "GROUP BY CUTTRANS.SQORDER,CUTTRANS.TRANDT,CUTTRANS.SUPNO,SUPPLIER.SUPNAME ";
    static const char* S1o =
        "SELECT C.SQORDER SQORDER,C.TRANDT TRANDT,C.SUPNO SUPNO,S.SUPNAME SUPNAME,SUM(C.UAMNT *(%0.2f)) SUMUAMNT,"
        "SUM(C.LAMNT *(%0.2f)) SUMLAMNT,SUM(C.TAMNT *(%0.2f)) SUMTAMNT FROM CUTTRANS C,SUPPLIER S WHERE C.SUPNO = S.SUPNO "
        "AND C.SQORDER=%d AND C.TRANDT=%s GROUP BY C.SQORDER,C.TRANDT,C.SUPNO,S.SUPNAME ";
    static const char* D1 =
        "SELECT SUPNO,SQORDER,TRANDT,DIGIT,UAMNT *(%0.2f) as uamnt,LAMNT *(%0.2f) as lamnt,TAMNT *(%0.2f) as tamnt "
        "FROM CUTTRANS WHERE CUTTRANS.SQORDER=%d AND CUTTRANS.TRANDT=%s ORDER BY TRANDT,SUPNO,SQORDER,LEN(DIGIT) DESC,DIGIT ";
    static const char* S2 =
        "SELECT CUTTRANS.SQORDER AS SQORDER,LEN(CUTTRANS.DIGIT) AS LENDG,CUTTRANS.TRANDT AS TRANDT,CUTTRANS.SUPNO AS SUPNO,"
        "SUPPLIER.SUPNAME AS SUPNAME,SUM(CUTTRANS.UAMNT *(%0.2f)) AS SUMUAMNT,SUM(CUTTRANS.LAMNT *(%0.2f)) AS SUMLAMNT,"
        "SUM(CUTTRANS.TAMNT *(%0.2f)) AS SUMTAMNT FROM CUTTRANS,SUPPLIER WHERE CUTTRANS.SUPNO = SUPPLIER.SUPNO AND "
        "CUTTRANS.SQORDER=%d AND CUTTRANS.TRANDT=%sGROUP BY CUTTRANS.SQORDER,LEN(CUTTRANS.DIGIT),CUTTRANS.TRANDT,"
        "CUTTRANS.SUPNO,SUPPLIER.SUPNAME ORDER BY CUTTRANS.SQORDER,LEN(CUTTRANS.DIGIT) DESC";
    static const char* D2 =
        "SELECT SUPNO,SQORDER,LEN(DIGIT) AS LENDG,TRANDT,DIGIT,UAMNT *(%0.2f) as uamnt,LAMNT *(%0.2f) as lamnt,"
        "TAMNT *(%0.2f) as tamnt FROM CUTTRANS WHERE CUTTRANS.SQORDER=%d AND CUTTRANS.TRANDT=%s ORDER BY "
        "TRANDT,SUPNO,SQORDER,LEN(DIGIT) DESC ,DIGIT ";
    static const char* S2f =
        "SELECT CUTTRANS.SQORDER SQORDER,LEN(CUTTRANS.DIGIT) LENDG,CUTTRANS.TRANDT TRANDT,CUTTRANS.SUPNO SUPNO,"
        "SUPPLIER.SUPNAME SUPNAME,SUM(CUTTRANS.UAMNT *(%0.2f)) SUMUAMNT,SUM(CUTTRANS.LAMNT *(%0.2f)) SUMLAMNT,"
        "SUM(CUTTRANS.TAMNT *(%0.2f)) SUMTAMNT FROM CUTTRANS,SUPPLIER WHERE CUTTRANS.SUPNO = SUPPLIER.SUPNO AND "
        "CUTTRANS.SQORDER=%d AND CUTTRANS.TRANDT=%sGROUP BY CUTTRANS.SQORDER,LEN(CUTTRANS.DIGIT),CUTTRANS.TRANDT,"
        "CUTTRANS.SUPNO,SUPPLIER.SUPNAME ORDER BY CUTTRANS.SQORDER,LEN(CUTTRANS.DIGIT) DESC";
    static const char* D2f =
        "SELECT SUPNO,SQORDER,LEN(DIGIT) LENDG,TRANDT,DIGIT,UAMNT *(%0.2f) as uamnt,LAMNT *(%0.2f) as lamnt,"
        "TAMNT *(%0.2f) as tamnt FROM CUTTRANS WHERE CUTTRANS.SQORDER=%d AND CUTTRANS.TRANDT=%s ORDER BY "
        "TRANDT,SUPNO,SQORDER,LEN(DIGIT) DESC,DIGIT ";

    const QByteArray date = trandt.toUtf8();
    switch (cutOrder) {
    case 0:
    case 1: {
        const char* name = cutOrder == 0 ? "REP03" : "REP02";
        return {QString::fromLatin1(name), Fill(dbKind == DbOracle ? S1o : S1, factor, round, trandt),
                Fill(D1, factor, round, trandt)};
    }
    case 2:
        return {QStringLiteral("REP01"), Fill(dbKind == DbFirebird ? S2f : S2, factor, round, trandt),
                Fill(dbKind == DbFirebird ? D2f : D2, factor, round, trandt)};
    case 3:
        return {QStringLiteral("V_CUTTRANS"),
                QString::asprintf("select TRANDT,SQORDER,DIGIT,TYP,SUPNO,AMNT * %0.2f as AMNT from v_cuttrans where "
                                  "SQORDER=%d and trandt=%s order by trandt,sqorder,typ, digit",
                                  factor, round, date.constData()),
                {}};
    case 4:
        return {QStringLiteral("REP09"),
                QString::asprintf("SELECT LENDG,TYP,DIGIT,AMNT1,AMNT2 FROM VCUTS WHERE TRANDT=%s AND SQORDER=%d "
                                  "ORDER BY LENDG,TYP",
                                  date.constData(), round),
                {}};
    default:
        return {};
    }
}

QString LayOffSheetFileName(const QString& drawDateYmd, int round)
{
    return drawDateYmd + QString::asprintf("%02d.xlsx", round);
}

bool WriteLayOffSheet(Connection& connection, const QString& trandt, const QString& path, int round)
{
    SpreadsheetBook book;
    const ExportStyles st = AddExportStyles(book);
    SpreadsheetFormat* text = book.AddFormat();
    text->SetFont(st.f14);
    text->SetAlignV(SpreadsheetFormat::AlignVCentre);
    text->SetNumFormat(book.AddCustomNumFormat(QStringLiteral("@")));
    SpreadsheetFormat* amount = st.amount;
    SpreadsheetFormat* title = st.title;
    SpreadsheetFormat* headingRight = st.headingRight;
    SpreadsheetFormat* headingCentre = st.headingCentre;

    SpreadsheetSheet* sheet = book.AddSheet(QStringLiteral("Sheet1"));
    sheet->WriteStr(2, 1, QStringLiteral("รายการสั่งซื้อ"), title);
    sheet->WriteStr(4, 1, QStringLiteral("ตัวเลข"), headingCentre);
    sheet->WriteStr(4, 2, QStringLiteral("บน"), headingRight);
    sheet->WriteStr(4, 3, QStringLiteral("ล่าง"), headingRight);
    sheet->WriteStr(4, 4, QStringLiteral("โต๊ด"), headingRight);

    Recordset rs;
    rs.Open(QString::asprintf("select digit,uamnt,lamnt,tamnt from cuttrans where trandt=%s and sqorder=%d "
                              "order by char_length(digit),digit",
                              trandt.toUtf8().constData(), round),
            &connection);
    for (int row = 5; !rs.IsEOF(); rs.MoveNext(), ++row) {
        sheet->WriteStr(row, 1, GetFieldString(rs, 0), text);
        sheet->WriteNum(row, 2, GetFieldLong(rs, 1), amount);
        sheet->WriteNum(row, 3, GetFieldLong(rs, 2), amount);
        sheet->WriteNum(row, 4, GetFieldLong(rs, 3), amount);
    }
    rs.Close();
    return book.Save(path);
}
