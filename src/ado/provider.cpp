/*
 * Picks and opens the provider for a connection text, and keeps the route and provider factory
 * that the program can install for each family. One mutex guards both the routes and the
 * factories; route() and installedFactory() return copies, so a factory is called without the lock
 * held. openProvider parses the text, drops the version from Provider and dispatches to SQLite, an
 * installed factory or the ODBC provider, throwing for a name it does not know. The base Provider
 * supplies defaults: streaming over a fully read query, text sets and maps that are not kept, and
 * the column layouts of the schema recordsets.
 */
#include "ado/provider.h"

#include "vb/error.h"

#include <QMutex>

using namespace Qt::StringLiterals;

namespace ado {

namespace {

constexpr int32_t kProviderNotFound = 3706;

// A single lock covers the routes and the factories of both families.
QMutex routesMutex;
Route sqlServerRoute{false, u"FreeTDS"_s};
Route oracleRoute{false, u"Oracle"_s};
ProviderFactory sqlServerFactory;
ProviderFactory oracleFactory;

// Any family other than Oracle uses the SQL Server slot. Callers must hold routesMutex.
Route& routeRef(Family family) { return family == Family::Oracle ? oracleRoute : sqlServerRoute; }
ProviderFactory& factoryRef(Family family) { return family == Family::Oracle ? oracleFactory : sqlServerFactory; }

ProviderFactory installedFactory(Family family) {
    QMutexLocker lock(&routesMutex);
    return factoryRef(family);
}

// "SQLOLEDB.1" → "sqloledb", "OraOLEDB.Oracle.1" → "oraoledb.oracle": the name without its version.
QString providerName(const QString& value) {
    // The last part is dropped only when it parses as an integer, so "Foo.Bar" stays "foo.bar".
    // dot > 0 leaves a leading dot alone.
    QString name = value.trimmed().toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) {
        bool number = false;
        name.mid(dot + 1).toInt(&number);
        if (number) name.truncate(dot);
    }
    return name;
}

}  // namespace

Provider::~Provider() { abandonStreams(); }

// Newest first: a stream still stepping in the background is the newest (any stream opened after
// it waited for it), so it is stopped before an older one lets go of its statement.
void Provider::abandonStreams() {
    // Takes the whole list, leaving streams_ empty, then abandons the streams from the last
    // registered to the first.
    const std::vector<RowStream*> streams = std::exchange(streams_, {});
    for (auto s = streams.rbegin(); s != streams.rend(); ++s) (*s)->abandon();
}

namespace {

// Rows already read, handed over one by one.
class WholeRows final : public RowStream {
public:
    // Serves rows that were already read completely; abandon has nothing pending to stop.
    explicit WholeRows(Cells cells) : cells_(std::move(cells)) {}
    bool next() override { return ++row_ < cells_.rowCount(); }
    vb::Variant value(int column) const override { return cells_.at(row_, column); }
    void abandon() override {}

private:
    Cells cells_;
    // Starts at the largest size_t so the first next() wraps it to row 0; value() is meaningful
    // only after next() returned true.
    std::size_t row_ = static_cast<std::size_t>(-1);
};

}  // namespace

// The base provider keeps no text sets or maps: defining returns false and dropping does nothing.
bool Provider::defineTextSet(const QString&, std::shared_ptr<const TextSet>) { return false; }

void Provider::dropTextSet(const QString&) {}

bool Provider::defineTextMap(const QString&, std::shared_ptr<const TextMap>) { return false; }

void Provider::dropTextMap(const QString&) {}

// Runs the whole query first, then hands its cells out one row at a time through WholeRows.
StreamedRows Provider::stream(const QString& sql) {
    RowSet rows = query(sql, false);
    StreamedRows out;
    out.columns = std::move(rows.columns);
    out.rows = std::make_unique<WholeRows>(std::move(rows.cells));
    return out;
}

void setRoute(Family family, const Route& route) {
    QMutexLocker lock(&routesMutex);
    routeRef(family) = route;
}

Route route(Family family) {
    QMutexLocker lock(&routesMutex);
    return routeRef(family);
}

// Swaps in the new factory and returns the one it replaces, so a caller can put it back later.
ProviderFactory setProviderFactory(Family family, ProviderFactory factory) {
    QMutexLocker lock(&routesMutex);
    std::swap(factoryRef(family), factory);
    return factory;
}

