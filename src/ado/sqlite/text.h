#pragma once
#include <QString>

struct sqlite3;

// Spanish text on the embedded engine. Internal to src/ado/.
//
// SQLite's upper(), lower() and LIKE fold only ASCII letters, so "ÑANDÚ" and "ñandú" would differ
// where SQL Server's usual (case-insensitive, accent-sensitive) collations find them equal. The
// replacements here fold case with Qt's Unicode tables and keep accents significant: "camión"
// LIKE "CAMIÓN", not "camion".
//
// The file is the customer's: what its indexes, constraints and triggers were built with stays
// SQLite's own, or every other program would find them corrupt. So the built-in NOCASE collation
// is never replaced, and the three functions are replaced only on a connection whose schema uses
// none of them (in a table's CHECK, DEFAULT or generated column, an index or its WHERE, or a
// trigger). They are registered as non-deterministic: SQLite then refuses to build an index, a
// CHECK or a generated column on them, also when another program adds one to the schema while
// the connection is open, instead of writing one by a rule no other program follows.
namespace ado::sqlite {

// Whether one schema statement (the sql column of sqlite_master) calls upper() or lower() or
// uses LIKE; string literals, quoted names and comments do not count.
bool usesTextFunctions(const QString& schemaSql);

// Registers the Unicode-aware upper, lower and like on a connection whose schema does not use
// them; otherwise leaves SQLite's own. Returns whether they were registered.
bool registerTextFunctions(sqlite3* db);

}  // namespace ado::sqlite
