// Start-up, the account-code migration and batch mode, on real SQLite files.
#include "app/IniciarSistema.h"
#include "migracion/cerrojo.h"
#include "migracion/diario.h"
#include "migracion/identidad_base.h"
#include "app/fin_programa.h"
#include "migracion/carpetas.h"
#include "migracion/deshacer.h"
#include "migracion/migracion.h"
#include "app/parametros.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "db/frmAcceso.h"
#include "lookup/Lib_ClsCons3.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/plan_de_cuentas.h"
#include "support/temp_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class Migracion : public PlanDeCuentas {
protected:
    void sinUnique() {
        base.exec(
            u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE "
            "NOCASE, NOMBRE VARCHAR(40));"_s);
    }
    // A step of thousands of rows, enough to be written by one pass over the table: 3,000 codes
    // "nnXYdddd" (named g1...g3000), beside a BLOB, a text with an emoji and one with blanks of
    // the same length, a shorter code and a Null. `tabla` replaces MA_CUENTAS; `conId`: its key ID
    // is a text, the row's name.
    void pasoGrande(const QString& tabla, bool conId) {
        base.exec(u"DROP TABLE MA_CUENTAS; "_s + tabla + u"; INSERT INTO MA_CUENTAS ("_s + (conId ? u"ID, "_s : u""_s) +
                  u"CODIGO, NOMBRE) SELECT "_s + (conId ? u"nombre, "_s : u""_s) +
                  u"codigo, nombre FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                  "3000) SELECT printf('%02dXY%04d', i % 100, i) AS codigo, 'g' || i AS nombre FROM n UNION ALL "
                  "VALUES (CAST('ABXYCDEF' AS BLOB), 'b'), ('A😀XYBCDE', 'e'), ('  61XY0123  ', 'c'), ('12345', "
                  "'p'), (NULL, 'z'))"_s);
    }
    // How many of the 3,000 hold their new code, and the rest as kind and value.
    QString resultadoPasoGrande() const {
        return base.scalar(
                   u"SELECT count(*) FROM MA_CUENTAS WHERE NOMBRE LIKE 'g%' AND CODIGO = printf('%02d%04d', "
                   "CAST(substr(NOMBRE, 2) AS INT) % 100, CAST(substr(NOMBRE, 2) AS INT))"_s) +
               u' ' +
               base.scalar(
                   u"SELECT group_concat(NOMBRE || '=' || typeof(CODIGO) || ':' || quote(CODIGO), ' ') FROM "
                   "(SELECT * FROM MA_CUENTAS WHERE NOMBRE NOT LIKE 'g%' ORDER BY NOMBRE)"_s);
    }
    QString todosLosCodigos() const {
        return base.scalar(
            u"SELECT group_concat(NOMBRE || '=' || quote(CODIGO), ' ') FROM (SELECT * FROM MA_CUENTAS ORDER BY NOMBRE)"_s);
    }
    // The next case of a table of them: no connection, no journals of the one before.
    void otroCaso() {
        ReiniciarConexion();
        QDir(carpeta.filePath(u"migraciones"_s)).removeRecursively();
    }
    // Undoes run `r`: every code as `antes` had it, and the file sound.
    void deshacerHastaComoEstaba(const ResultadoMigracion& r, const QString& antes) {
        const ResultadoDeshacer d = DeshacerMigracion(r.diario);
        EXPECT_EQ(d.desenlace, ResultadoDeshacer::Desenlace::Restaurado) << d.motivo.toStdString();
        EXPECT_EQ(todosLosCodigos(), antes);
        EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
    }
};

TEST_F(Migracion, ArranqueCompleto) {
    conectar();
    EXPECT_EQ(db().Cnn().CommandTimeout(), 360);
    EXPECT_EQ(modGlobal().gUsuarioLogeado, u"admin"_s);
    EXPECT_EQ(modGlobal().gCaja, u"1"_s);
    EXPECT_EQ(modGlobal().gTituloClientes, u"Clientes"_s);
    EXPECT_EQ(modGlobal().gUnidadNegocio, u"   7"_s);
    EXPECT_TRUE(clsCons3().gUsarMascarasConsultas);
    EXPECT_EQ(clsCons3().gConnString, db().gConnString);
    const QString catalogo = carpeta.filePath(u"consultas.vlm"_s);
    EXPECT_EQ(clsCons3().gRutaMascaraConsultas, catalogo);
    EXPECT_EQ(QFile(catalogo).size(), 8414);

    // A catalogue that exists is left as it is.
    ReiniciarConexion();
    QFile f(catalogo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("editado a mano\r\n");
    f.close();
    conectar();
    EXPECT_EQ(QFile(catalogo).size(), 16);
}

TEST_F(Migracion, SinConexionTerminaElPrograma) {
    const Arranque a = Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + carpeta.filePath(u"falta.db"_s) +
                                           u";@Usuario=admin;@Password=pw;"_s);
    ScriptedScope ops;
    ops.queueAnswer(ui::vbNo);
    EXPECT_THROW(IniciarSistema(a), FinDelPrograma);
    EXPECT_FALSE(QFile::exists(carpeta.filePath(u"falta.db"_s)));
}

