// The lookup harness, run as the separate program it is, on a real SQLite file: the statement it
// would hand to the window, lookups accepted offscreen in both windows, and its exit statuses.
#include "support/base_consultas.h"
#include "support/servidor_tds.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The exit code of one run, or -1 when the program crashed or never started, with both output
// streams decoded as UTF-8.
struct Corrida {
    int salida = -1;
    QString out, err;
};

class RubroConsulta : public BaseConsultas {
protected:
    // The lookup tool logs in as admin, so this table gives it one administrator row; NOCASE makes
    // name comparisons ignore case.
    void SetUp() override {
        BaseConsultas::SetUp();
        base.exec(
            u"CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4),"
            u" Administrador INTEGER);"
            u"INSERT INTO ta_usuarios VALUES ('admin', '1', 1);"_s);
    }
    // A parameter string for the embedded SQLite engine: server "(sqlite)", the fixture's file as
    // the database, and no password.
    QString parametros() const { return u"@Server=(sqlite);@DbName="_s + base.path() + u";@Usuario=admin;"_s; }
    // Allows 30 s to start and 120 s to finish; a run that does not finish is reported, but its
    // status and output are still read.
    Corrida correr(QStringList args) const {
        QProcess p;
        p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro-consulta"_s, args);
        if (!p.waitForStarted(30000)) {
            ADD_FAILURE() << "no arranca rubro-consulta";
            return {};
        }
        if (!p.waitForFinished(120000)) ADD_FAILURE() << "rubro-consulta no termina";
        Corrida c;
        // A crash maps to -1, so it can never pass for one of the checked exit codes 0, 1 or 2.
        c.salida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        c.out = QString::fromUtf8(p.readAllStandardOutput());
        c.err = QString::fromUtf8(p.readAllStandardError());
        return c;
    }
};

// With --sentencia the tool prints the statement, then the column searched by, each on its own
// line.
TEST_F(RubroConsulta, LaSentenciaQueRecibiriaLaVentana) {
    struct Caso {
        QStringList opciones;
        QString consulta;
        QString esperado;
    };
    // The catalogue maps V_MA_ARTICULOS to VT_MA_ARTICULOS with its default filter. --where
    // replaces that filter and wraps it in parentheses, and --busqueda changes both the ORDER BY
    // and the second line. An --opcional statement, or a free statement, comes back with an empty
    // search line, giving "\n\n".
    const Caso casos[] = {
        {{},
         u"V_MA_ARTICULOS"_s,
         u"SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS WHERE SUSPENDIDO = 0 ORDER BY DESCRIPCION\n"
         u"DESCRIPCION\n"_s},
        {{u"--where"_s, u"Zona = 3"_s, u"--arbol"_s},
         u"VT_CLIENTES"_s,
         u"SELECT TOP 1000 RAZON_SOCIAL,CODIGO,CONTACTO FROM VT_CLIENTES WHERE  (Zona = 3)  ORDER BY RAZON_SOCIAL\n"
         u"RAZON_SOCIAL\n"_s},
        {{u"--busqueda"_s, u"CODIGO"_s},
         u"VT_CLIENTES"_s,
         u"SELECT TOP 1000 RAZON_SOCIAL,CODIGO,CONTACTO FROM VT_CLIENTES WHERE Dada_De_Baja = 0 ORDER BY CODIGO\n"
         u"CODIGO\n"_s},
        // Not in the catalogue: the columns from the table, the descriptive one to search by.
        {{u"--busqueda"_s, u"CODIGO"_s},
         u"TA_CCOSTO"_s,
         u"SELECT TOP 1000 Descripcion,CODIGO FROM TA_CCOSTO ORDER BY Descripcion\nDescripcion\n"_s},
        {{u"--opcional"_s, u"SELECT CODIGO FROM TA_CCOSTO"_s}, u"TA_CCOSTO"_s, u"SELECT CODIGO FROM TA_CCOSTO\n\n"_s},
        {{}, u"select IDARTICULO from V_MA_ARTICULOS"_s, u"select IDARTICULO from VT_MA_ARTICULOS\n\n"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.consulta.toStdString());
        // The arguments go in this order: mode, options, parameter string, then the lookup.
        const Corrida r = correr(QStringList{u"--sentencia"_s} + c.opciones + QStringList{parametros(), c.consulta});
        EXPECT_EQ(r.salida, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.esperado.toStdString());
    }
}

