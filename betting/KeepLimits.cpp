/*
 * Reads a draw's per-number totals and a supplier's rates, forecasts what the keep limits send on
 * and what the draw may earn, and stores the limits. KindsOfLength ties each keep kind to the
 * NetTransRow fields of its number length through member pointers, so ComputeForecast walks every
 * row's kinds without a case per kind. Rates, limits and forecast lines are all indexed by keep
 * kind. SaveKeepLimits writes the limits in the column order that KeepKindKey also names.
 */
#include "betting/KeepLimits.h"

#include "core/DataAccess.h"

#include <cmath>

namespace {

// Member pointers to the fields holding a kind's total, net sales and winning payout.
struct KindOfRow {
    int kind;
    int NetTransRow::*amount;
    int NetTransRow::*net;
    int NetTransRow::*paid;
};

const std::vector<KindOfRow>& KindsOfLength(int length)
{
    static const std::vector<KindOfRow> none;
    static const std::vector<KindOfRow> kinds[3] = {
        {{KeepRnu, &NetTransRow::u, &NetTransRow::nu, &NetTransRow::wu},
         {KeepRnl, &NetTransRow::l, &NetTransRow::nl, &NetTransRow::wl}},
        {{KeepTwu, &NetTransRow::u, &NetTransRow::nu, &NetTransRow::wu},
         {KeepTwl, &NetTransRow::l, &NetTransRow::nl, &NetTransRow::wl},
         {KeepTwt, &NetTransRow::t, &NetTransRow::nt, &NetTransRow::wt}},
        {{KeepThu, &NetTransRow::u, &NetTransRow::nu, &NetTransRow::wu},
         {KeepThl, &NetTransRow::l, &NetTransRow::nl, &NetTransRow::wl},
         {KeepTht, &NetTransRow::t, &NetTransRow::nt, &NetTransRow::wt}},
    };
    // Running numbers have no tod kind. Any other length gives no kinds, so its row is skipped.
    return length >= 1 && length <= 3 ? kinds[length - 1] : none;
}

// Commission fractions in millionths, so that 25 % of 50 is 37.5 exactly
// and not one satang off either way.
constexpr qint64 kMillion = 1000000;

}  // namespace

const char* KeepKindKey(int kind)
{
    static const char* const keys[KeepKindCount] = {"thu", "thl", "tht", "twu", "twl", "twt", "rnu", "rnl"};
    // Any kind outside 0 to KeepKindCount - 1 gives an empty key.
    return kind >= 0 && kind < KeepKindCount ? keys[kind] : "";
}

std::vector<NetTransRow> LoadNetTrans(Connection& connection, const QString& trandt)
{
    std::vector<NetTransRow> rows;
    Recordset rs;
    rs.Open(QStringLiteral("SELECT DGLEN,U,L,T,NU,NL,NT,WU,WL,WT FROM V_NETTRANS WHERE TRANDT = %1 AND DGLEN<4 ")
                .arg(trandt),
            &connection);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        NetTransRow r;
        int* fields[10] = {&r.dglen, &r.u, &r.l, &r.t, &r.nu, &r.nl, &r.nt, &r.wu, &r.wl, &r.wt};
        for (int i = 0; i < 10; ++i)
            *fields[i] = GetFieldLong(rs, i);
        rows.push_back(r);
    }
    return rows;
}

bool ReadSupplierRates(Connection& connection, int supno, SupplierRates& rates)
{
    // Cleared first, so a missing supplier leaves every rate 0.
    rates = SupplierRates();
    // Running, two-digit, three-digit: the order of the columns below.
    static const int kinds[KeepKindCount] = {KeepRnu, KeepRnl, KeepTwu, KeepTwl, KeepTwt, KeepThu, KeepThl, KeepTht};
    Recordset rs;
    rs.Open(QStringLiteral("SELECT PCT17,PCT18,PCT14,PCT15,PCT16,PCT11,PCT12,PCT13,RNU1,RNL1,TWU1,TWL1,TWT1,THU1,"
                           "THL1,THT1 FROM SUPPLIER WHERE SUPNO=%1")
                .arg(supno),
            &connection);
    if (rs.IsEOF())
        return false;
    // Column i holds the fraction of kinds[i], and column KeepKindCount + i holds its payout.
    for (int i = 0; i < KeepKindCount; ++i) {
        rates.pct[kinds[i]] = GetFieldFloat(rs, i);
        rates.pay[kinds[i]] = GetFieldLong(rs, KeepKindCount + i);
    }
    return true;
}

