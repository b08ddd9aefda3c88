/*
 * Implements the recordset and its field handles over a provider. Open either reads every row
 * client-side through Provider::query, or, for a server-side cursor that is forward-only and
 * read-only, keeps a RowStream that reads one row at a time as the cursor moves. position_ and
 * rowCount_ drive Bof, Eof and the current row; with a stream, rowCount_ counts only the rows read
 * up to the current one. Field writes wait in pending_ and changed_, and every move first flushes
 * them through Update, which sends the row's key and original values and expects exactly one row
 * changed. A stream opened in the background leaves its first row until settle() runs in the first
 * call that needs one.
 */
#include "ado/recordset.h"

#include "ado/provider.h"
#include "vb/error.h"

#include <QVarLengthArray>
#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace ado {

namespace {

constexpr int32_t kBadArguments = 3001;
constexpr int32_t kNotUpdatable = 3251;
constexpr int32_t kOperationNotAllowedWhenOpen = 3705;
constexpr int32_t kNoConnection = 3709;
// What a forward-only cursor answers to a move back, and to a restart after it moved.
constexpr int32_t DB_E_CANTSCROLLBACKWARDS = static_cast<int32_t>(0x80040E24u);
// The unsigned literals exceed INT32_MAX, so the cast keeps their bit pattern as a negative
// int32_t.
constexpr int32_t DB_E_CANNOTRESTART = static_cast<int32_t>(0x80040E18u);

}  // namespace

// ---- Field ---------------------------------------------------------------------------------------

QString Field::Name() const {
    // Only an open recordset is needed, not a current row, so names can be read at BOF, at EOF and
    // on an empty result.
    rs_->requireOpen();
    return rs_->rows_->columns[index_].name;
}

vb::Variant Field::Value() const {
    // requireCurrent also checks that the recordset is open and takes a background stream's first
    // row; a pending change shadows the stored cell until Update writes it or a flush drops it.
    rs_->requireCurrent();
    if (rs_->changed_[index_]) return rs_->pending_[index_];
    return rs_->cellValue(index_);
}

void Field::setValue(const vb::Variant& v) {
    rs_->requireOpen();
    rs_->requireCurrent();
    if (rs_->lockType_ == adLockReadOnly)
        vb::raise(kNotUpdatable,
                  u"El conjunto de registros es de solo lectura (LockType = adLockReadOnly); no admite cambios."_s);
    // Empty written to a field is Null, as the classic object model stores it.
    rs_->pending_[index_] = v.isEmpty() ? vb::Variant::null() : v;
    // The field is marked even when the new value equals the stored one, so Update still writes
    // it.
    rs_->changed_[index_] = true;
}

vb::Variant Field::OriginalValue() const {
    rs_->requireOpen();
    rs_->requireCurrent();
    // The cell holds the value as read or as the last successful Update wrote it, which is what
    // Update compares against.
    return rs_->cellValue(index_);
}

int32_t Field::DefinedSize() const {
    rs_->requireOpen();
    return rs_->rows_->columns[index_].definedSize;
}

int32_t Field::Type() const {
    rs_->requireOpen();
    return rs_->rows_->columns[index_].type;
}

// ---- Recordset -----------------------------------------------------------------------------------

Recordset::Recordset() = default;
// Defined here, where RowSet, RowStream and RowUpdate are complete, because the unique_ptr members
// need their full types to be destroyed.
Recordset::~Recordset() = default;