TEST_F(Migracion, CodigosDeCincoOMasPierdenTerceroYCuarto) {
    cuentas(
        u"('ABCDEFG', 'a'), (' 12345 ', 'b'), ('1234', 'c'), ('', 'd'), (NULL, 'e'), ('ABCDE', 'f'), ('12 3 4', 'g')"_s);
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.leidas, 7);
    EXPECT_EQ(r.cambiadas, 4);
    EXPECT_EQ(codigos(), u"ABEFG,125,1234,,<null>,ABE,12 4"_s);
    EXPECT_EQ(base.scalar(u"SELECT group_concat(NOMBRE, '') FROM MA_CUENTAS"_s), u"abcdefg"_s);
}

// The rows are written as they are added: the progress is heard during that, rising to the total.
TEST_F(Migracion, ElAvanceSeOyeMientrasSeEscribe) {
    base.exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
        "INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) SELECT substr(printf('%06d', i), 1, 2) || 'XX' || "
        "substr(printf('%06d', i), 3), 'n' FROM n"_s);
    conectar();
    std::vector<std::pair<long, long>> avisos;
    OpcionesMigracion o;
    o.progreso = [&](long hechas, long total) { avisos.emplace_back(hechas, total); };
    ASSERT_EQ(MigrarCuentas(o).cambiadas, 25000);
    ASSERT_GE(avisos.size(), 3u);
    for (std::size_t i = 0; i < avisos.size(); ++i) {
        EXPECT_EQ(avisos[i].second, 25000);
        if (i > 0) { EXPECT_GT(avisos[i].first, avisos[i - 1].first); }
    }
    EXPECT_EQ(avisos.back().first, 25000);
    EXPECT_EQ(base.scalar(u"SELECT CODIGO FROM MA_CUENTAS WHERE ID = 12345"_s), u"012345"_s);
}

TEST_F(Migracion, TablaVaciaNoCambiaNada) {
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.leidas, 0);
    EXPECT_EQ(codigos(),
              u"<null>"_s.isEmpty() ? QString() : base.scalar(u"SELECT group_concat(CODIGO) FROM MA_CUENTAS"_s));
}

TEST_F(Migracion, UnFalloEnMedioDejaTodoComoEstaba) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b'), ('1100103', 'c')"_s);
    base.exec(
        u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS WHEN old.CODIGO = '1100102' "
        "BEGIN SELECT RAISE(ABORT, 'cuenta bloqueada'); END;"_s);
    conectar();
    try {
        MigrarCuentas();
        FAIL() << "la migración debía fallar";
    } catch (const vb::Error& e) {
        EXPECT_TRUE(e.description().contains(u"cuenta bloqueada"_s));
        EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s));
    }
    EXPECT_EQ(codigos(), u"1100101,1100102,1100103"_s);
}

TEST_F(Migracion, UnCodigoRepetidoSoloAMitadDeCaminoNoImpide) {
    // 1200345 becomes 12345 while the account 12345 (which becomes 125) still holds it, and
    // 120000345 becomes 1200345: each waits for the account that holds its new code.
    cuentas(u"('120000345', 'x'), ('1200345', 'a'), ('12345', 'b'), ('99999', 'c')"_s);
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"1200345,12345,125,999"_s);
}

TEST_F(Migracion, LasColisionesSeRechazanAntesDeEscribir) {
    sinUnique();
    cuentas(
        u"('125', 'a'), ('AB12CDE', 'b'), ('12345', 'c'), ('AB34CDE', 'd'), ('XY', 'e'), ('xy ', 'f'), "
        "('QQ99RST', 'g'), ('QQ99RST', 'h'), ('7700777', 'i')"_s);
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.desenlace, Desenlace::Colisiones);
    QStringList lineas;
    for (const Colision& c : r.plan.colisiones) lineas << LineaColision(c);
    // Duplicates that were there before (XY, QQ99RST) are not collisions.
    EXPECT_EQ(lineas, (QStringList{u"REPETIDO\t125\t125,12345"_s, u"REPETIDO\tABCDE\tAB12CDE,AB34CDE"_s}));
    EXPECT_EQ(codigos(), u"125,AB12CDE,12345,AB34CDE,XY,xy ,QQ99RST,QQ99RST,7700777"_s);
    EXPECT_FALSE(QDir(carpeta.filePath(u"migraciones"_s)).exists());
}

