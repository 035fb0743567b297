/*
 * Turns one bet's typed number and amount texts into stored rows, and builds the number series
 * that the entry and restriction dialogs use. SplitAmounts and PlanEntry read the texts through
 * AmountValue and place them as upper, lower and tod according to the format. PlanEntry also adds
 * each row's list texts. The series functions build on one another: ThreeOfFive feeds
 * NumLimitPermutations and SpreadNumbers, which drop repeats through AddUnique.
 */
#include "betting/EntryRows.h"

#include "core/Digit.h"

#include <cmath>
#include <cstdlib>

double AmountValue(const QString& text)
{
    // toLatin1 turns characters outside Latin-1 into '?', which ends the number there.
    return std::atof(text.trimmed().toLatin1().constData());
}

QString ShownAmount(const QString& text)
{
    // Only the exact text "0" becomes a dash; "0.00" is shown as typed.
    return text == QLatin1String("0") ? QStringLiteral("-") : text;
}

QString AmountText(double amount)
{
    // Works on whole satang of the magnitude and adds the sign last: -12.5 gives 1250 satang, so
    // "-12.50"; -0.004 rounds to 0 and gives "0" without a sign.
    const qint64 satang = std::llround(std::fabs(amount) * 100);
    QString text = QString::number(satang / 100);
    if (satang % 100 != 0)
        text += QString::asprintf(".%02d", int(satang % 100));
    return amount < 0 && satang != 0 ? QLatin1Char('-') + text : text;
}

double SplitAmounts(int format, const QString& t1, const QString& t2, const QString& t3, BetAmounts& out)
{
    const double f1 = AmountValue(t1), f2 = AmountValue(t2), f3 = AmountValue(t3);
    switch (format) {
    // The slots are upper, lower, tod. Format 0 takes the tod from the second field. Every
    // unlisted format, the dividing ones included, bets the first amount on upper alone.
    case 0:
        out = {f1, f3, f2};
        break;
    case 1:
        out = {f1, f2, f3};
        break;
    case 2:
        out = {f1, 0, f2};
        break;
    case 3:
        out = {f1, f2, 0};
        break;
    case 5:
        out = {0, f1, 0};
        break;
    case 6:
        out = {0, 0, f1};
        break;
    case 7:
        out = {f1, 0, f1};
        break;
    case 8:
        out = {f1, f1, 0};
        break;
    case 14:
        out = {0, f1, f2};
        break;
    default:
        out = {f1, 0, 0};
        break;
    }
    return out.Sum();
}

EntryPlan PlanEntry(int format, const QString& digit, const QString& f1, const QString& f2, const QString& f3,
                    int position)
{
    EntryPlan plan;
    plan.field1 = f1;
    const double A = AmountValue(f1), B = AmountValue(f2), C = AmountValue(f3);
    const int n = digit.size();
    const QString dash = QStringLiteral("-");
    auto row = [&](const QString& d, BetAmounts a, int flag, QString s1, QString s2, QString s3) {
        plan.rows.push_back({d, a, flag, {ShownAmount(s1), ShownAmount(s2), ShownAmount(s3)}});
    };
    switch (format) {
    case 0:
        plan.todField = 2;
        row(digit, {A, C, B}, position, f1, f3, f2);
        break;
    case 1:
        plan.todField = 3;
        row(digit, {A, B, C}, position, f1, f2, f3);
        break;
    case 2:
    case 7:
        if (format == 2)
            plan.todField = 2;
        // A one-digit number has no tod, so formats 2 and 7 store nothing for it.
        if (n == 1) {
            plan.nothing = true;
            break;
        }
        plan.todQuestion = n == 2;
        if (format == 2)
            row(digit, {A, 0, B}, position, f1, dash, f2);
        else
            row(digit, {A, 0, A}, position, f1, dash, f1);
        break;
    case 3:
        row(digit, {A, B, 0}, position, f1, f2, dash);
        break;
    case 5:
        row(digit, {0, A, 0}, position, dash, f1, dash);
        break;
    case 6:
        plan.todField = 1;
        row(digit, {0, 0, A}, position, dash, dash, f1);
        break;
    case 8:
        row(digit, {A, A, 0}, position, f1, f1, dash);
        break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: {
        // The quotient is rounded to two decimals and read back, so the rows store what field1
        // shows: 100 in format 11 gives "20.00" and 20 on each of its three rows.
        const int divisor = format == 11 ? 5 : format == 12 ? 4 : 2;
        plan.field1 = QString::asprintf("%0.2f", A / divisor);
        const double a = AmountValue(plan.field1);
        const QString s = plan.field1;
        if (format == 9) {
            row(digit, {a, a, 0}, position, s, s, dash);
        } else if (format == 10) {
            // Format 10 stores two upper-only rows, with flags 0 and 1, whatever position was
            // given.
            row(digit, {a, 0, 0}, 0, s, dash, dash);
            row(digit, {a, 0, 0}, 1, s, dash, dash);
        } else if (format == 11) {
            row(digit, {a, a, 0}, 0, s, s, dash);
            row(digit, {a, 0, 0}, 1, s, dash, dash);
            row(digit.right(2), {a, a, 0}, 0, s, s, dash);
        } else if (format == 12) {
            row(digit, {a, a, 0}, 0, s, s, dash);
            row(digit, {a, 0, 0}, 1, s, dash, dash);
            row(digit, {a, 0, 0}, 2, s, dash, dash);
        } else {
            row(digit, {0, 0, a}, 0, dash, dash, s);
            row(digit, {0, 0, a}, 1, dash, dash, s);
        }
        break;
    }
    case 14:
        row(digit, {0, A, B}, position, dash, f1, f2);
        break;
    default:
        row(digit, {A, 0, 0}, position, f1, dash, dash);
        break;
    }
    return plan;
}

