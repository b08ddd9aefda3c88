#pragma once
// The results of one executed statement, as the fetching code asks for them: a thin layer over
// SQLNumResultCols, SQLDescribeCol, SQLBindCol, SQLFetch, SQLGetData, SQLRowCount and
// SQLMoreResults, so a test can replay how a driver answers (FreeTDS's pieces, SQL_NO_TOTAL,
// a trigger's count first) without that driver.
#include "ado/odbc/handles.h"

#include <QString>

namespace ado::odbc {

// What a driver says about one result column.
struct Described {
    QString name;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    QString typeName;
    QString baseTable;   // empty when the driver does not know it
    QString baseColumn;  // as the driver reports it (some report the label when they do not know)
};

class Results {
public:
    virtual ~Results() = default;
    virtual SQLRETURN columnCount(SQLSMALLINT* n) = 0;
    virtual SQLRETURN describe(SQLUSMALLINT column, Described* out) = 0;
    // Blocks of rows bound column-wise: rows per fetch, where the count fetched and each row's status go (rows 1
    // and null pointers set single rows back); bind(column, ..., nullptr, 0, nullptr) unbinds all.
    virtual SQLRETURN setBlock(SQLULEN rows, SQLULEN* fetched, SQLUSMALLINT* status) = 0;
    virtual SQLRETURN bind(SQLUSMALLINT column, SQLSMALLINT cType, void* data, SQLLEN width, SQLLEN* ind) = 0;
    virtual SQLRETURN fetch() = 0;
    virtual SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN bytes, SQLLEN* ind) = 0;
    virtual SQLRETURN rowCount(SQLLEN* n) = 0;
    virtual SQLRETURN moreResults() = 0;
    // The SQLSTATE of the last call's first diagnostic record; empty without one.
    virtual QString lastState() = 0;
    // The failure of the last call, as the provider throws it.
    virtual ProviderError failure(SQLRETURN rc) = 0;

    void check(SQLRETURN rc) {
        if (succeeded(rc) || rc == SQL_NO_DATA) return;
        throw failure(rc);
    }
};

// The results of a real statement handle.
class StatementResults final : public Results {
public:
    StatementResults(const Handle& st, const Diagnostics& diagnostics) : st_(st), diagnostics_(diagnostics) {}
    SQLRETURN columnCount(SQLSMALLINT* n) override;
    SQLRETURN describe(SQLUSMALLINT column, Described* out) override;
    SQLRETURN setBlock(SQLULEN rows, SQLULEN* fetched, SQLUSMALLINT* status) override;
    SQLRETURN bind(SQLUSMALLINT column, SQLSMALLINT cType, void* data, SQLLEN width, SQLLEN* ind) override;
    SQLRETURN fetch() override;
    SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN bytes, SQLLEN* ind) override;
    SQLRETURN rowCount(SQLLEN* n) override { return SQLRowCount(st_.get(), n); }
    SQLRETURN moreResults() override { return SQLMoreResults(st_.get()); }
    QString lastState() override { return Diagnostics::firstState(st_.type(), st_.get()); }
    ProviderError failure(SQLRETURN rc) override { return diagnostics_.read(st_, rc); }

private:
    QString columnText(SQLUSMALLINT column, SQLUSMALLINT field);
    const Handle& st_;
    const Diagnostics& diagnostics_;
};

// Every result of a statement, to the end: the sum of the rows each changed as the driver counts
// them, -1 when none changed any (DDL only).
int64_t driverCounts(Results& results);

// SQLFetch calls made by every ODBC connection of the process, to watch that rows come in blocks.
uint64_t fetchCalls();

}  // namespace ado::odbc
