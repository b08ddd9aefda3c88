// The ODBC provider: SQL Server, Oracle or any ODBC data source through unixODBC.
//
// Text crosses the driver manager as UTF-8, through the narrow calls and SQL_C_CHAR. The
// manager passes it untouched to a narrow driver (the SQLite one), whereas its wide-to-narrow
// conversion depends on the locale and overruns its buffer on accented text. FreeTDS is told
// ClientCharset=UTF-8, Microsoft's driver follows the UTF-8 locale Qt sets, and Oracle's client
// gets NLS_LANG=.AL32UTF8 unless the installation chose another.
#include "ado/odbc_support.h"
#include "ado/provider.h"
#include "vb/error.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace Qt::StringLiterals;

namespace ado {
namespace odbc {

namespace {
std::atomic<uint64_t> gFetchCalls{0};
}

uint64_t fetchCalls() { return gFetchCalls.load(); }

}  // namespace odbc

namespace {

constexpr int32_t XACT_E_NOTRANSACTION = static_cast<int32_t>(0x8004D00Eu);
constexpr SQLULEN kBlockRows = 256;
constexpr SQLULEN kBlockBytes = 8u << 20;  // upper bound of one block's buffers
constexpr SQLULEN kLongText = 8000;        // longer text columns are read piece by piece
constexpr SQLLEN kPiece = 32768;           // bytes per SQLGetData call on long values

// A text for the driver: UTF-8, kept alive by the caller.
SQLCHAR* sqlText(const QByteArray& utf8) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(utf8.constData())); }
QString fromDriver(const void* p, qsizetype bytes) {
    return QString::fromUtf8(static_cast<const char*>(p), std::max<qsizetype>(bytes, 0));
}
SQLPOINTER intAttr(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(v); }

// One ODBC handle, freed on every path.
class Handle {
public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE h) : type_(type), h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : type_(o.type_), h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            type_ = o.type_;
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    void reset() {
        if (h_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, h_);
        h_ = SQL_NULL_HANDLE;
    }
    SQLHANDLE get() const { return h_; }
    SQLSMALLINT type() const { return type_; }

private:
    SQLSMALLINT type_ = SQL_HANDLE_STMT;
    SQLHANDLE h_ = SQL_NULL_HANDLE;
};

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// ---- values ---------------------------------------------------------------------------------------

// How the values of a column are fetched and turned into Variants.
enum class Kind { Text, Integer, Double, Bit, Timestamp, Time, Decimal };

struct Column {
    ColumnInfo info;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    Kind kind = Kind::Text;
    bool isLong = false;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;                 // bytes of one bound element
    std::vector<unsigned char> data;  // block buffers, column-wise
    std::vector<SQLLEN> ind;
};

// A decimal text as a Currency when it has at most four decimals and fits; else a Double.
vb::Variant decimalValue(const QString& text, int columnScale) {
    const QString t = text.trimmed();
    if (columnScale <= 4 && !t.contains(u'e', Qt::CaseInsensitive)) {
        qsizetype i = 0;
        bool negative = false;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
        int64_t whole = 0;
        int64_t fraction = 0;
        int decimals = 0;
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
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? vb::Variant(d) : vb::Variant(t);
}

vb::Variant integerValue(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return vb::Variant(static_cast<int32_t>(v));
    return vb::Variant(static_cast<double>(v));
}

vb::Variant timestampValue(const SQL_TIMESTAMP_STRUCT& t) {
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000000));
    if (!date.isValid() || !time.isValid()) return vb::Variant::null();
    return vb::Variant(QDateTime(date, time));
}

vb::Variant timeValue(const SQL_TIME_STRUCT& t) {
    const QTime time(t.hour, t.minute, t.second);
    if (!time.isValid()) return vb::Variant::null();
    return vb::Variant(QDateTime(QDate(1899, 12, 30), time));  // the classic day zero
}

// ---- parameters -----------------------------------------------------------------------------------

struct Param {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    std::vector<unsigned char> buf;
    SQLLEN ind = SQL_NULL_DATA;
};

template <typename T>
void store(Param& p, const T& value) {
    p.buf.resize(sizeof(T));
    std::memcpy(p.buf.data(), &value, sizeof(T));
    p.ind = sizeof(T);
}

// Text goes as UTF-8 declared national, so SQL Server keeps every character even in an nvarchar.
void storeText(Param& p, const QString& s, SQLSMALLINT sqlType = 0) {
    const QByteArray utf8 = s.toUtf8();
    p.buf.assign(utf8.constData(), utf8.constData() + utf8.size() + 1);
    p.ind = utf8.size();
    p.cType = SQL_C_CHAR;
    p.sqlType = sqlType ? sqlType : (s.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR);
    p.size = std::max<SQLULEN>(1, static_cast<SQLULEN>(s.size()));
}

Param toParam(const vb::Variant& v) {
    Param p;
    switch (v.type()) {
    case vb::Variant::Type::Empty:
    case vb::Variant::Type::Null: break;
    case vb::Variant::Type::Text: storeText(p, *v.text()); break;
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
        t.fraction = static_cast<SQLUINTEGER>(d.time().msec()) * 1000000u;
        p.cType = SQL_C_TYPE_TIMESTAMP;
        p.sqlType = SQL_TYPE_TIMESTAMP;
        p.size = 23;
        p.digits = 3;
        store(p, t);
        break;
    }
    }
    return p;
}

