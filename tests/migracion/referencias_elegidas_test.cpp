// The other places that hold codes, updated with MA_CUENTAS when chosen and put back by undo, on
// SQLite files made by the sqlite3 program.
#include "db/DB_Dll.h"
#include "migracion/deshacer.h"
#include "migracion/diario.h"
#include "migracion/migracion.h"
#include "support/plan_de_cuentas.h"

#include "vb/error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Fin = ResultadoDeshacer::Desenlace;

class Elegidas : public PlanDeCuentas {
protected:
    void SetUp() override {
        PlanDeCuentas::SetUp();
        // 11101 and 2220101 change; 1234 does not; 99999 is not an account.
        cuentas(u"('11101', 'a'), ('2220101', 'b'), ('1234', 'c')"_s);
        sqlite3(
            u"CREATE TABLE CASCADA (ID INTEGER PRIMARY KEY, CTA VARCHAR(20) REFERENCES MA_CUENTAS (CODIGO) "
            "ON UPDATE CASCADE);"
            "INSERT INTO CASCADA (CTA) VALUES ('11101'), ('1234');"
            "CREATE TABLE SALDOS (ID INTEGER PRIMARY KEY, CODIGO_PLAN VARCHAR(20) REFERENCES MA_CUENTAS (CODIGO));"
            "INSERT INTO SALDOS (CODIGO_PLAN) VALUES ('11101'), ('2220101'), (NULL), ('1234');"
            "CREATE TABLE LINEAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20), Cuenta_Contrapartida TEXT, "
            "DESCRIPCION VARCHAR(40));"
            "INSERT INTO LINEAS (CUENTA, Cuenta_Contrapartida, DESCRIPCION) VALUES "
            "('  11101 ', '111', '11101'), ('2220101', '2220101', '2220101'), ('1234', '', NULL), "
            "('111', NULL, NULL), ('11101x', '22201', NULL), ('99999', '11101', NULL);"
            // Keyed by the account and the month, without rowid: found again by month and new code.
            "CREATE TABLE SALDOS_MES (COD_CUENTA VARCHAR(20), MES INTEGER, IMPORTE NUMERIC, "
            "PRIMARY KEY (COD_CUENTA, MES)) WITHOUT ROWID;"
            "INSERT INTO SALDOS_MES VALUES ('11101', 1, 10), ('2220101', 1, 20), ('11101 ', 2, 30), ('1234', 1, 40);"
            "INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', ' 2220101 ', ''), ('CuentaCaja', '11101', ''), "
            "('Sucursal', '111', '');"_s);
    }

