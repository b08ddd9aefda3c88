// The embedded provider: an SQLite file that speaks enough of the SQL Server dialect for the library.
//
// Decisions kept on purpose:
//  - The file is opened without SQLITE_OPEN_CREATE: a missing file is a connection failure (08001).
//  - Statements are rewritten by sqlite_dialect.h (TOP, ISNULL, dbo., ...); LEN, CHARINDEX and GETDATE
//    are registered functions; upper, lower and LIKE fold case beyond ASCII when the file's schema
//    does not use them, and the built-in NOCASE stays SQLite's own (sqlite_text.h).
//  - A statement with parameters is refused unless the caller binds them (Execute with parameters):
//    that is how a Jet date literal #...# fails here, as it does on SQL Server, instead of running
//    with a NULL.
//  - Values: INTEGER → Integer (Double beyond 32 bits, exact text beyond 2^53), REAL → Double, TEXT → text, NULL → Null;
//    declared DATE/DATETIME text → Date, MONEY/DECIMAL → Currency, BIT → Boolean; BLOB → upper-case
//    hex text (written back as text).
//  - Execute's count is the sum over the INSERT/UPDATE/DELETE statements of the batch, -1 without any.
//  - Foreign keys are not switched on: the file behaves as SQLite's own tools see it.
//  - Updatable recordsets read each row's key (the rowid, or the primary key of a WITHOUT ROWID
//    table) through the same SELECT with the key in front; Update is one cached, parameterised
//    UPDATE by that key plus the original values of the changed columns (optimistic locking).
//  - CommandTimeout bounds every call (progress handler → HYT00), the wait for another process's
//    lock included (busy handler), as SQL Server waits for a lock up to the command's time-out.
//  - BeginTrans takes the write lock at once (BEGIN IMMEDIATE): a transaction that has read cannot
//    wait for another writer (each would wait for the other), so the wait happens at its start.
#include "ado/provider.h"
#include "ado/sqlite_dialect.h"
#include "ado/sqlite_text.h"
#include "ado/sqlite_types.h"
#include "vb/error.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <span>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace ado {

namespace {

using Clock = std::chrono::steady_clock;
using sqlite::ValueKind;

constexpr int32_t XACT_E_NOTRANSACTION = static_cast<int32_t>(0x8004D00Eu);
const QString kSource = u"Rubro SQLite"_s;

QString quoteName(const QString& name) {
    QString n = name;
    return u'"' + n.replace(u"\""_s, u"\"\""_s) + u'"';
}

QString utf8(const char* p) { return p ? QString::fromUtf8(p) : QString(); }

// A prepared statement finalized on every path.
class Stmt {
public:
    Stmt() = default;
    explicit Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return s_; }
    sqlite3_stmt** out() { return &s_; }
    operator sqlite3_stmt*() const { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

// ---- registered functions with the SQL Server meaning ----------------------------------------

QString argText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// LEN(s): the length without trailing blanks (SQL Server ignores them); NULL stays NULL.
void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const QString s = argText(argv[0]);
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    sqlite3_result_int64(ctx, n);
}

// CHARINDEX(find, s[, start]): 1-based position of find in s from start, 0 when absent; the
// comparison ignores case, as SQL Server's default collation does. An empty find gives 0.
void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const QString find = argText(argv[0]);
    const QString s = argText(argv[1]);
    qsizetype start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    if (start < 1) start = 1;
    if (find.isEmpty() || start > s.size()) return sqlite3_result_int(ctx, 0);
    const qsizetype at = s.indexOf(find, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int64(ctx, at < 0 ? 0 : at + 1);
}

// GETDATE(): the local date and time, as SQLite keeps dates ("yyyy-MM-dd HH:mm:ss.zzz").
void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray t = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s).toUtf8();
    sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

void registerFunctions(sqlite3* db) {
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "LEN", 1, det, nullptr, fnLen, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "CHARINDEX", 2, det, nullptr, fnCharIndex, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "CHARINDEX", 3, det, nullptr, fnCharIndex, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "GETDATE", 0, SQLITE_UTF8, nullptr, fnGetDate, nullptr, nullptr, nullptr);
    // ISNULL(a, b) is rewritten to the built-in IFNULL (see sqlite_dialect.h): SQLite's parser
    // takes ISNULL as an operator, so a function of that name could never be called.
}

// ---- errors -------------------------------------------------------------------------------------

ProviderError makeError(int32_t number, const QString& description, const QString& state, int32_t native) {
    return ProviderError{{Error{number, description, state, native, kSource}}};
}

ProviderError connectError(const QString& description, int native) {
    return makeError(vb::err::E_FAIL, description, u"08001"_s, native);
}

// A result column as the statement describes it; its kind says how its values are read.
ColumnInfo describeColumn(sqlite3_stmt* st, int i, ValueKind* kind, bool* infer) {
    ColumnInfo c;
    c.name = utf8(sqlite3_column_name(st, i));
    const sqlite::DeclaredType t = sqlite::mapDeclaredType(utf8(sqlite3_column_decltype(st, i)));
    c.type = t.type;
    c.definedSize = t.definedSize;
    *kind = t.kind;
    *infer = !t.known;
    c.baseTable = utf8(sqlite3_column_table_name(st, i));
    c.baseColumn = utf8(sqlite3_column_origin_name(st, i));
    return c;
}

// Columns without a declared type (expressions) take their type from their values.
void inferTypes(QList<ColumnInfo>& columns, const Cells& cells, const std::vector<bool>& infer) {
    const std::size_t rows = cells.rowCount();
    for (int c = 0; c < columns.size(); ++c) {
        if (!infer[static_cast<std::size_t>(c)]) continue;
        ColumnInfo& info = columns[c];
        info.type = adVarWChar;
        info.definedSize = 0;
        bool typed = false;
        for (std::size_t r = 0; r < rows; ++r) {
            const vb::Variant v = cells.at(r, c);
            if (v.isNull()) continue;
            if (v.type() == vb::Variant::Type::Text) {
                if (!typed) info.type = adVarWChar;
                if (info.type == adVarWChar)
                    info.definedSize = std::max<int32_t>(info.definedSize, static_cast<int32_t>(v.text()->size()));
            } else if (!typed) {
                info.type = v.type() == vb::Variant::Type::Integer ? adInteger : adDouble;
                info.definedSize = v.type() == vb::Variant::Type::Integer ? 4 : 8;
            }
            typed = true;
            if (info.type != adVarWChar) break;
        }
    }
}

