/*
 * Checks process-wide facts: a path set through one Aplicacion is read back through another,
 * carpetaPrograma takes RUBRO_CARPETA or else the test executable's folder, and Identidad gives a
 * stable first identifier and a login name.
 */
#include "component/aplicacion.h"
#include "component/identidad.h"
#include "env_var.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Aplicacion, RutaAplicacionIsSharedByEveryInstance) {
    Aplicacion a, b;
    const QString before = b.RutaAplicacion();
    a.setRutaAplicacion(u"/opt/rubro/"_s);
    EXPECT_EQ(b.RutaAplicacion(), u"/opt/rubro/"_s);
    // The path is shared by every instance, so it is put back here; otherwise later tests in the
    // same process would see "/opt/rubro/".
    a.setRutaAplicacion(before);
}

TEST(Aplicacion, CarpetaProgramaFollowsTheEnvironmentElseTheExecutableFolder) {
    {
        // Both trailing slashes of "/srv/rubro//" are dropped.
        EnvVar carpeta("RUBRO_CARPETA", "/srv/rubro//");
        EXPECT_EQ(Aplicacion::carpetaPrograma(), u"/srv/rubro"_s);
    }
    EnvVar unset("RUBRO_CARPETA", nullptr);
    // The test program's folder is the build tree, which is writable.
    EXPECT_EQ(Aplicacion::carpetaPrograma(), QCoreApplication::applicationDirPath());
}

TEST(Identidad, HostAndLoginNameAreStable) {
    const Identidad id;
    EXPECT_FALSE(id.PrimerIdentificador().isEmpty());
    // A second, fresh Identidad gives the same value, so the identifier does not depend on the
    // instance.
    EXPECT_EQ(id.PrimerIdentificador(), Identidad().PrimerIdentificador());
    {
        EnvVar user("USER", "prueba");
        // id was built before USER changed, yet it returns "prueba", so the login name is read on
        // each call rather than at construction.
        EXPECT_EQ(id.SegundoIdentificador(), u"prueba"_s);
    }
    EnvVar user("USER", nullptr), logname("LOGNAME", nullptr);
    EXPECT_FALSE(id.SegundoIdentificador().isEmpty());  // from the password database
}
