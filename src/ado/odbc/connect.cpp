/*
 * Builds the ODBC connection text handed to the driver manager from a parsed OLE DB or ODBC
 * connection text. It also builds the OLE DB-style text reported back after opening. dialectOf
 * picks one of three builders from the Provider key, the ODBC keys or the family. The SQL Server
 * and Oracle builders map synonyms to the driver's keys, pass every other key through, then fill
 * gaps from environment variables; the pass-through builder only renames the OLE DB names.
 * checkDriverCanRead is meant to run on the built text before connecting, to refuse values that an
 * older FreeTDS would misread.
 */
#include "ado/odbc/connect.h"

#include "vb/error.h"

#include <cstring>
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <strings.h>

using namespace Qt::StringLiterals;

namespace ado::odbc {
namespace {

// Keys compare in this form, so " User Id " and "user id" are the same key.
QString normalKey(const QString& key) { return key.trimmed().toLower(); }

QString env(const char* name) { return qEnvironmentVariable(name).trimmed(); }

// Strips one outer pair of braces and undoes doubled closing braces: "{ODBC Driver 18}" gives ODBC
// Driver 18 and "{a}}b}" gives a}b. Text without braces is only trimmed.
QString unbraced(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(u'{') && value.endsWith(u'}'))
        value = value.mid(1, value.size() - 2).replace(u"}}"_s, u"}"_s);
    return value;
}

// An ordered list of connection items where a later set() replaces an earlier key.
class Items {
public:
    // A repeated key keeps its first position and first spelling but takes the new value.
    void set(const QString& key, const QString& value) {
        const int i = find(key);
        if (i >= 0)
            list_[i].second = value;
        else
            list_.append({key, value});
    }
    // setDefault never overrides, so values already set, including the caller's own, win over
    // environment defaults.
    void setDefault(const QString& key, const QString& value) {
        if (find(key) < 0) list_.append({key, value});
    }
    QString text() const {
        QString out;
        for (const auto& [k, v] : list_) out += connectItem(k, v);
        return out;
    }

private:
    int find(const QString& key) const {
        const QString n = normalKey(key);
        for (int i = 0; i < list_.size(); ++i)
            if (normalKey(list_[i].first) == n) return i;
        return -1;
    }
    QList<QPair<QString, QString>> list_;
};

// Items of a "key=value;key=value" text from the environment.
void addDefaults(Items& out, const QString& extra) {
    // Parsed with the same quoting rules as a connection text; blank keys are skipped and the rest
    // are trimmed.
    const ConnectionText parsed = ConnectionText::parse(extra);
    for (const auto& [k, v] : parsed.items())
        if (!k.trimmed().isEmpty()) out.setDefault(k.trimmed(), v);
}

// Synonym lists in priority order: firstOf takes the first key present, even when its value is
// empty.
const QStringList kServerKeys{u"Server"_s, u"Data Source"_s, u"Address"_s, u"Addr"_s, u"Network Address"_s};
const QStringList kDatabaseKeys{u"Database"_s, u"Initial Catalog"_s};
const QStringList kUserKeys{u"UId"_s, u"User Id"_s, u"User"_s};
const QStringList kPasswordKeys{u"Pwd"_s, u"Password"_s};
const QStringList kOracleSourceKeys{u"Data Source"_s, u"DBQ"_s, u"Server"_s};

QString firstOf(const ConnectionText& text, const QStringList& keys) {
    for (const QString& k : keys)
        if (text.has(k)) return text.value(k);
    return {};
}

bool hasAny(const ConnectionText& text, const QStringList& keys) {
    for (const QString& k : keys)
        if (text.has(k)) return true;
    return false;
}

// True when key matches any synonym in lists or an entry of more, compared by normalKey.
bool isOneOf(const QString& key, std::initializer_list<const QStringList*> lists, const QStringList& more = {}) {
    const QString n = normalKey(key);
    for (const QStringList* l : lists)
        for (const QString& k : *l)
            if (normalKey(k) == n) return true;
    for (const QString& k : more)
        if (normalKey(k) == n) return true;
    return false;
}

// An empty string does not count as all digits, so "host," never splits off an empty port.
bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

struct HostPort {
    QString host;
    QString port;
};

// "host:port", "host,port" and "tcp:host,port" name the port beside the host.
HostPort splitServer(QString server) {
    server = server.trimmed();
    if (server.startsWith(u"tcp:"_s, Qt::CaseInsensitive)) server = server.mid(4);
    HostPort out{server, {}};
    // A trailing ",digits" wins; otherwise a single ':' splits. "tcp:db1,1433" and "db1:1433" both
    // give db1 and 1433, while "fe80::1" (two colons) and "db1,abc" stay whole. A separator in the
    // first position is not taken as a port.
    int cut = server.lastIndexOf(u',');
    if (cut < 0 && server.count(u':') == 1) cut = server.indexOf(u':');
    if (cut > 0 && allDigits(server.mid(cut + 1).trimmed())) {
        out.host = server.left(cut).trimmed();
        out.port = server.mid(cut + 1).trimmed();
    }
    // The Windows names of the local server mean nothing to a TCP client.
    if (out.host == u"(local)"_s || out.host == u"."_s) out.host = u"localhost"_s;
    return out;
}

QString sqlServerText(const ConnectionText& text) {
    Items out;
    QString driver = unbraced(text.value(u"Driver"_s));
    // Without a Driver key, configuredDriver chooses the SQL Server driver.
    if (driver.isEmpty()) driver = configuredDriver(Family::SqlServer);
    const bool tds = isFreeTds(driver);
    out.set(u"DRIVER"_s, driver);

    const HostPort server = splitServer(firstOf(text, kServerKeys));
    // Non-FreeTDS drivers get the port inside Server as "host,port"; FreeTDS gets a separate Port
    // key.
    if (!server.port.isEmpty() && !tds) {
        out.set(u"Server"_s, server.host + u',' + server.port);
    } else {
        out.set(u"Server"_s, server.host);
        if (!server.port.isEmpty()) out.set(u"Port"_s, server.port);
    }
    const QString database = firstOf(text, kDatabaseKeys);
    if (!database.isEmpty()) out.set(u"Database"_s, database);
    // A user or password key that is present with an empty value is still passed on, as an empty
    // UID or PWD.
    if (hasAny(text, kUserKeys)) out.set(u"UID"_s, firstOf(text, kUserKeys));
    if (hasAny(text, kPasswordKeys)) out.set(u"PWD"_s, firstOf(text, kPasswordKeys));

    // The extended text: every further key goes to the driver as written.
    for (const auto& [k, v] : text.items()) {
        // Mapped synonyms, Provider, Persist Security Info and Driver are dropped. Any other key
        // is set as written and can replace an earlier item such as Port.
        if (k.trimmed().isEmpty() || isOneOf(k, {&kServerKeys, &kDatabaseKeys, &kUserKeys, &kPasswordKeys},
                                             {u"Provider"_s, u"Persist Security Info"_s, u"Driver"_s}))
            continue;
        out.set(k.trimmed(), v);
    }
    if (tds) {
        // FreeTDS guesses an old protocol and a single-byte client set otherwise; accented
        // text needs UTF-8 between driver and program.
        const QString version = env("RUBRO_ODBC_TDS_VERSION");
        // setDefault keeps any TDS_Version or ClientCharset already given in the text.
        out.setDefault(u"TDS_Version"_s, version.isEmpty() ? u"7.4"_s : version);
        out.setDefault(u"ClientCharset"_s, u"UTF-8"_s);
    }
    // Environment options come last and only add keys that are still missing.
    addDefaults(out, env("RUBRO_ODBC_SQLSERVER_OPTIONS"));
    return out.text();
}

QString oracleText(const ConnectionText& text) {
    Items out;
    QString driver = unbraced(text.value(u"Driver"_s));
    if (driver.isEmpty()) driver = configuredDriver(Family::Oracle);
    out.set(u"DRIVER"_s, driver);
    // DBQ is always written, and is empty when no source key is present.
    out.set(u"DBQ"_s, firstOf(text, kOracleSourceKeys));
    if (hasAny(text, kUserKeys)) out.set(u"UID"_s, firstOf(text, kUserKeys));
    if (hasAny(text, kPasswordKeys)) out.set(u"PWD"_s, firstOf(text, kPasswordKeys));
    for (const auto& [k, v] : text.items()) {
        if (k.trimmed().isEmpty() || isOneOf(k, {&kOracleSourceKeys, &kUserKeys, &kPasswordKeys},
                                             {u"Provider"_s, u"Persist Security Info"_s, u"Driver"_s}))
            continue;
        out.set(k.trimmed(), v);
    }
    addDefaults(out, env("RUBRO_ODBC_ORACLE_OPTIONS"));
    return out.text();
}

// An ODBC text as written; the OLE DB names of the data source, user and password become
// the ODBC ones, as the classic ODBC bridge does.
QString passThroughText(const ConnectionText& text) {
    // Data Source stands for a DSN only when the text names no DSN, Driver or FileDSN.
    const bool named = text.has(u"DSN"_s) || text.has(u"Driver"_s) || text.has(u"FileDSN"_s);
    Items out;
    for (const auto& [k, v] : text.items()) {
        const QString n = normalKey(k);
        // Other keys, including Pwd and UID, pass through as written; Items merges them with
        // renamed ones by normalKey, with the later value winning, so "User ID=a;UID=b" gives
        // UID=b.
        if (n.isEmpty() || n == u"provider"_s) continue;
        if (n == u"data source"_s && !named)
            out.set(u"DSN"_s, v);
        else if (n == u"user id"_s)
            out.set(u"UID"_s, v);
        else if (n == u"password"_s)
            out.set(u"PWD"_s, v);
        else
            out.set(k.trimmed(), v);
    }
    return out.text();
}

}  // namespace

