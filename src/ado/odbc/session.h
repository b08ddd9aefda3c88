#pragma once
// One open connection's statements and transactions. The transaction state follows what the server
// did, not only what the caller asked: a connection that is gone, or a transaction the server
// ended on its own (a deadlock victim, a trigger's ROLLBACK), is noticed when a call fails and said
// in Spanish, and every later call is refused until the caller has dealt with it.
#include "ado/odbc/connect.h"
#include "ado/odbc/handles.h"
#include "ado/odbc/params.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <locale.h>
#include <vector>

namespace ado::odbc {

// The calls into the driver made while it lives run with a UTF-8 LC_CTYPE on this thread (every
// other category "C"), whatever locale the process has.
class Utf8Calls {
public:
    Utf8Calls();
    ~Utf8Calls();
    Utf8Calls(const Utf8Calls&) = delete;
    Utf8Calls& operator=(const Utf8Calls&) = delete;

private:
    locale_t previous_;
};

// The server behind a connection, as SQL_DBMS_NAME tells it.
enum class Server { SqlServer, Oracle, Other };

// NLS_LANG for Oracle's client: the installation's language and territory, always with the
// AL32UTF8 character set, since every byte crosses as UTF-8.
QString oracleNlsLang(const QString& installed);

// Statements that set a session up, by the server's name (SQL_DBMS_NAME): numbers with a "."
// decimal and text in UTF-8, whatever the client's environment says.
QStringList sessionSettings(const QString& dbmsName);

// A savepoint by the standard's words (Oracle, PostgreSQL, SQLite, ...).
struct Savepoint {
    QString set, rollback, release;  // release is empty where the server has none (Oracle)
};
Savepoint savepoint(Server server);

class Session {
public:
    Session(const Handle& dbc, const Diagnostics& diagnostics) : dbc_(dbc), diag_(diagnostics) {}
    void setServer(Server server) { server_ = server; }
    Server server() const { return server_; }
    const Diagnostics& diagnostics() const { return diag_; }
    void setCommandTimeout(int seconds) { commandTimeout_ = std::max(0, seconds); }

    // A statement handle that waits at most the command time-out.
    Handle statement() const;
    // Executes a text with its parameters bound (they must outlive the handle's results).
    Handle execute(const QString& sql, std::vector<Param>& params) const;
    void execute(const QString& sql) const;
    bool tryExecute(const QString& sql) const;

    // Runs a call of the caller's on the connection: refused when the connection is lost or the
    // transaction ended; a failure is looked into (is the connection still there, is the
    // transaction?) and thrown as what it turned out to be.
    template <typename F>
    auto run(F&& f) -> decltype(f()) {
        refuseWhenGone();
        try {
            return f();
        } catch (const ProviderError& e) { throw noticed(e); }
    }

    // SQL Server, right after the login: autocommit with no transaction open, whatever the server's
    // "user options" or a logon trigger left (IMPLICIT_TRANSACTIONS OFF; a transaction the login
    // opened is rolled back: nothing of this program's is in it yet).
    void startOutsideTransactions();

    // On SQL Server begin refuses a session that is already inside a transaction, and commit counts
    // only when afterwards no transaction is open (@@TRANCOUNT 0): a commit that left an outer
    // transaction open would be undone when the session ends, so it is rolled back and refused.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return state_ == State::Open; }

    // One row written by `write` (which returns the rows it changed), kept only when exactly one
    // changed and never ending the caller's transaction: behind a savepoint inside one, in one of
    // its own outside.
    int64_t writeOne(const std::function<int64_t()>& write);

    // Before the connection closes: a transaction still open is rolled back.
    void close();

    // A forward-only statement still being read: SQL Server (without MARS) takes no other
    // statement on the connection until it ends, so until then every other call is refused here
    // in Spanish rather than by whatever the driver says.
    void streamOpened() { ++streams_; }
    void streamEnded() { --streams_; }

private:
    enum class State { None, Open, Ended, Lost };

    void refuseWhenGone() const;
    void refuseWhenBusy() const;
    ProviderError noticed(const ProviderError& e);
    bool connectionDead() const;
    bool transactionGone() const;
    // @@TRANCOUNT of the session; -1 when it cannot be read.
    int64_t tranCount() const;
    ProviderError noCommit(int64_t openTransactions) const;
    ProviderError reworded(const ProviderError& e, int32_t number, const QString& before, const QString& after) const;
    void setAutoCommit(bool on) const;
    void endTransaction(SQLSMALLINT how) const;
    void leaveTransaction();
    int64_t withSavepoint(const std::function<int64_t()>& write, bool savepointSet);
    int64_t withOwnTransaction(const std::function<int64_t()>& write);

    const Handle& dbc_;
    const Diagnostics& diag_;
    Server server_ = Server::Other;
    int commandTimeout_ = 30;
    State state_ = State::None;
    ProviderError why_;  // what ended the transaction or the connection
    int streams_ = 0;
};

}  // namespace ado::odbc
