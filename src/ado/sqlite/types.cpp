/*
 * Maps the column types that SQLite schemas declare to ADO types, sizes and precisions, and
 * converts values both ways between SQLite and vb::Variant. mapDeclaredType picks a ValueKind for
 * each column (Plain, Date, Currency, Boolean). readValue and appendValue then use it to turn each
 * storage class into a Variant or a cell. appendValue writes the common cases straight into Cells
 * and hands every other case to readValue, so the two give the same values. bindValue goes the
 * other way. Dates are written with dateText in the same layout that parseIsoDate reads back.
 */
#include "ado/sqlite/types.h"

#include <QStringEncoder>
#include <cmath>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace ado::sqlite {

bool DeclaredType::isText() const { return isTextType(type); }

// A blank declaration returns the default DeclaredType with known left false. Otherwise the name
// is matched in upper case, so "nvarchar(max)" gives name NVARCHAR with max set, and so
// adLongVarWChar of 1073741823.
DeclaredType mapDeclaredType(const QString& declared) {
    DeclaredType t;
    const QString decl = declared.trimmed().toUpper();
    if (decl.isEmpty()) return t;
    t.known = true;

    // "NAME(a, b)": the name and up to two numbers ("MAX" counts as unlimited).
    const qsizetype paren = decl.indexOf(u'(');
    // simplified() collapses runs of inner spaces, so "UNSIGNED  BIG INT" still matches the exact
    // name below.
    const QString name = (paren < 0 ? decl : decl.left(paren)).simplified();
    int a = -1, b = -1;
    bool max = false;
    if (paren >= 0) {
        // Only the text up to the first ")" is read: "DECIMAL(10,2) NOT NULL" gives the arguments
        // "10" and "2".
        const QString args = decl.mid(paren + 1).section(u')', 0, 0);
        const QStringList parts = args.split(u',');
        bool ok = false;
        // A first argument that is not a number leaves a at -1. Only the word MAX then sets max:
        // "VARCHAR(MAX)" is unlimited, while "VARCHAR(x)" falls back to the default size.
        a = parts.value(0).trimmed().toInt(&ok);
        if (!ok) {
            a = -1;
            max = parts.value(0).trimmed() == u"MAX"_s;
        }
        if (parts.size() > 1) {
            b = parts.value(1).trimmed().toInt(&ok);
            if (!ok) b = -1;
        }
    }
    auto set = [&](DataType type, int32_t size, ValueKind kind = ValueKind::Plain) {
        t.type = type;
        t.definedSize = size;
        t.kind = kind;
    };
    // For text types, max selects the long type; otherwise a positive size is used as given, else
    // the default. So "VARCHAR" with no size is 255 and "CHAR" is 1.
    auto text = [&](DataType type, DataType longType, int32_t defaultSize, int32_t longSize) {
        if (max)
            set(longType, longSize);
        else
            set(type, a > 0 ? a : defaultSize);
    };
    // Only the VAR and CHAR branches read this flag; any other name starting with N is matched
    // earlier.
    const bool national = name.startsWith(u"N"_s) || name.startsWith(u"NATIONAL"_s);

    // The order of the tests matters. Exact names such as BIGINT and SMALLINT come before the
    // contains("INT") test, which would otherwise take them. TEXT, BLOB and VARBINARY come before
    // the VAR and CHAR tests. Precision is the count of decimal digits the type can hold.
    if (name == u"TINYINT"_s) {
        set(adUnsignedTinyInt, 1);
        t.precision = 3;
    } else if (name == u"SMALLINT"_s || name == u"INT2"_s) {
        set(adSmallInt, 2);
        t.precision = 5;
    } else if (name == u"BIGINT"_s || name == u"INT8"_s || name == u"UNSIGNED BIG INT"_s) {
        set(adBigInt, 8);
        t.precision = 19;
    } else if (name == u"BIT"_s || name == u"BOOLEAN"_s || name == u"BOOL"_s)
        set(adBoolean, 2, ValueKind::Boolean);
    else if (name.contains(u"INT"_s)) {
        set(adInteger, 4);
        t.precision = 10;
    } else if (name == u"MONEY"_s || name == u"CURRENCY"_s) {
        set(adCurrency, 8, ValueKind::Currency);
        t.precision = 19;
        t.scale = 4;
    } else if (name == u"SMALLMONEY"_s) {
        set(adCurrency, 4, ValueKind::Currency);
        t.precision = 10;
        t.scale = 4;
    } else if (name == u"DECIMAL"_s || name == u"NUMERIC"_s) {
        // Without arguments, DECIMAL is precision 18 and scale 0. DECIMAL(10,2) gives scale 2 and
        // so Currency; DECIMAL(10,6) gives scale 6 and so Plain, read as a Double.
        t.precision = a > 0 ? a : 18;
        t.scale = b >= 0 ? b : 0;
        // Up to four decimals a Currency holds the value exactly; beyond that a Double is closer.
        set(adNumeric, 19, t.scale <= 4 ? ValueKind::Currency : ValueKind::Plain);
    } else if (name == u"REAL"_s || name == u"FLOAT"_s || name.startsWith(u"DOUBLE"_s)) {
        set(adDouble, 8);
        t.precision = 15;
    } else if (name == u"DATE"_s)
        set(adDBDate, 16, ValueKind::Date);
    else if (name == u"TIME"_s)
        set(adDBTime, 16);
    else if (name == u"DATETIME"_s || name == u"SMALLDATETIME"_s || name == u"DATETIME2"_s || name == u"TIMESTAMP"_s ||
             name == u"DATETIMEOFFSET"_s)
        set(adDBTimeStamp, 16, ValueKind::Date);
    else if (name == u"NTEXT"_s)
        set(adLongVarWChar, 1073741823);
    else if (name == u"TEXT"_s || name == u"CLOB"_s)
        set(adLongVarChar, 2147483647);
    else if (name == u"IMAGE"_s || name == u"BLOB"_s)
        set(adLongVarBinary, 2147483647);
    else if (name == u"VARBINARY"_s) {
        // VARBINARY(MAX) is the long binary type; VARBINARY with no size is 1 byte, as BINARY is.
        if (max)
            set(adLongVarBinary, 2147483647);
        else
            set(adVarBinary, a > 0 ? a : 1);
    } else if (name == u"BINARY"_s)
        set(adBinary, a > 0 ? a : 1);
    else if (name == u"UNIQUEIDENTIFIER"_s)
        set(adVarWChar, 38);
    else if (name.contains(u"VAR"_s) || name.contains(u"VARYING"_s)) {
        // "NVARCHAR(50)" gives adVarWChar of 50; "VARCHAR" gives adVarChar of 255.
        if (national)
            text(adVarWChar, adLongVarWChar, 255, 1073741823);
        else
            text(adVarChar, adLongVarChar, 255, 2147483647);
    } else if (name.contains(u"CHAR"_s)) {
        // VAR names were taken above, so this branch sees CHAR, NCHAR, CHARACTER and the like:
        // "NCHAR(10)" gives adWChar of 10.
        if (national)
            text(adWChar, adLongVarWChar, 1, 1073741823);
        else
            text(adChar, adLongVarChar, 1, 2147483647);
    }
    // SQLite's affinity rules for any other name.
    else if (name.contains(u"CLOB"_s) || name.contains(u"TEXT"_s))
        set(adLongVarWChar, 1073741823);
    else if (name.contains(u"BLOB"_s))
        set(adLongVarBinary, 2147483647);
    else if (name.contains(u"REAL"_s) || name.contains(u"FLOA"_s) || name.contains(u"DOUB"_s))
        set(adDouble, 8);
    else
        set(adVarWChar, 255);
    // A name nothing matched, such as "JSON", ends as adVarWChar of 255.
    return t;
}