Dialect dialectOf(const ConnectionText& text, Family family) {
    const QString provider = text.value(u"Provider"_s).trimmed();
    // Checked in this order: a Provider starting with MSDASQL means pass-through, one containing
    // ORACLE means Oracle, and any other Provider means SQL Server. Without a Provider, a DSN,
    // Driver or FileDSN key means pass-through, and only after that does the family decide.
    if (provider.startsWith(u"MSDASQL"_s, Qt::CaseInsensitive)) return Dialect::PassThrough;
    if (provider.contains(u"ORACLE"_s, Qt::CaseInsensitive)) return Dialect::Oracle;
    if (!provider.isEmpty()) return Dialect::SqlServer;
    if (text.has(u"DSN"_s) || text.has(u"Driver"_s) || text.has(u"FileDSN"_s)) return Dialect::PassThrough;
    return family == Family::Oracle ? Dialect::Oracle : Dialect::SqlServer;
}

// A route the program set wins; the installation's variable replaces only the built-in default.
QString configuredDriver(Family family) {
    const bool oracle = family == Family::Oracle;
    const QString builtIn = oracle ? u"Oracle"_s : u"FreeTDS"_s;
    const QString routed = unbraced(route(family).odbcDriver);
    // A route naming the built-in driver counts as unset, so the environment variable can still
    // replace it; a route naming any other driver ignores the variable.
    if (!routed.isEmpty() && routed.compare(builtIn, Qt::CaseInsensitive) != 0) return routed;
    const QString fromEnv = unbraced(env(oracle ? "RUBRO_ODBC_ORACLE_DRIVER" : "RUBRO_ODBC_SQLSERVER_DRIVER"));
    return fromEnv.isEmpty() ? builtIn : fromEnv;
}

