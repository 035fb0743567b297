#include "betting/LayOff.h"

#include "betting/BetBook.h"
#include "core/DataAccess.h"
#include "core/RowBatch.h"
#include "core/SumTranRebuild.h"

#include <QHash>
#include <QStringList>
#include <QSet>
#include <cmath>
#include <functional>
#include <memory>

namespace {

int ScalarInt(Connection& connection, const QString& sql)
{
    Recordset rs;
    rs.Open(sql, &connection);
    return rs.IsEOF() ? 0 : GetFieldLong(rs, 0);
}

// What "%0.2f" and "%0.0f" leave of an amount, read back as a number.
double Rounded(double value, const char* format)
{
    return QString::asprintf(format, value).toDouble();
}

// Runs the work of a round or its undo in one transaction, tried again as
// a line of bet entry is while another computer holds what it writes (a
// lock wait of a second at a time, within the same window), so a long
// round or rebuild elsewhere is waited for instead of ending in the
// engine's time-out. What still meets one after the window is told in
// Thai: the cause, that nothing was written, what to do; the engine's
// text below.
void RunRoundWork(Connection& connection, const std::function<void()>& body, const TableReservation& reserved,
                  const QString& notDone, const QString& caption)
{
    try {
        RunInTransaction(connection, body, BetBook::Retry(), reserved);
    } catch (const DbError& e) {
        if (!e.IsConflict())
            throw;
        // The server does not always say whether it was the draw's tables
        // or one row of them: one cause names all the work that holds them.
        const QString cause = QStringLiteral("เครื่องอื่นกำลังตัดออกตัว ยกเลิกการออกตัว หรือบันทึกยอดรวมของงวดนี้อยู่นานเกินรอ");
        throw DbError(cause + u' ' + notDone + QStringLiteral("\n\n") + e.Description(), caption, e.Why());
    }
}

}  // namespace

int ExcessKindOf(int numberLength, int amount)
{
    static const int kinds[6][3] = {
        {-1, -1, -1},      {KeepRnu, KeepRnl, -1}, {KeepTwu, KeepTwl, KeepTwt}, {KeepThu, KeepThl, KeepTht},
        {-1, -1, KeepTht}, {-1, -1, KeepTht},
    };
    if (numberLength < 1 || numberLength > 5 || amount < 0 || amount > 2)
        return -1;
    return kinds[numberLength][amount];
}

int CapKindOf(int numberLength, int amount)
{
    return numberLength > 3 ? -1 : ExcessKindOf(numberLength, amount);
}

bool ReadKeepLimits(Connection& connection, const QString& trandt, int limits[KeepKindCount])
{
    Recordset rs;
    rs.Open(QStringLiteral("Select thu,thl,tht,twu,twl,twt,rnu,rnl from limit where trandt=%1").arg(trandt),
            &connection);
    if (rs.IsEOF())
        return false;
    for (int k = 0; k < KeepKindCount; ++k)
        limits[k] = GetFieldLong(rs, k);
    return true;
}

bool HasRestrictedDigit(const QString& digit, const QString& restrictedDigits)
{
    for (const QChar c : restrictedDigits)
        if (digit.contains(c))
            return true;
    return false;
}

