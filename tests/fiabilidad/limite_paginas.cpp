// Loaded into a real rubro process (LD_PRELOAD) to give it a database that cannot grow: every
// SQLite connection the process opens gets "PRAGMA max_page_count = N", N taken from
// RUBRO_PRUEBA_MAX_PAGINAS. The pragma lives on the connection, not in the file, so nothing from
// outside the process could set it.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

extern "C" int sqlite3_open_v2(const char* archivo, sqlite3** db, int flags, const char* vfs) {
    using Abrir = int (*)(const char*, sqlite3**, int, const char*);
    static const auto abrir = reinterpret_cast<Abrir>(dlsym(RTLD_NEXT, "sqlite3_open_v2"));
    const int rc = abrir(archivo, db, flags, vfs);
    const char* paginas = std::getenv("RUBRO_PRUEBA_MAX_PAGINAS");
    if (rc == SQLITE_OK && paginas && *paginas) {
        const std::string sql = "PRAGMA max_page_count = " + std::to_string(std::strtol(paginas, nullptr, 10));
        sqlite3_exec(*db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    return rc;
}
