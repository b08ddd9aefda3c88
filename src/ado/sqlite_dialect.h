#pragma once
#include <QList>
#include <QString>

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
