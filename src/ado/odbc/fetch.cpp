/*
 * Reads result rows from an ODBC statement into program values. describeColumns asks the driver
 * about each column, and planColumn picks a kind, a C type and a per-row buffer width for it.
 * readBlocks binds those buffers through BlockReader and fetches many rows per call, returning
 * false as soon as a bound value did not fit. readPieces and readRow instead fetch one row at a
 * time and read each value with getData, long ones in pieces. Both paths share the converters:
 * integers by magnitude, decimals to Currency or exact text, timestamps to dates, and binary to
 * upper-case hex.
 */
#include "ado/odbc/fetch.h"

#include "ado/odbc/types.h"
#include "vb/error.h"

#include <QDateTime>
#include <algorithm>
#include <climits>
#include <cstring>

using namespace Qt::StringLiterals;

namespace ado::odbc {

namespace {

// At most this many rows per fetch; BlockReader takes the smaller of this and what fits in
// kBlockBytes.
constexpr SQLULEN kBlockRows = 256;
constexpr SQLULEN kBlockBytes = 8u << 20;  // upper bound of one block's buffers
constexpr SQLULEN kLongText = 8000;        // longer text or binary columns are read piece by piece
constexpr SQLLEN kPiece = 32768;           // bytes per SQLGetData call on long values
// 2^53 (9007199254740992): every integer of at most this magnitude converts to a double exactly;
// integerValue relies on it.
constexpr int64_t kExactInDouble = int64_t{1} << 53;
constexpr SQLSMALLINT kSqlServerXml = -152;

// ODBC gives the fraction in nanoseconds, so dividing by 1,000,000 keeps milliseconds: 123456789
// becomes 123 ms. A field out of range, such as month 0, yields Null instead of an invalid
// date-time.
vb::Variant timestampValue(const SQL_TIMESTAMP_STRUCT& t) {
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000000));
    if (!date.isValid() || !time.isValid()) return vb::Variant::null();
    return vb::Variant(QDateTime(date, time));
}

// The time struct has no fraction, so sub-second precision is absent here.
vb::Variant timeValue(const SQL_TIME_STRUCT& t) {
    const QTime time(t.hour, t.minute, t.second);
    if (!time.isValid()) return vb::Variant::null();
    return vb::Variant(QDateTime(QDate(1899, 12, 30), time));  // the classic day zero
}

