/*
 * Forwards each Results call for a real statement to the matching ODBC function on its handle. It
 * also walks a statement's result sets to add up the driver's row counts. describe calls
 * SQLDescribeCol a second time when the name did not fit, then reads three text attributes through
 * columnText. fetch also bumps a process-wide counter that fetchCalls reads.
 */
#include "ado/odbc/results.h"

#include <atomic>
#include <vector>

namespace ado::odbc {

namespace {
// Shared by every StatementResults in the process; it is atomic so concurrent fetches don't lose
// counts.
std::atomic<uint64_t> gFetchCalls{0};
}

uint64_t fetchCalls() { return gFetchCalls.load(); }

int64_t driverCounts(Results& results) {
    int64_t total = -1;
    for (;;) {
        SQLSMALLINT columns = 0;
        results.columnCount(&columns);
        SQLLEN n = -1;
        // Only a result with no columns counts, since a row set's SQLRowCount is not a change
        // count. total stays -1 until the first non-negative count: counts 3 then 0 give 3, and no
        // counts give -1.
        if (columns == 0 && succeeded(results.rowCount(&n)) && n >= 0) total = (total < 0 ? 0 : total) + n;
        const SQLRETURN rc = results.moreResults();
        // SQL_NO_DATA ends the walk; any other failure throws through check.
        if (rc == SQL_NO_DATA) return total;
        results.check(rc);
    }
}

SQLRETURN StatementResults::columnCount(SQLSMALLINT* n) { return SQLNumResultCols(st_.get(), n); }

SQLRETURN StatementResults::describe(SQLUSMALLINT column, Described* out) {
    std::vector<SQLCHAR> name(512);
    SQLSMALLINT nameLen = 0, nullable = 0;
    SQLRETURN rc = SQLDescribeCol(st_.get(), column, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                                  &out->sqlType, &out->size, &out->digits, &nullable);
    // nameLen is the full length without the terminator, so reaching the buffer size means the
    // name was cut. The buffer then grows to nameLen+1 and the call repeats: a 600-character name
    // gives 600 >= 512, and the buffer becomes 601.
    if (succeeded(rc) && nameLen >= static_cast<SQLSMALLINT>(name.size())) {
        name.resize(static_cast<size_t>(nameLen) + 1);
        rc = SQLDescribeCol(st_.get(), column, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                            &out->sqlType, &out->size, &out->digits, &nullable);
    }
    if (!succeeded(rc)) return rc;
    // The min keeps the length inside the buffer even if the second call still truncates.
    out->name = fromDriver(name.data(), std::min<qsizetype>(nameLen, static_cast<qsizetype>(name.size()) - 1));
    out->typeName = columnText(column, SQL_DESC_TYPE_NAME);
    out->baseTable = columnText(column, SQL_DESC_BASE_TABLE_NAME);
    out->baseColumn = columnText(column, SQL_DESC_BASE_COLUMN_NAME);
    return rc;
}

QString StatementResults::columnText(SQLUSMALLINT column, SQLUSMALLINT field) {
    char buf[512] = {};
    SQLSMALLINT len = 0;
    if (!succeeded(SQLColAttribute(st_.get(), column, field, buf, sizeof buf, &len, nullptr))) return {};
    // The length is clamped to the buffer, so a negative or over-long report can't read past it; a
    // failed call yields an empty string.
    return fromDriver(buf, std::clamp<qsizetype>(len, 0, qsizetype(sizeof buf) - 1));
}

SQLRETURN StatementResults::setBlock(SQLULEN rows, SQLULEN* fetched, SQLUSMALLINT* status) {
    // Column-wise binding: each bound column supplies its own array with one entry per row.
    SQLRETURN rc = SQLSetStmtAttr(st_.get(), SQL_ATTR_ROW_BIND_TYPE, intAttr(SQL_BIND_BY_COLUMN), 0);
    if (succeeded(rc)) rc = SQLSetStmtAttr(st_.get(), SQL_ATTR_ROW_ARRAY_SIZE, intAttr(rows), 0);
    if (succeeded(rc)) rc = SQLSetStmtAttr(st_.get(), SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0);
    if (succeeded(rc)) rc = SQLSetStmtAttr(st_.get(), SQL_ATTR_ROW_STATUS_PTR, status, 0);
    return rc;
}

SQLRETURN StatementResults::bind(SQLUSMALLINT column, SQLSMALLINT cType, void* data, SQLLEN width, SQLLEN* ind) {
    // A null data pointer unbinds every column of the statement, not only this one.
    if (!data) return SQLFreeStmt(st_.get(), SQL_UNBIND);
    return SQLBindCol(st_.get(), column, cType, data, width, ind);
}

SQLRETURN StatementResults::fetch() {
    ++gFetchCalls;
    return SQLFetch(st_.get());
}

SQLRETURN StatementResults::getData(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN bytes, SQLLEN* ind) {
    return SQLGetData(st_.get(), column, cType, buffer, bytes, ind);
}

}  // namespace ado::odbc
