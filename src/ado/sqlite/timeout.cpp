// The command time-out over every call of the embedded provider, the wait for another
// process's lock included.
#include "ado/sqlite/provider.h"

#include <thread>

using namespace Qt::StringLiterals;

namespace ado::sqlite {

// Called while another process holds a lock SQLite needs: waits (1 ms, growing to 50 ms between
// tries) until the call's deadline, or for the time-out from the first try outside a call.
int SqliteProvider::onBusy(void* self, int tries) {
    auto* p = static_cast<SqliteProvider*>(self);
    if (p->cancelled_.load(std::memory_order_relaxed)) return 0;  // a stream closing stops its wait too
    const Clock::time_point now = Clock::now();
    if (tries == 0) p->lockSince_ = now;
    p->lockWait_ = now - p->lockSince_;
    const Clock::time_point until = p->armed_ ? p->deadline(now) : p->lockSince_ + std::chrono::seconds(p->timeout_);
    if (p->timeout_ > 0 && now >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 + tries * 2, 50)));
    return 1;
}

// A duration in seconds, one decimal, with the decimal comma of the messages.
QString SqliteProvider::seconds(Clock::duration d) {
    return QString::number(std::chrono::duration<double>(d).count(), 'f', 1).replace(u'.', u',');
}

// The armed call's deadline, counted from the engine's first call back.
Clock::time_point SqliteProvider::deadline(Clock::time_point now) {
    if (!deadlineSet_) {
        deadline_ = now + std::chrono::seconds(timeout_);
        deadlineSet_ = true;
    }
    return deadline_;
}

// A locked database is waited for up to the command time-out; 0 means no limit, as for
// statements. A step in the background is watched whatever the time-out, so it can be
// cancelled.
void SqliteProvider::installHandlers(bool background) {
    sqlite3_busy_handler(db_, &SqliteProvider::onBusy, this);
    if (timeout_ > 0 || background)
        sqlite3_progress_handler(db_, 1000, &SqliteProvider::onProgress, this);
    else
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int SqliteProvider::onProgress(void* self) {
    auto* p = static_cast<SqliteProvider*>(self);
    if (p->cancelled_.load(std::memory_order_relaxed)) return 1;
    if (!p->armed_) return 0;
    const Clock::time_point now = Clock::now();
    if (now < p->deadline(now)) return 0;
    p->timedOut_ = true;
    return 1;  // SQLite stops the statement with SQLITE_INTERRUPT
}

}  // namespace ado::sqlite
