// Start-up on SQL Server: the real FreeTDS driver logs in to the tests' scripted server, which
// keeps the chart of accounts and the settings tables in an SQLite file.
#include "app/IniciarSistema.h"
#include "app/parametros.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "support/plan_de_cuentas.h"
#include "support/servidor_tds.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ArranqueSqlServer : public PlanDeCuentas {};

TEST_F(ArranqueSqlServer, ConectaYLeeSuConfiguracion) {
    base.exec(u"INSERT INTO ta_usuarios VALUES ('ana', ' 3 ', 0);"_s);
    struct Caso {
        QString usuario;
        bool administrador;
        QString unidad;
    };
    const Caso casos[] = {{u"admin"_s, true, u"   7"_s}, {u"ana"_s, false, u"   3"_s}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.usuario.toStdString());
        ReiniciarConexion();
        modGlobal().reset();
        ServidorTds servidor(base.path(), {u"login "_s + c.usuario + u" Secreta 1"_s});
        ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
        IniciarSistema(Arranque::conCadena(u"@Server="_s + servidor.servidor() + u";@DbName="_s + ServidorTds::base() +
                                           u";@Usuario="_s + c.usuario + u";@Password=Secreta 1;"_s));
        ASSERT_TRUE(db().gOpenFlag);
        EXPECT_EQ(db().gEsAdmin, c.administrador);
        EXPECT_EQ(db().Cnn().CommandTimeout(), 360);
        EXPECT_EQ(db().Cnn().DefaultDatabase(), ServidorTds::base());
        EXPECT_EQ(modGlobal().gUsuarioLogeado, c.usuario);
        EXPECT_EQ(modGlobal().gTituloClientes, u"Clientes"_s);
        EXPECT_EQ(modGlobal().gUnidadNegocio, c.unidad);
        EXPECT_EQ(QFile(carpeta.filePath(u"consultas.vlm"_s)).size(), 8414);
    }
}

// The migration as an operator runs it, `rubro --ejecutar`, against SQL Server through FreeTDS.
class MigracionSqlServer : public PlanDeCuentas {
protected:
    void SetUp() override {
        PlanDeCuentas::SetUp();
        // Codes that change, some that do not, and a chain (1234567 becomes the 12567 another
        // account still has) that makes the run write in two steps, each an UPDATE of its own.
        base.exec(
            u"DROP TABLE MA_CUENTAS;"
            "CREATE TABLE MA_CUENTAS (ID INT PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE, NOMBRE VARCHAR(40));"
            "INSERT INTO MA_CUENTAS VALUES (1, 'ABCDEFG', 'a'), (2, ' 12345 ', 'b'), (3, '1234', 'c'),"
            " (4, '1234567', 'd'), (5, '12567', 'e'), (6, 'ABCDE', 'f'), (7, NULL, 'g');"
            "CREATE TABLE AUDITORIA (ID INTEGER PRIMARY KEY, CUENTA INT, ANTES VARCHAR(20), DESPUES VARCHAR(20));"_s);
    }
    struct Corrida {
        int estado = -1;
        QString salida, errores;
    };
    Corrida ejecutar(const ServidorTds& servidor, const QStringList& accion = {u"--ejecutar"_s}) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        env.insert(u"RUBRO_CARPETA"_s, carpeta.path());
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro"_s,
                accion + QStringList{u"@Server="_s + servidor.servidor() + u";@DbName="_s + ServidorTds::base() +
                                     u";@Usuario=admin;@Password=clave;"_s});
        if (!p.waitForFinished(120000)) ADD_FAILURE() << "rubro --ejecutar no termina";
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    QString codigos() const {
        return base.scalar(
            u"SELECT group_concat(ifnull(CODIGO, '<null>'), ',') FROM (SELECT CODIGO FROM MA_CUENTAS ORDER BY ID)"_s);
    }
    static constexpr const char16_t* kAntes = u"ABCDEFG, 12345 ,1234,1234567,12567,ABCDE,<null>";
};

// An audit trigger writes a row for each account it sees change.
const QString kDisparador =
    u"CREATE TRIGGER TR_AUDITORIA AFTER UPDATE ON MA_CUENTAS BEGIN"
    " INSERT INTO AUDITORIA (CUENTA, ANTES, DESPUES) VALUES (NEW.ID, OLD.CODIGO, NEW.CODIGO); END;"_s;