    // Through the sqlite3 program itself, as the customer's tools would see the file.
    QString sqlite3(const QString& sql) const {
        QProcess p;
        p.start(u"sqlite3"_s, {u"-batch"_s, base.path(), sql});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The file's own checks; its keys too where every place under one holds codes of the chart.
    void sana(bool claves = true) const {
        EXPECT_EQ(sqlite3(u"PRAGMA integrity_check"_s), u"ok"_s);
        if (claves) { EXPECT_EQ(sqlite3(u"PRAGMA foreign_key_check"_s), QString()); }
    }
    // Every chosen-or-not place, each value quoted (blanks show).
    QString todo() const {
        return sqlite3(
            u"SELECT (SELECT group_concat(quote(CODIGO), ',') FROM (SELECT CODIGO FROM MA_CUENTAS ORDER BY ID)) || '|' || "
            "(SELECT group_concat(quote(CTA), ',') FROM CASCADA) || '|' || "
            "(SELECT group_concat(quote(CODIGO_PLAN), ',') FROM SALDOS) || '|' || "
            "(SELECT group_concat(quote(CUENTA) || '/' || quote(Cuenta_Contrapartida) || '/' || quote(DESCRIPCION), "
            "',') FROM LINEAS) || '|' || "
            "(SELECT group_concat(quote(COD_CUENTA) || '/' || MES, ',') FROM (SELECT * FROM SALDOS_MES ORDER BY MES, "
            "IMPORTE)) || '|' || (SELECT group_concat(CLAVE || '=' || quote(VALOR), ',') FROM TA_CONFIGURACION "
            "WHERE CLAVE <> 'MigracionPlanDeCuentas')"_s);
    }
    ResultadoMigracion migrar(const QStringList& elegidas) {
        OpcionesMigracion o;
        o.elegidas = elegidas;
        return MigrarCuentas(o);
    }
    bool sinDiarios() const {
        const QDir d(carpeta.filePath(u"migraciones"_s));
        return !d.exists() || d.entryList({u"*.diario"_s}, QDir::Files).isEmpty();
    }
};

// Each choice updates exactly its rows (padded codes too, values that are not codes never), in the
// run's transaction; undo gives every row its value back, blanks included.
TEST_F(Elegidas, CadaEleccionCambiaSusFilasYDeshacerLasDevuelve) {
    const QString original = todo();
    struct Caso {
        QStringList elegidas;
        long filas;
        QString despues;
    } casos[] = {
        {{},
         0,
         u"'111','22101','1234'|'11101','1234'|'11101','2220101',NULL,'1234'|"
         "'  11101 '/'111'/'11101','2220101'/'2220101'/'2220101','1234'/''/NULL,'111'/NULL/NULL,"
         "'11101x'/'22201'/NULL,'99999'/'11101'/NULL|'11101'/1,'2220101'/1,'1234'/1,'11101 '/2|"
         "TituloClientes=' Clientes ',CuentaCtroDist=' 2220101 ',CuentaCaja='11101',Sucursal='111'"_s},
        {{u"lineas.cuenta"_s, u"SALDOS.CODIGO_PLAN"_s, u"SALDOS_MES.COD_CUENTA"_s,
          u"TA_CONFIGURACION:cuentactrodist"_s},
         8,
         u"'111','22101','1234'|'11101','1234'|'111','22101',NULL,'1234'|"
         "'111'/'111'/'11101','22101'/'2220101'/'2220101','1234'/''/NULL,'111'/NULL/NULL,"
         "'11101x'/'22201'/NULL,'99999'/'11101'/NULL|'111'/1,'22101'/1,'1234'/1,'111'/2|"
         "TituloClientes=' Clientes ',CuentaCtroDist='22101',CuentaCaja='11101',Sucursal='111'"_s},
        {{u"LINEAS.Cuenta_Contrapartida"_s, u"TA_CONFIGURACION.VALOR"_s},
         4,
         u"'111','22101','1234'|'11101','1234'|'11101','2220101',NULL,'1234'|"
         "'  11101 '/'111'/'11101','2220101'/'22101'/'2220101','1234'/''/NULL,'111'/NULL/NULL,"
         "'11101x'/'22201'/NULL,'99999'/'111'/NULL|'11101'/1,'2220101'/1,'1234'/1,'11101 '/2|"
         "TituloClientes=' Clientes ',CuentaCtroDist='22101',CuentaCaja='111',Sucursal='111'"_s},
    };
    conectar();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.elegidas.join(u',').toStdString());
        const ResultadoMigracion r = migrar(c.elegidas);
        ASSERT_EQ(r.desenlace, Desenlace::Hecha);
        EXPECT_EQ(r.filasReferencias, c.filas);
        EXPECT_EQ(todo().toStdString(), c.despues.toStdString());
        sana(false);  // CASCADA's key is declared but not enforced: it keeps old codes

        // The journal names every place found, and the chosen ones' rows.
        const auto leido = LeerArchivoDiario(r.diario);
        ASSERT_TRUE(std::holds_alternative<Diario>(leido));
        const Diario& d = std::get<Diario>(leido);
        EXPECT_EQ(d.cabecera.referencias.size(), r.referencias.size());
        EXPECT_EQ(d.version, c.elegidas.isEmpty() ? 2 : 3);
        EXPECT_EQ(static_cast<long>(d.filas.size()), c.filas);

        const ResultadoDeshacer u = DeshacerMigracion(r.diario);
        ASSERT_EQ(u.desenlace, Fin::Restaurado) << u.motivo.toStdString();
        EXPECT_EQ(u.filasReferencias, c.filas);
        EXPECT_EQ(todo().toStdString(), original.toStdString());
        sana();
    }
}

// With the connection's foreign keys on, a chosen key without cascade is checked at the commit:
// the run and its undo go through, and the file's keys hold at each end.
TEST_F(Elegidas, UnaClaveSinCascadaElegidaSeCompruebaAlConfirmar) {
    const QString original = todo();
    conectar();
    db().Cnn().Execute(u"PRAGMA foreign_keys = ON"_s);
    const ResultadoMigracion r = migrar({u"SALDOS.CODIGO_PLAN"_s});
    ASSERT_EQ(r.desenlace, Desenlace::Hecha);
    EXPECT_EQ(sqlite3(u"SELECT group_concat(quote(CTA), ',') || '|' || (SELECT group_concat(quote(CODIGO_PLAN), ',') "
                      "FROM SALDOS) FROM CASCADA"_s),
              u"'111','1234'|'111','22101',NULL,'1234'"_s);
    sana();
    const ResultadoDeshacer u = DeshacerMigracion(r.diario);
    ASSERT_EQ(u.desenlace, Fin::Restaurado) << u.motivo.toStdString();
    EXPECT_EQ(todo(), original);
    sana();

    // A key that follows by itself is not chosen.
    try {
        migrar({u"CASCADA.CTA"_s});
        ADD_FAILURE() << "se eligió una clave en cascada";
    } catch (const vb::Error& e) {
        EXPECT_TRUE(e.description().contains(u"CASCADA.CTA sigue a MA_CUENTAS por sí sola"_s))
            << e.description().toStdString();
    }
    EXPECT_EQ(todo(), original);
}

