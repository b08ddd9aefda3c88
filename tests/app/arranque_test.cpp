// The command line read once into what the program was asked to do, and the password taken out
// of the process's visible arguments.
#include "app/arranque.h"
#include "app/lotes.h"
#include "db/DB_Dll.h"
#include "support/plan_de_cuentas.h"
#include "support/temp_db.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using V = Arranque::Verbo;

TEST(Arranque, OpcionesYCadena) {
    struct Caso {
        QStringList args;
        V verbo;
        QString cadena;
        bool error;
        int avisos;
    };
    const Caso casos[] = {
        {{u"@Server=S;"_s, u"@DbName=D;"_s}, V::Ventana, u"@Server=S; @DbName=D;"_s, false, 0},
        {{u"--ejecutar"_s, u"@Server=S;"_s}, V::Ejecutar, u"@Server=S;"_s, false, 0},
        {{u"@Server=S;"_s, u"--simular"_s}, V::Simular, u"@Server=S;"_s, false, 0},
        // A launcher's own option: a window run ignores it with a warning ...
        {{u"--lanzador=3"_s, u"@Server=S;"_s}, V::Ventana, u"@Server=S;"_s, false, 1},
        // ... a batch run refuses it: a mistyped flag must never change data.
        {{u"--ejecutar"_s, u"--simlar"_s, u"@Server=S;"_s}, V::Ejecutar, u"@Server=S;"_s, true, 0},
        {{u"--ejecutar"_s, u"--simular"_s}, V::Simular, {}, true, 0},
        {{u"--clave-stdin"_s, u"@Server=S;"_s}, V::Ventana, u"@Server=S;"_s, false, 1},
        {{u"--simular"_s, u"--clave-stdin"_s, u"@Server=S;"_s}, V::Simular, u"@Server=S;"_s, false, 0},
        {{u"--ejecutar"_s, u"-h"_s, u"--lo-que-sea"_s}, V::Ayuda, {}, false, 0},
        {{u"-platform"_s, u"offscreen"_s}, V::Ventana, u"-platform offscreen"_s, false, 0},
        // --deshacer takes the journal that follows it.
        {{u"--deshacer"_s, u"d.diario"_s, u"@Server=S;"_s}, V::Deshacer, u"@Server=S;"_s, false, 0},
        {{u"@Server=S;"_s, u"--deshacer"_s}, V::Deshacer, u"@Server=S;"_s, true, 0},
        {{u"--deshacer"_s, u"--repetir"_s}, V::Deshacer, {}, true, 0},
        {{u"--ejecutar"_s, u"--repetir"_s, u"@Server=S;"_s}, V::Ejecutar, u"@Server=S;"_s, false, 0},
        {{u"--repetir"_s, u"@Server=S;"_s}, V::Ventana, u"@Server=S;"_s, false, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Arranque a = LeerArranque(c.args);
        EXPECT_EQ(a.verbo, c.verbo);
        if (c.verbo != V::Ayuda) { EXPECT_EQ(a.cadena, c.cadena); }
        EXPECT_EQ(!a.error.isEmpty(), c.error) << a.error.toStdString();
        EXPECT_EQ(a.avisos.size(), c.avisos);
    }
    EXPECT_TRUE(LeerArranque({u"--simular"_s, u"--clave-stdin"_s}).claveDeEntrada);
    EXPECT_EQ(LeerArranque({u"--deshacer"_s, u"migraciones/a b.diario"_s}).diario, u"migraciones/a b.diario"_s);
    EXPECT_TRUE(LeerArranque({u"--ejecutar"_s, u"--repetir"_s}).repetir);
    EXPECT_FALSE(LeerArranque({u"--clave-stdin"_s}).claveDeEntrada);
}

// Runs the blanking on a copy of the given arguments and returns them as they are left.
std::vector<std::string> ocultar(std::vector<std::string> args) {
    std::vector<std::vector<char>> memoria;
    for (const std::string& a : args) memoria.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    std::vector<char*> argv{const_cast<char*>("rubro")};
    for (auto& m : memoria) argv.push_back(m.data());
    argv.push_back(nullptr);
    OcultarClaveEnArgumentos(static_cast<int>(argv.size()) - 1, argv.data());
    std::vector<std::string> out;
    for (auto& m : memoria) out.emplace_back(m.data());
    return out;
}

TEST(Arranque, LaClaveSeTapaEnteraEnLosArgumentos) {
    using L = std::vector<std::string>;
    struct Caso {
        L antes, despues;
    };
    const Caso casos[] = {
        // Every character of the value goes, "=" signs included: the mask shows no shape.
        {{"@Server=(sqlite);@DbName=x.db;", "@PASSWORD=se=creta;@Caja=2;"},
         {"@Server=(sqlite);@DbName=x.db;", "@PASSWORD=********;@Caja=2;"}},
        // A value split across arguments, as the parameter string joins them.
        {{"@Password=", "otra;", "@Caja=1;"}, {"@Password=", "****;", "@Caja=1;"}},
        {{"@password=sin-punto-y-coma"}, {"@password=****************"}},
        {{"@Password==;"}, {"@Password=*;"}},
        {{"", "@Password", "x;"}, {"", "@Password", "*;"}},
        {{"nada que tapar"}, {"nada que tapar"}},
        {{"@Password=ñandú;"}, {"@Password=*******;"}},  // byte for byte: the text stays valid
    };
    for (const Caso& c : casos) EXPECT_EQ(ocultar(c.antes), c.despues);
    // Any argv: none, the program name alone, a null slot.
    OcultarClaveEnArgumentos(0, nullptr);
    char nombre[] = "rubro";
    char* solo[] = {nombre, nullptr};
    OcultarClaveEnArgumentos(1, solo);
    char clave[] = "@Password=x;";
    char* conHueco[] = {nombre, nullptr, clave, nullptr};
    OcultarClaveEnArgumentos(3, conHueco);
    EXPECT_STREQ(clave, "@Password=*;");
}

class ClaveDeEntrada : public PlanDeCuentas {};

TEST_F(ClaveDeEntrada, LaContrasenaLlegaPorLaEntradaYNoPorLaCadena) {
    Arranque a = LeerArranque({u"--simular"_s, u"--clave-stdin"_s, parametros() + u"@Password=no-es-esta;"_s});
    ASSERT_TRUE(a.error.isEmpty());
    char entrada[] = "s;e=cre ta\r\nsegunda linea\n";
    std::FILE* in = fmemopen(entrada, std::strlen(entrada), "r");
    std::FILE* nulo = std::fopen("/dev/null", "w");
    EXPECT_EQ(EjecutarLotes(a, nulo, nulo, in), 0);
    EXPECT_EQ(db().gUserPassWord, u"s;e=cre ta"_s);

    ReiniciarConexion();
    std::FILE* vacia = fmemopen(entrada, 0, "r");
    EXPECT_EQ(EjecutarLotes(a, nulo, nulo, vacia), 2);
    std::fclose(in);
    std::fclose(vacia);
    std::fclose(nulo);
}

// Batch runs of the program on databases that are not quite right. A settings table without
// its VALORAUX column fails every configuration key the same way: each distinct failure is
// reported once, and the rest counted. A file that is no accounting database at all is said in
// one message naming it and what it lacks, and nothing else runs.
TEST(Lotes, CadaFalloDistintoSeInformaUnaVez) {
    struct Caso {
        QString esquema;
        int salida;
        QString una;      // text written exactly once
        QString ausente;  // text never written
        bool repetidos;   // the count of left-out notices ends the output
    };
    const Caso casos[] = {
        {u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20));"
         "CREATE TABLE ta_usuarios (nombre VARCHAR(30), UNegocio VARCHAR(4), Administrador INTEGER);"
         "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60), VALOR VARCHAR(99));"_s,
         0, u"no such column: valoraux"_s, u"le faltan las tablas"_s, true},
        {u"CREATE TABLE x(a);"_s, 2,
         u"le faltan las tablas MA_CUENTAS (el plan de cuentas), ta_usuarios (los usuarios) y TA_CONFIGURACION"_s,
         u"no such table"_s, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.esquema.toStdString());
        QTemporaryDir carpeta;
        TempDb base;
        base.exec(c.esquema);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"RUBRO_CARPETA"_s, carpeta.path());
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro"_s,
                {u"--ejecutar"_s, u"@Server=(sqlite);@DbName="_s + base.path() + u";@Usuario=admin;"_s});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString errores = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.salida) << errores.toStdString();
        EXPECT_EQ(errores.count(c.una), 1) << errores.toStdString();
        EXPECT_FALSE(errores.contains(c.ausente)) << errores.toStdString();
        EXPECT_EQ(errores.contains(u"avisos repetidos.)"_s), c.repetidos) << errores.toStdString();
    }
}

}  // namespace
