// The embedded provider: an SQLite file that speaks enough of the SQL Server dialect for the
// library. Its decisions and the files of its parts: provider.h.
#include "ado/sqlite/provider.h"
#include "ado/sqlite/dialect.h"
#include "ado/sqlite/text.h"

#include <QFileInfo>
#include <string>

using namespace Qt::StringLiterals;

namespace ado::sqlite {

namespace {

ProviderError connectError(const QString& description, int native) {
    return makeError(vb::err::E_FAIL, description, u"08001"_s, native);
}

}  // namespace

SqliteProvider::SqliteProvider(sqlite3* db, const QString& file, const ConnectionText& text) : db_(db), file_(file) {
    user_ = text.valueOf({u"User ID"_s, u"UId"_s, u"User"_s});
    server_ = text.valueOf({u"Server"_s, u"Data Source"_s, u"Address"_s});
    if (server_.isEmpty()) server_ = u"(sqlite)"_s;
    catalog_ = file_;
}

SqliteProvider::~SqliteProvider() {
    abandonStreams();
    shapes_.clear();
    clearCache();
    sqlite3_close_v2(db_);
}

QString SqliteProvider::connectionString() const {
    QString s = u"Provider=SQLOLEDB.1;Persist Security Info=False;"_s;
    if (!user_.isEmpty()) s += u"User ID="_s + user_ + u';';
    return s + u"Initial Catalog="_s + catalog_ + u";Data Source="_s + server_;
}

// The one file is the only database there is: naming it (as written, as "main" or by another
// path to the same file) is accepted, any other name is an error, as an unknown database is.
void SqliteProvider::setDefaultDatabase(const QString& name) {
    if (catalogMatches(name)) return;
    throw makeError(vb::err::E_FAIL,
                    u"No se puede cambiar a la base de datos '"_s + name +
                        u"': la conexión solo tiene la base de datos '"_s + catalog_ + u"'."_s,
                    u"42000"_s, 0);
}

void SqliteProvider::setCommandTimeout(int seconds) {
    waitStreams();
    timeout_ = seconds < 0 ? 0 : seconds;
    installHandlers(false);
}

// Runs every statement of the text. The count is the sum of the rows changed by its INSERT,
// UPDATE and DELETE statements, -1 when it has none (DDL only), as the classic providers report.
int64_t SqliteProvider::execute(const QString& sql) {
    const QString text = sqlite::toSqliteDialect(sql);
    Armed armed(*this);
    int64_t total = -1;
    forEachStatement(text, [&](sqlite3_stmt* st, const char*, const char*) {
        runToEnd(st);
        if (isDataStatement(st)) total = (total < 0 ? 0 : total) + sqlite3_changes64(db_);
    });
    return total;
}

// One statement, prepared once per text and kept; its markers take the values in order.
int64_t SqliteProvider::execute(const QString& sql, const QList<Parameter>& params) {
    Armed armed(*this);
    // Kept by the caller's text: a statement run many times is rewritten only once.
    sqlite3_stmt* st = cachedStatement(sql, true);
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size())
        throw makeError(vb::err::DB_E_ERRORSINCOMMAND,
                        u"La instrucción espera %1 parámetros y recibió %2."_s.arg(expected).arg(params.size()),
                        u"07002"_s, SQLITE_RANGE);
    sqlite3_clear_bindings(st);
    for (qsizetype i = 0; i < params.size(); ++i) {
        const Parameter& p = params[i];
        const int index = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        if (isBinaryType(p.Type) && p.Value.text()) {
            const QByteArray bytes = QByteArray::fromHex(p.Value.text()->toLatin1());
            rc = sqlite3_bind_blob64(st, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                     SQLITE_TRANSIENT);
        } else {
            rc = sqlite::bindValue(st, index, p.Value);
        }
        if (rc != SQLITE_OK) {
            sqlite3_reset(st);
            throw engineError(rc, false);
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        ProviderError e = engineError(rc, false);
        sqlite3_reset(st);
        throw e;
    }
    // Whether it is a data statement is read once per prepared statement: a statement run a
    // million times would otherwise be lexed a million times.
    auto kind = dataStatements_.constFind(st);
    if (kind == dataStatements_.cend()) kind = dataStatements_.insert(st, isDataStatement(st));
    const int64_t changed = kind.value() ? sqlite3_changes64(db_) : -1;
    sqlite3_reset(st);
    return changed;
}

// The rows of the first statement that returns columns; the statements around it run too.
// No statement with columns (an UPDATE opened as a recordset) gives a RowSet without columns.
RowSet SqliteProvider::query(const QString& sql, bool updatable) {
    const QString text = sqlite::toSqliteDialect(sql);
    Armed armed(*this);
    RowSet result;
    bool read = false;
    forEachStatement(text, [&](sqlite3_stmt* st, const char* from, const char* to) {
        if (!read && sqlite3_column_count(st) > 0) {
            read = true;
            result = readRowSet(st, QString::fromUtf8(from, to - from), updatable);
        } else {
            runToEnd(st);
        }
    });
    return result;
}

void SqliteProvider::beginTrans() {
    waitStreams();
    if (!sqlite3_get_autocommit(db_))
        throw makeError(vb::err::E_FAIL, u"Ya hay una transacción activa; no se admiten transacciones anidadas."_s,
                        u"25000"_s, 0);
    run("BEGIN IMMEDIATE");
}

void SqliteProvider::commitTrans() {
    waitStreams();
    if (sqlite3_get_autocommit(db_))
        throw makeError(vb::err::XACT_E_NOTRANSACTION,
                        u"No hay ninguna transacción activa que confirmar (CommitTrans sin BeginTrans)."_s, u"25000"_s,
                        0);
    run("COMMIT");
}

void SqliteProvider::rollbackTrans() {
    waitStreams();
    if (sqlite3_get_autocommit(db_))
        throw makeError(vb::err::XACT_E_NOTRANSACTION,
                        u"No hay ninguna transacción activa que deshacer (RollbackTrans sin BeginTrans)."_s, u"25000"_s,
                        0);
    run("ROLLBACK");
}

// The engine's failure as the classic result code, SQLSTATE and a description.
ProviderError SqliteProvider::engineError(int rc, bool preparing) const {
    const int extended = sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc;
    const QString message = utf8(sqlite3_errmsg(db_));
    switch (rc & 0xff) {
    case SQLITE_INTERRUPT:
        if (timedOut_)
            return makeError(
                vb::err::DB_E_TIMEOUT,
                u"Se agotó el tiempo de espera: la instrucción tardó más de %1 s (CommandTimeout) y se canceló."_s.arg(
                    timeout_),
                u"HYT00"_s, extended);
        return makeError(vb::err::E_FAIL, u"La instrucción fue interrumpida."_s, u"HY008"_s, extended);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // What happened: the wait ran out, or SQLite refused at once because this transaction has
        // read and the other process writes (waiting would block both for ever).
        return makeError(
            vb::err::DB_E_TIMEOUT,
            (lockWait_ >= Clock::duration::zero()
                 ? u"La base de datos está bloqueada por otro proceso: se esperó %1 s sin poder usarla (el tiempo de espera es %2 s)."_s
                       .arg(seconds(lockWait_), QString::number(timeout_))
                 : u"La base de datos está bloqueada por otro proceso que la está modificando. No se esperó: "
                   "esta transacción ya leyó datos y esperar bloquearía a los dos procesos; vuelva a "
                   "intentarlo cuando el otro termine."_s) +
                u" ("_s + message + u')',
            u"HYT00"_s, extended);
    case SQLITE_FULL:
        return makeError(
            vb::err::E_FAIL,
            u"No queda espacio: el disco está lleno o la base de datos llegó a su tamaño máximo ("_s + message + u')',
            u"HY000"_s, extended);
    case SQLITE_READONLY:
        return makeError(vb::err::E_FAIL,
                         u"No se puede escribir en la base de datos: el archivo o su carpeta son de solo lectura ("_s +
                             message + u')',
                         u"HY000"_s, extended);
    case SQLITE_CONSTRAINT: return makeError(vb::err::DB_E_INTEGRITYVIOLATION, message, u"23000"_s, extended);
    case SQLITE_MISMATCH: return makeError(vb::err::E_FAIL, message, u"22018"_s, extended);
    case SQLITE_TOOBIG: return makeError(vb::err::E_FAIL, message, u"22001"_s, extended);
    case SQLITE_ERROR:
        if (message.startsWith(u"no such table"_s) || message.startsWith(u"no such view"_s))
            return makeError(vb::err::DB_E_NOTABLE, message, u"42S02"_s, extended);
        if (message.startsWith(u"no such column"_s))
            return makeError(vb::err::DB_E_ERRORSINCOMMAND, message, u"42S22"_s, extended);
        if (message.contains(u"already exists"_s))
            return makeError(vb::err::DB_E_ERRORSINCOMMAND, message, u"42S01"_s, extended);
        // Everything SQLite rejects while compiling is an error in the command text.
        if (preparing) return makeError(vb::err::DB_E_ERRORSINCOMMAND, message, u"42000"_s, extended);
        return makeError(vb::err::E_FAIL, message, u"HY000"_s, extended);
    default: return makeError(vb::err::E_FAIL, message, u"HY000"_s, extended);
    }
}

bool SqliteProvider::catalogMatches(const QString& name) const {
    const QString n = name.trimmed();
    if (n.isEmpty() || n.compare(catalog_, Qt::CaseInsensitive) == 0 || n.compare(u"main"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QFileInfo a(n), b(file_);
    return a.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

void SqliteProvider::prepare(const char* sql, Stmt& st) const {
    const int rc = sqlite3_prepare_v2(db_, sql, -1, st.out(), nullptr);
    if (rc != SQLITE_OK) throw engineError(rc, true);
}

void SqliteProvider::run(const char* sql) {
    Armed armed(*this);
    Stmt st;
    prepare(sql, st);
    runToEnd(st);
}

void SqliteProvider::runToEnd(sqlite3_stmt* st) const {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) throw engineError(rc, false);
}

bool SqliteProvider::isDataStatement(sqlite3_stmt* st) {
    if (sqlite3_stmt_readonly(st)) return false;
    const QString sql = utf8(sqlite3_sql(st));
    const QList<sqlite::Token> t = sqlite::lex(sql.left(64));
    if (t.isEmpty() || t[0].kind != sqlite::Token::Word) return false;
    const QStringView w = QStringView(sql).mid(t[0].start, t[0].end - t[0].start);
    for (QStringView k : {u"INSERT", u"UPDATE", u"DELETE", u"REPLACE", u"WITH"})
        if (w.compare(k, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The statement of a text, prepared once; `dialect`: the text is in the SQL Server dialect.
sqlite3_stmt* SqliteProvider::cachedStatement(const QString& sql, bool dialect) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it.value();
    if (cache_.size() >= 64) {
        shapes_.clear();
        clearCache();
    }
    const QByteArray bytes = (dialect ? sqlite::toSqliteDialect(sql) : sql).toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throw engineError(rc, true);
    }
    // One statement only: what follows it would never run.
    if (!st || QByteArrayView(tail, bytes.constData() + bytes.size() - tail).trimmed().size() > 0) {
        sqlite3_finalize(st);
        throw makeError(vb::err::DB_E_ERRORSINCOMMAND,
                        u"Una instrucción con parámetros debe ser una sola instrucción."_s, u"42000"_s, SQLITE_MISUSE);
    }
    cache_.insert(sql, st);
    return st;
}

void SqliteProvider::clearCache() {
    for (sqlite3_stmt* st : std::as_const(cache_)) sqlite3_finalize(st);
    cache_.clear();
    dataStatements_.clear();
}

// True when only blanks or comments are left of a statement text.
bool SqliteProvider::blank(const char* from, const char* end) const {
    if (!from || from >= end) return true;
    Stmt rest;
    return sqlite3_prepare_v2(db_, from, static_cast<int>(end - from), rest.out(), nullptr) == SQLITE_OK && !rest.get();
}

}  // namespace ado::sqlite

namespace ado {

std::unique_ptr<Provider> openSqliteProvider(const QString& file, const ConnectionText& text, int timeoutSeconds,
                                             const EmbeddedSetup& setup) {
    const QString name = file.trimmed();
    if (name.isEmpty())
        throw sqlite::connectError(
            u"No se indicó el archivo de la base de datos SQLite (Database=... en la cadena de conexión)."_s,
            SQLITE_CANTOPEN);
    sqlite3* db = nullptr;
    // Never SQLITE_OPEN_CREATE: a mistyped name must fail, not leave an empty database behind.
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? sqlite::utf8(sqlite3_errmsg(db)) : sqlite::utf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw sqlite::connectError(u"No se puede abrir la base de datos '"_s + name +
                                       u"': el archivo no existe o no se puede abrir ("_s + message + u")."_s,
                                   rc);
    }
    sqlite3_extended_result_codes(db, 1);
    auto provider = std::make_unique<sqlite::SqliteProvider>(db, name, text);
    provider->setCommandTimeout(timeoutSeconds);
    // SQLite reads the file lazily: check now that it is a database at all.
    const int check = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (check != SQLITE_OK) {
        ProviderError e = provider->engineError(check, false);
        Error& first = e.records.first();
        first.Number = vb::err::E_FAIL;
        first.SQLState = u"08001"_s;
        first.Description = u"No se puede abrir la base de datos '"_s + name + u"': "_s + first.Description;
        throw e;
    }
    sqlite::registerDialectFunctions(db);
    sqlite::registerTextFunctions(db);
    if (setup) setup(db);
    return provider;
}

}  // namespace ado