void Recordset::Open(const QString& source, const ActiveConnection& connection, int32_t cursorType, int32_t lockType,
                     int32_t options) {
    // rows_ is what marks the recordset open, so it must be closed before it can be opened again.
    if (rows_) vb::raise(kOperationNotAllowedWhenOpen, u"No se permite esta operación si el objeto está abierto."_s);
    ConnectionPtr cnn;
    if (const auto* ptr = std::get_if<ConnectionPtr>(&connection)) {
        cnn = *ptr;
        // An empty ConnectionPtr is refused the same way as a closed one.
        if (!cnn || cnn->State() != adStateOpen)
            vb::raise(kNoConnection,
                      u"No se puede usar la conexión para esta operación: está cerrada o no es válida."_s);
    } else if (const auto* text = std::get_if<QString>(&connection)) {
        // A connection text opens a connection of the recordset's own, closed with it.
        cnn = std::make_shared<Connection>();
        cnn->Open(*text);
    } else if (connection_ && connection_->State() == adStateOpen) {
        cnn = connection_;
    } else {
        vb::raise(
            kBadArguments,
            u"El conjunto de registros no tiene conexión: indique una conexión abierta o una cadena de conexión."_s);
    }
    // Unspecified values keep what setCursorType or setLockType set before Open.
    if (cursorType != adOpenUnspecified) cursorType_ = cursorType;
    if (lockType != adLockUnspecified) lockType_ = lockType;
    // A location never set (0) takes the connection's, and keeps it for later opens.
    if (cursorLocation_ != adUseServer && cursorLocation_ != adUseClient) cursorLocation_ = cnn->CursorLocation();
    // The async flag is removed so that what remains can be compared with adCmdTable on its own:
    // adCmdTable | adAsyncExecute still builds the SELECT.
    const bool background = options != adCmdUnspecified && (options & adAsyncExecute) != 0;
    if (background) options &= ~adAsyncExecute;
    const QString sql = options == adCmdTable ? u"SELECT * FROM "_s + source : source;

    // Only this combination streams; any other cursor type or lock reads every row client-side.
    if (cursorLocation_ == adUseServer && cursorType_ == adOpenForwardOnly && lockType_ == adLockReadOnly) {
        StreamedRows streamed;
        cnn->guard([&] {
            Provider& p = cnn->provider();
            streamed = background ? p.streamInBackground(sql) : p.stream(sql);
        });
        connection_ = cnn;
        // No columns means the command returned no rows, and the recordset stays closed, as on the
        // client path.
        if (streamed.columns.isEmpty()) return;
        RowSet block;
        block.setColumns(std::move(streamed.columns));
        // updatableTable stays empty, so Update raises kNotUpdatable with this reason appended.
        block.notUpdatableReason = u"su cursor es de solo avance y solo lectura"_s;
        // attach resets stream_ and executing_, so the stream is installed only after it.
        attach(std::move(block), cnn);
        stream_ = std::move(streamed.rows);
        // Opened in the background, the first row is taken by the first call that needs it.
        executing_ = background;
        // Opened at once, the cursor steps to its first row: rowCount_ becomes 1, or stays 0 when
        // there is none, so Eof is true immediately.
        if (!executing_) advance();
        return;
    }

    RowSet rows;
    // Write-back support is asked for unless read-only; the provider reports whether it can give
    // it through updatableTable.
    cnn->guard([&] { rows = cnn->provider().query(sql, lockType_ != adLockReadOnly); });
    connection_ = cnn;
    // A command that returns no rows at all (an UPDATE) leaves the recordset closed.
    if (rows.columns.isEmpty()) return;
    attach(std::move(rows), cnn);
}

void Recordset::attach(RowSet rows, ConnectionPtr connection) {
    // Also used for schema rowsets: any stream is dropped and the cursor is put on the first row.
    stream_.reset();
    executing_ = false;
    rows_ = std::make_unique<RowSet>(std::move(rows));
    connection_ = std::move(connection);
    const auto n = static_cast<std::size_t>(rows_->columns.size());
    // One slot per column; Empty and false mean the field is unchanged.
    pending_.assign(n, vb::Variant());
    changed_.assign(n, false);
    position_ = 0;
    rowCount_ = static_cast<long long>(rows_->rowCount());
}

int32_t Recordset::State() const {
    if (!rows_) return adStateClosed;
    // adStateExecuting is added only while the background step still runs and its first row has
    // not been taken.
    return executing_ && stream_->executing() ? adStateOpen | adStateExecuting : adStateOpen;
}

bool Recordset::waitForFirstRow(int milliseconds) const {
    // A negative time counts as zero, a mere poll.
    return !executing_ || stream_->waitFor(std::chrono::milliseconds(std::max(0, milliseconds)));
}

void Recordset::takeFirstRow() const {
    // Cleared before advancing, so a failing next() is not tried again by the next call. The
    // method is const because settle runs from const accessors such as Eof.
    executing_ = false;
    const_cast<Recordset*>(this)->advance();
}

void Recordset::setCursorLocation(int32_t location) {
    if (rows_) vb::raise(kOperationNotAllowedWhenOpen, u"No se permite esta operación si el objeto está abierto."_s);
    if (location != adUseServer && location != adUseClient)
        vb::raise(kBadArguments, u"Ubicación de cursor no válida."_s);
    cursorLocation_ = location;
}

// A streaming cursor knows only its current row: the rows counted are those up to it.
void Recordset::advance() {
    bool more = false;
    connection_->guard([&] { more = stream_->next(); });
    // Worked case: after MoveNext position_ is 1; if next() finds a row, rowCount_ becomes 2, and
    // if not it becomes 1, equal to position_, so Eof is true.
    rowCount_ = more ? position_ + 1 : position_;
}

vb::Variant Recordset::cellValue(int column) const {
    // A stream answers for the row it stands on, and position_ is not consulted.
    if (stream_) return stream_->value(column);
    return rows_->cells.at(static_cast<std::size_t>(position_), column);
}

void Recordset::appendRow(Cells& into) const {
    requireCurrent();
    const int n = FieldCount();
    // The values were read when the cursor moved: appending them reads no more of the engine.
    if (stream_) return stream_->appendRow(into, n);
    for (int c = 0; c < n; ++c) into.push_back(cellValue(c));
}