// A name that is not a place found refuses the run before anything is written, saying which.
TEST_F(Elegidas, UnNombreQueNoSeEncontroRechazaSinEscribir) {
    const QString original = todo();
    conectar();
    for (const QString& nombre : {u"NADA.CUENTA"_s, u"LINEAS.DESCRIPCION"_s, u"LINEAS"_s,
                                  u"TA_CONFIGURACION:Sucursal"_s, u"LINEAS.CUENTA; DROP TABLE LINEAS"_s}) {
        SCOPED_TRACE(nombre.toStdString());
        try {
            migrar({u"SALDOS.CODIGO_PLAN"_s, nombre});
            ADD_FAILURE() << "se aceptó";
        } catch (const vb::Error& e) {
            EXPECT_TRUE(e.description().contains(u"«"_s + nombre + u"» no es un lugar encontrado"_s))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(u"LINEAS.CUENTA, "_s)) << e.description().toStdString();
        }
        EXPECT_EQ(todo(), original);
        EXPECT_TRUE(sinDiarios());
    }
    sana();
}

// Undo checks every row first: one changed since, or a journal line that breaks the rule, and
// nothing is restored, accounts included.
TEST_F(Elegidas, DeshacerRechazaFilasCambiadasODiariosEditados) {
    conectar();
    const ResultadoMigracion r = migrar({u"LINEAS.CUENTA"_s});
    ASSERT_EQ(r.desenlace, Desenlace::Hecha);
    const QString despues = todo();

    sqlite3(u"UPDATE LINEAS SET CUENTA = '999' WHERE ID = 2"_s);
    ResultadoDeshacer u = DeshacerMigracion(r.diario);
    EXPECT_EQ(u.desenlace, Fin::Rechazado);
    EXPECT_TRUE(u.motivo.contains(u"1 filas de otras tablas cambiaron"_s)) << u.motivo.toStdString();
    ASSERT_EQ(u.diferencias.size(), 1);
    EXPECT_TRUE(u.diferencias[0].startsWith(u"LINEAS.CUENTA, línea "_s)) << u.diferencias[0].toStdString();
    sqlite3(u"UPDATE LINEAS SET CUENTA = '22101' WHERE ID = 2"_s);
    EXPECT_EQ(todo(), despues);

    // An edited row line: its old value would not give its new one.
    QFile f(r.diario);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lineas = f.readAll().split('\n');
    f.close();
    int editadas = 0;
    for (QByteArray& l : lineas)
        if (l.startsWith("fila\t") && l.endsWith("\tt2220101\tt22101")) {
            l.replace("\tt22101", "\tt111");
            ++editadas;
        }
    ASSERT_EQ(editadas, 1);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lineas.join('\n'));
    f.close();
    u = DeshacerMigracion(r.diario);
    EXPECT_EQ(u.desenlace, Fin::Rechazado);
    EXPECT_TRUE(u.motivo.contains(u"LINEAS.CUENTA: la fila no sigue la regla del proceso"_s)) << u.motivo.toStdString();
    EXPECT_EQ(todo(), despues);
    sana(false);
}

// A simulation updates and rolls back; nothing stays.
TEST_F(Elegidas, LaSimulacionCuentaLasFilasSinDejarNada) {
    const QString original = todo();
    conectar();
    OpcionesMigracion o;
    o.simular = true;
    o.elegidas = {u"LINEAS.CUENTA"_s, u"TA_CONFIGURACION.VALOR"_s};
    const ResultadoMigracion r = MigrarCuentas(o);
    EXPECT_EQ(r.desenlace, Desenlace::Simulada);
    EXPECT_EQ(r.filasReferencias, 4);
    EXPECT_EQ(todo(), original);
    EXPECT_TRUE(sinDiarios());
    sana();
}

}  // namespace
