/*
 * Works out how a result row is written back to its table. resolveBaseColumns fills in each
 * column's base name from the select list or marks it read-only. keyOf and comparableColumns then
 * choose the identifying columns among the writable ones. buildUpdate turns a RowUpdate into a
 * parameterised UPDATE whose params follow the placeholders: new values, then key values, then
 * original values. sqlName quotes names by the server's NameRules.
 */
#include "ado/odbc/update.h"

#include "ado/odbc/sql.h"
#include "vb/error.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace ado::odbc {

namespace {

// ODBC's reserved keywords (the list every driver's SQL_KEYWORDS adds to).
const QSet<QString>& reserved() {
    // Built once, on the first call, as a function-local static.
    static const QSet<QString> words = [] {
        const QString list = QStringLiteral(
            "ABSOLUTE ACTION ADA ADD ALL ALLOCATE ALTER AND ANY ARE AS ASC ASSERTION AT AUTHORIZATION AVG BEGIN "
            "BETWEEN BIT BIT_LENGTH BOTH BY CASCADE CASCADED CASE CAST CATALOG CHAR CHAR_LENGTH CHARACTER "
            "CHARACTER_LENGTH CHECK CLOSE COALESCE COLLATE COLLATION COLUMN COMMIT CONNECT CONNECTION CONSTRAINT "
            "CONSTRAINTS CONTINUE CONVERT CORRESPONDING COUNT CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME "
            "CURRENT_TIMESTAMP CURRENT_USER CURSOR DATE DAY DEALLOCATE DEC DECIMAL DECLARE DEFAULT DEFERRABLE "
            "DEFERRED DELETE DESC DESCRIBE DESCRIPTOR DIAGNOSTICS DISCONNECT DISTINCT DOMAIN DOUBLE DROP ELSE END "
            "END-EXEC ESCAPE EXCEPT EXCEPTION EXEC EXECUTE EXISTS EXTERNAL EXTRACT FALSE FETCH FIRST FLOAT FOR "
            "FOREIGN FORTRAN FOUND FROM FULL GET GLOBAL GO GOTO GRANT GROUP HAVING HOUR IDENTITY IMMEDIATE IN "
            "INCLUDE INDEX INDICATOR INITIALLY INNER INPUT INSENSITIVE INSERT INT INTEGER INTERSECT INTERVAL INTO IS "
            "ISOLATION JOIN KEY LANGUAGE LAST LEADING LEFT LEVEL LIKE LOCAL LOWER MATCH MAX MIN MINUTE MODULE MONTH "
            "NAMES NATIONAL NATURAL NCHAR NEXT NO NONE NOT NULL NULLIF NUMERIC OCTET_LENGTH OF ON ONLY OPEN OPTION "
            "OR ORDER OUTER OUTPUT OVERLAPS PAD PARTIAL PASCAL POSITION PRECISION PREPARE PRESERVE PRIMARY PRIOR "
            "PRIVILEGES PROCEDURE PUBLIC READ REAL REFERENCES RELATIVE RESTRICT REVOKE RIGHT ROLLBACK ROWS SCHEMA "
            "SCROLL SECOND SECTION SELECT SESSION SESSION_USER SET SIZE SMALLINT SOME SPACE SQL SQLCA SQLCODE "
            "SQLERROR SQLSTATE SQLWARNING SUBSTRING SUM SYSTEM_USER TABLE TEMPORARY THEN TIME TIMESTAMP "
            "TIMEZONE_HOUR TIMEZONE_MINUTE TO TRAILING TRANSACTION TRANSLATE TRANSLATION TRIM TRUE UNION UNIQUE "
            "UNKNOWN UPDATE UPPER USAGE USER USING VALUE VALUES VARCHAR VARYING VIEW WHEN WHENEVER WHERE WITH WORK "
            "WRITE YEAR ZONE");
        const QStringList l = list.split(u' ');
        return QSet<QString>(l.begin(), l.end());
    }();
    return words;
}

// Bracket, double-quote and backtick quoting count; a lone "[" does not, since both ends must
// match.
bool isQuoted(const QString& name) {
    return name.size() >= 2 &&
           ((name.front() == u'[' && name.back() == u']') || (name.front() == u'"' && name.back() == u'"') ||
            (name.front() == u'`' && name.back() == u'`'));
}

bool isDateValue(const vb::Variant& v) { return v.type() == vb::Variant::Type::Date; }
bool isNullish(const vb::Variant& v) { return v.isNull() || v.isEmpty(); }

// Read-only, long, binary and date/time columns are excluded; text and numbers compare exactly.
bool comparesExactly(const ColumnInfo& c) {
    if (c.isLong || c.readOnly) return false;
    switch (static_cast<int32_t>(c.type)) {
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
    case adDBTimeStamp:
    case adDBDate:
    case adDBTime: return false;
    default: return true;
    }
}

}  // namespace

