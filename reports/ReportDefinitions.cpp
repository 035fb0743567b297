/*
 * Holds the table of report definitions, one per menu command, and turns a definition into the SQL
 * to run. FormatSql fills the %d and %s placeholders in order. DefinitionStatement chooses the
 * statement and the order of its values. MakeDataWindow creates the row source for the reports
 * whose rows are computed in code, and FindReportDefinition hands out pointers into the table,
 * which is built once on first use.
 */
#include "reports/ReportDefinitions.h"

#include "core/Dialect.h"
#include "reports/ReportDataWindows.h"
#include "res/CommandIds.h"
#include "res/Strings.h"

QString FormatSql(const QString& format, const QStringList& values)
{
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        // Each %d or %s takes the next value, and any other % is copied as it is. Example: "a=%s
        // and b=%d" with {"x", "7"} gives "a=x and b=7".
        if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u'd' || format[i + 1] == u's')) {
            // A placeholder with no value left gets an empty text, because QList::value returns a
            // default for an index past the end. Values left over are ignored.
            out += values.value(next++);
            ++i;
        } else {
            // Characters are copied one at a time, so a % at the very end of the format stays as
            // it is.
            out += format[i];
        }
    }
    return out;
}

namespace {

using D = ReportDefinition;

// A marker stored as the statement of the net purchase report. DefinitionStatement compares
// against it by value and substitutes a statement for the database kind.
const QString kR12 = QStringLiteral("R12");  // by database kind, see DefinitionStatement

// The report table in menu order. Statement and Xml entries carry SQL with %s for the draw date,
// and their per-customer statements add %d for the customer. WithAll entries carry both a general
// and a per-customer statement, while the WithoutAll slip entry names the customer in its only
// statement.
const QList<ReportDefinition>& Definitions()
{
    // Built once on first call and kept for the life of the program, so the pointers
    // FindReportDefinition returns stay valid. Entries are positional: the command, a second id,
    // the kind, a layout file or named report, the chooser, the statement and the per-customer
    // statement, then further numbers. DataWindow entries leave both statements empty and end with
    // 5, 6, 9, 10 or 11, the values MakeDataWindow accepts. The GTWU%d statements take the rate
    // set twice before the date and twice after it, as DefinitionStatement supplies.
    static const QList<ReportDefinition> defs = {
        {ID_CUT_SUMMARY_REPORT, ID_CUT_SUMMARY_REPORT, D::Statement, QStringLiteral("Report\\rep2.wrp"), D::NoChooser,
         QStringLiteral("select digit,uamnt,lamnt,tamnt from cuts where trandt=%s order by dglen,digit")},
        {ID_SALES_SUMMARY_REPORT, ID_SALES_SUMMARY_REPORT, D::Xml, QStringLiteral("REPS01"), D::WithAll,
         QStringLiteral("SELECT LEN(TRANS.DIGIT) LENDG,TRANS.DIGIT DIGIT,SUM(TRANS.AMNT1) UAMNT,SUM(TRANS.AMNT2) "
                        "LAMNT,SUM(TRANS.AMNT3) TAMNT,'*' CUSNAME FROM TRANS WHERE TRANS.TRANDT = %s GROUP BY "
                        "LEN(TRANS.DIGIT),TRANS.DIGIT"),
         QStringLiteral("SELECT LEN(TRANS.DIGIT) LENDG,TRANS.DIGIT DIGIT,SUM(TRANS.AMNT1) UAMNT,SUM(TRANS.AMNT2) "
                        "LAMNT,SUM(TRANS.AMNT3) TAMNT,CUSTOMER.CUSNAME FROM TRANS INNER JOIN CUSTOMER ON "
                        "TRANS.CUSNO=CUSTOMER.CUSNO WHERE TRANS.TRANDT = %s AND TRANS.CUSNO=%d GROUP BY "
                        "LEN(TRANS.DIGIT),TRANS.DIGIT,TRANS.CUSNO,CUSTOMER.CUSNAME")},
        {ID_SALES_NET_OF_CUT_REPORT, ID_SALES_NET_OF_CUT_REPORT, D::Xml, QStringLiteral("REPS011"), D::NoChooser,
         QStringLiteral(
             "SELECT LEN(DIGIT) LENDG, DIGIT, (UAMNT - CUAMNT) AS UAMNT, (LAMNT - CLAMNT) AS LAMNT, (TAMNT - "
             "CTAMNT) AS TAMNT FROM SUMTRAN WHERE TRANDT=%s")},
        {ID_CUSTOMER_PURCHASE_REPORT, ID_CUSTOMER_PURCHASE_REPORT, D::Xml, QStringLiteral("REP4"), D::WithAll,
         QStringLiteral("select customer.cusname,trans.digit,trans.poyno,trans.amnt1,trans.amnt2,trans.amnt3 from "
                        "trans,customer where trans.trandt=%s and customer.cusno=trans.cusno order by trans.poyno"),
         QStringLiteral("select customer.cusname,trans.digit,trans.poyno,trans.amnt1,trans.amnt2,trans.amnt3 from "
                        "trans,customer where trans.trandt=%s and customer.cusno=trans.cusno and trans.cusno=%d order "
                        "by trans.poyno")},
        {ID_CUSTOMER_COMMISSION_REPORT,
         ID_CUSTOMER_COMMISSION_REPORT,
         D::DataWindow,
         QStringLiteral("Report\\rep5.wrp"),
         D::NoChooser,
         {},
         {},
         -1,
         5},
        {ID_SUPPLIER_COMMISSION_REPORT,
         ID_SUPPLIER_COMMISSION_REPORT,
         D::DataWindow,
         QStringLiteral("Report\\rep6.wrp"),
         D::NoChooser,
         {},
         {},
         -1,
         6},
        {ID_WINNER_REPORT, ID_WINNER_REPORT, D::Statement, QStringLiteral("Report\\rep7.wrp"), D::NoChooser,
         QStringLiteral("select customer.cusname,winner.digit,sum(winner.uamnt),sum(winner.lamnt),sum(winner.tamnt),"
                        "sum(winner.amnt1),sum(winner.amnt2),sum(winner.amnt3) from customer,winner where "
                        "customer.cusno=winner.cusno and winner.trandt = %s group by "
                        "customer.cusno,customer.cusname,winner.digit order by customer.cusno,len(digit),digit, "
                        "(sum(winner.amnt1)+sum(winner.amnt2)+sum(winner.amnt3)) desc")},
        {ID_WINNER_BY_DIGIT_REPORT, ID_WINNER_BY_DIGIT_REPORT, D::Xml, QStringLiteral("REP07"), D::NoChooser,
         QStringLiteral("select customer.cusname,winner.digit,len(digit) as dglen,sum(winner.uamnt) as "
                        "sumuamnt,sum(winner.lamnt) as sumlamnt,sum(winner.tamnt) as sumtamnt,sum(winner.amnt1) as "
                        "sumamnt1,sum(winner.amnt2) as sumamnt2,sum(winner.amnt3) as sumamnt3 from customer,winner "
                        "where customer.cusno=winner.cusno and winner.trandt=%s group by "
                        "customer.cusno,customer.cusname,winner.digit order by customer.cusno,len(digit) asc,digit, "
                        "(sum(winner.amnt1)+sum(winner.amnt2)+sum(winner.amnt3)) desc")},
        {ID_CUT_WINNER_REPORT, ID_CUT_WINNER_REPORT, D::Statement, QStringLiteral("Report\\rep8.wrp"), D::NoChooser,
         QStringLiteral("select supplier.supname,cutwinner.digit,sum(cutwinner.uamnt),sum(cutwinner.lamnt),"
                        "sum(cutwinner.tamnt),sum(cutwinner.amnt1),sum(cutwinner.amnt2),sum(cutwinner.amnt3) from "
                        "supplier,cutwinner where supplier.supno=cutwinner.cusno and cutwinner.trandt = %s group by "
                        "supplier.supno,supplier.supname,cutwinner.digit order by "
                        "supplier.supno,(sum(cutwinner.amnt1)+sum(cutwinner.amnt2)+sum(cutwinner.amnt3)) desc")},
        {ID_CUSTOMER_PROFIT_REPORT,
         ID_CUSTOMER_PROFIT_REPORT,
         D::DataWindow,
         QStringLiteral("Report\\rep9.wrp"),
         D::NoChooser,
         {},
         {},
         -1,
         9},
        {ID_PROFIT_SUMMARY_REPORT,
         ID_PROFIT_SUMMARY_REPORT,
         D::DataWindow,
         QStringLiteral("Report\\rep10.wrp"),
         D::NoChooser,
         {},
         {},
         -1,
         10},
        {ID_CUSTOMER_PROFIT_DETAIL_REPORT, ID_CUSTOMER_PROFIT_DETAIL_REPORT, D::Xml, QStringLiteral("REP9S"),
         D::NoChooser,
         QStringLiteral("SELECT SUMCUST.CUSNO,CUSTOMER.CUSNAME,SUMCUST.AMNT,SUMCUST.AMNT_ALL,SUMCUST.AMNT_RUN,"
                        "SUMCUST.PCT,WINNER.POYNO,WINNER.DIGIT,WINNER.AMNT1,WINNER.AMNT2,WINNER.AMNT3 FROM "
                        "CUSTOMER,SUMCUST LEFT OUTER JOIN WINNER ON SUMCUST.CUSNO=WINNER.CUSNO  AND "
                        "SUMCUST.TRANDT=WINNER.TRANDT WHERE SUMCUST.CUSNO=CUSTOMER.CUSNO AND SUMCUST.TRANDT=%s")},
        {ID_SALES_TOTALS_REPORT, IDS_SALES_TOTALS, D::Xml, QStringLiteral("REP_REP10"), D::NoChooser,
         QStringLiteral("select t.cusno,c.cusname,char_length(t.digit) alen,sum(t.amnt1 + t.amnt2 + t.amnt3) amnt,case "
                        "char_length(t.digit) when 1 then c.pct17 when 2 then c.pct14 when 3 then c.pct11 else c.pct19 "
                        "end pct from trans t inner join customer c on t.cusno=c.cusno where t.trandt=%s group by "
                        "t.cusno,c.cusname,case char_length(t.digit) when 1 then c.pct17 when 2 then c.pct14 when 3 "
                        "then c.pct11 else c.pct19 end ,char_length(t.digit),t.trandt order by "
                        "t.cusno,char_length(t.digit) desc")},
        {ID_CUSTOMER_PURCHASE_SUMMARY_REPORT,
         ID_CUSTOMER_PURCHASE_SUMMARY_REPORT,
         D::DataWindow,
         QStringLiteral("Report\\rep11.wrp"),
         D::NoChooser,
         {},
         {},
         -1,
         11},
        {ID_PURCHASE_BY_SLIP_REPORT, ID_PURCHASE_BY_SLIP_REPORT, D::Xml, QStringLiteral("REP01E"), D::WithoutAll,
         QStringLiteral(
             "SELECT C.CUSNO AS CUSNO,C.CUSNAME AS CUSNAME,T.POYNO AS POYNO, SUM(AMNT1) AS BON,SUM(AMNT2) AS "
             "LNG,SUM(AMNT3) AS TOD FROM CUSTOMER C INNER JOIN TRANS T ON C.CUSNO=T.CUSNO where "
             "t.trandt=%s and c.cusno=%d GROUP BY C.CUSNO,C.CUSNAME,T.POYNO ORDER BY C.CUSNO,T.POYNO")},
        {ID_NET_PURCHASE_REPORT,
         ID_NET_PURCHASE_REPORT,
         D::Statement,
         QStringLiteral("Report\\rep12.wrp"),
         D::WithoutAll,
         kR12,
         {},
         5,
         0,
         true},
        {ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, ID_PURCHASE_SUMMARY_BY_SLIP_REPORT, D::Xml, QStringLiteral("REP01E"),
         D::WithAll,
         QStringLiteral(
             "SELECT C.CUSNO AS CUSNO,C.CUSNAME AS CUSNAME,T.POYNO AS POYNO, SUM(AMNT1) AS BON,SUM(AMNT2) AS "
             "LNG,SUM(AMNT3) AS TOD FROM CUSTOMER C INNER JOIN TRANS T ON C.CUSNO=T.CUSNO where "
             "t.trandt=%s GROUP BY C.CUSNO,C.CUSNAME,T.POYNO ORDER BY C.CUSNO,T.POYNO"),
         QStringLiteral(
             "SELECT C.CUSNO AS CUSNO,C.CUSNAME AS CUSNAME,T.POYNO AS POYNO, SUM(AMNT1) AS BON,SUM(AMNT2) AS "
             "LNG,SUM(AMNT3) AS TOD FROM CUSTOMER C INNER JOIN TRANS T ON C.CUSNO=T.CUSNO where "
             "t.trandt=%s and c.cusno=%d GROUP BY C.CUSNO,C.CUSNAME,T.POYNO ORDER BY C.CUSNO,T.POYNO")},
        {ID_WINNER_BY_SLIP_REPORT, ID_WINNER_BY_SLIP_REPORT, D::Statement, QStringLiteral("Report\\rep14.wrp"),
         D::NoChooser,
         QStringLiteral("select customer.cusname,winner.poyno,winner.digit,winner.uamnt,winner.lamnt,winner.tamnt,"
                        "winner.amnt1,winner.amnt2,winner.amnt3 from customer,winner where customer.cusno=winner.cusno "
                        "and winner.trandt = %s order by customer.cusno,winner.poyno ")},
        {ID_SUPPLIER_TOTALS_REPORT, ID_SUPPLIER_TOTALS_REPORT, D::Xml, QStringLiteral("REP12"), D::NoChooser,
         QStringLiteral(
             "select a.*,a.rnl+a.two+a.thl+a.fiv amnt,a.rnl_pct+a.two_pct+a.thl_pct+a.fiv_pct pct,coalesce(b.win,0) win "
             "from (select t.trandt,t.supno,t.supname,t.sqorder,sum(iif(t.dglen=1,t.amnt,0)) "
             "rnl,sum(iif(t.dglen=1,cast(t.amnt * t.pct as int),0)) rnl_pct,sum(iif(t.dglen=2,t.amnt,0)) "
             "two,sum(iif(t.dglen=2,cast(t.amnt * t.pct as int),0)) two_pct,sum(iif(t.dglen=3,t.amnt,0)) "
             "thl,sum(iif(t.dglen=3,cast(t.amnt * t.pct as int),0)) thl_pct,sum(iif(t.dglen>3,t.amnt,0)) "
             "fiv,sum(iif(t.dglen>3,cast(t.amnt * t.pct as int),0)) fiv_pct from (select "
             "c.trandt,c.supno,s.supname,c.sqorder,char_length(c.digit) dglen,sum(c.uamnt)+sum(c.lamnt)+sum(c.tamnt) "
             "amnt,case char_length(c.digit) when 1 then s.pct17 when 2 then s.pct14 when 3 then s.pct11 when 5 then "
             "0.25 else s.pct11 end pct from cuttrans c inner join supplier s on c.supno = s.supno group by "
             "c.trandt,c.supno,s.supname,c.sqorder,char_length(c.digit),case char_length(c.digit) when 1 then "
             "s.pct17 when 2 then s.pct14 when 3 then s.pct11 when 5 then 0.25 else s.pct11 end ) t where "
             "t.trandt=%s group by t.trandt,t.sqorder,t.supno,t.supname) a  left join (select w.trandt,w.cusno "
             "supno,w.sqorder,sum(w.amnt1+w.amnt2+w.amnt3) win from CUTWINNER w group by "
             "w.trandt,w.cusno,w.sqorder) b on a.trandt=b.trandt and a.supno=b.supno and a.sqorder=b.sqorder order "
             "by a.sqorder ")},
        {ID_PURCHASE_TOTALS_REPORT,
         ID_PURCHASE_TOTALS_REPORT,
         D::Xml,
         QStringLiteral("REPS01"),
         D::NoChooser,
         QStringLiteral(
             "SELECT CUSTOMER.CUSNO CUSNO,CUSTOMER.CUSNAME CUSNAME,LEN(TRANS.DIGIT) LENDG,\tTRANS.DIGIT "
             "DIGIT,SUM(TRANS.AMNT1) UAMNT,SUM(TRANS.AMNT2) LAMNT, \tSUM(TRANS.AMNT3) TAMNT,CUSTOMER.GTWU%d "
             "GTWU,CUSTOMER.GTWL%d GTWL FROM CUSTOMER,TRANS WHERE CUSTOMER.CUSNO = TRANS.CUSNO AND\tTRANS.TRANDT "
             "= %s GROUP BY CUSTOMER.CUSNO,CUSTOMER.CUSNAME,LEN(TRANS.DIGIT),TRANS.DIGIT,CUSTOMER.GTWU%d,"
             "CUSTOMER.GTWL%d"),
         {},
         -1,
         0,
         false,
         false},
        {ID_PURCHASE_TOTALS_BY_SLIP_REPORT,
         ID_PURCHASE_TOTALS_BY_SLIP_REPORT,
         D::Xml,
         QStringLiteral("REPS02"),
         D::NoChooser,
         QStringLiteral("SELECT CUSTOMER.CUSNO CUSNO,CUSTOMER.CUSNAME CUSNAME,TRANS.POYNO POYNO,LEN(TRANS.DIGIT) "
                        "LENDG,\tSUM(TRANS.AMNT1) UAMNT,SUM(TRANS.AMNT2) LAMNT, \tSUM(TRANS.AMNT3) "
                        "TAMNT,CUSTOMER.GTWU%d GTWU,CUSTOMER.GTWL%d GTWL FROM CUSTOMER,TRANS WHERE CUSTOMER.CUSNO = "
                        "TRANS.CUSNO AND\tTRANS.TRANDT = %s GROUP BY "
                        "CUSTOMER.CUSNO,CUSTOMER.CUSNAME,TRANS.POYNO,LEN(TRANS.DIGIT),CUSTOMER.GTWU%d,CUSTOMER.GTWL%d"),
         {},
         -1,
         0,
         false,
         false},
    };
    // The two purchase totals entries spell out their trailing values; the other entries leave
    // them to the member defaults.
    return defs;
}

}  // namespace