// Per-table facts the key choice and the UPDATE need.
struct TableInfo {
    struct Column {
        QString name;
        sqlite::DeclaredType type;
        int pk = 0;
        QString declared;
    };
    QList<Column> columns;
    bool hasRowid = true;
    const Column* column(const QString& name) const {
        for (const Column& c : columns)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    }
};

// ---- the provider ---------------------------------------------------------------------------------

class SqliteProvider final : public Provider {
public:
    SqliteProvider(sqlite3* db, const QString& file, const ConnectionText& text) : db_(db), file_(file) {
        user_ = text.valueOf({u"User ID"_s, u"UId"_s, u"User"_s});
        server_ = text.valueOf({u"Server"_s, u"Data Source"_s, u"Address"_s});
        if (server_.isEmpty()) server_ = u"(sqlite)"_s;
        catalog_ = file_;
    }

    ~SqliteProvider() override {
        abandonStreams();
        shapes_.clear();
        clearCache();
        sqlite3_close_v2(db_);
    }

    QString connectionString() const override {
        QString s = u"Provider=SQLOLEDB.1;Persist Security Info=False;"_s;
        if (!user_.isEmpty()) s += u"User ID="_s + user_ + u';';
        return s + u"Initial Catalog="_s + catalog_ + u";Data Source="_s + server_;
    }

    QString defaultDatabase() const override { return catalog_; }

    // The one file is the only database there is: naming it (as written, as "main" or by another
    // path to the same file) is accepted, any other name is an error, as an unknown database is.
    void setDefaultDatabase(const QString& name) override {
        if (catalogMatches(name)) return;
        throw makeError(vb::err::E_FAIL,
                        u"No se puede cambiar a la base de datos '"_s + name +
                            u"': la conexión solo tiene la base de datos '"_s + catalog_ + u"'."_s,
                        u"42000"_s, 0);
    }

    void setCommandTimeout(int seconds) override {
        waitStreams();
        timeout_ = seconds < 0 ? 0 : seconds;
        installHandlers(false);
    }

    // Runs every statement of the text. The count is the sum of the rows changed by its INSERT,
    // UPDATE and DELETE statements, -1 when it has none (DDL only), as the classic providers report.
    int64_t execute(const QString& sql) override {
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
    int64_t execute(const QString& sql, const QList<Parameter>& params) override {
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
    RowSet query(const QString& sql, bool updatable) override {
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

    // A single statement that returns rows streams: its rows are stepped a block at a time as the
    // cursor moves. Anything else (a batch, a command) is read whole, as query reads it.
    StreamedRows stream(const QString& sql) override { return streamRows(sql, false); }
    // Only a statement whose columns are all typed by their declarations: an expression's type
    // comes from the first row, which the caller would not have yet.
    StreamedRows streamInBackground(const QString& sql) override { return streamRows(sql, true); }

    StreamedRows streamRows(const QString& sql, bool background) {
        const QByteArray bytes = sqlite::toSqliteDialect(sql).toUtf8();
        const char* end = bytes.constData() + bytes.size();
        std::optional<Armed> armed(std::in_place, *this);
        auto st = std::make_unique<Stmt>();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, bytes.constData(), static_cast<int>(bytes.size()), st->out(), &tail) != SQLITE_OK ||
            !st->get() || sqlite3_column_count(*st) == 0 || sqlite3_bind_parameter_count(*st) > 0 || !blank(tail, end))
            return Provider::stream(sql);

        StreamedRows out;
        const int n = sqlite3_column_count(*st);
        std::vector<ValueKind> kinds(static_cast<std::size_t>(n));
        std::vector<bool> infer(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            bool untyped = false;
            out.columns.append(describeColumn(*st, i, &kinds[static_cast<std::size_t>(i)], &untyped));
            infer[static_cast<std::size_t>(i)] = untyped;
        }
        auto rows = std::make_unique<Stream>(*this, std::move(st), kinds);
        if (background && std::none_of(infer.begin(), infer.end(), [](bool b) { return b; })) {
            armed.reset();  // the step arms its own deadline
            rows->stepAheadInBackground();
            out.rows = std::move(rows);
            return out;
        }
        // An expression's type comes from the value of the first row.
        Cells first(n);
        if (rows->stepAhead())
            for (int i = 0; i < n; ++i) first.push_back(rows->value(i));
        inferTypes(out.columns, first, infer);
        out.rows = std::move(rows);
        return out;
    }

    // One bind + step per row: the UPDATE for a shape of change (table, key, changed columns, kinds
    // of original values) is built and prepared once, then found again by a short linear search.
    int64_t update(const RowUpdate& row) override {
        waitStreams();
        const UpdateShape& shape = updateShape(row);
        sqlite3_stmt* st = shape.statement;
        int p = 0;
        for (qsizetype i = 0; i < row.columns.size(); ++i)
            sqlite::bindValue(st, ++p, row.newValues.value(i), shape.dateOnly[static_cast<std::size_t>(i)]);
        for (qsizetype i = 0; i < row.keyColumns.size(); ++i) sqlite::bindValue(st, ++p, row.keyValues.value(i));
        for (qsizetype i = 0; i < row.columns.size(); ++i) sqlite::bindValue(st, ++p, row.originalValues.value(i));

        Armed armed(*this);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) {
            ProviderError e = engineError(rc, false);
            sqlite3_reset(st);
            throw e;
        }
        const int64_t changed = sqlite3_changes64(db_);
        sqlite3_reset(st);
        return changed;
    }

    void beginTrans() override {
        waitStreams();
        if (!sqlite3_get_autocommit(db_))
            throw makeError(vb::err::E_FAIL, u"Ya hay una transacción activa; no se admiten transacciones anidadas."_s,
                            u"25000"_s, 0);
        run("BEGIN IMMEDIATE");
    }
    void commitTrans() override {
        waitStreams();
        if (sqlite3_get_autocommit(db_))
            throw makeError(XACT_E_NOTRANSACTION,
                            u"No hay ninguna transacción activa que confirmar (CommitTrans sin BeginTrans)."_s,
                            u"25000"_s, 0);
        run("COMMIT");
    }
    void rollbackTrans() override {
        waitStreams();
        if (sqlite3_get_autocommit(db_))
            throw makeError(XACT_E_NOTRANSACTION,
                            u"No hay ninguna transacción activa que deshacer (RollbackTrans sin BeginTrans)."_s,
                            u"25000"_s, 0);
        run("ROLLBACK");
    }

