/*
 * Lexes SQL text into positioned tokens and rewrites it by collecting Edits, which applyEdits
 * makes from the end so that every position taken from the original text stays valid.
 * toSqliteDialect walks the tokens once and keeps a stack of scopes, opened by parentheses, to
 * know where each TOP's LIMIT must land. analyzeSelect walks them once at parenthesis depth zero
 * to decide whether a SELECT reads one table. Neither parses SQL: both match short token patterns,
 * and text inside strings, quoted names and comments never becomes a Word token.
 */
#include "ado/sqlite/dialect.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace ado::sqlite {

namespace {

// A word starts with a letter or '_' and may go on with digits and '$'. A leading digit is taken
// by the number rule before this one is tried.
bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

}  // namespace

QList<Token> lex(const QString& sql) {
    QList<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(u"*/"_s, i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        const qsizetype start = i;
        // A quote with no closing character runs to the end of the text, so everything after it
        // becomes one token.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (i + 1 < n && sql[i + 1] == close) {  // doubled: one character of the text
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.append({c == u'\'' ? Token::String : Token::QuotedName, start, i});
            continue;
        }
        // A number takes letters, digits, '.', '_' and a sign right after e or E. So "1e-5",
        // "0x1F" and ".5" are one token each, while "1-2" is three.
        if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            ++i;
            while (i < n) {
                const QChar d = sql[i];
                if (d.isLetterOrNumber() || d == u'.' || d == u'_') {
                    ++i;
                } else if ((d == u'+' || d == u'-') && (sql[i - 1] == u'e' || sql[i - 1] == u'E')) {
                    ++i;
                } else {
                    break;
                }
            }
            out.append({Token::Number, start, i});
            continue;
        }
        if (isWordStart(c)) {
            ++i;
            while (i < n && isWordChar(sql[i])) ++i;
            out.append({Token::Word, start, i});
            continue;
        }
        // Any other character is a one-character symbol, so "<=" gives two tokens.
        ++i;
        out.append({Token::Symbol, start, i});
    }
    return out;
}

// sql_ holds a reference to the caller's text, and every token position indexes into it.
Tokens::Tokens(const QString& sql) : sql_(sql), t_(lex(sql)) {}

bool Tokens::isName(qsizetype i, QStringView w) const {
    if (i < 0 || i >= t_.size()) return false;
    if (t_[i].kind == Token::Word) return text(i).compare(w, Qt::CaseInsensitive) == 0;
    // The first and last characters are dropped whatever they are, so [dbo], "dbo" and `dbo` all
    // match "dbo".
    if (t_[i].kind == Token::QuotedName && text(i).size() >= 2)
        return text(i).mid(1, text(i).size() - 2).compare(w, Qt::CaseInsensitive) == 0;
    return false;
}

qlonglong Tokens::number(qsizetype i) const {
    if (i < 0 || i >= t_.size() || t_[i].kind != Token::Number) return -1;
    bool ok = false;
    // toLongLong rejects "1.5" and "1e3", so these give -1 just as non-numbers do.
    const qlonglong n = text(i).toLongLong(&ok);
    return ok ? n : -1;
}

bool Tokens::adjacentOrBlank(qsizetype i) const {
    // There is no bounds check: both i and i + 1 must be token indexes.
    return QStringView(sql_).mid(t_[i].end, t_[i + 1].start - t_[i].end).trimmed().isEmpty();
}

QString applyEdits(const QString& sql, std::vector<Edit> edits) {
    // Later starts are applied first, so a replacement never shifts an edit still waiting.
    // stable_sort keeps the push order among equal starts, and each later edit lands in front of
    // the text of the earlier one: inserting "A" and then "B" at one place gives "BA".
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
    QString out = sql;
    for (const Edit& e : edits) out.replace(e.start, e.length, e.text);
    return out;
}

namespace {

// A SELECT's TOP waiting for the end of its scope (the statement or the enclosing parentheses).
struct Scope {
    QString limit;           // empty: no TOP in this scope
    qsizetype lastEnd = -1;  // end of the scope's last token so far
};

}  // namespace

