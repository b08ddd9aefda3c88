#pragma once
#include "ado/cells.h"
#include "ado/types.h"
#include "vb/variant.h"

#include <QString>
#include <sqlite3.h>

// How the embedded provider reads SQLite values as the classic data types. Internal to src/ado/.
namespace ado::sqlite {

// How a column's stored values become Variants, decided once per column from its declared type.
enum class ValueKind {
    Plain,     // by storage class: INTEGER → Integer (Double beyond 32 bits), REAL → Double, TEXT → text
    Date,      // DATE, DATETIME, ...: text that reads as an ISO date becomes a Date
    Currency,  // MONEY, SMALLMONEY, CURRENCY, DECIMAL/NUMERIC with at most 4 decimals
    Boolean,   // BIT, BOOLEAN
};

struct DeclaredType {
    DataType type = adVarWChar;
    int32_t definedSize = 0;
    ValueKind kind = ValueKind::Plain;
    int precision = -1;  // -1: not a number with a precision
    int scale = -1;
    bool known = false;  // false: no declared type (an expression); the values decide
    bool isText() const;
};

// The classic data type of an SQLite declared type ("VARCHAR(20)", "INTEGER", "NVARCHAR(MAX)"...).
DeclaredType mapDeclaredType(const QString& declared);

// "2024-03-01", "2024-03-01 10:20", "2024-03-01 10:20:30", "2024-03-01T10:20:30.250"; invalid otherwise.
QDateTime parseIsoDate(QStringView text);

// A Date as SQLite stores it: "yyyy-MM-dd" for a midnight in a DATE column, else with the time.
QString dateText(const QDateTime& d, bool dateOnly);

// The current cell of a statement as a Variant of the column's kind. BLOBs read as upper-case hex text.
// With `reuse`, a plain text is decoded into that string's memory when nothing else holds it
// (the value read from the row before has been let go of) and the Variant shares it: a cursor
// that reads row after row then allocates no memory per text.
vb::Variant readValue(sqlite3_stmt* st, int column, ValueKind kind, QString* reuse = nullptr);

// The same value appended to a store; plain numbers and texts go in without a Variant.
void appendValue(Cells& cells, sqlite3_stmt* st, int column, ValueKind kind);

// Binds a Variant: Empty and Null as NULL, Date as ISO text, Boolean as 1/0, Currency as REAL.
int bindValue(sqlite3_stmt* st, int index, const vb::Variant& v, bool dateOnly = false);

}  // namespace ado::sqlite
