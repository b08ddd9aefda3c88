/*
 * Turns a parsed OLE DB style connection text into the text the ODBC driver manager receives and
 * the text the open connection reports, maps driver SQL types and SQLSTATEs to the classic codes,
 * and reads SELECT statements with a small tokenizer. dialectOf picks one of sqlServerText,
 * oracleText or passThroughText. Each collects its items in an Items list, where a later key
 * replaces an earlier one and environment defaults only fill keys still missing, and connectItem
 * writes every item out. singleTableOf and selectItems share tokenize, whose tokens carry their
 * parenthesis depth so that only top-level FROM, commas and joins are weighed.
 */
#include "ado/odbc_support.h"

#include "vb/error.h"

#include <QRegularExpression>
#include <QSet>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace Qt::StringLiterals;

namespace ado::odbc {
namespace {

// Keys are compared trimmed and lower-cased, so " User Id" and "user id" are the same key.
QString normalKey(const QString& key) { return key.trimmed().toLower(); }

QString env(const char* name) { return qEnvironmentVariable(name).trimmed(); }

// Strips one enclosing pair of braces and undoes the doubled "}}" inside, so "{FreeTDS}" becomes
// "FreeTDS". A value shorter than two characters, or one not both opened and closed by a brace, is
// only trimmed.
QString unbraced(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(u'{') && value.endsWith(u'}'))
        value = value.mid(1, value.size() - 2).replace(u"}}"_s, u"}"_s);
    return value;
}

// An ordered list of connection items where a later set() replaces an earlier key.
class Items {
public:
    // A replaced key keeps its first position and its first spelling. For example, set("UID","a")
    // then set("uid","b") leaves one item, "UID" with value "b".
    void set(const QString& key, const QString& value) {
        const int i = find(key);
        if (i >= 0)
            list_[i].second = value;
        else
            list_.append({key, value});
    }
    // Appends only when the key is absent, so text the caller wrote always wins over these
    // defaults.
    void setDefault(const QString& key, const QString& value) {
        if (find(key) < 0) list_.append({key, value});
    }
    // Writes the items in insertion order, each one ending with ';'.
    QString text() const {
        QString out;
        for (const auto& [k, v] : list_) out += connectItem(k, v);
        return out;
    }

private:
    // Linear search on the normalised key; returns -1 when the key is absent.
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
    // Items with blank keys are dropped. Keys are trimmed but values are kept as parsed.
    const ConnectionText parsed = ConnectionText::parse(extra);
    for (const auto& [k, v] : parsed.items())
        if (!k.trimmed().isEmpty()) out.setDefault(k.trimmed(), v);
}

// The order is the priority used by firstOf: "Server" wins over "Data Source" when both are given.
const QStringList kServerKeys{u"Server"_s, u"Data Source"_s, u"Address"_s, u"Addr"_s, u"Network Address"_s};
const QStringList kDatabaseKeys{u"Database"_s, u"Initial Catalog"_s};
const QStringList kUserKeys{u"UId"_s, u"User Id"_s, u"User"_s};
const QStringList kPasswordKeys{u"Pwd"_s, u"Password"_s};
const QStringList kOracleSourceKeys{u"Data Source"_s, u"DBQ"_s, u"Server"_s};

// Returns the value of the first key that is present, even if that value is empty. Returns an
// empty string when none of the keys is present.
QString firstOf(const ConnectionText& text, const QStringList& keys) {
    for (const QString& k : keys)
        if (text.has(k)) return text.value(k);
    return {};
}

// Lets UID and PWD be written when a key is present with an empty value, which firstOf alone
// cannot tell apart from an absent key.
bool hasAny(const ConnectionText& text, const QStringList& keys) {
    for (const QString& k : keys)
        if (text.has(k)) return true;
    return false;
}

// Tells whether a key is one already translated by the caller, so it is not copied a second time
// under its original name.
bool isOneOf(const QString& key, std::initializer_list<const QStringList*> lists, const QStringList& more = {}) {
    const QString n = normalKey(key);
    for (const QStringList* l : lists)
        for (const QString& k : *l)
            if (normalKey(k) == n) return true;
    for (const QString& k : more)
        if (normalKey(k) == n) return true;
    return false;
}

// Empty text counts as no port, so "host," keeps the whole text as the host.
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
    // Trace: "tcp:db1,1433" gives host "db1" and port "1433". "db1:1433" splits at its only colon,
    // while text with several colons and no comma stays whole. The cut > 0 test keeps a leading
    // separator from producing an empty host, and text after the separator that is not all digits
    // leaves everything in host.
    server = server.trimmed();
    if (server.startsWith(u"tcp:"_s, Qt::CaseInsensitive)) server = server.mid(4);
    HostPort out{server, {}};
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

// Builds the SQL Server driver text in this order: driver, server, database, user and password,
// then the caller's other keys, then FreeTDS defaults, then environment defaults.
QString sqlServerText(const ConnectionText& text) {
    Items out;
    QString driver = unbraced(text.value(u"Driver"_s));
    if (driver.isEmpty()) driver = configuredDriver(Family::SqlServer);
    const bool tds = isFreeTds(driver);
    out.set(u"DRIVER"_s, driver);

    const HostPort server = splitServer(firstOf(text, kServerKeys));
    // Drivers other than FreeTDS take the port as "host,port" in Server; FreeTDS gets it in a
    // separate Port item.
    if (!server.port.isEmpty() && !tds) {
        out.set(u"Server"_s, server.host + u',' + server.port);
    } else {
        out.set(u"Server"_s, server.host);
        if (!server.port.isEmpty()) out.set(u"Port"_s, server.port);
    }
    const QString database = firstOf(text, kDatabaseKeys);
    if (!database.isEmpty()) out.set(u"Database"_s, database);
    if (hasAny(text, kUserKeys)) out.set(u"UID"_s, firstOf(text, kUserKeys));
    if (hasAny(text, kPasswordKeys)) out.set(u"PWD"_s, firstOf(text, kPasswordKeys));

    // The extended text: every further key goes to the driver as written.
    for (const auto& [k, v] : text.items()) {
        // Keys already translated, and the OLE DB-only ones, are skipped. Because set() replaces,
        // a caller's own key such as Port overrides the value derived above.
        if (k.trimmed().isEmpty() || isOneOf(k, {&kServerKeys, &kDatabaseKeys, &kUserKeys, &kPasswordKeys},
                                             {u"Provider"_s, u"Persist Security Info"_s, u"Driver"_s}))
            continue;
        out.set(k.trimmed(), v);
    }
    if (tds) {
        // FreeTDS guesses an old protocol and a single-byte client set otherwise; accented
        // text needs UTF-8 between driver and program.
        const QString version = env("RUBRO_ODBC_TDS_VERSION");
        // setDefault lets a TDS_Version or ClientCharset in the caller's text win over both the
        // variable and the built-in 7.4.
        out.setDefault(u"TDS_Version"_s, version.isEmpty() ? u"7.4"_s : version);
        out.setDefault(u"ClientCharset"_s, u"UTF-8"_s);
    }
    // Applied last and only as defaults, so these options never override anything the text or the
    // FreeTDS block set.
    addDefaults(out, env("RUBRO_ODBC_SQLSERVER_OPTIONS"));
    return out.text();
}

QString oracleText(const ConnectionText& text) {
    Items out;
    QString driver = unbraced(text.value(u"Driver"_s));
    if (driver.isEmpty()) driver = configuredDriver(Family::Oracle);
    out.set(u"DRIVER"_s, driver);
    // DBQ is always written, empty when the text has none of the source keys.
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
    // "Data Source" means the ODBC DSN only when the text does not already name a DSN, Driver or
    // FileDSN; otherwise it is passed on as written.
    const bool named = text.has(u"DSN"_s) || text.has(u"Driver"_s) || text.has(u"FileDSN"_s);
    Items out;
    for (const auto& [k, v] : text.items()) {
        const QString n = normalKey(k);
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

// Checked in order: a Provider starting with MSDASQL, then one containing ORACLE, then any other
// non-empty Provider. With no Provider, a DSN, Driver or FileDSN key makes the text pass-through,
// and only otherwise does the family decide. For example, "OraOLEDB.Oracle.1" gives Oracle and
// "SQLOLEDB.1" gives SqlServer.
Dialect dialectOf(const ConnectionText& text, Family family) {
    const QString provider = text.value(u"Provider"_s).trimmed();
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
    if (!routed.isEmpty() && routed.compare(builtIn, Qt::CaseInsensitive) != 0) return routed;
    const QString fromEnv = unbraced(env(oracle ? "RUBRO_ODBC_ORACLE_DRIVER" : "RUBRO_ODBC_SQLSERVER_DRIVER"));
    return fromEnv.isEmpty() ? builtIn : fromEnv;
}

// Any driver name or path containing "tds" in any case counts, e.g. "FreeTDS" or a library path
// holding "tdsodbc".
bool isFreeTds(const QString& driver) { return driver.contains(u"tds"_s, Qt::CaseInsensitive); }

// ODBC's rule: a value between braces may hold anything, a "}" inside it doubled. The parsed
// text holds values without their braces, so each is braced exactly once here.
QString connectItem(const QString& key, const QString& value) {
    // The Driver key is always braced. Examples: value "a;b" gives "PWD={a;b};", "x}y" gives
    // "{x}}y}", and a leading or trailing blank or an opening quote also forces braces.
    const bool brace = normalKey(key) == u"driver"_s || value.contains(u';') || value.contains(u'{') ||
                       value.contains(u'}') || value != value.trimmed() || value.startsWith(u'"') ||
                       value.startsWith(u'\'');
    if (!brace) return key + u'=' + value + u';';
    QString v = value;
    return key + u"={"_s + v.replace(u"}"_s, u"}}"_s) + u"};"_s;
}

QString driverText(const ConnectionText& text, Family family) {
    // PassThrough breaks out to the shared return below, so every dialect leads to a text.
    switch (dialectOf(text, family)) {
    case Dialect::SqlServer: return sqlServerText(text);
    case Dialect::Oracle: return oracleText(text);
    case Dialect::PassThrough: break;
    }
    return passThroughText(text);
}

// The password never appears. The SQL Server and Oracle forms rebuild the text from fixed keys,
// e.g. "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=db;Data
// Source=srv", and the lambda drops items whose value is empty.
QString reportedText(const ConnectionText& text, Family family) {
    auto item = [](const QString& key, const QString& value) {
        return value.isEmpty() ? QString() : u';' + key + u'=' + value;
    };
    switch (dialectOf(text, family)) {
    case Dialect::SqlServer:
        return u"Provider=SQLOLEDB.1;Persist Security Info=False"_s + item(u"User ID"_s, firstOf(text, kUserKeys)) +
               item(u"Initial Catalog"_s, firstOf(text, kDatabaseKeys)) +
               item(u"Data Source"_s, firstOf(text, kServerKeys).trimmed());
    case Dialect::Oracle:
        return u"Provider=OraOLEDB.Oracle.1;Persist Security Info=False"_s +
               item(u"User ID"_s, firstOf(text, kUserKeys)) +
               item(u"Data Source"_s, firstOf(text, kOracleSourceKeys).trimmed());
    case Dialect::PassThrough: break;
    }
    // Pass-through copies every item except Provider and the keys ConnectionText::isPasswordKey
    // names.
    QString out = u"Provider=MSDASQL.1;"_s;
    for (const auto& [k, v] : text.items()) {
        const QString n = normalKey(k);
        if (n.isEmpty() || n == u"provider"_s || ConnectionText::isPasswordKey(k)) continue;
        out += connectItem(k.trimmed(), v);
    }
    return out;
}

// Only 08xxx states and HY000 are reconsidered; the first message phrase matched wins. Example:
// "08001" with "password authentication failed" becomes "28P01", while a 42xxx state is returned
// unchanged.
QString serverState(const QString& driverState, const QString& message) {
    struct Known {
        const char16_t* text;
        const char16_t* state;
    };
    static const Known known[] = {
        {u"password authentication failed", u"28P01"},
        {u"no pg_hba.conf entry", u"28000"},
    };
    if (!driverState.startsWith(u"08"_s) && driverState != u"HY000"_s) return driverState;
    for (const Known& k : known)
        if (message.contains(QString::fromUtf16(k.text), Qt::CaseInsensitive)) return QString::fromUtf16(k.state);
    return driverState;
}

// HY000 is first narrowed by its message text, e.g. "no such table" becomes 42S02 and then
// DB_E_NOTABLE. The order of the tests below matters, because a login refusal reported as 42000
// must become E_FAIL before the 42 class makes it a command error.
int32_t resultCode(const QString& sqlState, int32_t nativeError, const QString& message) {
    QString s = sqlState.toUpper();
    if (s == u"HY000"_s) {
        if (message.contains(u"no such table"_s, Qt::CaseInsensitive))
            s = u"42S02"_s;
        else if (message.contains(u"syntax error"_s, Qt::CaseInsensitive) ||
                 message.contains(u"no such column"_s, Qt::CaseInsensitive))
            s = u"42000"_s;
        else if (message.contains(u"constraint failed"_s, Qt::CaseInsensitive))
            s = u"23000"_s;
    }
    // Logins the server refuses come as 42000 from FreeTDS and 28000 from Microsoft's driver;
    // they are a failed connection, not a faulty command.
    static const QSet<int32_t> loginErrors{18456, 18452, 18486, 18487, 18488, 4060, 4064, 1017};
    if (s.startsWith(u"28"_s) || s.startsWith(u"08"_s)) return vb::err::E_FAIL;
    // Example: "42000" with native 18456 gives E_FAIL, while "42000" with a native number not in
    // the set falls through to DB_E_ERRORSINCOMMAND.
    if ((s.startsWith(u"42"_s) || s.startsWith(u"HY"_s)) && loginErrors.contains(nativeError)) return vb::err::E_FAIL;
    if (s == u"42S02"_s) return vb::err::DB_E_NOTABLE;
    // 57014: the server cancelled the statement when the driver's time-out ran out (PostgreSQL).
    if (s == u"HYT00"_s || s == u"HYT01"_s || s == u"57014"_s) return vb::err::DB_E_TIMEOUT;
    if (s.startsWith(u"23"_s)) return vb::err::DB_E_INTEGRITYVIOLATION;
    // Every other error the server raises against a statement is an error in the command.
    static const QStringList commandClasses{u"42"_s, u"37"_s, u"21"_s, u"22"_s, u"24"_s,
                                            u"25"_s, u"3D"_s, u"3F"_s, u"40"_s, u"44"_s};
    for (const QString& c : commandClasses)
        if (s.startsWith(c)) return vb::err::DB_E_ERRORSINCOMMAND;
    // Anything unmatched, including HY states that are neither time-outs nor login errors, is a
    // general failure.
    return vb::err::E_FAIL;
}

// The pattern keeps the key and the spacing around "=" and masks the value. A brace or quote that
// is never closed is still masked to the end of the text, e.g. "PWD={a}}b};" becomes "PWD=****;".
QString scrubPassword(QString message, const QString& password) {
    // The value as either format writes it: braced ("}}" inside), quoted (the quote doubled) or plain.
    static const QRegularExpression item(
        u"\\b(PWD|Password)(\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}?|\"(?:[^\"]|\"\")*\"?|'(?:[^']|'')*'?|[^;\\s]*)"_s,
        QRegularExpression::CaseInsensitiveOption);
    message.replace(item, u"\\1\\2****"_s);
    // Shorter values cannot be told apart from ordinary words.
    if (password.size() >= 3) message.replace(password, u"****"_s);
    return message;
}

// Only the part of the type name before "(" is compared, so "numeric(18,2)" reads as NUMERIC. The
// decimal digits argument is not used.
DataType adoType(int sqlType, int64_t columnSize, int, const QString& typeName) {
    // The type name is surer than the SQL type for money and exact numbers: some drivers
    // describe them as text or as double.
    const QString name = typeName.section(u'(', 0, 0).trimmed().toUpper();
    if (name == u"MONEY"_s || name == u"SMALLMONEY"_s || name == u"CURRENCY"_s) return adCurrency;
    // A NUMERIC-like name forces adNumeric only when the driver's type is decimal, numeric, double
    // or float; any other type falls through to the switch.
    if (name == u"DECIMAL"_s || name == u"NUMERIC"_s || name == u"NUMBER"_s) {
        if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC || sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT)
            return adNumeric;
    }
    // Unbounded types: SQL Server's (max) types come with size 0, its xml as type -152.
    if (columnSize == 0) {
        if (sqlType == SQL_VARCHAR) return adLongVarChar;
        if (sqlType == SQL_WVARCHAR) return adLongVarWChar;
        if (sqlType == SQL_VARBINARY) return adLongVarBinary;
    }
    if (sqlType == -152) return adLongVarWChar;
    switch (sqlType) {
    case SQL_CHAR: return adChar;
    case SQL_VARCHAR: return adVarChar;
    case SQL_LONGVARCHAR: return adLongVarChar;
    case SQL_WCHAR: return adWChar;
    case SQL_WVARCHAR: return adVarWChar;
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return adNumeric;
    case SQL_SMALLINT: return adSmallInt;
    case SQL_INTEGER: return adInteger;
    case SQL_TINYINT: return adUnsignedTinyInt;
    case SQL_BIGINT: return adBigInt;
    case SQL_REAL: return adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return adDouble;
    case SQL_BIT: return adBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return adDBTimeStamp;
    case SQL_BINARY: return adBinary;
    case SQL_VARBINARY: return adVarBinary;
    case SQL_LONGVARBINARY: return adLongVarBinary;
    case SQL_GUID: return static_cast<DataType>(72);  // adGUID
    // SQL types not listed are read as variable-length wide text.
    default: return adVarWChar;
    }
}

// Fixed-size types get their fixed size whatever the driver reported. Other types get the column
// size clamped to INT32_MAX, or 0 when it is unknown; for example, 5000000000 gives INT32_MAX.
int32_t definedSize(DataType type, int64_t columnSize) {
    switch (static_cast<int32_t>(type)) {
    case adSmallInt: return 2;
    case adInteger:
    case adSingle: return 4;
    case adTinyInt:
    case adUnsignedTinyInt: return 1;
    case adBigInt:
    case adDouble:
    case adCurrency: return 8;
    case adBoolean: return 2;
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp: return 16;
    case adNumeric: return 19;
    case 72: return 16;
    case adLongVarChar:
    case adLongVarWChar:
    case adLongVarBinary:
        // Long types without a size, such as the (max) types adoType maps here, are reported as
        // the largest size.
        if (columnSize <= 0) return INT32_MAX;
        break;
    default: break;
    }
    if (columnSize <= 0) return 0;
    return columnSize > INT32_MAX ? INT32_MAX : static_cast<int32_t>(columnSize);
}

namespace {

// A tiny SQL scanner: words, quoted names and strings, and single characters.
struct Token {
    QString text;
    int depth = 0;
    bool word = false;
};

// Comments and blanks produce no tokens. A closing parenthesis takes its depth after the decrement
// and an opening one before the increment, so both brackets of a pair sit at the outer depth. For
// "f(a)" the depths are f 0, ( 0, a 1, ) 0.
QList<Token> tokenize(const QString& sql) {
    QList<Token> out;
    int depth = 0;
    int i = 0;
    const int n = static_cast<int>(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            // An unclosed block comment swallows the rest of the text.
            const int end = static_cast<int>(sql.indexOf(u"*/"_s, i + 2));
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? u']' : c;
            int j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    // A doubled closing quote is an escaped quote inside the token; "]]" is not
                    // treated this way. An unclosed quote runs to the end of the text.
                    if (j + 1 < n && sql[j + 1] == close && close != u']') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.append({sql.mid(i, j + 1 - i), depth, c != u'\''});
            i = j + 1;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$') {
            int j = i;
            while (j < n &&
                   (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'#' || sql[j] == u'@' || sql[j] == u'$'))
                ++j;
            out.append({sql.mid(i, j - i), depth, true});
            i = j;
        } else {
            if (c == u')') --depth;
            out.append({QString(c), depth, false});
            if (c == u'(') ++depth;
            ++i;
        }
    }
    return out;
}

// Only word tokens match, and a quoted name keeps its quotes, so "[FROM]" never reads as FROM.
bool is(const Token& t, const char16_t* word) {
    return t.word && t.text.compare(QString::fromUtf16(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Trace: "SELECT a FROM dbo.T WHERE x = 1" gives "dbo.T". Empty is returned for DISTINCT right
// after SELECT, for no top-level FROM, or for FROM followed by a non-word such as "(". Quotes stay
// as written, e.g. "[dbo].[T]".
QString singleTableOf(const QString& sql) {
    const QList<Token> t = tokenize(sql);
    if (t.isEmpty() || !is(t[0], u"SELECT")) return {};
    if (t.size() > 1 && is(t[1], u"DISTINCT")) return {};
    int from = -1;
    for (int i = 1; i < t.size(); ++i)
        if (t[i].depth == 0 && is(t[i], u"FROM")) {
            from = i;
            break;
        }
    if (from < 0 || from + 1 >= t.size() || !t[from + 1].word) return {};
    // The name: word(.word)*
    QString table = t[from + 1].text;
    int i = from + 2;
    while (i + 1 < t.size() && t[i].text == u"."_s && t[i + 1].word) {
        table += u'.' + t[i + 1].text;
        i += 2;
    }
    // Tokens inside parentheses are skipped, so a subquery's JOIN or comma does not count, and a
    // ";" ends the scan so later statements are ignored.
    for (; i < t.size(); ++i) {
        if (t[i].depth != 0) continue;
        if (t[i].text == u","_s || is(t[i], u"JOIN") || is(t[i], u"UNION") || is(t[i], u"GROUP") ||
            is(t[i], u"HAVING") || is(t[i], u"INTERSECT") || is(t[i], u"EXCEPT") || is(t[i], u"MINUS") ||
            is(t[i], u"APPLY"))
            return {};
        if (t[i].text == u";"_s) break;
    }
    return table;
}

namespace {

// Strips one pair of [], "" or `` around a name; doubled quotes inside are left as they are.
QString unquoted(const QString& name) {
    if (name.size() >= 2 &&
        ((name.front() == u'[' && name.back() == u']') || (name.front() == u'"' && name.back() == u'"') ||
         (name.front() == u'`' && name.back() == u'`')))
        return name.mid(1, name.size() - 2);
    return name;
}

// A token that names a column: a word that is no number, no literal and no value keyword.
bool isName(const Token& t) {
    static const QStringList values{u"NULL"_s,
                                    u"TRUE"_s,
                                    u"FALSE"_s,
                                    u"DEFAULT"_s,
                                    u"CURRENT_DATE"_s,
                                    u"CURRENT_TIME"_s,
                                    u"CURRENT_TIMESTAMP"_s,
                                    u"CURRENT_USER"_s,
                                    u"SYSDATE"_s,
                                    u"USER"_s,
                                    u"ROWNUM"_s};
    // Numbers tokenize as words, so a leading digit is what rules them out.
    if (!t.word || t.text.isEmpty() || t.text.front() == u'\'' || t.text.front().isDigit()) return false;
    return !values.contains(t.text, Qt::CaseInsensitive);
}

// One item of a select list: "*", "t.*", a (qualified) name with an optional alias, or an expression.
SelectItem item(const QList<Token>& t) {
    SelectItem out;
    if (t.isEmpty()) return out;
    if (t.last().text == u"*"_s) {
        qsizetype i = 0;
        while (i + 1 < t.size() && isName(t[i]) && t[i + 1].text == u"."_s) i += 2;
        out.star = i == t.size() - 1;
        return out;
    }
    qsizetype i = 0;
    QString name;
    if (!isName(t[0])) return out;
    name = t[0].text;
    i = 1;
    while (i + 1 < t.size() && t[i].text == u"."_s && isName(t[i + 1])) {
        name = t[i + 1].text;
        i += 2;
    }
    if (i < t.size() && is(t[i], u"AS")) ++i;
    if (i < t.size() && isName(t[i])) ++i;
    if (i == t.size() && t.size() > 0) out.column = unquoted(name);
    // A name followed by "(" is a function call: an expression.
    if (t.size() > 1 && t[1].text == u"("_s) out.column.clear();
    return out;
}

}  // namespace

// Trace: "SELECT TOP 5 a, b AS x, a+1 FROM t" gives column a, column b and an expression. Commas
// split items only at depth 0, so "COALESCE(a,b)" stays one item.
QList<SelectItem> selectItems(const QString& sql) {
    const QList<Token> t = tokenize(sql);
    if (t.isEmpty() || !is(t[0], u"SELECT")) return {};
    qsizetype i = 1;
    for (;;) {
        // ALL, DISTINCT and TOP may come in any order and are all skipped. TOP (expression) is
        // skipped up to its closing ")" at depth 0.
        if (i < t.size() && (is(t[i], u"ALL") || is(t[i], u"DISTINCT"))) {
            ++i;
        } else if (i < t.size() && is(t[i], u"TOP")) {
            ++i;
            if (i < t.size() && t[i].text == u"("_s) {
                while (i < t.size() && !(t[i].text == u")"_s && t[i].depth == 0)) ++i;
                ++i;
            } else {
                ++i;  // the number
            }
            if (i < t.size() && is(t[i], u"PERCENT")) ++i;
        } else {
            break;
        }
    }
    QList<SelectItem> items;
    QList<Token> current;
    for (; i < t.size(); ++i) {
        if (t[i].depth == 0 && is(t[i], u"FROM")) break;
        if (t[i].depth == 0 && t[i].text == u","_s) {
            items.append(item(current));
            current.clear();
        } else {
            current.append(t[i]);
        }
    }
    if (i >= t.size()) return {};  // no FROM: nothing to write back to
    items.append(item(current));
    return items;
}

}  // namespace ado::odbc