namespace {

// Reads exactly count ASCII digits starting at from. It fails when the text is too short or any
// character is not a digit, and then leaves out unchanged.
bool digits(QStringView s, qsizetype from, qsizetype count, int& out) {
    if (from + count > s.size()) return false;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    return true;
}

}  // namespace

// Accepts "yyyy-MM-dd", optionally followed by a space or "T" and "HH:mm", then optionally ":ss",
// then optionally "." and one or more digits. Any other trailing text, a time zone included, gives
// an invalid QDateTime.
QDateTime parseIsoDate(QStringView s) {
    int y, mo, d, h = 0, mi = 0, se = 0, ms = 0;
    if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != u'-' || !digits(s, 5, 2, mo) || s[7] != u'-' ||
        !digits(s, 8, 2, d))
        return {};
    qsizetype i = 10;
    if (i < s.size()) {
        // The index test makes sure the colon after the hour exists before it is read.
        if ((s[i] != u' ' && s[i] != u'T') || !digits(s, i + 1, 2, h) || i + 3 >= s.size() || s[i + 3] != u':' ||
            !digits(s, i + 4, 2, mi))
            return {};
        i += 6;
        if (i < s.size()) {
            if (s[i] != u':' || !digits(s, i + 1, 2, se)) return {};
            i += 3;
            if (i < s.size()) {
                if (s[i] != u'.') return {};
                ++i;
                int scale = 100;
                const qsizetype fracStart = i;
                // Fraction digits are weighted 100, 10, 1 and then 0. So ".5" is 500 ms, ".123" is
                // 123 ms, and ".1234" is also 123 ms: digits after the third are checked but add
                // nothing.
                while (i < s.size() && s[i].isDigit()) {
                    ms += (s[i].unicode() - u'0') * scale;
                    scale /= 10;
                    ++i;
                }
                // A bare "." or any character after the fraction rejects the whole text.
                if (i == fracStart || i != s.size()) return {};
            }
        }
    }
    // Fields that passed as digits can still be out of range, such as month 13 or minute 61; QDate
    // and QTime reject them here.
    const QDate date(y, mo, d);
    const QTime time(h, mi, se, ms);
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