bool isBinaryType(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

// Text columns are fetched as SQL_C_CHAR and read here as UTF-8; decimals go to decimalValue with
// the column's scale.
vb::Variant textValue(const Column& c, QByteArray bytes) {
    if (c.kind == Kind::Binary) return vb::Variant(hexText(bytes));
    QString s = QString::fromUtf8(bytes);
    if (c.kind == Kind::Decimal) return decimalValue(s, c.info.decimalDigits);
    return vb::Variant(std::move(s));
}

// The bytes of text a piece holds when the driver does not say (SQL_NO_TOTAL, or a piece cut
// short): up to the terminator it writes after them. A NUL of the value's own may come before
// that one, so the end of the buffer is marked before each call and the terminator is the last
// NUL within the mark (a driver stops at most a character short of the end).
constexpr std::size_t kEndMark = 8;

// Fills the last bytes (up to eight) with 0x7f, never NUL, so any NUL found there after the call
// was written by the driver.
void markEnd(std::vector<char>& buf) {
    std::fill(buf.end() - static_cast<std::ptrdiff_t>(std::min(kEndMark, buf.size())), buf.end(), '\x7f');
}

// Scans back over the marked bytes, and the last NUL there is the terminator; with none, it falls
// back to the first NUL within size-1 bytes. Example: a 32768-byte buffer with the terminator at
// index 32767 gives 32767.
SQLLEN textFilled(const std::vector<char>& buf) {
    const std::size_t size = buf.size();
    for (std::size_t i = size; i-- > size - std::min(kEndMark, size);)
        if (buf[i] == 0) return static_cast<SQLLEN>(i);
    return static_cast<SQLLEN>(::strnlen(buf.data(), size - 1));
}

// The driver gives nothing more of a value it says is not complete.
ProviderError noProgress(Results& results, const Column& c) {
    // The statement's own failure is reused and its first record replaced, so the message names
    // the column that stalled.
    ProviderError e = results.failure(SQL_ERROR);
    Error& first = e.records.first();
    first.Number = vb::err::E_FAIL;
    first.SQLState = u"HY000"_s;
    first.NativeError = 0;
    first.Description = u"El controlador ODBC no entrega el resto del valor de la columna '"_s + c.info.name +
                        u"': la lectura se detuvo sin avanzar."_s;
    return e;
}

// A text, decimal or binary value in pieces. Truncation is told by SQLSTATE 01004, not by the
// lengths, which drivers report differently (SQL_NO_TOTAL, or FreeTDS's even count of hex
// digits); a call that brings nothing new ends the loop with an error.
vb::Variant pieceValue(Results& results, SQLUSMALLINT i, const Column& c, std::vector<char>& buf) {
    // Binary pieces carry no terminator; each text piece loses one byte to the NUL the driver
    // appends.
    const bool binary = c.kind == Kind::Binary;
    const SQLLEN size = static_cast<SQLLEN>(buf.size());
    QByteArray out;
    // Indicator of the previous truncated piece: a driver that reports the remaining length must
    // report less on each call.
    SQLLEN previous = -1;
    for (;;) {
        if (!binary) markEnd(buf);
        SQLLEN ind = 0;
        const SQLRETURN rc = results.getData(i, binary ? SQL_C_BINARY : SQL_C_CHAR, buf.data(), size, &ind);
        // If this comes on the first call, out stays empty and the value is an empty text.
        if (rc == SQL_NO_DATA) break;  // the call after the last piece
        results.check(rc);
        if (ind == SQL_NULL_DATA) return vb::Variant::null();
        const bool truncated = rc == SQL_SUCCESS_WITH_INFO && results.lastState() == u"01004"_s;
        SQLLEN got = 0;
        // A truncated binary piece always fills the buffer, whatever the indicator says. A text
        // length is trusted only when the piece is complete and the indicator fits.
        if (binary)
            got = truncated || ind < 0 || ind > size ? size : ind;
        else if (!truncated && ind >= 0 && ind < size)
            got = ind;
        else
            got = textFilled(buf);
        out.append(buf.data(), got);
        if (!truncated) break;
        // Example: two truncated pieces both reporting 100000 remaining, or a piece adding no
        // bytes, stop the read instead of looping forever.
        if (got == 0 || (previous >= 0 && ind >= 0 && ind >= previous)) throw noProgress(results, c);
        previous = ind;
    }
    return textValue(c, out);
}

// False for SQL NULL; v then keeps the value the caller initialised it with.
template <typename T>
bool fixedValue(Results& results, SQLUSMALLINT i, SQLSMALLINT cType, T& v) {
    SQLLEN ind = 0;
    results.check(results.getData(i, cType, &v, sizeof v, &ind));
    return ind != SQL_NULL_DATA;
}

// Fixed-size kinds come in one getData call; text, binary and decimal fall through to pieceValue
// with the caller's shared buffer.
vb::Variant oneValue(Results& results, SQLUSMALLINT i, const Column& c, std::vector<char>& buf) {
    switch (c.kind) {
    case Kind::Integer: {
        SQLBIGINT v = 0;
        return fixedValue(results, i, SQL_C_SBIGINT, v) ? integerValue(v) : vb::Variant::null();
    }
    case Kind::Double: {
        SQLDOUBLE v = 0;
        return fixedValue(results, i, SQL_C_DOUBLE, v) ? vb::Variant(static_cast<double>(v)) : vb::Variant::null();
    }
    case Kind::Bit: {
        unsigned char v = 0;
        return fixedValue(results, i, SQL_C_BIT, v) ? vb::Variant(v != 0) : vb::Variant::null();
    }
    case Kind::Timestamp: {
        SQL_TIMESTAMP_STRUCT v{};
        return fixedValue(results, i, SQL_C_TYPE_TIMESTAMP, v) ? timestampValue(v) : vb::Variant::null();
    }
    case Kind::Time: {
        SQL_TIME_STRUCT v{};
        return fixedValue(results, i, SQL_C_TYPE_TIME, v) ? timeValue(v) : vb::Variant::null();
    }
    case Kind::Text:
    case Kind::Binary:
    case Kind::Decimal: break;
    }
    return pieceValue(results, i, c, buf);
}

// The value of element r of a bound column; true in *cut when it did not fit.
vb::Variant boundValue(const Column& c, std::size_t r, bool* cut) {
    const SQLLEN ind = c.ind[r];
    if (ind == SQL_NULL_DATA) return vb::Variant::null();
    const unsigned char* p = c.data.data() + r * static_cast<std::size_t>(c.width);
    switch (c.kind) {
    case Kind::Integer: {
        SQLBIGINT v;
        std::memcpy(&v, p, sizeof v);
        return integerValue(v);
    }
    case Kind::Double: {
        SQLDOUBLE v;
        std::memcpy(&v, p, sizeof v);
        return vb::Variant(static_cast<double>(v));
    }
    case Kind::Bit: return vb::Variant(*p != 0);
    case Kind::Timestamp: {
        SQL_TIMESTAMP_STRUCT v;
        std::memcpy(&v, p, sizeof v);
        return timestampValue(v);
    }
    case Kind::Time: {
        SQL_TIME_STRUCT v;
        std::memcpy(&v, p, sizeof v);
        return timeValue(v);
    }
    case Kind::Text:
    case Kind::Binary:
    case Kind::Decimal: break;
    }
    // Text needs a byte for the terminator. Example: width 41 holds at most 40 bytes of data.
    const SQLLEN room = c.kind == Kind::Binary ? c.width : c.width - 1;
    // A value too long for its slot yields an empty variant with *cut set; the caller must read it
    // another way.
    if (ind == SQL_NO_TOTAL || ind > room) {
        *cut = true;
        return {};
    }
    return textValue(c, QByteArray(reinterpret_cast<const char*>(p), ind));
}

}  // namespace

