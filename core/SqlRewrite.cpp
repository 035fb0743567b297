/*
 * Rewrites SQL by token positions rather than text search: Lex splits a statement into words,
 * quoted names, strings, numbers and single punctuation characters, dropping blanks and comments.
 * Each token keeps its start and length in the original text, and the public functions walk the
 * tokens, tracking parenthesis depth, then edit or cut the original string at those offsets, so
 * text inside literals and quoted names is left as written.
 */
#include "core/SqlRewrite.h"

#include <QRegularExpression>
#include <initializer_list>
#include <vector>

namespace SqlRewrite {
namespace {

enum class Tok { Word, QuotedName, String, Number, Punct };

// begin and length index the original string so edits land on the exact text; upper stays empty
// for strings, quoted names and numbers.
struct Token {
    Tok kind;
    int begin;
    int length;
    QString upper;  // words upper-cased, punctuation as is
};

bool IsWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Significant tokens only: blanks and comments are dropped.
std::vector<Token> Lex(const QString& s)
{
    std::vector<Token> out;
    const int n = s.size();
    int i = 0;
    // Returns the index after the closing character, or n when it never closes. Example: in
    // 'it''s' the doubled quote is skipped; ']' is never doubled, so [a]]b] closes at its first
    // ']'.
    auto closeAt = [&](int from, QChar close) {
        // position after the closing character; a doubled close stands for itself
        int j = from;
        while (j < n) {
            if (s.at(j) == close) {
                if (j + 1 < n && s.at(j + 1) == close && close != QLatin1Char(']')) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            const int end = closeAt(i + 1, c);
            out.push_back({Tok::String, i, end - i, {}});
            i = end;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const int end = closeAt(i + 1, c == QLatin1Char('[') ? QLatin1Char(']') : c);
            out.push_back({Tok::QuotedName, i, end - i, {}});
            i = end;
        } else if (IsWordStart(c)) {
            int j = i + 1;
            while (j < n && IsWordChar(s.at(j)))
                ++j;
            out.push_back({Tok::Word, i, j - i, s.mid(i, j - i).toUpper()});
            i = j;
        } else if (c.isDigit()) {
            int j = i + 1;
            // After the first digit, letters and dots are taken too, so 1.5e3 or 12abc is one
            // token.
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('.')))
                ++j;
            out.push_back({Tok::Number, i, j - i, {}});
            i = j;
        } else {
            out.push_back({Tok::Punct, i, 1, QString(c)});
            ++i;
        }
    }
    return out;
}

bool IsWord(const Token& t, const char* word)
{
    return t.kind == Tok::Word && t.upper == QLatin1String(word);
}

bool IsPunct(const Token& t, char c)
{
    return t.kind == Tok::Punct && t.upper.at(0) == QLatin1Char(c);
}

bool IsAnyWord(const Token& t, std::initializer_list<const char*> words)
{
    if (t.kind != Tok::Word)
        return false;
    for (const char* w : words)
        if (t.upper == QLatin1String(w))
            return true;
    return false;
}

// Keywords that end the table list of a FROM clause at its own depth.
bool EndsFromList(const Token& t)
{
    return IsAnyWord(t, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT", "ON", "USING", "WINDOW",
                         "SET", "VALUES", "SELECT", "LIMIT", "ROWS", "PLAN"});
}