    RowSet schemaTables() override {
        RowSet rs = schemaTablesLayout();
        Armed armed(*this);
        Stmt st;
        prepare(
            "SELECT name, CASE WHEN name LIKE 'sqlite\\_%' ESCAPE '\\' THEN 'SYSTEM TABLE' "
            "WHEN type = 'view' THEN 'VIEW' ELSE 'TABLE' END AS kind FROM sqlite_master "
            "WHERE type IN ('table', 'view') ORDER BY kind, name",
            st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            rs.cells.push_back(catalogValue());
            rs.cells.push_back(schemaValue());
            rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
            rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))));
            for (int i = 0; i < 5; ++i) rs.cells.push_back(vb::Variant::null());
        }
        if (rc != SQLITE_DONE) throw engineError(rc, false);
        return rs;
    }

    // Application functions over the caller's texts. Direct only: the schema's triggers, views and
    // indexes can never call them, and they replace none of the engine's functions.
    // A set gives `name(x)` and the aggregate `name_count(x)`, its members among a column's rows.
    bool defineTextSet(const QString& name, std::shared_ptr<const TextSet> texts) override {
        auto held = [&texts] { return new std::shared_ptr<const TextSet>(texts); };
        const auto release = [](void* p) { delete static_cast<std::shared_ptr<const TextSet>*>(p); };
        if (!defineFunction(name, 1, held(), {&SqliteProvider::inTextSet}, release)) return false;
        bool both = false;
        try {
            both =
                defineFunction(name + u"_count"_s, 1, held(),
                               {nullptr, &SqliteProvider::countInTextSet, &SqliteProvider::countedInTextSet}, release);
        } catch (...) {
            dropFunction(name);
            throw;
        }
        if (!both) dropFunction(name);
        return both;
    }

    // Two arguments or three (-1: any count; the call checks it).
    bool defineTextMap(const QString& name, std::shared_ptr<const TextMap> texts) override {
        return defineFunction(name, -1, new HeldTextMap{std::move(texts), 0}, {&SqliteProvider::inTextMap},
                              [](void* p) { delete static_cast<HeldTextMap*>(p); });
    }

    void dropTextSet(const QString& name) override {
        dropFunction(name);
        dropFunction(name + u"_count"_s);
    }
    void dropTextMap(const QString& name) override { dropFunction(name); }

    RowSet schemaColumns(const QString& catalog, const QString&, const QString& table, const QString& column) override {
        RowSet rs = schemaColumnsLayout();
        if (!catalog.isEmpty() && !catalogMatches(catalog)) return rs;  // schema: one owner, any name accepted

        Armed armed(*this);
        Stmt st;
        prepare(
            "SELECT m.name, p.cid, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk "
            "FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
            "WHERE m.type IN ('table', 'view') AND (?1 = '' OR m.name = ?1 COLLATE NOCASE) "
            "AND (?2 = '' OR p.name = ?2 COLLATE NOCASE) ORDER BY m.name, p.cid",
            st);
        const QByteArray t = table.toUtf8(), c = column.toUtf8();
        sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, c.constData(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
        int rc;
        auto nullable = [](int v) { return v < 0 ? vb::Variant::null() : vb::Variant(static_cast<int32_t>(v)); };
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const sqlite::DeclaredType type =
                sqlite::mapDeclaredType(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))));
            const bool notNull = sqlite3_column_int(st, 4) != 0 || sqlite3_column_int(st, 6) != 0;
            const bool hasDefault = sqlite3_column_type(st, 5) != SQLITE_NULL;
            const bool isLong = type.definedSize >= 1073741823;
            int32_t flags = 0x4 /*WRITE*/ | (notNull ? 0 : 0x20 | 0x40) | (isLong ? 0x80 : 0) |
                            (type.isText() && type.type != adChar && type.type != adWChar ? 0 : 0x10);
            rs.cells.push_back(catalogValue());
            rs.cells.push_back(schemaValue());
            rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
            rs.cells.push_back(vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)))));
            rs.cells.push_back(vb::Variant::null());
            rs.cells.push_back(vb::Variant::null());
            rs.cells.push_back(vb::Variant(sqlite3_column_int(st, 1) + 1));
            rs.cells.push_back(vb::Variant(hasDefault));
            rs.cells.push_back(hasDefault ? vb::Variant(utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 5))))
                                          : vb::Variant::null());
            rs.cells.push_back(vb::Variant(flags));
            rs.cells.push_back(vb::Variant(!notNull));
            rs.cells.push_back(vb::Variant(static_cast<int32_t>(type.type)));
            rs.cells.push_back(vb::Variant::null());
            rs.cells.push_back(type.isText() ? vb::Variant(type.definedSize) : vb::Variant::null());
            rs.cells.push_back(type.isText()
                                   ? vb::Variant(type.definedSize >= 1073741823 ? 2147483647 : type.definedSize * 2)
                                   : vb::Variant::null());
            rs.cells.push_back(nullable(type.precision));
            rs.cells.push_back(nullable(type.scale));
            rs.cells.push_back(type.kind == ValueKind::Date ? vb::Variant(3) : vb::Variant::null());
            rs.cells.push_back(vb::Variant::null());
        }
        if (rc != SQLITE_DONE) throw engineError(rc, false);
        return rs;
    }

    // The engine's failure as the classic result code, SQLSTATE and a description.
    ProviderError engineError(int rc, bool preparing) const {
        const int extended = sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc;
        const QString message = utf8(sqlite3_errmsg(db_));
        switch (rc & 0xff) {
        case SQLITE_INTERRUPT:
            if (timedOut_)
                return makeError(
                    vb::err::DB_E_TIMEOUT,
                    u"Se agotó el tiempo de espera: la instrucción tardó más de %1 s (CommandTimeout) y se canceló."_s
                        .arg(timeout_),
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
            return makeError(vb::err::E_FAIL,
                             u"No queda espacio: el disco está lleno o la base de datos llegó a su tamaño máximo ("_s +
                                 message + u')',
                             u"HY000"_s, extended);
        case SQLITE_READONLY:
            return makeError(
                vb::err::E_FAIL,
                u"No se puede escribir en la base de datos: el archivo o su carpeta son de solo lectura ("_s + message +
                    u')',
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

private:
    // Arms the CommandTimeout deadline for one provider call. The clock is first read when the
    // engine first calls back (after a thousand steps of its program, or at a lock): a call
    // that ends sooner, such as the step to one more row, never reads it.
    class Armed {
    public:
        explicit Armed(SqliteProvider& p) : p_(p) {
            p_.waitStreams();
            p_.timedOut_ = false;
            p_.lockWait_ = Clock::duration(-1);
            p_.armed_ = p_.timeout_ > 0;
            p_.deadlineSet_ = false;
        }
        ~Armed() { p_.armed_ = false; }

    private:
        SqliteProvider& p_;
    };

    // Called while another process holds a lock SQLite needs: waits (1 ms, growing to 50 ms between
    // tries) until the call's deadline, or for the time-out from the first try outside a call.
    static int onBusy(void* self, int tries) {
        auto* p = static_cast<SqliteProvider*>(self);
        if (p->cancelled_.load(std::memory_order_relaxed)) return 0;  // a stream closing stops its wait too
        const Clock::time_point now = Clock::now();
        if (tries == 0) p->lockSince_ = now;
        p->lockWait_ = now - p->lockSince_;
        const Clock::time_point until =
            p->armed_ ? p->deadline(now) : p->lockSince_ + std::chrono::seconds(p->timeout_);
        if (p->timeout_ > 0 && now >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 + tries * 2, 50)));
        return 1;
    }

    // A duration in seconds, one decimal, with the decimal comma of the messages.
    static QString seconds(Clock::duration d) {
        return QString::number(std::chrono::duration<double>(d).count(), 'f', 1).replace(u'.', u',');
    }

    // The armed call's deadline, counted from the engine's first call back.
    Clock::time_point deadline(Clock::time_point now) {
        if (!deadlineSet_) {
            deadline_ = now + std::chrono::seconds(timeout_);
            deadlineSet_ = true;
        }
        return deadline_;
    }

    // A locked database is waited for up to the command time-out; 0 means no limit, as for
    // statements. A step in the background is watched whatever the time-out, so it can be
    // cancelled.
    void installHandlers(bool background) {
        sqlite3_busy_handler(db_, &SqliteProvider::onBusy, this);
        if (timeout_ > 0 || background)
            sqlite3_progress_handler(db_, 1000, &SqliteProvider::onProgress, this);
        else
            sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }

    static int onProgress(void* self) {
        auto* p = static_cast<SqliteProvider*>(self);
        if (p->cancelled_.load(std::memory_order_relaxed)) return 1;
        if (!p->armed_) return 0;
        const Clock::time_point now = Clock::now();
        if (now < p->deadline(now)) return 0;
        p->timedOut_ = true;
        return 1;  // SQLite stops the statement with SQLITE_INTERRUPT
    }

    vb::Variant catalogValue() const { return vb::Variant(catalog_); }
    vb::Variant schemaValue() const { return vb::Variant(u"dbo"_s); }

    bool catalogMatches(const QString& name) const {
        const QString n = name.trimmed();
        if (n.isEmpty() || n.compare(catalog_, Qt::CaseInsensitive) == 0 ||
            n.compare(u"main"_s, Qt::CaseInsensitive) == 0)
            return true;
        const QFileInfo a(n), b(file_);
        return a.exists() && a.canonicalFilePath() == b.canonicalFilePath();
    }

    void prepare(const char* sql, Stmt& st) const {
        const int rc = sqlite3_prepare_v2(db_, sql, -1, st.out(), nullptr);
        if (rc != SQLITE_OK) throw engineError(rc, true);
    }

    void run(const char* sql) {
        Armed armed(*this);
        Stmt st;
        prepare(sql, st);
        runToEnd(st);
    }

    void runToEnd(sqlite3_stmt* st) const {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) throw engineError(rc, false);
    }

    static bool isDataStatement(sqlite3_stmt* st) {
        if (sqlite3_stmt_readonly(st)) return false;
        const QString sql = utf8(sqlite3_sql(st));
        const QList<sqlite::Token> t = sqlite::lex(sql.left(64));
        if (t.isEmpty() || t[0].kind != sqlite::Token::Word) return false;
        const QStringView w = QStringView(sql).mid(t[0].start, t[0].end - t[0].start);
        for (QStringView k : {u"INSERT", u"UPDATE", u"DELETE", u"REPLACE", u"WITH"})
            if (w.compare(k, Qt::CaseInsensitive) == 0) return true;
        return false;
    }

    // Prepares and hands over each statement of a batch in turn (SQL Server accepts batches),
    // with the statement's own text. A statement with parameters is refused: the library never
    // binds any, so "?", ":x", "@x" or "#x" (how SQLite reads a Jet date literal #1/2/2024#) would
    // otherwise run silently with NULLs.
    template <typename F>
    void forEachStatement(const QString& text, F&& f) {
        const QByteArray bytes = text.toUtf8();
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        while (p < end) {
            Stmt st;
            const char* tail = nullptr;
            const int rc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), st.out(), &tail);
            if (rc != SQLITE_OK) throw engineError(rc, true);
            if (!st.get()) break;  // only blanks or comments left
            if (sqlite3_bind_parameter_count(st) > 0) {
                const QString name = utf8(sqlite3_bind_parameter_name(st, 1));
                throw makeError(vb::err::DB_E_ERRORSINCOMMAND,
                                u"Sintaxis incorrecta cerca de '"_s + (name.isEmpty() ? u"?"_s : name) +
                                    u"': la instrucción no admite parámetros ni literales de fecha #...#."_s,
                                u"42000"_s, SQLITE_ERROR);
            }
            f(st.get(), p, tail);
            p = tail;
        }
    }

    const TableInfo& tableInfo(const QString& table, bool refresh) {
        const QString key = table.toLower();
        auto it = tables_.find(key);
        if (it != tables_.end() && !refresh) return it.value();
        TableInfo info;
        Stmt st;
        prepare("SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid", st);
        const QByteArray t = table.toUtf8();
        sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString declared = utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            info.columns.append({utf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                 sqlite::mapDeclaredType(declared), sqlite3_column_int(st, 2), declared});
        }
        Stmt probe;
        const QByteArray rowidSql = (u"SELECT rowid FROM "_s + quoteName(table)).toUtf8();
        info.hasRowid = sqlite3_prepare_v2(db_, rowidSql.constData(), -1, probe.out(), nullptr) == SQLITE_OK;
        return tables_.insert(key, info).value();
    }

    // The keys of a table's rows: its rowid (under the name of the INTEGER PRIMARY KEY that
    // aliases it, if any), or the primary key columns of a WITHOUT ROWID table.
    QStringList keyFor(const TableInfo& info) const {
        QList<const TableInfo::Column*> pk;
        for (const TableInfo::Column& c : info.columns)
            if (c.pk > 0) pk.append(&c);
        std::sort(pk.begin(), pk.end(), [](auto* a, auto* b) { return a->pk < b->pk; });
        if (info.hasRowid) {
            // "INTEGER PRIMARY KEY" (exactly that type name) is the rowid itself.
            if (pk.size() == 1 && pk[0]->declared.trimmed().compare(u"INTEGER"_s, Qt::CaseInsensitive) == 0)
                return {pk[0]->name};
            for (const QString& name : {u"rowid"_s, u"_rowid_"_s, u"oid"_s})
                if (!info.column(name)) return {name};
            return {};
        }
        QStringList names;
        for (auto* c : pk) names.append(c->name);
        return names;
    }

    RowSet readRowSet(sqlite3_stmt* st, const QString& statementText, bool updatable);

    struct UpdateShape {
        QString table;
        QStringList keyColumns;
        QStringList columns;
        std::vector<vb::Variant::Type> originalTypes;
        std::vector<bool> dateOnly;  // per changed column: a DATE column (no time written at midnight)
        sqlite3_stmt* statement = nullptr;
    };

    static std::vector<vb::Variant::Type> originalTypes(const RowUpdate& row) {
        std::vector<vb::Variant::Type> types;
        types.reserve(static_cast<std::size_t>(row.originalValues.size()));
        for (const vb::Variant& v : row.originalValues) types.push_back(v.type());
        return types;
    }

    const UpdateShape& updateShape(const RowUpdate& row) {
        for (const UpdateShape& s : shapes_) {
            if (s.table != row.table || s.columns != row.columns || s.keyColumns != row.keyColumns ||
                s.originalTypes.size() != static_cast<std::size_t>(row.originalValues.size()))
                continue;
            bool same = true;
            for (std::size_t i = 0; same && i < s.originalTypes.size(); ++i)
                same = s.originalTypes[i] == row.originalValues[static_cast<qsizetype>(i)].type();
            if (same) return s;
        }

        const TableInfo& info = tableInfo(row.table, false);
        QString sql = u"UPDATE "_s + quoteName(row.table) + u" SET "_s;
        int p = 0;
        for (qsizetype i = 0; i < row.columns.size(); ++i) {
            if (i) sql += u", "_s;
            sql += quoteName(row.columns[i]) + u" = ?"_s + QString::number(++p);
        }
        sql += u" WHERE "_s;
        for (qsizetype i = 0; i < row.keyColumns.size(); ++i) {
            if (i) sql += u" AND "_s;
            const QString& k = row.keyColumns[i];
            // rowid, _rowid_ and oid are keywords, not names to quote.
            const bool rowid = !info.column(k) && (k == u"rowid"_s || k == u"_rowid_"_s || k == u"oid"_s);
            sql += (rowid ? k : quoteName(k)) + u" = ?"_s + QString::number(++p);
        }
        // Optimistic check: each changed column must still hold the value read (NULL-safe IS),
        // compared the way the value was read (dates by instant, money to four decimals).
        for (qsizetype i = 0; i < row.columns.size(); ++i) {
            const QString c = quoteName(row.columns[i]);
            const QString ph = u'?' + QString::number(++p);
            const TableInfo::Column* col = info.column(row.columns[i]);
            switch (row.originalValues.value(i).type()) {
            case vb::Variant::Type::Date: sql += u" AND julianday("_s + c + u") IS julianday("_s + ph + u')'; break;
            case vb::Variant::Type::Currency: sql += u" AND round("_s + c + u", 4) IS round("_s + ph + u", 4)"_s; break;
            case vb::Variant::Type::Boolean: sql += u" AND ("_s + c + u" <> 0) IS ("_s + ph + u" <> 0)"_s; break;
            case vb::Variant::Type::Text:
                // A BLOB was read as hex text: compare it as such.
                if (col && (col->type.type == adLongVarBinary || col->type.type == adVarBinary ||
                            col->type.type == adBinary || !col->type.known)) {
                    sql += u" AND (CASE WHEN typeof("_s + c + u")='blob' THEN hex("_s + c + u") ELSE "_s + c +
                           u" END) IS "_s + ph;
                    break;
                }
                [[fallthrough]];
            default: sql += u" AND "_s + c + u" IS "_s + ph;
            }
        }

        if (shapes_.size() >= 32) {
            shapes_.clear();
            clearCache();
        }
        UpdateShape shape;
        shape.table = row.table;
        shape.keyColumns = row.keyColumns;
        shape.columns = row.columns;
        shape.originalTypes = originalTypes(row);
        for (const QString& column : row.columns) {
            const TableInfo::Column* col = info.column(column);
            shape.dateOnly.push_back(col && col->type.type == adDBDate);
        }
        shape.statement = cachedStatement(sql);
        shapes_.push_back(std::move(shape));
        return shapes_.back();
    }

    // The statement of a text, prepared once; `dialect`: the text is in the SQL Server dialect.
    sqlite3_stmt* cachedStatement(const QString& sql, bool dialect = false) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it.value();
        if (cache_.size() >= 64) {
            shapes_.clear();
            clearCache();
        }
        const QByteArray bytes = (dialect ? sqlite::toSqliteDialect(sql) : sql).toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(db_, bytes.constData(), static_cast<int>(bytes.size()),
                                          SQLITE_PREPARE_PERSISTENT, &st, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            throw engineError(rc, true);
        }
        // One statement only: what follows it would never run.
        if (!st || QByteArrayView(tail, bytes.constData() + bytes.size() - tail).trimmed().size() > 0) {
            sqlite3_finalize(st);
            throw makeError(vb::err::DB_E_ERRORSINCOMMAND,
                            u"Una instrucción con parámetros debe ser una sola instrucción."_s, u"42000"_s,
                            SQLITE_MISUSE);
        }
        cache_.insert(sql, st);
        return st;
    }

    void clearCache() {
        for (sqlite3_stmt* st : std::as_const(cache_)) sqlite3_finalize(st);
        cache_.clear();
        dataStatements_.clear();
    }

    // True when only blanks or comments are left of a statement text.
    bool blank(const char* from, const char* end) const {
        if (!from || from >= end) return true;
        Stmt rest;
        return sqlite3_prepare_v2(db_, from, static_cast<int>(end - from), rest.out(), nullptr) == SQLITE_OK &&
               !rest.get();
    }

    // The rows of one statement, stepped as the cursor moves; each step is one provider call
    // under the command time-out, and values are read from the statement's current row.
    class Stream final : public RowStream {
    public:
        Stream(SqliteProvider& p, std::unique_ptr<Stmt> st, std::vector<ValueKind> kinds)
            : p_(&p), st_(std::move(st)), kinds_(std::move(kinds)) {
            p_->track(this);
        }
        ~Stream() override {
            cancel();
            if (!p_) return;
            p_->waitStreams();  // another stream's step may still run: the statement goes after it
            p_->untrack(this);
        }

        // Steps to the first row before the cursor asks, so its values can type the columns.
        bool stepAhead() {
            ahead_ = true;
            return step();
        }

        // The same step on a thread of its own, which then reads every row ahead of the cursor
        // into blocks it hands over as they fill: the engine's reading and the caller's work on
        // the rows overlap. Until it is waited for, the connection is that thread's: the
        // provider's other calls wait for it first (Armed), and no call of this thread reaches
        // the engine (the cursor reads the blocks). The deadline is armed here and disarmed once
        // it is waited for, so the thread only reads what this one set before it started.
        void stepAheadInBackground() {
            readAhead_ = std::make_shared<ReadAhead>();
            armed_.emplace(*p_);
            p_->installHandlers(true);
            sqlite3_stmt* st = *st_;
            step_ = std::async(std::launch::async,
                               [st, kinds = kinds_, ahead = readAhead_] { return readAll(st, kinds, *ahead); });
            p_->backgroundStarted();
        }

        // Executing: the first row not yet read.
        bool executing() const override {
            if (!readAhead_) return false;
            const std::lock_guard lock(readAhead_->mutex);
            return !readAhead_->first;
        }
        bool waitFor(std::chrono::milliseconds time) override {
            if (!readAhead_) return true;
            std::unique_lock lock(readAhead_->mutex);
            return readAhead_->ready.wait_for(lock, time, [this] { return readAhead_->first; });
        }
        // The read's end taken over by this thread: an error is kept for next() to throw.
        void wait() override {
            if (!step_.valid()) return;
            int rc = SQLITE_NOMEM;
            bool outOfMemory = false;
            try {
                rc = step_.get();
            } catch (...) {
                outOfMemory = true;  // the read ahead could not hold the rows
            }
            if (outOfMemory)
                failure_ =
                    makeError(vb::err::E_FAIL, u"No hay memoria suficiente para leer las filas de la consulta."_s,
                              u"HY001"_s, SQLITE_NOMEM);
            else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                failure_ = p_->engineError(rc, false);
            settled();
            st_.reset();  // read to its end
        }

        bool next() override {
            if (!p_)
                throw makeError(vb::err::ObjectClosed,
                                u"La conexión del conjunto de registros se cerró: no se pueden leer más filas."_s,
                                u"08003"_s, 0);
            if (readAhead_) return nextRead();
            if (ahead_) {
                ahead_ = false;
                return st_ != nullptr;
            }
            return step();
        }

        // Read ahead, the values come from the current block: the engine is not touched.
        vb::Variant value(int column) const override {
            if (readAhead_) return block_ ? block_->at(row_, column) : vb::Variant();
            if (p_) p_->waitStreams();
            const auto c = static_cast<std::size_t>(column);
            return sqlite::readValue(*st_, column, kinds_[c], &texts_[c]);
        }

        void appendRow(Cells& into, int columns) const override {
            if (readAhead_) {
                if (block_ && columns == block_->columnCount()) return into.appendRowOf(*block_, row_);
                return RowStream::appendRow(into, columns);
            }
            if (p_) p_->waitStreams();
            for (int c = 0; c < columns; ++c) sqlite::appendValue(into, *st_, c, kinds_[static_cast<std::size_t>(c)]);
        }

        void abandon() override {
            cancel();
            st_.reset();
            p_ = nullptr;
        }

    private:
        // The rows read ahead and not yet taken by the cursor.
        struct ReadAhead {
            std::mutex mutex;
            std::condition_variable ready;
            std::deque<Cells> blocks;  // never an empty one
            bool first = false;        // a block or the end handed over: the first row is known
            bool done = false;
        };
        // The first block small, so the first rows come at once; the rest the size of a store's
        // first chunk.
        static constexpr std::size_t kFirstBlock = 64;
        static constexpr std::size_t kBlock = 4096;

        // On the engine's thread: every row into blocks; the last step's code.
        static int readAll(sqlite3_stmt* st, const std::vector<ValueKind>& kinds, ReadAhead& ahead) {
            const int columns = static_cast<int>(kinds.size());
            Cells block(columns);
            std::size_t size = kFirstBlock;
            const auto handOver = [&](bool end, bool withBlock = true) {
                const std::lock_guard lock(ahead.mutex);
                if (withBlock && !block.empty()) ahead.blocks.push_back(std::exchange(block, Cells(columns)));
                ahead.first = true;
                ahead.done = end;
                ahead.ready.notify_all();
            };
            int rc = sqlite3_step(st);
            try {
                for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
                    for (int c = 0; c < columns; ++c)
                        sqlite::appendValue(block, st, c, kinds[static_cast<std::size_t>(c)]);
                    if (block.rowCount() >= size) {
                        handOver(false);
                        size = kBlock;
                    }
                }
                handOver(true);
            } catch (...) {
                // Out of memory: the rows handed over stay readable, and the end says the read
                // failed (wait() takes the exception).
                handOver(true, false);
                throw;
            }
            return rc;
        }

        // The next row of the blocks, waiting for the engine's thread when it has none yet; at
        // the end, the thread's last word (an error is raised here, after the rows before it).
        bool nextRead() {
            if (block_ && row_ + 1 < block_->rowCount()) {
                ++row_;
                return true;
            }
            block_.reset();
            {
                std::unique_lock lock(readAhead_->mutex);
                readAhead_->ready.wait(lock, [this] { return !readAhead_->blocks.empty() || readAhead_->done; });
                if (!readAhead_->blocks.empty()) {
                    block_.emplace(std::move(readAhead_->blocks.front()));
                    readAhead_->blocks.pop_front();
                    row_ = 0;
                    return true;
                }
            }
            wait();
            if (failure_) throw *std::exchange(failure_, std::nullopt);
            return false;
        }

        // A step still running in the background is stopped (the progress handler interrupts it)
        // and waited for; what it found does not matter any more.
        void cancel() {
            if (!step_.valid()) return;
            p_->cancelled_ = true;
            step_.wait();
            p_->cancelled_ = false;
            wait();
            failure_.reset();
        }
        void settled() {
            p_->backgroundEnded();
            armed_.reset();
            p_->installHandlers(false);
        }

        bool step() {
            if (!st_) return false;
            Armed armed(*p_);
            const int rc = sqlite3_step(*st_);
            if (rc == SQLITE_ROW) return true;
            if (rc != SQLITE_DONE) throw p_->engineError(rc, false);
            st_.reset();  // the end: the statement goes now, not when the recordset closes
            return false;
        }

        SqliteProvider* p_;
        std::unique_ptr<Stmt> st_;
        std::vector<ValueKind> kinds_;
        mutable std::vector<QString> texts_ = std::vector<QString>(kinds_.size());  // memory texts are read into
        bool ahead_ = false;
        std::future<int> step_;  // the read ahead, while it runs
        std::shared_ptr<ReadAhead> readAhead_;
        std::optional<Cells> block_;  // read ahead: the block of the current row
        std::size_t row_ = 0;
        std::optional<Armed> armed_;            // its deadline
        std::optional<ProviderError> failure_;  // how it failed, for next()
    };

    using Call = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct Calls {
        Call scalar = nullptr;  // or, for an aggregate:
        Call step = nullptr;
        void (*final)(sqlite3_context*) = nullptr;
    };

    // `held` belongs to the engine from here on: it frees it through `destroy`, also on failure.
    bool defineFunction(const QString& name, int arguments, void* held, Calls calls, void (*destroy)(void*)) {
        waitStreams();
        const QByteArray n = name.toUtf8();
        if (!functions_.contains(name.toLower())) {
            // A build of SQLite without the function list cannot tell: no such functions there.
            Stmt st;
            if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_function_list WHERE name = ?1 COLLATE NOCASE", -1,
                                   st.out(), nullptr) != SQLITE_OK) {
                destroy(held);
                return false;
            }
            sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) {
                destroy(held);
                throw makeError(vb::err::InvalidProcedureCall,
                                u"«"_s + name + u"» ya es una función de la base de datos."_s, u"42000"_s, 0);
            }
        }
        const int rc = sqlite3_create_function_v2(db_, n.constData(), arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY, held,
                                                  calls.scalar, calls.step, calls.final, destroy);
        if (rc != SQLITE_OK) throw engineError(rc, false);
        functions_.insert(name.toLower(), arguments);
        return true;
    }

    void dropFunction(const QString& name) {
        waitStreams();
        const auto it = functions_.constFind(name.toLower());
        if (it == functions_.cend()) return;
        const int rc = sqlite3_create_function_v2(db_, name.toUtf8().constData(), *it, SQLITE_UTF8, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw engineError(rc, false);
        functions_.erase(it);
    }

    struct HeldTextMap {
        std::shared_ptr<const TextMap> texts;
        std::size_t hint;  // where the last lookup ended: a pass in key order finds the next row there
    };

    // name(key, value): the new text when key is a whole number the map holds and value is still
    // its old text, byte for byte; NULL for a key it does not hold. A key it holds whose value
    // changed is an error: the statement stops (an UPDATE with triggers may evaluate its SET after
    // a trigger changed the row, where a NULL would be written). name(key, value, 1), for such a
    // SET, takes a key it does not hold for an error too (a trigger moved the row's key).
    static void inTextMap(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
        if (argc != 2 && argc != 3) return sqlite3_result_error(ctx, "se esperaban 2 o 3 argumentos", -1);
        const bool strict = argc == 3 && sqlite3_value_int(argv[2]) != 0;
        const auto moved = [ctx] {
            sqlite3_result_error(ctx, "Una fila ya no tiene la clave leída: otro la cambió.", -1);
        };
        int64_t key = 0;
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
            key = sqlite3_value_int64(argv[0]);
        } else if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
            // As = compares them: a whole REAL equals the INTEGER of its value.
            const double d = sqlite3_value_double(argv[0]);
            if (!(std::fabs(d) < 9.2e18) || d != std::trunc(d)) return strict ? moved() : sqlite3_result_null(ctx);
            key = static_cast<int64_t>(d);
        } else {
            return strict ? moved() : sqlite3_result_null(ctx);
        }
        auto& held = *static_cast<HeldTextMap*>(sqlite3_user_data(ctx));
        const std::optional<TextMap::Texts> texts = held.texts->find(key, held.hint);
        if (!texts) return strict ? moved() : sqlite3_result_null(ctx);
        // Its kind first: reading a value as text converts it.
        const bool text = sqlite3_value_type(argv[1]) == SQLITE_TEXT;
        const auto* value = text ? reinterpret_cast<const char*>(sqlite3_value_text(argv[1])) : nullptr;
        const std::string_view current(value ? value : "",
                                       text ? static_cast<std::size_t>(sqlite3_value_bytes(argv[1])) : 0);
        if (!text || current != texts->from) {
            const std::string message =
                "La fila de clave " + std::to_string(key) + " ya no tiene el valor leído: otro la cambió.";
            return sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
        }
        sqlite3_result_text(ctx, texts->to.data(), static_cast<int>(texts->to.size()), SQLITE_STATIC);
    }

    // x as trim(x) gives it, without a call of its own per row.
    static std::string_view trimmed(sqlite3_value* x) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(x));
        std::string_view v(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(x)));
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        return v;
    }

    static const TextSet& setOf(sqlite3_context* ctx) {
        return **static_cast<const std::shared_ptr<const TextSet>*>(sqlite3_user_data(ctx));
    }

    static void inTextSet(sqlite3_context* ctx, int, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
        sqlite3_result_int(ctx, setOf(ctx).contains(trimmed(argv[0])) ? 1 : 0);
    }

    // The aggregate's state, in the engine's own memory for it (zeroed at the first row): the rows'
    // texts gathered a batch at a time, so the set looks them up together.
    struct CountBatch {
        static constexpr std::size_t kTexts = 64;
        static constexpr std::size_t kBytes = 2048;
        int64_t members;
        uint32_t texts;
        uint32_t used;
        uint32_t starts[kTexts];
        uint32_t lengths[kTexts];
        char bytes[kBytes];

        void flush(const TextSet& set) {
            std::string_view views[kTexts];
            for (uint32_t i = 0; i < texts; ++i) views[i] = std::string_view(bytes + starts[i], lengths[i]);
            members += static_cast<int64_t>(set.countMembers(std::span(views, texts)));
            texts = 0;
            used = 0;
        }
    };

    static void countInTextSet(sqlite3_context* ctx, int, sqlite3_value** argv) {
        auto* batch = static_cast<CountBatch*>(sqlite3_aggregate_context(ctx, sizeof(CountBatch)));
        if (!batch) return sqlite3_result_error_nomem(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
        const std::string_view v = trimmed(argv[0]);
        const TextSet& set = setOf(ctx);
        if (v.size() > CountBatch::kBytes) {
            batch->members += set.contains(v) ? 1 : 0;
            return;
        }
        if (batch->texts == CountBatch::kTexts || v.size() > CountBatch::kBytes - batch->used) batch->flush(set);
        batch->starts[batch->texts] = batch->used;
        batch->lengths[batch->texts] = static_cast<uint32_t>(v.size());
        std::memcpy(batch->bytes + batch->used, v.data(), v.size());
        batch->used += static_cast<uint32_t>(v.size());
        ++batch->texts;
    }

    static void countedInTextSet(sqlite3_context* ctx) {
        auto* batch = static_cast<CountBatch*>(sqlite3_aggregate_context(ctx, 0));
        if (!batch) return sqlite3_result_int64(ctx, 0);  // no rows
        batch->flush(setOf(ctx));
        sqlite3_result_int64(ctx, batch->members);
    }

    sqlite3* db_;
    QString file_;
    QString user_;
    QString server_;
    QString catalog_;
    int timeout_ = 30;
    bool armed_ = false;
    bool timedOut_ = false;
    bool deadlineSet_ = false;
    std::atomic<bool> cancelled_{false};  // a stream closing stops its step in the background
    Clock::time_point deadline_;
    Clock::time_point lockSince_;                      // first try of the current wait for a lock
    Clock::duration lockWait_{Clock::duration(-1)};    // how long it lasted; negative: no wait in this call
    QHash<QString, sqlite3_stmt*> cache_;              // prepared statements by the text asked for
    QHash<const sqlite3_stmt*, bool> dataStatements_;  // of cache_: INSERT, UPDATE, DELETE...
    std::vector<UpdateShape> shapes_;                  // the UPDATE of each shape of change, into cache_
    QHash<QString, TableInfo> tables_;                 // by lower-case table name
    QHash<QString, int> functions_;                    // the sets and maps defined: lower-case name, arguments
};

