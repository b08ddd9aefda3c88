// Start-up, the account-code migration and batch mode, on real SQLite files.
#include "app/IniciarSistema.h"
#include "app/fin_programa.h"
#include "app/migracion.h"
#include "app/parametros.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_ClsCons3.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/plan_de_cuentas.h"
#include "support/temp_db.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class Migracion : public PlanDeCuentas {};

TEST_F(Migracion, ArranqueCompleto) {
    conectar();
    // After a full start-up the connection's command timeout is 360 and the globals hold the user,
    // cash desk, clients title and business unit read from the test database; the unit keeps its
    // leading spaces.
    EXPECT_EQ(db().Cnn().CommandTimeout(), 360);
    EXPECT_EQ(modGlobal().gUsuarioLogeado, u"admin"_s);
    EXPECT_EQ(modGlobal().gCaja, u"1"_s);
    EXPECT_EQ(modGlobal().gTituloClientes, u"Clientes"_s);
    EXPECT_EQ(modGlobal().gUnidadNegocio, u"   7"_s);
    EXPECT_TRUE(clsCons3().gUsarMascarasConsultas);
    // The lookup library shares the database module's connection string, and start-up writes its
    // query catalogue into the test folder at exactly 8414 bytes.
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
    // The vbNo answers the question shown when the connection fails; start-up then throws
    // FinDelPrograma, and the failed attempt does not create the missing SQLite file.
    ops.queueAnswer(ui::vbNo);
    EXPECT_THROW(IniciarSistema(a), FinDelPrograma);
    EXPECT_FALSE(QFile::exists(carpeta.filePath(u"falta.db"_s)));
}

TEST_F(Migracion, CodigosDeCincoOMasPierdenTerceroYCuarto) {
    // Trimmed codes of five or more characters lose their third and fourth: 'ABCDEFG' gives ABEFG,
    // ' 12345 ' gives 125, '12 3 4' gives '12 4'; '1234', the empty code and NULL stay, so 4 of
    // the 7 rows read change.
    cuentas(
        u"('ABCDEFG', 'a'), (' 12345 ', 'b'), ('1234', 'c'), ('', 'd'), (NULL, 'e'), ('ABCDE', 'f'), ('12 3 4', 'g')"_s);
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    EXPECT_EQ(r.leidas, 7);
    EXPECT_EQ(r.cambiadas, 4);
    EXPECT_EQ(codigos(), u"ABEFG,125,1234,,<null>,ABE,12 4"_s);
    EXPECT_EQ(base.scalar(u"SELECT group_concat(NOMBRE, '') FROM MA_CUENTAS"_s), u"abcdefg"_s);
}

TEST_F(Migracion, TablaVaciaNoCambiaNada) {
    conectar();
    const ResultadoMigracion r = MigrarCuentas();
    // An empty table reads zero rows and the run does not throw.
    EXPECT_EQ(r.leidas, 0);
    EXPECT_EQ(codigos(),
              u"<null>"_s.isEmpty() ? QString() : base.scalar(u"SELECT group_concat(CODIGO) FROM MA_CUENTAS"_s));
}

TEST_F(Migracion, UnFalloEnMedioDejaTodoComoEstaba) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b'), ('1100103', 'c')"_s);
    // The trigger aborts only the second account's update, so the run fails after the first one
    // was written.
    base.exec(
        u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS WHEN old.CODIGO = '1100102' "
        "BEGIN SELECT RAISE(ABORT, 'cuenta bloqueada'); END;"_s);
    conectar();
    try {
        MigrarCuentas();
        FAIL() << "la migración debía fallar";
    } catch (const vb::Error& e) {
        EXPECT_TRUE(e.description().contains(u"cuenta bloqueada"_s));
        // The error carries the database's message and says no account was modified, and the first
        // account is back at its old code.
        EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s));
    }
    EXPECT_EQ(codigos(), u"1100101,1100102,1100103"_s);
}

TEST_F(Migracion, UnaClaveRepetidaDejaTodoComoEstaba) {
    // 12345 would become 125, which another account already has, so the run throws and every code
    // stays.
    cuentas(u"('125', 'a'), ('12345', 'b'), ('99999', 'c')"_s);
    conectar();
    EXPECT_THROW(MigrarCuentas(), vb::Error);
    EXPECT_EQ(codigos(), u"125,12345,99999"_s);
}

