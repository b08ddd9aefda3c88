// The other places that hold account codes, found and counted before a run, on real SQLite files.
#include "db/DB_Dll.h"
#include "migracion/migracion.h"
#include "migracion/referencias.h"
#include "support/plan_de_cuentas.h"

#include "vb/error.h"

#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Tipo = Referencia::Tipo;

class Referencias : public PlanDeCuentas {
protected:
    void SetUp() override {
        PlanDeCuentas::SetUp();
        // 11101 and 2220101 change; 1234 does not; 99999 is not an account.
        cuentas(u"('11101', 'a'), ('2220101', 'b'), ('1234', 'c')"_s);
        base.exec(
            u"CREATE TABLE CASCADA (ID INTEGER PRIMARY KEY, CTA VARCHAR(20) REFERENCES MA_CUENTAS (CODIGO) "
            "ON UPDATE CASCADE);"
            "INSERT INTO CASCADA (CTA) VALUES ('11101'), ('1234');"
            "CREATE TABLE SALDOS (ID INTEGER PRIMARY KEY, CODIGO_PLAN VARCHAR(20) REFERENCES MA_CUENTAS (CODIGO));"
            "INSERT INTO SALDOS (CODIGO_PLAN) VALUES ('11101'), ('2220101'), (NULL);"
            // Found by name: padded codes count, values that are not codes do not.
            "CREATE TABLE LINEAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20), Cuenta_Contrapartida TEXT, "
            "IMPORTE_CUENTA NUMERIC, DESCRIPCION VARCHAR(40));"
            "INSERT INTO LINEAS (CUENTA, Cuenta_Contrapartida, IMPORTE_CUENTA, DESCRIPCION) VALUES "
            "('  11101 ', '111', 11101, '11101'), ('2220101', '99999', 2220101, '2220101'), "
            "('1234', '', NULL, NULL), ('111', NULL, NULL, NULL), ('11101x', '22201', NULL, NULL);"
            // A view is not a table: its rows are the table's.
            "CREATE VIEW VISTA_LINEAS AS SELECT CUENTA FROM LINEAS;"
            "INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', ' 2220101 ', ''), ('CuentaCaja', '1234', ''), "
            "('Sucursal', '111', '');"_s);
    }

    std::vector<Referencia> previstas() {
        conectar();
        return PrevisualizarMigracion().referencias;
    }
};

struct Esperada {
    QString lugar;
    long filas;
    Tipo tipo;
};

TEST_F(Referencias, HalladasYContadasSinCambiarNada) {
    const std::vector<Referencia> r = previstas();
    // The declared key with cascade is not enforced by SQLite here: its rows keep their codes too.
    const Esperada esperadas[] = {
        {u"CASCADA.CTA"_s, 1, Tipo::ClaveForanea},
        {u"SALDOS.CODIGO_PLAN"_s, 2, Tipo::ClaveForanea},
        {u"LINEAS.CUENTA"_s, 2, Tipo::Nombre},
        {u"TA_CONFIGURACION.VALOR"_s, 1, Tipo::Configuracion},
    };
    ASSERT_EQ(r.size(), std::size(esperadas));
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].lugar(), esperadas[i].lugar);
        EXPECT_EQ(r[i].filas, esperadas[i].filas) << r[i].lugar().toStdString();
        EXPECT_EQ(r[i].tipo, esperadas[i].tipo) << r[i].lugar().toStdString();
    }
    EXPECT_TRUE(r[0].cascadaDeclarada);
    EXPECT_FALSE(r[1].cascadaDeclarada);
    EXPECT_EQ(r[3].clave, u"CuentaCtroDist"_s);
    EXPECT_EQ(LineaReferencia(r[0]), u"REFERENCIA\tCASCADA.CTA\t1\t(clave foránea)"_s);
    EXPECT_EQ(LineaReferencia(r[2]), u"REFERENCIA\tLINEAS.CUENTA\t2"_s);
    EXPECT_EQ(LineaReferencia(r[3]), u"REFERENCIA\tTA_CONFIGURACION.VALOR\t1\t(configuración CuentaCtroDist)"_s);
    // Nothing is left behind on the connection, and nothing was written.
    EXPECT_EQ(base.scalar(u"SELECT group_concat(CUENTA, ',') FROM LINEAS"_s), u"  11101 ,2220101,1234,111,11101x"_s);
    EXPECT_NO_THROW(db().Cnn().Execute(u"CREATE TEMP TABLE rubro_anteriores (X)"_s));
}