RowSet SqliteProvider::readRowSet(sqlite3_stmt* st, const QString& statementText, bool updatable) {
    RowSet rs;
    const int n = sqlite3_column_count(st);
    std::vector<ValueKind> kinds(n);
    std::vector<bool> infer(n);
    QString table, reason;
    for (int i = 0; i < n; ++i) {
        bool untyped = false;
        ColumnInfo c = describeColumn(st, i, &kinds[i], &untyped);
        infer[i] = untyped;
        if (updatable && reason.isEmpty()) {
            if (c.baseTable.isEmpty())
                reason = u"la columna '"_s + c.name + u"' es una expresión"_s;
            else if (table.isEmpty())
                table = c.baseTable;
            else if (table.compare(c.baseTable, Qt::CaseInsensitive) != 0)
                reason = u"la consulta combina varias tablas ("_s + table + u", "_s + c.baseTable + u')';
        }
        rs.columns.append(c);
    }

    // An updatable recordset reads its rows through the same statement with the row key in front:
    // "SELECT rowid AS k, <columns> FROM ...", so every row can be found again by Update.
    Stmt augmented;
    sqlite3_stmt* source = st;
    int skip = 0;
    if (updatable) {
        sqlite::SelectShape shape;
        if (reason.isEmpty()) {
            shape = sqlite::analyzeSelect(statementText);
            if (!shape.simple) reason = shape.reason;
        }
        if (reason.isEmpty()) {
            const TableInfo& info = tableInfo(table, true);
            const QStringList keys = keyFor(info);
            if (keys.isEmpty()) {
                reason = u"la tabla '"_s + table + u"' no tiene una clave que identifique sus filas"_s;
            } else {
                QStringList exprs;
                for (qsizetype i = 0; i < keys.size(); ++i)
                    exprs << (info.column(keys[i]) ? quoteName(keys[i]) : keys[i]) + u" AS "_s +
                                 quoteName(u"__rubro_key"_s + QString::number(i));
                const QByteArray text = (statementText.left(shape.insertAt) + u' ' + exprs.join(u", "_s) + u',' +
                                         statementText.mid(shape.insertAt))
                                            .toUtf8();
                bool ok = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), augmented.out(),
                                             nullptr) == SQLITE_OK &&
                          augmented.get() && sqlite3_column_count(augmented) == n + keys.size();
                for (qsizetype i = 0; ok && i < keys.size(); ++i)
                    ok = table.compare(utf8(sqlite3_column_table_name(augmented, static_cast<int>(i))),
                                       Qt::CaseInsensitive) == 0;
                if (ok) {
                    source = augmented;
                    skip = static_cast<int>(keys.size());
                    rs.updatableTable = table;
                    rs.keyColumns = keys;
                } else {
                    reason = u"no se pueden identificar las filas de la tabla '"_s + table +
                             u"' (la consulta lee una vista o una subconsulta)"_s;
                }
            }
        }
        rs.notUpdatableReason = reason;
    }

    rs.cells.reset(n);
    rs.keys.reset(skip);
    int rc;
    while ((rc = sqlite3_step(source)) == SQLITE_ROW) {
        for (int k = 0; k < skip; ++k) sqlite::appendValue(rs.keys, source, k, ValueKind::Plain);
        for (int c = 0; c < n; ++c) sqlite::appendValue(rs.cells, source, c + skip, kinds[c]);
    }
    if (rc != SQLITE_DONE) throw engineError(rc, false);

    inferTypes(rs.columns, rs.cells, infer);
    return rs;
}

}  // namespace

std::unique_ptr<Provider> openSqliteProvider(const QString& file, const ConnectionText& text, int timeoutSeconds,
                                             const EmbeddedSetup& setup) {
    const QString name = file.trimmed();
    if (name.isEmpty())
        throw connectError(
            u"No se indicó el archivo de la base de datos SQLite (Database=... en la cadena de conexión)."_s,
            SQLITE_CANTOPEN);
    sqlite3* db = nullptr;
    // Never SQLITE_OPEN_CREATE: a mistyped name must fail, not leave an empty database behind.
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? utf8(sqlite3_errmsg(db)) : utf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw connectError(u"No se puede abrir la base de datos '"_s + name +
                               u"': el archivo no existe o no se puede abrir ("_s + message + u")."_s,
                           rc);
    }
    sqlite3_extended_result_codes(db, 1);
    auto provider = std::make_unique<SqliteProvider>(db, name, text);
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
    registerFunctions(db);
    sqlite::registerTextFunctions(db);
    if (setup) setup(db);
    return provider;
}

}  // namespace ado
