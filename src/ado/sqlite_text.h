#pragma once

struct sqlite3;

// Spanish text on the embedded engine. Internal to src/ado/.
//
// SQLite's NOCASE collation, upper(), lower() and LIKE fold only ASCII letters, so "ÑANDÚ" and
// "ñandú" would differ where SQL Server's usual (case-insensitive, accent-sensitive) collations
// find them equal. These replacements fold case with Qt's Unicode tables and keep accents
// significant: "camión" equals "CAMIÓN", not "camion".
//
// Indexes keep the order of the collation they were built with. For text that is ASCII the two
// NOCASE orders agree; an index on a NOCASE column holding other letters, written by another
// SQLite tool, is put in this order by running REINDEX NOCASE once through Rubro.
namespace ado::sqlite {

// Registers the NOCASE collation and the upper, lower and like functions on a connection.
void registerTextFunctions(sqlite3* db);

}  // namespace ado::sqlite
