/*
 * Builds the SQL and display text that differs between database kinds: date literals, locking and
 * multi-row statements, and money and Buddhist-era dates. Date text is also parsed back. The kind
 * comes from DbKindFromConnection or arrives as an int, and every switch sends a kind it does not
 * know to the file-database form. Each literal FormatDateLiteral writes is one of the forms
 * DateFromLiteral accepts, so a date can go out as SQL and come back unchanged. Both money
 * formatters share one conversion to whole satang and one text builder, and differ only in whether
 * satang are cut or rounded.
 */
#include "core/Dialect.h"

#include <QStringList>

#include <QRegularExpression>
#include <QtGlobal>
#include <cmath>
#include <limits>

DatabaseKind DbKindFromConnection(const QString& connection)
{
    // Matching is on the lowered text, so a provider name matches in any case. The checks run in
    // this order, so a string naming two providers gets the first one that matches.
    const QString lower = connection.toLower();
    if (lower.contains(QLatin1String("sqloledb")))
        return DbSqlServer;
    if (lower.contains(QLatin1String("msdaora")))
        return DbOracle;
    if (lower.contains(QLatin1String("sibprovider.2")))
        return DbFirebird;
    return DbAccess;
}

QString FormatDateLiteral(const QDate& date, int kind)
{
    // Every field is zero-padded, so 2005-01-16 gives "2005", "01" and "16". SQL Server then gets
    // Convert(datetime,'01/16/2005',101) and Oracle gets TO_DATE('2005-01-16','YYYY-MM-DD').
    const QString y = QString::asprintf("%04d", date.year());
    const QString m = QString::asprintf("%02d", date.month());
    const QString d = QString::asprintf("%02d", date.day());
    switch (kind) {
    case DbSqlServer:
        return QStringLiteral("Convert(datetime,'%1/%2/%3',101)").arg(m, d, y);
    case DbOracle:
        return QStringLiteral("TO_DATE('%1-%2-%3','YYYY-MM-DD')").arg(y, m, d);
    case DbFirebird:
        return QStringLiteral("'%1-%2-%3'").arg(y, m, d);
    default:
        return QStringLiteral("DateSerial(%1,%2,%3)").arg(y, m, d);
    }
}

QDate DateFromLiteral(const QString& literal)
{
    // Each kind's form with its numbers as the only free parts; the SQL
    // Server form writes the month first.
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral("^DateSerial\\((\\d{4}),(\\d\\d),(\\d\\d)\\)$")),
        QRegularExpression(QStringLiteral("^'(\\d{4})-(\\d\\d)-(\\d\\d)'$")),
        QRegularExpression(QStringLiteral("^TO_DATE\\('(\\d{4})-(\\d\\d)-(\\d\\d)','YYYY-MM-DD'\\)$")),
        QRegularExpression(QStringLiteral("^Convert\\(datetime,'(\\d\\d)/(\\d\\d)/(\\d{4})',101\\)$")),
    };
    // Surrounding whitespace is dropped first. The forms are anchored, so any other text around a
    // literal fails every form and gives the invalid date. Digits that match but name no real
    // date, such as month 13, also give an invalid QDate.
    const QString text = literal.trimmed();
    for (const QRegularExpression& re : forms) {
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch())
            continue;
        // The SQL Server form is told apart by its place in the array, because its groups come as
        // month, day, year.
        if (&re == &forms[3])
            return QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

namespace {
QDate ParseIsoDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}
}  // namespace

QDateTime DateTimeFromText(const QString& text)
{
    const QString t = text.trimmed();
    // Bare "YYYY-MM-DD" is tried first and becomes that day at midnight.
    const QDate date = ParseIsoDate(t);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    // Otherwise a space or 'T' at position 10 separates the date from the time. The time is tried
    // with seconds, then with milliseconds, then with minutes only, so "2005-01-16 08:30" passes
    // on the third form. An invalid date part fails every attempt.
    if (t.size() > 10 && (t.at(10) == QLatin1Char(' ') || t.at(10) == QLatin1Char('T'))) {
        const QDate d = ParseIsoDate(t.left(10));
        for (const char* form : {"HH:mm:ss", "HH:mm:ss.zzz", "HH:mm"}) {
            const QTime time = QTime::fromString(t.mid(11), QLatin1String(form));
            if (d.isValid() && time.isValid())
                return QDateTime(d, time);
        }
    }
    return {};
}

