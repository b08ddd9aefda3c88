// Migrates 1,000,000 accounts three ways on copies of one file, in the same run:
//  - one set-based UPDATE of the same codes (the baseline of every ratio);
//  - the record-by-record migration as it was before the collision check and the journal
//    (every row read through the recordset and updated in table order, nothing else);
//  - "rubro --ejecutar" as it is: locks, collision check, journal forced to disk, writes in
//    ascending length, confirmed mark.
// It also times the window's preview (reading and computing every change) and reports the peak
// memory of each process.
#include "medida.h"
#include "app/IniciarSistema.h"
#include "migracion/migracion.h"
#include "ado/connection.h"
#include "ado/recordset.h"
#include "vb/text.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;

namespace {

using medida::exec;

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

struct Medida {
    double segundos = 0;
    double megas = 0;  // peak resident memory of the process
};

// Runs `trabajo` in a child process (its exit status is the result) and measures it.
Medida medir(const std::function<int()>& trabajo, const char* que) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        _exit(trabajo());
    }
    int status = 0;
    struct rusage uso {};
    wait4(pid, &status, 0, &uso);
    const Medida m{segundos(t0), static_cast<double>(uso.ru_maxrss) / 1024.0};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s terminó con estado %d\n", que, WEXITSTATUS(status));
        std::exit(1);
    }
    return m;
}

// The migration as it was: each record read through the recordset, its code rewritten and the
// row updated at once, in table order, in one transaction; no collision check, no journal.
int migracionAnterior(const std::string& path) {
    auto cnn = std::make_shared<ado::Connection>();
    cnn->Open(u"PROVIDER=SQLOLEDB;Server=(sqlite);Database ="_s + QString::fromStdString(path) + u";UId=admin;Pwd=;"_s);
    cnn->BeginTrans();
    ado::Recordset rs;
    rs.Open(u"SELECT * FROM MA_CUENTAS"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    rs.MoveFirst();
    ado::Field codigo = rs.Fields(u"CODIGO"_s);
    while (!rs.Eof()) {
        const vb::Variant v = codigo.Value();
        const QString texto = vb::Trim(v.isNull() ? QString() : v.toText());
        if (vb::Len(texto) >= 5) {
            codigo.setValue(vb::Variant(vb::Trim(vb::Left(texto, 2) + vb::Mid(texto, 5))));
            rs.Update();
        }
        rs.MoveNext();
    }
    rs.Close();
    cnn->CommitTrans();
    return 0;
}

}  // namespace

int main() {
    const char* bin = std::getenv("RUBRO_BIN_DIR");
    const std::string rubro = std::string(bin ? bin : "build/bin") + "/rubro";
    const long cuentas = 1000000;
    const fs::path dir = fs::temp_directory_path() / ("rubro-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string nueva = (dir / "a.db").string(), conjunto = (dir / "b.db").string(),
                      anterior = (dir / "c.db").string(), vista = (dir / "d.db").string();
    crear(nueva, cuentas);
    for (const std::string& copia : {conjunto, anterior, vista}) fs::copy_file(nueva, copia);
    setenv("RUBRO_CARPETA", dir.string().c_str(), 1);

    const Medida base = medir(
        [&] {
            sqlite3* db = nullptr;
            sqlite3_open(conjunto.c_str(), &db);
            exec(db,
                 "BEGIN; UPDATE MA_CUENTAS SET CODIGO = substr(trim(CODIGO), 1, 2) || substr(trim(CODIGO), 5) "
                 "WHERE length(trim(CODIGO)) >= 5; COMMIT;");
            sqlite3_close(db);
            return 0;
        },
        "UPDATE de conjunto");
    const Medida antes = medir([&] { return migracionAnterior(anterior); }, "la migración anterior");
    const std::string items = "@Server=(sqlite);@DbName=" + nueva + ";@Usuario=admin;";
    const Medida ahora = medir(
        [&] {
            execl(rubro.c_str(), rubro.c_str(), "--ejecutar", items.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        "rubro --ejecutar");
    const Medida previa = medir(
        [&] {
            IniciarSistema(Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + QString::fromStdString(vista) +
                                               u";@Usuario=admin;"_s));
            const auto t0 = std::chrono::steady_clock::now();
            const ResultadoMigracion r = PrevisualizarMigracion();
            std::fprintf(stderr, "vista previa: %.2f s (%ld cambios)\n", segundos(t0), r.cambiadas);
            return r.cambiadas == cuentas - 999 ? 0 : 1;
        },
        "la vista previa");
    fs::remove_all(dir);

    std::printf("cuentas: %ld\n", cuentas);
    std::printf("UPDATE de conjunto:         %6.2f s  %4.0f MB\n", base.segundos, base.megas);
    std::printf("migración anterior:         %6.2f s  %4.0f MB  razón %.2f\n", antes.segundos, antes.megas,
                antes.segundos / base.segundos);
    std::printf("rubro --ejecutar:           %6.2f s  %4.0f MB  razón %.2f\n", ahora.segundos, ahora.megas,
                ahora.segundos / base.segundos);
    std::printf("vista previa (con arranque): %5.2f s  %4.0f MB\n", previa.segundos, previa.megas);
    std::printf("rubro --ejecutar / migración anterior: %.2f (objetivo: a lo sumo 1.3)\n",
                ahora.segundos / antes.segundos);
    std::printf("memoria máxima de rubro --ejecutar: %.0f MB (objetivo: menos de 400 MB)\n", ahora.megas);
    return 0;
}