// Any driver name that contains "tds", in any case, counts as FreeTDS.
bool isFreeTds(const QString& driver) { return driver.contains(u"tds"_s, Qt::CaseInsensitive); }

// ODBC's rule: a value between braces may hold anything, a "}" inside it doubled. The parsed
// text holds values without their braces, so each is braced exactly once here, and only when it
// needs to be: FreeTDS before 1.4 reads a braced "}" wrong (see checkDriverCanRead).
QString connectItem(const QString& key, const QString& value) {
    // The Driver value is always braced; other values are braced only when they hold ';', start
    // with a brace or quote, or have blanks at an end. "a;b" gives k={a;b};, "x}y" stays k=x}y;,
    // and "{x}" gives k={{x}}};.
    const bool brace = normalKey(key) == u"driver"_s || value.contains(u';') || value.startsWith(u'{') ||
                       value != value.trimmed() || value.startsWith(u'"') || value.startsWith(u'\'');
    if (!brace) return key + u'=' + value + u';';
    QString v = value;
    return key + u"={"_s + v.replace(u"}"_s, u"}}"_s) + u"};"_s;
}

namespace {

// Where the driver manager finds a driver: its library as odbcinst.ini names it.
QString driverLibrary(SQLHENV env, const QString& driver) {
    // A driver named by a path is its own library.
    if (driver.contains(u'/')) return driver;
    SQLCHAR description[512];
    SQLCHAR attributes[4096];
    SQLSMALLINT dl = 0, al = 0;
    // Walks the driver list from the first entry until SQLDrivers stops succeeding; descriptions
    // longer than the buffer arrive cut short.
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST; SQL_SUCCEEDED(
             SQLDrivers(env, direction, description, sizeof description, &dl, attributes, sizeof attributes, &al));
         direction = SQL_FETCH_NEXT) {
        // Descriptions are compared without case, and the first Driver= attribute of the matching
        // entry gives the library.
        if (driver.compare(QString::fromUtf8(reinterpret_cast<const char*>(description)), Qt::CaseInsensitive) != 0)
            continue;
        // "key=value\0key=value\0\0"
        for (const char* p = reinterpret_cast<const char*>(attributes); *p; p += std::strlen(p) + 1)
            if (::strncasecmp(p, "Driver=", 7) == 0) return QString::fromUtf8(p + 7);
    }
    return {};
}