// Under a unique key (EMPRESA, CODIGO) the same code may stand in two companies: codes that end up
// equal collide only within one company, and the line names it. Where another unique key holds the
// code without EMPRESA, the codes are judged in the whole table, as where no unique key holds it.
TEST_F(Migracion, LasColisionesSeJuzganDentroDeLaClaveUnicaDeLaTabla) {
    struct Caso {
        const char* nombre;
        const char16_t* indice;
        QStringList lineas;
    };
    const Caso casos[] = {
        {"por empresa", u"", {u"REPETIDO\t111\t11001,111\tEMPRESA=1"_s}},
        {"otra clave sin la empresa", u"CREATE UNIQUE INDEX UQ_NOMBRE ON MA_CUENTAS (CODIGO, NOMBRE);",
         {u"REPETIDO\t111\t11001,111"_s}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        otroCaso();
        base.exec(
            u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (EMPRESA INTEGER, CODIGO VARCHAR(20), NOMBRE TEXT, "
            "PRIMARY KEY (EMPRESA, CODIGO)); INSERT INTO MA_CUENTAS VALUES (1, '11001', 'a'), (1, '111', 'b'), "
            "(2, '11001', 'c'), (3, '111', 'd');"_s +
            QString::fromUtf16(c.indice));
        conectar();
        const ResultadoMigracion r = MigrarCuentas();
        EXPECT_EQ(r.desenlace, Desenlace::Colisiones);
        QStringList lineas;
        for (const Colision& k : r.plan.colisiones) lineas << LineaColision(k);
        EXPECT_EQ(lineas, c.lineas);
    }
}

TEST_F(Migracion, SimularListaLasColisionesAunqueLaClaveSeaUnica) {
    cuentas(u"('125', 'a'), ('12345', 'b'), ('ABCDEFG', 'c')"_s);
    conectar();
    OpcionesMigracion o;
    o.simular = true;
    const ResultadoMigracion r = MigrarCuentas(o);
    EXPECT_EQ(r.desenlace, Desenlace::Colisiones);
    ASSERT_EQ(r.plan.colisiones.size(), 1u);
    EXPECT_EQ(LineaColision(r.plan.colisiones[0]), u"REPETIDO\t125\t125,12345"_s);
    ASSERT_EQ(r.plan.cambiadas(), 2u);
    EXPECT_EQ(r.plan.anterior(1), u"ABCDEFG"_s);
    EXPECT_EQ(r.plan.nuevo(1), u"ABEFG"_s);
    EXPECT_EQ(codigos(), u"125,12345,ABCDEFG"_s);
}

TEST_F(Migracion, SimularNoEscribeNiDejaDiario) {
    cuentas(u"('12345', 'a'), ('ABCDEFG', 'b')"_s);
    conectar();
    OpcionesMigracion o;
    o.simular = true;
    const ResultadoMigracion r = MigrarCuentas(o);
    EXPECT_EQ(r.desenlace, Desenlace::Simulada);
    EXPECT_EQ(r.cambiadas, 2);
    EXPECT_TRUE(r.diario.isEmpty());
    EXPECT_EQ(codigos(), u"12345,ABCDEFG"_s);
    EXPECT_FALSE(MigracionRegistrada());
}

TEST_F(Migracion, CodigosBinariosNumericosYConEmoji) {
    // Without a declared type the column keeps each value's own kind.
    base.exec(
        u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO, NOMBRE VARCHAR(40));"
        "INSERT INTO MA_CUENTAS (CODIGO) VALUES (CAST('ABCDEFG' AS BLOB)), (1200345), (12345.5), ('A😀BCDE'), "
        "(x'00FF0102'), ('  61001  ');"_s);
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.desenlace, Desenlace::Hecha);
    EXPECT_EQ(r.cambiadas, 5);
    EXPECT_EQ(base.scalar(u"SELECT group_concat(typeof(CODIGO) || ':' || quote(CODIGO), ' ') FROM "
                          "(SELECT CODIGO FROM MA_CUENTAS ORDER BY ID)"_s)
                  .toStdString(),
              "blob:X'4142454647' integer:12345 real:125.5 text:'A😀DE' blob:X'00FF0102' text:'611'");
}

TEST_F(Migracion, UnBinarioEnUnaColumnaDeTextoNoEsUnConflicto) {
    base.exec(u"INSERT INTO MA_CUENTAS (CODIGO) VALUES (CAST('1100101' AS BLOB)), ('1100102');"_s);
    conectar();
    EXPECT_EQ(MigrarCuentas().cambiadas, 2);
    EXPECT_EQ(base.scalar(u"SELECT group_concat(typeof(CODIGO) || ':' || CAST(CODIGO AS TEXT), ' ') FROM "
                          "(SELECT CODIGO FROM MA_CUENTAS ORDER BY ID)"_s),
              u"blob:11101 text:11102"_s);
}

TEST_F(Migracion, FaltaLaTablaOLaColumna) {
    base.exec(u"DROP TABLE MA_CUENTAS;"_s);
    conectar();
    const std::pair<QString, QString> casos[] = {
        {{}, u"no tiene la tabla MA_CUENTAS"_s},
        {u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20));"_s, u"no tiene la columna CODIGO"_s},
    };
    for (const auto& [sql, mensaje] : casos) {
        if (!sql.isEmpty()) base.exec(sql);
        try {
            MigrarCuentas();
            ADD_FAILURE() << "debía fallar";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(mensaje)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QFileInfo(base.path()).canonicalFilePath()))
                << e.description().toStdString();
        }
    }
}

