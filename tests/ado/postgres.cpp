/*
 * Test helpers for the PostgreSQL backend, which talk to the server through bare ODBC handles
 * rather than through the provider under test. Direct owns one environment, connection and
 * statement for a single statement; odbcExec and odbcScalar each open a fresh Direct, run one text
 * and let it close. sharedPostgres starts one cluster on first use and keeps it in a
 * function-local static for the whole test program. PostgresDatabase creates a numbered database
 * on that cluster through the postgres database and drops it when destroyed. postgresSql supplies
 * the DDL and seed rows the shared suite expects.
 */
#include "ado/postgres.h"

#include <atomic>
#include <sql.h>
#include <sqlext.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One statement on a connection of its own, through the bare ODBC calls.
class Direct {
public:
    // The ODBC version attribute is set on the environment before the connection handle is
    // allocated from it. SQL_DRIVER_NOPROMPT makes a bad text fail instead of asking for input. On
    // failure the driver's diagnostics are kept in error_ and run() then refuses.
    explicit Direct(const QString& text) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        QByteArray t = text.toUtf8();
        connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(t.data()), SQL_NTS,
                                                    nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
        if (!connected_) error_ = diagnostics(SQL_HANDLE_DBC, dbc_);
    }
    // Handles are freed in reverse order of allocation. SQLDisconnect is called only when the
    // connect succeeded.
    ~Direct() {
        if (st_) SQLFreeHandle(SQL_HANDLE_STMT, st_);
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    // SQL_NO_DATA counts as success. In ODBC 3 an UPDATE or DELETE that touches no rows returns
    // it, and such a statement is not an error here.
    bool run(const QString& sql) {
        if (!connected_) return false;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st_);
        QByteArray s = sql.toUtf8();
        const SQLRETURN rc = SQLExecDirect(st_, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
        if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return true;
        error_ = diagnostics(SQL_HANDLE_STMT, st_);
        return false;
    }
    QString first() {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st_, &columns);
        if (columns == 0 || SQLFetch(st_) != SQL_SUCCESS) return u"<none>"_s;
        QByteArray value;
        std::vector<char> buf(4096);
        SQLLEN ind = 0;
        for (;;) {
            const SQLRETURN rc = SQLGetData(st_, 1, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
            if (!SQL_SUCCEEDED(rc)) break;
            if (ind == SQL_NULL_DATA) return u"<null>"_s;
            value.append(buf.data());
            if (rc == SQL_SUCCESS) break;
        }
        return QString::fromUtf8(value);
    }
    const QString& error() const { return error_; }

private:
    // Reads diagnostic records 1, 2, … until SQLGetDiagRec stops succeeding, one "STATE message"
    // line each.
    static QString diagnostics(SQLSMALLINT type, SQLHANDLE h) {
        QString out;
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR msg[1024] = {};
        SQLSMALLINT len = 0;
        for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len)); ++i)
            out += QString::fromUtf8(reinterpret_cast<char*>(state)) + u' ' +
                   QString::fromUtf8(reinterpret_cast<char*>(msg)) + u'\n';
        return out;
    }
    SQLHANDLE env_ = SQL_NULL_HANDLE, dbc_ = SQL_NULL_HANDLE, st_ = SQL_NULL_HANDLE;
    bool connected_ = false;
    QString error_;
};

}  // namespace

// ASSERT_TRUE returns from this function only. The calling test is marked failed but goes on
// running.
void odbcExec(const QString& connectionText, const QString& sql) {
    Direct d(connectionText);
    ASSERT_TRUE(d.run(sql)) << d.error().toStdString() << "SQL: " << sql.toStdString();
}

// A failure comes back as text beginning "<error> " instead of failing the test, so callers that
// compare values see it as a mismatch.
QString odbcScalar(const QString& connectionText, const QString& sql) {
    Direct d(connectionText);
    if (!d.run(sql)) return u"<error> "_s + d.error();
    return d.first();
}

// The check for installed programs runs before the static, so a machine without PostgreSQL never
// constructs a server. Once constructed, the same server serves every later call; if it did not
// start, each call fails the current test and returns null.
ServidorPostgres* sharedPostgres(QString* why) {
    if (ServidorPostgres::carpetaProgramas().isEmpty()) {
        *why =
            u"PostgreSQL no está instalado (initdb y postgres en /usr/lib/postgresql/*/bin; scripts/deps.sh lo "
            "instala): se omiten las pruebas contra un servidor real."_s;
        return nullptr;
    }
    static ServidorPostgres server;
    EXPECT_TRUE(server.iniciado()) << server.error().toStdString();
    return server.iniciado() ? &server : nullptr;
}

PostgresDatabase::PostgresDatabase(ServidorPostgres& server) : server_(server) {
    // The atomic counter gives prueba_1, prueba_2, … unique within this process, even when
    // databases are made from several threads.
    static std::atomic<int> next{0};
    name_ = u"prueba_%1"_s.arg(++next);
    // CREATE and DROP DATABASE go through the postgres database, since a database cannot be
    // dropped by a session connected to it.
    odbcExec(server_.textoOdbc(u"postgres"_s), u"CREATE DATABASE "_s + name_);
}

// WITH (FORCE) ends sessions still open on the database, such as a provider connection a test
// kept. Nothing is sent once the server has stopped.
PostgresDatabase::~PostgresDatabase() {
    if (server_.iniciado())
        odbcExec(server_.textoOdbc(u"postgres"_s), u"DROP DATABASE IF EXISTS "_s + name_ + u" WITH (FORCE)"_s);
}

// Any answer other than "0" counts as existing, including odbcScalar's "<error> …" text.
bool PostgresDatabase::missingExists() const {
    return odbcScalar(server_.textoOdbc(u"postgres"_s),
                      u"SELECT COUNT(*) FROM pg_database WHERE datname = '"_s + name_ + u"_no_existe'"_s) != u"0"_s;
}

std::unique_ptr<TestDatabase> createPostgresDatabase(QString* why) {
    ServidorPostgres* server = sharedPostgres(why);
    if (!server) return nullptr;
    return std::make_unique<PostgresDatabase>(*server);
}

// Built once and shared. The first text is the accounts script the tests run through
// createAccounts; the others create T with one row of mixed types and the bytea table B.
const EngineSql& postgresSql() {
    static const EngineSql sql{
        u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) PRIMARY KEY, NOMBRE VARCHAR(60), NIVEL INTEGER,"
        " SALDO DOUBLE PRECISION, GRUPO INTEGER);"
        "INSERT INTO MA_CUENTAS VALUES ('1101', 'Caja', 1, 10.5, 1), ('1102', 'Bancos', 1, NULL, 1),"
        " ('2101', 'Proveedores', 2, -3.25, 2);"
        "CREATE TABLE MA_GRUPOS (GRUPO INTEGER PRIMARY KEY, DESCRIPCION VARCHAR(40));"
        "INSERT INTO MA_GRUPOS VALUES (1, 'Activo'), (2, 'Pasivo');"_s,
        u"CREATE TABLE T (I INTEGER, G BIGINT, R DOUBLE PRECISION, S VARCHAR(10), N VARCHAR(10));"
        "INSERT INTO T VALUES (42, 5000000000, 2.5, 'hola', NULL);"_s,
        u"CREATE TABLE B (K INTEGER, V BYTEA);"_s, true};
    return sql;
}
