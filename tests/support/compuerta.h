#pragma once
// A statement the engine takes as long as the test wants to answer: while a Compuerta lives,
// connection texts for SQL Server (a server other than "(sqlite)") are served from an SQLite
// file whose SQL has pasar(x), which gives x back once the gate is open and holds every row
// until then.
#include "ado/provider.h"

#include <condition_variable>
#include <mutex>
#include <sqlite3.h>

class Compuerta {
public:
    explicit Compuerta(const QString& file, ado::EmbeddedSetup mas = {}) {
        antes_ = ado::setProviderFactory(
            ado::Family::SqlServer, [this, file, mas](const ado::ConnectionText& text, int timeout) {
                return ado::openSqliteProvider(file, text, timeout, [this, mas](sqlite3* h) {
                    sqlite3_create_function_v2(h, "pasar", 1, SQLITE_UTF8, this, &Compuerta::pasar, nullptr,
                                               nullptr, nullptr);
                    if (mas) mas(h);
                });
            });
    }
    ~Compuerta() { ado::setProviderFactory(ado::Family::SqlServer, antes_); }
    Compuerta(const Compuerta&) = delete;
    Compuerta& operator=(const Compuerta&) = delete;

    void abrir() {
        {
            std::lock_guard l(m_);
            abierta_ = true;
        }
        cv_.notify_all();
    }

private:
    static void pasar(sqlite3_context* ctx, int, sqlite3_value** argv) {
        auto* c = static_cast<Compuerta*>(sqlite3_user_data(ctx));
        std::unique_lock l(c->m_);
        c->cv_.wait(l, [c] { return c->abierta_; });
        sqlite3_result_value(ctx, argv[0]);
    }

    ado::ProviderFactory antes_;
    std::mutex m_;
    std::condition_variable cv_;
    bool abierta_ = false;
};