std::vector<ExcessRow> BuildExcessList(Connection& connection, const QString& trandt, const ExcessOptions& options)
{
    // Numbers that keep nothing, and numbers with a keep limit of their own
    // (a fraction counts as the next whole baht).
    QSet<QString> layOffAll;
    QHash<QString, int> ownLimit;
    {
        Recordset rs;
        rs.Open(QStringLiteral("select digit from numlimit where ltyp=4 and trandt=%1").arg(trandt), &connection);
        for (; !rs.IsEOF(); rs.MoveNext())
            layOffAll.insert(GetFieldString(rs, 0));
        rs.Close();
        rs.Open(QStringLiteral("select digit,amnt from numlimit where ltyp=2 and trandt=%1").arg(trandt), &connection);
        for (; !rs.IsEOF(); rs.MoveNext())
            ownLimit.insert(GetFieldString(rs, 0), GetFieldLong(rs, 1));
    }

    // Numbers that contain the restricted text are taken even without bets;
    // the text is bound, with the engine's own wildcard around it.
    QString restricted;
    QVariantList params;
    if (!options.restrictedDigits.isEmpty()) {
        restricted = QStringLiteral(" Or (DIGIT LIKE CAST(? AS VARCHAR(12)) and trandt=%1) ").arg(trandt);
        params << QVariant(QLatin1Char('%') + options.restrictedDigits + QLatin1Char('%'));
    }
    const QString length = options.pattern > 0 ? QStringLiteral(" and len(digit)=%1 ").arg(options.pattern) : QString();
    // The digit breaks ties so that both engines give the same order.
    const QString sql = QStringLiteral(
                            "Select digit, uamnt,lamnt,tamnt, cuamnt,clamnt,ctamnt From sumtran Where trandt=%1%2"
                            " and ((uamnt+lamnt+tamnt) > 0) %3 or ((digit in (select n.digit from numlimit n where "
                            "n.ltyp=4 and n.trandt=%1)) and (trandt=%1)) Order by (uamnt+lamnt+tamnt) desc, digit")
                            .arg(trandt, length, restricted);

    std::vector<ExcessRow> rows;
    rows.reserve(1110);
    Recordset rs;
    rs.Open(sql, params, &connection);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString digit = GetFieldString(rs, 0);
        double amount[3], laid[3];
        for (int a = 0; a < 3; ++a) {
            amount[a] = GetFieldFloat(rs, 1 + a);
            laid[a] = GetFieldFloat(rs, 4 + a);
        }
        // Type 4 overrules everything; an own limit overrules the restricted digits.
        int limits[KeepKindCount];
        const int own = ownLimit.value(digit, 0);
        const bool restrictedHit = HasRestrictedDigit(digit, options.restrictedDigits);
        const bool keepNothing = layOffAll.contains(digit);
        for (int k = 0; k < KeepKindCount; ++k) {
            limits[k] = own > 0 ? own : restrictedHit ? 0 : options.keepLimits[k];
            if (keepNothing)
                limits[k] = 0;
        }

        double excess[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a) {
            const int k = ExcessKindOf(int(digit.length()), a);
            if (k < 0)
                continue;
            if (!options.cutKeep)
                excess[a] = amount[a] - limits[k];
            else
                excess[a] = amount[a] > limits[k] ? limits[k] - laid[a] : amount[a];
            excess[a] = std::max(excess[a], 0.0);
        }
        if (excess[0] + excess[1] + excess[2] == 0)
            continue;
        ExcessRow row;
        row.digit = digit;
        for (int a = 0; a < 3; ++a) {
            const double net = options.cutKeep ? excess[a] : std::max(excess[a] - laid[a], 0.0);
            row.amount[a] = net;
        }
        if (row.amount[0] + row.amount[1] + row.amount[2] == 0)
            continue;
        for (double& a : row.amount)
            a = Rounded(a, "%0.2f");
        rows.push_back(row);
    }
    return rows;
}

int LeadingInt(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i)
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - '0'), INT32_MAX);
    return int(negative ? -value : value);
}