// SQL_DRIVER_VER ("01.03.0017") of a driver that is not connected yet: the driver manager answers
// only connected handles, so its library is asked directly. Empty when it cannot be.
QString driverVersion(SQLHENV env, const QString& driver) {
    const QString library = driverLibrary(env, driver);
    if (library.isEmpty()) return {};
    // dlsym on this handle then resolves SQLAllocHandle and SQLGetInfo from the driver itself, not
    // from the driver manager.
    void* h = ::dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    Dl_info manager{};
    // The fallback applies only to a bare file name: dladdr on SQLDrivers finds the driver
    // manager's library, and the odbc/ folder beside it is tried.
    if (!h && !library.contains(u'/') && ::dladdr(reinterpret_cast<void*>(&SQLDrivers), &manager) &&
        manager.dli_fname) {
        // Debian's drivers live in odbc/ beside the driver manager's library.
        const QString folder = QString::fromLocal8Bit(manager.dli_fname).section(u'/', 0, -2);
        h = ::dlopen((folder + u"/odbc/"_s + library).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!h) return {};
    using Alloc = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    using Free = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
    using SetEnv = SQLRETURN (*)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    using Info = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
    const auto alloc = reinterpret_cast<Alloc>(::dlsym(h, "SQLAllocHandle"));
    const auto release = reinterpret_cast<Free>(::dlsym(h, "SQLFreeHandle"));
    const auto setEnv = reinterpret_cast<SetEnv>(::dlsym(h, "SQLSetEnvAttr"));
    const auto info = reinterpret_cast<Info>(::dlsym(h, "SQLGetInfo"));
    QString version;
    SQLHANDLE ownEnv = SQL_NULL_HANDLE, ownDbc = SQL_NULL_HANDLE;
    if (alloc && release && setEnv && info && SQL_SUCCEEDED(alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &ownEnv))) {
        // ODBC requires the version attribute on an environment before a connection handle is
        // allocated from it.
        setEnv(ownEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (SQL_SUCCEEDED(alloc(SQL_HANDLE_DBC, ownEnv, &ownDbc))) {
            char buf[64] = {};
            SQLSMALLINT len = 0;
            // Any failure leaves version empty, and so does a missing entry point.
            if (SQL_SUCCEEDED(info(ownDbc, SQL_DRIVER_VER, buf, sizeof buf, &len))) version = QString::fromLatin1(buf);
            // The connection handle is released before the environment, and both before the
            // library is closed.
            release(SQL_HANDLE_DBC, ownDbc);
        }
        release(SQL_HANDLE_ENV, ownEnv);
    }
    ::dlclose(h);
    return version.trimmed();
}

// What a key's value is, as the operator knows it.
QString describedKey(const QString& key) {
    const QString n = normalKey(key);
    if (n == u"pwd"_s || n == u"password"_s) return u"La contraseña"_s;
    if (n == u"uid"_s || n == u"user"_s || n == u"user id"_s) return u"El usuario"_s;
    if (n == u"database"_s) return u"El nombre de la base de datos"_s;
    if (n == u"server"_s) return u"El nombre del servidor"_s;
    // Any other key is named as written.
    return u"El valor de "_s + key;
}

}  // namespace