struct ModoDelServidor {
    const char* nombre;
    QStringList guion;
    bool disparador;
};
const ModoDelServidor kModosDelServidor[] = {
    {"sin_disparador", {}, false},
    {"disparador_que_cuenta", {}, true},
    {"sesiones_nocount", {u"nocount"_s}, false},
    {"disparador_y_nocount", {u"nocount"_s}, true},
    {"disparador_que_devuelve_filas",
     {u"trigger MA_CUENTAS select SELECT COUNT(*) AS AUDITADAS FROM AUDITORIA"_s},
     true},
    // Sessions that would begin inside a transaction, where a commit of the run's own would keep
    // nothing: the server's "user options" turn IMPLICIT_TRANSACTIONS on, or the login opens one.
    {"transacciones_implicitas", {u"user options 2"_s}, true},
    {"transaccion_abierta_al_entrar", {u"transaction at login"_s}, false},
};

class MigracionEnCadaModo : public MigracionSqlServer, public ::testing::WithParamInterface<ModoDelServidor> {};

TEST_P(MigracionEnCadaModo, CambiaCadaCodigoUnaVez) {
    if (GetParam().disparador) base.exec(kDisparador);
    ServidorTds servidor(base.path(), QStringList{u"login admin clave"_s} + GetParam().guion);
    ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
    const Corrida r = ejecutar(servidor);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString() << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"ABEFG,125,1234,12567,127,ABE,<null>"_s);
    EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM AUDITORIA"_s), GetParam().disparador ? u"5"_s : u"0"_s);
    const QString registro = u"SELECT COUNT(*) FROM TA_CONFIGURACION WHERE CLAVE = 'MigracionPlanDeCuentas'"_s;
    EXPECT_EQ(base.scalar(registro), u"1"_s);

    // The undo writes back through the same counts.
    const QStringList diarios = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s});
    ASSERT_EQ(diarios.size(), 1) << r.salida.toStdString();
    const Corrida d = ejecutar(servidor, {u"--deshacer"_s, carpeta.filePath(u"migraciones/"_s + diarios.constFirst())});
    EXPECT_EQ(d.estado, 0) << d.errores.toStdString() << d.salida.toStdString();
    EXPECT_EQ(codigos(), QString::fromUtf16(kAntes));
    EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM AUDITORIA"_s), GetParam().disparador ? u"10"_s : u"0"_s);
    EXPECT_EQ(base.scalar(registro), u"0"_s);
}

INSTANTIATE_TEST_SUITE_P(SqlServer, MigracionEnCadaModo, ::testing::ValuesIn(kModosDelServidor),
                         [](const ::testing::TestParamInfo<ModoDelServidor>& i) {
                             return std::string(i.param.nombre);
                         });

