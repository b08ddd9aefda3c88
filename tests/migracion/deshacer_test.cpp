// Undoing a confirmed run from its journal, on real SQLite files.
#include "migracion/deshacer.h"
#include "migracion/diario.h"
#include "migracion/identidad_base.h"
#include "migracion/carpetas.h"
#include "migracion/migracion.h"
#include "support/plan_de_cuentas.h"

#include <QDir>
#include <QFile>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Fin = ResultadoDeshacer::Desenlace;

// The fixture builds on the chart-of-accounts fixture, which provides cuentas, codigos, conectar
// and base.
class Deshacer : public PlanDeCuentas {
protected:
    // Every row and column, each value with its storage kind, exactly.
    QString contenido() const {
        // typeof and quote expose each value's storage kind, so a blob or an integer that comes
        // back as text shows up as a difference.
        return base.scalar(
            u"SELECT group_concat(ID || ':' || typeof(CODIGO) || ':' || quote(CODIGO) || ':' || quote(NOMBRE), '|') "
            "FROM (SELECT * FROM MA_CUENTAS ORDER BY ID)"_s);
    }
    // This recreates the table without UNIQUE, so a later row can reuse a code that existed before
    // the run.
    void sinUnico() {
        base.exec(
            u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20), "
            "NOMBRE VARCHAR(40));"_s);
    }
    // Returns the journal path of a completed run.
    QString migrar() {
        const ResultadoMigracion r = MigrarCuentas();
        EXPECT_EQ(r.desenlace, Desenlace::Hecha);
        return r.diario;
    }
};

TEST_F(Deshacer, DevuelveLaBaseTalComoEraFilaPorFila) {
    // CODIGO has no declared type, so every value keeps its own kind: a blob, an integer, padded
    // text, an emoji, NULL, and a tab with a newline.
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
    // Seven of the nine rows are restored: '12' is too short to change and NULL has no code.
    EXPECT_EQ(r.restauradas, 7);
    EXPECT_EQ(contenido(), original);

    // Undone once: the journal says so, the repeat guard no longer counts it, a second undo is refused.
    const auto leido = LeerArchivoDiario(diario);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    EXPECT_TRUE(std::get<Diario>(leido).deshecho);
    EXPECT_FALSE(MigracionRegistrada());
    EXPECT_EQ(DeshacerMigracion(diario).desenlace, Fin::Rechazado);
    EXPECT_EQ(contenido(), original);
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
}

// With a two-column key and no rowid, the journal header records both key columns, and the blob
// comes back still stored as a blob.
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
    // ID 2 is edited by hand and ID 3 is deleted after the run. The undo reports both, writes
    // nothing and leaves the journal current.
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
    // The trigger aborts every update, so the run throws and leaves behind a journal that was
    // never confirmed.
    base.exec(u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS BEGIN SELECT RAISE(ABORT, 'no'); END;"_s);
    conectar();
    EXPECT_THROW(MigrarCuentas(), vb::Error);
    // value(0) returns the first journal file in the folder, or an empty name if there is none.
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
    // The journal belongs to the first database. Once the system is connected to this second file,
    // the undo is refused and names that file, and its 11101 is not turned back into 1100101.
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

namespace {

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void escribirArchivo(const QString& ruta, const QByteArray& texto) {
    QFile f(ruta);
    // Truncate matters because a shorter text would otherwise leave the end of the old journal in
    // place. A failed ASSERT returns only from this helper.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
}

// A journal is the run's own record, not an instruction: edited in any way it is refused, nothing
// is written, and a statement hidden in a value never runs. The journal as written is undone.
TEST_F(Deshacer, UnDiarioEditadoNoSeDeshace) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b'), ('12', 'c')"_s);
    conectar();
    const QString diario = migrar();
    const QByteArray original = leer(diario);
    // This is the database's record of the run. Every refused case below has to leave it at the 32
    // characters it had after the run.
    const QString registro = u"SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'MigracionPlanDeCuentas'"_s;
    const QString huella = base.scalar(registro);
    ASSERT_EQ(huella.size(), 32);
    const struct {
        const char* nombre;
        QByteArray texto;
        Fin desenlace;
        QString motivo;
    } casos[] = {
        {"una sentencia en un número",
         QByteArray(original).replace(
             "i1\t",
             "i'9A000000000' END WHERE \"ID\" IN (1); DROP TABLE TA_CONFIGURACION; UPDATE MA_CUENTAS SET "
             "NOMBRE = CASE \"ID\" WHEN 1 THEN NOMBRE\t"),
         Fin::DiarioInutilizable, u"una cuenta no se puede leer (línea 12)"_s},
        {"otro código anterior que da el mismo nuevo", QByteArray(original).replace("t1100101", "t1199101"),
         Fin::Rechazado, u"no es el de la migración que registra la base de datos"_s},
        {"una línea en blanco", QByteArray(original).replace("cuentas\n", "cuentas\n\n"), Fin::DiarioInutilizable,
         u"la cantidad de cuentas no coincide con la anotada (línea 15)"_s},
        {"fin de línea CR LF", QByteArray(original).replace("\n", "\r\n"), Fin::DiarioInutilizable,
         u"versión más nueva"_s},
        {"una marca de orden de bytes", "\xEF\xBB\xBF" + original, Fin::DiarioInutilizable, u"no es un diario"_s},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribirArchivo(diario, c.texto);
        const ResultadoDeshacer r = DeshacerMigracion(diario);
        EXPECT_EQ(r.desenlace, c.desenlace);
        EXPECT_TRUE(r.motivo.contains(c.motivo)) << r.motivo.toStdString() << " / " << c.motivo.toStdString();
        EXPECT_EQ(codigos(), u"11101,11102,12"_s);
        EXPECT_EQ(base.scalar(registro), huella);
    }

    // Even when the database's record is made to name the edited journal, every line is checked
    // against the rule before anything is written.
    QByteArray fuera = QByteArray(original).replace("t1100102", "t9999999");
    escribirArchivo(diario, fuera);
    base.exec(u"UPDATE TA_CONFIGURACION SET VALOR = '"_s +
              HuellaDiario(QByteArrayView(fuera).first(fuera.indexOf("confirmado\t"))) +
              u"' WHERE CLAVE = 'MigracionPlanDeCuentas'"_s);
    ResultadoDeshacer r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Rechazado);
    EXPECT_TRUE(r.motivo.contains(u"no sigue la regla"_s) && r.motivo.contains(u"«9999999» no da «11102» (línea 13)"_s))
        << r.motivo.toStdString();
    EXPECT_EQ(codigos(), u"11101,11102,12"_s);

    // With the real fingerprint and the real journal restored, the undo succeeds, the database's
    // record is cleared and the file passes its integrity check.
    base.exec(u"UPDATE TA_CONFIGURACION SET VALOR = '"_s + huella + u"' WHERE CLAVE = 'MigracionPlanDeCuentas'"_s);
    escribirArchivo(diario, original);
    r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Restaurado) << r.motivo.toStdString();
    EXPECT_EQ(codigos(), u"1100101,1100102,12"_s);
    EXPECT_EQ(base.scalar(registro), u"<none>"_s);
    EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
}

