/*
 * Scans SQL text just far enough to answer three questions without a parser: which single table a
 * SELECT reads, what its select list names, and where a batch splits into statements. tokenize
 * turns the text into words, quoted items and single characters, each tagged with its parenthesis
 * depth and start offset. The public functions test keywords only at depth 0, so subqueries and
 * function arguments don't mislead them. Comments and whitespace are dropped, and statement text
 * is cut from the original by token positions.
 */
#include "ado/odbc/sql.h"

using namespace Qt::StringLiterals;

namespace ado::odbc {

namespace {

// A tiny SQL scanner: words, quoted names and strings, and single characters.
struct Token {
    QString text;
    // Parenthesis nesting at the token; both parens of a pair carry the depth outside them, and
    // the tokens between carry one more.
    int depth = 0;
    // True for bare words and quoted names, false for string literals and punctuation.
    bool word = false;
    int pos = 0;  // where it starts in the text
};

QList<Token> tokenize(const QString& sql) {
    QList<Token> out;
    int depth = 0;
    int i = 0;
    const int n = static_cast<int>(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            // An unclosed block comment runs to the end of the text.
            const int end = static_cast<int>(sql.indexOf(u"*/"_s, i + 2));
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? u']' : c;
            int j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    // A doubled quote is an escaped quote inside the item, while "]]" is not
                    // treated that way, so "[a]]b]" ends at the first "]".
                    if (j + 1 < n && sql[j + 1] == close && close != u']') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated item leaves j at n, so the token takes the rest of the text.
            out.append({sql.mid(i, j + 1 - i), depth, c != u'\'', i});
            i = j + 1;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$') {
            // Digits count as word characters, so numbers, @variables and #temp names each come
            // out as one word token.
            int j = i;
            while (j < n &&
                   (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'#' || sql[j] == u'@' || sql[j] == u'$'))
                ++j;
            out.append({sql.mid(i, j - i), depth, true, i});
            i = j;
        } else {
            if (c == u')') --depth;
            out.append({QString(c), depth, false, i});
            if (c == u'(') ++depth;
            ++i;
        }
    }
    return out;
}

// Only word tokens match, so the string literal 'FROM' never does, and a quoted name keeps its
// quotes, so "FROM" in quotes doesn't match either.
bool is(const Token& t, const char16_t* word) {
    return t.word && t.text.compare(QString::fromUtf16(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Gives the name after the first top-level FROM, or empty when a DISTINCT, a comma, JOIN, APPLY,
// GROUP, HAVING or a set operation follows. For "SELECT a FROM dbo.t WHERE x IN (SELECT y FROM u)"
// it gives "dbo.t", because the inner FROM sits at depth 1.
QString singleTableOf(const QString& sql) {
    const QList<Token> t = tokenize(sql);
    if (t.isEmpty() || !is(t[0], u"SELECT")) return {};
    if (t.size() > 1 && is(t[1], u"DISTINCT")) return {};
    int from = -1;
    for (int i = 1; i < t.size(); ++i)
        if (t[i].depth == 0 && is(t[i], u"FROM")) {
            from = i;
            break;
        }
    // The name must start with a word, so "FROM (subquery)" gives empty.
    if (from < 0 || from + 1 >= t.size() || !t[from + 1].word) return {};
    // The name: word(.word)*
    QString table = t[from + 1].text;
    int i = from + 2;
    // Quoted parts keep their delimiters: FROM [dbo].[t] gives "[dbo].[t]".
    while (i + 1 < t.size() && t[i].text == u"."_s && t[i + 1].word) {
        table += u'.' + t[i + 1].text;
        i += 2;
    }
    for (; i < t.size(); ++i) {
        if (t[i].depth != 0) continue;
        if (t[i].text == u","_s || is(t[i], u"JOIN") || is(t[i], u"UNION") || is(t[i], u"GROUP") ||
            is(t[i], u"HAVING") || is(t[i], u"INTERSECT") || is(t[i], u"EXCEPT") || is(t[i], u"MINUS") ||
            is(t[i], u"APPLY"))
            return {};
        // Only the first statement is examined.
        if (t[i].text == u";"_s) break;
    }
    return table;
}

namespace {

// Strips one pair of enclosing brackets, double quotes or backquotes; doubled quotes inside are
// left as they are.
QString unquoted(const QString& name) {
    if (name.size() >= 2 &&
        ((name.front() == u'[' && name.back() == u']') || (name.front() == u'"' && name.back() == u'"') ||
         (name.front() == u'`' && name.back() == u'`')))
        return name.mid(1, name.size() - 2);
    return name;
}

// A token that names a column: a word that is no number, no literal and no value keyword.
bool isName(const Token& t) {
    // Keywords that stand for values, so an item such as CURRENT_TIMESTAMP is not taken for a
    // column.
    static const QStringList values{u"NULL"_s,
                                    u"TRUE"_s,
                                    u"FALSE"_s,
                                    u"DEFAULT"_s,
                                    u"CURRENT_DATE"_s,
                                    u"CURRENT_TIME"_s,
                                    u"CURRENT_TIMESTAMP"_s,
                                    u"CURRENT_USER"_s,
                                    u"SYSDATE"_s,
                                    u"USER"_s,
                                    u"ROWNUM"_s};
    if (!t.word || t.text.isEmpty() || t.text.front() == u'\'' || t.text.front().isDigit()) return false;
    return !values.contains(t.text, Qt::CaseInsensitive);
}

// One item of a select list: "*", "t.*", a (qualified) name with an optional alias, or an expression.
SelectItem item(const QList<Token>& t) {
    SelectItem out;
    if (t.isEmpty()) return out;
    // The star form is name "." pairs followed by the final "*": for "t.*", i reaches 2 = size-1,
    // so star is set. "COUNT(*)" ends in ")" and doesn't come here.
    if (t.last().text == u"*"_s) {
        qsizetype i = 0;
        while (i + 1 < t.size() && isName(t[i]) && t[i + 1].text == u"."_s) i += 2;
        out.star = i == t.size() - 1;
        return out;
    }
    qsizetype i = 0;
    QString name;
    if (!isName(t[0])) return out;
    name = t[0].text;
    i = 1;
    // Only the last part of a qualified name is kept, so "s.t.col" gives col.
    while (i + 1 < t.size() && t[i].text == u"."_s && isName(t[i + 1])) {
        name = t[i + 1].text;
        i += 2;
    }
    if (i < t.size() && is(t[i], u"AS")) ++i;
    if (i < t.size() && isName(t[i])) ++i;
    // The item is a column only when the name, an optional AS and one alias use up every token.
    // "t.price AS p" gives price, while "price * 2" stops at "*" and leaves column empty.
    if (i == t.size() && t.size() > 0) {
        out.column = unquoted(name);
        // Records whether delimiters were stripped from the name.
        out.quoted = out.column != name;
    }
    // A name followed by "(" is a function call: an expression.
    if (t.size() > 1 && t[1].text == u"("_s) {
        out.column.clear();
        out.quoted = false;
    }
    return out;
}

}  // namespace

// Splits the tokens between SELECT and the first top-level FROM at top-level commas, after
// skipping ALL, DISTINCT and a TOP clause. "SELECT TOP (5) a, b.c x, a+1 FROM t" gives a, c and
// one expression item.
QList<SelectItem> selectItems(const QString& sql) {
    const QList<Token> t = tokenize(sql);
    if (t.isEmpty() || !is(t[0], u"SELECT")) return {};
    qsizetype i = 1;
    for (;;) {
        if (i < t.size() && (is(t[i], u"ALL") || is(t[i], u"DISTINCT"))) {
            ++i;
        } else if (i < t.size() && is(t[i], u"TOP")) {
            ++i;
            if (i < t.size() && t[i].text == u"("_s) {
                while (i < t.size() && !(t[i].text == u")"_s && t[i].depth == 0)) ++i;
                ++i;
            } else {
                ++i;  // the number
            }
            if (i < t.size() && is(t[i], u"PERCENT")) ++i;
        } else {
            break;
        }
    }
    QList<SelectItem> items;
    QList<Token> current;
    for (; i < t.size(); ++i) {
        if (t[i].depth == 0 && is(t[i], u"FROM")) break;
        if (t[i].depth == 0 && t[i].text == u","_s) {
            items.append(item(current));
            current.clear();
        } else {
            current.append(t[i]);
        }
    }
    if (i >= t.size()) return {};  // no FROM: nothing to write back to
    // The last item has no comma after it.
    items.append(item(current));
    return items;
}

}  // namespace ado::odbc

namespace ado::odbc {

namespace {

bool isOneOf(const Token& t, std::initializer_list<const char16_t*> words) {
    for (const char16_t* w : words)
        if (is(t, w)) return true;
    return false;
}

}  // namespace

// Cuts the text at each top-level ";" while no CASE is open, and tags each piece with its verb,
// whether it changes rows, and whether it is compound. "UPDATE t SET a=1; SELECT 1" gives two
// pieces, and only the first changes rows.
QList<Statement> splitStatements(const QString& sql) {
    const QList<Token> t = tokenize(sql);
    QList<Statement> out;
    qsizetype first = 0;
    // Open CASEs at top level; an END with none open, as in BEGIN…END, leaves the count at zero.
    int cases = 0;
    auto close = [&](qsizetype end) {  // tokens [first, end)
        // Empty pieces, as between ";;" or after a trailing ";", are dropped.
        if (first >= end) return;
        const int from = t[first].pos;
        // A piece runs up to the start of the ";" token, or to the end of the text for the last
        // piece.
        const int to = end < t.size() ? t[end].pos : static_cast<int>(sql.size());
        Statement s;
        s.text = sql.mid(from, to - from).trimmed();
        s.verb = t[first].word ? t[first].text.toUpper() : t[first].text;
        static const std::initializer_list<const char16_t*> changing{u"INSERT", u"UPDATE", u"DELETE", u"MERGE"};
        // Words that would begin another statement: T-SQL needs no ";" between statements.
        static const std::initializer_list<const char16_t*> others{
            u"INSERT",   u"UPDATE", u"DELETE", u"MERGE",    u"DECLARE", u"IF",        u"BEGIN", u"COMMIT",
            u"ROLLBACK", u"SAVE",   u"PRINT",  u"EXEC",     u"EXECUTE", u"RETURN",    u"WHILE", u"GOTO",
            u"CREATE",   u"DROP",   u"ALTER",  u"TRUNCATE", u"USE",     u"RAISERROR", u"THROW"};
        // BEGIN TRAN, BEGIN TRANSACTION and BEGIN DISTRIBUTED are single statements, unlike a
        // BEGIN…END block.
        const bool transaction = (s.verb == u"BEGIN"_s && end - first > 1 &&
                                  isOneOf(t[first + 1], {u"TRAN", u"TRANSACTION", u"DISTRIBUTED"}));
        s.compound = !transaction && isOneOf(t[first], {u"IF", u"BEGIN", u"WHILE", u"EXEC", u"EXECUTE", u"GOTO",
                                                        u"RETURN", u"TRY", u"CATCH"});
        s.changesRows = isOneOf(t[first], changing);
        int sets = 0;
        QString own = s.verb;  // after WITH, the statement its common table expressions lead to
        // Scans the rest at top level, except in MERGE and in pieces already marked compound.
        for (qsizetype i = first + 1; i < end && !s.compound && s.verb != u"MERGE"_s; ++i) {
            if (t[i].depth != 0 || !t[i].word) continue;
            if (is(t[i], u"SET")) {
                // An UPDATE's own SET, or a statement SET of its own.
                if (own != u"UPDATE"_s || ++sets > 1) s.compound = own != u"SET"_s;
            } else if (isOneOf(t[i], changing) && own == u"WITH"_s) {
                // After WITH, the first changing verb is the statement the common table
                // expressions feed: "WITH c AS (...) DELETE FROM c" changes rows.
                s.changesRows = true;
                own = t[i].text.toUpper();
            } else if (isOneOf(t[i], others)) {
                // Any other statement word at top level marks the piece compound, such as an
                // INSERT after an UPDATE with no ";" between them.
                s.compound = true;
            }
        }
        out.append(s);
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].depth != 0) continue;
        if (is(t[i], u"CASE")) ++cases;
        if (is(t[i], u"END") && cases > 0) --cases;
        if (t[i].text == u";"_s && !t[i].word && cases == 0) {
            close(i);
            first = i + 1;
        }
    }
    // The text after the last ";" is the final piece.
    close(t.size());
    return out;
}

}  // namespace ado::odbc
