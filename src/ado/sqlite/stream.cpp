// Rows of the embedded provider read as the cursor moves: a step at a time, or read ahead on a
// thread of the engine's own while the caller works on the rows it has.
#include "ado/sqlite/provider.h"
#include "ado/sqlite/dialect.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace ado::sqlite {

// The rows of one statement, stepped as the cursor moves; each step is one provider call
// under the command time-out, and values are read from the statement's current row.
class SqliteProvider::Stream final : public RowStream {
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
            failure_ = makeError(vb::err::E_FAIL, u"No hay memoria suficiente para leer las filas de la consulta."_s,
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
                for (int c = 0; c < columns; ++c) sqlite::appendValue(block, st, c, kinds[static_cast<std::size_t>(c)]);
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

StreamedRows SqliteProvider::streamRows(const QString& sql, bool background) {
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

}  // namespace ado::sqlite
