#pragma once
// A statement the engine takes as long as the test wants to answer: while a Compuerta lives,
// connection texts for SQL Server (a server other than "(sqlite)") are served from an SQLite
// file whose SQL has pasar(x), which gives x back once the gate is open and holds every row
// until then (ten seconds at most, so a fault fails the test instead of hanging it).
#include "ado/provider.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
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
    ~Compuerta() {
        abrir();
        ado::setProviderFactory(ado::Family::SqlServer, antes_);
    }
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
        c->cv_.wait_until(l, c->limite_, [c] { return c->abierta_; });
        sqlite3_result_value(ctx, argv[0]);
    }

    const std::chrono::steady_clock::time_point limite_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ado::ProviderFactory antes_;
    std::mutex m_;
    std::condition_variable cv_;
    bool abierta_ = false;
};

// Ends the test program with a message if the object is not gone within the time: a call that
// should return at once (closing a statement that never ends) fails rather than hangs.
class Vigia {
public:
    Vigia(const char* que, std::chrono::seconds plazo)
        : hilo_([this, que, plazo] {
              std::unique_lock l(m_);
              if (!cv_.wait_for(l, plazo, [this] { return listo_; })) {
                  std::fprintf(stderr, "FALLO: %s no terminó a tiempo\n", que);
                  std::_Exit(1);
              }
          }) {}
    ~Vigia() {
        {
            std::lock_guard l(m_);
            listo_ = true;
        }
        cv_.notify_all();
        hilo_.join();
    }
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool listo_ = false;
    std::thread hilo_;
};