// The migration program's start-up checks the tables before anything reads them: a wrong
// database is said once, naming it and what it lacks; the operator chooses another database in
// the access dialog, or the program ends.
TEST_F(Migracion, UnaBaseSinSusTablasLoDiceUnaVezAlArrancar) {
    TempDb otra;
    otra.exec(u"CREATE TABLE x(a);"_s);
    Arranque a = Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + otra.path() + u";@Usuario=admin;"_s);
    a.comprobarTablas = true;
    {
        ScriptedScope ops;
        ops.queueAnswer(ui::vbNo);
        EXPECT_THROW(IniciarSistema(a), FinDelPrograma);
        ASSERT_EQ(ops.prompts.size(), 1u);
        const QString& t = ops.prompts[0].text;
        EXPECT_TRUE(t.contains(u"Base de datos: archivo SQLite "_s + QFileInfo(otra.path()).canonicalFilePath()))
            << t.toStdString();
        EXPECT_TRUE(
            t.contains(u"le faltan las tablas MA_CUENTAS (el plan de cuentas), ta_usuarios (los usuarios) y "
                       "TA_CONFIGURACION (la configuración)."_s))
            << t.toStdString();
        EXPECT_EQ(ops.prompts[0].buttons, ui::vbYesNo);
        EXPECT_FALSE(db().gOpenFlag);
    }
    // Only the settings are missing: said the same way. "Sí" offers the access dialog, here
    // given the right database, and the start-up goes on there.
    ReiniciarConexion();
    otra.exec(u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20));"_s);
    ScriptedScope ops;
    ops.queueAnswer(ui::vbYes);
    ops.queueModal([&](ui::Modal& m) {
        auto& acceso = dynamic_cast<frmAcceso&>(m);
        EXPECT_EQ(acceso.TxtDbName, otra.path());
        acceso.TxtDbName = base.path();
        acceso.Aceptar = true;
    });
    IniciarSistema(a);
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_TRUE(ops.prompts[0].text.contains(u"le faltan las tablas ta_usuarios (los usuarios) y TA_CONFIGURACION"_s))
        << ops.prompts[0].text.toStdString();
    EXPECT_TRUE(db().gOpenFlag);
    EXPECT_EQ(db().gDbName, base.path());
    EXPECT_TRUE(db().gEsAdmin);
    EXPECT_EQ(modGlobal().gUnidadNegocio, u"   7"_s);
    EXPECT_EQ(modGlobal().gTituloClientes, u"Clientes"_s);
}

// The window asks once before the first write, knowing what would change; "no" leaves
// everything as it was. Nothing is asked when nothing would be written.
TEST_F(Migracion, LaConfirmacionLlegaConElPlanAntesDeEscribir) {
    cuentas(u"('ABCDEFG', 'a'), ('12', 'b'), ('1100101', 'c')"_s);
    conectar();
    std::vector<std::size_t> preguntas;
    bool respuesta = false;
    OpcionesMigracion o;
    o.confirmarEscritura = [&](const PlanMigracion& plan) {
        preguntas.push_back(plan.cambiadas());
        EXPECT_EQ(codigos(), u"ABCDEFG,12,1100101"_s);
        return respuesta;
    };
    const ResultadoMigracion no = MigrarCuentas(o);
    EXPECT_EQ(no.desenlace, Desenlace::Cancelada);
    EXPECT_EQ(preguntas, std::vector<std::size_t>{2});
    EXPECT_EQ(codigos(), u"ABCDEFG,12,1100101"_s);
    EXPECT_TRUE(QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s}).isEmpty());

    o.simular = true;
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::Simulada);
    EXPECT_EQ(preguntas.size(), 1u);

    o.simular = false;
    respuesta = true;
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::Hecha);
    EXPECT_EQ(preguntas.size(), 2u);
    EXPECT_EQ(codigos(), u"ABEFG,12,11101"_s);

    // A repeat that would change nothing writes nothing, and asks nothing.
    base.exec(u"DELETE FROM MA_CUENTAS WHERE ID > 1; UPDATE MA_CUENTAS SET CODIGO = '12';"_s);
    o.repetir = true;
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::Hecha);
    EXPECT_EQ(preguntas.size(), 2u);
}

