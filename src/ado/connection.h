#pragma once
#include "ado/connection_text.h"
#include "ado/error_list.h"
#include "ado/parameter.h"
#include "ado/text_map.h"
#include "ado/text_set.h"
#include "ado/types.h"
#include "vb/variant.h"

#include <QString>
#include <functional>
#include <memory>

namespace ado {

class Provider;
class Recordset;

// The connection object. A failure fills Errors() with every record the provider
// gave and raises a vb::Error carrying the first one's number and description.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Before Open: the text set; after Open: the text as the provider reports it (no password).
    QString ConnectionString() const;
    void setConnectionString(const QString& text);
    int32_t CursorLocation() const { return cursorLocation_; }
    void setCursorLocation(int32_t location) { cursorLocation_ = location; }
    int32_t CommandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int32_t seconds);
    // Seconds Open waits for the server to accept the login (0 = no limit of its own).
    int32_t ConnectionTimeout() const { return connectionTimeout_; }
    void setConnectionTimeout(int32_t seconds);
    QString DefaultDatabase() const;
    void setDefaultDatabase(const QString& name);
    int32_t State() const;
    // The open engine as the driver names it (ADO's "DBMS Name" property): "Microsoft SQL Server",
    // "Oracle", "SQLite". Tells the engine without sending it anything.
    QString DbmsName();

    void Open(const QString& connectionString = {}, const QString& userId = {}, const QString& password = {},
              int32_t options = -1);
    void Close();
    void Execute(const QString& commandText, int32_t* recordsAffected = nullptr, int32_t options = -1);
    // One statement whose "?" markers take `parameters` in order, as a command with parameters:
    // values never become SQL text.
    void Execute(const QString& commandText, const QList<vb::Variant>& parameters, int32_t* recordsAffected);
    // The same with each value's type stated (a binary value as its hexadecimal text); a binary
    // parameter whose value is not such a text raises 13 before anything runs.
    void Execute(const QString& commandText, const QList<Parameter>& parameters, int32_t* recordsAffected);
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    std::shared_ptr<Recordset> OpenSchema(int32_t schema, const QList<vb::Variant>& restrictions = {});
    ado::Errors& Errors() { return errors_; }
    // An engine extension for counting rows against many texts at once: until DropTextSet, the
    // connection's statements call `name(x)`, 1 when x, its leading and trailing spaces left out
    // (as trim(x) gives it), is one of the texts (compared by exact characters), 0 when not, NULL
    // for NULL; and the aggregate `name_count(x)`, how many rows' x are members, which counts a
    // large table several times faster than a WHERE name(x) = 1. Only the embedded engine has
    // them; elsewhere it returns false and nothing changes.
    // `name` is letters, digits and '_', not a function of the engine's own.
    bool DefineTextSet(const QString& name, std::shared_ptr<const TextSet> texts);
    void DropTextSet(const QString& name);
    // Its counterpart for writing: until DropTextMap, `name(key, x)` gives the new text the map
    // holds for a whole-number key when x is still that key's old text (exact characters), NULL
    // for a key it does not hold, and stops the statement with an error for a key it holds whose
    // x changed; `name(key, x, 1)` takes a key it does not hold for an error too (for the SET of
    // an UPDATE whose WHERE chose the rows by the two-argument call). A pass over a table writes
    // many rows' texts with it. Same rules as a set; the map must be sealed.
    bool DefineTextMap(const QString& name, std::shared_ptr<const TextMap> texts);
    void DropTextMap(const QString& name);

    // For this layer: the open engine (raises 3704 when closed), and the wrapper that runs
    // a provider call and turns its failure into the error list and a vb::Error.
    Provider& provider();
    void guard(const std::function<void()>& f);

private:
    QString connectionString_;
    // Client cursors unless a caller asks for server ones: a server cursor that is forward-only
    // and read-only streams its rows and cannot count them nor go back.
    int32_t cursorLocation_ = adUseClient;
    int32_t commandTimeout_ = 30;
    int32_t connectionTimeout_ = 15;
    QString defaultDatabase_;
    ado::Errors errors_;
    std::unique_ptr<Provider> provider_;
};

using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace ado