void Recordset::refuseBackwards(bool restart) const {
    // restart chooses the error for MoveFirst after the cursor moved; every other move back gets
    // the scroll error.
    if (restart)
        vb::raise(DB_E_CANNOTRESTART,
                  u"No se puede volver a la primera fila: el cursor es de solo avance y ya se movió."_s);
    vb::raise(DB_E_CANTSCROLLBACKWARDS,
              u"El conjunto de filas no admite recuperar hacia atrás: el cursor es de solo avance."_s);
}

void Recordset::Close() {
    requireOpen();
    executing_ = false;
    // The connection and the cursor type, lock and location settings are kept for the next Open.
    stream_.reset();  // a statement still running in the background is stopped
    rows_.reset();
    pending_.clear();
    changed_.clear();
    position_ = 0;
    rowCount_ = 0;
}

bool Recordset::Bof() const {
    requireOpen();
    settle();
    // position_ is -1 only after MovePrevious from the first row.
    return rowCount_ == 0 || position_ < 0;
}

bool Recordset::Eof() const {
    requireOpen();
    settle();
    // With a stream, position_ reaches rowCount_ once next() found no more rows.
    return rowCount_ == 0 || position_ >= rowCount_;
}

namespace {

// Leaving a row with changes writes them first, as the classic immediate-update mode does.
// If that fails the changes are dropped, so the next move goes on to the next row.
template <typename Pending, typename UpdateFn>
void flush(Pending& changed, UpdateFn&& update, std::vector<vb::Variant>& pending) {
    bool any = false;
    for (bool c : changed) any = any || c;
    if (!any) return;
    try {
        update();
    } catch (...) {
        // Both lists are cleared, so the row's fields show their stored values again.
        std::fill(changed.begin(), changed.end(), false);
        std::fill(pending.begin(), pending.end(), vb::Variant());
        throw;
    }
}

}  // namespace

void Recordset::MoveNext() {
    requireOpen();
    // A failed write throws from here with the cursor unmoved and the changes dropped, so calling
    // MoveNext again moves on.
    flush(
        changed_, [this] { Update(); }, pending_);
    // From the last row the move is allowed and lands on EOF, at position_ equal to rowCount_.
    if (Eof()) vb::raise(vb::err::NoCurrentRecord);
    ++position_;
    if (streaming()) advance();
}

void Recordset::MovePrevious() {
    requireOpen();
    flush(
        changed_, [this] { Update(); }, pending_);
    // A stream refuses before BOF is checked, even when it stands on its first row.
    if (streaming()) refuseBackwards(false);
    if (Bof()) vb::raise(vb::err::NoCurrentRecord);
    --position_;
}

void Recordset::MoveFirst() {
    requireOpen();
    flush(
        changed_, [this] { Update(); }, pending_);
    // Settled first, so a background stream's first row is counted before rowCount_ is read.
    settle();
    if (rowCount_ == 0) vb::raise(vb::err::NoCurrentRecord);
    // A stream still on its first row accepts MoveFirst as a no-op.
    if (streaming() && position_ != 0) refuseBackwards(true);
    position_ = 0;
}

void Recordset::MoveLast() {
    requireOpen();
    flush(
        changed_, [this] { Update(); }, pending_);
    if (streaming()) refuseBackwards(false);
    if (rowCount_ == 0) vb::raise(vb::err::NoCurrentRecord);
    position_ = rowCount_ - 1;
}

// The client-side cursor knows every row, whatever the cursor type; a streaming one does not.
int32_t Recordset::RecordCount() const {
    requireOpen();
    // -1 even when every row has been read.
    if (streaming()) return -1;
    return static_cast<int32_t>(rowCount_);
}

std::vector<std::vector<vb::Variant>> Recordset::GetRows() {
    requireOpen();
    flush(
        changed_, [this] { Update(); }, pending_);
    // Raises at EOF, so an empty result gives an error rather than empty arrays.
    requireCurrent();
    const auto n = static_cast<std::size_t>(rows_->columns.size());
    std::vector<std::vector<vb::Variant>> out(n);
    if (streaming()) {
        // Each step copies the current row, then moves and advances; with one row left: copy,
        // position_ 1, next() fails, rowCount_ 1, and the loop ends.
        for (; position_ < rowCount_; ++position_, advance())
            for (std::size_t c = 0; c < n; ++c) out[c].push_back(stream_->value(static_cast<int>(c)));
        return out;
    }
    const auto rows = static_cast<std::size_t>(rowCount_);
    const auto from = static_cast<std::size_t>(position_);
    for (std::size_t c = 0; c < n; ++c) {
        out[c].reserve(rows - from);
        for (std::size_t r = from; r < rows; ++r) out[c].push_back(rows_->cells.at(r, static_cast<int>(c)));
    }
    // The cursor is left at EOF, as on the streaming path.
    position_ = rowCount_;
    return out;
}