// A run cut between its commit and its mark is the database's: undo restores it, and marks the
// journal confirmed and undone.
TEST_F(Deshacer, UnaEjecucionCortadaTrasGuardarSeDeshace) {
    cuentas(u"('1100101', 'a'), ('55', 'b')"_s);
    conectar();
    const QString diario = migrar();
    const QByteArray texto = leer(diario);
    // Dropping everything from "confirmado\t" onward leaves a journal whose run committed but was
    // never marked.
    escribirArchivo(diario, texto.left(texto.indexOf("confirmado\t")));
    const ResultadoDeshacer r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Restaurado) << r.motivo.toStdString();
    EXPECT_EQ(codigos(), u"1100101,55"_s);
    const auto leido = LeerArchivoDiario(diario);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    EXPECT_TRUE(std::get<Diario>(leido).confirmado && std::get<Diario>(leido).deshecho);
}

// Two runs (the second with repetir): undoing the second gives the database back the first one's
// record, which can then be undone too; each only in turn.
TEST_F(Deshacer, CadaDeshacerDevuelveElRegistroAnterior) {
    // ABCDEFGHI first becomes ABEFGHI, and the repeated run then turns that into ABGHI. Only the
    // run the database currently records can be undone, so the two undos have to go in reverse
    // order.
    cuentas(u"('ABCDEFGHI', 'a')"_s);
    conectar();
    const QString primero = migrar();
    OpcionesMigracion o;
    o.repetir = true;
    const QString segundo = MigrarCuentas(o).diario;
    EXPECT_EQ(codigos(), u"ABGHI"_s);
    EXPECT_EQ(DeshacerMigracion(primero).desenlace, Fin::Rechazado);
    EXPECT_EQ(DeshacerMigracion(segundo).desenlace, Fin::Restaurado);
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);
    ASSERT_TRUE(MigracionRegistrada());
    EXPECT_EQ(MigracionRegistrada()->diario, primero);
    EXPECT_EQ(DeshacerMigracion(primero).desenlace, Fin::Restaurado);
    EXPECT_EQ(codigos(), u"ABCDEFGHI"_s);
    EXPECT_FALSE(MigracionRegistrada());
}

// A mark that cannot be written (the journal now belongs to someone else) does not change what
// happened: the codes are restored, the database no longer records the run, a second undo is
// refused and a run migrates.
TEST_F(Deshacer, SinMarcaElDesenlaceEsElDeLaBase) {
    // Only root can give the journal to another user. When that is not possible, the test is
    // skipped rather than failed.
    if (::geteuid() != 0) GTEST_SKIP() << "hace falta ser root para dar el diario a otro usuario";
    cuentas(u"('1100101', 'a')"_s);
    conectar();
    const QString diario = migrar();
    ASSERT_EQ(::chown(diario.toLocal8Bit().constData(), 65534, 65534), 0);
    const ResultadoDeshacer r = DeshacerMigracion(diario);
    EXPECT_EQ(r.desenlace, Fin::Restaurado) << r.motivo.toStdString();
    // sinMarca carries the reason the journal could not be marked. The outcome is still
    // Restaurado, because it follows the database.
    EXPECT_TRUE(r.sinMarca.contains(u"es de otro usuario"_s)) << r.sinMarca.toStdString();
    EXPECT_EQ(codigos(), u"1100101"_s);
    EXPECT_EQ(DeshacerMigracion(diario).desenlace, Fin::Rechazado);
    EXPECT_EQ(MigrarCuentas().desenlace, Desenlace::Hecha);
    EXPECT_EQ(codigos(), u"11101"_s);
}

}  // namespace