TEST_F(Migracion, ElDiarioAnotaCadaCambioYSeConfirma) {
    cuentas(u"('1200345', 'a'), ('12', 'b'), ('12345', 'c'), (NULL, 'd')"_s);
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    ASSERT_FALSE(r.diario.isEmpty());
    EXPECT_EQ(QFileInfo(r.diario).absolutePath(), QDir(carpeta.filePath(u"migraciones"_s)).absolutePath());
    EXPECT_TRUE(QFileInfo(r.diario).fileName().endsWith(u"-prueba.db.diario"_s));
    const auto leido = LeerArchivoDiario(r.diario);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    const Diario& d = std::get<Diario>(leido);
    EXPECT_EQ(d.cabecera.servidor, u"(sqlite)"_s);
    EXPECT_EQ(d.cabecera.base, QFileInfo(base.path()).canonicalFilePath());
    EXPECT_EQ(d.cabecera.usuario, u"admin"_s);
    EXPECT_EQ(d.cabecera.login, LoginDelSistema());
    EXPECT_EQ(d.cabecera.equipo, NombreDelEquipo());
    EXPECT_EQ(d.cabecera.leidas, 4);
    EXPECT_EQ(d.cabecera.cambiadas, 2);
    EXPECT_EQ(d.cabecera.clave, QStringList{u"ID"_s});
    ASSERT_EQ(d.cuentas.size(), 2u);
    // In the order of writing: the shorter old code first.
    EXPECT_EQ(d.cuentas[0].clave, (std::vector<ValorGuardado>{{ValorGuardado::Tipo::Entero, u"3"_s}}));
    EXPECT_EQ(d.cuentas[0].anterior, (ValorGuardado{ValorGuardado::Tipo::Texto, u"12345"_s}));
    EXPECT_EQ(d.cuentas[0].nuevo, (ValorGuardado{ValorGuardado::Tipo::Texto, u"125"_s}));
    EXPECT_EQ(d.cuentas[1].anterior.texto, u"1200345"_s);
    EXPECT_TRUE(d.vigente());
    EXPECT_GE(*d.confirmado, d.cabecera.inicio);
}

// Another process holds the database's write lock, or another run this computer's lock file,
// for longer than the time-out: the run gives up with the reason, nothing changed, no journal.
// Once the lock is let go, a run migrates.
TEST_F(Migracion, UnBloqueoMasLargoQueElTiempoDeEsperaNoCambiaNada) {
    cuentas(u"('1100101', 'a'), ('12', 'b')"_s);
    conectar();
    db().Cnn().setCommandTimeout(1);
    struct Caso {
        const char* nombre;
        std::function<std::function<void()>()> tomar;  // takes the lock, returns how to let it go
        QString motivo;
    };
    const Caso casos[] = {
        {"escritura de la base",
         [&]() -> std::function<void()> {
             sqlite3* otra = nullptr;
             EXPECT_EQ(sqlite3_open(base.path().toUtf8().constData(), &otra), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(otra, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
             return [otra] {
                 sqlite3_exec(otra, "ROLLBACK", nullptr, nullptr, nullptr);
                 sqlite3_close(otra);
             };
         },
         u"bloqueada por otro proceso"_s},
        {"archivo de bloqueo del equipo",
         [&]() -> std::function<void()> {
             auto otro = std::make_shared<CerrojoBase>(CarpetaDeLaAplicacion(), IdentidadBase::actual(), 1);
             return [otro]() mutable { otro.reset(); };
         },
         u"Otra ejecución de Rubro sobre"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::function<void()> soltar = c.tomar();
        try {
            MigrarCuentas();
            ADD_FAILURE() << "se esperaba un error";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(c.motivo)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s));
        }
        soltar();
        EXPECT_EQ(codigos(), u"1100101,12"_s);
        EXPECT_TRUE(QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s}).isEmpty());
    }
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"11101,12"_s);
}

TEST_F(Migracion, UnFalloEnMedioDejaElDiarioSinConfirmar) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b'), ('1100103', 'c')"_s);
    base.exec(
        u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS WHEN old.CODIGO = '1100103' "
        "BEGIN SELECT RAISE(ABORT, 'cuenta bloqueada'); END;"_s);
    conectar();
    EXPECT_THROW(MigrarCuentas(), vb::Error);
    EXPECT_EQ(codigos(), u"1100101,1100102,1100103"_s);
    const QStringList diarios = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s});
    ASSERT_EQ(diarios.size(), 1);
    const auto leido = LeerArchivoDiario(carpeta.filePath(u"migraciones/"_s + diarios[0]));
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    EXPECT_TRUE(std::get<Diario>(leido).completo);
    EXPECT_FALSE(std::get<Diario>(leido).confirmado);
    EXPECT_FALSE(MigracionRegistrada());

    // The journal of a rolled-back run stops no later run, and stays unconfirmed.
    base.exec(u"DROP TRIGGER falla;"_s);
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"11101,11102,11103"_s);
    const auto despues = LeerArchivoDiario(carpeta.filePath(u"migraciones/"_s + diarios[0]));
    ASSERT_TRUE(std::holds_alternative<Diario>(despues));
    EXPECT_FALSE(std::get<Diario>(despues).confirmado);

    // Nor does a later run take it for one cut short after its commit: the table holds its new
    // codes only because the run after it wrote them.
    QStringList avisos;
    OpcionesMigracion o;
    o.aviso = [&](const QString& t) { avisos << t; };
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::YaMigrada);
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join(u'\n').toStdString();
    const auto alFinal = LeerArchivoDiario(carpeta.filePath(u"migraciones/"_s + diarios[0]));
    ASSERT_TRUE(std::holds_alternative<Diario>(alFinal));
    EXPECT_FALSE(std::get<Diario>(alFinal).confirmado);
}