Forecast ComputeForecast(const std::vector<NetTransRow>& rows, const int limits[KeepKindCount],
                         const SupplierRates& rates)
{
    Forecast f;
    qint64 best[KeepKindCount] = {}, worst[KeepKindCount] = {};
    for (const NetTransRow& row : rows) {
        for (const KindOfRow& k : KindsOfLength(row.dglen)) {
            ForecastLine& line = f.kind[k.kind];
            const qint64 amount = row.*k.amount;
            line.total += row.*k.net;
            const qint64 excess = limits[k.kind] < amount ? amount - limits[k.kind] : 0;
            // Single-precision fractions read back as the six decimals typed.
            const qint64 keptShare = kMillion - std::llround(double(float(rates.pct[k.kind])) * kMillion);
            // A pct of 0.25 gives keptShare 750000; an excess of 50 then gives 37500000, so 37 is
            // sent, or 38 for the two-digit kinds, which round any fraction up.
            const qint64 product = excess * keptShare;
            const bool roundUp = k.kind == KeepTwu || k.kind == KeepTwl || k.kind == KeepTwt;
            qint64 sent = product / kMillion;  // toward zero
            if (roundUp && product > 0 && product % kMillion != 0)
                ++sent;
            line.sent += sent;
            // What the excess earns from the supplier if this number wins, less the customers'
            // payout. Best and worst start at 0, and running lower is held at 0.
            const qint64 result = excess * rates.pay[k.kind] - row.*k.paid;
            best[k.kind] = std::max(best[k.kind], result);
            worst[k.kind] = std::min(worst[k.kind], result);
            if (k.kind == KeepRnl)
                best[k.kind] = worst[k.kind] = 0;
        }
    }
    for (int k = 0; k < KeepKindCount; ++k) {
        ForecastLine& line = f.kind[k];
        // Net sales less what is sent, plus the best or worst result.
        line.profit = line.total - line.sent + best[k];
        line.loss = line.total - line.sent + worst[k];
        f.all.total += line.total;
        f.all.sent += line.sent;
        f.all.profit += line.profit;
        f.all.loss += line.loss;
    }
    return f;
}

// Stops at the first character outside ASCII 0 to 9; an empty text is accepted.
QString RestrictedDigitsRefusal(const QString& digits)
{
    // Any other character would be matched like a digit and could lay off
    // numbers nobody meant; a separator is taken for a list of numbers.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral(
                "ช่องนี้ใส่ได้เฉพาะตัวเลข 0 ถึง 9 ติดกัน ไม่ต้องเว้นวรรคหรือคั่นด้วยเครื่องหมายใด ๆ\n"
                "ตัวเลขแต่ละตัวถูกอั้นแยกกัน เช่น 57 หมายถึงทุกเลขที่มีเลข 5 หรือเลข 7 "
                "จะถูกตีออกทั้งหมด");
    return {};
}

void SaveKeepLimits(Connection& connection, const QString& trandt, const int limits[KeepKindCount])
{
    // The check, the insert of a missing row and the update share one transaction, committed only
    // after the update.
    TransactionScope tx(connection);
    Recordset rs;
    rs.Open(QStringLiteral("select count(*) from limit where trandt=%1").arg(trandt), &connection);
    const bool exists = !rs.IsEOF() && GetFieldLong(rs, 0) > 0;
    rs.Close();
    if (!exists)
        connection.Execute(QStringLiteral("insert into limit(trandt) values(%1)").arg(trandt));
    QVariantList values;
    // Bound by KeepKind index, which must follow the column order thu to rnl, as KeepKindKey's
    // keys do.
    for (int k = 0; k < KeepKindCount; ++k)
        values << limits[k];
    connection.Execute(QStringLiteral("Update limit Set thu=?, thl=?, tht=?, twu=?, twl=?, twt=?, rnu=?, rnl=? "
                                      "where trandt=%1")
                           .arg(trandt),
                       values);
    tx.Commit();
}
