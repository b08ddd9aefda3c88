#pragma once
// Transactions and dialect settings: how each server is told to keep the caller's transaction
// while one row is written, and how a session is set up after connecting.
#include "ado/odbc_support.h"

#include <QString>
#include <QStringList>

namespace ado::odbc {

// NLS_LANG for Oracle's client: the installation's language and territory, always with the
// AL32UTF8 character set, since every byte crosses as UTF-8.
QString oracleNlsLang(const QString& installed);

// Statements that set a session up, by the server's name (SQL_DBMS_NAME): numbers with a "."
// decimal and text in UTF-8, whatever the client's environment says.
QStringList sessionSettings(const QString& dbmsName);

// SQL Server: the UPDATE in one batch that writes one row or nothing, inside the caller's
// transaction (a savepoint) or in one of its own, and ends by selecting the UPDATE's own count.
QString sqlServerRowUpdate(const QString& update);

// A savepoint by the standard's words (Oracle, PostgreSQL, SQLite, ...).
struct Savepoint {
    QString set, rollback, release;  // release is empty where the server has none (Oracle)
};
Savepoint savepoint(Dialect dialect);

}  // namespace ado::odbc
