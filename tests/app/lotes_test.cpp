// Batch mode as a separate process, without any display setting: exit statuses, the lines it
// prints for collisions, the repeat guard, two runs at once and the undo.
#include "migracion/diario.h"
#include "support/plan_de_cuentas.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class EnLotes : public PlanDeCuentas {
protected:
    // Full paths of the journals the runs wrote under the fixture's migraciones folder, sorted by
    // file name; with no such folder the list is empty.
    QStringList diarios() const {
        QStringList rutas;
        const QDir dir(carpeta.filePath(u"migraciones"_s));
        for (const QString& n : dir.entryList({u"*.diario"_s}, QDir::Files, QDir::Name)) rutas << dir.filePath(n);
        return rutas;
    }
};

// What a batch run left: its exit status and all it wrote to standard output and standard error,
// decoded as UTF-8.
struct Lotes {
    int estado;
    QString salida;
    QString errores;
};

// Each extra entry is split at its first '=', so a value may itself hold '='. The display
// variables are dropped so the program finds no display, and RUBRO_CARPETA is set after the extra
// entries so none can override the fixture's folder. The process is only started, not waited for,
// which lets two runs overlap; terminar() collects the result.
QProcess* lanzar(QProcess& p, const QStringList& argumentos, const QString& carpeta, const QStringList& entorno = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : entorno) env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"RUBRO_CARPETA"_s, carpeta);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro"_s, argumentos);
    return &p;
}

Lotes terminar(QProcess& p) {
    // Waits at most a minute, then takes the exit code and both outputs.
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

Lotes lotes(const QStringList& argumentos, const QString& carpeta, const QStringList& entorno = {}) {
    QProcess p;
    lanzar(p, argumentos, carpeta, entorno);
    return terminar(p);
}

// Statuses here: 0 for a simulation or a migration that works and for --ayuda, 2 for connection
// text that cannot be used or reached and for an unknown option, 1 when the run changes no
// account. A simulation prints old and new code separated by a tab; ABCDEFG loses its third and
// fourth characters while 1234 is too short to change, hence leídas 2 and modificadas 1.
TEST_F(EnLotes, LotesEstadosDeSalida) {
    cuentas(u"('ABCDEFG', 'a'), ('1234', 'b')"_s);
    const QString dir = carpeta.path();

    Lotes r = lotes({u"--simular"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.startsWith(u"ABCDEFG\tABEFG\n"_s)) << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"ABCDEFG,1234"_s);

    // The connection text may come split across arguments and stand on either side of the action.
    r = lotes({u"@Server=(sqlite);"_s, u"--ejecutar"_s, u"@DbName="_s + base.path() + u";@Usuario=admin;"_s}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(u"Proceso Finalizado!"_s));
    EXPECT_TRUE(r.salida.contains(u"leídas: 2; modificadas: 1"_s)) << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"ABEFG,1234"_s);

    // Without @Server the connection text is refused with status 2.
    r = lotes({u"--ejecutar"_s, u"@DbName=x;@Usuario=admin;"_s}, dir);
    EXPECT_EQ(r.estado, 2);

    r = lotes({u"--ejecutar"_s, u"@Server=(sqlite);@DbName="_s + dir + u"/no.db;@Usuario=a;@Password=muysecreta;"_s},
              dir);
    EXPECT_EQ(r.estado, 2);
    // The error carries the driver's SQLSTATE yet never the password given in the connection text.
    EXPECT_TRUE(r.errores.contains(u"08001"_s)) << r.errores.toStdString();
    EXPECT_FALSE(r.errores.contains(u"muysecreta"_s));

    // The trigger aborts any update of MA_CUENTAS, and the new row gives the run a five-character
    // code to change; the run must end with status 1, saying no account was modified.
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

TEST_F(EnLotes, LotesInformaLasReferenciasAntesDelResumen) {
    // 11101 becomes 111, and the places holding it are counted: LINEAS.CUENTA twice, once for '
    // 11101' with its leading blank, and the CuentaCtroDist setting once. Without --referencias
    // they are listed before the summary and keep their old codes, as the unchanged LINEAS shows
    // after --ejecutar.
    cuentas(u"('11101', 'a'), ('1234', 'b')"_s);
    base.exec(
        u"CREATE TABLE LINEAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20));"
        "INSERT INTO LINEAS (CUENTA) VALUES ('11101'), (' 11101'), ('1234');"
        "INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', '11101', '');"_s);
    const QString lineas =
        u"REFERENCIA\tLINEAS.CUENTA\t2\nREFERENCIA\tTA_CONFIGURACION.VALOR\t1\t(configuración "
        u"CuentaCtroDist)\n"_s;
    Lotes r = lotes({u"--simular"_s, parametros()}, carpeta.path());
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.startsWith(u"11101\t111\n"_s + lineas + u"Simulación terminada"_s)) << r.salida.toStdString();
    EXPECT_TRUE(r.errores.contains(u"LINEAS.CUENTA: 2 filas con códigos que cambian; conservarán"_s))
        << r.errores.toStdString();

    r = lotes({u"--ejecutar"_s, parametros()}, carpeta.path());
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.startsWith(lineas + u"Proceso Finalizado!"_s)) << r.salida.toStdString();
    EXPECT_EQ(base.scalar(u"SELECT group_concat(CUENTA, ',') FROM LINEAS"_s), u"11101, 11101,1234"_s);
}

