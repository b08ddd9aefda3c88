// The shapes of MA_CUENTAS and of the places that hold codes met in real databases, each run end to
// end through the built program: --simular, --ejecutar and --deshacer, and after each the tables
// dumped by sqlite3 and compared with what they must hold. Every fixture is written by sqlite3
// itself (the SQLite files, and the file behind the tests' scripted SQL Server), never by Rubro.
#include "support/plan_de_cuentas.h"
#include "support/servidor_tds.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The backend of a shape: SQLite runs the program on the file itself, SqlServer through a
// ServidorTds that serves that same file.
enum class Servidor { SQLite, SqlServer };

// One shape of the accounts table and its places, given as SQL text for sqlite3, with the rows
// before a run and the rows it must leave; the test compares dumps of files built from each.
struct Forma {
    const char* nombre;
    Servidor servidor;
    const char16_t* tablas;   // MA_CUENTAS and the places, as sqlite3 creates them
    const char16_t* antes;    // their rows
    const char16_t* despues;  // the rows the run must leave
    // Only this table is dumped and compared, MA_CUENTAS unless a shape names another.
    const char16_t* volcar = u"MA_CUENTAS";
    QStringList opciones = {};  // of --simular and --ejecutar
    // Lines for the scripted server, given after its login line.
    QStringList guion = {};     // of the scripted server
};

// Lets gtest name a parameter by its name alone in failure messages instead of printing its bytes.
void PrintTo(const Forma& f, std::ostream* os) { *os << f.nombre; }

// sqlite3's own output for `entrada` on `archivo`; fails the test when it fails.
QString sqlite3(const QString& archivo, const QString& entrada) {
    // -bail makes sqlite3 stop at the first failing statement with a nonzero exit, so a broken
    // fixture fails the test with the error text and the input that caused it instead of leaving a
    // half-built file unnoticed.
    QProcess p;
    p.start(u"sqlite3"_s, {u"-bail"_s, archivo});
    p.write(entrada.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) ADD_FAILURE() << "sqlite3 no termina";
    const QString errores = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << errores.toStdString() << "\n" << entrada.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Formas : public PlanDeCuentas, public ::testing::WithParamInterface<Forma> {
protected:
    // estado stays -1 when the program crashes or does not end normally, so no real exit code can
    // be mistaken for it.
    struct Corrida {
        int estado = -1;
        QString salida, errores;
    };

    // The chart's other tables, the shape's tables and rows, written by sqlite3 into a new file.
    void crear(const QString& archivo, const QString& filas) const {
        // Each file gets a user admin flagged as administrator, the user the connection text logs
        // in with, an empty TA_CONFIGURACION, then the shape's own tables and the given rows; with
        // the same schema in both files their dumps differ only where the rows do.
        const Forma& f = GetParam();
        sqlite3(archivo,
                u"CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), Administrador "
                "INTEGER); INSERT INTO ta_usuarios VALUES ('admin', '7', 1);"
                "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(99), VALORAUX "
                "VARCHAR(99));"_s +
                    QString::fromUtf16(f.tablas) + filas);
    }
    QString volcado(const QString& archivo) const {
        // Dumps one table as its schema plus INSERT statements, so two files compare equal only
        // when both agree.
        return sqlite3(archivo, u".dump "_s + QString::fromUtf16(GetParam().volcar) + u'\n');
    }
    QString sana(const QString& archivo) const { return sqlite3(archivo, u"PRAGMA integrity_check;"_s).trimmed(); }

    // The display variables are removed so the program runs with no display to use, and
    // RUBRO_CARPETA sends its journals to the fixture's folder. With a scripted server the
    // connection text points at it with the login it was started with; otherwise it names the
    // SQLite file itself.
    Corrida rubro(const QStringList& accion) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        env.insert(u"RUBRO_CARPETA"_s, carpeta.path());
        p.setProcessEnvironment(env);
        const QString parametros =
            servidor ? u"@Server="_s + servidor->servidor() + u";@DbName="_s + ServidorTds::base() +
                           u";@Usuario=admin;@Password=clave;"_s
                     : u"@Server=(sqlite);@DbName="_s + archivo + u";@Usuario=admin;"_s;
        p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro"_s, accion + QStringList{parametros});
        if (!p.waitForFinished(120000)) ADD_FAILURE() << "rubro no termina";
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Set by the test before rubro() builds the connection text from it.
    QString archivo;
    // Only SqlServer shapes create it, and its presence alone makes rubro() use the server's
    // connection text.
    std::unique_ptr<ServidorTds> servidor;
};

TEST_P(Formas, MigraYDeshaceExactamente) {
    const Forma& f = GetParam();
    QTemporaryDir dir;
    archivo = dir.filePath(u"cuentas.db"_s);
    crear(archivo, QString::fromUtf16(f.antes));
    const QString esperado = dir.filePath(u"esperado.db"_s);
    crear(esperado, QString::fromUtf16(f.despues));
    const QString original = volcado(archivo);
    const QString migrado = volcado(esperado);
    // A shape whose before and after dumps match would pass without proving anything, so it is
    // refused first.
    ASSERT_NE(original, migrado);
    if (f.servidor == Servidor::SqlServer) {
        // The scripted server works on the same file, so dumps taken with sqlite3 see every change
        // the program makes through it; its script starts with the login that rubro() sends.
        servidor = std::make_unique<ServidorTds>(archivo, QStringList{u"login admin clave"_s} + f.guion);
        ASSERT_TRUE(servidor->iniciado()) << servidor->error().toStdString();
    }

    const Corrida s = rubro(QStringList{u"--simular"_s} + f.opciones);
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString() << s.salida.toStdString();
    // A simulation must leave the dump exactly as it was.
    EXPECT_EQ(volcado(archivo), original);

    const Corrida e = rubro(QStringList{u"--ejecutar"_s} + f.opciones);
    ASSERT_EQ(e.estado, 0) << e.errores.toStdString() << e.salida.toStdString();
    // Compared as std::string so a failure prints both dumps in full.
    EXPECT_EQ(volcado(archivo).toStdString(), migrado.toStdString());
    EXPECT_EQ(sana(archivo), u"ok"_s);

    // Exactly one journal must come from the run, and undoing with it must give back the original
    // dump and a sound file.
    const QStringList diarios = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s});
    ASSERT_EQ(diarios.size(), 1) << e.salida.toStdString();
    const Corrida d = rubro({u"--deshacer"_s, carpeta.filePath(u"migraciones/"_s + diarios.constFirst())});
    EXPECT_EQ(d.estado, 0) << d.errores.toStdString() << d.salida.toStdString();
    EXPECT_EQ(volcado(archivo).toStdString(), original.toStdString());
    EXPECT_EQ(sana(archivo), u"ok"_s);
}

