// The schema rowsets of the embedded provider: tables and columns as SQL Server's catalogue
// would list them.
#include "ado/sqlite/provider.h"

using namespace Qt::StringLiterals;

namespace ado::sqlite {

RowSet SqliteProvider::schemaTables() {
    RowSet rs = schemaTablesLayout();
    // Arms the CommandTimeout for this call and first waits for any running stream.
    Armed armed(*this);
    Stmt st;
    // Names starting with sqlite_ are SYSTEM TABLE; the escape is needed because _ is a LIKE
    // wildcard. Sorting by kind lists system tables, then tables, then views.
    prepare(
        "SELECT name, CASE WHEN name LIKE 'sqlite\\_%' ESCAPE '\\' THEN 'SYSTEM TABLE' "
        "WHEN type = 'view' THEN 'VIEW' ELSE 'TABLE' END AS kind FROM sqlite_master "
        "WHERE type IN ('table', 'view') ORDER BY kind, name",
        st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Each row is nine cells: catalog, the fixed schema dbo, name, kind, then five nulls.
        rs.cells.push_back(catalogValue());
        rs.cells.push_back(schemaValue());
        rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
        rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))));
        for (int i = 0; i < 5; ++i) rs.cells.push_back(vb::Variant::null());
    }
    if (rc != SQLITE_DONE) throw engineError(rc, false);
    return rs;
}

RowSet SqliteProvider::schemaColumns(const QString& catalog, const QString&, const QString& table,
                                     const QString& column) {
    RowSet rs = schemaColumnsLayout();
    // A catalog that is given but does not match yields an empty rowset; the schema argument is
    // ignored.
    if (!catalog.isEmpty() && !catalogMatches(catalog)) return rs;  // schema: one owner, any name accepted

    Armed armed(*this);
    Stmt st;
    // An empty table or column name matches all; a given one matches regardless of case.
    prepare(
        "SELECT m.name, p.cid, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk "
        "FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
        "WHERE m.type IN ('table', 'view') AND (?1 = '' OR m.name = ?1 COLLATE NOCASE) "
        "AND (?2 = '' OR p.name = ?2 COLLATE NOCASE) ORDER BY m.name, p.cid",
        st);
    const QByteArray t = table.toUtf8(), c = column.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, c.constData(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
    int rc;
    // A negative precision or scale is reported as Null.
    auto nullable = [](int v) { return v < 0 ? vb::Variant::null() : vb::Variant(static_cast<int32_t>(v)); };
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const sqlite::DeclaredType type =
            sqlite::mapDeclaredType(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))));
        // A primary-key column counts as not nullable even without NOT NULL.
        const bool notNull = sqlite3_column_int(st, 4) != 0 || sqlite3_column_int(st, 6) != 0;
        const bool hasDefault = sqlite3_column_type(st, 5) != SQLITE_NULL;
        const bool isLong = type.definedSize >= 1073741823;
        // For example, a nullable variable-length text column under the long bound gives
        // 0x4|0x20|0x40 = 0x64, and an INTEGER NOT NULL gives 0x4|0x10 = 0x14.
        int32_t flags = 0x4 /*WRITE*/ | (notNull ? 0 : 0x20 | 0x40) | (isLong ? 0x80 : 0) |
                        (type.isText() && type.type != adChar && type.type != adWChar ? 0 : 0x10);
        rs.cells.push_back(catalogValue());
        rs.cells.push_back(schemaValue());
        rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
        rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)))));
        rs.cells.push_back(vb::Variant::null());
        rs.cells.push_back(vb::Variant::null());
        // cid is 0-based; the ordinal is 1-based.
        rs.cells.push_back(vb::Variant(sqlite3_column_int(st, 1) + 1));
        rs.cells.push_back(vb::Variant(hasDefault));
        rs.cells.push_back(hasDefault ? vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 5))))
                                      : vb::Variant::null());
        rs.cells.push_back(vb::Variant(flags));
        rs.cells.push_back(vb::Variant(!notNull));
        rs.cells.push_back(vb::Variant(static_cast<int32_t>(type.type)));
        rs.cells.push_back(vb::Variant::null());
        rs.cells.push_back(type.isText() ? vb::Variant(type.definedSize) : vb::Variant::null());
        // Octet length is two bytes per character: a definedSize of 50 gives 100, and a long
        // column is capped at 2147483647.
        rs.cells.push_back(type.isText()
                               ? vb::Variant(type.definedSize >= 1073741823 ? 2147483647 : type.definedSize * 2)
                               : vb::Variant::null());
        rs.cells.push_back(nullable(type.precision));
        rs.cells.push_back(nullable(type.scale));
        // Only Date-kind columns get a value here, 3; every other column gets Null.
        rs.cells.push_back(type.kind == ValueKind::Date ? vb::Variant(3) : vb::Variant::null());
        rs.cells.push_back(vb::Variant::null());
    }
    if (rc != SQLITE_DONE) throw engineError(rc, false);
    return rs;
}

}  // namespace ado::sqlite