bool IsJoinWord(const Token& t)
{
    return IsAnyWord(t, {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL"});
}

}  // namespace

QString QuoteLimitTable(const QString& sql)
{
    // A cheap text check skips lexing for statements that cannot hold the word.
    if (!sql.contains(QLatin1String("limit"), Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> toks = Lex(sql);
    std::vector<int> quoteAt;     // token indexes to quote
    std::vector<int> fromDepths;  // paren depths of the FROM lists open now
    int depth = 0;
    for (size_t k = 0; k < toks.size(); ++k) {
        const Token& t = toks[k];
        if (IsPunct(t, '(')) {
            ++depth;
            continue;
        }
        if (IsPunct(t, ')')) {
            --depth;
            while (!fromDepths.empty() && fromDepths.back() > depth)
                fromDepths.pop_back();
            continue;
        }
        // A comma counts as a table separator only at the depth of the innermost open FROM list.
        const bool inFromList = !fromDepths.empty() && fromDepths.back() == depth;
        if (IsWord(t, "LIMIT")) {
            bool table = false;
            if (k > 0) {
                const Token& p = toks[k - 1];
                // Example: in 'select x from t limit 5' the word before LIMIT is t, so LIMIT stays
                // a clause; in 'select * from a, limit' the comma inside the FROM list makes it a
                // table.
                table = IsWord(p, "FROM") || IsWord(p, "INTO") || IsWord(p, "UPDATE") || IsWord(p, "JOIN")
                        || IsWord(p, "TABLE") || (IsPunct(p, ',') && inFromList);
            }
            if (k + 1 < toks.size() && IsPunct(toks[k + 1], '.'))
                table = true;
            if (table) {
                quoteAt.push_back(int(k));
                // Skips the step below, where LIMIT as one of EndsFromList's words would otherwise
                // close the FROM list the table belongs to.
                continue;
            }
        }
        if (IsWord(t, "FROM")) {
            fromDepths.push_back(depth);
        } else if (inFromList && EndsFromList(t)) {
            fromDepths.pop_back();
        }
    }
    if (quoteAt.empty())
        return sql;
    QString out = sql;
    // Inserted from the last token back, and inside a token end before start, so the offsets of
    // every earlier token still point at the right character.
    for (auto it = quoteAt.rbegin(); it != quoteAt.rend(); ++it) {
        const Token& t = toks[size_t(*it)];
        out.insert(t.begin + t.length, QLatin1Char('"'));
        out.insert(t.begin, QLatin1Char('"'));
    }
    return out;
}

QString BuiltinLength(const QString& sql)
{
    if (!sql.contains(QLatin1String("len"), Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> toks = Lex(sql);
    QString out = sql;
    // Walked from the end so replacing LEN with the longer CHAR_LENGTH never shifts the offsets of
    // tokens still to be visited; a qualified a.len( is skipped, and a quoted name never lexes as
    // a word.
    for (size_t k = toks.size(); k-- > 0;) {
        if (IsWord(toks[k], "LEN") && k + 1 < toks.size() && IsPunct(toks[k + 1], '(')
            && !(k > 0 && IsPunct(toks[k - 1], '.')))
            out.replace(toks[k].begin, toks[k].length, QStringLiteral("CHAR_LENGTH"));
    }
    return out;
}

bool ParseExecuteProcedure(const QString& sql, QString* name, QStringList* args)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*execute\\s+procedure\\s+([A-Za-z_][A-Za-z0-9_$]*)(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return false;
    QString rest = m.captured(2).trimmed();
    while (rest.endsWith(QLatin1Char(';')))
        rest.chop(1);
    rest = rest.trimmed();

    // Split at commas outside literals and parentheses.
    QStringList parts;
    const std::vector<Token> toks = Lex(rest);
    int depth = 0;
    int start = 0;
    // Wrapped only when the first '(' closes at the last token. Example: '(1, 2)' is unwrapped;
    // '(1) + (2)' returns to depth 0 before the end, so it stays whole.
    bool wrapped = !toks.empty() && IsPunct(toks.front(), '(') && IsPunct(toks.back(), ')');
    for (size_t k = 0; k < toks.size(); ++k) {
        const Token& t = toks[k];
        if (IsPunct(t, '(')) {
            ++depth;
        } else if (IsPunct(t, ')')) {
            --depth;
            // the outer pair closes before the end: not a wrapping pair
            if (depth == 0 && k + 1 < toks.size())
                wrapped = false;
        }
    }
    if (wrapped)
        rest = rest.mid(1, rest.size() - 2);
    depth = 0;
    // Lexed again because the first pass's offsets no longer match once the outer pair is cut off.
    for (const Token& t : Lex(rest)) {
        if (IsPunct(t, '('))
            ++depth;
        else if (IsPunct(t, ')'))
            --depth;
        else if (IsPunct(t, ',') && depth == 0) {
            parts << rest.mid(start, t.begin - start).trimmed();
            start = t.begin + 1;
        }
    }
    const QString last = rest.mid(start).trimmed();
    // No arguments give an empty list, yet an empty last argument is kept once a comma was seen:
    // '1,' gives '1' and ''.
    if (!last.isEmpty() || !parts.isEmpty())
        parts << last;
    *name = m.captured(1);
    *args = parts;
    return true;
}

QString SingleTableOf(const QString& sql)
{
    const std::vector<Token> toks = Lex(sql);
    if (toks.empty() || !IsWord(toks.front(), "SELECT"))
        return {};
    int depth = 0;
    size_t k = 0;
    for (; k < toks.size(); ++k) {
        if (IsPunct(toks[k], '('))
            ++depth;
        else if (IsPunct(toks[k], ')'))
            --depth;
        else if (depth == 0 && IsWord(toks[k], "FROM"))
            break;
    }
    // With no top-level FROM, k is at the end; a FROM as last token has nothing after it; both
    // give an empty name.
    if (k + 1 >= toks.size())
        return {};
    const Token& table = toks[k + 1];
    QString name;
    if (table.kind == Tok::Word)
        name = sql.mid(table.begin, table.length);
    else if (table.kind == Tok::QuotedName)
        name = sql.mid(table.begin + 1, table.length - 2);
    else
        return {};
    // A selectable procedure "from name(...)" is no table to delete from.
    size_t j = k + 2;
    if (j < toks.size() && IsPunct(toks[j], '('))
        return {};
    // optional alias
    if (j < toks.size() && (toks[j].kind == Tok::Word || toks[j].kind == Tok::QuotedName) && !EndsFromList(toks[j])
        && !IsJoinWord(toks[j]) && !IsWord(toks[j], "FOR")) {
        if (IsWord(toks[j], "AS"))
            ++j;
        ++j;
    }
    if (j < toks.size()) {
        const Token& t = toks[j];
        if (IsPunct(t, ',') || IsJoinWord(t))
            return {};
    }
    return name;
}

}  // namespace SqlRewrite
