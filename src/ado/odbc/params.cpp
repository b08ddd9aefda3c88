/*
 * Turns a Variant into a Param: a byte buffer, its length indicator and the C and SQL types to
 * bind it with, typed after a known column when there is one. Empty and Null leave the buffer
 * empty and the indicator at SQL_NULL_DATA. bindParams hands the driver the address of each
 * Param's buffer and indicator, so the vector must not be resized or destroyed before the
 * statement has run.
 */
#include "ado/odbc/params.h"

#include <QDateTime>
#include <cstring>

namespace ado::odbc {

namespace {

// Copies the value's raw bytes; the indicator is their count.
template <typename T>
void store(Param& p, const T& value) {
    p.buf.resize(sizeof(T));
    std::memcpy(p.buf.data(), &value, sizeof(T));
    p.ind = sizeof(T);
}

bool isTextSqlType(SQLSMALLINT t) {
    switch (t) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return true;
    default: return false;
    }
}

bool isBinarySqlType(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }
bool isExactSqlType(SQLSMALLINT t) {
    return t == SQL_DECIMAL || t == SQL_NUMERIC || t == SQL_BIGINT || t == SQL_INTEGER || t == SQL_SMALLINT ||
           t == SQL_TINYINT;
}

void storeText(Param& p, const QString& s, SQLSMALLINT sqlType) {
    const QByteArray utf8 = s.toUtf8();
    // The buffer keeps a terminating zero (size + 1) while the indicator counts only the text's
    // bytes: "ñ" gives a 3-byte buffer and ind 2.
    p.buf.assign(utf8.constData(), utf8.constData() + utf8.size() + 1);
    p.ind = utf8.size();
    p.cType = SQL_C_CHAR;
    p.sqlType = sqlType;
    // The column size is the UTF-16 length of the text, at least 1 so an empty string still
    // declares a size.
    p.size = std::max<SQLULEN>(1, static_cast<SQLULEN>(s.size()));
}

// Text for a column of a known type: that type, with the column's size when the value fits it.
bool storeForColumn(Param& p, const QString& s, const ColumnInfo& c) {
    const auto t = static_cast<SQLSMALLINT>(c.sqlType);
    if (isBinarySqlType(t)) {
        const QByteArray bytes = QByteArray::fromHex(s.toLatin1());
        // fromHex skips characters that are not hex, so the bytes are turned back into hex and
        // compared: "0a1B" round-trips to "0a1b" and passes, "xyz" does not, and the caller falls
        // back to national text.
        if (bytes.toHex().compare(s.toLatin1(), Qt::CaseInsensitive) != 0) return false;  // not hex text
        p.buf.assign(bytes.constData(), bytes.constData() + bytes.size());
        // No bytes is a value, not Null: the driver still gets a buffer.
        if (p.buf.empty()) p.buf.push_back(0);
        p.ind = bytes.size();
        p.cType = SQL_C_BINARY;
        p.sqlType = t;
        p.size = std::max<SQLULEN>(1, static_cast<SQLULEN>(bytes.size()));
        return true;
    }
    if (isTextSqlType(t) || isExactSqlType(t)) {
        storeText(p, s, t);
        // An exact type declares the column's precision and scale rather than the text's length.
        if (isExactSqlType(t)) {
            p.size = static_cast<SQLULEN>(std::max<int64_t>(c.columnSize, 1));
            p.digits = c.decimalDigits;
        } else if (c.columnSize > 0 && !c.isLong) {
            // A short value declares the column's own size: "abc" for a varchar(50) goes with size
            // 50, a 60-character value with 60.
            p.size = std::max(p.size, static_cast<SQLULEN>(c.columnSize));
        }
        return true;
    }
    return false;
}

}  // namespace

Param toParam(const vb::Variant& v, const ColumnInfo* column) {
    Param p;
    p.sqlType = SQL_WVARCHAR;
    switch (v.type()) {
    case vb::Variant::Type::Empty:
    case vb::Variant::Type::Null:
        // A Null keeps the column's SQL type when it is known; otherwise it binds as SQL_WVARCHAR.
        if (column && column->sqlType != 0) p.sqlType = static_cast<SQLSMALLINT>(column->sqlType);
        break;
    case vb::Variant::Type::Text:
        if (column && column->sqlType != 0 && storeForColumn(p, *v.text(), *column)) break;
        // Text over 4000 characters is bound as long national text.
        storeText(p, *v.text(), v.text()->size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR);
        break;
    case vb::Variant::Type::Integer:
        p.cType = SQL_C_SLONG;
        p.sqlType = SQL_INTEGER;
        p.size = 10;
        store<SQLINTEGER>(p, v.toInt());
        break;
    case vb::Variant::Type::Double:
        p.cType = SQL_C_DOUBLE;
        p.sqlType = SQL_DOUBLE;
        p.size = 15;
        store<SQLDOUBLE>(p, v.toDouble());
        break;
    case vb::Variant::Type::Currency:
        // As its exact decimal text: a double would round the fourth decimal.
        storeText(p, v.toCurrency().toText(), SQL_DECIMAL);
        p.size = 19;
        p.digits = 4;
        break;
    case vb::Variant::Type::Boolean:
        p.cType = SQL_C_BIT;
        p.sqlType = SQL_BIT;
        p.size = 1;
        store<unsigned char>(p, v.toBool() ? 1 : 0);
        break;
    case vb::Variant::Type::Date: {
        const QDateTime d = v.toDate();
        SQL_TIMESTAMP_STRUCT t{};
        t.year = static_cast<SQLSMALLINT>(d.date().year());
        t.month = static_cast<SQLUSMALLINT>(d.date().month());
        t.day = static_cast<SQLUSMALLINT>(d.date().day());
        t.hour = static_cast<SQLUSMALLINT>(d.time().hour());
        t.minute = static_cast<SQLUSMALLINT>(d.time().minute());
        t.second = static_cast<SQLUSMALLINT>(d.time().second());
        // Milliseconds become the nanoseconds ODBC's fraction counts: 250 ms gives 250000000.
        t.fraction = static_cast<SQLUINTEGER>(d.time().msec()) * 1000000u;
        p.cType = SQL_C_TYPE_TIMESTAMP;
        p.sqlType = SQL_TYPE_TIMESTAMP;
        // 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", with 3 fractional digits.
        p.size = 23;
        p.digits = 3;
        store(p, t);
        break;
    }
    }
    return p;
}

void bindParams(const Handle& st, std::vector<Param>& params, const Diagnostics& diagnostics) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        Param& p = params[i];
        // Parameters are numbered from 1. The buffer length counts the text's terminator, an empty
        // buffer binds as a null pointer, and the indicator is bound by address.
        diagnostics.check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                           p.sqlType, p.size, p.digits, p.buf.empty() ? nullptr : p.buf.data(),
                                           static_cast<SQLLEN>(p.buf.size()), &p.ind),
                          st);
    }
}

}  // namespace ado::odbc
