// Migrates 1,000,000 accounts of a table without an index on CODIGO three ways, each three times
// on fresh copies of one file, and reports medians:
//  - one set-based UPDATE of the same codes (the baseline of every ratio);
//  - the record-by-record migration as it was before the collision check and the journal
//    (every row read through the recordset and updated in table order, nothing else);
//  - "rubro --ejecutar" as it is: locks, repeat guard, collision check, journal forced to disk,
//    the codes written by length of the old codes (escritura.h), confirmed mark.
// Then, on a copy with a 5,000,000-row table of journal lines keyed by account code, it times
// finding and counting the other places that hold codes (the references) against the migration,
// and "rubro --ejecutar" on that copy, which reports them before writing; then the same run with
// the lines' column chosen (--referencias), against one set-based UPDATE of that column from a
// table of the codes: what the choice adds must stay within twice that UPDATE.
// It also times the undo of such a run (the journal read a piece at a time: its peak must stay
// within the run's), the window's preview (reading and computing every change) and reports the peak
// memory of each process, and the processor time (user + system) beside the elapsed time: on a
// busy machine the elapsed time of the work that computes grows more than that of the work that
// waits for the disk.
//   BENCH_CUENTAS  the accounts (1,000,000 by default)
//   BENCH_LINEAS   the journal lines (5,000,000 by default)
#include "medida.h"
#include "ado/connection.h"
#include "ado/recordset.h"
#include "app/IniciarSistema.h"
#include "db/DB_Dll.h"
#include "migracion/migracion.h"
#include "migracion/referencias.h"
#include "migracion/tabla_cuentas.h"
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
#include <vector>

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;

namespace {

using medida::execEn;

void crear(const std::string& path, long cuentas) {
    execEn(path,
           "CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE, "
           "NOMBRE VARCHAR(60) COLLATE NOCASE, NIVEL INTEGER);"
           "CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), Administrador INTEGER);"
           "INSERT INTO ta_usuarios VALUES ('admin', '1', 1);"
           "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(255), VALORAUX "
           "VARCHAR(255));"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(cuentas) +
               ") INSERT INTO MA_CUENTAS (CODIGO, NOMBRE, NIVEL) SELECT CASE WHEN i % 10 = 0 AND i < 10000 THEN "
               "printf('%d', i) ELSE printf('%02d00%07d', i % 100, i) END, 'Cuenta ' || i, i % 4 FROM n;");
}

// Journal lines keyed by account code: nine in ten an account's code, the rest not a code.
void agregarLineas(const std::string& path, long lineas, long cuentas) {
    const std::string c = std::to_string(cuentas);
    execEn(path, "CREATE TABLE ASIENTOS_LINEAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20), IMPORTE NUMERIC);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(lineas) +
                     ") INSERT INTO ASIENTOS_LINEAS (CUENTA, IMPORTE) SELECT CASE WHEN i % 10 = 0 THEN 'X' || i "
                     "ELSE printf('%02d00%07d', (i % " +
                     c + " + 1) % 100, i % " + c +
                     " + 1) END, i FROM n;"
                     "INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', '0100000001', '');");
}

double segundos(std::chrono::steady_clock::time_point desde) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

struct Medida {
    double segundos = 0;
    double cpu = 0;    // user + system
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
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    const Medida m{segundos(t0), s(uso.ru_utime) + s(uso.ru_stime), static_cast<double>(uso.ru_maxrss) / 1024.0};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s terminó con estado %d\n", que, WEXITSTATUS(status));
        std::exit(1);
    }
    return m;
}

// The median of three runs, each on a fresh copy of the original file.
Medida mediana(const std::string& original, const std::string& copia, const std::function<int()>& trabajo,
               const char* que) {
    std::vector<double> t, cpu, mb;
    for (int i = 0; i < 3; ++i) {
        fs::remove(copia);
        fs::copy_file(original, copia);
        const Medida m = medir(trabajo, que);
        t.push_back(m.segundos);
        cpu.push_back(m.cpu);
        mb.push_back(m.megas);
    }
    return {medida::mediana(t), medida::mediana(cpu), medida::mediana(mb)};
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

void linea(const char* que, const Medida& m, const Medida& base) {
    std::printf("%-28s %6.2f s (razón %.2f)  cpu %6.2f s (razón %.2f)  %5.0f MB\n", que, m.segundos,
                m.segundos / base.segundos, m.cpu, m.cpu / base.cpu, m.megas);
}

}  // namespace

