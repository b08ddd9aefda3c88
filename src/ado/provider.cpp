#include "ado/provider.h"

#include "vb/error.h"

#include <QMutex>

using namespace Qt::StringLiterals;

namespace ado {

namespace {

constexpr int32_t kProviderNotFound = 3706;

QMutex routesMutex;
Route sqlServerRoute{false, u"FreeTDS"_s};
Route oracleRoute{false, u"Oracle"_s};

Route& routeRef(Family family) { return family == Family::Oracle ? oracleRoute : sqlServerRoute; }

// "SQLOLEDB.1" → "sqloledb", "OraOLEDB.Oracle.1" → "oraoledb.oracle": the name without its version.
QString providerName(const QString& value) {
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

void setRoute(Family family, const Route& route) {
    QMutexLocker lock(&routesMutex);
    routeRef(family) = route;
}

// The Oracle route can also be set from outside the program: RUBRO_ORACLE_SQLITE=1 in the
// environment routes Oracle to the embedded provider (the SQLite file named by "Data Source"),
// so a command-line run against a local file needs no code change.
Route route(Family family) {
    QMutexLocker lock(&routesMutex);
    Route r = routeRef(family);
    if (family == Family::Oracle && qEnvironmentVariable("RUBRO_ORACLE_SQLITE").trimmed() == u"1"_s) r.embedded = true;
    return r;
}

std::unique_ptr<Provider> openProvider(const QString& connectionText, int timeoutSeconds) {
    const ConnectionText text = ConnectionText::parse(connectionText);
    const QString provider = providerName(text.value(u"Provider"_s));

    if (provider == u"sqloledb"_s) {
        const QString server = text.valueOf({u"Server"_s, u"Data Source"_s, u"Address"_s, u"Addr"_s, u"Network Address"_s});
        const QString database = text.valueOf({u"Database"_s, u"Initial Catalog"_s});
        if (server.trimmed().compare(u"(sqlite)"_s, Qt::CaseInsensitive) == 0 || route(Family::SqlServer).embedded)
            return openSqliteProvider(database, text, Family::SqlServer, timeoutSeconds);
        return openOdbcProvider(text, Family::SqlServer, timeoutSeconds);
    }
    if (provider == u"oraoledb.oracle"_s || provider == u"msdaora"_s) {
        if (route(Family::Oracle).embedded)
            return openSqliteProvider(text.value(u"Data Source"_s), text, Family::Oracle, timeoutSeconds);
        return openOdbcProvider(text, Family::Oracle, timeoutSeconds);
    }
    // MSDASQL passes an ODBC text through; without a provider the classic default is MSDASQL too.
    if (provider == u"msdasql"_s || provider.isEmpty())
        return openOdbcProvider(text, Family::SqlServer, timeoutSeconds);

    throw ProviderError{{Error{kProviderNotFound,
                               u"No se encuentra el proveedor '"_s + text.value(u"Provider"_s).trimmed() +
                                   u"'. Puede que no esté instalado correctamente."_s,
                               u"IM002"_s, 0, u"Rubro"_s}}};
}

}  // namespace ado
