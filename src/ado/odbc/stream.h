#pragma once
// A forward-only statement read as the cursor moves: in blocks of bound columns, or row by row
// when a column is long. It cannot read a value again, so one longer than its column claims is
// an error here, where the client cursor reads the statement a second time.
#include "ado/odbc/fetch.h"
#include "ado/odbc/session.h"

#include <memory>
#include <vector>

namespace ado::odbc {

class Stream final : public RowStream {
public:
    // `st` stands on a result with columns; the stream is the owner's until it ends or the
    // owner abandons it.
    Stream(Provider& owner, Session& session, Handle st);
    ~Stream() override;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const std::vector<Column>& columns() const { return cols_; }
    bool next() override;
    vb::Variant value(int column) const override;
    void abandon() override;

private:
    void finish();

    Provider* owner_;
    Session& session_;
    Handle st_;
    StatementResults results_;
    std::vector<Column> cols_;
    bool pieces_ = false;
    std::unique_ptr<BlockReader> reader_;
    std::vector<vb::Variant> row_;
};

}  // namespace ado::odbc
