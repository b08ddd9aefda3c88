#pragma once
#include "ado/cells.h"
#include "ado/connection_text.h"
#include "ado/error_list.h"
#include "ado/parameter.h"
#include "ado/text_map.h"
#include "ado/text_set.h"
#include "ado/types.h"
#include "vb/variant.h"

#include <QList>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

// The boundary between the object model (Connection, Recordset) and the engines
// behind it. Nothing above src/ado/ sees this header's types.
namespace ado {

struct ColumnInfo {
    QString name;
    DataType type = adVarWChar;
    int32_t definedSize = 0;
    QString baseTable;  // empty for an expression
    QString baseColumn;
    // What a provider keeps of the driver's description, to write the column back.
    int16_t sqlType = 0;  // the ODBC SQL type; 0 when not known
    int64_t columnSize = 0;
    int16_t decimalDigits = 0;
    bool isLong = false;    // read in pieces; never compared in a WHERE nor part of a key
    bool readOnly = false;  // cannot be written back: an expression, or a base name nobody reported
};

// Every row a query returned, held client-side.
struct RowSet {
    QList<ColumnInfo> columns;
    Cells cells;  // rowCount() rows of columns.size() cells
    // Update support: the base table, the key columns and one key tuple per row.
    QString updatableTable;      // empty when the rows cannot be written back
    QString notUpdatableReason;  // why, in Spanish, for the error Update raises
    QStringList keyColumns;
    QList<ColumnInfo> keyInfo;  // the key columns' descriptions, when the provider keeps them
    Cells keys;                 // one row of keyColumns.size() cells per row

    std::size_t rowCount() const { return cells.rowCount(); }
    // The columns, and an empty store of as many cells a row.
    void setColumns(QList<ColumnInfo> list) {
        columns = std::move(list);
        cells.reset(static_cast<int>(columns.size()));
    }
};

// One row written back: keyed by the row's key plus the original values of the changed fields.
struct RowUpdate {
    QString table;
    QStringList keyColumns;
    QList<vb::Variant> keyValues;
    QStringList columns;
    QList<vb::Variant> newValues;
    QList<vb::Variant> originalValues;
    QList<ColumnInfo> columnInfo;  // of columns, in the same order
    QList<ColumnInfo> keyInfo;     // of keyColumns, when the rows kept them
};

// What a provider throws: every diagnostic record of the failure, first one first.
struct ProviderError {
    QList<Error> records;
};

// Rows read as a forward-only, read-only cursor moves, one at a time: the values of the row
// it stands on are read from the engine's own buffers, so memory does not grow with the rows.
class RowStream {
public:
    virtual ~RowStream() = default;
    // Moves to the next row (the first one, on the first call); false at the end.
    virtual bool next() = 0;
    // A value of the current row.
    virtual vb::Variant value(int column) const = 0;
    // The current row's values appended to a compact store; a provider that can skips building
    // a value per cell.
    virtual void appendRow(Cells& into, int columns) const {
        for (int c = 0; c < columns; ++c) into.push_back(value(c));
    }
    // The provider closes: let go of everything of the engine; next() then fails.
    virtual void abandon() = 0;
    // A stream whose first step runs on a thread of its own (Provider::streamInBackground):
    // whether that step still runs, and waiting for it up to a time (true once it ended). Every
    // other call, on the stream or on its provider, waits for it first.
    virtual bool executing() const { return false; }
    virtual bool waitFor(std::chrono::milliseconds) { return true; }
    virtual void wait() {}
};

struct StreamedRows {
    QList<ColumnInfo> columns;  // empty: the command returned no rows
    std::unique_ptr<RowStream> rows;
};

class Provider {
public:
    virtual ~Provider();
    // The connection text as the connection reports it after opening; never holds a password.
    virtual QString connectionString() const = 0;
    // The engine, as ODBC's SQL_DBMS_NAME names it ("Microsoft SQL Server", "Oracle", "SQLite").
    virtual QString dbmsName() const = 0;
    virtual QString defaultDatabase() const = 0;
    virtual void setDefaultDatabase(const QString& name) = 0;
    virtual void setCommandTimeout(int seconds) = 0;  // 0 = no limit
    virtual int64_t execute(const QString& sql) = 0;  // rows affected, -1 when not known
    // One statement with "?" markers, run with `params` bound in order (never spliced into the
    // text); rows affected as execute() counts them. A text run again is not prepared again. A
    // binary parameter's value is Null or hexadecimal text (Connection checks it).
    virtual int64_t execute(const QString& sql, const QList<Parameter>& params) = 0;
    virtual RowSet query(const QString& sql, bool updatable) = 0;
    // The rows of a query as a forward-only, read-only cursor reads them. This default reads
    // them all at once and hands them over one by one.
    virtual StreamedRows stream(const QString& sql);
    // The same, but the step to the first row (for an ORDER BY, the whole sort) may run on a
    // thread of its own while the caller goes on; this default steps it at once.
    virtual StreamedRows streamInBackground(const QString& sql) { return stream(sql); }
    virtual int64_t update(const RowUpdate& row) = 0;  // rows changed
    virtual void beginTrans() = 0;
    virtual void commitTrans() = 0;
    virtual void rollbackTrans() = 0;
    // Rowsets with the classic columns TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE
    // (and COLUMN_NAME, ORDINAL_POSITION, DATA_TYPE, ... for columns). Empty restriction = any.
    virtual RowSet schemaTables() = 0;
    virtual RowSet schemaColumns(const QString& catalog, const QString& schema, const QString& table,
                                 const QString& column) = 0;
    // Membership tests against many texts at once: until dropTextSet, statements call `name(x)`,
    // 1 when x, its leading and trailing spaces left out, is one of the texts, 0 when not, NULL
    // for NULL; and the aggregate `name_count(x)`, how many rows' x are members (looked up a batch
    // at a time: the fastest way to count a large table's). false: this engine has no such sets and
    // nothing changed.
    virtual bool defineTextSet(const QString& name, std::shared_ptr<const TextSet> texts);
    virtual void dropTextSet(const QString& name);
    // Replacements looked up by a row's whole-number key: until dropTextMap, statements call
    // `name(key, x)`, the key's new text when x is still its old text (exact bytes), NULL for a
    // key not held (`name(key, x, 1)`: an error), an error for a key held whose x is not its old
    // text. false: this engine has no such maps and nothing changed.
    virtual bool defineTextMap(const QString& name, std::shared_ptr<const TextMap> texts);
    virtual void dropTextMap(const QString& name);

