#include "ado/odbc/session.h"

#include "ado/odbc/errors.h"
#include "ado/odbc/results.h"
#include "vb/error.h"

using namespace Qt::StringLiterals;

namespace ado::odbc {

namespace {
locale_t utf8Ctype() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}
}  // namespace

Utf8Calls::Utf8Calls() : previous_(utf8Ctype() ? ::uselocale(utf8Ctype()) : nullptr) {}

Utf8Calls::~Utf8Calls() {
    if (previous_) ::uselocale(previous_);
}

QString oracleNlsLang(const QString& installed) {
    const QString t = installed.trimmed();
    const qsizetype dot = t.indexOf(u'.');
    return (dot < 0 ? t : t.left(dot)) + u".AL32UTF8"_s;
}

QStringList sessionSettings(const QString& dbmsName) {
    struct Setting {
        const char16_t* dbms;
        const char16_t* statement;
    };
    // A decimal-comma territory would send NUMBER as "12,5" text; a client encoding from the
    // environment (PGCLIENTENCODING) would send Latin-9 bytes where UTF-8 is read.
    static const Setting settings[] = {
        {u"Oracle", u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'"},
        {u"PostgreSQL", u"SET client_encoding = 'UTF8'"},
    };
    QStringList out;
    for (const Setting& s : settings)
        if (dbmsName.trimmed().startsWith(QString::fromUtf16(s.dbms), Qt::CaseInsensitive))
            out << QString::fromUtf16(s.statement);
    return out;
}

Savepoint savepoint(Server server) {
    if (server == Server::Oracle) return {u"SAVEPOINT rubro_fila"_s, u"ROLLBACK TO SAVEPOINT rubro_fila"_s, {}};
    return {u"SAVEPOINT rubro_fila"_s, u"ROLLBACK TO SAVEPOINT rubro_fila"_s, u"RELEASE SAVEPOINT rubro_fila"_s};
}

// ---- statements ----

Handle Session::statement() const {
    refuseWhenBusy();
    SQLHANDLE h = SQL_NULL_HANDLE;
    diag_.check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_.get(), &h), dbc_);
    Handle st(SQL_HANDLE_STMT, h);
    if (commandTimeout_ > 0)
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, intAttr(static_cast<SQLULEN>(commandTimeout_)), 0);
    return st;
}

Handle Session::execute(const QString& sql, std::vector<Param>& params) const {
    Handle st = statement();
    bindParams(st, params, diag_);
    const QByteArray text = sql.toUtf8();
    diag_.check(SQLExecDirect(st.get(), sqlText(text), SQL_NTS), st);
    return st;
}

void Session::execute(const QString& sql) const {
    std::vector<Param> none;
    Handle st = execute(sql, none);
    StatementResults results(st, diag_);
    for (SQLRETURN rc = results.moreResults(); rc != SQL_NO_DATA; rc = results.moreResults()) results.check(rc);
}

bool Session::tryExecute(const QString& sql) const {
    Handle st = statement();
    const QByteArray text = sql.toUtf8();
    return succeeded(SQLExecDirect(st.get(), sqlText(text), SQL_NTS));
}

// ---- what a failure turns out to be ----

