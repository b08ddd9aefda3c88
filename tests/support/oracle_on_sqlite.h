#pragma once
#include "ado/provider.h"

#include <QString>

// Oracle served from an SQLite file, so the library's Oracle path (the dialect translation, the
// script runner, the Oracle forms of the connection) runs against a real database in the tests.
// For the scope's life, every OraOLEDB connection text opens the SQLite file its "Data Source"
// names; the connection reports itself as Oracle, and what the Oracle translation writes
// (ROWNUM and FETCH FIRST limits, SYSDATE, operators split by blanks, NVL, TO_DATE, TO_CHAR) is
// turned back into what the embedded provider runs. The factory installed before is restored.
//
//   OracleOnSqlite oracle;
//   db().OpenServerADODB(false, 3, u"Provider=OraOLEDB.Oracle.1;Data Source="_s + base.path() + ...);
class OracleOnSqlite {
public:
    OracleOnSqlite();
    ~OracleOnSqlite();
    OracleOnSqlite(const OracleOnSqlite&) = delete;
    OracleOnSqlite& operator=(const OracleOnSqlite&) = delete;

private:
    ado::ProviderFactory previous_;
};

// The Oracle constructs of a statement in the SQL Server dialect the embedded provider speaks: a
// ROWNUM condition or a FETCH FIRST clause becomes a TOP after the SELECT of its query (the
// provider turns that into a LIMIT at the query's end), "> =" and the like are joined, SYSDATE
// becomes GETDATE(). Literals, quoted names and comments are never changed.
QString oracleToSqlite(const QString& sql);
