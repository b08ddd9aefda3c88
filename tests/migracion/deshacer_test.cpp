// Undoing a confirmed run from its journal, on real SQLite files.
#include "migracion/deshacer.h"
#include "migracion/diario.h"
#include "migracion/identidad_base.h"
#include "migracion/carpetas.h"
#include "migracion/migracion.h"
#include "support/plan_de_cuentas.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Fin = ResultadoDeshacer::Desenlace;

class Deshacer : public PlanDeCuentas {
protected:
    // Every row and column, each value with its storage kind, exactly.
    QString contenido() const {
        return base.scalar(
            u"SELECT group_concat(ID || ':' || typeof(CODIGO) || ':' || quote(CODIGO) || ':' || quote(NOMBRE), '|') "
            "FROM (SELECT * FROM MA_CUENTAS ORDER BY ID)"_s);
    }
    void sinUnico() {
        base.exec(
            u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20), "
            "NOMBRE VARCHAR(40));"_s);
    }
    QString migrar() {
        const ResultadoMigracion r = MigrarCuentas();
        EXPECT_EQ(r.desenlace, Desenlace::Hecha);
        return r.diario;
    }
};

TEST_F(Deshacer, DevuelveLaBaseTalComoEraFilaPorFila) {
    base.exec(
        u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO UNIQUE, NOMBRE);"
        "INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) VALUES ('1200345', 'a'), ('12345', 'b'), ('  61001  ', 'c'), "
        "(CAST('ABCDEFG' AS BLOB), 'd'), (7700777, 'e'), ('A😀BCDE', 'f'), ('12', 'g'), (NULL, 'h'), "
        "('Tab\tY\nZ', 'i');"_s);
    const QString original = contenido();
    conectar();
    const QString diario = migrar();
    ASSERT_NE(contenido(), original);

    const ResultadoDeshacer r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Restaurado) << r.motivo.toStdString();
    EXPECT_EQ(r.restauradas, 7);
    EXPECT_EQ(contenido(), original);

    // Undone once: the journal says so, the repeat guard no longer counts it, a second undo is refused.
    const auto leido = LeerArchivoDiario(diario);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    EXPECT_TRUE(std::get<Diario>(leido).deshecho);
    EXPECT_FALSE(UltimaMigracion(CarpetaDiarios(), IdentidadBase::actual()));
    EXPECT_EQ(DeshacerMigracion(diario).desenlace, Fin::Rechazado);
    EXPECT_EQ(contenido(), original);
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
}

TEST_F(Deshacer, ConUnaClaveDeVariasColumnas) {
    base.exec(
        u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (EMPRESA INTEGER, ID INTEGER, CODIGO VARCHAR(20) UNIQUE, "
        "NOMBRE VARCHAR(40), PRIMARY KEY (EMPRESA, ID)) WITHOUT ROWID;"
        "INSERT INTO MA_CUENTAS VALUES (1, 1, '1200345', 'a'), (1, 2, '12345', 'b'), "
        "(2, 1, CAST('ABCDEFG' AS BLOB), 'c'), (2, 2, '1100101', 'd');"_s);
    const QString consulta =
        u"SELECT group_concat(EMPRESA || '/' || ID || ':' || quote(CODIGO), ' ') FROM "
        "(SELECT * FROM MA_CUENTAS ORDER BY EMPRESA, ID)"_s;
    const QString original = base.scalar(consulta);
    conectar();
    const QString diario = migrar();
    EXPECT_EQ(base.scalar(consulta).toStdString(), "1/1:'12345' 1/2:'125' 2/1:X'4142454647' 2/2:'11101'");
    EXPECT_EQ(std::get<Diario>(LeerArchivoDiario(diario)).cabecera.clave, (QStringList{u"EMPRESA"_s, u"ID"_s}));
    EXPECT_EQ(DeshacerMigracion(diario).desenlace, Fin::Restaurado);
    EXPECT_EQ(base.scalar(consulta), original);
}

TEST_F(Deshacer, UnaCuentaCambiadaAManoLoImpide) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b'), ('1100103', 'c')"_s);
    conectar();
    const QString diario = migrar();
    base.exec(u"UPDATE MA_CUENTAS SET CODIGO = '999' WHERE ID = 2; DELETE FROM MA_CUENTAS WHERE ID = 3;"_s);
    const QString antes = contenido();

    const ResultadoDeshacer r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Rechazado);
    EXPECT_EQ(r.diferencias.join(u'|'), u"ID=2: tenía «11102» y ahora tiene «999»|ID=3: la cuenta ya no existe"_s);
    EXPECT_EQ(contenido(), antes);
    EXPECT_TRUE(std::get<Diario>(LeerArchivoDiario(diario)).vigente());
}

TEST_F(Deshacer, UnCodigoAnteriorYaUsadoLoImpide) {
    sinUnico();
    cuentas(u"('1100101', 'a'), ('55', 'b')"_s);
    conectar();
    const QString diario = migrar();
    // An account created after the run with an old code: restoring would repeat it.
    cuentas(u"('1100101', 'nueva')"_s);
    const ResultadoDeshacer r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Rechazado);
    EXPECT_EQ(r.diferencias.join(u'|'), u"REPETIDO\t1100101\t11101,1100101"_s);
    EXPECT_EQ(codigos(), u"11101,55,1100101"_s);
}

TEST_F(Deshacer, DiariosQueNoSirven) {
    cuentas(u"('1100101', 'a')"_s);
    base.exec(u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS BEGIN SELECT RAISE(ABORT, 'no'); END;"_s);
    conectar();
    EXPECT_THROW(MigrarCuentas(), vb::Error);
    const QString sinConfirmar = CarpetaDiarios() + u'/' + QDir(CarpetaDiarios()).entryList({u"*.diario"_s}).value(0);
    EXPECT_EQ(DeshacerMigracion(sinConfirmar).desenlace, Fin::DiarioInutilizable);

    const QString basura = carpeta.filePath(u"basura.diario"_s);
    QFile f(basura);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no soy un diario\n");
    f.close();
    const ResultadoDeshacer r = DeshacerMigracion(basura);
    EXPECT_EQ(r.desenlace, Fin::DiarioInutilizable);
    EXPECT_TRUE(r.motivo.contains(u"no es un diario de Rubro"_s)) << r.motivo.toStdString();
    EXPECT_EQ(DeshacerMigracion(carpeta.filePath(u"no-existe.diario"_s)).desenlace, Fin::DiarioInutilizable);
}

TEST_F(Deshacer, ElDiarioDeOtraBaseSeRechaza) {
    cuentas(u"('1100101', 'a')"_s);
    conectar();
    const QString diario = migrar();
    TempDb otra;
    otra.exec(
        u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20));"
        "CREATE TABLE ta_usuarios (nombre VARCHAR(30), UNegocio VARCHAR(4), Administrador INTEGER);"
        "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60), VALOR VARCHAR(99), VALORAUX VARCHAR(99));"
        "INSERT INTO MA_CUENTAS (CODIGO) VALUES ('11101');"_s);
    ReiniciarConexion();
    IniciarSistema(Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + otra.path() + u";@Usuario=admin;"_s));
    const ResultadoDeshacer r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Rechazado);
    EXPECT_TRUE(r.motivo.contains(otra.path())) << r.motivo.toStdString();
    EXPECT_EQ(otra.scalar(u"SELECT CODIGO FROM MA_CUENTAS"_s), u"11101"_s);
}

}  // namespace
