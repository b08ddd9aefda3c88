// The ODBC provider: SQL Server, Oracle or any ODBC data source through unixODBC.
//
// Text crosses the driver manager as UTF-8, through the narrow calls and SQL_C_CHAR. The
// manager passes it untouched to a narrow driver (the SQLite one), whereas its wide-to-narrow
// conversion depends on the locale and overruns its buffer on accented text. Every call into the
// driver runs with a UTF-8 LC_CTYPE on its thread, so drivers that read narrow text in the
// locale's encoding (Microsoft's; FreeTDS without ClientCharset) read UTF-8 under any locale the
// program runs in. FreeTDS is also told ClientCharset=UTF-8, Oracle's client gets NLS_LANG with
// AL32UTF8 and PostgreSQL's session the UTF8 client encoding.
//
// This file joins the parts: handles and diagnostics (odbc_handles, odbc_errors), connection
// texts (odbc_connect), statements and transactions (odbc_session), SQL Server's batches
// (odbc_sqlserver), fetching (odbc_results, odbc_fetch, odbc_stream), parameters (odbc_params), writing rows
// back (odbc_update, odbc_sql) and the catalogue calls (odbc_catalog).
#include "ado/odbc/catalog.h"
#include "ado/odbc/connect.h"
#include "ado/odbc/fetch.h"
#include "ado/odbc/handles.h"
#include "ado/odbc/params.h"
#include "ado/odbc/session.h"
#include "ado/odbc/sql.h"
#include "ado/odbc/sqlserver.h"
#include "ado/odbc/stream.h"
#include "ado/odbc/update.h"
#include "ado/provider.h"
#include "vb/error.h"

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace ado {
namespace {

using odbc::Handle;
using odbc::intAttr;
using odbc::sqlText;
using odbc::Utf8Calls;

// Oracle's client reads NLS_LANG when it starts: it is set once, before the first connection,
// rather than changed under connections already open.
void prepareOracleClient() {
    static std::once_flag once;
    std::call_once(once, [] { qputenv("NLS_LANG", odbc::oracleNlsLang(qEnvironmentVariable("NLS_LANG")).toUtf8()); });
}

odbc::Server serverOf(const QString& dbmsName, odbc::Dialect dialect) {
    if (dbmsName.contains(u"SQL Server"_s, Qt::CaseInsensitive) ||
        (dbmsName.isEmpty() && dialect == odbc::Dialect::SqlServer))
        return odbc::Server::SqlServer;
    if (dbmsName.startsWith(u"Oracle"_s, Qt::CaseInsensitive) ||
        (dbmsName.isEmpty() && dialect == odbc::Dialect::Oracle))
        return odbc::Server::Oracle;
    return odbc::Server::Other;
}

class OdbcProvider final : public Provider {
public:
    OdbcProvider(const ConnectionText& text, Family family, int timeoutSeconds, int loginTimeoutSeconds)
        : session_(dbc_, diag_) {
        Utf8Calls utf8;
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
        session_.setCommandTimeout(timeoutSeconds);

        SQLHANDLE h = SQL_NULL_HANDLE;
        if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw diag_.single(vb::err::E_FAIL, u"No se puede iniciar el administrador de controladores ODBC."_s,
                               u"IM004"_s);
        env_ = Handle(SQL_HANDLE_ENV, h);
        diag_.check(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, intAttr(SQL_OV_ODBC3), 0), env_);
        diag_.check(SQLAllocHandle(SQL_HANDLE_DBC, env_.get(), &h), env_);
        dbc_ = Handle(SQL_HANDLE_DBC, h);
        // Not every driver knows it; a refusal here is no reason not to try the connection. The
        // command time-out is the statements' own (SQL_ATTR_QUERY_TIMEOUT), never the login's.
        if (loginTimeoutSeconds > 0)
            SQLSetConnectAttr(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT, intAttr(static_cast<SQLULEN>(loginTimeoutSeconds)),
                              0);
        if (dialect_ == odbc::Dialect::Oracle) prepareOracleClient();
        const QString driverText = odbc::driverText(text, family);
        odbc::checkDriverCanRead(env_.get(), driverText, diag_);
        const QByteArray connect = driverText.toUtf8();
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
        dbms_ = dbms;
        session_.setServer(serverOf(dbms, dialect_));
        try {
            for (const QString& statement : odbc::sessionSettings(dbms)) session_.execute(statement);
            session_.startOutsideTransactions();
        } catch (...) {
            SQLDisconnect(dbc_.get());  // the destructor does not run for a constructor that throws
            throw;
        }
    }

    ~OdbcProvider() override {
        abandonStreams();
        if (!connected_) return;
        Utf8Calls utf8;
        session_.close();
        SQLDisconnect(dbc_.get());
    }

    QString connectionString() const override { return reported_; }
    QString dbmsName() const override { return dbms_; }

    QString defaultDatabase() const override {
        Utf8Calls utf8;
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
        call([&] {
            const QByteArray utf8 = n.toUtf8();
            const SQLRETURN rc = SQLSetConnectAttr(dbc_.get(), SQL_ATTR_CURRENT_CATALOG, sqlText(utf8),
                                                   static_cast<SQLINTEGER>(utf8.size()));
            if (!odbc::succeeded(rc)) {
                ProviderError e = diag_.read(dbc_, rc);
                // Drivers without catalogs (Oracle, SQLite) keep the name; the database stays the one connected.
                const QString state = e.records.first().SQLState;
                if (state != u"HYC00"_s && state != u"HY092"_s && state != u"IM001"_s) throw e;
            }
        });
        catalog_ = n;
    }

    void setCommandTimeout(int seconds) override { session_.setCommandTimeout(seconds); }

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
        return call([&] {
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
        return call([&] {
            StreamedRows out;
            Handle st = run(sql);
            if (!st.get()) return out;
            auto rows = std::make_unique<odbc::Stream>(*this, session_, std::move(st));
            for (const odbc::Column& c : rows->columns()) out.columns.append(c.info);
            out.rows = std::move(rows);
            return out;
        });
    }

    int64_t update(const RowUpdate& row) override {
        return call([&]() -> int64_t {
            odbc::UpdateStatement u = odbc::buildUpdate(row, names_);
            if (u.sql.isEmpty()) return 0;
            // Each server's way to write one row or none and never end the caller's transaction.
            if (session_.server() == odbc::Server::SqlServer)
                return odbc::sqlserver::updateRow(session_, u.sql, u.params);
            return session_.writeOne([&] {
                Handle st = session_.execute(u.sql, u.params);
                SQLLEN n = -1;
                diag_.check(SQLRowCount(st.get(), &n), st);
                return static_cast<int64_t>(n);
            });
        });
    }

    void beginTrans() override {
        Utf8Calls utf8;
        session_.begin();
    }
    void commitTrans() override {
        Utf8Calls utf8;
        session_.commit();
    }
    void rollbackTrans() override {
        Utf8Calls utf8;
        session_.rollback();
    }

    RowSet schemaTables() override {
        return call([&] { return odbc::Catalog(session_, names_).tables(); });
    }

    RowSet schemaColumns(const QString& catalog, const QString& schema, const QString& table,
                         const QString& column) override {
        return call([&] { return odbc::Catalog(session_, names_).columns(catalog, schema, table, column); });
    }

private:
    // A call of the caller's: in UTF-8, and looked into by the session when it fails.
    template <typename F>
    auto call(F&& f) -> decltype(f()) {
        Utf8Calls utf8;
        return session_.run(std::forward<F>(f));
    }

    QString infoText(SQLUSMALLINT what) const {
        char buf[4096] = {};
        SQLSMALLINT len = 0;
        if (!odbc::succeeded(SQLGetInfo(dbc_.get(), what, buf, sizeof buf, &len))) return {};
        return odbc::fromDriver(buf, std::min<qsizetype>(len, qsizetype(sizeof buf) - 1));
    }

    int64_t execute(const QString& sql, std::vector<odbc::Param>& params) {
        return call([&] {
            if (session_.server() == odbc::Server::SqlServer) return odbc::sqlserver::execute(session_, sql, params);
            Handle st = session_.execute(sql, params);
            odbc::StatementResults results(st, diag_);
            return odbc::driverCounts(results);
        });
    }

    // Executes a text and moves to its first result with columns; an empty handle when none has any.
    Handle run(const QString& sql) const {
        std::vector<odbc::Param> none;
        Handle st = session_.execute(sql, none);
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
        odbc::resolveBaseColumns(sql, rows.columns, names_.identifierCase);
        for (ColumnInfo& c : rows.columns)
            if (c.baseTable.isEmpty() && !c.readOnly) c.baseTable = odbc::nameParts(table).constLast();
        // The best row identifier only when the primary key will not do: a catalogue call that
        // finds nothing makes some drivers (PostgreSQL's) roll back the open transaction.
        const odbc::Catalog catalog(session_, names_);
        QList<qsizetype> key = odbc::keyOf(rows.columns, catalog.primaryKey(table));
        if (key.isEmpty()) key = odbc::keyOf(rows.columns, catalog.bestRowId(table));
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

    // Declared in this order: the session refers to the connection handle and the diagnostics.
    Handle env_;
    Handle dbc_;
    odbc::Diagnostics diag_;
    odbc::Session session_;
    bool connected_ = false;
    odbc::Dialect dialect_ = odbc::Dialect::SqlServer;
    odbc::NameRules names_;
    QString reported_;
    QString dbms_;
    QString catalog_;
};

}  // namespace

std::unique_ptr<Provider> openOdbcProvider(const ConnectionText& text, Family family, int timeoutSeconds,
                                           int loginTimeoutSeconds) {
    return std::make_unique<OdbcProvider>(text, family, timeoutSeconds, loginTimeoutSeconds);
}

}  // namespace ado
