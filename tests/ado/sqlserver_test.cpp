// The ODBC provider on SQL Server: the real FreeTDS driver against the tests' scripted TDS server.
// The shared suite first, then what only SQL Server's answers show.
#include "ado/sqlserver.h"

using namespace Qt::StringLiterals;
using ado::Recordset;

INSTANTIATE_TEST_SUITE_P(SqlServer, AdoBackendTest,
                         ::testing::Values(Backend{"sqlserver", nullptr, &createSqlServerDatabase, &sqlServerSql()}),
                         backendName);