// For SQLOLEDB the order is: a "(sqlite)" server always opens SQLite, then an installed factory,
// then an embedded route, and only then ODBC. Only the ODBC path receives the login time-out.
std::unique_ptr<Provider> openProvider(const QString& connectionText, int timeoutSeconds, int loginTimeoutSeconds) {
    const ConnectionText text = ConnectionText::parse(connectionText);
    const QString provider = providerName(text.value(u"Provider"_s));

    if (provider == u"sqloledb"_s) {
        const QString server =
            text.valueOf({u"Server"_s, u"Data Source"_s, u"Address"_s, u"Addr"_s, u"Network Address"_s});
        const QString database = text.valueOf({u"Database"_s, u"Initial Catalog"_s});
        if (server.trimmed().compare(u"(sqlite)"_s, Qt::CaseInsensitive) == 0)
            return openSqliteProvider(database, text, timeoutSeconds);
        if (const ProviderFactory f = installedFactory(Family::SqlServer)) return f(text, timeoutSeconds);
        if (route(Family::SqlServer).embedded) return openSqliteProvider(database, text, timeoutSeconds);
        return openOdbcProvider(text, Family::SqlServer, timeoutSeconds, loginTimeoutSeconds);
    }
    if (provider == u"oraoledb.oracle"_s || provider == u"msdaora"_s) {
        if (const ProviderFactory f = installedFactory(Family::Oracle)) return f(text, timeoutSeconds);
        return openOdbcProvider(text, Family::Oracle, timeoutSeconds, loginTimeoutSeconds);
    }
    // MSDASQL passes an ODBC text through; without a provider the classic default is MSDASQL too.
    if (provider == u"msdasql"_s || provider.isEmpty())
        return openOdbcProvider(text, Family::SqlServer, timeoutSeconds, loginTimeoutSeconds);

    // Any other Provider name fails here with SQLSTATE IM002.
    throw ProviderError{{Error{kProviderNotFound,
                               u"No se encuentra el proveedor '"_s + text.value(u"Provider"_s).trimmed() +
                                   u"'. Puede que no esté instalado correctamente."_s,
                               u"IM002"_s, 0, u"Rubro"_s}}};
}

namespace {
// Fills only the name, type and defined size of a ColumnInfo; its other fields keep their
// defaults.
ColumnInfo col(const QString& name, DataType type, int32_t size) {
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.definedSize = size;
    return c;
}
}  // namespace

// Gives the fixed columns of a schema recordset with no rows, marked with a reason why it is not
// updatable.
RowSet schemaTablesLayout() {
    RowSet rs;
    rs.setColumns({col(u"TABLE_CATALOG"_s, adVarWChar, 128), col(u"TABLE_SCHEMA"_s, adVarWChar, 128),
                   col(u"TABLE_NAME"_s, adVarWChar, 128), col(u"TABLE_TYPE"_s, adVarWChar, 32),
                   col(u"TABLE_GUID"_s, adVarWChar, 38), col(u"DESCRIPTION"_s, adVarWChar, 255),
                   col(u"TABLE_PROPID"_s, adUnsignedInt, 4), col(u"DATE_CREATED"_s, adDate, 8),
                   col(u"DATE_MODIFIED"_s, adDate, 8)});
    rs.notUpdatableReason = u"es un conjunto de registros de esquema"_s;
    return rs;
}

RowSet schemaColumnsLayout() {
    RowSet rs;
    rs.setColumns({col(u"TABLE_CATALOG"_s, adVarWChar, 128), col(u"TABLE_SCHEMA"_s, adVarWChar, 128),
                   col(u"TABLE_NAME"_s, adVarWChar, 128), col(u"COLUMN_NAME"_s, adVarWChar, 128),
                   col(u"COLUMN_GUID"_s, adVarWChar, 38), col(u"COLUMN_PROPID"_s, adUnsignedInt, 4),
                   col(u"ORDINAL_POSITION"_s, adUnsignedInt, 4), col(u"COLUMN_HASDEFAULT"_s, adBoolean, 2),
                   col(u"COLUMN_DEFAULT"_s, adVarWChar, 255), col(u"COLUMN_FLAGS"_s, adUnsignedInt, 4),
                   col(u"IS_NULLABLE"_s, adBoolean, 2), col(u"DATA_TYPE"_s, adUnsignedSmallInt, 2),
                   col(u"TYPE_GUID"_s, adVarWChar, 38), col(u"CHARACTER_MAXIMUM_LENGTH"_s, adUnsignedInt, 4),
                   col(u"CHARACTER_OCTET_LENGTH"_s, adUnsignedInt, 4),
                   col(u"NUMERIC_PRECISION"_s, adUnsignedSmallInt, 2), col(u"NUMERIC_SCALE"_s, adSmallInt, 2),
                   col(u"DATETIME_PRECISION"_s, adUnsignedInt, 4), col(u"DESCRIPTION"_s, adVarWChar, 255)});
    rs.notUpdatableReason = u"es un conjunto de registros de esquema"_s;
    return rs;
}

}  // namespace ado
