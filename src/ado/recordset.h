#pragma once
#include "ado/connection.h"
#include "ado/types.h"
#include "vb/variant.h"

#include <QString>
#include <memory>
#include <variant>
#include <vector>

namespace ado {

class Cells;
struct RowSet;
struct RowUpdate;
class RowStream;
class Recordset;

// A field of the current row: a handle into its recordset.
class Field {
public:
    Field(Recordset* rs, int index) : rs_(rs), index_(index) {}
    QString Name() const;
    vb::Variant Value() const;  // raises 3021 at BOF or EOF
    void setValue(const vb::Variant& v);
    vb::Variant OriginalValue() const;
    int32_t DefinedSize() const;
    int32_t Type() const;  // classic data type code
    int index() const { return index_; }

private:
    Recordset* rs_;
    int index_;
};

// The recordset object. With a client cursor (the default) Open reads every row; Update
// writes the changed fields of the current row back with one keyed, optimistic UPDATE.
// With a server cursor (CursorLocation adUseServer, its own or its connection's) that is
// forward-only and read-only, rows are read as it moves: its memory does not grow with the
// rows, RecordCount is -1, and it cannot go back. Such a cursor opened with adAsyncExecute in
// its options returns from Open before its statement gives the first row (an ORDER BY sorts
// every row first): its fields are described at once, State adds adStateExecuting while the
// engine works, and the first call that needs a row waits for it; Close stops the statement.
class Recordset {
public:
    using ActiveConnection = std::variant<std::monostate, ConnectionPtr, QString>;

    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void Open(const QString& source, const ActiveConnection& connection = {}, int32_t cursorType = adOpenForwardOnly,
              int32_t lockType = adLockReadOnly, int32_t options = -1);
    int32_t State() const;
    // Waits up to that long for a statement opened in the background to give its first row (or
    // end); true once it has. Always true for any other recordset.
    bool waitForFirstRow(int milliseconds) const;
    void Close();      // raises 3704 when already closed
    bool Bof() const;  // BOF; raises 3704 when closed
    bool Eof() const;  // EOF (a C macro takes the plain name)
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    int32_t RecordCount() const;
    // adUseClient or adUseServer; before Open, 0 means the connection's.
    int32_t CursorLocation() const { return cursorLocation_; }
    void setCursorLocation(int32_t location);
    int32_t CursorType() const { return cursorType_; }
    int32_t LockType() const { return lockType_; }
    void setCursorType(int32_t t) { cursorType_ = t; }
    void setLockType(int32_t t) { lockType_ = t; }
    ConnectionPtr activeConnection() const { return connection_; }

    // From the current row to the end, as the classic two-dimensional array [field][row].
    std::vector<std::vector<vb::Variant>> GetRows();

    // The current row's values appended to a compact store (for a reader that keeps many rows,
    // such as the list window), without building a value per cell where the provider can.
    void appendRow(Cells& into) const;

    int FieldCount() const;
    Field Fields(int index);            // from 0; raises 3265 out of range
    Field Fields(const QString& name);  // ignoring case; raises 3265 when absent
    void Update();

    // Opens the recordset over rows already read (schema rowsets).
    void attach(RowSet rows, ConnectionPtr connection);

private:
    friend class Field;
    void requireOpen() const;
    void requireCurrent() const;
    bool streaming() const { return stream_ != nullptr; }
    vb::Variant cellValue(int column) const;
    void advance();  // the stream's next row becomes the current one
    void refuseBackwards(bool restart) const;
    // The first row of a statement opened in the background, taken once by whatever needs it.
    void settle() const {
        if (executing_) takeFirstRow();
    }
    void takeFirstRow() const;

    std::unique_ptr<RowSet> rows_;  // with a server cursor: only the columns
    std::unique_ptr<RowStream> stream_;
    int32_t cursorLocation_ = 0;
    std::vector<vb::Variant> pending_;  // changed values of the current row, Empty = unchanged
    std::vector<bool> changed_;
    // The last Update's statement of the row, kept so a loop of updates reuses its lists' memory.
    std::unique_ptr<RowUpdate> update_;
    ConnectionPtr connection_;
    int32_t cursorType_ = adOpenForwardOnly;
    int32_t lockType_ = adLockReadOnly;
    long long position_ = 0;  // 0-based row; -1 = BOF, rowCount = EOF
    mutable long long rowCount_ = 0;  // rows read so far (all of them with a client cursor)
    mutable bool executing_ = false;  // opened in the background, its first row not taken yet
};

using RecordsetPtr = std::shared_ptr<Recordset>;

}  // namespace ado