// Long means declared long, the xml type code or name, or text/binary of unknown size (0) or over
// 8000. Example: varchar(8001) is long, varchar(8000) is not.
bool isLong(SQLSMALLINT sqlType, SQLULEN size, const QString& typeName) {
    static const QStringList longNames{u"xml"_s, u"text"_s, u"ntext"_s, u"image"_s};
    if (sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_LONGVARBINARY ||
        sqlType == kSqlServerXml || longNames.contains(typeName.trimmed(), Qt::CaseInsensitive))
        return true;
    const bool text = sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR;
    return (text || isBinaryType(sqlType)) && (size == 0 || size > kLongText);
}

// How a value of a fixed-size kind is bound: every classic type it serves, and the C type and
// buffer width per row. Text and binary columns are sized from the column instead.
struct FixedBinding {
    std::vector<DataType> types;
    Kind kind;
    SQLSMALLINT cType;
    SQLLEN width;
};
// planColumn takes the first entry listing the column's classic type; numeric and currency come as
// text so no digit is rounded.
const FixedBinding kFixedBindings[] = {
    {{adSmallInt, adInteger, adUnsignedTinyInt, adTinyInt, adBigInt}, Kind::Integer, SQL_C_SBIGINT, sizeof(SQLBIGINT)},
    {{adSingle, adDouble}, Kind::Double, SQL_C_DOUBLE, sizeof(SQLDOUBLE)},
    {{adBoolean}, Kind::Bit, SQL_C_BIT, sizeof(unsigned char)},
    {{adDBDate, adDBTimeStamp}, Kind::Timestamp, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
    {{adDBTime}, Kind::Time, SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)},
    {{adNumeric, adCurrency}, Kind::Decimal, SQL_C_CHAR, 80},  // exact digits, as text
};

Column planColumn(const Described& d) {
    Column c;
    c.info.name = d.name;
    c.info.baseTable = d.baseTable;
    c.info.baseColumn = d.baseColumn;
    c.info.type = adoType(d.sqlType, static_cast<int64_t>(d.size), d.digits, d.typeName);
    c.info.definedSize = definedSize(c.info.type, static_cast<int64_t>(d.size));
    c.info.sqlType = d.sqlType;
    c.info.columnSize = static_cast<int64_t>(d.size);
    c.info.decimalDigits = d.digits;
    c.info.isLong = isLong(d.sqlType, d.size, d.typeName);
    for (const FixedBinding& f : kFixedBindings) {
        if (std::find(f.types.begin(), f.types.end(), c.info.type) == f.types.end()) continue;
        c.kind = f.kind;
        c.cType = f.cType;
        c.width = f.width;
        return c;
    }
    if (isBinaryType(d.sqlType)) {
        c.kind = Kind::Binary;
        c.cType = SQL_C_BINARY;
        // At least one byte, so a column reporting size 0 still gets a usable slot.
        c.width = static_cast<SQLLEN>(std::max<SQLULEN>(d.size, 1));
    } else {
        c.kind = Kind::Text;
        c.cType = SQL_C_CHAR;
        // A character takes up to four bytes in UTF-8.
        c.width = static_cast<SQLLEN>(std::max<SQLULEN>(d.size, 1) * 4 + 1);
    }
    return c;
}