// Linear search over the table that returns the first match, or nullptr when no entry has the
// command.
const ReportDefinition* FindReportDefinition(int command)
{
    for (const ReportDefinition& d : Definitions())
        if (d.command == command)
            return &d;
    return nullptr;
}

// One entry per definition, in table order, so a command listed twice would appear twice.
QList<int> ReportDefinitionCommands()
{
    QList<int> out;
    for (const ReportDefinition& d : Definitions())
        out.append(d.command);
    return out;
}

QString DefinitionStatement(const ReportDefinition& def, int cusno, const QString& trandt, int rateSet, int dbKind)
{
    // The customer number goes in as text, so 0 becomes "0" wherever a statement names the
    // customer.
    const QString customer = QString::number(cusno);
    // The marker is recognized by value, so the net purchase statement is built here rather than
    // taken from the table.
    if (def.sql == kR12) {
        QString form;
        // Oracle calls buydata as a table function, SQL Server selects from buydata with a where
        // clause on date and customer, and every other kind calls buydata with both as arguments.
        if (dbKind == DbOracle)
            form = QStringLiteral("select poyno,digit,bon,lang,tod,poyno from table(buydata(%s,%d)) ");
        else if (dbKind == DbSqlServer)
            form = QStringLiteral("select poyno,digit,bon,lang,tod,poyno from buydata where trandt=%s and cusno=%d ");
        else
            form = QStringLiteral("select poyno,digit,bon,lang,tod,poyno from buydata(%s,%d) ");
        // In each of the three forms the draw date takes the first placeholder and the customer
        // the second.
        return FormatSql(form, {trandt, customer});
    }
    // Statements that name the rate set put it before and after the date.
    if (def.sql.contains(QLatin1String("GTWU%d"))) {
        const QString set = QString::number(rateSet);
        return FormatSql(def.sql, {set, set, trandt, set, set});
    }
    // The per-customer statement is used only when the customer is nonzero and the definition has
    // one. Otherwise the general statement runs, and a customer value that it does not name is
    // ignored.
    const QString& form = cusno != 0 && !def.sqlOne.isEmpty() ? def.sqlOne : def.sql;
    return FormatSql(form, {trandt, customer});
}

std::unique_ptr<ReportRowSource> MakeDataWindow(int which, const ReportDraw& draw)
{
    // Numbers other than 5, 6, 9, 10 and 11 give nullptr, so the caller has to check the result.
    switch (which) {
    case 5:
        // Each row source keeps its own copy of the draw, and that copy holds the connection by
        // reference, so the connection must outlive the row source.
        return std::make_unique<CRep5>(draw);
    case 6:
        return std::make_unique<CRep6>(draw);
    case 9:
        return std::make_unique<CRep9>(draw);
    case 10:
        return std::make_unique<CRep10>(draw);
    case 11:
        return std::make_unique<CRep11>(draw);
    default:
        return nullptr;
    }
}
