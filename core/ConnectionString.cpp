/*
 * Parses connection strings into a key map plus the position of each value, and quotes values so
 * they can be written back. The constructor walks the text once, part by part: a key runs up to
 * '=', and its value is either quoted or runs to the next ';'. Value, ValueSpan and Has normalise
 * the key exactly as the parser does, so "data   SOURCE" finds "Data Source".
 */
#include "core/ConnectionString.h"

namespace {
QString NormalKey(const QString& key)
{
    // Inner runs of blanks become one space, outer blanks go, and letters go lower case.
    return key.simplified().toLower();
}
}  // namespace

ConnectionFields::ConnectionFields(const QString& text)
{
    const int n = text.size();
    int i = 0;
    while (i < n) {
        // key up to '='
        int eq = text.indexOf(QLatin1Char('='), i);
        int semi = text.indexOf(QLatin1Char(';'), i);
        // A ';' before the next '=' means this part has no value and is skipped; e.g. in
        // "junk;Provider=x" the "junk" part is dropped.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // a part without '=' carries no value
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        const QString key = NormalKey(text.mid(i, eq - i));
        i = eq + 1;
        while (i < n && text.at(i).isSpace())
            ++i;
        QString value;
        Span span;
        // E.g. Password="a;""b" yields a;"b, with a span over the raw text between the quotes,
        // doubled quote included. A quote never closed runs the value to the end of the text.
        if (i < n && (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\''))) {
            // a quoted value; the quote doubled stands for itself
            const QChar quote = text.at(i++);
            span.start = i;
            span.end = n;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    span.end = i;
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            // Anything after the closing quote, up to the next ';', is ignored.
            int end = text.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? n : end + 1;
        } else {
            int end = text.indexOf(QLatin1Char(';'), i);
            if (end < 0)
                end = n;
            span.start = i;
            span.end = end;
            // Leading blanks were skipped above, and trailing ones are cut here, so both the value
            // and its span exclude them.
            while (span.end > span.start && text.at(span.end - 1).isSpace())
                --span.end;
            value = text.mid(span.start, span.end - span.start);
            i = end + 1;
        }
        // A key given twice: the last one counts, as for the engine.
        if (!key.isEmpty()) {
            m_values.insert(key, value);
            m_spans.insert(key, span);
        }
    }
}

QString ConnectionFields::Value(const QString& key) const
{
    return m_values.value(NormalKey(key));
}

ConnectionFields::Span ConnectionFields::ValueSpan(const QString& key) const
{
    return m_spans.value(NormalKey(key));
}

bool ConnectionFields::Has(const QString& key) const
{
    return m_values.contains(NormalKey(key));
}

QString ConnectionValue(const QString& value)
{
    // E.g. abc stays as it is, while a;b becomes "a;b" and say "x" becomes "say ""x""". A single
    // quote or an outer blank also forces quoting.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\''))
        && (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace())))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString OdbcValue(const QString& value)
{
    // The ODBC form: e.g. p}w becomes {p}}w}, and a value with leading or trailing blanks is
    // wrapped in braces too.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}'))
        && value.trimmed() == value)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + quoted + QLatin1Char('}');
}
