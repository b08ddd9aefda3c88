#pragma once
// What a driver's diagnostics mean to the program: the classic result codes, the password kept
// out of every message, and which failures mean the connection is gone.
#include "ado/provider.h"

#include <QString>
#include <cstdint>

namespace ado::odbc {

// The classic result code of a diagnostic record. Drivers that report every failure as HY000
// (the SQLite driver) are read by their message.
int32_t resultCode(const QString& sqlState, int32_t nativeError, const QString& message = {});

// The SQLSTATE the server meant, where a driver reports a refused login under a generic state
// (PostgreSQL's driver says 08001 for a wrong password, which the server calls 28P01).
QString serverState(const QString& driverState, const QString& message);

// A driver's message with every trace of the password replaced by "****".
QString scrubPassword(QString message, const QString& password);

// The connection is gone (08S01 communication link failure, 08003 not open, PostgreSQL's 57P01
// session ended, ...): the server has ended whatever transaction was open.
bool connectionLost(const ProviderError& e);

}  // namespace ado::odbc