// Upper-cased before lookup, so "select" and "Select" both match.
bool isReservedWord(const QString& word) { return reserved().contains(word.toUpper()); }

QString sqlName(const QString& name, const NameRules& rules) {
    if (name.isEmpty() || isQuoted(name)) return name;
    // A name starting with a digit, such as "1col", is always quoted when a quote character
    // exists.
    bool plain = !name[0].isDigit();
    bool lower = false, upper = false;
    for (QChar c : name) {
        // Only letters, digits, "_", "$" and "#" keep a name plain; a space or "-" forces quoting.
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#')) plain = false;
        lower = lower || c.isLower();
        upper = upper || c.isUpper();
    }
    const bool keyword = isReservedWord(name) || rules.keywords.contains(name, Qt::CaseInsensitive);
    // For example, with SQL_IC_UPPER the name "Nombre" has lower-case letters and is quoted, so
    // the server does not fold it to NOMBRE.
    const bool caseLost =
        (rules.identifierCase == SQL_IC_UPPER && lower) || (rules.identifierCase == SQL_IC_LOWER && upper);
    const QString quote = rules.quote.trimmed();
    // Without a quote character from the driver, the name goes as written, even if it is a
    // keyword.
    if ((plain && !keyword && !caseLost) || quote.isEmpty()) return name;
    QString n = name;
    // Quote characters inside the name are doubled: with '"', a"b becomes "a""b".
    return quote + n.replace(quote, quote + quote) + quote;
}

void resolveBaseColumns(const QString& sql, QList<ColumnInfo>& columns, SQLUSMALLINT identifierCase) {
    const QList<SelectItem> items = selectItems(sql);
    const qsizetype stars = std::count_if(items.begin(), items.end(), [](const SelectItem& i) { return i.star; });
    const qsizetype named = items.size() - stars;
    // The columns the single "*" must cover. For example, "*, total" over 5 columns gives named 1
    // and starColumns 4.
    const qsizetype starColumns = columns.size() - named;
    // The list maps onto the columns only with at most one "*" and as many columns as it has.
    const bool mapped = !items.isEmpty() && stars <= 1 && (stars == 1 ? starColumns >= 0 : starColumns == 0);
    // An expression loses its base name and becomes read-only. A plain name takes the listed name
    // only when the driver did not give both base table and base column.
    auto resolve = [](ColumnInfo& c, bool plain, const QString& listed) {
        const bool driverKnows = !c.baseTable.isEmpty() && !c.baseColumn.isEmpty();
        if (!plain) {
            c.baseColumn.clear();
            c.readOnly = true;
        } else if (!driverKnows) {
            c.baseColumn = listed;
        }
    };
    // When the list cannot be mapped, columns the driver fully places keep their names; only the
    // rest become read-only.
    if (!mapped) {
        for (ColumnInfo& c : columns)
            if (c.baseTable.isEmpty() || c.baseColumn.isEmpty()) resolve(c, false, {});
        return;
    }
    qsizetype col = 0;
    for (const SelectItem& item : items) {
        if (item.star) {
            // Columns under "*" use their own result names as the listed name.
            for (qsizetype k = 0; k < starColumns; ++k, ++col) resolve(columns[col], true, columns[col].name);
        } else {
            // An unquoted name is the column the server folds it to (Oracle upper, PostgreSQL lower).
            QString name = item.column;
            if (!item.quoted && identifierCase == SQL_IC_UPPER) name = name.toUpper();
            if (!item.quoted && identifierCase == SQL_IC_LOWER) name = name.toLower();
            // An expression item has an empty column, so it is resolved as not plain and marked
            // read-only.
            resolve(columns[col], !item.column.isEmpty(), name);
            ++col;
        }
    }
}

