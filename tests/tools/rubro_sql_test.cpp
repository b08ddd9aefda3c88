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
    c.salida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.out = p.readAllStandardOutput();
    c.err = p.readAllStandardError();
    return c;
}

TEST(RubroSql, ResultadoSeguidoDeUnFinDeLinea) {
    struct Caso {
        QStringList args;
        QByteArray entrada, esperado;
    };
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

TEST(RubroSql, ErrorDeLaSentencia) {
    const Corrida r = correr({u"oracle"_s, u"-"_s}, "SELECT TOP 10");
    EXPECT_EQ(r.salida, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(r.err), vb::describe(vb::err::InvalidProcedureCall) + u'\n');
}

TEST(RubroSql, AyudaYUsoIncorrecto) {
    const Corrida ayuda = correr({u"--ayuda"_s});
    EXPECT_EQ(ayuda.salida, 0);
    EXPECT_TRUE(ayuda.out.startsWith("Uso: rubro-sql")) << ayuda.out.toStdString();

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