// Builds text that parseIsoDate reads back. The date alone is written only when dateOnly is set
// and the time is midnight; milliseconds are written only when they are not zero.
QString dateText(const QDateTime& d, bool dateOnly) {
    const QTime t = d.time();
    if (dateOnly && t == QTime(0, 0)) return d.toString(u"yyyy-MM-dd"_s);
    if (t.msec() != 0) return d.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    return d.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

namespace {

// The largest int64 divided by 10000 is about 9.22e14, so values below this limit convert to
// Currency without overflow.
constexpr double kCurrencyLimit = 9.2e14;  // |value| a Currency holds (int64 / 10000, with margin)

// Boolean is any nonzero value. Currency falls back to a Double when the value is too large. Plain
// and Date stay Double.
vb::Variant number(double d, ValueKind kind) {
    switch (kind) {
    case ValueKind::Boolean: return vb::Variant(d != 0.0);
    case ValueKind::Currency:
        if (std::fabs(d) < kCurrencyLimit) return vb::Variant(vb::Currency::fromDouble(d));
        return vb::Variant(d);
    default: return vb::Variant(d);
    }
}

}  // namespace

namespace {

// Whether every byte is plain ASCII.
bool isAscii(const char* in, qsizetype n) {
    qsizetype i = 0;
#ifdef __SSE2__
    // The SSE2 movemask collects the high bit of 16 bytes at once. Eight-byte words and then
    // single bytes cover the rest: for 21 bytes, that is one 16-byte block and five single bytes.
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))) != 0) return false;
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(in[i]) & 0x80) return false;
    return true;
}

// UTF-8 into a string, the same text QString::fromUtf8 gives. Plain ASCII is assigned as
// Latin-1, which writes into the string's own memory when nothing else holds it and it is
// large enough.
void decodeInto(QString& into, const char* utf8, qsizetype bytes) {
    if (isAscii(utf8, bytes))
        into = QLatin1StringView(utf8, bytes);
    else
        into = QString::fromUtf8(utf8, bytes);
}

}  // namespace

// Dispatches on the value's storage class, not on the declared type; kind then chooses the
// conversion.
vb::Variant readValue(sqlite3_stmt* st, int column, ValueKind kind, QString* reuse) {
    // One column_value and the cheap value_* accessors: a third of the API calls of column_type +
    // column_text + column_bytes, which matters at millions of cells.
    sqlite3_value* value = sqlite3_column_value(st, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_value_int64(value);
        if (kind == ValueKind::Plain || kind == ValueKind::Date) {
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                return vb::Variant(static_cast<int32_t>(v));
            // A double holds every whole number up to 2^53; beyond, its exact text (as ODBC gives a
            // bigint), so a key still finds its row.
            constexpr sqlite3_int64 exacto = sqlite3_int64{1} << 53;
            // 2^53 is 9007199254740992: from there on, the integer is returned as its decimal
            // text.
            if (v > -exacto && v < exacto) return vb::Variant(static_cast<double>(v));
            return vb::Variant(QString::number(v));
        }
        // The bounds keep v times 10000 inside int64: 12 becomes Currency 120000, which is
        // 12.0000.
        if (kind == ValueKind::Currency && v > -922337203685477 && v < 922337203685477)
            return vb::Variant(vb::Currency{v * 10000});
        return number(static_cast<double>(v), kind);
    }
    // A REAL in a date column is read as a plain Double, not as a date.
    case SQLITE_FLOAT: return number(sqlite3_value_double(value), kind == ValueKind::Date ? ValueKind::Plain : kind);
    case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int bytes = sqlite3_value_bytes(value);
        // Only non-empty Plain text reuses the caller's string, so its memory is used again from
        // row to row; every other case decodes a new QString.
        if (reuse && kind == ValueKind::Plain && bytes > 0) {
            decodeInto(*reuse, p, bytes);
            return vb::Variant(*reuse);
        }
        QString s = QString::fromUtf8(p, bytes);
        // Date text that parseIsoDate rejects stays text. Currency text such as " 12.5 " is
        // trimmed and becomes Currency 12.5; "abc" stays text.
        if (kind == ValueKind::Date) {
            QDateTime d = parseIsoDate(s);
            if (d.isValid()) return vb::Variant(d);
        } else if (kind == ValueKind::Currency) {
            bool ok = false;
            const double d = s.trimmed().toDouble(&ok);
            if (ok) return number(d, kind);
        }
        return vb::Variant(std::move(s));
    }
    case SQLITE_BLOB: {
        // A blob is read as upper-case hex: the bytes 0x0A 0xFF give "0AFF".
        const QByteArray bytes(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
        return vb::Variant(QString::fromLatin1(bytes.toHex().toUpper()));
    }
    default: return vb::Variant::null();
    }
}

