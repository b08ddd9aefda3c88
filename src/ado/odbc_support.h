#pragma once
#include "ado/connection_text.h"
#include "ado/provider.h"

#include <QString>
#include <cstdint>

// The parts of the ODBC provider that need no driver: how a connection text becomes the text
// the driver manager receives, what the connection reports afterwards, how driver types and
// SQLSTATEs map to the classic codes.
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

// The classic result code of a diagnostic record. Drivers that report every failure as HY000
// (the SQLite driver) are read by their message.
int32_t resultCode(const QString& sqlState, int32_t nativeError, const QString& message = {});

// A driver's message with every trace of the password replaced by "****".
QString scrubPassword(QString message, const QString& password);

// The classic type code and defined size of a column the driver describes.
DataType adoType(int sqlType, int64_t columnSize, int decimalDigits, const QString& typeName = {});
int32_t definedSize(DataType type, int64_t columnSize);

// The single table a SELECT reads, as written in it ("dbo.MA_CUENTAS"); empty when the
// statement reads several tables, groups or is no plain SELECT.
QString singleTableOf(const QString& sql);

// The items of a SELECT's list, in order: "*" (or "t.*"), a plain column (its bare name, whatever
// alias it is given), or an expression (no column). Empty when the text is no SELECT ... FROM.
struct SelectItem {
    bool star = false;
    QString column;
};
QList<SelectItem> selectItems(const QString& sql);

// The SQLSTATE the server meant, where a driver reports a refused login under a generic state
// (PostgreSQL's driver says 08001 for a wrong password, which the server calls 28P01).
QString serverState(const QString& driverState, const QString& message);

}  // namespace ado::odbc
