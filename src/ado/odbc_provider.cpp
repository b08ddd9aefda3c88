// The ODBC provider: SQL Server, Oracle or any ODBC data source through unixODBC.
//
// Text crosses the driver manager as UTF-8, through the narrow calls and SQL_C_CHAR. The
// manager passes it untouched to a narrow driver (the SQLite one), whereas its wide-to-narrow
// conversion depends on the locale and overruns its buffer on accented text. FreeTDS is told
// ClientCharset=UTF-8, Microsoft's driver follows the UTF-8 locale Qt sets, Oracle's client
// gets NLS_LANG with AL32UTF8 and PostgreSQL's session the UTF8 client encoding.
//
// This file joins the parts: handles and diagnostics (odbc_handles), fetching (odbc_results,
// odbc_fetch), parameters (odbc_params), the UPDATE of one row (odbc_update), transactions and
// session settings (odbc_session), connection texts and codes (odbc_support).
#include "ado/odbc_fetch.h"
#include "ado/odbc_handles.h"
#include "ado/odbc_params.h"
#include "ado/odbc_session.h"
#include "ado/odbc_support.h"
#include "ado/odbc_update.h"
#include "ado/provider.h"
#include "vb/error.h"

#include <algorithm>
#include <climits>
#include <sqlucode.h>

using namespace Qt::StringLiterals;

namespace ado {
namespace {

using odbc::Handle;
using odbc::intAttr;
using odbc::sqlText;

constexpr int32_t XACT_E_NOTRANSACTION = static_cast<int32_t>(0x8004D00Eu);

bool isNullish(const vb::Variant& v) { return v.isNull() || v.isEmpty(); }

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

class OdbcProvider final : public Provider {
public:
    OdbcProvider(const ConnectionText& text, Family family, int timeoutSeconds, int loginTimeoutSeconds) {
        dialect_ = odbc::dialectOf(text, family);
        reported_ = odbc::reportedText(text, family);
        QString source;
        switch (dialect_) {
        case odbc::Dialect::SqlServer:
            source = u"Microsoft OLE DB Provider for SQL Server"_s;
            catalog_ = text.valueOf({u"Database"_s, u"Initial Catalog"_s});
            break;
        case odbc::Dialect::Oracle: source = u"OraOLEDB"_s; break;
        case odbc::Dialect::PassThrough:
            source = u"Microsoft OLE DB Provider for ODBC Drivers"_s;
            catalog_ = text.valueOf({u"Database"_s, u"Initial Catalog"_s});
            break;
        }
        diag_ = odbc::Diagnostics(source, text.valueOf({u"Pwd"_s, u"Password"_s}));
        commandTimeout_ = std::max(0, timeoutSeconds);

        SQLHANDLE h = SQL_NULL_HANDLE;
        if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw diag_.single(vb::err::E_FAIL, u"No se puede iniciar el administrador de controladores ODBC."_s,
                               u"IM004"_s);
        env_ = Handle(SQL_HANDLE_ENV, h);
        diag_.check(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, intAttr(SQL_OV_ODBC3), 0), env_);
        diag_.check(SQLAllocHandle(SQL_HANDLE_DBC, env_.get(), &h), env_);
        dbc_ = Handle(SQL_HANDLE_DBC, h);
        // Not every driver knows these; a refusal here is no reason not to try the connection.
        if (loginTimeoutSeconds > 0)
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT, intAttr(static_cast<SQLULEN>(loginTimeoutSeconds)),
                              0);
        if (timeoutSeconds > 0)
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_TIMEOUT, intAttr(static_cast<SQLULEN>(timeoutSeconds)),
                              0);
        if (dialect_ == odbc::Dialect::Oracle)
            qputenv("NLS_LANG", odbc::oracleNlsLang(qEnvironmentVariable("NLS_LANG")).toUtf8());
        const QByteArray connect = odbc::driverText(text, family).toUtf8();
        diag_.check(
            SQLDriverConnect(dbc_.get(), nullptr, sqlText(connect), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            dbc_);
        connected_ = true;

        names_.quote = infoText(SQL_IDENTIFIER_QUOTE_CHAR);
        SQLUSMALLINT identifierCase = SQL_IC_MIXED;
        if (odbc::succeeded(
                SQLGetInfo(dbc_.get(), SQL_IDENTIFIER_CASE, &identifierCase, sizeof identifierCase, nullptr)))
            names_.identifierCase = identifierCase;
        names_.keywords = infoText(SQL_KEYWORDS).split(u',', Qt::SkipEmptyParts);
        const QString dbms = infoText(SQL_DBMS_NAME);
        sqlServer_ = dbms.contains(u"SQL Server"_s, Qt::CaseInsensitive) ||
                     (dbms.isEmpty() && dialect_ == odbc::Dialect::SqlServer);
        oracle_ =
            dbms.startsWith(u"Oracle"_s, Qt::CaseInsensitive) || (dbms.isEmpty() && dialect_ == odbc::Dialect::Oracle);
        try {
            for (const QString& statement : odbc::sessionSettings(dbms)) execute(statement);
        } catch (...) {
            SQLDisconnect(dbc_.get());  // the destructor does not run for a constructor that throws
            throw;
        }
    }

