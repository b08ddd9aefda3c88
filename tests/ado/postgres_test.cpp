// The ODBC provider against a real client-server engine: PostgreSQL and its ODBC driver, on a
// throw-away cluster. The shared suite first, then what only a server shows.
#include "ado/postgres.h"

using namespace Qt::StringLiterals;
using ado::Recordset;

INSTANTIATE_TEST_SUITE_P(Postgres, AdoBackendTest,
                         ::testing::Values(Backend{"postgres", nullptr, &createPostgresDatabase, &postgresSql()}),
                         backendName);