    // Streams still open on this provider: a provider that closes abandons them first (its
    // destructor calls abandonStreams), so none reads through a closed engine.
    void track(RowStream* s) { streams_.push_back(s); }
    void untrack(RowStream* s) { std::erase(streams_, s); }

protected:
    void abandonStreams();
    // Waits for any stream's step still running in the background: the engine is then this
    // thread's alone. Cheap when none runs, so it can guard every read of a value.
    void waitStreams() {
        if (background_ == 0) return;
        for (RowStream* s : streams_) s->wait();
    }
    // A stream counts its step in the background from its start until it is waited for.
    void backgroundStarted() { ++background_; }
    void backgroundEnded() { --background_; }

private:
    std::vector<RowStream*> streams_;
    int background_ = 0;
};

// The classic layouts of the tables (20) and columns (4) schema rowsets, shared by the engines.
// Each rowset is marked not updatable.
RowSet schemaTablesLayout();
RowSet schemaColumnsLayout();

// Which engine serves a provider name. Configuration, so tests can route a provider
// to a local database.
enum class Family { SqlServer, Oracle };
struct Route {
    bool embedded = false;  // SQL Server only: the SQLite file named by Database serves it
    QString odbcDriver;     // the ODBC driver name otherwise
};
void setRoute(Family family, const Route& route);
Route route(Family family);

// A factory installed for a family serves its connection texts in place of the configured engine
// (the tests serve Oracle from an SQLite file this way). Installing an empty one removes it; the
// factory installed before is returned, so a caller can put it back.
using ProviderFactory = std::function<std::unique_ptr<Provider>(const ConnectionText& text, int timeoutSeconds)>;
ProviderFactory setProviderFactory(Family family, ProviderFactory factory);

// Opens the engine a connection text names; throws ProviderError.
// The login waits at most loginTimeoutSeconds (0 = as long as the driver waits).
std::unique_ptr<Provider> openProvider(const QString& connectionText, int timeoutSeconds, int loginTimeoutSeconds = 15);

// Runs on each embedded connection once the library's own SQL functions are registered, to add
// more (sqlite3_create_function and the like).
using EmbeddedSetup = std::function<void(sqlite3* db)>;

// The two engines.
std::unique_ptr<Provider> openSqliteProvider(const QString& file, const ConnectionText& text, int timeoutSeconds,
                                             const EmbeddedSetup& setup = {});
std::unique_ptr<Provider> openOdbcProvider(const ConnectionText& text, Family family, int timeoutSeconds,
                                           int loginTimeoutSeconds = 15);

}  // namespace ado