int WriteCutRound(Connection& connection, const QString& trandt, std::vector<ExcessRow>& rows, const CutSlot& slot)
{
    int caps[KeepKindCount];
    bool percent[KeepKindCount];
    for (int k = 0; k < KeepKindCount; ++k) {
        caps[k] = LeadingInt(slot.caps[k]);
        percent[k] = slot.caps[k].endsWith(u'%');
    }
    const float share = float(slot.share) / 100;

    // What each number sends: the caps change the list itself, so a later
    // slot works from the capped amounts (a percent cap taken again).
    QVariantList values;
    values.reserve(int(rows.size()) * 4);
    for (ExcessRow& row : rows) {
        const int length = int(row.digit.length());
        values << row.digit;
        for (int a = 0; a < 3; ++a) {
            const int k = CapKindOf(length, a);
            if (k >= 0) {
                const qint64 whole = qint64(row.amount[a]);
                const qint64 cap = percent[k] && caps[k] > 0 ? qint64(caps[k]) * whole / 100 : caps[k];
                if (cap > 0 && whole > cap)
                    row.amount[a] = double(cap);
            }
            values << Rounded(row.amount[a] * share, "%0.0f");
        }
    }

    // Bet entry books the same totals meanwhile, a row at a time: the round
    // waits for the lines under way and holds the next ones back while it
    // writes, instead of meeting them row by row.
    int round = 0;
    RunRoundWork(
        connection,
        [&] {
            // Read under the round's own hold on the rounds: another
            // computer's round either has committed and is counted, or
            // starts after this one.
            round =
                ScalarInt(connection, QStringLiteral("select max(sqorder) from cuttrans where trandt=%1").arg(trandt))
                + 1;
            // The round's rows many to a statement: a round trip per row would
            // cost seconds on a server over the network.
            RowBatch insert(connection,
                            QStringLiteral("Insert Into cuttrans(trandt,sqorder,digit,supno,uamnt,lamnt,tamnt)"),
                            QStringLiteral("%1,%2,CAST(? AS VARCHAR(5)),%3,CAST(? AS DOUBLE PRECISION),"
                                           "CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION)")
                                .arg(trandt)
                                .arg(round)
                                .arg(slot.supno));
            insert.Add(values);
            insert.Flush();
            // The laid-off totals grow by the round's rows, all in one statement.
            const QString ofRound = QStringLiteral(
                                        "from cuttrans c where c.trandt=sumtran.trandt and c.sqorder=%1 and "
                                        "c.digit=sumtran.digit")
                                        .arg(round);
            connection.Execute(
                QStringLiteral("Update sumtran set cuamnt=cuamnt+(select c.uamnt %1),clamnt=clamnt+(select "
                               "c.lamnt %1),ctamnt=ctamnt+(select c.tamnt %1) where trandt=%2 and digit in "
                               "(select c.digit from cuttrans c where c.trandt=%2 and c.sqorder=%3)")
                    .arg(ofRound, trandt)
                    .arg(round));
        },
        DrawTotalsTables(), QStringLiteral("การออกตัวครั้งนี้ยังไม่ได้บันทึกเลยแม้แต่รายการเดียว\nกรุณาสั่งตัดออกตัวใหม่อีกครั้ง"),
        QStringLiteral("ตัดออกตัวไม่สำเร็จ"));
    return round;
}

int HighestCutRound(Connection& connection, const QString& trandt)
{
    return ScalarInt(connection, QStringLiteral("select max(sqorder) from cuttrans where trandt=%1").arg(trandt));
}

CutRound ReadCutRound(Connection& connection, const QString& trandt, int round)
{
    CutRound read;
    read.round = round;
    Recordset rs;
    rs.Open(QStringLiteral("select digit,supno,uamnt,lamnt,tamnt,flag from cuttrans where trandt=%1 and sqorder=%2 "
                           "order by digit,supno")
                .arg(trandt)
                .arg(round),
            &connection);
    for (; !rs.IsEOF(); rs.MoveNext())
        read.rows << QStringLiteral("%1:%2:%3/%4/%5:%6")
                         .arg(GetFieldString(rs, 0))
                         .arg(GetFieldLong(rs, 1))
                         .arg(GetFieldDouble(rs, 2), 0, 'g', 17)
                         .arg(GetFieldDouble(rs, 3), 0, 'g', 17)
                         .arg(GetFieldDouble(rs, 4), 0, 'g', 17)
                         .arg(GetFieldLong(rs, 5));
    return read;
}

CutRound LatestCutRound(Connection& connection, const QString& trandt)
{
    return ReadCutRound(connection, trandt, HighestCutRound(connection, trandt));
}

int DeleteCutRound(Connection& connection, const QString& trandt, const CutRound& asked)
{
    // The rows are compared and deleted while this undo alone may write
    // the rounds, so no round can take the number between the two.
    int deleted = 0;
    RunRoundWork(
        connection,
        [&] {
            deleted = 0;
            if (asked.rows.isEmpty() || ReadCutRound(connection, trandt, asked.round) != asked)
                return;
            deleted = connection.Execute(
                QStringLiteral("Delete from cuttrans where trandt=%1 and sqorder=%2").arg(trandt).arg(asked.round));
        },
        {{}, {QStringLiteral("cuttrans")}},
        QStringLiteral("การออกตัวครั้งที่ %1 ยังไม่ได้ยกเลิก\nกรุณาสั่งยกเลิกใหม่อีกครั้ง").arg(asked.round),
        QStringLiteral("ยกเลิกการออกตัวไม่สำเร็จ"));
    return deleted;
}