std::vector<Column> describeColumns(Results& results) {
    SQLSMALLINT n = 0;
    results.check(results.columnCount(&n));
    std::vector<Column> cols;
    // A negative column count from the driver is treated as none.
    cols.reserve(static_cast<size_t>(std::max<SQLSMALLINT>(n, 0)));
    // ODBC numbers columns from 1.
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(n, 0)); ++i) {
        Described d;
        results.check(results.describe(i, &d));
        cols.push_back(planColumn(d));
    }
    return cols;
}

BlockReader::BlockReader(Results& results, std::vector<Column>& cols) : results_(results), cols_(cols) {
    SQLULEN rowBytes = 0;
    for (const Column& c : cols) rowBytes += static_cast<SQLULEN>(c.width) + sizeof(SQLLEN);
    // Rows per block is 8 MiB divided by the bytes of one row, clamped to 1..256. Example: 100000
    // bytes a row gives 83 rows; 10 bytes gives 256.
    const SQLULEN block = std::clamp<SQLULEN>(kBlockBytes / std::max<SQLULEN>(rowBytes, 1), 1, kBlockRows);
    status_.assign(block, 0);
    try {
        results.check(results.setBlock(block, &fetched_, status_.data()));
        for (std::size_t i = 0; i < cols.size(); ++i) {
            Column& c = cols[i];
            c.data.assign(static_cast<std::size_t>(c.width) * block, 0);
            c.ind.assign(block, 0);
            results.check(
                results.bind(static_cast<SQLUSMALLINT>(i + 1), c.cType, c.data.data(), c.width, c.ind.data()));
        }
    } catch (...) {
        // Undoes what setup reached, as the destructor does, before rethrowing, so the statement
        // is not left pointing at this object's buffers.
        results.bind(1, SQL_C_DEFAULT, nullptr, 0, nullptr);
        results.setBlock(1, nullptr, nullptr);
        throw;
    }
}

BlockReader::~BlockReader() {
    // The buffers die with the columns' vectors, so the statement must stop writing to them here.
    results_.bind(1, SQL_C_DEFAULT, nullptr, 0, nullptr);
    results_.setBlock(1, nullptr, nullptr);
}

// Walks the rows already in the block before fetching another. The fetch writes fetched_ through
// the pointer handed to setBlock. Rows marked SQL_ROW_NOROW are skipped, and an erroring row
// throws.
bool BlockReader::next() {
    for (;;) {
        if (started_ && row_ + 1 < fetched_) {
            ++row_;
        } else {
            if (done_) return false;
            // Cleared first so that a successful fetch reporting zero rows is taken as the end.
            fetched_ = 0;
            const SQLRETURN rc = results_.fetch();
            if (rc == SQL_NO_DATA || (succeeded(rc) && fetched_ == 0)) {
                done_ = true;
                return false;
            }
            results_.check(rc);
            started_ = true;
            row_ = 0;
        }
        if (status_[row_] == SQL_ROW_NOROW) continue;
        if (status_[row_] == SQL_ROW_ERROR) throw results_.failure(SQL_ERROR);
        cut_ = false;
        for (const Column& c : cols_) {
            if (c.kind != Kind::Text && c.kind != Kind::Binary && c.kind != Kind::Decimal) continue;
            const SQLLEN ind = c.ind[row_];
            const SQLLEN room = c.kind == Kind::Binary ? c.width : c.width - 1;
            // A null value never counts as cut, whatever its slot holds.
            if (ind != SQL_NULL_DATA && (ind == SQL_NO_TOTAL || ind > room)) cut_ = true;
        }
        return true;
    }
}

vb::Variant BlockReader::value(std::size_t column) const {
    bool cut = false;
    return boundValue(cols_[column], row_, &cut);
}