// A table whose name holds a dot is one table, not a schema and a table.
TEST_F(Referencias, UnaTablaConPuntoEnSuNombre) {
    base.exec(u"CREATE TABLE \"HISTORICO.2024\" (CTA_DESTINO VARCHAR(20));"
              "INSERT INTO \"HISTORICO.2024\" VALUES ('11101'), (' 11101'), ('1234'), ('x');"_s);
    const std::vector<Referencia> r = previstas();
    const auto h = std::find_if(r.begin(), r.end(), [](const Referencia& x) { return x.tabla == u"HISTORICO.2024"_s; });
    ASSERT_NE(h, r.end());
    EXPECT_EQ(h->lugar(), u"HISTORICO.2024.CTA_DESTINO"_s);
    EXPECT_EQ(h->filas, 2);
    // The codes' set went with the search.
    EXPECT_THROW(db().Cnn().Execute(u"SELECT rubro_anteriores('11101')"_s), vb::Error);
}

TEST_F(Referencias, LaEjecucionLasNombraYLasDejaComoEstaban) {
    conectar();
    std::vector<Referencia> antes;
    OpcionesMigracion opciones;
    opciones.referencias = [&](const std::vector<Referencia>& r) {
        antes = r;
        // Told before the first write.
        EXPECT_EQ(base.scalar(u"SELECT CODIGO FROM MA_CUENTAS WHERE ID = 1"_s), u"11101"_s);
    };
    const ResultadoMigracion r = MigrarCuentas(opciones);
    EXPECT_EQ(r.desenlace, Desenlace::Hecha);
    EXPECT_EQ(antes.size(), 4u);
    EXPECT_EQ(codigos(), u"111,22101,1234"_s);
    EXPECT_EQ(base.scalar(u"SELECT group_concat(CUENTA, ',') FROM LINEAS"_s), u"  11101 ,2220101,1234,111,11101x"_s);
    EXPECT_EQ(base.scalar(u"SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'CuentaCtroDist'"_s), u" 2220101 "_s);
    EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
}

// With the connection's foreign keys on, SQLite enforces both keys: the cascade follows, and the
// key without cascade refuses the run before anything is written.
TEST_F(Referencias, ConClavesForaneasActivasLaCascadaSigueYLaOtraRechaza) {
    conectar();
    db().Cnn().Execute(u"PRAGMA foreign_keys = ON"_s);
    const std::vector<Referencia> r = PrevisualizarMigracion().referencias;
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(LineaReferencia(r[0]), u"REFERENCIA\tCASCADA.CTA\t1\t(en cascada)"_s);
    EXPECT_FALSE(r[0].bloquea);
    EXPECT_TRUE(r[1].bloquea);
    EXPECT_TRUE(
        DescribirReferencias(r).contains(u"SALDOS.CODIGO_PLAN: 2 filas con códigos que cambian, bajo una "
                                         u"clave foránea sin cascada que la base de datos aplica"_s));

    try {
        MigrarCuentas();
        ADD_FAILURE() << "la clave sin cascada no detuvo la ejecución";
    } catch (const vb::Error& e) {
        EXPECT_TRUE(e.description().contains(u"SALDOS.CODIGO_PLAN (2 filas)"_s)) << e.description().toStdString();
    }
    EXPECT_EQ(codigos(), u"11101,2220101,1234"_s);
    EXPECT_FALSE(QDir(carpeta.filePath(u"migraciones"_s)).exists() &&
                 !QDir(carpeta.filePath(u"migraciones"_s)).isEmpty());

    base.exec(u"UPDATE SALDOS SET CODIGO_PLAN = NULL"_s);
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
    EXPECT_EQ(base.scalar(u"SELECT group_concat(CTA, ',') FROM CASCADA"_s), u"111,1234"_s);
    EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
}

// A code the chart already held twice (blanks aside) is one old code: each line and setting counts once.
TEST_F(Referencias, UnCodigoRepetidoEnElPlanCuentaUnaVez) {
    cuentas(u"(' 11101', 'd')"_s);
    const std::vector<Referencia> r = previstas();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2].lugar(), u"LINEAS.CUENTA"_s);
    EXPECT_EQ(r[2].filas, 2);
    EXPECT_EQ(r[3].filas, 1);
}

TEST_F(Referencias, SinCodigosQueCambienNoHayNadaQueInformar) {
    base.exec(u"DELETE FROM MA_CUENTAS WHERE CODIGO <> '1234'"_s);
    EXPECT_TRUE(previstas().empty());
    EXPECT_TRUE(DescribirReferencias({}).isEmpty());
}

}  // namespace
