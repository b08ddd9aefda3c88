// The chosen places on SQL Server: updated with MA_CUENTAS and put back by undo through the real
// FreeTDS driver, against the tests' scripted server (which keeps the data in an SQLite file).
#include "ado/recordset.h"
#include "db/DB_Dll.h"
#include "migracion/deshacer.h"
#include "migracion/diario.h"
#include "migracion/eleccion_referencias.h"
#include "migracion/migracion.h"
#include "support/plan_de_cuentas.h"
#include "support/servidor_tds.h"
#include "vb/error.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Fin = ResultadoDeshacer::Desenlace;

class ElegidasSqlServer : public PlanDeCuentas {
protected:
    void SetUp() override {
        PlanDeCuentas::SetUp();
        // Codes that change, one that does not, one padded, and chains (1234567 becomes the 12567
        // that another account still has): each row takes the new code of the value it had.
        base.exec(
            u"DROP TABLE MA_CUENTAS;"
            "CREATE TABLE MA_CUENTAS (ID INT PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE, NOMBRE VARCHAR(40));"
            "CREATE UNIQUE INDEX UQ_CODIGO ON MA_CUENTAS (CODIGO);"
            "INSERT INTO MA_CUENTAS VALUES (1, 'ABCDEFG', 'a'), (2, ' 12345 ', 'b'), (3, '1234', 'c'),"
            " (4, '1234567', 'd'), (5, '12567', 'e'), (6, 'ABCDE', 'f'), (7, NULL, 'g');"
            // A key without cascade.
            "CREATE TABLE LINEAS (ID INT PRIMARY KEY, CUENTA VARCHAR(20) REFERENCES MA_CUENTAS (CODIGO));"
            "INSERT INTO LINEAS VALUES (1, '1234567'), (2, 'ABCDE'), (3, '1234'), (4, NULL), (5, ' 12345 '),"
            " (6, '12567');"
            // A column named as an account, part of its table's key: found again by the year and the
            // new code. Values that are not codes (other letter case included) stay.
            "CREATE TABLE \"SALDOS MES\" (ANIO INT, COD_CUENTA VARCHAR(20), IMPORTE INT, "
            "PRIMARY KEY (COD_CUENTA, ANIO));"
            "INSERT INTO \"SALDOS MES\" VALUES (2025, '1234567', 1), (2025, ' ABCDE', 2), (2025, '1234', 3),"
            " (2025, '99999', 4), (2025, 'ABCDEFGX', 5), (2026, '12567', 6), (2026, 'abcdefg', 7);"
            // Settings, in a table without a primary key: each row told by its key.
            "INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', '1234567', ''), ('CuentaCaja', '1234567', '');"_s);
        original = todo();
    }
    void TearDown() override {
        ReiniciarConexion();
        servidor.reset();
        PlanDeCuentas::TearDown();
    }