// A trigger of TA_CONFIGURACION that removes or changes the run's record left a run reported done
// with no record: no guard against a second run, and a journal that could never be undone. The
// record is read back before the commit; without it nothing is kept. The undo is held to the same.
TEST_F(Migracion, SinSuAnotacionLaEjecucionNoSeGuarda) {
    struct Caso {
        const char* nombre;
        const char16_t* disparador;
    };
    const Caso casos[] = {
        {"la borra", u"AFTER INSERT ON TA_CONFIGURACION BEGIN DELETE FROM TA_CONFIGURACION WHERE CLAVE = "
                     u"new.CLAVE; END"},
        {"la cambia", u"AFTER INSERT ON TA_CONFIGURACION BEGIN UPDATE TA_CONFIGURACION SET VALOR = 'otra' "
                      u"WHERE CLAVE = new.CLAVE; END"},
    };
    cuentas(u"('1100101', 'a'), ('1100102', 'b')"_s);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        otroCaso();
        base.exec(u"CREATE TRIGGER quita "_s + QString::fromUtf16(c.disparador) + u';');
        conectar();
        try {
            MigrarCuentas();
            ADD_FAILURE() << "la ejecución se dio por hecha";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(u"anotación de la migración"_s)) << e.what();
            EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s)) << e.what();
        }
        EXPECT_EQ(codigos(), u"1100101,1100102"_s);
        EXPECT_FALSE(MigracionRegistrada());
        base.exec(u"DROP TRIGGER quita;"_s);
    }
    // A trigger that writes the record again after an undo removed it: the undo keeps nothing.
    otroCaso();
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    ASSERT_EQ(r.desenlace, Desenlace::Hecha);
    base.exec(
        u"CREATE TRIGGER vuelve AFTER DELETE ON TA_CONFIGURACION BEGIN INSERT INTO TA_CONFIGURACION "
        "VALUES (old.CLAVE, old.VALOR, old.VALORAUX); END;"_s);
    EXPECT_THROW(DeshacerMigracion(r.diario), vb::Error);
    EXPECT_EQ(codigos(), u"11101,11102"_s);
    base.exec(u"DROP TRIGGER vuelve;"_s);
    EXPECT_EQ(DeshacerMigracion(r.diario).desenlace, ResultadoDeshacer::Desenlace::Restaurado);
    EXPECT_EQ(codigos(), u"1100101,1100102"_s);
    EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
}

// A run killed after its commit but before its "confirmado" mark: the next run finds the journal's
// new codes in the table, confirms the journal and is refused, instead of shortening every code
// again.
TEST_F(Migracion, UnaEjecucionCortadaTrasGuardarCuentaComoMigrada) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b'), ('12', 'c')"_s);
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    ASSERT_EQ(r.desenlace, Desenlace::Hecha);
    QFile archivo(r.diario);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    QByteArray texto = archivo.readAll();
    archivo.close();
    const qsizetype marca = texto.indexOf("\nconfirmado\t");
    ASSERT_GT(marca, 0);
    texto.truncate(marca + 1);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    archivo.write(texto);
    archivo.close();

    QStringList avisos;
    OpcionesMigracion o;
    o.aviso = [&](const QString& t) { avisos << t; };
    const ResultadoMigracion otra = MigrarCuentas(o);
    EXPECT_EQ(otra.desenlace, Desenlace::YaMigrada);
    EXPECT_EQ(codigos(), u"11101,11102,12"_s);
    ASSERT_TRUE(otra.antecedente);
    EXPECT_EQ(otra.antecedente->diario, r.diario);
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].contains(r.diario)) << avisos[0].toStdString();
    const auto leido = LeerArchivoDiario(r.diario);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    EXPECT_TRUE(std::get<Diario>(leido).vigente());
}

TEST_F(Migracion, LaSegundaEjecucionPreguntaYSoloSigueConSi) {
    cuentas(u"('ABCDEFGHI', 'a')"_s);
    conectar();
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);

    std::vector<Antecedente> preguntas;
    OpcionesMigracion o;
    o.confirmarRepeticion = [&](const Antecedente& a) {
        preguntas.push_back(a);
        return false;
    };
    ResultadoMigracion r = MigrarCuentas(o);
    EXPECT_EQ(r.desenlace, Desenlace::YaMigrada);
    ASSERT_EQ(preguntas.size(), 1u);
    EXPECT_EQ(preguntas[0].usuario, u"admin"_s);
    EXPECT_EQ(preguntas[0].cambiadas, 1);
    EXPECT_TRUE(PreguntaRepeticion(preguntas[0])
                    .endsWith(u" por admin (1 cuentas modificadas). ¿Desea ejecutar el proceso otra vez?"_s));
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);

    // Without anyone to ask, a repetition is refused; a yes, or repetir, lets it run.
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::YaMigrada);
    o.confirmarRepeticion = [](const Antecedente&) { return true; };
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"ABGHI"_s);
    o = {};
    o.repetir = true;
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"ABI"_s);
}