bool Session::connectionDead() const {
    SQLUINTEGER dead = SQL_CD_FALSE;
    return succeeded(SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE;
}

// SQL Server ends the whole transaction for a deadlock victim, a trigger's ROLLBACK, or any error
// under XACT_ABORT, and the driver goes on as if nothing happened: the statements that follow
// would each commit on their own.
bool Session::transactionGone() const { return tranCount() == 0; }

int64_t Session::tranCount() const {
    try {
        std::vector<Param> none;
        Handle st = execute(u"SELECT @@TRANCOUNT"_s, none);
        StatementResults results(st, diag_);
        SQLBIGINT n = -1;
        SQLLEN ind = 0;
        if (results.fetch() == SQL_SUCCESS && succeeded(results.getData(1, SQL_C_SBIGINT, &n, sizeof n, &ind)) &&
            ind != SQL_NULL_DATA)
            return n;
    } catch (const ProviderError&) {}
    return -1;
}

ProviderError Session::reworded(const ProviderError& e, int32_t number, const QString& before,
                                const QString& after) const {
    ProviderError out = e;
    if (out.records.isEmpty()) out.records.append(Error{number, {}, u"HY000"_s, 0, diag_.source()});
    Error& first = out.records.first();
    first.Number = number;
    first.Description = before + first.Description.trimmed() + after;
    return out;
}

ProviderError Session::noticed(const ProviderError& e) {
    const bool open = state_ == State::Open;
    if (connectionLost(e) || connectionDead()) {
        state_ = State::Lost;
        why_ =
            reworded(e, vb::err::E_FAIL, u"Se perdió la conexión con el servidor: "_s,
                     open ? u" La transacción en curso no se confirmó: el servidor deshizo sus cambios."_s : QString());
        return why_;
    }
    if (open && server_ == Server::SqlServer && transactionGone()) {
        state_ = State::Ended;
        why_ = reworded(e, vb::err::XACT_E_ABORTED, u"El servidor terminó la transacción: "_s,
                        u" Ninguno de sus cambios se guardó; deshágala (RollbackTrans) antes de seguir."_s);
        return why_;
    }
    return e;
}

void Session::refuseWhenBusy() const {
    if (streams_ > 0 && server_ == Server::SqlServer)
        throw diag_.single(
            vb::err::E_FAIL,
            u"La conexión está leyendo las filas de un cursor del servidor: SQL Server no admite otra instrucción en ella hasta que ese conjunto de registros se lea hasta el final o se cierre."_s,
            u"HY000"_s);
}

void Session::refuseWhenGone() const {
    if (state_ == State::Lost)
        throw reworded(why_, vb::err::E_FAIL, u"No hay conexión con el servidor: se perdió antes ("_s,
                       u"). Vuelva a conectarse."_s);
    if (state_ == State::Ended)
        throw reworded(why_, vb::err::XACT_E_ABORTED, u"La transacción ya no existe: el servidor la terminó ("_s,
                       u"). Deshágala (RollbackTrans) antes de seguir."_s);
}

// ---- transactions ----

void Session::setAutoCommit(bool on) const {
    diag_.check(
        SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, intAttr(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
        dbc_);
}

void Session::endTransaction(SQLSMALLINT how) const { diag_.check(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), how), dbc_); }

// The driver's side of a transaction the server already ended: nothing is left to undo, but the
// driver still believes in it. FreeTDS ends it by a rollback the server refuses (no transaction),
// and then keeps autocommit off: the server is given an empty transaction to end first.
void Session::leaveTransaction() {
    if (server_ == Server::SqlServer)
        tryExecute(u"BEGIN TRANSACTION"_s);
    else
        SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, intAttr(SQL_AUTOCOMMIT_ON), 0);
    state_ = State::None;
}