// Each scope's lastEnd follows its last token, and closeScope inserts the pending LIMIT there. For
// "SELECT TOP 5 a FROM t", the TOP edit removes "TOP 5". The scope closes after t, giving "SELECT
// a FROM t LIMIT 5".
QString toSqliteDialect(const QString& tsql) {
    const Tokens t(tsql);
    std::vector<Edit> edits;
    std::vector<Scope> scopes(1);
    auto closeScope = [&](Scope& s) {
        if (!s.limit.isEmpty() && s.lastEnd >= 0) edits.push_back({s.lastEnd, 0, u" LIMIT "_s + s.limit});
        s = Scope{};
    };

    for (qsizetype i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        // The '(' is a token of the outer scope. Everything up to the matching ')' belongs to a
        // new scope.
        if (t.isSymbol(i, u'(')) {
            scopes.back().lastEnd = tok.end;
            scopes.emplace_back();
            continue;
        }
        if (t.isSymbol(i, u')')) {
            // A ')' with no '(' open is just a token of the statement's scope; the bottom scope is
            // never popped here.
            if (scopes.size() > 1) {
                closeScope(scopes.back());
                scopes.pop_back();
            }
            scopes.back().lastEnd = tok.end;
            continue;
        }
        // ';' closes every open scope, inner ones first, so each LIMIT goes right after the last
        // token before the ';'.
        if (t.isSymbol(i, u';')) {
            while (scopes.size() > 1) {
                closeScope(scopes.back());
                scopes.pop_back();
            }
            closeScope(scopes.back());
            continue;
        }
        scopes.back().lastEnd = tok.end;

        if (t.isWord(i, u"SELECT")) {
            qsizetype j = i + 1;
            if (t.isWord(j, u"DISTINCT") || t.isWord(j, u"ALL")) ++j;
            if (!t.isWord(j, u"TOP")) continue;
            qsizetype k = j + 1;
            QStringView count;
            if (k < t.size() && t[k].kind == Token::Number) {
                count = t.text(k);
            } else if (t.isSymbol(k, u'(') && k + 2 < t.size() && t[k + 1].kind == Token::Number &&
                       t.isSymbol(k + 2, u')')) {
                count = t.text(k + 1);
                k += 2;
            }
            bool integer =
                !count.isEmpty() && std::all_of(count.begin(), count.end(), [](QChar c) { return c.isDigit(); });
            // Only plain digits qualify: TOP 1.5, TOP (@n) and TOP 5 PERCENT leave the SELECT
            // untouched.
            if (!integer || t.isWord(k + 1, u"PERCENT") || t.isWord(k + 1, u"WITH")) continue;
            if (!scopes.back().limit.isEmpty()) continue;  // a second TOP in one scope (UNION): left as is
            scopes.back().limit = count.toString();
            edits.push_back({t[j].start, t[k].end - t[j].start, QString()});
            // Jumping to the count, or to its ')', keeps the parentheses of TOP (n) from opening a
            // scope.
            i = k;
            scopes.back().lastEnd = t[k].end;
            continue;
        }
        // SQL Server compares text without case; a trimmed column loses its NOCASE collation in
        // SQLite, so "LTRIM(RTRIM(col)) = 'x'" gets it back explicitly.
        if ((t.isWord(i, u"LTRIM") || t.isWord(i, u"RTRIM")) && t.isSymbol(i + 1, u'(')) {
            int depth = 0;
            qsizetype k = i + 1;
            // depth reaches 1 at the '(' after the name, so k stops at the parenthesis that closes
            // this call. In LTRIM(RTRIM(col)) = 'x', the collation goes after the outer ')'. The
            // inner RTRIM call is followed by ')', not '=', so it adds none. There is no continue
            // here, so the call's parentheses still open scopes.
            for (; k < t.size(); ++k) {
                if (t.isSymbol(k, u'('))
                    ++depth;
                else if (t.isSymbol(k, u')') && --depth == 0)
                    break;
            }
            if (k < t.size() && t.isSymbol(k + 1, u'=')) edits.push_back({t[k].end, 0, u" COLLATE NOCASE"_s});
        }
        if (t.isWord(i, u"ISNULL") && t.isSymbol(i + 1, u'(')) {
            edits.push_back({tok.start, tok.end - tok.start, u"IFNULL"_s});
            continue;
        }
        // dbo must touch its '.'. The removal runs up to the start of the name, so "dbo. t" loses
        // "dbo. ".
        if (t.isName(i, u"dbo") && t.isSymbol(i + 1, u'.') && t.isName(i + 2) && t[i + 1].start == tok.end) {
            qsizetype from = tok.start;
            // catalog.dbo.name: the catalog goes too (SQLite's own "catalog" is the one open file).
            if (t.isSymbol(i - 1, u'.') && t.isName(i - 2) && t[i - 1].end == tok.start)
                from = t[i - 2].start;
            else if (t.isSymbol(i - 1, u'.'))
                continue;
            edits.push_back({from, t[i + 2].start - from, QString()});
            continue;
        }
        // N must touch the string and only that one character is removed: N'x' gives 'x', while N
        // 'x' is left alone.
        if ((t.isWord(i, u"N")) && i + 1 < t.size() && t[i + 1].kind == Token::String && t[i + 1].start == tok.end) {
            edits.push_back({tok.start, 1, QString()});
            continue;
        }
        if (t.isWord(i, u"TRAN") &&
            (t.isWord(i - 1, u"BEGIN") || t.isWord(i - 1, u"COMMIT") || t.isWord(i - 1, u"ROLLBACK"))) {
            edits.push_back({tok.start, tok.end - tok.start, u"TRANSACTION"_s});
            continue;
        }
        if (t.isWord(i, u"SET") && t.isWord(i + 1, u"NOCOUNT") && (t.isWord(i + 2, u"ON") || t.isWord(i + 2, u"OFF"))) {
            edits.push_back({tok.start, t[i + 2].end - tok.start, QString()});
            i += 2;
            // With lastEnd at -1, a TOP still pending in this scope gets its LIMIT only if another
            // token of the scope follows.
            scopes.back().lastEnd = -1;
            continue;
        }
    }
    // The end of the text closes whatever ';' did not, including parentheses that were never
    // closed.
    while (!scopes.empty()) {
        closeScope(scopes.back());
        scopes.pop_back();
    }
    if (edits.empty()) return tsql;
    return applyEdits(tsql, std::move(edits));
}