    void conectar(const QStringList& guion = {}) {
        ReiniciarConexion();
        servidor = std::make_unique<ServidorTds>(base.path(), QStringList{u"login admin clave"_s} + guion);
        ASSERT_TRUE(servidor->iniciado()) << servidor->error().toStdString();
        IniciarSistema(Arranque::conCadena(u"@Server="_s + servidor->servidor() + u";@DbName="_s +
                                           ServidorTds::base() + u";@Usuario=admin;@Password=clave;"_s));
        ASSERT_TRUE(db().gOpenFlag);
    }
    ResultadoMigracion migrar(const QStringList& elegidas) {
        OpcionesMigracion o;
        o.elegidas = elegidas;
        return MigrarCuentas(o);
    }
    // Every place, each value quoted (blanks show), straight from the file.
    QString todo() const {
        return base.scalar(
            u"SELECT (SELECT group_concat(quote(CODIGO), ',') FROM (SELECT CODIGO FROM MA_CUENTAS ORDER BY ID)) "
            "|| '|' || (SELECT group_concat(quote(CUENTA), ',') FROM (SELECT CUENTA FROM LINEAS ORDER BY ID)) "
            "|| '|' || (SELECT group_concat(quote(COD_CUENTA), ',') FROM (SELECT COD_CUENTA FROM \"SALDOS MES\" "
            "ORDER BY IMPORTE)) || '|' || (SELECT quote(VALOR) FROM TA_CONFIGURACION WHERE CLAVE = 'CuentaCtroDist')"_s);
    }
    // The key as the server tells it: name, disabled, not trusted.
    QString clave() const {
        ado::Recordset rs;
        rs.Open(u"SELECT name, is_disabled, is_not_trusted FROM sys.foreign_keys"_s, db().gCnn,
                ado::adOpenForwardOnly, ado::adLockReadOnly);
        QStringList filas;
        for (; !rs.Eof(); rs.MoveNext())
            filas << rs.Fields(0).Value().toText() + u'/' + rs.Fields(1).Value().toText() + u'/' +
                         rs.Fields(2).Value().toText();
        return filas.join(u',');
    }
    void sana() const {
        EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
        EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM pragma_foreign_key_check"_s), u"0"_s);
    }
    bool sinDiarios() const {
        const QDir d(carpeta.filePath(u"migraciones"_s));
        return !d.exists() || d.entryList({u"*.diario"_s}, QDir::Files).isEmpty();
    }

    static constexpr const char* kClaveSana = "FK__LINEAS__CUENTA/0/0";
    std::unique_ptr<ServidorTds> servidor;
    QString original;
};

// The chosen columns change exactly their rows (padded codes too, values that are not codes
// never), the key under one is disabled for the writes and ends enabled and trusted; undo gives
// every row its value back, under the same care.
TEST_F(ElegidasSqlServer, CambiaSusFilasYDeshacerLasDevuelve) {
    conectar();
    // A simulation does it all and rolls it back, the key's state included.
    OpcionesMigracion simular;
    simular.simular = true;
    simular.elegidas = {u"LINEAS.CUENTA"_s, u"SALDOS MES.COD_CUENTA"_s, u"TA_CONFIGURACION:CuentaCtroDist"_s};
    EXPECT_EQ(MigrarCuentas(simular).filasReferencias, 8);
    EXPECT_EQ(todo(), original);
    EXPECT_EQ(clave().toStdString(), kClaveSana);

    const ResultadoMigracion r = migrar(simular.elegidas);
    ASSERT_EQ(r.desenlace, Desenlace::Hecha);
    EXPECT_EQ(r.filasReferencias, 8);
    EXPECT_EQ(todo().toStdString(),
              "'ABEFG','125','1234','12567','127','ABE',NULL|'12567','ABE','1234',NULL,'125','127'|"
              "'12567','ABE','1234','99999','ABCDEFGX','127','abcdefg'|'12567'");
    EXPECT_EQ(base.scalar(u"SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'CuentaCaja'"_s), u"1234567"_s);
    EXPECT_EQ(clave().toStdString(), kClaveSana);
    sana();
    // The undo found the rows by the server's primary keys.
    const auto leido = LeerArchivoDiario(r.diario);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    QStringList claves;
    for (const ReferenciaDiario& x : std::get<Diario>(leido).cabecera.referencias)
        if (x.elegida) claves << x.tabla + u'=' + x.claveFilas.join(u',');
    EXPECT_EQ(claves.join(u' ').toStdString(), "dbo.LINEAS=ID dbo.SALDOS MES=ANIO TA_CONFIGURACION=CLAVE");

    const ResultadoDeshacer u = DeshacerMigracion(r.diario);
    ASSERT_EQ(u.desenlace, Fin::Restaurado) << u.motivo.toStdString();
    EXPECT_EQ(u.filasReferencias, 8);
    EXPECT_EQ(todo(), original);
    EXPECT_EQ(clave().toStdString(), kClaveSana);
    EXPECT_TRUE(servidor->traza().contains(u"NOCHECK CONSTRAINT \"FK__LINEAS__CUENTA\""_s));
    sana();
}