// Whatever the row key (none but rowid, a text, a whole number beyond 32 bits, two columns), the
// codes are written by it and read back exactly, and undo finds every row by it again.
TEST_F(Migracion, CadaFormaDeClaveEscribeYDeshaceSusFilas) {
    struct Caso {
        const char* nombre;
        QString tabla;
        QString filas;
    };
    const Caso casos[] = {
        {"rowid", u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(40))"_s,
         u"('1200345', 'a'), ('12345', 'b'), ('99', 'c')"_s},
        {"texto",
         u"CREATE TABLE MA_CUENTAS (ID VARCHAR(10) PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(40))"_s,
         u"('x''1', '1200345', 'a'), ('ñ', '12345', 'b'), ('z', '99', 'c')"_s},
        {"entero grande",
         u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(40))"_s,
         u"(9007199254740993, '1200345', 'a'), (-5000000000, '12345', 'b'), (3, '99', 'c')"_s},
        {"dos columnas",
         u"CREATE TABLE MA_CUENTAS (A TEXT, B INTEGER, CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(40), "
         "PRIMARY KEY (A, B)) WITHOUT ROWID"_s,
         u"('1', 2, '1200345', 'a'), ('1', 1, '12345', 'b'), ('0', 9, '99', 'c')"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        otroCaso();
        base.exec(u"DROP TABLE MA_CUENTAS; "_s + c.tabla + u"; INSERT INTO MA_CUENTAS VALUES "_s + c.filas);
        conectar();
        const QString antes = todosLosCodigos();
        const ResultadoMigracion r = MigrarCuentas();
        ASSERT_EQ(r.desenlace, Desenlace::Hecha);
        EXPECT_EQ(todosLosCodigos().toStdString(), "a='12345' b='125' c='99'");
        deshacerHastaComoEstaba(r, antes);
    }
}

// A row the engine leaves as it was (a trigger that skips it) makes the step change fewer rows
// than planned: the run stops and nothing is changed.
TEST_F(Migracion, UnaFilaQueNoSeEscribeDejaTodoComoEstaba) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b'), ('12345', 'c')"_s);
    base.exec(
        u"CREATE TRIGGER salta BEFORE UPDATE ON MA_CUENTAS WHEN old.CODIGO = '1100102' "
        "BEGIN SELECT RAISE(IGNORE); END;"_s);
    conectar();
    try {
        MigrarCuentas();
        FAIL() << "la migración debía fallar";
    } catch (const vb::Error& e) {
        EXPECT_TRUE(e.description().contains(u"1 ya no tenían el código leído"_s)) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s));
    }
    EXPECT_EQ(codigos(), u"1100101,1100102,12345"_s);
}

// A step that changes thousands of rows is written by one pass over the table (keys by number,
// codes by text; the rest of the step by key): every kind of code and key comes out as the
// row-by-row writing gives it, and undo puts every row back.
TEST_F(Migracion, UnPasoDeMilesDeFilasSeEscribeYSeDeshace) {
    struct Caso {
        const char* nombre;
        QString tabla;
        bool conId;
    };
    const Caso casos[] = {
        {"entero",
         u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE, "
         "NOMBRE VARCHAR(40))"_s,
         false},
        {"rowid", u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(40))"_s, false},
        {"texto", u"CREATE TABLE MA_CUENTAS (ID VARCHAR(10) PRIMARY KEY, CODIGO, NOMBRE VARCHAR(40))"_s, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        otroCaso();
        pasoGrande(c.tabla, c.conId);
        conectar();
        const QString antes = todosLosCodigos();
        const ResultadoMigracion r = MigrarCuentas();
        ASSERT_EQ(r.desenlace, Desenlace::Hecha);
        EXPECT_EQ(r.cambiadas, 3004);
        EXPECT_EQ(resultadoPasoGrande().toStdString(),
                  "3000 b=blob:X'414243444546' c=text:'610123' e=text:'A😀BCDE' p=text:'125' z=null:NULL");
        deshacerHastaComoEstaba(r, antes);
    }
}

// In the pass too, a row a trigger changes before the pass reaches it stops the run, and nothing
// is changed: one whose code is no longer the one read, and one whose key moved after the pass
// chose it by its key (it would have taken a Null).
TEST_F(Migracion, EnLaPasadaUnaFilaCambiadaDejaTodoComoEstaba) {
    struct Caso {
        const char* nombre;
        QString cambio;
        QString mensaje;
    };
    const Caso casos[] = {
        {"código", u"SET CODIGO = 'ZZXY0000'"_s, u"ya no tiene el valor leído"_s},
        {"clave", u"SET ID = ID + 1000000"_s, u"ya no tiene la clave leída"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        otroCaso();
        // A key of its own, not the rowid: the pass finds the row by the rowid and reads the key.
        pasoGrande(u"CREATE TABLE MA_CUENTAS (ID BIGINT PRIMARY KEY, CODIGO VARCHAR(20), NOMBRE VARCHAR(40))"_s, true);
        base.exec(
            u"UPDATE MA_CUENTAS SET ID = rowid; CREATE TRIGGER otra AFTER UPDATE OF CODIGO ON MA_CUENTAS "
            "WHEN old.NOMBRE = 'g10' BEGIN UPDATE MA_CUENTAS "_s +
            c.cambio + u" WHERE NOMBRE = 'g2500'; END;"_s);
        const QString antes = todosLosCodigos();
        conectar();
        try {
            MigrarCuentas();
            ADD_FAILURE() << "la migración debía fallar";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(c.mensaje)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s));
        }
        EXPECT_EQ(todosLosCodigos(), antes);
    }
}

