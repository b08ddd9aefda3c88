// Rows read whole by the embedded provider, with the keys an updatable recordset writes back by.
#include "ado/sqlite/provider.h"
#include "ado/sqlite/dialect.h"

using namespace Qt::StringLiterals;

namespace ado::sqlite {

// A result column as the statement describes it; its kind says how its values are read.
ColumnInfo describeColumn(sqlite3_stmt* st, int i, ValueKind* kind, bool* infer) {
    ColumnInfo c;
    c.name = utf8(sqlite3_column_name(st, i));
    // sqlite3_column_decltype gives a null pointer for an expression, which utf8 reads as empty
    // text; mapDeclaredType's known flag then decides whether inferTypes must type the column from
    // its values instead.
    const sqlite::DeclaredType t = sqlite::mapDeclaredType(utf8(sqlite3_column_decltype(st, i)));
    c.type = t.type;
    c.definedSize = t.definedSize;
    *kind = t.kind;
    *infer = !t.known;
    // Both names come back empty for an expression, and readRowSet takes an empty baseTable as the
    // reason a recordset cannot be updated.
    c.baseTable = utf8(sqlite3_column_table_name(st, i));
    c.baseColumn = utf8(sqlite3_column_origin_name(st, i));
    return c;
}

// Columns without a declared type (expressions) take their type from their values.
void inferTypes(QList<ColumnInfo>& columns, const Cells& cells, const std::vector<bool>& infer) {
    const std::size_t rows = cells.rowCount();
    for (int c = 0; c < columns.size(); ++c) {
        if (!infer[static_cast<std::size_t>(c)]) continue;
        ColumnInfo& info = columns[c];
        // An inferred column starts as text of size 0, which is what a column whose every value is
        // NULL keeps.
        info.type = adVarWChar;
        info.definedSize = 0;
        bool typed = false;
        // The first non-NULL value fixes the type. A number makes the column adInteger (4) or
        // adDouble (8) and stops the scan. Text keeps scanning to record its longest length. For
        // NULL, "ab", 3, "abcd" the column is adVarWChar of size 4, because the 3 comes after the
        // type is fixed. For 7, "x" it is adInteger of size 4.
        for (std::size_t r = 0; r < rows; ++r) {
            const vb::Variant v = cells.at(r, c);
            if (v.isNull()) continue;
            if (v.type() == vb::Variant::Type::Text) {
                if (!typed) info.type = adVarWChar;
                if (info.type == adVarWChar)
                    info.definedSize = std::max<int32_t>(info.definedSize, static_cast<int32_t>(v.text()->size()));
            } else if (!typed) {
                info.type = v.type() == vb::Variant::Type::Integer ? adInteger : adDouble;
                info.definedSize = v.type() == vb::Variant::Type::Integer ? 4 : 8;
            }
            typed = true;
            if (info.type != adVarWChar) break;
        }
    }
}

const TableInfo& SqliteProvider::tableInfo(const QString& table, bool refresh) {
    // Cached by lower-case name, so "Orders" and "orders" share one entry; refresh forces a
    // re-read that replaces the cached entry.
    const QString key = table.toLower();
    auto it = tables_.find(key);
    if (it != tables_.end() && !refresh) return it.value();
    TableInfo info;
    Stmt st;
    // pk is the column's 1-based place in the primary key, 0 when it is not part of it; ORDER BY
    // cid keeps the table's column order.
    prepare("SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid", st);
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString declared = utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        info.columns.append({utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                             sqlite::mapDeclaredType(declared), sqlite3_column_int(st, 2), declared});
    }
    // hasRowid is true only when "SELECT rowid FROM" the table prepares, which it does not for a
    // WITHOUT ROWID table.
    Stmt probe;
    const QByteArray rowidSql = (u"SELECT rowid FROM "_s + quoteName(table)).toUtf8();
    info.hasRowid = sqlite3_prepare_v2(db_, rowidSql.constData(), -1, probe.out(), nullptr) == SQLITE_OK;
    return tables_.insert(key, info).value();
}

// The keys of a table's rows: its rowid (under the name of the INTEGER PRIMARY KEY that
// aliases it, if any), or the primary key columns of a WITHOUT ROWID table.
QStringList SqliteProvider::keyFor(const TableInfo& info) const {
    QList<const TableInfo::Column*> pk;
    for (const TableInfo::Column& c : info.columns)
        if (c.pk > 0) pk.append(&c);
    // Sorting by the pk ordinal puts a composite key's columns in key order, whatever their order
    // in the table.
    std::sort(pk.begin(), pk.end(), [](auto* a, auto* b) { return a->pk < b->pk; });
    if (info.hasRowid) {
        // "INTEGER PRIMARY KEY" (exactly that type name) is the rowid itself.
        if (pk.size() == 1 && pk[0]->declared.trimmed().compare(u"INTEGER"_s, Qt::CaseInsensitive) == 0)
            return {pk[0]->name};
        // A user column may already carry one of the rowid names, so the first name no column
        // takes is used; with all three taken, no key can be given.
        for (const QString& name : {u"rowid"_s, u"_rowid_"_s, u"oid"_s})
            if (!info.column(name)) return {name};
        return {};
    }
    QStringList names;
    for (auto* c : pk) names.append(c->name);
    return names;
}

RowSet SqliteProvider::readRowSet(sqlite3_stmt* st, const QString& statementText, bool updatable) {
    RowSet rs;
    const int n = sqlite3_column_count(st);
    std::vector<ValueKind> kinds(n);
    std::vector<bool> infer(n);
    // table is the one base table every column must come from; reason keeps only the first
    // refusal, and once set it stops the checks.
    QString table, reason;
    for (int i = 0; i < n; ++i) {
        bool untyped = false;
        ColumnInfo c = describeColumn(st, i, &kinds[i], &untyped);
        infer[i] = untyped;
        if (updatable && reason.isEmpty()) {
            if (c.baseTable.isEmpty())
                reason = u"la columna '"_s + c.name + u"' es una expresión"_s;
            else if (table.isEmpty())
                table = c.baseTable;
            else if (table.compare(c.baseTable, Qt::CaseInsensitive) != 0)
                reason = u"la consulta combina varias tablas ("_s + table + u", "_s + c.baseTable + u')';
        }
        rs.columns.append(c);
    }

    // An updatable recordset reads its rows through the same statement with the row key in front:
    // "SELECT rowid AS k, <columns> FROM ...", so every row can be found again by Update.
    Stmt augmented;
    // Without a usable key, the original statement is read with no key columns (skip 0), so the
    // recordset still fills, read-only, with its reason set.
    sqlite3_stmt* source = st;
    int skip = 0;
    if (updatable) {
        sqlite::SelectShape shape;
        if (reason.isEmpty()) {
            shape = sqlite::analyzeSelect(statementText);
            if (!shape.simple) reason = shape.reason;
        }
        if (reason.isEmpty()) {
            const TableInfo& info = tableInfo(table, true);
            const QStringList keys = keyFor(info);
            if (keys.isEmpty()) {
                reason = u"la tabla '"_s + table + u"' no tiene una clave que identifique sus filas"_s;
            } else {
                QStringList exprs;
                for (qsizetype i = 0; i < keys.size(); ++i)
                    exprs << (info.column(keys[i]) ? quoteName(keys[i]) : keys[i]) + u" AS "_s +
                                 quoteName(u"__rubro_key"_s + QString::number(i));
                const QByteArray text = (statementText.left(shape.insertAt) + u' ' + exprs.join(u", "_s) + u',' +
                                         statementText.mid(shape.insertAt))
                                            .toUtf8();
                bool ok = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), augmented.out(),
                                             nullptr) == SQLITE_OK &&
                          augmented.get() && sqlite3_column_count(augmented) == n + keys.size();
                // Every key column must trace back to the same table. A view or subquery breaks
                // that, and a key from it could not find the row again.
                for (qsizetype i = 0; ok && i < keys.size(); ++i)
                    ok = table.compare(utf8(sqlite3_column_table_name(augmented, static_cast<int>(i))),
                                       Qt::CaseInsensitive) == 0;
                if (ok) {
                    source = augmented;
                    skip = static_cast<int>(keys.size());
                    rs.updatableTable = table;
                    rs.keyColumns = keys;
                } else {
                    reason = u"no se pueden identificar las filas de la tabla '"_s + table +
                             u"' (la consulta lee una vista o una subconsulta)"_s;
                }
            }
        }
        rs.notUpdatableReason = reason;
    }

    // Keys are stored apart from the cells, one column per key, read without declared-type
    // conversion (Plain).
    rs.cells.reset(n);
    rs.keys.reset(skip);
    int rc;
    while ((rc = sqlite3_step(source)) == SQLITE_ROW) {
        for (int k = 0; k < skip; ++k) sqlite::appendValue(rs.keys, source, k, ValueKind::Plain);
        for (int c = 0; c < n; ++c) sqlite::appendValue(rs.cells, source, c + skip, kinds[c]);
    }
    // Any result other than SQLITE_DONE, the time-out's interrupt included, throws and discards
    // the rows read so far.
    if (rc != SQLITE_DONE) throw engineError(rc, false);

    // Inference runs after every row is read, since a text column's size depends on its longest
    // value.
    inferTypes(rs.columns, rs.cells, infer);
    return rs;
}

}  // namespace ado::sqlite
