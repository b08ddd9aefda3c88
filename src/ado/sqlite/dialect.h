#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

// The SQL Server dialect as the embedded SQLite provider runs it. Internal to src/ado/.
namespace ado::sqlite {

// A token of an SQL text; whitespace and comments are not tokens.
struct Token {
    enum Kind { Word, QuotedName, String, Number, Symbol };
    Kind kind;
    qsizetype start;
    qsizetype end;  // one past the last character
};

// Splits an SQL text into tokens: words, "quoted", [bracketed] and `backquoted` names,
// 'string' literals (with '' inside), numbers and single-character symbols.
QList<Token> lex(const QString& sql);

// The tokens of a text with the questions a rewrite asks of them; positions outside the list
// answer false. The text must outlive the object.
class Tokens {
public:
    explicit Tokens(const QString& sql);
    qsizetype size() const { return t_.size(); }
    const Token& operator[](qsizetype i) const { return t_[i]; }
    QStringView text(qsizetype i) const { return QStringView(sql_).mid(t_[i].start, t_[i].end - t_[i].start); }
    bool isWord(qsizetype i, QStringView w) const {
        return i >= 0 && i < t_.size() && t_[i].kind == Token::Word && text(i).compare(w, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(qsizetype i, QChar c) const {
        return i >= 0 && i < t_.size() && t_[i].kind == Token::Symbol && sql_[t_[i].start] == c;
    }
    // A plain or quoted name equal to w, ignoring case ("dbo", [dbo], "dbo").
    bool isName(qsizetype i, QStringView w) const;
    bool isName(qsizetype i) const {
        return i >= 0 && i < t_.size() && (t_[i].kind == Token::Word || t_[i].kind == Token::QuotedName);
    }
    // A whole number; -1 otherwise.
    qlonglong number(qsizetype i) const;
    // Only blanks between tokens i and i + 1.
    bool adjacentOrBlank(qsizetype i) const;

private:
    const QString& sql_;
    QList<Token> t_;
};

// A replacement of `length` characters at `start`; applyEdits makes them all, from the end.
struct Edit {
    qsizetype start;
    qsizetype length;
    QString text;
};
QString applyEdits(const QString& sql, std::vector<Edit> edits);

// Rewrites the SQL Server constructs the library writes into SQLite's:
//  - SELECT [DISTINCT|ALL] TOP n ... (any letter case, also in subqueries) becomes a LIMIT n at the
//    end of that SELECT (before the closing parenthesis of a subquery, before ';' or at the end);
//    TOP n PERCENT / WITH TIES and TOP in the second part of a UNION are left alone (and then fail);
//  - ISNULL(a, b) becomes IFNULL(a, b) (SQLite reads ISNULL as the postfix operator "x ISNULL");
//  - the owner prefix dbo. (and catalog.dbo.) is dropped: SQLite has no owners;
//  - N'text' becomes 'text'; BEGIN/COMMIT/ROLLBACK TRAN become ... TRANSACTION;
//  - SET NOCOUNT ON|OFF is dropped (SQLite never sends row counts as messages).
// String literals, quoted names and comments are never changed.
QString toSqliteDialect(const QString& tsql);

// Whether a SELECT reads one table plainly enough for its rows to be written back by key.
struct SelectShape {
    bool simple = false;
    QString reason;          // why not, in Spanish ("combina varias tablas", ...)
    qsizetype insertAt = 0;  // where extra key columns go: right after SELECT [ALL]
};
SelectShape analyzeSelect(const QString& sql);

}  // namespace ado::sqlite
