// Start-up on SQL Server: the real FreeTDS driver logs in to the tests' scripted server, which
// keeps the chart of accounts and the settings tables in an SQLite file.
#include "app/IniciarSistema.h"
#include "app/parametros.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "support/plan_de_cuentas.h"
#include "support/servidor_tds.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ArranqueSqlServer : public PlanDeCuentas {};

TEST_F(ArranqueSqlServer, ConectaYLeeSuConfiguracion) {
    base.exec(u"INSERT INTO ta_usuarios VALUES ('ana', ' 3 ', 0);"_s);
    struct Caso {
        QString usuario;
        bool administrador;
        QString unidad;
    };
    const Caso casos[] = {{u"admin"_s, true, u"   7"_s}, {u"ana"_s, false, u"   3"_s}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.usuario.toStdString());
        ReiniciarConexion();
        modGlobal().reset();
        ServidorTds servidor(base.path(), {u"login "_s + c.usuario + u" Secreta 1"_s});
        ASSERT_TRUE(servidor.iniciado()) << servidor.error().toStdString();
        IniciarSistema(Arranque::conCadena(u"@Server="_s + servidor.servidor() + u";@DbName="_s +
                                           ServidorTds::base() + u";@Usuario="_s + c.usuario +
                                           u";@Password=Secreta 1;"_s));
        ASSERT_TRUE(db().gOpenFlag);
        EXPECT_EQ(db().gEsAdmin, c.administrador);
        EXPECT_EQ(db().Cnn().CommandTimeout(), 360);
        EXPECT_EQ(db().Cnn().DefaultDatabase(), ServidorTds::base());
        EXPECT_EQ(modGlobal().gUsuarioLogeado, c.usuario);
        EXPECT_EQ(modGlobal().gTituloClientes, u"Clientes"_s);
        EXPECT_EQ(modGlobal().gUnidadNegocio, c.unidad);
        EXPECT_EQ(QFile(carpeta.filePath(u"consultas.vlm"_s)).size(), 8414);
    }
}

}  // namespace