int main() {
    const char* bin = std::getenv("RUBRO_BIN_DIR");
    const std::string rubro = std::string(bin ? bin : "build/bin") + "/rubro";
    const long cuentas = std::getenv("BENCH_CUENTAS") ? std::atol(std::getenv("BENCH_CUENTAS")) : 1000000;
    const fs::path dir = fs::temp_directory_path() / ("rubro-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string original = (dir / "original.db").string(), copia = (dir / "copia.db").string();
    crear(original, cuentas);
    const std::string carpeta = (dir / "carpeta").string();
    setenv("RUBRO_CARPETA", carpeta.c_str(), 1);

    const Medida base = mediana(
        original, copia,
        [&] {
            execEn(copia,
                   "BEGIN; UPDATE MA_CUENTAS SET CODIGO = substr(trim(CODIGO), 1, 2) || substr(trim(CODIGO), 5) "
                   "WHERE length(trim(CODIGO)) >= 5; COMMIT;");
            return 0;
        },
        "UPDATE de conjunto");
    const Medida antes = mediana(
        original, copia, [&] { return migracionAnterior(copia); }, "la migración anterior");
    const std::string items = "@Server=(sqlite);@DbName=" + copia + ";@Usuario=admin;";
    const Medida ahora = mediana(
        original, copia,
        [&] {
            // Each run its own application folder: the repeat guard would refuse the second.
            fs::remove_all(carpeta);
            fs::create_directories(carpeta);
            execl(rubro.c_str(), rubro.c_str(), "--ejecutar", items.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        "rubro --ejecutar");
    // The undo, each time of a fresh run (not measured) on a fresh copy.
    std::vector<double> t, cpu, mb;
    for (int i = 0; i < 3; ++i) {
        fs::remove(copia);
        fs::copy_file(original, copia);
        fs::remove_all(carpeta);
        fs::create_directories(carpeta);
        (void)medir(
            [&] {
                execl(rubro.c_str(), rubro.c_str(), "--ejecutar", items.c_str(), static_cast<char*>(nullptr));
                return 127;
            },
            "rubro --ejecutar");
        std::string diario;
        for (const auto& e : fs::directory_iterator(fs::path(carpeta) / "migraciones"))
            if (e.path().extension() == ".diario") diario = e.path().string();
        const Medida m = medir(
            [&] {
                execl(rubro.c_str(), rubro.c_str(), "--deshacer", diario.c_str(), items.c_str(),
                      static_cast<char*>(nullptr));
                return 127;
            },
            "rubro --deshacer");
        t.push_back(m.segundos);
        cpu.push_back(m.cpu);
        mb.push_back(m.megas);
    }
    const Medida deshacer{medida::mediana(t), medida::mediana(cpu), medida::mediana(mb)};
    const Medida previa = mediana(
        original, copia,
        [&] {
            IniciarSistema(Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + QString::fromStdString(copia) +
                                               u";@Usuario=admin;"_s));
            const ResultadoMigracion r = PrevisualizarMigracion();
            return r.cambiadas == cuentas - 999 ? 0 : 1;
        },
        "la vista previa");

    // The references: the search alone (in this process, timed around it), then the whole run.
    const long lineas = std::getenv("BENCH_LINEAS") ? std::atol(std::getenv("BENCH_LINEAS")) : 5000000;
    const std::string conLineas = (dir / "con-lineas.db").string();
    fs::copy_file(original, conLineas);
    agregarLineas(conLineas, lineas, cuentas);
    std::vector<double> busquedas;
    long filas = 0;
    IniciarSistema(Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + QString::fromStdString(conLineas) +
                                       u";@Usuario=admin;"_s));
    TablaCuentas tabla(db().gCnn, false, u"bench"_s);
    const PlanMigracion plan = PlanificarMigracion(tabla);
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<Referencia> r = BuscarReferencias(tabla, plan);
        busquedas.push_back(segundos(t0));
        filas = r.empty() ? 0 : r.front().filas;
    }
    const Medida busqueda{medida::mediana(busquedas), 0, 0};
    const std::string itemsLineas = "@Server=(sqlite);@DbName=" + copia + ";@Usuario=admin;";
    const Medida conReferencias = mediana(
        conLineas, copia,
        [&] {
            fs::remove_all(carpeta);
            fs::create_directories(carpeta);
            execl(rubro.c_str(), rubro.c_str(), "--ejecutar", itemsLineas.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        "rubro --ejecutar con referencias");
    // The chosen column: one set-based UPDATE of it (the codes' table made in the same process), and
    // the run with --referencias.
    const Medida columna = mediana(
        conLineas, copia,
        [&] {
            execEn(copia,
                   "BEGIN; CREATE TEMP TABLE p (ANTERIOR TEXT PRIMARY KEY, NUEVO TEXT) WITHOUT ROWID; "
                   "INSERT OR IGNORE INTO p SELECT trim(CODIGO), substr(trim(CODIGO), 1, 2) || substr(trim(CODIGO), 5) "
                   "FROM MA_CUENTAS WHERE length(trim(CODIGO)) >= 5; "
                   "UPDATE ASIENTOS_LINEAS SET CUENTA = p.NUEVO FROM p WHERE trim(ASIENTOS_LINEAS.CUENTA) = p.ANTERIOR; "
                   "COMMIT;");
            return 0;
        },
        "UPDATE de la columna");
    const Medida conElegida = mediana(
        conLineas, copia,
        [&] {
            fs::remove_all(carpeta);
            fs::create_directories(carpeta);
            execl(rubro.c_str(), rubro.c_str(), "--ejecutar", "--referencias", "ASIENTOS_LINEAS.CUENTA",
                  itemsLineas.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        "rubro --ejecutar --referencias");
    fs::remove_all(dir);

    std::printf("cuentas: %ld, sin índice sobre CODIGO; medianas de 3 ejecuciones sobre copias nuevas\n", cuentas);
    linea("UPDATE de conjunto:", base, base);
    linea("migración anterior:", antes, base);
    linea("rubro --ejecutar:", ahora, base);
    linea("rubro --deshacer:", deshacer, base);
    linea("vista previa (con arranque):", previa, base);
    std::printf("rubro --ejecutar / UPDATE de conjunto: %.2f (objetivo: a lo sumo 2.0)\n",
                ahora.segundos / base.segundos);
    std::printf("rubro --ejecutar / migración anterior: %.2f\n", ahora.segundos / antes.segundos);
    std::printf("memoria de rubro --deshacer / rubro --ejecutar: %.2f (objetivo: a lo sumo 1.0)\n",
                deshacer.megas / ahora.megas);
    std::printf("\nreferencias: %ld líneas de asientos (%ld con códigos que cambian)\n", lineas, filas);
    std::printf("%-28s %6.2f s (razón %.2f)\n", "buscar y contar:", busqueda.segundos,
                busqueda.segundos / base.segundos);
    linea("rubro --ejecutar con ellas:", conReferencias, base);
    std::printf("buscar y contar / rubro --ejecutar: %.2f (objetivo: a lo sumo 1.0)\n",
                busqueda.segundos / ahora.segundos);
    // What the search adds to a run: the run on the copy with the lines less the run without them.
    std::printf("(con ellas - sin ellas) / rubro --ejecutar: %.2f, cpu %.2f\n",
                (conReferencias.segundos - ahora.segundos) / ahora.segundos,
                (conReferencias.cpu - ahora.cpu) / ahora.cpu);
    std::printf("\ncolumna elegida (--referencias ASIENTOS_LINEAS.CUENTA):\n");
    linea("UPDATE de la columna:", columna, columna);
    linea("rubro --ejecutar elegida:", conElegida, columna);
    std::printf("(elegida - sin elegir) / UPDATE de la columna: %.2f, cpu %.2f (objetivo: a lo sumo 2.0)\n",
                (conElegida.segundos - conReferencias.segundos) / columna.segundos,
                (conElegida.cpu - conReferencias.cpu) / columna.cpu);
    return 0;
}