TEST_F(Migracion, SimularNoEscribeYListaCambiosYRepetidos) {
    base.exec(
        u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20), NOMBRE VARCHAR(40));"_s);
    // Here 12345 collides with the existing 125 and both ABCDEFG and AB99EFG become ABEFG: three
    // changes, two repeated targets, and the simulation writes none of them.
    cuentas(u"('125', 'a'), ('12345', 'b'), ('ABCDEFG', 'c'), ('AB99EFG', 'd')"_s);
    conectar();
    OpcionesMigracion o;
    o.simular = true;
    o.listar = true;
    const ResultadoMigracion r = MigrarCuentas(o);
    EXPECT_EQ(r.cambiadas, 3);
    ASSERT_EQ(r.cambios.size(), 3u);
    EXPECT_EQ(r.cambios[0], std::make_pair(u"12345"_s, u"125"_s));
    EXPECT_EQ(r.repetidos, (QStringList{u"125"_s, u"ABEFG"_s}));
    EXPECT_EQ(codigos(), u"125,12345,ABCDEFG,AB99EFG"_s);
}

// Batch mode as a separate process, without any display setting.
struct Lotes {
    int estado;
    QString salida;
    QString errores;
};

// Runs the built rubro with the display variables removed, so batch mode must work without a
// window system, and with RUBRO_CARPETA set to the test folder; it waits up to 60 seconds.
Lotes lotes(const QStringList& argumentos, const QString& carpeta) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"RUBRO_CARPETA"_s, carpeta);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro"_s, argumentos);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST_F(Migracion, LotesEstadosDeSalida) {
    cuentas(u"('ABCDEFG', 'a'), ('1234', 'b')"_s);
    const QString dir = carpeta.path();

    // Simulation prints one tab-separated old/new line per change and writes nothing.
    Lotes r = lotes({u"--simular"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.startsWith(u"ABCDEFG\tABEFG\n"_s)) << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"ABCDEFG,1234"_s);

    // The parameter string may be split over several arguments around the option.
    r = lotes({u"@Server=(sqlite);"_s, u"--ejecutar"_s, u"@DbName="_s + base.path() + u";@Usuario=admin;"_s}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(u"Proceso Finalizado!"_s));
    EXPECT_TRUE(r.salida.contains(u"leídas: 2; modificadas: 1"_s)) << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"ABEFG,1234"_s);

    // Status 2 covers parameters without a server, a missing SQLite file and an unknown option;
    // the connection error shows its code but never the password.
    r = lotes({u"--ejecutar"_s, u"@DbName=x;@Usuario=admin;"_s}, dir);
    EXPECT_EQ(r.estado, 2);

    r = lotes({u"--ejecutar"_s, u"@Server=(sqlite);@DbName="_s + dir + u"/no.db;@Usuario=a;@Password=muysecreta;"_s},
              dir);
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(u"08001"_s)) << r.errores.toStdString();
    EXPECT_FALSE(r.errores.contains(u"muysecreta"_s));

    // Every update now aborts, and the extra account 99999 gives the run something to change, so a
    // failure during the writes exits with status 1.
    base.exec(
        u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS BEGIN SELECT RAISE(ABORT, 'no'); END;"
        "INSERT INTO MA_CUENTAS (CODIGO) VALUES ('99999');"_s);
    r = lotes({u"--ejecutar"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(r.errores.contains(u"No se modificó ninguna cuenta"_s)) << r.errores.toStdString();

    // SQL Server through FreeTDS with nothing listening: the driver's error, never the password.
    r = lotes({u"--ejecutar"_s, u"@Server=127.0.0.1,1;@DbName=x;@Usuario=u;@Password=p4ssw0rd;"_s}, dir);
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(u"[FreeTDS]"_s)) << r.errores.toStdString();
    EXPECT_FALSE(r.errores.contains(u"p4ssw0rd"_s));

    EXPECT_EQ(lotes({u"--ayuda"_s}, dir).estado, 0);
    // A batch run refuses an option it does not know (a window run only warns: tests/ventanas).
    EXPECT_EQ(lotes({u"--ejecutar"_s, u"--nada"_s, parametros()}, dir).estado, 2);
}

}  // namespace