namespace {
// Whole satang of an amount scaled by 100, taken by `whole` (a cut or a
// rounding); 64-bit, held at its ends.
template <typename Whole>
qint64 Satang(double amount, Whole whole)
{
    const double scaled = amount * 100;
    // NaN, which no comparison below would catch, counts as zero satang.
    if (std::isnan(scaled))
        return 0;
    // 9.2e18 lies just below 2^63, so any scaled value under it still fits qint64 after a cut or a
    // rounding. Beyond it the result is held at the largest qint64, and on the negative side at
    // its negation.
    if (scaled >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (scaled <= -9.2e18)
        return std::numeric_limits<qint64>::min() + 1;
    return qint64(whole(scaled));
}

QString MoneyText(qint64 cents)
{
    // Both division and remainder truncate toward zero, so -123456 gives whole -1234 and rest -56.
    // The sign is written once in front and both parts are printed without theirs, giving
    // "-1,234.56". An amount of -5 gives "-0.05".
    const qint64 whole = cents / 100;
    const qint64 rest = cents % 100;
    const QString fraction = rest != 0 ? QString::asprintf(".%02lld", (long long)std::llabs(rest)) : QString();
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();

    const QString digits = QString::number(whole < 0 ? -whole : whole);
    QString grouped;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A comma goes before each digit that has a multiple of three digits after it. For "1234",
        // n is 4 and i=1 leaves 3 digits, so the text becomes "1,234".
        if (i > 0 && (n - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits.at(i);
    }
    return sign + grouped + fraction;
}
}  // namespace

QString FormatMoney(double amount)
{
    // Whole satang, truncated toward zero: 0.29 gives 28 satang, as the
    // bookmaker's figures always have.
    return MoneyText(Satang(amount, [](double s) { return std::trunc(s); }));
}

QString FormatMoneyToSatang(double amount)
{
    // Rounding goes half away from zero, so 28.5 scaled satang become 29.
    return MoneyText(Satang(amount, [](double s) { return std::round(s); }));
}

QString FormatBuddhistDate(const QDate& date)
{
    // An invalid date gives empty text rather than a year shifted by 543.
    if (!date.isValid())
        return {};
    return QString::asprintf("%02d/%02d/%04d", date.day(), date.month(), date.year() + 543);
}

QString MultiRowInsert(const QString& head, const QString& values, int rows, int kind)
{
    // A SELECT without a table needs the server's one-row table on some kinds.
    const QString from = kind == DbFirebird ? QStringLiteral(" FROM RDB$DATABASE")
                         : kind == DbOracle ? QStringLiteral(" FROM DUAL")
                                            : QString();
    // Every row is the same SELECT of the values text. With rows 2 on Oracle the result is "<head>
    // SELECT <values> FROM DUAL UNION ALL SELECT <values> FROM DUAL". With rows of zero or less,
    // only the head and a space remain.
    const QString row = QStringLiteral("SELECT ") + values + from;
    QStringList selects;
    for (int i = 0; i < rows; ++i)
        selects << row;
    return head + QLatin1Char(' ') + selects.join(QStringLiteral(" UNION ALL "));
}

QString LockingSelect(const QString& columns, const QString& table, const QString& condition, int kind)
{
    // Each lock clause goes where its server takes it. SQL Server's table hint follows the table
    // name before WHERE, while Firebird's WITH LOCK and Oracle's FOR UPDATE follow the condition.
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(columns, table);
    switch (kind) {
    case DbFirebird:
        return select + QStringLiteral(" WHERE ") + condition + QStringLiteral(" WITH LOCK");
    case DbSqlServer:
        return select + QStringLiteral(" WITH (UPDLOCK, ROWLOCK) WHERE ") + condition;
    case DbOracle:
        return select + QStringLiteral(" WHERE ") + condition + QStringLiteral(" FOR UPDATE");
    default:
        return select + QStringLiteral(" WHERE ") + condition;
    }
}
