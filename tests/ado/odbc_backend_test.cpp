// The shared Connection/Recordset behaviour, served by the SQLite ODBC driver through the
// driver manager: the same engine path SQL Server and Oracle take.
#include "ado/backend.h"

using namespace Qt::StringLiterals;

namespace {

// NoCreat: a missing file is an error, as it is for the embedded provider.
QString sqliteOdbcText(const QString& file) {
    return u"Provider=MSDASQL;Driver=SQLite3;Database="_s + file + u";NoCreat=1;"_s;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Odbc, AdoBackendTest, ::testing::Values(Backend{"odbc", &sqliteOdbcText}), backendName);