// --referencias: the chosen places are named as such, updated with the accounts and restored by
// --deshacer; a name that is not a place found is refused before anything is written.
TEST_F(EnLotes, LotesActualizaLasReferenciasElegidasYLasDeshace) {
    cuentas(u"('11101', 'a'), ('1234', 'b')"_s);
    base.exec(
        u"CREATE TABLE LINEAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20));"
        "INSERT INTO LINEAS (CUENTA) VALUES ('11101'), (' 11101'), ('1234');"
        "INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', '11101', '');"_s);
    const QString dir = carpeta.path();
    const QString lineas = u"SELECT group_concat(quote(CUENTA), ',') FROM LINEAS"_s;

    // LINEAS.IMPORTE is not among the places found, so the whole run is refused with status 1
    // before any code changes or any journal is written.
    Lotes r = lotes({u"--ejecutar"_s, u"--referencias"_s, u"LINEAS.CUENTA,LINEAS.IMPORTE"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(r.errores.contains(u"«LINEAS.IMPORTE» no es un lugar encontrado"_s)) << r.errores.toStdString();
    EXPECT_EQ(codigos(), u"11101,1234"_s);
    EXPECT_TRUE(diarios().isEmpty());
    // --referencias as the last argument has no list to take, which is status 2.
    EXPECT_EQ(lotes({u"--ejecutar"_s, parametros(), u"--referencias"_s}, dir).estado, 2);

    // Names match regardless of case, so lineas.cuenta is reported as LINEAS.CUENTA; the
    // simulation counts the rows it would touch but leaves LINEAS as it was.
    r = lotes({u"--simular"_s, u"--referencias"_s, u"lineas.cuenta"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(u"REFERENCIA\tLINEAS.CUENTA\t2\t(se actualiza)\n"_s)) << r.salida.toStdString();
    EXPECT_TRUE(r.salida.contains(u"Filas de otras tablas que se modificarían: 2\n"_s)) << r.salida.toStdString();
    EXPECT_EQ(base.scalar(lineas), u"'11101',' 11101','1234'"_s);

    // A setting is named as TA_CONFIGURACION:key and reported as its VALOR column, and list items
    // may carry a blank after the comma. Both LINEAS rows and the setting change, three rows in
    // all, and ' 11101' ends as '111' without its blank.
    r = lotes({u"--ejecutar"_s, parametros(), u"--referencias"_s, u"LINEAS.CUENTA, TA_CONFIGURACION:CuentaCtroDist"_s},
              dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(
        r.salida.startsWith(u"REFERENCIA\tLINEAS.CUENTA\t2\t(se actualiza)\nREFERENCIA\tTA_CONFIGURACION.VALOR"
                            u"\t1\t(configuración CuentaCtroDist)\t(se actualiza)\nProceso Finalizado!"_s))
        << r.salida.toStdString();
    EXPECT_TRUE(r.salida.contains(u"Filas de otras tablas modificadas: 3\n"_s)) << r.salida.toStdString();
    EXPECT_EQ(base.scalar(lineas), u"'111','111','1234'"_s);
    ASSERT_EQ(diarios().size(), 1);

    // Undo restores the account and all three rows, the leading blank of ' 11101' included, and
    // leaves the file sound.
    r = lotes({u"--deshacer"_s, diarios().first(), parametros()}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, u"Se restauraron los códigos anteriores de 1 cuentas y de 3 filas de otras tablas.\n"_s);
    EXPECT_EQ(base.scalar(lineas), u"'11101',' 11101','1234'"_s);
    EXPECT_EQ(base.scalar(u"SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'CuentaCtroDist'"_s), u"11101"_s);
    EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
}

TEST_F(EnLotes, LotesRechazaLasColisionesYLasLista) {
    // CODIGO loses its unique constraint, so the program must find clashes itself: 12345 would
    // become 125, which another account already has, and AB12CDE and AB34CDE would both become
    // ABCDE. Each clash is one line with the new code and the old codes that lead to it, and the
    // whole run is refused, so even 1100101 keeps its code and no journal is written.
    base.exec(
        u"DROP TABLE MA_CUENTAS; CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20), "
        "NOMBRE VARCHAR(40));"_s);
    cuentas(u"('125', 'a'), ('AB12CDE', 'b'), ('12345', 'c'), ('AB34CDE', 'd'), ('1100101', 'e')"_s);
    Lotes r = lotes({u"--ejecutar"_s, parametros()}, carpeta.path());
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, u"REPETIDO\t125\t125,12345\nREPETIDO\tABCDE\tAB12CDE,AB34CDE\n"_s) << r.salida.toStdString();
    EXPECT_TRUE(r.errores.contains(u"No se modificó ninguna cuenta: 2 códigos nuevos quedarían repetidos"_s))
        << r.errores.toStdString();
    EXPECT_EQ(codigos(), u"125,AB12CDE,12345,AB34CDE,1100101"_s);
    EXPECT_TRUE(diarios().isEmpty());

    // --simular lists the same lines after the changes, on a table with a UNIQUE code too.
    base.exec(u"CREATE UNIQUE INDEX unico ON MA_CUENTAS (CODIGO); DELETE FROM MA_CUENTAS WHERE ID IN (2, 4);"_s);
    r = lotes({u"--simular"_s, parametros()}, carpeta.path());
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, u"12345\t125\n1100101\t11101\nREPETIDO\t125\t125,12345\n"_s) << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"125,12345,1100101"_s);
}

TEST_F(EnLotes, LotesNoRepiteSinRepetirYDejaDeshacer) {
    // ABCDEFGHI becomes ABEFGHI and the journal's path is the last line printed. A second
    // --ejecutar is refused with status 1 and points to --repetir, a simulation only warns, and
    // --repetir migrates again: ABEFGHI becomes ABGHI, with a second journal.
    cuentas(u"('ABCDEFGHI', 'a'), ('12', 'b')"_s);
    const QString dir = carpeta.path();
    Lotes r = lotes({u"--ejecutar"_s, parametros()}, dir);
    ASSERT_EQ(r.estado, 0) << r.errores.toStdString();
    ASSERT_EQ(diarios().size(), 1);
    const QString diario = diarios()[0];
    EXPECT_TRUE(r.salida.endsWith(u"Diario: "_s + diario + u'\n')) << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"ABEFGHI,12"_s);

    r = lotes({u"--ejecutar"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(r.errores.contains(u"Esta base de datos ya fue migrada el "_s)) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains(u"--repetir"_s));
    EXPECT_EQ(codigos(), u"ABEFGHI,12"_s);

    r = lotes({u"--simular"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 0);
    EXPECT_TRUE(r.errores.contains(u"Aviso: Esta base de datos ya fue migrada"_s)) << r.errores.toStdString();

    r = lotes({u"--ejecutar"_s, u"--repetir"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_EQ(codigos(), u"ABGHI,12"_s);
    QStringList ambos = diarios();
    ASSERT_EQ(ambos.size(), 2);
    ambos.removeOne(diario);
    const QString segundo = ambos.value(0);

    // Undo the last run, then the first: the codes are back where they started.
    r = lotes({u"--deshacer"_s, segundo, parametros()}, dir);
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, u"Se restauraron los códigos anteriores de 1 cuentas.\n"_s);
    EXPECT_EQ(codigos(), u"ABEFGHI,12"_s);
    r = lotes({u"--deshacer"_s, segundo, parametros()}, dir);
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(r.errores.contains(u"ya se deshizo"_s)) << r.errores.toStdString();

    // A code changed by hand since the run: nothing is restored and the row is named.
    base.exec(u"UPDATE MA_CUENTAS SET CODIGO = 'A1' WHERE ID = 1;"_s);
    // Undo checks that each row still holds the code the run wrote: ID 1 holds A1 instead of
    // ABEFGHI, so nothing is restored, the status is 1 and the row is named with both codes. Once
    // the code is put back the same journal restores ABCDEFGHI.
    r = lotes({u"--deshacer"_s, diario, parametros()}, dir);
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, u"ID=1: tenía «ABEFGHI» y ahora tiene «A1»\n"_s) << r.salida.toStdString();
    EXPECT_EQ(codigos(), u"A1,12"_s);
    base.exec(u"UPDATE MA_CUENTAS SET CODIGO = 'ABEFGHI' WHERE ID = 1;"_s);
    EXPECT_EQ(lotes({u"--deshacer"_s, diario, parametros()}, dir).estado, 0);
    EXPECT_EQ(codigos(), u"ABCDEFGHI,12"_s);

    // Journals that cannot be used, and a missing one.
    QFile basura(carpeta.filePath(u"basura.diario"_s));
    ASSERT_TRUE(basura.open(QIODevice::WriteOnly));
    // A journal whose header gives version 9 is refused with status 2 as newer than the program
    // reads, as are a journal that does not exist and --deshacer with no path after it.
    basura.write("RUBRO-DIARIO\t9\n");
    basura.close();
    r = lotes({u"--deshacer"_s, basura.fileName(), parametros()}, dir);
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(u"versión más nueva"_s)) << r.errores.toStdString();
    EXPECT_EQ(lotes({u"--deshacer"_s, carpeta.filePath(u"no.diario"_s), parametros()}, dir).estado, 2);
    EXPECT_EQ(lotes({parametros(), u"--deshacer"_s}, dir).estado, 2);
}

// SQLite's own command-line tool on a file: the SQL on its standard input, its output back.
QString sqliteCli(const QString& archivo, const QString& sql) {
    QProcess p;
    p.start(u"sqlite3"_s, {u"-batch"_s, archivo});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A file written by SQLite's own tool whose NOCASE unique codes start with accented letters of
// both cases (the order of SQLite's NOCASE and of a Unicode folding differ there), with and
// without an index on upper(NOMBRE): it migrates, the tool finds it sound, and the tool finds
// every new code by equality.
TEST_F(EnLotes, UnArchivoDeOtroProgramaConAcentosQuedaSano) {
    const QString letras = u"ÁáÀàÉéÈèÍíÌìÓóÒòÚúÙùÑñÜüÇçÄä"_s;
    QString busquedas;
    // Search i asks for letter i % 28 of letras followed by i as four digits, the code row i must
    // hold after the migration; each must find exactly one row.
    for (int i = 0; i < 4200; ++i)
        busquedas += u"SELECT count(*) FROM MA_CUENTAS WHERE CODIGO = '"_s + letras[i % letras.size()] +
                     QString::number(i).rightJustified(4, u'0') + u"';\n"_s;
    for (const bool indiceUpper : {false, true}) {
        SCOPED_TRACE(indiceUpper ? "con índice en upper(NOMBRE)" : "sin índice en upper(NOMBRE)");
        const QString archivo = carpeta.filePath(indiceUpper ? u"upper.db"_s : u"nocase.db"_s);
        // Row i stores its letter, the first of its four digits, '00' and the last three: for i =
        // 7 that is è, 0, 00 and 007, so ID 8 holds è000007, as checked below. Losing its third
        // and fourth characters turns it into è0007, the code the matching search asks for. The
        // names start with ñ, Ñ, é or É in turn.
        const QString creado = sqliteCli(
            archivo,
            u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE,"
            " NOMBRE VARCHAR(40));"
            "CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), Administrador INTEGER);"
            "INSERT INTO ta_usuarios VALUES ('admin', '7', 1);"
            "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(99), VALORAUX VARCHAR(99));"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4199),"
            " c(i, l, d) AS (SELECT i, substr('"_s +
                letras + u"', i % "_s + QString::number(letras.size()) +
                u" + 1, 1), printf('%04d', i) FROM n)"
                " INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) SELECT l || substr(d, 1, 1) || '00' || substr(d, 2),"
                " substr('ñÑéÉ', i % 4 + 1, 1) || 'ombre ' || i FROM c;"_s +
                (indiceUpper ? u"CREATE INDEX IN_NOMBRE ON MA_CUENTAS (upper(NOMBRE));"_s : QString()));
        ASSERT_TRUE(creado.isEmpty()) << creado.toStdString();
        ASSERT_EQ(sqliteCli(archivo, u"SELECT CODIGO FROM MA_CUENTAS WHERE ID = 8;"_s), u"è000007\n"_s);

        const Lotes r =
            lotes({u"--ejecutar"_s, u"@Server=(sqlite);@DbName="_s + archivo + u";@Usuario=admin;"_s}, carpeta.path());
        EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
        EXPECT_TRUE(r.salida.contains(u"leídas: 4200; modificadas: 4200"_s)) << r.salida.toStdString();
        EXPECT_EQ(sqliteCli(archivo, u"PRAGMA integrity_check;"_s), u"ok\n"_s);
        EXPECT_EQ(sqliteCli(archivo, busquedas), QString(u"1\n"_s).repeated(4200));
        if (indiceUpper) {  // every name found again through the index on upper(NOMBRE)
            EXPECT_EQ(sqliteCli(archivo,
                                u"SELECT count(*) FROM MA_CUENTAS m WHERE (SELECT count(*) FROM MA_CUENTAS x"
                                " WHERE upper(x.NOMBRE) = upper(m.NOMBRE)) = 1;"_s),
                      u"4200\n"_s);
        }
    }
}

TEST_F(EnLotes, DosEjecucionesALaVezMigranUnaSolaVez) {
    // 20000 codes of ten characters, 1100 and six digits. One migration turns 1100000001 into
    // 11000001, eight characters that match '11______'; a second would cut it to 110001, which
    // would not, so the count of 20000 shows the codes were migrated once.
    base.exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO MA_CUENTAS (CODIGO) SELECT printf('1100%06d', i) FROM n;"_s);
    QProcess a, b;
    lanzar(a, {u"--ejecutar"_s, parametros()}, carpeta.path());
    lanzar(b, {u"--ejecutar"_s, parametros()}, carpeta.path());
    const Lotes ra = terminar(a), rb = terminar(b);
    // Whichever run is second must be refused with status 1 as already migrated, and only one
    // journal may exist.
    EXPECT_EQ(std::min(ra.estado, rb.estado), 0) << ra.errores.toStdString() << rb.errores.toStdString();
    EXPECT_EQ(std::max(ra.estado, rb.estado), 1) << ra.errores.toStdString() << rb.errores.toStdString();
    EXPECT_TRUE((ra.estado ? ra : rb).errores.contains(u"ya fue migrada"_s));
    EXPECT_EQ(base.scalar(u"SELECT count(*) FROM MA_CUENTAS WHERE CODIGO LIKE '11______'"_s), u"20000"_s);
    EXPECT_EQ(diarios().size(), 1);
}

// A change committed without its mark has an exit status of its own and says that the codes did
// change; the database's record then decides what comes next. A journal whose mark fails is
// stood for by a preloaded fsync that fails (tests/fiabilidad/falla_marca.cpp).
TEST_F(EnLotes, LotesUnCambioSinMarcaTieneSuEstado) {
    // 1100101 becomes 11101. The preloaded library and RUBRO_PRUEBA_FALLA_DIARIO make the
    // journal's mark fail, and ASAN_OPTIONS turns off the sanitizer's check that its runtime is
    // loaded first, which the preload would trip. Status 3 says the codes changed and the database
    // recorded the migration.
    cuentas(u"('1100101', 'a'), ('12', 'b')"_s);
    const QString dir = carpeta.path();
    const QStringList falla{u"LD_PRELOAD="_s + qEnvironmentVariable("RUBRO_BIN_DIR") + u"/../tests/falla_marca.so"_s,
                            u"ASAN_OPTIONS=verify_asan_link_order=0"_s};
    Lotes r = lotes({u"--ejecutar"_s, parametros()}, dir, falla + QStringList{u"RUBRO_PRUEBA_FALLA_DIARIO=2"_s});
    EXPECT_EQ(r.estado, 3) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains(u"Las cuentas se modificaron y la base de datos registra la migración"_s))
        << r.errores.toStdString();
    EXPECT_EQ(codigos(), u"11101,12"_s);
    ASSERT_EQ(diarios().size(), 1);
    const QString diario = diarios()[0];

    // The next run finds the database's record and is refused.
    r = lotes({u"--ejecutar"_s, parametros()}, dir);
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(r.errores.contains(u"ya fue migrada"_s)) << r.errores.toStdString();

    // Undo with the mark failing again restores the codes yet ends with status 3; a second undo is
    // refused with status 1 and changes nothing, and the next --ejecutar migrates again with
    // status 0.
    r = lotes({u"--deshacer"_s, diario, parametros()}, dir, falla + QStringList{u"RUBRO_PRUEBA_FALLA_DIARIO=1"_s});
    EXPECT_EQ(r.estado, 3) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.startsWith(u"Se restauraron los códigos anteriores de 1 cuentas."_s));
    EXPECT_TRUE(r.errores.contains(u"no se pudo marcar el diario como deshecho"_s)) << r.errores.toStdString();
    EXPECT_EQ(codigos(), u"1100101,12"_s);
    // Whatever the journal kept of its mark, a second undo changes nothing, and a run migrates.
    r = lotes({u"--deshacer"_s, diario, parametros()}, dir);
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(codigos(), u"1100101,12"_s);
    EXPECT_EQ(lotes({u"--ejecutar"_s, parametros()}, dir).estado, 0);
    EXPECT_EQ(codigos(), u"11101,12"_s);
}

// An application folder that is missing, or is not a folder, is said as such.
TEST_F(EnLotes, LotesUnaCarpetaQueNoSirveSeDice) {
    const QString archivo = carpeta.filePath(u"archivo"_s);
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const std::pair<QString, QString> casos[] = {
        {carpeta.filePath(u"no-existe"_s), u"no existe"_s},
        {archivo, u"no es una carpeta"_s},
    };
    for (const auto& [ruta, mensaje] : casos) {
        // The folder reaches the program through RUBRO_CARPETA, set by lanzar(), not as an
        // argument.
        const Lotes r = lotes({u"--ejecutar"_s, parametros()}, ruta);
        EXPECT_EQ(r.estado, 2);
        EXPECT_TRUE(r.errores.contains(ruta) && r.errores.contains(mensaje)) << r.errores.toStdString();
        EXPECT_FALSE(r.errores.contains(u"3265"_s));
    }
}

}  // namespace
