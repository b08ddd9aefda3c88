// The connection text the access class builds from its members: each value stays one value,
// whatever it holds, and no message shows the password.
#include "ado/connection_text.h"
#include "ado/provider.h"
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/temp_db.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TextoDeConexionDbDll, CadaMiembroEsUnSoloValor) {
    // The SQL Server form goes to the embedded provider, which refuses the missing file at once;
    // the Oracle form to an ODBC driver that is not installed, refused at once too.
    const ado::Route sqlServer = ado::route(ado::Family::SqlServer);
    ado::setRoute(ado::Family::SqlServer, ado::Route{.embedded = true, .odbcDriver = {}});
    const QString values[] = {u"'x.db"_s, u"a;Pwd=robada"_s, u"{a;b}"_s, u"x=y"_s, u"\"q\""_s, u"ñ}"_s};
    for (const QString& v : values) {
        for (const bool oracle : {false, true}) {
            ReiniciarConexion();
            DB_Dll& d = db();
            d.gProveedor = oracle ? u"OraOLEDB.Oracle.1"_s : u"SQLOLEDB"_s;
            d.gServidor = v;
            d.gDbName = v;
            d.gUsuario = v;
            d.gUserPassWord = v;
            ScriptedScope ops;
            ops.queueAnswer(ui::vbNo);
            d.OpenServerADODB(false, 3, {}, false);
            const ado::ConnectionText t = ado::ConnectionText::parse(d.gConnString);
            EXPECT_EQ(t.items().size(), oracle ? 4 : 5) << d.gConnString.toStdString();
            for (const QString& key : oracle ? QStringList{u"Data Source"_s, u"User Id"_s, u"Password"_s}
                                             : QStringList{u"Server"_s, u"Database"_s, u"UId"_s, u"Pwd"_s})
                EXPECT_EQ(t.value(key), v) << d.gConnString.toStdString();
        }
    }
    ado::setRoute(ado::Family::SqlServer, sqlServer);
    ReiniciarConexion();
}

// A database name that starts with a quote once swallowed the rest of the text, and the
// embedded provider's message then showed the password.
TEST(TextoDeConexionDbDll, UnaComillaNoLlevaLaClaveAlMensaje) {
    ReiniciarConexion();
    DB_Dll& d = db();
    d.gServidor = u"(sqlite)"_s;
    d.gDbName = u"'x.db"_s;
    d.gUsuario = u"admin"_s;
    d.gUserPassWord = u"Secreto1"_s;
    ScriptedScope ops;
    ops.queueAnswer(ui::vbNo);
    d.OpenServerADODB();
    EXPECT_FALSE(d.gOpenFlag);
    ASSERT_GE(ops.prompts.size(), 1u);
    for (const auto& p : ops.prompts) {
        EXPECT_FALSE(p.text.contains(u"Secreto1"_s)) << p.text.toStdString();
        EXPECT_FALSE(p.text.contains(u"admin"_s)) << p.text.toStdString();
    }
    EXPECT_TRUE(ops.prompts[0].text.contains(u"'x.db"_s)) << ops.prompts[0].text.toStdString();
    for (int i = 0; i < d.Cnn().Errors().Count(); ++i)
        EXPECT_FALSE(d.Cnn().Errors().Item(i).Description.contains(u"Secreto1"_s));
    ReiniciarConexion();
}

}  // namespace
