// Migrates 1,000,000 accounts through the batch mode and compares the time with one
// set-based UPDATE of the same codes on a copy of the same file, in the same run.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void exec(sqlite3* db, const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s\n", msg ? msg : "?");
        std::exit(1);
    }
}

void crear(const std::string& path, long cuentas) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(
        db,
        "CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE, "
        "NOMBRE VARCHAR(60) COLLATE NOCASE, NIVEL INTEGER);"
        "CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), Administrador INTEGER);"
        "INSERT INTO ta_usuarios VALUES ('admin', '1', 1);"
        "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(255), VALORAUX VARCHAR(255));");
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(cuentas) +
        ") INSERT INTO MA_CUENTAS (CODIGO, NOMBRE, NIVEL) SELECT CASE WHEN i % 10 = 0 AND i < 10000 THEN printf('%d', i) "
        "ELSE printf('%02d00%07d', i % 100, i) END, 'Cuenta ' || i, i % 4 FROM n;";
    exec(db, sql.c_str());
    sqlite3_close(db);
}

double segundos(std::chrono::steady_clock::time_point desde) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

}  // namespace

int main() {
    const char* bin = std::getenv("RUBRO_BIN_DIR");
    const std::string rubro = std::string(bin ? bin : "build/bin") + "/rubro";
    const long cuentas = 1000000;
    const fs::path dir = fs::temp_directory_path() / ("rubro-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string a = (dir / "a.db").string(), b = (dir / "b.db").string();
    crear(a, cuentas);
    fs::copy_file(a, b);

    // Baseline: one set-based UPDATE of the same codes.
    auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open(b.c_str(), &db);
    exec(db,
         "BEGIN; UPDATE MA_CUENTAS SET CODIGO = substr(trim(CODIGO), 1, 2) || substr(trim(CODIGO), 5) "
         "WHERE length(trim(CODIGO)) >= 5; COMMIT;");
    sqlite3_close(db);
    const double base = segundos(t0);

    // The batch mode on the other copy.
    const std::string items = "@Server=(sqlite);@DbName=" + a + ";@Usuario=admin;";
    setenv("RUBRO_CARPETA", dir.string().c_str(), 1);
    t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execl(rubro.c_str(), rubro.c_str(), "--ejecutar", items.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage uso {};
    wait4(pid, &status, 0, &uso);
    const double lotes = segundos(t0);
    fs::remove_all(dir);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "rubro --ejecutar terminó con estado %d\n", WEXITSTATUS(status));
        return 1;
    }
    std::printf("cuentas: %ld\n", cuentas);
    std::printf("UPDATE de conjunto: %.2f s\n", base);
    std::printf("rubro --ejecutar:   %.2f s\n", lotes);
    std::printf("razón: %.2f (objetivo: a lo sumo 4.0)\n", lotes / base);
    std::printf("memoria máxima de rubro: %.0f MB (objetivo: menos de 500 MB)\n", uso.ru_maxrss / 1024.0);
    return 0;
}