// A foreign key on the codes: without ON UPDATE CASCADE the run is refused before it writes, naming
// the column; with it the server carries the new codes into the referencing rows.
TEST_F(MigracionSqlServer, ClaveForaneaDeLosCodigos) {
    struct Caso {
        const char* nombre;
        const char16_t* regla;
        int estado;
        const char16_t* codigos;
        const char16_t* lineas;
    };
    const Caso casos[] = {
        {"sin cascada", u"", 1, kAntes, u"1234567,ABCDE"},
        {"con cascada", u" ON UPDATE CASCADE", 0, u"ABEFG,125,1234,12567,127,ABE,<null>", u"12567,ABE"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        base.exec(
            u"DROP TABLE IF EXISTS LINEAS; DROP INDEX IF EXISTS UQ_CODIGO;"
            "CREATE UNIQUE INDEX UQ_CODIGO ON MA_CUENTAS (CODIGO);"
            "CREATE TABLE LINEAS (ID INT PRIMARY KEY, CUENTA VARCHAR(20) REFERENCES MA_CUENTAS (CODIGO)"_s +
            QString::fromUtf16(c.regla) + u");INSERT INTO LINEAS VALUES (1, '1234567'), (2, 'ABCDE');"_s);
        ServidorTds servidor(base.path(), {u"login admin clave"_s});
        ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
        const Corrida r = ejecutar(servidor);
        EXPECT_EQ(r.estado, c.estado) << r.errores.toStdString() << r.salida.toStdString();
        if (c.estado != 0) { EXPECT_TRUE(r.errores.contains(u"CUENTA"_s)) << r.errores.toStdString(); }
        EXPECT_EQ(codigos(), QString::fromUtf16(c.codigos));
        EXPECT_EQ(base.scalar(u"SELECT group_concat(CUENTA, ',') FROM (SELECT CUENTA FROM LINEAS ORDER BY ID)"_s),
                  QString::fromUtf16(c.lineas));
    }
}

// Choosing the key's column updates it with the accounts, and the undo puts both back.
TEST_F(MigracionSqlServer, ElegirUnaReferenciaLaActualizaYDeshacerLaDevuelve) {
    base.exec(
        u"CREATE UNIQUE INDEX UQ_CODIGO ON MA_CUENTAS (CODIGO);"
        "CREATE TABLE LINEAS (ID INT PRIMARY KEY, CUENTA VARCHAR(20) REFERENCES MA_CUENTAS (CODIGO));"
        "INSERT INTO LINEAS VALUES (1, '1234567'), (2, 'ABCDE');"_s);
    const QString lineas = u"SELECT group_concat(CUENTA, ',') FROM (SELECT CUENTA FROM LINEAS ORDER BY ID)"_s;
    ServidorTds servidor(base.path(), {u"login admin clave"_s});
    ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
    const Corrida r = ejecutar(servidor, {u"--ejecutar"_s, u"--referencias"_s, u"LINEAS.CUENTA"_s});
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(u"REFERENCIA\tdbo.LINEAS.CUENTA\t2\t(clave foránea)\t(se actualiza)"_s))
        << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"ABEFG,125,1234,12567,127,ABE,<null>"_s);
    EXPECT_EQ(base.scalar(lineas), u"12567,ABE"_s);

    const QStringList diarios = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s});
    ASSERT_EQ(diarios.size(), 1) << r.salida.toStdString();
    const Corrida d = ejecutar(servidor, {u"--deshacer"_s, carpeta.filePath(u"migraciones/"_s + diarios.constFirst())});
    EXPECT_EQ(d.estado, 0) << d.errores.toStdString() << d.salida.toStdString();
    EXPECT_EQ(codigos(), QString::fromUtf16(kAntes));
    EXPECT_EQ(base.scalar(lineas), u"1234567,ABCDE"_s);
}

// A TA_CONFIGURACION too narrow for the run's record failed the run as a whole on a server that
// enforces lengths, after everything was written: it is said before anything is.
TEST_F(MigracionSqlServer, UnaAnotacionQueNoCabeSeDiceAntesDeEscribir) {
    struct Caso {
        const char* nombre;
        const char16_t* columnas;
        const char16_t* dice;
    };
    const Caso casos[] = {
        {"VALOR", u"VALOR VARCHAR(20), VALORAUX VARCHAR(99)", u"TA_CONFIGURACION.VALOR admite 20 caracteres"},
        {"VALORAUX", u"VALOR VARCHAR(99), VALORAUX VARCHAR(30)", u"TA_CONFIGURACION.VALORAUX admite 30 caracteres"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        base.exec(u"DROP TABLE TA_CONFIGURACION; CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, "_s +
                  QString::fromUtf16(c.columnas) + u");"_s);
        ServidorTds servidor(base.path(), {u"login admin clave"_s});
        ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
        const Corrida r = ejecutar(servidor);
        EXPECT_EQ(r.estado, 1) << r.salida.toStdString();
        EXPECT_TRUE(r.errores.contains(QString::fromUtf16(c.dice))) << r.errores.toStdString();
        EXPECT_EQ(codigos(), QString::fromUtf16(kAntes));
        EXPECT_FALSE(servidor.traza().contains(u"#rubro_plan"_s));
    }
}

// The server ends in the middle of the writes: it rolls the run back, and the program says the
// connection was lost.
TEST_F(MigracionSqlServer, ServidorQueTerminaAMitad) {
    ServidorTds servidor(base.path(), {u"login admin clave"_s, u"exit when JOIN #rubro_plan after 1"_s});
    ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
    const Corrida r = ejecutar(servidor);
    EXPECT_EQ(r.estado, 1) << r.salida.toStdString();
    EXPECT_TRUE(r.errores.contains(u"Se perdió la conexión con el servidor"_s)) << r.errores.toStdString();
    EXPECT_EQ(codigos(), QString::fromUtf16(kAntes));
}

}  // namespace