int Recordset::FieldCount() const {
    requireOpen();
    return static_cast<int>(rows_->columns.size());
}

Field Recordset::Fields(int index) {
    requireOpen();
    if (index < 0 || index >= rows_->columns.size()) vb::raise(vb::err::ItemNotFound);
    return Field(this, index);
}

Field Recordset::Fields(const QString& name) {
    requireOpen();
    for (int i = 0; i < rows_->columns.size(); ++i)
        if (rows_->columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return Field(this, i);
    vb::raise(vb::err::ItemNotFound);
}

void Recordset::Update() {
    requireOpen();
    // Indexes of the changed fields; up to 16 are held without a heap allocation.
    QVarLengthArray<int, 16> changed;
    for (std::size_t i = 0; i < changed_.size(); ++i)
        if (changed_[i]) changed.push_back(static_cast<int>(i));
    // With nothing changed Update returns at once, even with no current row or connection.
    if (changed.empty()) return;
    requireCurrent();
    if (rows_->updatableTable.isEmpty()) {
        const QString why = rows_->notUpdatableReason.isEmpty() ? u"el proveedor no puede escribir sus filas"_s
                                                                : rows_->notUpdatableReason;
        vb::raise(kNotUpdatable, u"El conjunto de registros no es actualizable: "_s + why + u'.');
    }
    if (!connection_ || connection_->State() != adStateOpen)
        vb::raise(kNoConnection, u"No se puede usar la conexión para esta operación: está cerrada o no es válida."_s);

    const auto row = static_cast<std::size_t>(position_);
    const auto keyCount = static_cast<std::size_t>(rows_->keyColumns.size());
    if (!update_) update_ = std::make_unique<RowUpdate>();
    RowUpdate& u = *update_;
    u.table = rows_->updatableTable;
    u.keyColumns = rows_->keyColumns;
    u.keyInfo = rows_->keyInfo;
    for (QList<vb::Variant>* l : {&u.keyValues, &u.newValues, &u.originalValues}) l->clear();
    u.columns.clear();
    u.columnInfo.clear();
    // Key values come from the keys store, which earlier Updates keep current.
    for (std::size_t k = 0; k < keyCount; ++k) u.keyValues.append(rows_->keys.at(row, static_cast<int>(k)));
    for (int c : changed) {
        const ColumnInfo& info = rows_->columns[c];
        u.columnInfo.append(info);
        // The base column name is used when the provider reported one, otherwise the name in the
        // result.
        u.columns.append(info.baseColumn.isEmpty() ? info.name : info.baseColumn);
        u.newValues.append(pending_[c]);
        // The stored cell is the original value the provider matches, so a row changed by someone
        // else is not overwritten.
        u.originalValues.append(rows_->cells.at(row, c));
    }
    connection_->guard([&] {
        const int64_t n = connection_->provider().update(u);
        // Exactly one row must change; anything else throws and leaves pending_ and changed_ as
        // they were for a direct call.
        if (n == 1) return;
        // Optimistic locking: the row is not as it was read (or the key is not unique).
        const QString text =
            n == 0 ? u"El registro fue modificado por otro usuario; no se guardó ningún cambio."_s
            : n < 0
                ? u"El servidor no dijo cuántos registros cambiaba la actualización; no se guardó ningún cambio."_s
                : u"La actualización habría cambiado %1 registros en lugar de uno; no se guardó ningún cambio."_s.arg(
                      n);
        throw ProviderError{{Error{vb::err::DB_E_CONCURRENCY, text, u"01001"_s, 0, u"Rubro"_s}}};
    });

    // The written values are now the row's values, and its original values for the next Update.
    for (int c : changed) {
        const ColumnInfo& info = rows_->columns[c];
        const QString base = info.baseColumn.isEmpty() ? info.name : info.baseColumn;
        // A changed key column also updates the keys store, so the next Update finds the row by
        // its new key.
        for (std::size_t k = 0; k < keyCount; ++k)
            if (rows_->keyColumns[static_cast<qsizetype>(k)].compare(base, Qt::CaseInsensitive) == 0)
                rows_->keys.set(row, static_cast<int>(k), pending_[c]);
        rows_->cells.set(row, c, pending_[c]);
        pending_[c] = vb::Variant();
        changed_[c] = false;
    }
}

void Recordset::requireOpen() const {
    if (!rows_) vb::raise(vb::err::ObjectClosed);
}

void Recordset::requireCurrent() const {
    requireOpen();
    settle();
    // A current row needs 0 <= position_ < rowCount_; the check comes after settle so a background
    // first row counts.
    if (position_ < 0 || position_ >= rowCount_) vb::raise(vb::err::NoCurrentRecord);
}

}  // namespace ado
