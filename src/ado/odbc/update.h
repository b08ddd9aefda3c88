#pragma once
// Writing rows back, as pure code fed the columns' descriptions: which column of the table each
// result column is, which columns identify a row, and the UPDATE that changes one row.
#include "ado/odbc/params.h"
#include "ado/provider.h"

#include <QStringList>
#include <vector>

namespace ado::odbc {

// How names must be written for the server: its quote character (SQL_IDENTIFIER_QUOTE_CHAR), how
// it folds unquoted names (SQL_IDENTIFIER_CASE) and its own keywords (SQL_KEYWORDS).
struct NameRules {
    QString quote;
    SQLUSMALLINT identifierCase = SQL_IC_MIXED;
    QStringList keywords;
};

// A name as it goes into SQL: as it stands when the server reads it so (so Oracle folds it as it
// folds the statement's own names), quoted when it is a keyword, holds other characters, or has
// letters of the case the server does not keep. Names already quoted stay as written.
QString sqlName(const QString& name, const NameRules& rules);
bool isReservedWord(const QString& word);

// Each column's name in its table. The driver's base name is trusted when it also names the base
// table (drivers that do not know report the label: FreeTDS outside browse mode); otherwise the
// select list tells: a plain name, whatever its alias, or "*". Any other column (an expression,
// a list that cannot be read) is marked read-only. A name the list writes without quotes is the
// column the server folds it to (identifierCase, SQL_IDENTIFIER_CASE); a quoted one, exactly that.
void resolveBaseColumns(const QString& sql, QList<ColumnInfo>& columns, SQLUSMALLINT identifierCase = SQL_IC_MIXED);

// The columns that identify a row, as indexes into columns: a candidate key (the primary key, the
// best row identifier) when its every column is in the result and writable, else empty.
QList<qsizetype> keyOf(const QList<ColumnInfo>& columns, const QStringList& candidate);
// Without a key: every column that compares exactly (no long, binary or date columns).
QList<qsizetype> comparableColumns(const QList<ColumnInfo>& columns);

// The UPDATE of one row: SET the changed columns WHERE the key and the changed columns' original
// values (long columns and dates are not compared: not every server can, and a date read back may
// differ in its last digits). Throws the classic error when a changed column cannot be written.
struct UpdateStatement {
    QString sql;
    std::vector<Param> params;
};
UpdateStatement buildUpdate(const RowUpdate& row, const NameRules& rules);

}  // namespace ado::odbc