// Text that fits is appended as raw bytes without building a variant; the condition ind < width is
// the same limit as room = width - 1.
void BlockReader::appendRow(Cells& cells) const {
    for (const Column& c : cols_) {
        const SQLLEN ind = c.ind[row_];
        if (c.kind == Kind::Text && ind >= 0 && ind < c.width) {
            cells.appendText(reinterpret_cast<const char*>(c.data.data() + row_ * static_cast<std::size_t>(c.width)),
                             static_cast<std::size_t>(ind));
            continue;
        }
        bool cut = false;
        cells.push_back(boundValue(c, row_, &cut));
    }
}

// Returns false at the first row with a value cut; cells then hold only the rows before it.
bool readBlocks(Results& results, std::vector<Column>& cols, Cells& cells) {
    cells.reset(static_cast<int>(cols.size()));
    BlockReader reader(results, cols);
    while (reader.next()) {
        if (reader.cut()) return false;
        reader.appendRow(cells);
    }
    return true;
}

// Returns false at the end with row left empty; each call allocates its own piece buffer.
bool readRow(Results& results, const std::vector<Column>& cols, std::vector<vb::Variant>& row) {
    row.clear();
    const SQLRETURN rc = results.fetch();
    if (rc == SQL_NO_DATA) return false;
    results.check(rc);
    std::vector<char> buf(static_cast<std::size_t>(kPiece));
    for (std::size_t i = 0; i < cols.size(); ++i)
        row.push_back(oneValue(results, static_cast<SQLUSMALLINT>(i + 1), cols[i], buf));
    return true;
}

// Every row and column appends one cell in order, so cells fill row-major with cols.size() values
// per row.
void readPieces(Results& results, const std::vector<Column>& cols, Cells& cells) {
    cells.reset(static_cast<int>(cols.size()));
    // One buffer for every piece of every value, never cleared: the lengths say what is in it.
    std::vector<char> buf(static_cast<std::size_t>(kPiece));
    for (;;) {
        const SQLRETURN rc = results.fetch();
        if (rc == SQL_NO_DATA) break;
        results.check(rc);
        for (std::size_t i = 0; i < cols.size(); ++i)
            cells.push_back(oneValue(results, static_cast<SQLUSMALLINT>(i + 1), cols[i], buf));
    }
}

// A Currency is the value times 10000 in an int64. Zeros past the fourth decimal are dropped, but
// any other digit there sends the text through unchanged. Example: "-12.5" gives whole 12 and
// fraction 5, padded to 5000, so Currency -125000.
vb::Variant decimalValue(const QString& text, int columnScale) {
    const QString t = text.trimmed();
    if (columnScale <= 4 && !t.contains(u'e', Qt::CaseInsensitive)) {
        qsizetype i = 0;
        bool negative = false;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
        int64_t whole = 0;
        int64_t fraction = 0;
        int decimals = 0;
        // Empty or sign-only text is not a number and falls through.
        bool ok = i < t.size();
        bool point = false;
        for (; ok && i < t.size(); ++i) {
            const QChar c = t[i];
            if (c == u'.' && !point) {
                point = true;
            } else if (!c.isDigit()) {
                ok = false;
            } else if (point) {
                if (c != u'0' || decimals < 4) {
                    if (++decimals > 4)
                        ok = false;
                    else
                        fraction = fraction * 10 + c.digitValue();
                }
            } else {
                // Together with the check below, this caps the whole part at 922337203685476, so
                // that whole * 10000 + 9999 still fits in an int64.
                if (whole > 922337203685476LL / 10)
                    ok = false;
                else
                    whole = whole * 10 + c.digitValue();
            }
        }
        if (ok) {
            while (decimals < 4) {
                fraction *= 10;
                ++decimals;
            }
            if (whole <= 922337203685476LL) {
                const int64_t scaled = whole * 10000 + fraction;
                return vb::Variant(vb::Currency{negative ? -scaled : scaled});
            }
        }
    }
    // More decimals or digits than a Currency holds: the exact text, never a rounded Double.
    return vb::Variant(t);
}

// A 32-bit Long when in range, else a Double while exact, else decimal text so no digit is lost.
// Example: 3000000000 becomes a Double and 2^60 becomes text.
vb::Variant integerValue(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return vb::Variant(static_cast<int32_t>(v));
    if (v >= -kExactInDouble && v <= kExactInDouble) return vb::Variant(static_cast<double>(v));
    return vb::Variant(QString::number(v));
}

// Two upper-case digits per byte: bytes 0x0A 0xFF give "0AFF".
QString hexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

}  // namespace ado::odbc