TEST_F(RubroConsulta, TablaSinConsultaConfigurada) {
    // A catalogue of its own, with a one-column entry: start-up leaves an existing file alone.
    QByteArray registro = QByteArray("UNA").leftJustified(100, ' ') + QByteArray("UNA").leftJustified(100, ' ') +
                          QByteArray("|CODIGO|").leftJustified(500, ' ') + QByteArray(500, ' ') + "\r\n";
    // One fixed-width record: the table name twice, each padded to 100 bytes, the column list
    // padded to 500, 500 blanks, then CRLF.
    QFile f(carpeta.filePath(u"consultas.vlm"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(registro);
    f.close();
    const Corrida r = correr({u"--sentencia"_s, parametros(), u"UNA"_s});
    // Exit 1 marks a lookup that was refused, unlike the 2 given for unusable arguments.
    EXPECT_EQ(r.salida, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(u"Debe configurar la consulta para esta tabla"_s)) << r.err.toStdString();
}

TEST_F(RubroConsulta, AceptaSinPantallaEnLaListaYEnElArbol) {
    struct Caso {
        QStringList args;
        QString esperado;
    };
    const QString familias = u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s;
    // Rows count from 1, so --aceptar 2 takes the second row by description. The value of --campo
    // comes first, then the --devolver columns. In check mode the first line is empty and the
    // accepted values follow, one per line.
    const Caso casos[] = {
        // Ordered by description: Arandela, Llave 'inglesa', Tornillo, tuerca.
        {{u"--aceptar"_s, u"2"_s, u"--campo"_s, u"IDARTICULO"_s, u"--devolver"_s, u"DESCRIPCION,IDARTICULO"_s,
          parametros(), u"V_MA_ARTICULOS"_s},
         u"B10\nLlave 'inglesa'\nB10\n"_s},
        {{u"--aceptar"_s, u"3"_s, u"--checks"_s, u"--campo"_s, u"IDARTICULO"_s, parametros(), u"V_MA_ARTICULOS"_s},
         u"\nA01\n"_s},
        {{u"--arbol"_s, u"--aceptar"_s, u"3"_s, u"--campo"_s, u"IDFAMILIA"_s, parametros(), familias}, u"11\n"_s},
        {{u"--arbol"_s, u"--checks"_s, u"--aceptar"_s, u"2"_s, u"--campo"_s, u"IDFAMILIA"_s, parametros(), familias},
         u"\n1\n11\n111\n12\n"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Corrida r = correr(c.args);
        EXPECT_EQ(r.salida, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.esperado.toStdString());
    }
}

// The list saves its column widths only when asked to.
TEST_F(RubroConsulta, GrabarAnchosSoloConLaOpcion) {
    // The widths file is written into the same folder as the catalogue.
    const QString anchos = carpeta.filePath(u"CONSULTASLEN.VLM"_s);
    // false runs first: if the saving run came first, the file it left would make the plain run's
    // check fail.
    for (const bool grabar : {false, true}) {
        QStringList args{u"--aceptar"_s, u"1"_s, parametros(), u"V_MA_ARTICULOS"_s};
        if (grabar) args.prepend(u"--grabar-anchos"_s);
        const Corrida r = correr(args);
        EXPECT_EQ(r.salida, 0) << r.err.toStdString();
        ASSERT_EQ(QFile::exists(anchos), grabar);
    }
    QFile f(anchos);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved record is keyed by the rewritten view name, not by the name that was asked for.
    EXPECT_TRUE(f.readAll().startsWith("\"VT_MA_ARTICULOS\",\""));
}

// The view has four rows, so row 99 cannot be accepted and the tool cancels with exit 1.
TEST_F(RubroConsulta, FilaQueNoExisteCancela) {
    const Corrida r = correr({u"--aceptar"_s, u"99"_s, parametros(), u"V_MA_ARTICULOS"_s});
    EXPECT_EQ(r.salida, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(u"no tiene la fila 99"_s)) << r.err.toStdString();
}

TEST_F(RubroConsulta, ArgumentosOConexionInutilizables) {
    // A database path that does not exist in the test's folder, so the connection cannot be
    // opened.
    const QString sinBase = u"@Server=(sqlite);@DbName="_s + carpeta.filePath(u"no_esta.db"_s) + u";@Usuario=admin;"_s;
    // Every one of these must end with exit 2, an empty stdout and a message on stderr.
    const QStringList casos[] = {
        {},
        {u"--desconocida"_s, parametros(), u"T"_s},
        {u"--aceptar"_s, u"0"_s, parametros(), u"T"_s},
        {u"--campo"_s},
        {u"a"_s, u"b"_s, u"c"_s},
        {u"--captura"_s, u"x.png"_s, parametros(), u"T"_s},
        {u"--sentencia"_s, u"@DbName=x;"_s, u"T"_s},  // no server: nothing to ask in a run without a window
        {u"--sentencia"_s, sinBase, u"V_MA_ARTICULOS"_s},
    };
    for (const QStringList& args : casos) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Corrida r = correr(args);
        EXPECT_EQ(r.salida, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
    // Help goes to stdout with exit 0, unlike the usage errors above.
    const Corrida ayuda = correr({u"--ayuda"_s});
    EXPECT_EQ(ayuda.salida, 0);
    EXPECT_TRUE(ayuda.out.contains(u"--aceptar N"_s));
}

// The same lookups on SQL Server, through the real FreeTDS driver and the tests' scripted server.
TEST_F(RubroConsulta, AceptaEnSqlServer) {
    // The extra login line lets admin, the user in ta_usuarios, log in besides the fixed user that
    // every script starts with.
    ServidorTds servidor(base.path(), {u"login admin clave"_s});
    ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
    // Built by hand because parametros() logs in as the fixed user, not as admin.
    const QString sqlServer = u"@Server="_s + servidor.servidor() + u";@DbName="_s + ServidorTds::base() +
                              u";@Usuario=admin;@Password=clave;"_s;
    const Corrida lista = correr({u"--aceptar"_s, u"2"_s, u"--campo"_s, u"IDARTICULO"_s, u"--devolver"_s,
                                  u"DESCRIPCION,IDARTICULO"_s, sqlServer, u"V_MA_ARTICULOS"_s});
    EXPECT_EQ(lista.salida, 0) << lista.err.toStdString();
    EXPECT_EQ(lista.out.toStdString(), "B10\nLlave 'inglesa'\nB10\n");
    // The expectations are the same as in the SQLite cases, so both engines must give identical
    // output.
    const Corrida arbol = correr({u"--arbol"_s, u"--aceptar"_s, u"3"_s, u"--campo"_s, u"IDFAMILIA"_s, sqlServer,
                                  u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s});
    EXPECT_EQ(arbol.salida, 0) << arbol.err.toStdString();
    EXPECT_EQ(arbol.out.toStdString(), "11\n");
}

}  // namespace
