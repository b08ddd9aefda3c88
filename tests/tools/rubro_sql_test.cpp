// The statement-rewriting preview tool, run as the separate program it is.
#include "vb/error.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Corrida {
    int salida = -1;
    QByteArray out, err;
};

// Standard input is written and then closed even when empty, so a run reading "-" sees its end and
// never waits.
Corrida correr(const QStringList& args, const QByteArray& entrada = {}) {
    const QString dir = qEnvironmentVariable("RUBRO_BIN_DIR");
    QProcess p;
    p.start(dir + u"/rubro-sql"_s, args);
    if (!p.waitForStarted(30000)) {
        ADD_FAILURE() << "no arranca rubro-sql en RUBRO_BIN_DIR=" << dir.toStdString();
        return {};
    }
    p.write(entrada);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) ADD_FAILURE() << "rubro-sql no termina";
    Corrida c;
    // A crash maps to -1, so it cannot match any expected exit code.
    c.salida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Output is kept as raw bytes so that CRs and non-ASCII text are compared exactly.
    c.out = p.readAllStandardOutput();
    c.err = p.readAllStandardError();
    return c;
}

TEST(RubroSql, ResultadoSeguidoDeUnFinDeLinea) {
    struct Caso {
        QStringList args;
        QByteArray entrada, esperado;
    };
    // Exactly one '\n' is added to every result, so input that already ends in '\n' comes back
    // ending in "\n\n". Oracle mode replaces TOP n with ROWNUM <= n, as a WHERE or as an AND after
    // an existing one. The synonyms mode adds SS_ to MA_ tables, or with --admin strips @Admin_,
    // and "--" ends the options.
    const std::vector<Caso> casos{
        {{u"oracle"_s, u"select top 1 * from ma_cuentas"_s}, {}, "select  * from ma_cuentas WHERE ROWNUM <= 1\n"},
        {{u"oracle"_s, u"--no-oracle"_s, u"select 1"_s}, {}, "SELECT 1\n"},
        {{u"sinonimos"_s, u"--admin"_s, u"FROM @Admin_MA_CUENTAS "_s}, {}, "FROM MA_CUENTAS \n"},
        {{u"sinonimos"_s, u"--"_s, u"--ayuda FROM MA_CUENTAS "_s}, {}, "--ayuda FROM SS_MA_CUENTAS \n"},
        // From standard input: all of it, line ends and accents as they came.
        {{u"sinonimos"_s, u"-"_s},
         "SELECT *\r\nFROM MA_CUENTAS WHERE X = 'a\xc3\xb1o'\n",
         "SELECT *\r\nFROM SS_MA_CUENTAS WHERE X = 'a\xc3\xb1o'\n\n"},
        {{u"oracle"_s, u"-"_s},
         "select top 2 nombre\nfrom t where a = 'a\xc3\xb1o' ",
         "select  nombre\nfrom t where a = 'a\xc3\xb1o' AND ROWNUM <= 2\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Corrida r = correr(c.args, c.entrada);
        EXPECT_EQ(r.salida, 0);
        EXPECT_EQ(r.out.toStdString(), c.esperado.toStdString());
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

// TOP without a count is an error in the statement: exit 1, nothing on stdout, and the error's
// description on stderr.
TEST(RubroSql, ErrorDeLaSentencia) {
    const Corrida r = correr({u"oracle"_s, u"-"_s}, "SELECT TOP 10");
    EXPECT_EQ(r.salida, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // vb::describe gives the expected message, so the test follows any change to that text.
    EXPECT_EQ(QString::fromUtf8(r.err), vb::describe(vb::err::InvalidProcedureCall) + u'\n');
}

// Text that is not UTF-8 is refused, not read with replacement characters.
TEST(RubroSql, TextoQueNoEsUtf8) {
    struct Caso {
        QStringList args;
        QByteArray entrada;
        QByteArray mensaje;
    };
    const std::vector<Caso> casos{
        {{u"oracle"_s, u"-"_s}, "SELECT 'a\xff'", "el byte 10 (l\xc3\xadnea 1)"},
        {{u"sinonimos"_s, u"-"_s}, "SELECT 1\nFROM T WHERE A = '\xc0\xaf'", "el byte 28 (l\xc3\xadnea 2)"},
        {{u"script-oracle"_s}, "INSERT INTO A VALUES ('\xed\xa0\x80')", "el byte 24 (l\xc3\xadnea 1)"},
        {{u"oracle"_s, u"-"_s}, "SELECT 'a\xc3", "el byte 10 (l\xc3\xadnea 1)"},
        {{u"oracle"_s, u"-"_s}, "SELECT '\xf4\x90\x80\x80'", "el byte 9 (l\xc3\xadnea 1)"},
    };
    for (const Caso& c : casos) {
        // The input is traced in hex because its raw bytes would not print readably.
        SCOPED_TRACE(c.entrada.toHex().toStdString());
        const Corrida r = correr(c.args, c.entrada);
        EXPECT_EQ(r.salida, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("La entrada est\xc3\xa1ndar no es texto UTF-8 v\xc3\xa1lido"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.mensaje)) << r.err.toStdString();
    }
    // Valid text of every length still passes, whole.
    const Corrida bien =
        correr({u"oracle"_s, u"-"_s}, "select top 1 a from t where b = '\xc3\xb1\xe2\x82\xac\xf0\x9f\x98\x80' ");
    // Valid multibyte text must come through unchanged, with only the rewrite applied.
    EXPECT_EQ(bien.salida, 0);
    EXPECT_EQ(bien.out.toStdString(),
              "select  a from t where b = '\xc3\xb1\xe2\x82\xac\xf0\x9f\x98\x80' AND ROWNUM <= 1\n");

    // An argument, given as raw bytes through the shell.
    QProcess p;
    // sh passes the binary as $0, and printf builds an argument holding the octal byte 377.
    // Counting from 1, oracle is argument 1 and the statement is argument 2.
    p.start(u"/bin/sh"_s, {u"-c"_s, u"exec \"$0\" oracle \"$(printf 'SELECT \\377 FROM T')\""_s,
                           qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro-sql"_s});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              u"El argumento 2 no es texto UTF-8 válido. No se procesó nada.\n"_s);
}

TEST(RubroSql, AyudaYUsoIncorrecto) {
    const Corrida ayuda = correr({u"--ayuda"_s});
    EXPECT_EQ(ayuda.salida, 0);
    EXPECT_TRUE(ayuda.out.startsWith("Uso: rubro-sql")) << ayuda.out.toStdString();

    // Missing statement, unknown mode, an option the mode does not take, and an extra argument:
    // each gives exit 2 with the usage text on stderr.
    for (const QStringList& args :
         {QStringList{}, QStringList{u"oracle"_s}, QStringList{u"traducir"_s, u"x"_s},
          QStringList{u"oracle"_s, u"--admin"_s, u"x"_s}, QStringList{u"sinonimos"_s, u"x"_s, u"y"_s}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Corrida r = correr(args);
        EXPECT_EQ(r.salida, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("Uso: rubro-sql"));
    }
}

}  // namespace
