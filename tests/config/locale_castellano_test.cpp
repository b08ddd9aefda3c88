// The library's numbers under the users' Spanish locale (LC_ALL=es_ES.UTF-8, decimal comma): a
// text "12.5" is read as twelve and a half, and SQL gets "12.5", whatever the C library's locale.
#include "component/utilidades.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/locale_proceso.h"
#include "support/scripted.h"
#include "support/temp_db.h"
#include "vb/text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vb::Variant;

TEST(LocaleCastellano, LosNumerosSeLeenYEscribenConPunto) {
    ReiniciarConexion();
    modGlobal().reset();
    TempDb base;
    base.exec(
        u"CREATE TABLE PRECIOS (N REAL, NOMBRE TEXT COLLATE NOCASE);"
        "INSERT INTO PRECIOS VALUES (12, 'doce'), (12.5, 'doce y medio'), (3.25, 'tres');"
        "CREATE TABLE TA_CONFIGURACION (CLAVE TEXT COLLATE NOCASE, VALOR TEXT COLLATE NOCASE, VALORAUX TEXT);"
        "INSERT INTO TA_CONFIGURACION VALUES ('MaxDto', '12.34567', NULL);"
        "CREATE TABLE ta_usuarios (nombre TEXT COLLATE NOCASE, UNegocio TEXT, Administrador TEXT);"_s);
    ScriptedScope ops;  // any prompt fails the test
    LocaleDelProceso castellano("UTF-8");
    ASSERT_TRUE(castellano.activo()) << castellano.error().toStdString();

    DB_Dll& d = db();
    d.gEsAdmin = true;
    d.Cnn().Open(base.connectionText());
    EXPECT_DOUBLE_EQ(vb::Val(u" 12.5"_s), 12.5);
    EXPECT_EQ(d.SQLValue(Variant(u"12.5"_s), u"@"_s).toText(), u"12.5"_s);
    EXPECT_EQ(utilidades().ValorNumerico(u"12.34567"_s), vb::Currency{123457});
    for (const int clase : {3, 4, 5}) {
        EXPECT_TRUE(
            d.SentenciaDatosTabla(u"PRECIOS"_s, u"12.5"_s, u"N"_s, Variant(clase), {}, false).endsWith(u" = 12.5"_s))
            << clase;
        EXPECT_EQ(d.DatosTabla(u"PRECIOS"_s, u"12.5"_s, u"NOMBRE"_s, u"N"_s, Variant(clase)).toText(), u"doce y medio"_s)
            << clase;
    }
    EXPECT_DOUBLE_EQ(d.BuscaMaximo(u"PRECIOS"_s, u"N"_s).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(d.BuscaMinimo(u"PRECIOS"_s, u"N"_s).toDouble(), 3.25);
    CargarConfiguracion(u"/"_s);
    EXPECT_EQ(modGlobal().gMaxDto, vb::Currency{123457});
    // The regional form is still understood where the library reads the operator's numbers.
    EXPECT_EQ(d.SQLValue(Variant(u"1.234,5"_s), u"@"_s).toText(), u"1234.5"_s);
    EXPECT_TRUE(ops.prompts.empty());
    ReiniciarConexion();
    modGlobal().reset();
}