// The expected rows follow one rule: a code of five characters or more loses its third and fourth,
// shorter codes and NULL stay, and outer blanks go first, so ' ABCDE ' becomes ABE. Characters
// count, not bytes: ñandú becomes ñaú. With a unique code, account 1 cannot take 12567 before
// account 2 has left it for 127. The shapes vary how a row is found again: an integer or text key,
// rowid alone, company and code, or no rowid, where one key is the very code that changes.
const Forma kFormas[] = {
    // Chains (1234567 becomes the 12567 another account gives up), a padded code, one that stays.
    {"entero", Servidor::SQLite,
     u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE, NOMBRE TEXT);",
     u"INSERT INTO MA_CUENTAS VALUES (1, '1234567', 'a'), (2, '12567', 'b'), (3, '1234', 'c'), (4, ' ABCDE ', 'd'),"
     u" (5, NULL, 'e');",
     u"INSERT INTO MA_CUENTAS VALUES (1, '12567', 'a'), (2, '127', 'b'), (3, '1234', 'c'), (4, 'ABE', 'd'),"
     u" (5, NULL, 'e');"},
    {"solo_rowid", Servidor::SQLite, u"CREATE TABLE MA_CUENTAS (CODIGO TEXT, NOMBRE TEXT);",
     u"INSERT INTO MA_CUENTAS VALUES ('1234567', 'a'), ('12567', 'b'), ('1234', 'c');",
     u"INSERT INTO MA_CUENTAS VALUES ('12567', 'a'), ('127', 'b'), ('1234', 'c');"},
    {"clave_de_texto", Servidor::SQLite,
     u"CREATE TABLE MA_CUENTAS (ID TEXT PRIMARY KEY, CODIGO TEXT UNIQUE, NOMBRE TEXT);",
     u"INSERT INTO MA_CUENTAS VALUES ('x', '1234567', 'a'), ('y', '12567', 'b'), ('z', '1234', 'c');",
     u"INSERT INTO MA_CUENTAS VALUES ('x', '12567', 'a'), ('y', '127', 'b'), ('z', '1234', 'c');"},
    // The same codes in two companies; 11001 becomes the 111 that only the other company has.
    {"empresa_y_codigo", Servidor::SQLite,
     u"CREATE TABLE MA_CUENTAS (EMPRESA INTEGER, CODIGO VARCHAR(20), NOMBRE TEXT, PRIMARY KEY (EMPRESA, CODIGO));",
     u"INSERT INTO MA_CUENTAS VALUES (1, '1100101', 'a'), (1, '11001', 'b'), (2, '1100101', 'c'), (2, '111', 'd');",
     u"INSERT INTO MA_CUENTAS VALUES (1, '11101', 'a'), (1, '111', 'b'), (2, '11101', 'c'), (2, '111', 'd');"},
    {"empresa_y_codigo_sin_rowid", Servidor::SQLite,
     u"CREATE TABLE MA_CUENTAS (EMPRESA INTEGER, CODIGO VARCHAR(20), NOMBRE TEXT, PRIMARY KEY (EMPRESA, CODIGO)) "
     u"WITHOUT ROWID;",
     u"INSERT INTO MA_CUENTAS VALUES (1, '1100101', 'a'), (1, '11001', 'b'), (2, '1100101', 'c'), (2, '111', 'd');",
     u"INSERT INTO MA_CUENTAS VALUES (1, '11101', 'a'), (1, '111', 'b'), (2, '11101', 'c'), (2, '111', 'd');"},
    {"sin_rowid_por_codigo", Servidor::SQLite,
     u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) PRIMARY KEY, NOMBRE TEXT) WITHOUT ROWID;",
     u"INSERT INTO MA_CUENTAS VALUES ('1234567', 'a'), ('12567', 'b'), ('1234', 'c');",
     u"INSERT INTO MA_CUENTAS VALUES ('12567', 'a'), ('127', 'b'), ('1234', 'c');"},
    {"acentos_nocase", Servidor::SQLite,
     u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE, NOMBRE TEXT);",
     u"INSERT INTO MA_CUENTAS VALUES (1, 'ÁB0001', 'a'), (2, 'ñandú', 'b'), (3, 'Ñu', 'c');",
     u"INSERT INTO MA_CUENTAS VALUES (1, 'ÁB01', 'a'), (2, 'ñaú', 'b'), (3, 'Ñu', 'c');"},

    {"entero", Servidor::SqlServer,
     u"CREATE TABLE MA_CUENTAS (ID INT PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE, NOMBRE VARCHAR(40));",
     u"INSERT INTO MA_CUENTAS VALUES (1, '1234567', 'a'), (2, '12567', 'b'), (3, '1234', 'c'), (4, ' ABCDE ', 'd'),"
     u" (5, NULL, 'e');",
     u"INSERT INTO MA_CUENTAS VALUES (1, '12567', 'a'), (2, '127', 'b'), (3, '1234', 'c'), (4, 'ABE', 'd'),"
     u" (5, NULL, 'e');"},
    {"identity", Servidor::SqlServer,
     u"CREATE TABLE MA_CUENTAS (ID INT IDENTITY(1,1) PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE, NOMBRE "
     u"VARCHAR(40));",
     u"INSERT INTO MA_CUENTAS VALUES (1, '1234567', 'a'), (2, '12567', 'b'), (3, '1234', 'c');",
     u"INSERT INTO MA_CUENTAS VALUES (1, '12567', 'a'), (2, '127', 'b'), (3, '1234', 'c');"},
    {"empresa_y_codigo", Servidor::SqlServer,
     u"CREATE TABLE MA_CUENTAS (EMPRESA INT, CODIGO VARCHAR(20) COLLATE NOCASE, NOMBRE VARCHAR(40), "
     u"PRIMARY KEY (EMPRESA, CODIGO));",
     u"INSERT INTO MA_CUENTAS VALUES (1, '1100101', 'a'), (1, '11001', 'b'), (2, '1100101', 'c'), (2, '111', 'd');",
     u"INSERT INTO MA_CUENTAS VALUES (1, '11101', 'a'), (1, '111', 'b'), (2, '11101', 'c'), (2, '111', 'd');"},
    // The server keeps CHAR(20) padded, and its = ignores the blanks at the end.
    {"char_20", Servidor::SqlServer,
     u"CREATE TABLE MA_CUENTAS (ID INT PRIMARY KEY, CODIGO CHAR(20) COLLATE NOCASE, NOMBRE VARCHAR(40));",
     u"INSERT INTO MA_CUENTAS VALUES (1, printf('%-20s', '1234567'), 'a'), (2, printf('%-20s', '12567'), 'b'),"
     u" (3, printf('%-20s', '111'), 'c');",
     u"INSERT INTO MA_CUENTAS VALUES (1, printf('%-20s', '12567'), 'a'), (2, printf('%-20s', '127'), 'b'),"
     u" (3, printf('%-20s', '111'), 'c');",
     u"MA_CUENTAS",
     {},
     {u"collation ci"_s}},
    {"acentos_ci", Servidor::SqlServer,
     u"CREATE TABLE MA_CUENTAS (ID INT PRIMARY KEY, CODIGO NVARCHAR(20) COLLATE NOCASE, NOMBRE VARCHAR(40));",
     u"INSERT INTO MA_CUENTAS VALUES (1, 'ÁB0001', 'a'), (2, 'ñandú', 'b'), (3, 'Ñu', 'c');",
     u"INSERT INTO MA_CUENTAS VALUES (1, 'ÁB01', 'a'), (2, 'ñaú', 'b'), (3, 'Ñu', 'c');",
     u"MA_CUENTAS",
     {},
     {u"collation ci"_s}},
};

// The backend prefix keeps test names apart, since entero and empresa_y_codigo appear for both
// backends and gtest needs each name once.
INSTANTIATE_TEST_SUITE_P(Tablas, Formas, ::testing::ValuesIn(kFormas), [](const ::testing::TestParamInfo<Forma>& i) {
    return std::string(i.param.servidor == Servidor::SQLite ? "sqlite_" : "sqlserver_") + i.param.nombre;
});

}  // namespace
