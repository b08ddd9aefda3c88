#pragma once
// What the benchmarks share: a statement that must work, and timing by the median of runs.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace medida {

using Reloj = std::chrono::steady_clock;

// Runs SQL that builds a fixture; a failure ends the benchmark.
inline void exec(sqlite3* db, const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s\n", msg ? msg : "?");
        std::exit(1);
    }
}

// The same on a file of its own: opened, the SQL run, closed.
inline void execEn(const std::string& archivo, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(archivo.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: no se abre %s\n", archivo.c_str());
        std::exit(1);
    }
    exec(db, sql);
    sqlite3_close(db);
}

inline double ms(Reloj::time_point desde) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - desde).count();
}

inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace medida