// NULL, int32 integers, integers within ±2^53, floats in Plain or Date columns, and Plain text are
// appended without a Variant. Everything else falls through to readValue, which gets no reuse
// string.
void appendValue(Cells& cells, sqlite3_stmt* st, int column, ValueKind kind) {
    sqlite3_value* value = sqlite3_column_value(st, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return cells.appendNull();
    case SQLITE_INTEGER:
        if (kind == ValueKind::Plain || kind == ValueKind::Date) {
            const sqlite3_int64 v = sqlite3_value_int64(value);
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                return cells.appendInteger(static_cast<int32_t>(v));
            // Beyond 2^53 a double rounds: readValue gives the exact text.
            constexpr sqlite3_int64 exacto = sqlite3_int64{1} << 53;
            if (v > -exacto && v < exacto) return cells.appendDouble(static_cast<double>(v));
        }
        break;
    case SQLITE_FLOAT:
        if (kind == ValueKind::Plain || kind == ValueKind::Date) return cells.appendDouble(sqlite3_value_double(value));
        break;
    case SQLITE_TEXT:
        if (kind == ValueKind::Plain) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return cells.appendText(p, static_cast<std::size_t>(sqlite3_value_bytes(value)));
        }
        break;
    default: break;
    }
    cells.push_back(readValue(st, column, kind));
}

// Returns SQLite's result code. Empty and Null both bind SQL NULL.
int bindValue(sqlite3_stmt* st, int index, const vb::Variant& v, bool dateOnly) {
    switch (v.type()) {
    case vb::Variant::Type::Empty:
    case vb::Variant::Type::Null: return sqlite3_bind_null(st, index);
    case vb::Variant::Type::Text: {
        // Encoded straight into memory SQLite takes over: one conversion, no copy.
        const QString& s = *v.text();
        // One UTF-16 unit is at most 3 UTF-8 bytes, and a surrogate pair is 2 units for 4 bytes,
        // so 3 bytes per unit plus a terminator always fits.
        char* utf8 = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(s.size()) * 3 + 1));
        if (!utf8) return SQLITE_NOMEM;
        // ASCII (a code, a key: nearly every value bound) is its own UTF-8, copied as it is.
        qsizetype ascii = 0;
        const char16_t* u = reinterpret_cast<const char16_t*>(s.utf16());
        while (ascii < s.size() && u[ascii] < 0x80) {
            utf8[ascii] = static_cast<char>(u[ascii]);
            ++ascii;
        }
        // When the whole string is ASCII, the copied prefix already is the UTF-8 text. Otherwise
        // the encoder writes the whole string again from the start, and end - utf8 is its length.
        if (ascii == s.size())
            return sqlite3_bind_text64(st, index, utf8, static_cast<sqlite3_uint64>(ascii), sqlite3_free, SQLITE_UTF8);
        QStringEncoder encoder(QStringEncoder::Utf8);
        const char* end = encoder.appendToBuffer(utf8, s);
        return sqlite3_bind_text64(st, index, utf8, static_cast<sqlite3_uint64>(end - utf8), sqlite3_free, SQLITE_UTF8);
    }
    case vb::Variant::Type::Integer: return sqlite3_bind_int64(st, index, v.toInt());
    case vb::Variant::Type::Double: {
        const double d = v.toDouble();
        // Whole numbers go in as integers, so a key or an INTEGER column compares as it was read.
        if (std::fabs(d) < 9.0e15 && d == std::trunc(d))
            return sqlite3_bind_int64(st, index, static_cast<sqlite3_int64>(d));
        return sqlite3_bind_double(st, index, d);
    }
    case vb::Variant::Type::Currency: return sqlite3_bind_double(st, index, v.toCurrency().toDouble());
    case vb::Variant::Type::Boolean: return sqlite3_bind_int(st, index, v.toBool() ? 1 : 0);
    // The text lives in a local QByteArray, so SQLITE_TRANSIENT makes SQLite take its own copy
    // before the function returns.
    case vb::Variant::Type::Date: {
        const QByteArray utf8 = dateText(v.toDate(), dateOnly).toUtf8();
        return sqlite3_bind_text(st, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    }
    return SQLITE_OK;
}

}  // namespace ado::sqlite