bool isNullish(const vb::Variant& v) { return v.isNull() || v.isEmpty(); }

// A name written into SQL: as it is when it is a plain identifier (so Oracle folds it as it
// folds the statement's own names), quoted otherwise.
QString sqlName(const QString& name, const QString& quote) {
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'#' || c == u'[' || c == u']' ||
              c == u'"'))
            plain = false;
    if (plain || quote.trimmed().isEmpty()) return name;
    QString n = name;
    return quote + n.replace(quote, quote + quote) + quote;
}

// "[dbo].[T]", "dbo.T", "\"T\"" → the bare parts.
QStringList nameParts(const QString& table) {
    QStringList parts;
    QString cur;
    QChar close;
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
    parts << cur;
    return parts;
}

// ---- the provider ---------------------------------------------------------------------------------

class OdbcProvider final : public Provider {
public:
    OdbcProvider(const ConnectionText& text, Family family, int timeoutSeconds) {
        dialect_ = odbc::dialectOf(text, family);
        reported_ = odbc::reportedText(text, family);
        password_ = text.valueOf({u"Pwd"_s, u"Password"_s});
        switch (dialect_) {
        case odbc::Dialect::SqlServer:
            source_ = u"Microsoft OLE DB Provider for SQL Server"_s;
            catalog_ = text.valueOf({u"Database"_s, u"Initial Catalog"_s});
            break;
        case odbc::Dialect::Oracle: source_ = u"OraOLEDB"_s; break;
        case odbc::Dialect::PassThrough:
            source_ = u"Microsoft OLE DB Provider for ODBC Drivers"_s;
            catalog_ = text.valueOf({u"Database"_s, u"Initial Catalog"_s});
            break;
        }
        commandTimeout_ = std::max(0, timeoutSeconds);

        SQLHANDLE h = SQL_NULL_HANDLE;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw single(vb::err::E_FAIL, u"No se puede iniciar el administrador de controladores ODBC."_s, u"IM004"_s);
        env_ = Handle(SQL_HANDLE_ENV, h);
        check(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, intAttr(SQL_OV_ODBC3), 0), env_);
        check(SQLAllocHandle(SQL_HANDLE_DBC, env_.get(), &h), env_);
        dbc_ = Handle(SQL_HANDLE_DBC, h);
        if (timeoutSeconds > 0) {
            // Not every driver knows both; a refusal here is no reason not to try the connection.
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT, intAttr(static_cast<SQLULEN>(timeoutSeconds)), 0);
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_TIMEOUT, intAttr(static_cast<SQLULEN>(timeoutSeconds)),
                              0);
        }
        if (dialect_ == odbc::Dialect::Oracle && !qEnvironmentVariableIsSet("NLS_LANG"))
            qputenv("NLS_LANG", ".AL32UTF8");
        const QByteArray connect = odbc::driverText(text, family).toUtf8();
        check(
            SQLDriverConnect(dbc_.get(), nullptr, sqlText(connect), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            dbc_);
        connected_ = true;
        quote_ = infoText(SQL_IDENTIFIER_QUOTE_CHAR);
    }

    ~OdbcProvider() override {
        if (!connected_) return;
        if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
        SQLDisconnect(dbc_.get());
    }

    QString connectionString() const override { return reported_; }

    QString defaultDatabase() const override {
        char buf[1024] = {};
        SQLINTEGER len = 0;
        const SQLRETURN rc = SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len);
        if (succeeded(rc) && len > 0) return fromDriver(buf, std::min<qsizetype>(len, qsizetype(sizeof buf) - 1));
        return catalog_;
    }

    void setDefaultDatabase(const QString& name) override {
        const QString n = name.trimmed();
        // Oracle has no catalogs: there is nothing to change.
        if (dialect_ == odbc::Dialect::Oracle) return;
        if (n.isEmpty() || n.compare(defaultDatabase(), Qt::CaseInsensitive) == 0) return;
        const QByteArray utf8 = n.toUtf8();
        const SQLRETURN rc = SQLSetConnectAttr(dbc_.get(), SQL_ATTR_CURRENT_CATALOG, sqlText(utf8),
                                               static_cast<SQLINTEGER>(utf8.size()));
        if (!succeeded(rc)) {
            ProviderError e = diagnose(dbc_, rc);
            // Drivers without catalogs (Oracle, SQLite) keep the name; the database stays the one connected.
            const QString state = e.records.first().SQLState;
            if (state != u"HYC00"_s && state != u"HY092"_s && state != u"IM001"_s) throw e;
        }
        catalog_ = n;
    }

    void setCommandTimeout(int seconds) override { commandTimeout_ = std::max(0, seconds); }

    int64_t execute(const QString& sql) override {
        Handle st = statement();
        const QByteArray text = sql.toUtf8();
        SQLRETURN rc = SQLExecDirect(st.get(), sqlText(text), SQL_NTS);
        check(rc, st);
        // A batch yields one result per statement; the count is the sum of those that change
        // rows, -1 when none does (DDL only).
        int64_t total = -1;
        for (;;) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(st.get(), &columns);
            SQLLEN n = -1;
            if (columns == 0 && succeeded(SQLRowCount(st.get(), &n)) && n >= 0) total = (total < 0 ? 0 : total) + n;
            rc = SQLMoreResults(st.get());
            if (rc == SQL_NO_DATA) break;
            check(rc, st);
        }
        return total;
    }

    RowSet query(const QString& sql, bool updatable) override {
        RowSet rows;
        {
            Handle st = run(sql);
            if (!st.get()) return rows;  // no statement of the text returns columns
            std::vector<Column> cols = describe(st);
            const bool anyLong = std::any_of(cols.begin(), cols.end(), [](const Column& c) { return c.isLong; });
            bool complete = anyLong ? readPieces(st, cols, rows) : readBlocks(st, cols, rows);
            if (!complete) {
                // A value longer than its column claims (SQLite does not enforce declared
                // sizes): read the statement again value by value rather than cut anything.
                if (!repeatable(sql))
                    throw single(
                        vb::err::E_FAIL,
                        u"Un valor es más largo que el tamaño declarado de su columna y la instrucción no se puede repetir para leerlo entero."_s,
                        u"01004"_s);
                st = Handle();
                rows = RowSet();
                Handle again = run(sql);
                cols = describe(again);
                readPieces(again, cols, rows);
            }
            for (const Column& c : cols) rows.columns.append(c.info);
        }
        if (updatable) prepareUpdates(sql, rows);
        return rows;
    }

    int64_t update(const RowUpdate& row) override {
        QStringList sets;
        std::vector<Param> params;
        for (qsizetype i = 0; i < row.columns.size(); ++i) {
            sets << sqlName(row.columns[i], quote_) + u" = ?"_s;
            params.push_back(toParam(row.newValues.value(i)));
        }
        QStringList where;
        std::vector<Param> whereParams;
        auto condition = [&](const QString& column, const vb::Variant& value) {
            if (isNullish(value)) {
                where << sqlName(column, quote_) + u" IS NULL"_s;
            } else {
                where << sqlName(column, quote_) + u" = ?"_s;
                whereParams.push_back(toParam(value));
            }
        };
        for (qsizetype i = 0; i < row.keyColumns.size(); ++i) condition(row.keyColumns[i], row.keyValues.value(i));
        const QSet<QString> longOnes = longColumns_.value(row.table.toUpper());
        for (qsizetype i = 0; i < row.columns.size(); ++i) {
            const QString& c = row.columns[i];
            const bool isKey = std::any_of(row.keyColumns.begin(), row.keyColumns.end(),
                                           [&](const QString& k) { return k.compare(c, Qt::CaseInsensitive) == 0; });
            // Long text cannot be compared with "=" on every server, and a date read back may differ
            // from the stored one in its last digits (SQL Server rounds to 1/300 s); the key finds the row.
            const vb::Variant& original = row.originalValues.value(i);
            if (!isKey && !longOnes.contains(c.toUpper()) && original.type() != vb::Variant::Type::Date)
                condition(c, original);
        }
        if (sets.isEmpty()) return 0;
        if (where.isEmpty())
            throw single(vb::err::E_FAIL, u"No se puede actualizar la fila: no hay ningún valor que la identifique."_s,
                         u"HY000"_s);
        const QString whereText = u" WHERE "_s + where.join(u" AND "_s);
        params.insert(params.end(), whereParams.begin(), whereParams.end());
        const QString sql = u"UPDATE "_s + row.table + u" SET "_s + sets.join(u", "_s) + whereText;

        if (inTransaction_) {
            // Inside the caller's transaction nothing can be undone alone: count first.
            const int64_t matching = countRows(u"SELECT COUNT(*) FROM "_s + row.table + whereText, whereParams);
            if (matching != 1) return matching;
            return runUpdate(sql, params);
        }
        setAutoCommit(false);
        try {
            const int64_t changed = runUpdate(sql, params);
            endTransaction(changed == 1 ? SQL_COMMIT : SQL_ROLLBACK);
            setAutoCommit(true);
            return changed;
        } catch (...) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, intAttr(SQL_AUTOCOMMIT_ON), 0);
            throw;
        }
    }

    void beginTrans() override {
        if (inTransaction_)
            throw single(vb::err::E_FAIL, u"Ya hay una transacción activa; no se admiten transacciones anidadas."_s,
                         u"25000"_s);
        setAutoCommit(false);
        inTransaction_ = true;
    }
    void commitTrans() override { finish(SQL_COMMIT, u"confirmar (CommitTrans sin BeginTrans)"_s); }
    void rollbackTrans() override { finish(SQL_ROLLBACK, u"deshacer (RollbackTrans sin BeginTrans)"_s); }

    RowSet schemaTables() override {
        RowSet rs = schemaTablesLayout();
        Handle st = statement();
        check(SQLTables(st.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), st);
        const RowSet found = readAll(st);
        const std::size_t n = static_cast<std::size_t>(found.columns.size());
        for (std::size_t r = 0; r < found.rowCount(); ++r) {
            auto at = [&](std::size_t c) { return c < n ? textOrNull(found.cells[r * n + c]) : vb::Variant::null(); };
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

    RowSet schemaColumns(const QString& catalog, const QString& schema, const QString& table,
                         const QString& column) override {
        RowSet rs = schemaColumnsLayout();

        // Names go to the driver as patterns ("_" matches any character); the rows are then
        // kept only where they equal the restriction. A catalog is compared here only: some
        // servers refuse a catalog other than the current one, and drivers without catalogs
        // report none.
        Handle st = statement();
        const QString s = schema.trimmed(), t = table.trimmed(), c = column.trimmed();
        const QByteArray s8 = s.toUtf8(), t8 = t.toUtf8(), c8 = c.toUtf8();
        auto arg = [](const QByteArray& v) { return v.isEmpty() ? nullptr : sqlText(v); };
        auto len = [](const QByteArray& v) { return static_cast<SQLSMALLINT>(v.isEmpty() ? 0 : SQL_NTS); };
        check(SQLColumns(st.get(), nullptr, 0, arg(s8), len(s8), arg(t8), len(t8), arg(c8), len(c8)), st);
        const RowSet found = readAll(st);
        const std::size_t n = static_cast<std::size_t>(found.columns.size());
        // A row without a catalog or schema (drivers that have none) passes those restrictions.
        auto matches = [](const vb::Variant& v, const QString& restriction, bool required) {
            if (restriction.trimmed().isEmpty()) return true;
            const QString* text = v.text();
            if (!text || text->isEmpty()) return !required;
            return text->compare(restriction.trimmed(), Qt::CaseInsensitive) == 0;
        };
        for (std::size_t r = 0; r < found.rowCount(); ++r) {
            auto at = [&](std::size_t i) { return i < n ? found.cells[r * n + i] : vb::Variant::null(); };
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
            const vb::Variant size = number(6);
            const int64_t sizeValue = integer(6, 0);
            const vb::Variant scale = number(8);
            const DataType type =
                odbc::adoType(integer(4, 0), sizeValue, integer(8, 0), at(5).text() ? *at(5).text() : QString());
            const bool text = isTextType(type);
            const bool nullable = integer(10, SQL_NULLABLE_UNKNOWN) != SQL_NO_NULLS;
            const vb::Variant def = textOrNull(at(12));
            const bool isLong = type == adLongVarChar || type == adLongVarWChar || type == adLongVarBinary;
            const int32_t flags = 0x4 | (nullable ? 0x20 | 0x40 : 0) | (isLong ? 0x80 : 0) |
                                  (text && type != adChar && type != adWChar ? 0 : 0x10);
            const int32_t defined = odbc::definedSize(type, sizeValue);
            rs.cells.push_back(textOrNull(at(0)));
            rs.cells.push_back(textOrNull(at(1)));
            rs.cells.push_back(textOrNull(at(2)));
            rs.cells.push_back(textOrNull(at(3)));
            rs.cells.push_back(vb::Variant::null());
            rs.cells.push_back(vb::Variant::null());
            rs.cells.push_back(number(16));
            rs.cells.push_back(vb::Variant(!isNullish(def)));
            rs.cells.push_back(def);
            rs.cells.push_back(vb::Variant(flags));
            rs.cells.push_back(vb::Variant(nullable));
            rs.cells.push_back(vb::Variant(static_cast<int32_t>(type)));
            rs.cells.push_back(vb::Variant::null());
            rs.cells.push_back(text ? vb::Variant(defined) : vb::Variant::null());
            rs.cells.push_back(text ? vb::Variant(defined >= 1073741823 ? INT32_MAX : defined * 2)
                                    : vb::Variant::null());
            rs.cells.push_back(text || isNullish(size) ? vb::Variant::null() : size);
            rs.cells.push_back(text ? vb::Variant::null() : scale);
            rs.cells.push_back(type == adDBTimeStamp || type == adDBDate || type == adDBTime ? vb::Variant(3)
                                                                                             : vb::Variant::null());
            rs.cells.push_back(textOrNull(at(11)));
        }
        return rs;
    }

private:
    // ---- errors ----

    ProviderError single(int32_t number, const QString& description, const QString& state) const {
        return ProviderError{{Error{number, description, state, 0, source_}}};
    }

    // Every diagnostic record of a handle, first one first.
    ProviderError diagnose(const Handle& h, SQLRETURN rc) const {
        ProviderError e;
        if (h.get() != SQL_NULL_HANDLE) {
            for (SQLSMALLINT i = 1;; ++i) {
                SQLCHAR state[6] = {};
                SQLINTEGER native = 0;
                SQLSMALLINT len = 0;
                std::vector<SQLCHAR> msg(2048);
                SQLRETURN r = SQLGetDiagRec(h.type(), h.get(), i, state, &native, msg.data(),
                                            static_cast<SQLSMALLINT>(msg.size()), &len);
                if (r == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(msg.size())) {
                    msg.resize(static_cast<size_t>(len) + 1);
                    r = SQLGetDiagRec(h.type(), h.get(), i, state, &native, msg.data(),
                                      static_cast<SQLSMALLINT>(msg.size()), &len);
                }
                if (!succeeded(r)) break;
                Error err;
                err.SQLState = fromDriver(state, 5);
                err.NativeError = native;
                err.Description = odbc::scrubPassword(
                    fromDriver(msg.data(), std::min<qsizetype>(len, static_cast<qsizetype>(msg.size()) - 1)),
                    password_);
                err.Number = odbc::resultCode(err.SQLState, native, err.Description);
                err.Source = source_;
                e.records.append(err);
            }
        }
        if (e.records.isEmpty())
            e.records.append(Error{vb::err::E_FAIL,
                                   rc == SQL_INVALID_HANDLE
                                       ? u"Identificador ODBC no válido."_s
                                       : u"El controlador ODBC informó un error sin describirlo."_s,
                                   u"HY000"_s, 0, source_});
        return e;
    }

    // SQL_NO_DATA is no failure for the calls that pass through here.
    void check(SQLRETURN rc, const Handle& h) const {
        if (succeeded(rc) || rc == SQL_NO_DATA) return;
        throw diagnose(h, rc);
    }

    QString infoText(SQLUSMALLINT what) const {
        char buf[512] = {};
        SQLSMALLINT len = 0;
        if (!succeeded(SQLGetInfo(dbc_.get(), what, buf, sizeof buf, &len))) return {};
        return fromDriver(buf, std::min<qsizetype>(len, qsizetype(sizeof buf) - 1));
    }

    // ---- statements ----

    Handle statement() const {
        SQLHANDLE h = SQL_NULL_HANDLE;
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_.get(), &h), dbc_);
        Handle st(SQL_HANDLE_STMT, h);
        if (commandTimeout_ > 0)
            SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, intAttr(static_cast<SQLULEN>(commandTimeout_)), 0);
        return st;
    }

    // Executes a text and moves to its first result with columns; an empty handle when none has any.
    Handle run(const QString& sql) const {
        Handle st = statement();
        const QByteArray text = sql.toUtf8();
        SQLRETURN rc = SQLExecDirect(st.get(), sqlText(text), SQL_NTS);
        check(rc, st);
        for (;;) {
            SQLSMALLINT columns = 0;
            check(SQLNumResultCols(st.get(), &columns), st);
            if (columns > 0) return st;
            rc = SQLMoreResults(st.get());
            if (rc == SQL_NO_DATA) return {};
            check(rc, st);
        }
    }

    // Only a plain query may be run a second time.
    static bool repeatable(const QString& sql) {
        const QString t = sql.trimmed();
        return t.startsWith(u"SELECT"_s, Qt::CaseInsensitive) || t.startsWith(u"WITH"_s, Qt::CaseInsensitive) ||
               t.startsWith(u'(');
    }

    std::vector<Column> describe(const Handle& st) const {
        SQLSMALLINT n = 0;
        check(SQLNumResultCols(st.get(), &n), st);
        std::vector<Column> cols(static_cast<size_t>(n));
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(n); ++i) {
            Column& c = cols[i - 1];
            std::vector<SQLCHAR> name(512);
            SQLSMALLINT nameLen = 0, nullable = 0;
            check(SQLDescribeCol(st.get(), i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen, &c.sqlType,
                                 &c.size, &c.digits, &nullable),
                  st);
            if (nameLen >= static_cast<SQLSMALLINT>(name.size())) {
                name.resize(static_cast<size_t>(nameLen) + 1);
                check(SQLDescribeCol(st.get(), i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                                     &c.sqlType, &c.size, &c.digits, &nullable),
                      st);
            }
            c.info.name =
                fromDriver(name.data(), std::min<qsizetype>(nameLen, static_cast<qsizetype>(name.size()) - 1));
            const QString typeName = columnText(st, i, SQL_DESC_TYPE_NAME);
            c.info.baseTable = columnText(st, i, SQL_DESC_BASE_TABLE_NAME);
            c.info.baseColumn = columnText(st, i, SQL_DESC_BASE_COLUMN_NAME);
            c.info.type = odbc::adoType(c.sqlType, static_cast<int64_t>(c.size), c.digits, typeName);
            c.info.definedSize = odbc::definedSize(c.info.type, static_cast<int64_t>(c.size));
            plan(c);
        }
        return cols;
    }

    QString columnText(const Handle& st, SQLUSMALLINT i, SQLUSMALLINT field) const {
        char buf[512] = {};
        SQLSMALLINT len = 0;
        if (!succeeded(SQLColAttribute(st.get(), i, field, buf, sizeof buf, &len, nullptr))) return {};
        return fromDriver(buf, std::clamp<qsizetype>(len, 0, qsizetype(sizeof buf) - 1));
    }

    // How a column is fetched: its C type and the bytes one value takes.
    static void plan(Column& c) {
        switch (static_cast<int32_t>(c.info.type)) {
        case adSmallInt:
        case adInteger:
        case adUnsignedTinyInt:
        case adTinyInt:
        case adBigInt:
            c.kind = Kind::Integer;
            c.cType = SQL_C_SBIGINT;
            c.width = sizeof(SQLBIGINT);
            return;
        case adSingle:
        case adDouble:
            c.kind = Kind::Double;
            c.cType = SQL_C_DOUBLE;
            c.width = sizeof(SQLDOUBLE);
            return;
        case adBoolean:
            c.kind = Kind::Bit;
            c.cType = SQL_C_BIT;
            c.width = sizeof(unsigned char);
            return;
        case adDBDate:
        case adDBTimeStamp:
            c.kind = Kind::Timestamp;
            c.cType = SQL_C_TYPE_TIMESTAMP;
            c.width = sizeof(SQL_TIMESTAMP_STRUCT);
            return;
        case adDBTime:
            c.kind = Kind::Time;
            c.cType = SQL_C_TYPE_TIME;
            c.width = sizeof(SQL_TIME_STRUCT);
            return;
        case adNumeric:
        case adCurrency:
            c.kind = Kind::Decimal;
            c.cType = SQL_C_CHAR;
            c.width = 80;
            return;
        default: break;
        }
        c.kind = Kind::Text;
        c.cType = SQL_C_CHAR;
        const bool binary = c.sqlType == SQL_BINARY || c.sqlType == SQL_VARBINARY || c.sqlType == SQL_LONGVARBINARY;
        const SQLULEN chars = binary ? c.size * 2 : c.size;  // binary arrives as hex digits
        c.isLong = c.sqlType == SQL_LONGVARCHAR || c.sqlType == SQL_WLONGVARCHAR || c.sqlType == SQL_LONGVARBINARY ||
                   c.size == 0 || chars > kLongText;
        // A character takes up to four bytes in UTF-8.
        c.width = static_cast<SQLLEN>(std::max<SQLULEN>(chars, 1) * (binary ? 1 : 4) + 1);
    }

    // The value of element r of a bound column; false in *cut when the text did not fit.
    static vb::Variant boundValue(const Column& c, std::size_t r, bool* cut) {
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
        case Kind::Decimal: break;
        }
        if (ind == SQL_NO_TOTAL || ind > c.width - 1) {
            *cut = true;
            return {};
        }
        QString s = fromDriver(p, ind);
        if (c.kind == Kind::Decimal) return decimalValue(s, c.digits);
        return vb::Variant(std::move(s));
    }

    // Rows in blocks: the columns bound column-wise, up to 256 rows per SQLFetch.
    bool readBlocks(const Handle& st, std::vector<Column>& cols, RowSet& rows) const {
        SQLULEN rowBytes = 0;
        for (const Column& c : cols) rowBytes += static_cast<SQLULEN>(c.width) + sizeof(SQLLEN);
        const SQLULEN block = std::clamp<SQLULEN>(kBlockBytes / std::max<SQLULEN>(rowBytes, 1), 1, kBlockRows);
        SQLULEN fetched = 0;
        std::vector<SQLUSMALLINT> status(block);
        check(SQLSetStmtAttr(st.get(), SQL_ATTR_ROW_BIND_TYPE, intAttr(SQL_BIND_BY_COLUMN), 0), st);
        check(SQLSetStmtAttr(st.get(), SQL_ATTR_ROW_ARRAY_SIZE, intAttr(block), 0), st);
        check(SQLSetStmtAttr(st.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), st);
        check(SQLSetStmtAttr(st.get(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), st);
        for (std::size_t i = 0; i < cols.size(); ++i) {
            Column& c = cols[i];
            c.data.assign(static_cast<std::size_t>(c.width) * block, 0);
            c.ind.assign(block, 0);
            check(SQLBindCol(st.get(), static_cast<SQLUSMALLINT>(i + 1), c.cType, c.data.data(), c.width, c.ind.data()),
                  st);
        }
        // The driver keeps these addresses: take them back before the locals go.
        struct Unbind {
            SQLHANDLE h;
            ~Unbind() {
                SQLFreeStmt(h, SQL_UNBIND);
                SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
                SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
                SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, intAttr(1), 0);
            }
        } unbind{st.get()};
        for (;;) {
            fetched = 0;
            const SQLRETURN rc = SQLFetch(st.get());
            ++odbc::gFetchCalls;
            if (rc == SQL_NO_DATA) break;
            check(rc, st);
            for (SQLULEN r = 0; r < fetched; ++r) {
                if (status[r] == SQL_ROW_NOROW) continue;
                if (status[r] == SQL_ROW_ERROR) throw diagnose(st, SQL_ERROR);
                for (const Column& c : cols) {
                    bool cut = false;
                    rows.cells.push_back(boundValue(c, r, &cut));
                    if (cut) return false;
                }
            }
        }
        return true;
    }

    // Rows one by one, every value with SQLGetData, long text in pieces until its end.
    bool readPieces(const Handle& st, std::vector<Column>& cols, RowSet& rows) const {
        for (;;) {
            const SQLRETURN rc = SQLFetch(st.get());
            ++odbc::gFetchCalls;
            if (rc == SQL_NO_DATA) break;
            check(rc, st);
            for (std::size_t i = 0; i < cols.size(); ++i)
                rows.cells.push_back(pieceValue(st, static_cast<SQLUSMALLINT>(i + 1), cols[i]));
        }
        return true;
    }

    vb::Variant pieceValue(const Handle& st, SQLUSMALLINT i, const Column& c) const {
        SQLLEN ind = 0;
        auto fixed = [&](auto& v, SQLSMALLINT cType) {
            check(SQLGetData(st.get(), i, cType, &v, sizeof v, &ind), st);
            return ind != SQL_NULL_DATA;
        };
        switch (c.kind) {
        case Kind::Integer: {
            SQLBIGINT v = 0;
            return fixed(v, SQL_C_SBIGINT) ? integerValue(v) : vb::Variant::null();
        }
        case Kind::Double: {
            SQLDOUBLE v = 0;
            return fixed(v, SQL_C_DOUBLE) ? vb::Variant(static_cast<double>(v)) : vb::Variant::null();
        }
        case Kind::Bit: {
            unsigned char v = 0;
            return fixed(v, SQL_C_BIT) ? vb::Variant(v != 0) : vb::Variant::null();
        }
        case Kind::Timestamp: {
            SQL_TIMESTAMP_STRUCT v{};
            return fixed(v, SQL_C_TYPE_TIMESTAMP) ? timestampValue(v) : vb::Variant::null();
        }
        case Kind::Time: {
            SQL_TIME_STRUCT v{};
            return fixed(v, SQL_C_TYPE_TIME) ? timeValue(v) : vb::Variant::null();
        }
        case Kind::Text:
        case Kind::Decimal: break;
        }
        // The bytes are gathered first: a piece may end inside a character.
        QByteArray out;
        std::vector<char> buf(static_cast<std::size_t>(kPiece));
        for (;;) {
            const SQLLEN bytes = static_cast<SQLLEN>(buf.size());
            const SQLRETURN rc = SQLGetData(st.get(), i, SQL_C_CHAR, buf.data(), bytes, &ind);
            if (rc == SQL_NO_DATA) break;
            check(rc, st);
            if (ind == SQL_NULL_DATA) return vb::Variant::null();
            const SQLLEN got = (ind == SQL_NO_TOTAL || ind > bytes - 1) ? bytes - 1 : ind;
            out.append(buf.data(), got);
            if (rc == SQL_SUCCESS) break;
            // The driver told the whole length: take the rest in one more call.
            if (ind != SQL_NO_TOTAL && ind > bytes - 1) buf.resize(static_cast<std::size_t>(ind - got + 1));
        }
        QString text = QString::fromUtf8(out);
        if (c.kind == Kind::Decimal) return decimalValue(text, c.digits);
        return vb::Variant(std::move(text));
    }

    // Every row of a catalogue call, value by value (they are small).
    RowSet readAll(const Handle& st) const {
        RowSet rs;
        std::vector<Column> cols = describe(st);
        readPieces(st, cols, rs);
        for (const Column& c : cols) rs.columns.append(c.info);
        return rs;
    }

    // ---- updates ----

    // The table and key the rows of an updatable query are written back with: the primary key,
    // else the driver's best row identifier, else every column that can be compared.
    void prepareUpdates(const QString& sql, RowSet& rows) {
        QString table = odbc::singleTableOf(sql);
        if (table.isEmpty()) {
            for (const ColumnInfo& c : rows.columns) {
                if (c.baseTable.isEmpty()) {
                    rows.notUpdatableReason = u"la columna '"_s + c.name + u"' es una expresión"_s;
                    return;
                }
                if (table.isEmpty()) {
                    table = c.baseTable;
                } else if (table.compare(c.baseTable, Qt::CaseInsensitive) != 0) {
                    rows.notUpdatableReason =
                        u"la consulta combina varias tablas ("_s + table + u", "_s + c.baseTable + u')';
                    return;
                }
            }
            if (table.isEmpty()) {
                rows.notUpdatableReason = u"la consulta no lee ninguna tabla"_s;
                return;
            }
        }
        const qsizetype n = rows.columns.size();
        QSet<QString> longOnes;
        for (ColumnInfo& c : rows.columns) {
            if (c.baseTable.isEmpty()) c.baseTable = nameParts(table).constLast();
            if (c.baseColumn.isEmpty()) c.baseColumn = c.name;
            if (c.type == adLongVarChar || c.type == adLongVarWChar || c.type == adLongVarBinary)
                longOnes.insert(c.baseColumn.toUpper());
        }
        auto indexOf = [&](const QString& name) -> qsizetype {
            for (qsizetype i = 0; i < n; ++i)
                if (rows.columns[i].baseColumn.compare(name, Qt::CaseInsensitive) == 0) return i;
            return -1;
        };
        QList<qsizetype> keyIndex;
        auto useKey = [&](const QStringList& candidate) {
            keyIndex.clear();
            for (const QString& k : candidate) keyIndex << indexOf(k);
            if (!candidate.isEmpty() && !keyIndex.contains(-1)) return true;
            keyIndex.clear();
            return false;
        };
        if (!useKey(primaryKey(table))) useKey(bestRowId(table));
        if (keyIndex.isEmpty())
            for (qsizetype i = 0; i < n; ++i) {
                const DataType t = rows.columns[i].type;
                if (!longOnes.contains(rows.columns[i].baseColumn.toUpper()) && t != adBinary && t != adVarBinary &&
                    t != adDBTimeStamp && t != adDBDate && t != adDBTime)
                    keyIndex << i;
            }
        if (keyIndex.isEmpty()) {
            rows.notUpdatableReason = u"la tabla '"_s + table + u"' no tiene una clave que identifique sus filas"_s;
            return;
        }
        rows.updatableTable = table;
        for (qsizetype i : keyIndex) rows.keyColumns << rows.columns[i].baseColumn;
        const std::size_t count = rows.rowCount();
        rows.keys.reserve(count * static_cast<std::size_t>(keyIndex.size()));
        for (std::size_t r = 0; r < count; ++r)
            for (qsizetype i : keyIndex)
                rows.keys.push_back(rows.cells[r * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)]);
        longColumns_.insert(table.toUpper(), longOnes);
    }

    // Column names a catalogue call returns in one of its columns, ordered by another (or as
    // the driver gives them when orderColumn is kDriverOrder).
    static constexpr std::size_t kDriverOrder = SIZE_MAX;
    template <typename Call>
    QStringList catalogNames(const QString& table, Call&& call, std::size_t nameColumn, std::size_t orderColumn,
                             bool skipPseudo) const {
        const QStringList parts = nameParts(table);
        QStringList names;
        for (const QString& bare : {parts.constLast(), parts.constLast().toUpper()}) {
            Handle st = statement();
            const QString schema = parts.size() > 1 ? parts[parts.size() - 2] : QString();
            if (!succeeded(call(st, schema, bare))) return {};
            const RowSet found = readAll(st);
            const std::size_t n = static_cast<std::size_t>(found.columns.size());
            QList<QPair<int, QString>> ordered;
            auto number = [](const vb::Variant& v) { return v.isNumeric() ? v.toInt() : 0; };
            for (std::size_t r = 0; r < found.rowCount() && n > nameColumn; ++r) {
                if (skipPseudo && n > 7 && number(found.cells[r * n + 7]) == SQL_PC_PSEUDO) continue;
                const vb::Variant& name = found.cells[r * n + nameColumn];
                const int order = orderColumn < n ? number(found.cells[r * n + orderColumn]) : 0;
                if (name.text()) ordered.append({order, *name.text()});
            }
            std::stable_sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
            for (const auto& o : ordered) names << o.second;
            if (!names.isEmpty() || bare == parts.constLast().toUpper()) break;  // Oracle keeps names upper-case
        }
        return names;
    }

    QStringList primaryKey(const QString& table) const {
        return catalogNames(
            table,
            [](const Handle& st, const QString& schema, const QString& name) {
                const QByteArray s8 = schema.toUtf8(), n8 = name.toUtf8();
                return SQLPrimaryKeys(st.get(), nullptr, 0, s8.isEmpty() ? nullptr : sqlText(s8),
                                      static_cast<SQLSMALLINT>(s8.isEmpty() ? 0 : SQL_NTS), sqlText(n8), SQL_NTS);
            },
            3, 4, false);
    }

    QStringList bestRowId(const QString& table) const {
        return catalogNames(
            table,
            [](const Handle& st, const QString& schema, const QString& name) {
                const QByteArray s8 = schema.toUtf8(), n8 = name.toUtf8();
                return SQLSpecialColumns(st.get(), SQL_BEST_ROWID, nullptr, 0, s8.isEmpty() ? nullptr : sqlText(s8),
                                         static_cast<SQLSMALLINT>(s8.isEmpty() ? 0 : SQL_NTS), sqlText(n8), SQL_NTS,
                                         SQL_SCOPE_CURROW, SQL_NULLABLE);
            },
            1, kDriverOrder, true);
    }

    Handle bound(const QString& sql, std::vector<Param>& params) const {
        Handle st = statement();
        for (std::size_t i = 0; i < params.size(); ++i) {
            Param& p = params[i];
            check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType,
                                   p.size, p.digits, p.buf.empty() ? nullptr : p.buf.data(),
                                   static_cast<SQLLEN>(p.buf.size()), &p.ind),
                  st);
        }
        const QByteArray text = sql.toUtf8();
        check(SQLExecDirect(st.get(), sqlText(text), SQL_NTS), st);
        return st;
    }

    int64_t runUpdate(const QString& sql, std::vector<Param>& params) const {
        Handle st = bound(sql, params);
        SQLLEN n = 0;
        check(SQLRowCount(st.get(), &n), st);
        return n;
    }

    int64_t countRows(const QString& sql, std::vector<Param> params) const {
        Handle st = bound(sql, params);
        std::vector<Column> cols = describe(st);
        RowSet rs;
        readPieces(st, cols, rs);
        return rs.cells.empty() || isNullish(rs.cells.front()) ? 0 : static_cast<int64_t>(rs.cells.front().toDouble());
    }

    // ---- transactions ----

    void setAutoCommit(bool on) {
        check(
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, intAttr(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
            dbc_);
    }

    void endTransaction(SQLSMALLINT how) { check(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), how), dbc_); }

    void finish(SQLSMALLINT how, const QString& what) {
        if (!inTransaction_)
            throw ProviderError{{Error{XACT_E_NOTRANSACTION, u"No hay ninguna transacción activa que "_s + what + u'.',
                                       u"25000"_s, 0, source_}}};
        endTransaction(how);  // a failed commit leaves the transaction open, to be rolled back
        inTransaction_ = false;
        setAutoCommit(true);
    }

    // ---- schema helpers ----

    static vb::Variant textOrNull(const vb::Variant& v) {
        if (isNullish(v)) return vb::Variant::null();
        return v.type() == vb::Variant::Type::Text ? v : vb::Variant(v.toText());
    }

    static bool isTextType(DataType t) {
        switch (t) {
        case adChar:
        case adWChar:
        case adVarChar:
        case adVarWChar:
        case adLongVarChar:
        case adLongVarWChar:
        case adBSTR: return true;
        default: return false;
        }
    }

    Handle env_;
    Handle dbc_;
    bool connected_ = false;
    bool inTransaction_ = false;
    odbc::Dialect dialect_ = odbc::Dialect::SqlServer;
    QString reported_;
    QString password_;
    QString source_;
    QString catalog_;
    QString quote_;
    int commandTimeout_ = 30;
    QHash<QString, QSet<QString>> longColumns_;  // per upper-case table, its long text columns
};

}  // namespace

std::unique_ptr<Provider> openOdbcProvider(const ConnectionText& text, Family family, int timeoutSeconds) {
    return std::make_unique<OdbcProvider>(text, family, timeoutSeconds);
}

}  // namespace ado
