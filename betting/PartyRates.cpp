/*
 * Converts customer and supplier records between the texts the master-data dialogs edit and the
 * SQL that stores them. Reading goes through PartySelect for one rate set and then LoadPartyRow,
 * which turns stored fractions into percents. Saving goes through CheckPartyTexts and then
 * PartyInsert, which writes the same values into all three rate sets, or PartyUpdate, which writes
 * one set; both bind only the name and format every number into the text. Before deleting,
 * PartyDeleteRefusal counts the rows in bet, lay-off, winner and payment tables that still name
 * the number.
 */
#include "betting/PartyRates.h"

#include "core/DataAccess.h"
#include "core/FirstValue.h"

#include <QRegularExpression>
#include <QStringList>
#include <span>

namespace {
// Kind k here is PfPay + k and the pct column suffix k + 1, so index 0 gives thu1 and pct11 in
// rate set 1.
const char* const kKindNames[8] = {"thu", "thl", "tht", "twu", "twl", "twt", "rnu", "rnl"};
// Indexed by kind like kKindNames; DefaultPercentText returns empty outside 0..7, so the four- and
// five-digit percents start blank.
const char* const kDefaultPercents[8] = {"30", "15", "15", "20", "15", "15", "15", "15"};
const char* const kDefaultPayouts[8] = {"500", "130", "100", "70", "70", "100", "3", "4"};

// The order must match the values PartyInsert builds: 24 percents set by set, 24 payouts set by
// set, then each optional field three times in a row (pct19, pct29, pct39, ...), 68 columns in
// all.
const QString kCustomerColumns = QStringLiteral(
    "cusno,cusname,pct11,pct12,pct13,pct14,pct15,pct16,pct17,pct18,pct21,pct22,pct23,pct24,pct25,"
    "pct26,pct27,pct28,pct31,pct32,pct33,pct34,pct35,pct36,pct37,pct38,thu1,thl1,tht1,twu1,twl1,"
    "twt1,rnu1,rnl1,thu2,thl2,tht2,twu2,twl2,twt2,rnu2,rnl2,thu3,thl3,tht3,twu3,twl3,twt3,rnu3,"
    "rnl3,pct19,pct29,pct39,pct110,pct210,pct310,four1,four2,four3,five1,five2,five3,gtwu1,gtwu2,"
    "gtwu3,gtwl1,gtwl2,gtwl3");
// The supplier has no optional fields: number, name, 24 percents and 24 payouts, 50 columns.
const QString kSupplierColumns = QStringLiteral(
    "supno,supname,pct11,pct12,pct13,pct14,pct15,pct16,pct17,pct18,pct21,pct22,pct23,pct24,pct25,"
    "pct26,pct27,pct28,pct31,pct32,pct33,pct34,pct35,pct36,pct37,pct38,thu1,thl1,tht1,twu1,twl1,"
    "twt1,rnu1,rnl1,thu2,thl2,tht2,twu2,twl2,twt2,rnu2,rnl2,thu3,thl3,tht3,twu3,twl3,twt3,rnu3,"
    "rnl3");

bool IsDecimal(const QString& text)
{
    // Accepts "12", "12." and ".5"; rejects signs, exponents and blank text.
    static const QRegularExpression re(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    return re.match(text.trimmed()).hasMatch();
}

// The dialog shows two decimals; a third one would be stored as typed but
// shown rounded, so the operator would read back another number.
bool HasAtMostTwoDecimals(const QString& text)
{
    // The caller passes trimmed text; "12.345" has its point at 2, leaving 6 - 2 - 1 = 3 decimals,
    // so it fails.
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 || text.size() - point - 1 <= 2;
}

bool IsWhole(const QString& text)
{
    // Both tests are needed: the pattern rejects "+5" and spaces inside, and toInt rejects digit
    // strings too large for an int.
    static const QRegularExpression re(QStringLiteral("^-?\\d+$"));
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok && re.match(text.trimmed()).hasMatch();
}

int WholeValue(const QString& text)
{
    // toInt gives 0 on failure, which is how an empty optional field stores 0.
    return text.trimmed().toInt();
}

// Percent fields of the eight kinds must be given; the four- and
// five-digit ones are optional and store 0 when empty.
bool FieldRequired(int field)
{
    // Only the eight commission percents and the eight payouts; the four- and five-digit percents
    // and payouts and the set prices may stay empty.
    return (field >= PfPct && field < PfPct + 8) || (field >= PfPay && field < PfPay + 8);
}

bool IsPercentField(int field)
{
    // All ten percents, the four- and five-digit ones included, so each is capped at 100.
    return field >= PfPct && field < PfPct + 10;
}

bool IsWholeField(int field)
{
    // The set prices PfGtwu and PfGtwl are not whole fields; they are checked as decimals with two
    // places.
    return (field >= PfPay && field < PfPay + 8) || field == PfFour || field == PfFive;
}

QString Fraction(const PartyTexts& t, int k)
{
    return FractionText(t[PfPct + k]);
}

QString ScalarCountQuery(const char* table, const char* column, int number)
{
    // The number is formatted into the text: ("trans", "cusno", 7) gives "select count(*) from
    // trans where cusno=7".
    return QStringLiteral("select count(*) from %1 where %2=%3")
        .arg(QLatin1String(table), QLatin1String(column))
        .arg(number);
}

long long ReadScalar(Connection& connection, const QString& sql)
{
    // A null first value, as max() gives on an empty table, reads as 0.
    return ReadFirstValue<long long>(connection, sql, 0, [](Recordset& rs) {
        const FieldValue field = rs.Field(0);
        return field.IsNull() ? 0LL : field.value.toLongLong();
    });
}
}  // namespace

bool PartyHasField(PartyKind kind, int field)
{
    if (kind == PartyKind::Customer)
        return field >= 0 && field < PfCount;
    // Suppliers have the name, the first eight percents and the eight payouts; every customer
    // field from PfName to PfGtwl is valid.
    return field == PfName || (field >= PfPct && field < PfPct + 8) || (field >= PfPay && field < PfPay + 8);
}

QString DefaultPercentText(int kind)
{
    return kind >= 0 && kind < 8 ? QString::fromLatin1(kDefaultPercents[kind]) : QString();
}

PartyTexts DefaultPartyTexts(PartyKind)
{
    PartyTexts texts;
    // Only the eight kinds are filled; the name and the optional fields stay empty.
    for (int k = 0; k < 8; ++k) {
        texts[PfPct + k] = DefaultPercentText(k);
        texts[PfPay + k] = QString::fromLatin1(kDefaultPayouts[k]);
    }
    return texts;
}

QString PercentText(float fraction)
{
    // Single precision as the column is read; "%0.2f" hides the float noise.
    const float percent = fraction * 100.0f;
    return QString::asprintf("%0.2f", static_cast<double>(percent));
}

QString FractionText(const QString& percent)
{
    // Two decimals of a percent are four of its fraction: 12.5 stays 0.1250.
    return QString::asprintf("%0.4f", percent.trimmed().toDouble() / 100.0);
}

QString TwoDecimalsText(double value)
{
    return QString::asprintf("%0.2f", value);
}

QString PartySelect(PartyKind kind, int s)
{
    if (kind == PartyKind::Customer) {
        // Customer result columns: 0 number, 1 name, 2-9 percents, 10-17 payouts, 18-19 four- and
        // five-digit percents, 20 four, 21 five, 22-23 set prices; LoadPartyRow reads these
        // indexes. Rate set 2 gives pct21..pct28, thu2..rnl2, pct29, pct210.
        QString sql = QStringLiteral("select cusno,cusname,");
        for (int k = 1; k <= 8; ++k)
            sql += QString::asprintf("(pct%d%d),", s, k);
        for (const char* name : kKindNames)
            sql += QString::asprintf("%s%d,", name, s);
        sql += QString::asprintf("(pct%d9),(pct%d10),four%d,five%d,gtwu%d,gtwl%d from customer order by cusno", s, s, s,
                                 s, s, s);
        return sql;
    }
    // The supplier select stops after the payouts, at column 17, so LoadPartyRow reads its
    // optional fields only for customers.
    QString sql = QStringLiteral("select supno,supname");
    for (int k = 1; k <= 8; ++k)
        sql += QString::asprintf(",pct%d%d", s, k);
    for (const char* name : kKindNames)
        sql += QString::asprintf(",%s%d", name, s);
    return sql + QStringLiteral(" from supplier order by supno");
}

void LoadPartyRow(PartyKind kind, Recordset& rs, int* number, PartyTexts* texts)
{
    *number = static_cast<int>(rs.Field(0).value.toLongLong());
    PartyTexts& t = *texts;
    t[PfName] = GetFieldString(rs, 1);
    for (int k = 0; k < 8; ++k)
        t[PfPct + k] = PercentText(GetFieldFloat(rs, 2 + k));
    for (int k = 0; k < 8; ++k)
        t[PfPay + k] = GetFieldString(rs, 10 + k);
    if (kind == PartyKind::Customer) {
        // Columns 18 to 23 exist only in the customer select.
        t[PfPct + 8] = PercentText(GetFieldFloat(rs, 18));
        t[PfPct + 9] = PercentText(GetFieldFloat(rs, 19));
        t[PfFour] = GetFieldString(rs, 20);
        t[PfFive] = GetFieldString(rs, 21);
        t[PfGtwu] = TwoDecimalsText(GetFieldFloat(rs, 22));
        t[PfGtwl] = TwoDecimalsText(GetFieldFloat(rs, 23));
    }
}

QString PartyFieldLabel(int field)
{
    static const char* const pct[10] = {
        "ค่านายหน้าสามตัว บน",  "ค่านายหน้าสามตัว ล่าง", "ค่านายหน้าสามตัว โต๊ด", "ค่านายหน้าสองตัว บน", "ค่านายหน้าสองตัว ล่าง",
        "ค่านายหน้าสองตัว โต๊ด", "ค่านายหน้าเลขวิ่ง บน",  "ค่านายหน้าเลขวิ่ง ล่าง", "ค่านายหน้าสี่ตัว",      "ค่านายหน้าห้าตัว"};
    static const char* const pay[8] = {"เงินรางวัลสามตัว บน", "เงินรางวัลสามตัว ล่าง", "เงินรางวัลสามตัว โต๊ด",
                                       "เงินรางวัลสองตัว บน", "เงินรางวัลสองตัว ล่าง", "เงินรางวัลสองตัว โต๊ด",
                                       "เงินรางวัลเลขวิ่ง บน", "เงินรางวัลเลขวิ่ง ล่าง"};
    // Percent labels come first, in PfPct order, and run on to the four- and five-digit ones.
    if (IsPercentField(field))
        return QString::fromUtf8(pct[field - PfPct]);
    if (field >= PfPay && field < PfPay + 8)
        return QString::fromUtf8(pay[field - PfPay]);
    switch (field) {
    case PfName:
        return QStringLiteral("ชื่อ");
    case PfFour:
        return QStringLiteral("เงินรางวัลสี่ตัว");
    case PfFive:
        return QStringLiteral("เงินรางวัลห้าตัว");
    case PfGtwu:
        return QStringLiteral("สองตัวชุดละ/บาท บน");
    case PfGtwl:
        return QStringLiteral("สองตัวชุดละ/บาท ล่าง");
    }
    return QString();
}

bool CheckPartyTexts(PartyKind kind, const PartyTexts& texts, int* badField, QString* message)
{
    // A party nobody can pick from a list by name is refused, as an operator is.
    if (texts[PfName].trimmed().isEmpty()) {
        if (badField)
            *badField = PfName;
        if (message)
            *message = kind == PartyKind::Customer ? QStringLiteral("กรุณาป้อนชื่อยี่ปั๊ว") : QStringLiteral("กรุณาป้อนชื่อเจ้ามือ");
        return false;
    }
    // Fields are checked in PartyField order and the first fault returns. Each text is tested in
    // turn for blank, a leading minus, then the whole or decimal form, then above 100: "-5" in a
    // percent gives the 0 to 100 message, "12.345" the two-decimals one and "150" the range one. A
    // blank optional field passes.
    for (int field = PfPct; field < PfCount; ++field) {
        if (!PartyHasField(kind, field))
            continue;
        const QString text = texts[field].trimmed();
        const QString label = PartyFieldLabel(field);
        QString fault;
        if (text.isEmpty()) {
            if (FieldRequired(field))
                fault = QStringLiteral("กรุณาป้อน") + label;
        } else if (text.startsWith(QLatin1Char('-'))) {
            // A negative rate would be stored, and read back as a huge one.
            fault = label
                    + (IsPercentField(field) ? QStringLiteral(" ต้องอยู่ระหว่าง 0 ถึง 100") : QStringLiteral(" ต้องไม่ติดลบ"));
        } else if (IsWholeField(field) && !IsWhole(text)) {
            fault = label + QStringLiteral(" ไม่ถูกต้อง กรุณาป้อนเป็นจำนวนเต็ม");
        } else if (!IsWholeField(field) && (!IsDecimal(text) || !HasAtMostTwoDecimals(text))) {
            fault = label + QStringLiteral(" ไม่ถูกต้อง กรุณาป้อนตัวเลข ทศนิยมไม่เกิน 2 ตำแหน่ง");
        } else if (IsPercentField(field) && text.toDouble() > 100.0) {
            fault = label + QStringLiteral(" ต้องอยู่ระหว่าง 0 ถึง 100");
        }
        if (!fault.isEmpty()) {
            if (badField)
                *badField = field;
            if (message)
                *message = fault;
            return false;
        }
    }
    return true;
}

PartyStatement PartyInsert(PartyKind kind, int number, const PartyTexts& t)
{
    const bool customer = kind == PartyKind::Customer;
    // The name is the only placeholder, bound at the end; the number and every rate are written as
    // text.
    QStringList values{QString::number(static_cast<unsigned>(number)), QStringLiteral("?")};
    // Each rate set gets the same percents and payouts, so a new record starts with one set of
    // rates copied into all three.
    for (int set = 0; set < 3; ++set)
        for (int k = 0; k < 8; ++k)
            values << Fraction(t, k);
    for (int set = 0; set < 3; ++set)
        for (int k = 0; k < 8; ++k)
            values << QString::number(WholeValue(t[PfPay + k]));
    if (customer) {
        // Optional fields: empty stores 0.
        const QString pct9 = Fraction(t, 8), pct10 = Fraction(t, 9);
        const QString four = QString::number(WholeValue(t[PfFour]));
        const QString five = QString::number(WholeValue(t[PfFive]));
        const QString gtwu = TwoDecimalsText(t[PfGtwu].trimmed().toDouble());
        const QString gtwl = TwoDecimalsText(t[PfGtwl].trimmed().toDouble());
        // Each value three times, to match column pairs such as pct19, pct29, pct39.
        for (const QString& v : {pct9, pct10, four, five, gtwu, gtwl})
            values << v << v << v;
    }
    PartyStatement st;
    if (customer)
        st.sql = QStringLiteral("Insert Into Customer (") + kCustomerColumns + QStringLiteral(" ) values (")
                 + values.join(QLatin1Char(',')) + QStringLiteral(") ");
    else
        st.sql = QStringLiteral("Insert Into Supplier (") + kSupplierColumns + QStringLiteral(") values (")
                 + values.join(QLatin1Char(',')) + QStringLiteral(")");
    st.params << t[PfName];
    return st;
}

PartyStatement PartyUpdate(PartyKind kind, int s, int number, const PartyTexts& t)
{
    const bool customer = kind == PartyKind::Customer;
    QString sql = customer ? QStringLiteral("Update Customer Set cusname = ?")
                           : QStringLiteral("Update Supplier Set supname = ?");
    // Only set s is written: s = 2 with a percent of 30 gives ",pct21=0.3000", and a payout of 500
    // gives ",thu2=500".
    for (int k = 0; k < 8; ++k)
        sql += QString::asprintf(",pct%d%d=%s", s, k + 1, qPrintable(Fraction(t, k)));
    for (int k = 0; k < 8; ++k)
        sql += QString::asprintf(",%s%d=%d", kKindNames[k], s, WholeValue(t[PfPay + k]));
    if (customer) {
        sql += QString::asprintf(", pct%d9=%s,pct%d10=%s,four%d=%d,five%d=%d,gtwu%d=%s,gtwl%d=%s", s,
                                 qPrintable(Fraction(t, 8)), s, qPrintable(Fraction(t, 9)), s, WholeValue(t[PfFour]), s,
                                 WholeValue(t[PfFive]), s, qPrintable(TwoDecimalsText(t[PfGtwu].trimmed().toDouble())),
                                 s, qPrintable(TwoDecimalsText(t[PfGtwl].trimmed().toDouble())));
        sql += QString::asprintf(" where cusno = %u", static_cast<unsigned>(number));
    } else {
        sql += QString::asprintf(" where supno = %u", static_cast<unsigned>(number));
    }
    // As in the insert, the name is the one bound value.
    return PartyStatement{sql, {t[PfName]}};
}

QString StatementWithValues(const QString& sql, const QVariantList& params)
{
    QString out;
    int next = 0;
    bool inLiteral = false;
    // Each quote toggles inLiteral, so a ? inside a quoted literal is copied; a doubled quote
    // toggles twice and leaves the state unchanged. A ? with no value left is copied as it stands.
    for (const QChar c : sql) {
        if (c == QLatin1Char('\''))
            inLiteral = !inLiteral;
        if (c != QLatin1Char('?') || inLiteral || next >= params.size()) {
            out += c;
            continue;
        }
        const QVariant& v = params.at(next++);
        // A null becomes NULL; a string is quoted with its quotes doubled, so O'Neil becomes
        // 'O''Neil'; other values are written as toString gives them.
        if (v.isNull())
            out += QStringLiteral("NULL");
        else if (v.typeId() == QMetaType::QString)
            out +=
                QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        else
            out += v.toString();
    }
    return out;
}

int ReadMaxPartyNumber(PartyKind kind, Connection& connection)
{
    // An empty table gives null, read as 0 by ReadScalar.
    return static_cast<int>(ReadScalar(connection, kind == PartyKind::Customer
                                                       ? QStringLiteral("select max(cusno) from customer")
                                                       : QStringLiteral("select max(supno) from supplier")));
}

int PartyPaymentNumber(PartyKind kind, int number)
{
    // Customer 3 pays in under 3, supplier 3 is paid under -3.
    return kind == PartyKind::Customer ? number : -number;
}

QString PartyDeleteRefusal(PartyKind kind, int number, Connection& connection)
{
    struct Use {
        const char* table;
        const char* column;
        bool payment;
    };
    // payment marks the custpay check, which looks under PartyPaymentNumber; the others look under
    // the number as it is.
    static const Use customerUses[] = {
        {"trans", "cusno", false}, {"winner", "cusno", false}, {"custpay", "cusno", true}};
    // cutwinner keeps the supplier's number in its cusno column.
    static const Use supplierUses[] = {
        {"cuttrans", "supno", false}, {"cutwinner", "cusno", false}, {"custpay", "cusno", true}};
    const bool customer = kind == PartyKind::Customer;
    // One count query per table, stopping at the first that finds a row; the message does not say
    // which table it was.
    for (const Use& use : customer ? std::span<const Use>(customerUses) : std::span<const Use>(supplierUses)) {
        const int key = use.payment ? PartyPaymentNumber(kind, number) : number;
        if (ReadScalar(connection, ScalarCountQuery(use.table, use.column, key)) > 0)
            return customer ? QStringLiteral("ไม่สามารถลบยี่ปั๊วรายนี้ได้ เนื่องจากยังมีรายการซื้อ/การรับเงินอยู่ในระบบ")
                            : QStringLiteral("ไม่สามารถลบเจ้ามือรายนี้ได้ เนื่องจากยังมีรายการออกตัว/การจ่ายเงินอยู่ในระบบ");
    }
    return QString();
}

QString PartyDeleteStatement(PartyKind kind, int number)
{
    // The number is formatted into the text; nothing here checks for references.
    return kind == PartyKind::Customer ? QStringLiteral("delete from customer where cusno=%1").arg(number)
                                       : QStringLiteral("delete from supplier where supno=%1").arg(number);
}

QString PartyLine::Text() const
{
    // Number 12 with name A gives "12 => A".
    return QStringLiteral("%1 => %2").arg(number).arg(name);
}

QVector<PartyLine> LoadPartyLines(Connection& connection, PartyKind kind)
{
    QVector<PartyLine> lines;
    Recordset rs;
    // The rows are read in number order; the recordset is closed before returning.
    rs.Open(kind == PartyKind::Customer ? QStringLiteral("select cusno,cusname from customer order by cusno")
                                        : QStringLiteral("select supno,supname from supplier order by supno"),
            &connection);
    for (; !rs.IsEOF(); rs.MoveNext())
        lines.append(PartyLine{GetFieldLong(rs, 0), GetFieldString(rs, 1)});
    rs.Close();
    return lines;
}
