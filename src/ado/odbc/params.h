#pragma once
// Parameter binding: a Variant as an ODBC input parameter, typed after the column it is written
// to or compared with when the recordset knows that column.
#include "ado/odbc/handles.h"
#include "ado/provider.h"

#include <vector>

namespace ado::odbc {

struct Param {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    std::vector<unsigned char> buf;
    SQLLEN ind = SQL_NULL_DATA;
};

// A value for a column. Text goes as UTF-8 with the column's own SQL type, so a varchar key is
// compared as varchar (a national parameter would make SQL Server convert the column and scan);
// without a known column it goes as national text, which keeps every character. Hex text for a
// binary column goes as its bytes.
Param toParam(const vb::Variant& v, const ColumnInfo* column = nullptr);

// Binds the parameters in order (1, 2, ...); they must outlive the execution.
void bindParams(const Handle& st, std::vector<Param>& params, const Diagnostics& diagnostics);

}  // namespace ado::odbc