QList<qsizetype> keyOf(const QList<ColumnInfo>& columns, const QStringList& candidate) {
    QList<qsizetype> key;
    for (const QString& k : candidate) {
        qsizetype found = -1;
        // The first writable column whose base name matches, ignoring case. One missing candidate
        // column empties the whole key.
        for (qsizetype i = 0; i < columns.size() && found < 0; ++i)
            if (!columns[i].readOnly && columns[i].baseColumn.compare(k, Qt::CaseInsensitive) == 0) found = i;
        if (found < 0) return {};
        key << found;
    }
    return key;
}

QList<qsizetype> comparableColumns(const QList<ColumnInfo>& columns) {
    QList<qsizetype> all;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (comparesExactly(columns[i])) all << i;
    return all;
}

UpdateStatement buildUpdate(const RowUpdate& row, const NameRules& rules) {
    UpdateStatement out;
    // Any read-only column in columnInfo stops the update before any SQL is built.
    for (qsizetype i = 0; i < row.columnInfo.size(); ++i)
        if (row.columnInfo[i].readOnly)
            throw ProviderError{{Error{vb::err::E_FAIL,
                                       u"No hay suficiente información de la tabla base para actualizar o refrescar: "
                                       "la columna '"_s +
                                           row.columnInfo[i].name +
                                           u"' es una expresión o el controlador no informa su nombre en la tabla."_s,
                                       u"HY000"_s, 0, u"Rubro"_s}}};
    // Returns null past the end of the list, so toParam gets no description.
    auto info = [](const QList<ColumnInfo>& list, qsizetype i) { return i < list.size() ? &list[i] : nullptr; };
    QStringList sets;
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        sets << sqlName(row.columns[i], rules) + u" = ?"_s;
        out.params.push_back(toParam(row.newValues.value(i), info(row.columnInfo, i)));
    }
    // With no changed columns, the statement is left empty and has no params.
    if (sets.isEmpty()) return out;
    QStringList where;
    auto condition = [&](const QString& column, const vb::Variant& value, const ColumnInfo* c) {
        // A Null or Empty original becomes IS NULL with no parameter, since "= NULL" never matches
        // in SQL.
        if (isNullish(value)) {
            where << sqlName(column, rules) + u" IS NULL"_s;
        } else {
            where << sqlName(column, rules) + u" = ?"_s;
            out.params.push_back(toParam(value, c));
        }
    };
    // Key conditions come first so their params follow the SET values, in the order of the "?"
    // marks.
    for (qsizetype i = 0; i < row.keyColumns.size(); ++i)
        condition(row.keyColumns[i], row.keyValues.value(i), info(row.keyInfo, i));
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        const QString& c = row.columns[i];
        const bool isKey = std::any_of(row.keyColumns.begin(), row.keyColumns.end(),
                                       [&](const QString& k) { return k.compare(c, Qt::CaseInsensitive) == 0; });
        const ColumnInfo* ci = info(row.columnInfo, i);
        const vb::Variant& original = row.originalValues.value(i);
        // A changed column that is also a key is skipped, because the key condition already holds
        // it. Long columns and originals holding a Date value are also skipped; the check is on
        // the value's type, not the column's.
        if (!isKey && !(ci && ci->isLong) && !isDateValue(original)) condition(c, original, ci);
    }
    // For example, with no key and one changed long column, no condition is left, so the update
    // throws rather than change every row.
    if (where.isEmpty())
        throw ProviderError{
            {Error{vb::err::E_FAIL, u"No se puede actualizar la fila: no hay ningún valor que la identifique."_s,
                   u"HY000"_s, 0, u"Rubro"_s}}};
    // The table name is used as given and is not passed through sqlName.
    out.sql = u"UPDATE "_s + row.table + u" SET "_s + sets.join(u", "_s) + u" WHERE "_s + where.join(u" AND "_s);
    return out;
}

}  // namespace ado::odbc