// The record travels with the data: a copy of a migrated database says so under any name and with
// any application folder; an unmigrated backup put back at the same path is migrated.
TEST_F(Migracion, ElRegistroViajaConLaBase) {
    cuentas(u"('1100101', 'a'), ('12', 'b')"_s);
    const QString copia = base.folder() + u"/antes.db"_s;
    ASSERT_TRUE(QFile::copy(base.path(), copia));
    conectar();
    ASSERT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
    const QString movida = base.folder() + u"/movida.db"_s;
    ASSERT_TRUE(QFile::copy(base.path(), movida));

    QTemporaryDir otraCarpeta;
    qputenv("RUBRO_CARPETA", otraCarpeta.path().toUtf8());
    ReiniciarConexion();
    IniciarSistema(Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + movida + u";@Usuario=admin;"_s));
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.desenlace, Desenlace::YaMigrada);
    ASSERT_TRUE(r.antecedente);
    EXPECT_TRUE(r.antecedente->diario.isEmpty());  // its journal is in the other folder
    EXPECT_EQ(r.antecedente->usuario, u"admin"_s);
    EXPECT_EQ(r.antecedente->cambiadas, 1);

    // The backup from before the run, put back where the migrated file was.
    qputenv("RUBRO_CARPETA", carpeta.path().toUtf8());
    ReiniciarConexion();
    ASSERT_TRUE(QFile::remove(base.path()));
    ASSERT_TRUE(QFile::copy(copia, base.path()));
    conectar();
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"11101,12"_s);
}

// A journal of the folder that cannot be read is said, once, and changes nothing of the guard:
// the database's record does.
TEST_F(Migracion, UnDiarioIlegibleSeAvisaYLaGuardiaSigue) {
    cuentas(u"('1100101', 'a')"_s);
    conectar();
    const QString diario = MigrarCuentas().diario;
    QFile f(diario);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("confirmad0\tayer\n");
    f.close();
    QStringList avisos;
    OpcionesMigracion o;
    o.aviso = [&](const QString& t) { avisos << t; };
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::YaMigrada);
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].startsWith(u"No se pudo leer el diario «"_s + diario)) << avisos[0].toStdString();
    EXPECT_EQ(codigos(), u"11101"_s);
}

// The application folder and what the program keeps there are this user's only: a folder others
// may write in, or that is another user's, is refused before anything is read or written; a
// symbolic link at the lock file's path is refused at once, an empty file there is no obstacle.
TEST_F(Migracion, LaCarpetaYSusArchivosSonDelUsuario) {
    cuentas(u"('1100101', 'a')"_s);
    conectar();
    const QString lock = carpeta.filePath(u"rubro-"_s + IdentidadBase::actual().nombreUnico() + u".lock"_s);
    struct Caso {
        const char* nombre;
        std::function<void()> preparar, deshacer;
        QString mensaje;
    };
    const QByteArray ruta = carpeta.path().toLocal8Bit();
    const Caso casos[] = {
        {"escribible por otros", [&] { ::chmod(ruta.constData(), 0777); }, [&] { ::chmod(ruta.constData(), 0700); },
         u"Otros usuarios pueden escribir en la carpeta"_s},
        {"de otro usuario",
         [&] {
             if (::geteuid() == 0) (void)!::chown(ruta.constData(), 65534, 65534);
         },
         [&] { (void)!::chown(ruta.constData(), ::geteuid(), ::getegid()); }, u"es de otro usuario"_s},
        {"enlace en el bloqueo", [&] { QFile::link(carpeta.filePath(u"otro"_s), lock); }, [&] { QFile::remove(lock); },
         u"es un enlace simbólico"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (QString::fromLatin1(c.nombre) == u"de otro usuario"_s && ::geteuid() != 0) continue;
        c.preparar();
        try {
            MigrarCuentas();
            ADD_FAILURE() << "debía rechazarse";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(c.mensaje)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s));
        }
        c.deshacer();
        EXPECT_EQ(codigos(), u"1100101"_s);
        EXPECT_FALSE(QFile::exists(carpeta.filePath(u"otro"_s)));
    }
    QFile vacio(lock);
    ASSERT_TRUE(vacio.open(QIODevice::WriteOnly));
    vacio.close();
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.desenlace, Desenlace::Hecha);
    const auto permisos = [](const QString& p) { return QFileInfo(p).permissions() & 0x7077; };
    EXPECT_EQ(permisos(r.diario), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(permisos(CarpetaDiarios()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(lock);
    ReiniciarConexion();
    conectar();
    OpcionesMigracion o;
    o.repetir = true;
    EXPECT_EQ(MigrarCuentas(o).desenlace, Desenlace::Hecha);
    EXPECT_EQ(permisos(lock), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace
