// A row written back by the embedded provider: one cached UPDATE per shape of change, by the
// row's key and the original values of the changed columns (optimistic locking).
#include "ado/sqlite/provider.h"

using namespace Qt::StringLiterals;

namespace ado::sqlite {

// One bind + step per row: the UPDATE for a shape of change (table, key, changed columns, kinds
// of original values) is built and prepared once, then found again by a short linear search.
int64_t SqliteProvider::update(const RowUpdate& row) {
    waitStreams();
    const UpdateShape& shape = updateShape(row);
    sqlite3_stmt* st = shape.statement;
    int p = 0;
    for (qsizetype i = 0; i < row.columns.size(); ++i)
        sqlite::bindValue(st, ++p, row.newValues.value(i), shape.dateOnly[static_cast<std::size_t>(i)]);
    for (qsizetype i = 0; i < row.keyColumns.size(); ++i) sqlite::bindValue(st, ++p, row.keyValues.value(i));
    for (qsizetype i = 0; i < row.columns.size(); ++i) sqlite::bindValue(st, ++p, row.originalValues.value(i));

    Armed armed(*this);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        ProviderError e = engineError(rc, false);
        sqlite3_reset(st);
        throw e;
    }
    const int64_t changed = sqlite3_changes64(db_);
    sqlite3_reset(st);
    return changed;
}

std::vector<vb::Variant::Type> SqliteProvider::originalTypes(const RowUpdate& row) {
    std::vector<vb::Variant::Type> types;
    types.reserve(static_cast<std::size_t>(row.originalValues.size()));
    for (const vb::Variant& v : row.originalValues) types.push_back(v.type());
    return types;
}

const SqliteProvider::UpdateShape& SqliteProvider::updateShape(const RowUpdate& row) {
    for (const UpdateShape& s : shapes_) {
        if (s.table != row.table || s.columns != row.columns || s.keyColumns != row.keyColumns ||
            s.originalTypes.size() != static_cast<std::size_t>(row.originalValues.size()))
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < s.originalTypes.size(); ++i)
            same = s.originalTypes[i] == row.originalValues[static_cast<qsizetype>(i)].type();
        if (same) return s;
    }

    const TableInfo& info = tableInfo(row.table, false);
    QString sql = u"UPDATE "_s + quoteName(row.table) + u" SET "_s;
    int p = 0;
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        if (i) sql += u", "_s;
        sql += quoteName(row.columns[i]) + u" = ?"_s + QString::number(++p);
    }
    sql += u" WHERE "_s;
    for (qsizetype i = 0; i < row.keyColumns.size(); ++i) {
        if (i) sql += u" AND "_s;
        const QString& k = row.keyColumns[i];
        // rowid, _rowid_ and oid are keywords, not names to quote.
        const bool rowid = !info.column(k) && (k == u"rowid"_s || k == u"_rowid_"_s || k == u"oid"_s);
        sql += (rowid ? k : quoteName(k)) + u" = ?"_s + QString::number(++p);
    }
    // Optimistic check: each changed column must still hold the value read (NULL-safe IS),
    // compared the way the value was read (dates by instant, money to four decimals).
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        const QString c = quoteName(row.columns[i]);
        const QString ph = u'?' + QString::number(++p);
        const TableInfo::Column* col = info.column(row.columns[i]);
        switch (row.originalValues.value(i).type()) {
        case vb::Variant::Type::Date: sql += u" AND julianday("_s + c + u") IS julianday("_s + ph + u')'; break;
        case vb::Variant::Type::Currency: sql += u" AND round("_s + c + u", 4) IS round("_s + ph + u", 4)"_s; break;
        case vb::Variant::Type::Boolean: sql += u" AND ("_s + c + u" <> 0) IS ("_s + ph + u" <> 0)"_s; break;
        case vb::Variant::Type::Text:
            // A BLOB was read as hex text: compare it as such.
            if (col && (col->type.type == adLongVarBinary || col->type.type == adVarBinary ||
                        col->type.type == adBinary || !col->type.known)) {
                sql += u" AND (CASE WHEN typeof("_s + c + u")='blob' THEN hex("_s + c + u") ELSE "_s + c +
                       u" END) IS "_s + ph;
                break;
            }
            [[fallthrough]];
        default: sql += u" AND "_s + c + u" IS "_s + ph;
        }
    }

    if (shapes_.size() >= 32) {
        shapes_.clear();
        clearCache();
    }
    UpdateShape shape;
    shape.table = row.table;
    shape.keyColumns = row.keyColumns;
    shape.columns = row.columns;
    shape.originalTypes = originalTypes(row);
    for (const QString& column : row.columns) {
        const TableInfo::Column* col = info.column(column);
        shape.dateOnly.push_back(col && col->type.type == adDBDate);
    }
    shape.statement = cachedStatement(sql);
    shapes_.push_back(std::move(shape));
    return shapes_.back();
}

}  // namespace ado::sqlite
