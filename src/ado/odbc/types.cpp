/*
 * Maps a driver's description of a column to an ADO type code and a defined size. adoType checks
 * the type name first, then SQL Server's size-0 unbounded forms, then the SQL type. definedSize
 * gives fixed widths for fixed types and otherwise the column size clamped into int32.
 */
#include "ado/odbc/types.h"

#include <climits>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace Qt::StringLiterals;

namespace ado::odbc {

// The unnamed third parameter (decimal digits) is not used. For example, typeName "decimal(18,2)"
// becomes "DECIMAL", and with sqlType SQL_DOUBLE the result is adNumeric rather than adDouble.
DataType adoType(int sqlType, int64_t columnSize, int, const QString& typeName) {
    // The type name is surer than the SQL type for money and exact numbers: some drivers
    // describe them as text or as double.
    const QString name = typeName.section(u'(', 0, 0).trimmed().toUpper();
    if (name == u"MONEY"_s || name == u"SMALLMONEY"_s || name == u"CURRENCY"_s) return adCurrency;
    if (name == u"DECIMAL"_s || name == u"NUMERIC"_s || name == u"NUMBER"_s) {
        // The name alone is not enough: a NUMBER described as SQL_INTEGER falls through to the
        // switch and gives adInteger.
        if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC || sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT)
            return adNumeric;
    }
    // Unbounded types: SQL Server's (max) types come with size 0, its xml as type -152.
    if (columnSize == 0) {
        if (sqlType == SQL_VARCHAR) return adLongVarChar;
        if (sqlType == SQL_WVARCHAR) return adLongVarWChar;
        if (sqlType == SQL_VARBINARY) return adLongVarBinary;
    }
    // Checked whatever the size, so xml is long wide text even when a size is reported.
    if (sqlType == -152) return adLongVarWChar;
    switch (sqlType) {
    case SQL_CHAR: return adChar;
    case SQL_VARCHAR: return adVarChar;
    case SQL_LONGVARCHAR: return adLongVarChar;
    case SQL_WCHAR: return adWChar;
    case SQL_WVARCHAR: return adVarWChar;
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return adNumeric;
    case SQL_SMALLINT: return adSmallInt;
    case SQL_INTEGER: return adInteger;
    case SQL_TINYINT: return adUnsignedTinyInt;
    case SQL_BIGINT: return adBigInt;
    case SQL_REAL: return adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return adDouble;
    case SQL_BIT: return adBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return adDBTimeStamp;
    case SQL_BINARY: return adBinary;
    case SQL_VARBINARY: return adVarBinary;
    case SQL_LONGVARBINARY: return adLongVarBinary;
    case SQL_GUID: return static_cast<DataType>(72);  // adGUID
    // Any type not listed, such as the interval types, is treated as variable-length wide text.
    default: return adVarWChar;
    }
}

int32_t definedSize(DataType type, int64_t columnSize) {
    switch (static_cast<int32_t>(type)) {
    case adSmallInt: return 2;
    case adInteger:
    case adSingle: return 4;
    case adTinyInt:
    case adUnsignedTinyInt: return 1;
    case adBigInt:
    case adDouble:
    case adCurrency: return 8;
    case adBoolean: return 2;
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp: return 16;
    case adNumeric: return 19;
    // 72 is the code adoType gives for SQL_GUID.
    case 72: return 16;
    case adLongVarChar:
    case adLongVarWChar:
    case adLongVarBinary:
        // A long type with no size reports INT32_MAX; varchar(max), described with size 0, maps to
        // adLongVarChar and then to INT32_MAX. Other types with size 0 or less fall through to 0.
        if (columnSize <= 0) return INT32_MAX;
        break;
    default: break;
    }
    if (columnSize <= 0) return 0;
    // Sizes beyond int32 are clamped; a size of 2^32 gives INT32_MAX.
    return columnSize > INT32_MAX ? INT32_MAX : static_cast<int32_t>(columnSize);
}
}  // namespace ado::odbc