    ~OdbcProvider() override {
        abandonStreams();
        if (!connected_) return;
        if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
        SQLDisconnect(dbc_.get());
    }

    QString connectionString() const override { return reported_; }

    QString defaultDatabase() const override {
        char buf[1024] = {};
        SQLINTEGER len = 0;
        const SQLRETURN rc = SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len);
        if (odbc::succeeded(rc) && len > 0)
            return odbc::fromDriver(buf, std::min<qsizetype>(len, qsizetype(sizeof buf) - 1));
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
        if (!odbc::succeeded(rc)) {
            ProviderError e = diag_.read(dbc_, rc);
            // Drivers without catalogs (Oracle, SQLite) keep the name; the database stays the one connected.
            const QString state = e.records.first().SQLState;
            if (state != u"HYC00"_s && state != u"HY092"_s && state != u"IM001"_s) throw e;
        }
        catalog_ = n;
    }

    void setCommandTimeout(int seconds) override { commandTimeout_ = std::max(0, seconds); }

    int64_t execute(const QString& sql) override {
        std::vector<odbc::Param> none;
        return execute(sql, none);
    }

    int64_t execute(const QString& sql, const QList<Parameter>& values) override {
        // A binary value goes as a binary column's value does: its hexadecimal text as bytes.
        ColumnInfo binary;
        binary.sqlType = SQL_VARBINARY;
        std::vector<odbc::Param> params;
        params.reserve(static_cast<std::size_t>(values.size()));
        for (const Parameter& p : values)
            params.push_back(odbc::toParam(p.Value, isBinaryType(p.Type) ? &binary : nullptr));
        return execute(sql, params);
    }

    RowSet query(const QString& sql, bool updatable) override {
        return watched([&] {
            RowSet rows;
            {
                Handle st = run(sql);
                if (!st.get()) return rows;  // no statement of the text returns columns
                std::vector<odbc::Column> cols = readRows(st, rows);
                if (cols.empty()) {
                    // A value longer than its column claims (SQLite does not enforce declared
                    // sizes): read the statement again value by value rather than cut anything.
                    if (!repeatable(sql))
                        throw diag_.single(
                            vb::err::E_FAIL,
                            u"Un valor es más largo que el tamaño declarado de su columna y la instrucción no se puede repetir para leerlo entero."_s,
                            u"01004"_s);
                    st = Handle();
                    rows = RowSet();
                    Handle again = run(sql);
                    odbc::StatementResults results(again, diag_);
                    cols = odbc::describeColumns(results);
                    odbc::readPieces(results, cols, rows.cells);
                }
                for (const odbc::Column& c : cols) rows.columns.append(c.info);
            }
            if (updatable) prepareUpdates(sql, rows);
            return rows;
        });
    }

    // A forward-only statement read as the cursor moves: in blocks of bound columns, or row by
    // row when a column is long. It cannot read a value again, so one longer than its column
    // claims is an error here, where the client cursor reads the statement a second time.
    StreamedRows stream(const QString& sql) override {
        return watched([&] {
            StreamedRows out;
            Handle st = run(sql);
            if (!st.get()) return out;
            auto rows = std::make_unique<Stream>(*this, std::move(st), diag_);
            for (const odbc::Column& c : rows->columns()) out.columns.append(c.info);
            out.rows = std::move(rows);
            return out;
        });
    }

    int64_t update(const RowUpdate& row) override {
        return watched([&]() -> int64_t {
            odbc::UpdateStatement u = odbc::buildUpdate(row, names_);
            if (u.sql.isEmpty()) return 0;
            // Each server's way to write one row or none and never end the caller's transaction.
            if (sqlServer_) return runCounted(odbc::sqlServerRowUpdate(u.sql), u.params, true);
            if (inTransaction_) return withSavepoint(u, false);
            // With autocommit on, Oracle has no transaction a statement of the caller could have
            // opened; other servers may (BEGIN), and a savepoint is refused outside one.
            if (!oracle_ && tryExecute(odbc::savepoint(dialect_).set)) return withSavepoint(u, true);
            return withOwnTransaction(u);
        });
    }

    void beginTrans() override {
        watched([&] {
            if (inTransaction_)
                throw diag_.single(vb::err::E_FAIL,
                                   u"Ya hay una transacción activa; no se admiten transacciones anidadas."_s,
                                   u"25000"_s);
            setAutoCommit(false);
            inTransaction_ = true;
            return 0;
        });
    }
    void commitTrans() override { finish(SQL_COMMIT, u"confirmar (CommitTrans sin BeginTrans)"_s); }
    void rollbackTrans() override { finish(SQL_ROLLBACK, u"deshacer (RollbackTrans sin BeginTrans)"_s); }

    RowSet schemaTables() override {
        RowSet rs = schemaTablesLayout();
        Handle st = statement();
        diag_.check(SQLTables(st.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), st);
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
        // Restrictions as given, as on the embedded engine: a name with blanks names another table.
        const QString &s = schema, &t = table, &c = column;
        const QByteArray s8 = s.toUtf8(), t8 = t.toUtf8(), c8 = c.toUtf8();
        auto arg = [](const QByteArray& v) { return v.isEmpty() ? nullptr : sqlText(v); };
        auto len = [](const QByteArray& v) { return static_cast<SQLSMALLINT>(v.isEmpty() ? 0 : SQL_NTS); };
        diag_.check(SQLColumns(st.get(), nullptr, 0, arg(s8), len(s8), arg(t8), len(t8), arg(c8), len(c8)), st);
        const RowSet found = readAll(st);
        const std::size_t n = static_cast<std::size_t>(found.columns.size());
        // A row without a catalog or schema (drivers that have none) passes those restrictions.
        auto matches = [](const vb::Variant& v, const QString& restriction, bool required) {
            if (restriction.isEmpty()) return true;
            const QString* text = v.text();
            if (!text || text->isEmpty()) return !required;
            return text->compare(restriction, Qt::CaseInsensitive) == 0;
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
    class Stream final : public RowStream {
    public:
        Stream(OdbcProvider& p, Handle st, const odbc::Diagnostics& diag)
            : p_(&p), st_(std::move(st)), results_(st_, diag), diag_(diag) {
            cols_ = odbc::describeColumns(results_);
            pieces_ = std::any_of(cols_.begin(), cols_.end(), [](const odbc::Column& c) { return c.info.isLong; });
            if (!pieces_) reader_ = std::make_unique<odbc::BlockReader>(results_, cols_);
            p_->track(this);
        }
        ~Stream() override {
            if (p_) p_->untrack(this);
        }
        const std::vector<odbc::Column>& columns() const { return cols_; }

        bool next() override {
            if (!p_)
                throw diag_.single(vb::err::ObjectClosed,
                                   u"La conexión del conjunto de registros se cerró: no se pueden leer más filas."_s,
                                   u"08003"_s);
            if (!st_.get()) return false;
            const bool more = p_->watched([&] {
                if (pieces_) return odbc::readRow(results_, cols_, row_);
                if (!reader_->next()) return false;
                if (reader_->cut())
                    throw diag_.single(
                        vb::err::E_FAIL,
                        u"Un valor es más largo que el tamaño declarado de su columna y un cursor de solo avance no puede volver a leerlo entero."_s,
                        u"01004"_s);
                return true;
            });
            if (!more) finish();
            return more;
        }

        vb::Variant value(int column) const override {
            if (pieces_) return row_[static_cast<std::size_t>(column)];
            return reader_->value(static_cast<std::size_t>(column));
        }

        void abandon() override {
            finish();
            p_ = nullptr;
        }

    private:
        // The end, or the provider closing: the buffers are unbound and the statement freed.
        void finish() {
            reader_.reset();
            st_ = Handle();
        }

        OdbcProvider* p_;
        Handle st_;
        odbc::StatementResults results_;
        const odbc::Diagnostics& diag_;
        std::vector<odbc::Column> cols_;
        bool pieces_ = false;
        std::unique_ptr<odbc::BlockReader> reader_;
        std::vector<vb::Variant> row_;
    };

    // Runs a call; when the connection is lost the server has ended any transaction, so the
    // provider stops believing it is in one (BeginTrans then reports the lost connection).
    template <typename F>
    auto watched(F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (const ProviderError& e) {
            if (odbc::connectionLost(e)) inTransaction_ = false;
            throw;
        }
    }

    QString infoText(SQLUSMALLINT what) const {
        char buf[4096] = {};
        SQLSMALLINT len = 0;
        if (!odbc::succeeded(SQLGetInfo(dbc_.get(), what, buf, sizeof buf, &len))) return {};
        return odbc::fromDriver(buf, std::min<qsizetype>(len, qsizetype(sizeof buf) - 1));
    }

    // ---- statements ----

    Handle statement() const {
        SQLHANDLE h = SQL_NULL_HANDLE;
        diag_.check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_.get(), &h), dbc_);
        Handle st(SQL_HANDLE_STMT, h);
        if (commandTimeout_ > 0)
            SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, intAttr(static_cast<SQLULEN>(commandTimeout_)), 0);
        return st;
    }

    // Executes a text and moves to its first result with columns; an empty handle when none has any.
    Handle run(const QString& sql) const {
        Handle st = statement();
        const QByteArray text = sql.toUtf8();
        diag_.check(SQLExecDirect(st.get(), sqlText(text), SQL_NTS), st);
        odbc::StatementResults results(st, diag_);
        for (;;) {
            SQLSMALLINT columns = 0;
            results.check(results.columnCount(&columns));
            if (columns > 0) return st;
            const SQLRETURN rc = results.moreResults();
            if (rc == SQL_NO_DATA) return {};
            results.check(rc);
        }
    }

    int64_t execute(const QString& sql, std::vector<odbc::Param>& params) {
        return watched([&] {
            Handle st = statement();
            odbc::bindParams(st, params, diag_);
            const QByteArray text = sql.toUtf8();
            diag_.check(SQLExecDirect(st.get(), sqlText(text), SQL_NTS), st);
            odbc::StatementResults results(st, diag_);
            // A batch yields one result per statement; the count is the sum of those that change
            // rows, -1 when none does (DDL only).
            int64_t total = -1;
            for (;;) {
                SQLSMALLINT columns = 0;
                results.columnCount(&columns);
                SQLLEN n = -1;
                if (columns == 0 && odbc::succeeded(results.rowCount(&n)) && n >= 0)
                    total = (total < 0 ? 0 : total) + n;
                const SQLRETURN rc = results.moreResults();
                if (rc == SQL_NO_DATA) break;
                results.check(rc);
            }
            return total;
        });
    }

    bool tryExecute(const QString& sql) const {
        Handle st = statement();
        const QByteArray text = sql.toUtf8();
        return odbc::succeeded(SQLExecDirect(st.get(), sqlText(text), SQL_NTS));
    }

    // The rows of the current result: in blocks, or value by value when a column is long. Empty
    // columns when a value did not fit the size its column declared.
    std::vector<odbc::Column> readRows(const Handle& st, RowSet& rows) const {
        odbc::StatementResults results(st, diag_);
        std::vector<odbc::Column> cols = odbc::describeColumns(results);
        const bool anyLong = std::any_of(cols.begin(), cols.end(), [](const odbc::Column& c) { return c.info.isLong; });
        if (anyLong) {
            odbc::readPieces(results, cols, rows.cells);
        } else if (!odbc::readBlocks(results, cols, rows.cells)) {
            return {};
        }
        return cols;
    }

    // Only a plain query may be run a second time.
    static bool repeatable(const QString& sql) {
        const QString t = sql.trimmed();
        return t.startsWith(u"SELECT"_s, Qt::CaseInsensitive) || t.startsWith(u"WITH"_s, Qt::CaseInsensitive) ||
               t.startsWith(u'(');
    }

    // Every row of a catalogue call, value by value (they are small).
    RowSet readAll(const Handle& st) const {
        RowSet rs;
        odbc::StatementResults results(st, diag_);
        std::vector<odbc::Column> cols = odbc::describeColumns(results);
        odbc::readPieces(results, cols, rs.cells);
        for (const odbc::Column& c : cols) rs.columns.append(c.info);
        return rs;
    }

    // ---- updates ----

    // The table and key the rows of an updatable query are written back with: the primary key,
    // else the driver's best row identifier, else every column that compares exactly.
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
        odbc::resolveBaseColumns(sql, rows.columns);
        for (ColumnInfo& c : rows.columns)
            if (c.baseTable.isEmpty() && !c.readOnly) c.baseTable = nameParts(table).constLast();
        // The best row identifier only when the primary key will not do: a catalogue call that
        // finds nothing makes some drivers (PostgreSQL's) roll back the open transaction.
        QList<qsizetype> key = odbc::keyOf(rows.columns, primaryKey(table));
        if (key.isEmpty()) key = odbc::keyOf(rows.columns, bestRowId(table));
        if (key.isEmpty()) key = odbc::comparableColumns(rows.columns);
        if (key.isEmpty()) {
            rows.notUpdatableReason = u"la tabla '"_s + table + u"' no tiene una clave que identifique sus filas"_s;
            return;
        }
        rows.updatableTable = table;
        for (qsizetype i : key) {
            rows.keyColumns << rows.columns[i].baseColumn;
            rows.keyInfo << rows.columns[i];
        }
        const std::size_t count = rows.rowCount();
        rows.keys.reset(static_cast<int>(key.size()));
        for (std::size_t r = 0; r < count; ++r)
            for (qsizetype i : key) rows.keys.push_back(rows.cells.at(r, static_cast<int>(i)));
    }

    // Column names a catalogue call returns in one of its columns, ordered by another (or as
    // the driver gives them when orderColumn is kDriverOrder).
    static constexpr std::size_t kDriverOrder = SIZE_MAX;
    template <typename Call>
    QStringList catalogNames(const QString& table, Call&& call, std::size_t nameColumn, std::size_t orderColumn,
                             bool skipPseudo) const {
        const QStringList parts = nameParts(table);
        QStringList names;
        // One spelling, as SQL reads the name: a quoted name as written, another as the server folds
        // it (Oracle upper, PostgreSQL lower). A lookup that misses makes some drivers (PostgreSQL's)
        // roll back the open transaction, so no other spelling is tried.
        QString bare = parts.constLast();
        const bool quoted = table.endsWith(u']') || table.endsWith(u'"') || table.endsWith(u'`');
        if (!quoted && names_.identifierCase == SQL_IC_UPPER) bare = bare.toUpper();
        if (!quoted && names_.identifierCase == SQL_IC_LOWER) bare = bare.toLower();
        Handle st = statement();
        const QString schema = parts.size() > 1 ? parts[parts.size() - 2] : QString();
        if (!odbc::succeeded(call(st, schema, bare))) return {};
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

    // Runs an UPDATE and reads how many rows it changed.
    int64_t runCounted(const QString& sql, std::vector<odbc::Param>& params, bool countInResult) const {
        Handle st = statement();
        odbc::bindParams(st, params, diag_);
        const QByteArray text = sql.toUtf8();
        diag_.check(SQLExecDirect(st.get(), sqlText(text), SQL_NTS), st);
        odbc::StatementResults results(st, diag_);
        return odbc::rowsUpdated(results, countInResult);
    }

    // Inside a transaction: the row alone is undone when it is not exactly one.
    int64_t withSavepoint(odbc::UpdateStatement& u, bool savepointSet) {
        const odbc::Savepoint sp = odbc::savepoint(dialect_);
        if (!savepointSet) execute(sp.set);
        int64_t changed = 0;
        try {
            changed = runCounted(u.sql, u.params, false);
        } catch (const ProviderError& e) {
            if (!odbc::connectionLost(e)) {
                tryExecute(sp.rollback);
                if (savepointSet && !sp.release.isEmpty()) tryExecute(sp.release);
            }
            throw;
        }
        if (changed != 1) execute(sp.rollback);
        // Releasing the savepoint that began a transaction (SQLite) commits it.
        if (savepointSet && !sp.release.isEmpty()) execute(sp.release);
        return changed;
    }

    // Outside any transaction: one of its own, committed only when exactly one row changed.
    int64_t withOwnTransaction(odbc::UpdateStatement& u) {
        setAutoCommit(false);
        try {
            const int64_t changed = runCounted(u.sql, u.params, false);
            endTransaction(changed == 1 ? SQL_COMMIT : SQL_ROLLBACK);
            setAutoCommit(true);
            return changed;
        } catch (...) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, intAttr(SQL_AUTOCOMMIT_ON), 0);
            throw;
        }
    }

    // ---- transactions ----

    void setAutoCommit(bool on) {
        diag_.check(
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, intAttr(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
            dbc_);
    }

    void endTransaction(SQLSMALLINT how) { diag_.check(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), how), dbc_); }

    void finish(SQLSMALLINT how, const QString& what) {
        watched([&] {
            if (!inTransaction_)
                throw ProviderError{
                    {Error{XACT_E_NOTRANSACTION, u"No hay ninguna transacción activa que "_s + what + u'.', u"25000"_s,
                           0, diag_.source()}}};
            endTransaction(how);  // a failed commit leaves the transaction open, to be rolled back
            inTransaction_ = false;
            setAutoCommit(true);
            return 0;
        });
    }

    // ---- schema helpers ----

    static vb::Variant textOrNull(const vb::Variant& v) {
        if (isNullish(v)) return vb::Variant::null();
        return v.type() == vb::Variant::Type::Text ? v : vb::Variant(v.toText());
    }

    Handle env_;
    Handle dbc_;
    bool connected_ = false;
    bool inTransaction_ = false;
    bool sqlServer_ = false;  // the server, as SQL_DBMS_NAME tells it
    bool oracle_ = false;
    odbc::Dialect dialect_ = odbc::Dialect::SqlServer;
    odbc::Diagnostics diag_;
    odbc::NameRules names_;
    QString reported_;
    QString catalog_;
    int commandTimeout_ = 30;
};

}  // namespace

std::unique_ptr<Provider> openOdbcProvider(const ConnectionText& text, Family family, int timeoutSeconds,
                                           int loginTimeoutSeconds) {
    return std::make_unique<OdbcProvider>(text, family, timeoutSeconds, loginTimeoutSeconds);
}

}  // namespace ado
