#pragma once
// The embedded provider's class, shared by the files that hold its parts (internal to src/ado/sqlite/):
//   provider.cpp           opening the file, statements, transactions, the statement cache, errors
//   timeout.cpp            the command time-out and the wait for another process's lock
//   stream.cpp             rows read as the cursor moves, in the background when asked
//   rowsets.cpp            rows read whole, with the keys an updatable recordset writes back by
//   updates.cpp            a row written back (optimistic locking)
//   schema.cpp             the schema rowsets
//   dialect_functions.cpp  LEN, CHARINDEX and GETDATE with the SQL Server meaning
//   caller_functions.cpp   the sets and maps of texts a caller defines as functions
//
// Decisions kept on purpose:
//  - The file is opened without SQLITE_OPEN_CREATE: a missing file is a connection failure (08001).
//  - Statements are rewritten by dialect.h (TOP, ISNULL, dbo., ...); LEN, CHARINDEX and GETDATE
//    are registered functions; upper, lower and LIKE fold case beyond ASCII when the file's schema
//    does not use them, and the built-in NOCASE stays SQLite's own (text.h).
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
#include "ado/sqlite/types.h"
#include "vb/error.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <vector>

namespace ado::sqlite {

using Clock = std::chrono::steady_clock;

inline const QString kSource = QStringLiteral("Rubro SQLite");

inline QString quoteName(const QString& name) {
    QString n = name;
    return QLatin1Char('"') + n.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

inline QString utf8(const char* p) { return p ? QString::fromUtf8(p) : QString(); }

inline ProviderError makeError(int32_t number, const QString& description, const QString& state, int32_t native) {
    return ProviderError{{Error{number, description, state, native, kSource}}};
}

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

// LEN, CHARINDEX and GETDATE with the SQL Server meaning (dialect_functions.cpp).
void registerDialectFunctions(sqlite3* db);

// A result column as the statement describes it; its kind says how its values are read.
ColumnInfo describeColumn(sqlite3_stmt* st, int i, ValueKind* kind, bool* infer);
// Columns without a declared type (expressions) take their type from their values.
void inferTypes(QList<ColumnInfo>& columns, const Cells& cells, const std::vector<bool>& infer);

// Per-table facts the key choice and the UPDATE need.
struct TableInfo {
    struct Column {
        QString name;
        DeclaredType type;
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

class SqliteProvider final : public Provider {
public:
    SqliteProvider(sqlite3* db, const QString& file, const ConnectionText& text);
    ~SqliteProvider() override;

    QString connectionString() const override;
    QString dbmsName() const override { return QStringLiteral("SQLite"); }
    QString defaultDatabase() const override { return catalog_; }
    void setDefaultDatabase(const QString& name) override;
    void setCommandTimeout(int seconds) override;

    int64_t execute(const QString& sql) override;
    int64_t execute(const QString& sql, const QList<Parameter>& params) override;
    RowSet query(const QString& sql, bool updatable) override;

    // A single statement that returns rows streams: its rows are stepped a block at a time as the
    // cursor moves. Anything else (a batch, a command) is read whole, as query reads it.
    StreamedRows stream(const QString& sql) override { return streamRows(sql, false); }
    // Only a statement whose columns are all typed by their declarations: an expression's type
    // comes from the first row, which the caller would not have yet.
    StreamedRows streamInBackground(const QString& sql) override { return streamRows(sql, true); }

    int64_t update(const RowUpdate& row) override;

    void beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;

    RowSet schemaTables() override;
    RowSet schemaColumns(const QString& catalog, const QString&, const QString& table, const QString& column) override;

    bool defineTextSet(const QString& name, std::shared_ptr<const TextSet> texts) override;
    bool defineTextMap(const QString& name, std::shared_ptr<const TextMap> texts) override;
    void dropTextSet(const QString& name) override;
    void dropTextMap(const QString& name) override;

    // The engine's failure as the classic result code, SQLSTATE and a description.
    ProviderError engineError(int rc, bool preparing) const;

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

    class Stream;

    struct UpdateShape {
        QString table;
        QStringList keyColumns;
        QStringList columns;
        std::vector<vb::Variant::Type> originalTypes;
        std::vector<bool> dateOnly;  // per changed column: a DATE column (no time written at midnight)
        sqlite3_stmt* statement = nullptr;
    };

    using Call = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct Calls {
        Call scalar = nullptr;  // or, for an aggregate:
        Call step = nullptr;
        void (*final)(sqlite3_context*) = nullptr;
    };

    StreamedRows streamRows(const QString& sql, bool background);

    // timeout.cpp
    static int onBusy(void* self, int tries);
    static int onProgress(void* self);
    static QString seconds(Clock::duration d);
    Clock::time_point deadline(Clock::time_point now);
    void installHandlers(bool background);

    vb::Variant catalogValue() const { return vb::Variant(catalog_); }
    vb::Variant schemaValue() const { return vb::Variant(QStringLiteral("dbo")); }
    bool catalogMatches(const QString& name) const;

    void prepare(const char* sql, Stmt& st) const;
    void run(const char* sql);
    void runToEnd(sqlite3_stmt* st) const;
    static bool isDataStatement(sqlite3_stmt* st);
    // Prepares and hands over each statement of a batch in turn (SQL Server accepts batches),
    // with the statement's own text. A statement with parameters is refused: the library never
    // binds any, so "?", ":x", "@x" or "#x" (how SQLite reads a Jet date literal #1/2/2024#) would
    // otherwise run silently with NULLs.
    template <typename F>
    void forEachStatement(const QString& text, F&& f);

    const TableInfo& tableInfo(const QString& table, bool refresh);
    QStringList keyFor(const TableInfo& info) const;
    RowSet readRowSet(sqlite3_stmt* st, const QString& statementText, bool updatable);

    static std::vector<vb::Variant::Type> originalTypes(const RowUpdate& row);
    const UpdateShape& updateShape(const RowUpdate& row);

    sqlite3_stmt* cachedStatement(const QString& sql, bool dialect = false);
    void clearCache();
    bool blank(const char* from, const char* end) const;

    bool defineFunction(const QString& name, int arguments, void* held, Calls calls, void (*destroy)(void*));
    void dropFunction(const QString& name);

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

template <typename F>
void SqliteProvider::forEachStatement(const QString& text, F&& f) {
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
                            QStringLiteral("Sintaxis incorrecta cerca de '") +
                                (name.isEmpty() ? QStringLiteral("?") : name) +
                                QStringLiteral("': la instrucción no admite parámetros ni literales de fecha #...#."),
                            QStringLiteral("42000"), SQLITE_ERROR);
        }
        f(st.get(), p, tail);
        p = tail;
    }
}

}  // namespace ado::sqlite