// Only tokens at parenthesis depth zero count, so subqueries, function calls and parenthesised
// sources are not looked into.
SelectShape analyzeSelect(const QString& sql) {
    const Tokens t(sql);
    SelectShape shape;
    if (!t.isWord(0, u"SELECT")) {
        shape.reason = u"la instrucción no es una consulta SELECT simple"_s;
        return shape;
    }
    // insertAt is the end of SELECT, or of the ALL after it: for "SELECT ALL a FROM t" it is 10.
    shape.insertAt = t[0].end;
    if (t.isWord(1, u"DISTINCT")) {
        shape.reason = u"la consulta usa DISTINCT"_s;
        return shape;
    }
    if (t.isWord(1, u"ALL")) shape.insertAt = t[1].end;

    int depth = 0;
    bool inFrom = false, sawFrom = false;
    for (qsizetype i = 1; i < t.size(); ++i) {
        if (t.isSymbol(i, u'(')) {
            ++depth;
            continue;
        }
        if (t.isSymbol(i, u')')) {
            --depth;
            continue;
        }
        if (depth != 0) continue;
        // Only the first statement is judged.
        if (t.isSymbol(i, u';')) break;
        if (t.isWord(i, u"UNION") || t.isWord(i, u"INTERSECT") || t.isWord(i, u"EXCEPT")) {
            shape.reason = u"la consulta combina varias consultas ("_s + t.text(i).toString().toUpper() + u")"_s;
            return shape;
        }
        if (t.isWord(i, u"GROUP") || t.isWord(i, u"HAVING")) {
            shape.reason = u"la consulta agrupa filas (GROUP BY)"_s;
            return shape;
        }
        if (t.isWord(i, u"FROM")) {
            inFrom = sawFrom = true;
            continue;
        }
        // These clauses end the FROM list, so the comma in ORDER BY a, b does not count as a
        // second table.
        if (t.isWord(i, u"WHERE") || t.isWord(i, u"ORDER") || t.isWord(i, u"LIMIT") || t.isWord(i, u"WINDOW")) {
            inFrom = false;
            continue;
        }
        if (inFrom && (t.isSymbol(i, u',') || t.isWord(i, u"JOIN"))) {
            shape.reason = u"la consulta combina varias tablas"_s;
            return shape;
        }
    }
    // A SELECT without FROM, such as SELECT 1, reads no table.
    if (!sawFrom) {
        shape.reason = u"la consulta no lee ninguna tabla"_s;
        return shape;
    }
    shape.simple = true;
    return shape;
}

}  // namespace ado::sqlite