bool readsBracedBraces(const QString& driverVersion) {
    const QStringList parts = driverVersion.split(u'.');
    if (parts.size() < 2) return false;
    // Only the first two dot-separated fields count: "01.03.0017" is 1.3 and false, while "1.4.2"
    // and "2.0" are true. An empty or undotted version is false.
    const int major = parts[0].toInt(), minor = parts[1].toInt();
    return major > 1 || (major == 1 && minor >= 4);
}

void checkDriverCanRead(SQLHENV env, const QString& driverText, const Diagnostics& diagnostics) {
    const ConnectionText parsed = ConnectionText::parse(driverText);
    const QString driver = parsed.value(u"DRIVER"_s);
    if (!isFreeTds(driver)) return;
    // Finds the first non-driver value that contains "}" and that connectItem would brace; an
    // unbraced "}" reaches the driver unchanged and needs no check.
    QString refused;
    for (const auto& [k, v] : parsed.items())
        if (normalKey(k) != u"driver"_s && v.contains(u'}') && connectItem(k, v).startsWith(k.trimmed() + u"={"_s)) {
            refused = k.trimmed();
            break;
        }
    if (refused.isEmpty()) return;
    // The version is looked up only when such a value exists, because the lookup loads the driver
    // library.
    const QString version = driverVersion(env, driver);
    // An unknown version counts as too old, so the connection is refused instead of attempted.
    if (readsBracedBraces(version)) return;
    throw diagnostics.single(
        vb::err::E_FAIL,
        describedKey(refused) +
            u" tiene «}» y además empieza o termina con blancos, empieza con «{» o con comillas, o "
            u"tiene «;»: el controlador FreeTDS "_s +
            (version.isEmpty() ? QString() : version + u' ') +
            u"no puede recibir ese valor sin cambiarlo (hace falta FreeTDS 1.4 o posterior). No se intentó la "
            u"conexión; cambie ese valor o actualice el controlador."_s,
        u"08001"_s);
}

// The PassThrough case falls out of the switch to the pass-through builder.
QString driverText(const ConnectionText& text, Family family) {
    switch (dialectOf(text, family)) {
    case Dialect::SqlServer: return sqlServerText(text);
    case Dialect::Oracle: return oracleText(text);
    case Dialect::PassThrough: break;
    }
    return passThroughText(text);
}

QString reportedText(const ConnectionText& text, Family family) {
    auto item = [](const QString& key, const QString& value) {
        // Empty values are left out entirely, so a text without a user gives no User ID item.
        return value.isEmpty() ? QString() : u';' + key + u'=' + value;
    };
    switch (dialectOf(text, family)) {
    case Dialect::SqlServer:
        // Only the user, catalog and server are reported, so a password never appears.
        return u"Provider=SQLOLEDB.1;Persist Security Info=False"_s + item(u"User ID"_s, firstOf(text, kUserKeys)) +
               item(u"Initial Catalog"_s, firstOf(text, kDatabaseKeys)) +
               item(u"Data Source"_s, firstOf(text, kServerKeys).trimmed());
    case Dialect::Oracle:
        return u"Provider=OraOLEDB.Oracle.1;Persist Security Info=False"_s +
               item(u"User ID"_s, firstOf(text, kUserKeys)) +
               item(u"Data Source"_s, firstOf(text, kOracleSourceKeys).trimmed());
    case Dialect::PassThrough: break;
    }
    QString out = u"Provider=MSDASQL.1;"_s;
    for (const auto& [k, v] : text.items()) {
        const QString n = normalKey(k);
        // Pass-through reports every item except Provider and password keys, meaning pwd or any
        // key ending in password.
        if (n.isEmpty() || n == u"provider"_s || ConnectionText::isPasswordKey(k)) continue;
        out += connectItem(k.trimmed(), v);
    }
    return out;
}

}  // namespace ado::odbc