const NumLimitEntry* DecidingLimit(const std::vector<NumLimitEntry>& limits, const QString& digit, bool withTod)
{
    const QString key = BetBook::TodKey(digit);
    for (const NumLimitEntry& e : limits) {
        // An entry without a number ends the table; a matching entry of another type is passed
        // over.
        if (e.digit.isEmpty())
            break;
        const bool match = e.digit == digit || (withTod && BetBook::TodKey(e.digit) == key);
        if (match && (e.ltyp == 0 || e.ltyp == 1))
            return &e;
    }
    return nullptr;
}

QStringList NineteenSet(QChar d)
{
    QStringList out;
    // For '5': "50", "05", "51", "15" and so on, with "55" once, 19 numbers in all.
    for (int i = 0; i <= 9; ++i) {
        const QChar c = QChar(u'0' + i);
        if (c == d) {
            out << QString(d) + d;
        } else {
            out << QString(d) + c << QString(c) + d;
        }
    }
    return out;
}

QStringList SixArrangements(const QString& s)
{
    static const int order[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    QStringList out;
    for (const auto& o : order)
        out << QString(s[o[0]]) + s[o[1]] + s[o[2]];
    return out;
}

QStringList DistinctPermutations(const QString& n)
{
    QString copy = n;
    // With one double, the copy's first character is taken as the pair digit and its second as the
    // single one. Any count other than 0 or 1 returns the number alone.
    const int doubles = CDigit().AnalyseDoubles(copy);
    if (doubles == 0)
        return SixArrangements(n);
    if (doubles == 1) {
        const QChar d = copy[0], s = copy[1];
        return {QString(d) + d + s, QString(d) + s + d, QString(s) + d + d};
    }
    return {n};
}

QStringList ThreeOfFive(const QString& n)
{
    QStringList out;
    const int len = n.size();
    // Gives L(L-1)(L-2) strings: 6 for three digits, 60 for five, none below three.
    for (int i = 0; i < len; ++i)
        for (int j = 0; j < len; ++j)
            for (int k = 0; k < len; ++k)
                if (i != j && j != k && i != k)
                    out << QString(n[i]) + n[j] + n[k];
    return out;
}

namespace {
void AddUnique(QStringList& list, const QString& s)
{
    if (!list.contains(s))
        list << s;
}
}  // namespace

QStringList NumLimitPermutations(const QString& n)
{
    QStringList out;
    // One digit gives NineteenSet's 19 numbers in the same order. Two digits give the number and
    // its reverse, only once for "33". More digits give the distinct ThreeOfFive strings, 3 for
    // "112".
    if (n.size() == 1) {
        for (int i = 0; i <= 9; ++i) {
            AddUnique(out, QString(n[0]) + QChar(u'0' + i));
            AddUnique(out, QString(QChar(u'0' + i)) + n[0]);
        }
    } else if (n.size() == 2) {
        AddUnique(out, n);
        AddUnique(out, QString(n[1]) + n[0]);
    } else {
        for (const QString& s : ThreeOfFive(n))
            AddUnique(out, s);
    }
    return out;
}

QStringList SpreadNumbers(const QString& t)
{
    QStringList bases;
    // One digit spreads over the bases "00t" to "99t", two digits over "0t" to "9t". Every result
    // is a distinct three-digit arrangement; an empty text gives none.
    if (t.size() == 1)
        for (int j = 0; j < 100; ++j)
            bases << QString::asprintf("%02d", j) + t;
    else if (t.size() == 2)
        for (int j = 0; j < 10; ++j)
            bases << QString::number(j) + t;
    else if (!t.isEmpty())
        bases << t;
    QStringList out;
    for (const QString& base : bases)
        for (const QString& s : ThreeOfFive(base))
            AddUnique(out, s);
    return out;
}