// A failure half-way, after the key was disabled and rows were written, leaves every table as it
// was and the key enabled and trusted: a row the change would leave without its account (its code
// in another letter case, which the key accepts and the codes' exact comparison does not), the
// server gone, the connection cut.
TEST_F(ElegidasSqlServer, UnFalloAMitadNoDejaNada) {
    struct Caso {
        const char* nombre;
        QStringList guion;
        QString mensaje;
        bool vivo;
    } casos[] = {
        {"fila huérfana", {}, u"LINEAS.CUENTA: la clave foránea \"FK__LINEAS__CUENTA\" no se cumple"_s, true},
        {"servidor que termina", {u"exit when WITH CHECK CHECK CONSTRAINT"_s}, {}, false},
        {"conexión cortada", {u"drop when UPDATE t SET"_s}, {}, false},
    };
    base.exec(u"INSERT INTO LINEAS VALUES (7, 'abcde')"_s);
    original = todo();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        conectar(c.guion);
        try {
            migrar({u"LINEAS.CUENTA"_s, u"SALDOS MES.COD_CUENTA"_s});
            ADD_FAILURE() << "terminó";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(c.mensaje)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(u"No se modificó ninguna cuenta"_s)) << e.description().toStdString();
        }
        EXPECT_TRUE(servidor->traza().contains(u"NOCHECK CONSTRAINT"_s));
        if (c.vivo) { EXPECT_EQ(clave().toStdString(), kClaveSana); }
        EXPECT_EQ(todo(), original);
        EXPECT_TRUE(sinDiarios());
        sana();
    }
}

// A chosen place whose rows could not be told apart is refused before anything is written (no key
// disabled, no row touched), naming it: a table without a primary key, a setting whose key is in
// two rows (letter case and blanks aside). On Oracle a choice is refused saying why.
TEST_F(ElegidasSqlServer, LoQueNoSePodriaDeshacerSeRechazaSinEscribir) {
    const struct Caso {
        QString preparacion;
        QString elegida;
        QString mensaje;
    } casos[] = {
        {u"CREATE TABLE NOTAS (CUENTA VARCHAR(20)); INSERT INTO NOTAS VALUES ('1234567');"_s, u"NOTAS.CUENTA"_s,
         u"la tabla dbo.NOTAS no tiene clave primaria, y sin ella sus filas no se pueden anotar para deshacer el "
         "cambio: no se puede elegir dbo.NOTAS.CUENTA."_s},
        {u"INSERT INTO TA_CONFIGURACION VALUES ('CUENTACTRODIST ', 'x', '');"_s, u"TA_CONFIGURACION:CuentaCtroDist"_s,
         u"la tabla TA_CONFIGURACION no tiene clave primaria y la clave «CuentaCtroDist» está en 2 filas; sin algo "
         "que las distinga, el cambio no se podría deshacer: no se puede elegir TA_CONFIGURACION:CuentaCtroDist."_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.elegida.toStdString());
        base.exec(c.preparacion);
        original = todo();
        conectar();
        try {
            migrar({u"LINEAS.CUENTA"_s, c.elegida});
            ADD_FAILURE() << "se aceptó";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(c.mensaje)) << e.description().toStdString();
        }
        const QString traza = servidor->traza();
        EXPECT_FALSE(traza.contains(u"ALTER TABLE"_s) || traza.contains(u"UPDATE"_s)) << traza.toStdString();
        EXPECT_EQ(todo(), original);
        EXPECT_TRUE(sinDiarios());
    }

    std::vector<Referencia> lugares(1);
    lugares[0].tabla = u"LINEAS"_s;
    lugares[0].columna = u"CUENTA"_s;
    try {
        ElegirReferencias(lugares, {u"LINEAS.CUENTA"_s}, Motor::Oracle);
        ADD_FAILURE() << "se aceptó en Oracle";
    } catch (const vb::Error& e) {
        EXPECT_TRUE(e.description().contains(u"solo una clave foránea DEFERRABLE"_s)) << e.description().toStdString();
    }
}

}  // namespace
