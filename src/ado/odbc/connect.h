#pragma once
// Connection texts: how the program's text becomes the one the driver manager receives, and what
// the open connection reports afterwards. No driver is needed for any of it.
#include "ado/connection_text.h"
#include "ado/odbc/handles.h"
#include "ado/provider.h"

#include <QString>

namespace ado::odbc {

// How a connection text is served.
enum class Dialect { SqlServer, Oracle, PassThrough };
Dialect dialectOf(const ConnectionText& text, Family family);

// The ODBC driver that serves a family: route(family).odbcDriver when the program set one other
// than the built-in "FreeTDS" / "Oracle", else the variable RUBRO_ODBC_SQLSERVER_DRIVER /
// RUBRO_ODBC_ORACLE_DRIVER, else the built-in name.
QString configuredDriver(Family family);
bool isFreeTds(const QString& driver);

// The text handed to SQLDriverConnect (holds the password).
QString driverText(const ConnectionText& text, Family family);
// The text the open connection reports: the provider as the object model names it, never the password.
QString reportedText(const ConnectionText& text, Family family);

// "key=value;" with the value braced when it would otherwise end early or lose blanks.
QString connectItem(const QString& key, const QString& value);

// FreeTDS before 1.4 ends a braced value at its first "};" and keeps a doubled "}" doubled, so a
// value that must be braced and holds "}" would reach the server changed: a wrong password, say.
// Throws a Spanish error before any connection is tried when the driver text has such a value and
// its FreeTDS is older than 1.4 (or its version cannot be told).
void checkDriverCanRead(SQLHENV env, const QString& driverText, const Diagnostics& diagnostics);
// Whether a driver of this SQL_DRIVER_VER ("01.04.0001") reads a braced "}" by ODBC's rule.
bool readsBracedBraces(const QString& driverVersion);

}  // namespace ado::odbc