void Session::startOutsideTransactions() {
    if (server_ != Server::SqlServer) return;
    execute(u"SET IMPLICIT_TRANSACTIONS OFF"_s);
    if (tranCount() != 0) execute(u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"_s);
}

void Session::begin() {
    refuseWhenBusy();
    refuseWhenGone();
    if (state_ == State::Open)
        throw diag_.single(vb::err::E_FAIL, u"Ya hay una transacción activa; no se admiten transacciones anidadas."_s,
                           u"25000"_s);
    if (server_ == Server::SqlServer) {
        const int64_t abiertas = run([&] { return tranCount(); });
        if (abiertas != 0)
            throw diag_.single(
                vb::err::E_FAIL,
                abiertas < 0 ? u"No se pudo leer @@TRANCOUNT de la sesión: no se empieza una transacción sin saber si "
                               u"ya hay otra abierta."_s
                             : u"La sesión de SQL Server ya está dentro de una transacción que no empezó Rubro "
                               u"(@@TRANCOUNT = "_s + QString::number(abiertas) +
                                   u"): lo que se hiciera en ella se perdería al cerrar la sesión. No se empezó nada."_s,
                u"25000"_s);
    }
    run([&] { setAutoCommit(false); });
    state_ = State::Open;
}

void Session::commit() {
    if (state_ == State::Ended) {
        const ProviderError why = why_;
        leaveTransaction();
        throw reworded(why, vb::err::XACT_E_ABORTED,
                       u"No se puede confirmar la transacción: el servidor la terminó ("_s,
                       u") y ninguno de sus cambios se guardó."_s);
    }
    refuseWhenGone();
    refuseWhenBusy();
    if (state_ != State::Open)
        throw diag_.single(vb::err::XACT_E_NOTRANSACTION,
                           u"No hay ninguna transacción activa que confirmar (CommitTrans sin BeginTrans)."_s,
                           u"25000"_s);
    if (server_ == Server::SqlServer) {
        // Only the transaction begun here may be open: a COMMIT inside another one would only count
        // it down, and drivers that chain a new transaction after a commit (FreeTDS) roll that
        // outer one back when autocommit comes on again. Everything is undone now, and said.
        const int64_t abiertas = run([&] { return tranCount(); });
        if (abiertas != 1) {
            run([&] { endTransaction(SQL_ROLLBACK); });
            state_ = State::None;
            run([&] { setAutoCommit(true); });
            if (tranCount() > 0) tryExecute(u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"_s);
            throw noCommit(abiertas);
        }
    }
    run([&] { endTransaction(SQL_COMMIT); });  // a failed commit leaves the transaction open, to be rolled back
    state_ = State::None;
    run([&] { setAutoCommit(true); });
    if (server_ != Server::SqlServer) return;
    const int64_t abiertas = run([&] { return tranCount(); });
    if (abiertas == 0) return;
    if (abiertas > 0) tryExecute(u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"_s);
    throw noCommit(abiertas);
}

ProviderError Session::noCommit(int64_t abiertas) const {
    return diag_.single(
        vb::err::XACT_E_ABORTED,
        abiertas < 0
            ? u"No se pudo comprobar que el servidor confirmara la transacción (no se pudo leer @@TRANCOUNT)."_s
            : u"El servidor no confirmó la transacción: estaba dentro de otra que no empezó Rubro (@@TRANCOUNT = "_s +
                  QString::number(abiertas) + u"), y se deshizo. Ninguno de sus cambios se guardó."_s,
        u"25000"_s);
}

void Session::rollback() {
    refuseWhenBusy();
    if (state_ == State::Ended) {
        leaveTransaction();
        return;
    }
    refuseWhenGone();
    if (state_ != State::Open)
        throw diag_.single(vb::err::XACT_E_NOTRANSACTION,
                           u"No hay ninguna transacción activa que deshacer (RollbackTrans sin BeginTrans)."_s,
                           u"25000"_s);
    run([&] { endTransaction(SQL_ROLLBACK); });
    state_ = State::None;
    run([&] { setAutoCommit(true); });
}

void Session::close() {
    if (state_ == State::Open || state_ == State::Ended) SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
    state_ = State::None;
}

int64_t Session::writeOne(const std::function<int64_t()>& write) {
    if (state_ == State::Open) return withSavepoint(write, false);
    // With autocommit on, Oracle has no transaction a statement of the caller could have opened;
    // other servers may (BEGIN), and a savepoint is refused outside one.
    if (server_ != Server::Oracle && tryExecute(savepoint(server_).set)) return withSavepoint(write, true);
    return withOwnTransaction(write);
}

// Inside a transaction: the row alone is undone when it is not exactly one.
int64_t Session::withSavepoint(const std::function<int64_t()>& write, bool savepointSet) {
    const Savepoint sp = savepoint(server_);
    if (!savepointSet) execute(sp.set);
    int64_t changed = 0;
    try {
        changed = write();
    } catch (const ProviderError& e) {
        if (!connectionLost(e)) {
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
int64_t Session::withOwnTransaction(const std::function<int64_t()>& write) {
    setAutoCommit(false);
    try {
        const int64_t changed = write();
        endTransaction(changed == 1 ? SQL_COMMIT : SQL_ROLLBACK);
        setAutoCommit(true);
        return changed;
    } catch (...) {
        SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
        SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, intAttr(SQL_AUTOCOMMIT_ON), 0);
        throw;
    }
}

}  // namespace ado::odbc
