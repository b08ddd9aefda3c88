/*
 * Runs ODBC catalogue functions on a new statement from the session and checks each return through
 * the session's diagnostics. readAll reads every result row, and the rows are reshaped into the
 * object model's schema rowsets. tables and columns copy driver columns by their ODBC positions
 * into the layouts that schemaTablesLayout and schemaColumnsLayout give, with NULL where the
 * driver has no counterpart. primaryKey and bestRowId share keyNames, which splits the table name
 * with nameParts, folds the bare name to the driver's identifier case and returns the column names
 * sorted by a key-order column.
 */
#include "ado/odbc/catalog.h"

#include "ado/odbc/fetch.h"
#include "ado/odbc/types.h"

#include <algorithm>
#include <climits>
#include <sqlucode.h>

using namespace Qt::StringLiterals;

namespace ado::odbc {

namespace {

// No result has this index, so keyNames' orderColumn < n test fails, every row sorts as 0 and
// driver order is kept.
constexpr std::size_t kDriverOrder = SIZE_MAX;

// Null and Empty are treated alike; both become NULL in schema rows.
bool isNullish(const vb::Variant& v) { return v.isNull() || v.isEmpty(); }

vb::Variant textOrNull(const vb::Variant& v) {
    if (isNullish(v)) return vb::Variant::null();
    // Non-text values are turned into their text, so a numeric catalogue field reads back as a
    // string.
    return v.type() == vb::Variant::Type::Text ? v : vb::Variant(v.toText());
}

}  // namespace

QStringList nameParts(const QString& table) {
    QStringList parts;
    QString cur;
    QChar close;
    // Inside [..], "..", or `..` every character is kept, dots included; outside them a dot ends a
    // part. "[dbo].[T]" gives dbo and T, "[a.b]" gives a.b, and "x" gives x.
    for (QChar c : table) {
        if (!close.isNull()) {
            if (c == close)
                close = QChar();
            else
                cur += c;
        } else if (c == u'[') {
            close = u']';
        } else if (c == u'"' || c == u'`') {
            close = c;
        } else if (c == u'.') {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part is added unconditionally, so the list always has at least one entry; an empty
    // input yields one empty part.
    parts << cur;
    return parts;
}

RowSet readAll(Results& results) {
    RowSet rs;
    // Column descriptions come first so readPieces knows how to fetch each cell; cells are stored
    // row after row, cols.size() per row.
    std::vector<Column> cols = describeColumns(results);
    readPieces(results, cols, rs.cells);
    for (const Column& c : cols) rs.columns.append(c.info);
    return rs;
}

RowSet Catalog::tables() const {
    RowSet rs = schemaTablesLayout();
    Handle st = session_.statement();
    // All-null arguments leave the call unrestricted, so every table the driver lists comes back
    // and OpenSchema filters afterwards.
    session_.diagnostics().check(SQLTables(st.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), st);
    StatementResults results(st, session_.diagnostics());
    const RowSet found = readAll(results);
    const std::size_t n = static_cast<std::size_t>(found.columns.size());
    for (std::size_t r = 0; r < found.rowCount(); ++r) {
        // A column index past what the driver returned reads as NULL.
        auto at = [&](std::size_t c) { return c < n ? textOrNull(found.cells[r * n + c]) : vb::Variant::null(); };
        // Each row gets nine cells: the driver's TABLE_CAT, TABLE_SCHEM, TABLE_NAME and
        // TABLE_TYPE, then a NULL, then its REMARKS (column 4), then three NULLs. This order must
        // match schemaTablesLayout.
        rs.cells.push_back(at(0));
        rs.cells.push_back(at(1));
        rs.cells.push_back(at(2));
        rs.cells.push_back(at(3));
        rs.cells.push_back(vb::Variant::null());
        rs.cells.push_back(at(4));
        for (int i = 0; i < 3; ++i) rs.cells.push_back(vb::Variant::null());
    }
    return rs;
}

RowSet Catalog::columns(const QString& catalog, const QString& schema, const QString& table,
                        const QString& column) const {
    RowSet rs = schemaColumnsLayout();

    // Names go to the driver as patterns ("_" matches any character); the rows are then
    // kept only where they equal the restriction. A catalog is compared here only: some
    // servers refuse a catalog other than the current one, and drivers without catalogs
    // report none.
    Handle st = session_.statement();
    // Restrictions as given, as on the embedded engine: a name with blanks names another table.
    const QString &s = schema, &t = table, &c = column;
    const QByteArray s8 = s.toUtf8(), t8 = t.toUtf8(), c8 = c.toUtf8();
    // An empty restriction goes as a null pointer with length 0, which ODBC treats as no
    // restriction; the catalog argument is always null.
    auto arg = [](const QByteArray& v) { return v.isEmpty() ? nullptr : sqlText(v); };
    auto len = [](const QByteArray& v) { return static_cast<SQLSMALLINT>(v.isEmpty() ? 0 : SQL_NTS); };
    session_.diagnostics().check(SQLColumns(st.get(), nullptr, 0, arg(s8), len(s8), arg(t8), len(t8), arg(c8), len(c8)),
                                 st);
    StatementResults results(st, session_.diagnostics());
    const RowSet found = readAll(results);
    const std::size_t n = static_cast<std::size_t>(found.columns.size());
    // A row without a catalog or schema (drivers that have none) passes those restrictions.
    auto matches = [](const vb::Variant& v, const QString& restriction, bool required) {
        // required is false only for catalog and schema. A row with no catalog or schema passes
        // those restrictions, but a row with no table or column name fails a table or column
        // restriction.
        if (restriction.isEmpty()) return true;
        const QString* text = v.text();
        // Comparison ignores case and follows the driver's own pattern match, so "_" in a
        // restriction no longer matches any character here.
        if (!text || text->isEmpty()) return !required;
        return text->compare(restriction, Qt::CaseInsensitive) == 0;
    };
    for (std::size_t r = 0; r < found.rowCount(); ++r) {
        auto at = [&](std::size_t i) { return i < n ? found.cells[r * n + i] : vb::Variant::null(); };
        // number turns a numeric cell into an int Variant and anything else into NULL; integer
        // substitutes a default for that NULL.
        auto number = [&](std::size_t i) {
            const vb::Variant v = at(i);
            return v.isNumeric() ? vb::Variant(v.toInt()) : vb::Variant::null();
        };
        auto integer = [&](std::size_t i, int otherwise) {
            const vb::Variant v = number(i);
            return v.isNull() ? otherwise : v.toInt();
        };
        if (!matches(at(0), catalog, false) || !matches(at(1), s, false) || !matches(at(2), t, true) ||
            !matches(at(3), c, true))
            continue;
        // Positions follow SQLColumns' result: 0-3 are catalog, schema, table and column name,
        // then 4 DATA_TYPE, 5 TYPE_NAME, 6 COLUMN_SIZE, 8 DECIMAL_DIGITS, 10 NULLABLE, 11 REMARKS,
        // 12 COLUMN_DEF and 16 ORDINAL_POSITION.
        const vb::Variant size = number(6);
        const int64_t sizeValue = integer(6, 0);
        const vb::Variant scale = number(8);
        const DataType type =
            adoType(integer(4, 0), sizeValue, integer(8, 0), at(5).text() ? *at(5).text() : QString());
        const bool text = isTextType(type);
        // A missing NULLABLE counts as unknown, and unknown counts as nullable; only SQL_NO_NULLS
        // makes this false.
        const bool nullable = integer(10, SQL_NULLABLE_UNKNOWN) != SQL_NO_NULLS;
        const vb::Variant def = textOrNull(at(12));
        const bool isLong = type == adLongVarChar || type == adLongVarWChar || type == adLongVarBinary;
        // 0x4 is always set, 0x20 and 0x40 are set when nullable, and 0x80 for the three long
        // types. 0x10 is set for every type except variable-length text, so the fixed adChar and
        // adWChar get it.
        const int32_t flags = 0x4 | (nullable ? 0x20 | 0x40 : 0) | (isLong ? 0x80 : 0) |
                              (text && type != adChar && type != adWChar ? 0 : 0x10);
        const int32_t defined = definedSize(type, sizeValue);
        rs.cells.push_back(textOrNull(at(0)));
        rs.cells.push_back(textOrNull(at(1)));
        rs.cells.push_back(textOrNull(at(2)));
        rs.cells.push_back(textOrNull(at(3)));
        rs.cells.push_back(vb::Variant::null());
        rs.cells.push_back(vb::Variant::null());
        rs.cells.push_back(number(16));
        // The has-default cell is true exactly when COLUMN_DEF is neither Null nor Empty; the
        // default text itself follows.
        rs.cells.push_back(vb::Variant(!isNullish(def)));
        rs.cells.push_back(def);
        rs.cells.push_back(vb::Variant(flags));
        rs.cells.push_back(vb::Variant(nullable));
        rs.cells.push_back(vb::Variant(static_cast<int32_t>(type)));
        rs.cells.push_back(vb::Variant::null());
        // Text types report the defined size and twice it as the octet length; from 1073741823 up,
        // the octet length is INT32_MAX instead, which keeps the doubled value within 32 bits.
        rs.cells.push_back(text ? vb::Variant(defined) : vb::Variant::null());
        rs.cells.push_back(text ? vb::Variant(defined >= 1073741823 ? INT32_MAX : defined * 2) : vb::Variant::null());
        // Non-text types report COLUMN_SIZE as precision and DECIMAL_DIGITS as scale; text types
        // report NULL for both.
        rs.cells.push_back(text || isNullish(size) ? vb::Variant::null() : size);
        rs.cells.push_back(text ? vb::Variant::null() : scale);
        // The three date and time types report 3 here, and every other type reports NULL.
        rs.cells.push_back(type == adDBTimeStamp || type == adDBDate || type == adDBTime ? vb::Variant(3)
                                                                                         : vb::Variant::null());
        rs.cells.push_back(textOrNull(at(11)));
    }
    return rs;
}

// Column names a catalogue call returns in one of its columns, ordered by another (or as
// the driver gives them when orderColumn is kDriverOrder).
template <typename Call>
QStringList Catalog::keyNames(const QString& table, Call&& call, std::size_t nameColumn, std::size_t orderColumn,
                              bool skipPseudo) const {
    const QStringList parts = nameParts(table);
    QStringList names;
    // One spelling, as SQL reads the name: a quoted name as written, another as the server folds
    // it (Oracle upper, PostgreSQL lower). A lookup that misses makes some drivers (PostgreSQL's)
    // roll back the open transaction, so no other spelling is tried.
    QString bare = parts.constLast();
    // Only the final character is checked, so a name counts as quoted when its last part ends with
    // ], " or `.
    const bool quoted = table.endsWith(u']') || table.endsWith(u'"') || table.endsWith(u'`');
    // Only an unquoted name is folded: dbo.Orders on a driver reporting SQL_IC_UPPER asks for
    // ORDERS. The schema part is passed as written.
    if (!quoted && names_.identifierCase == SQL_IC_UPPER) bare = bare.toUpper();
    if (!quoted && names_.identifierCase == SQL_IC_LOWER) bare = bare.toLower();
    Handle st = session_.statement();
    // With one part the call gets an empty schema; with three parts the middle one is the schema
    // and the first goes unused.
    const QString schema = parts.size() > 1 ? parts[parts.size() - 2] : QString();
    // A failed call yields an empty list instead of an error.
    if (!succeeded(call(st, schema, bare))) return {};
    StatementResults results(st, session_.diagnostics());
    const RowSet found = readAll(results);
    const std::size_t n = static_cast<std::size_t>(found.columns.size());
    QList<QPair<int, QString>> ordered;
    auto number = [](const vb::Variant& v) { return v.isNumeric() ? v.toInt() : 0; };
    // When the result is not wider than nameColumn, no names are returned.
    for (std::size_t r = 0; r < found.rowCount() && n > nameColumn; ++r) {
        // Column 7 is SQLSpecialColumns' PSEUDO_COLUMN; rows marked as pseudo are dropped only
        // when skipPseudo asks for it.
        if (skipPseudo && n > 7 && number(found.cells[r * n + 7]) == SQL_PC_PSEUDO) continue;
        const vb::Variant& name = found.cells[r * n + nameColumn];
        const int order = orderColumn < n ? number(found.cells[r * n + orderColumn]) : 0;
        // Rows whose name is not text are skipped.
        if (name.text()) ordered.append({order, *name.text()});
    }
    // stable_sort keeps driver order among equal keys; without an order column every key is equal.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (const auto& o : ordered) names << o.second;
    return names;
}

QStringList Catalog::primaryKey(const QString& table) const {
    // Column 3 is COLUMN_NAME and column 4 is KEY_SEQ in SQLPrimaryKeys' result, so the names come
    // out in key order.
    return keyNames(
        table,
        [](const Handle& st, const QString& schema, const QString& name) {
            const QByteArray s8 = schema.toUtf8(), n8 = name.toUtf8();
            return SQLPrimaryKeys(st.get(), nullptr, 0, s8.isEmpty() ? nullptr : sqlText(s8),
                                  static_cast<SQLSMALLINT>(s8.isEmpty() ? 0 : SQL_NTS), sqlText(n8), SQL_NTS);
        },
        3, 4, false);
}

QStringList Catalog::bestRowId(const QString& table) const {
    // Column 1 is SQLSpecialColumns' COLUMN_NAME; there is no order column, and pseudo-columns are
    // skipped.
    return keyNames(
        table,
        [](const Handle& st, const QString& schema, const QString& name) {
            const QByteArray s8 = schema.toUtf8(), n8 = name.toUtf8();
            // Asks for the best row identifier valid for the current row, accepting columns that
            // may be nullable.
            return SQLSpecialColumns(st.get(), SQL_BEST_ROWID, nullptr, 0, s8.isEmpty() ? nullptr : sqlText(s8),
                                     static_cast<SQLSMALLINT>(s8.isEmpty() ? 0 : SQL_NTS), sqlText(n8), SQL_NTS,
                                     SQL_SCOPE_CURROW, SQL_NULLABLE);
        },
        1, kDriverOrder, true);
}

}  // namespace ado::odbc
