#pragma once
// What the provider reads out of the SQL it is given, with a small scanner of words, quoted names,
// strings and single characters: the table a query reads and the items of its select list.
#include <QList>
#include <QString>

namespace ado::odbc {

// The single table a SELECT reads, as written in it ("dbo.MA_CUENTAS"); empty when the
// statement reads several tables, groups or is no plain SELECT.
QString singleTableOf(const QString& sql);

// The items of a SELECT's list, in order: "*" (or "t.*"), a plain column (its bare name, whatever
// alias it is given), or an expression (no column). Empty when the text is no SELECT ... FROM.
struct SelectItem {
    bool star = false;
    QString column;
    bool quoted = false;  // written between quotes: the name exactly, not folded as the server folds others
};
QList<SelectItem> selectItems(const QString& sql);

// The statements of a text, split at its top-level ";", each as written: its first word
// (upper-case), whether it changes rows (INSERT, UPDATE, DELETE, MERGE, also after WITH), and
// whether it is compound: a block (IF, BEGIN ... END, WHILE, EXEC) or a text where a second
// statement may follow without a ";" (T-SQL needs none), so that its own count cannot be told.
struct Statement {
    QString text;
    QString verb;
    bool changesRows = false;
    bool compound = false;
};
QList<Statement> splitStatements(const QString& sql);

}  // namespace ado::odbc
