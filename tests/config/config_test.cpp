// The configuration reader and loader against a real SQLite database.
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "support/scripted.h"
#include "support/temp_db.h"
#include "vb/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

// Renders an optional text as an SQL literal: nullopt becomes NULL; otherwise the text is
// single-quoted with each quote doubled, e.g. O'Brien becomes 'O''Brien'. t is a copy because
// replace works in place and v is const.
QString sqlTexto(const std::optional<QString>& v) {
    if (!v) return u"NULL"_s;
    QString t = *v;
    return u'\'' + t.replace(u'\'', u"''"_s) + u'\'';
}

// Each test starts from a reset ModGlobal, admin mode on, and a fresh TempDb holding both tables,
// with the connection opened on it. TearDown drops the connection, restores the admin flag and
// resets the state again.
class Configuracion : public ::testing::Test {
protected:
    void SetUp() override {
        modGlobal().reset();
        // db() state lives beyond the test, so the admin flag is saved here and restored in
        // TearDown.
        adminPrevio_ = db().gEsAdmin;
        db().gEsAdmin = true;  // no restricted-user rewriting of the statements
        crearTablas(true);
        db().Cnn().Open(base.connectionText());
    }
    void TearDown() override {
        // The connection is dropped here, before the member TempDb is destroyed.
        db().gCnn.reset();
        db().gEsAdmin = adminPrevio_;
        modGlobal().reset();
    }

    // COLLATE NOCASE makes the SQL comparisons of keys and user names ignore case. With false,
    // only ta_usuarios is created.
    void crearTablas(bool conConfiguracion) {
        if (conConfiguracion)
            base.exec(
                u"CREATE TABLE TA_CONFIGURACION (CLAVE TEXT COLLATE NOCASE, VALOR TEXT COLLATE NOCASE,"
                u" VALORAUX TEXT COLLATE NOCASE);"_s);
        base.exec(
            u"CREATE TABLE ta_usuarios (nombre TEXT COLLATE NOCASE, UNegocio TEXT COLLATE NOCASE,"
            u" Administrador TEXT COLLATE NOCASE);"_s);
    }
    // clave is never null; valor and aux default to NULL columns.
    void fila(const QString& clave, const std::optional<QString>& valor, const std::optional<QString>& aux = {}) {
        base.exec(u"INSERT INTO TA_CONFIGURACION (CLAVE, VALOR, VALORAUX) VALUES ("_s + sqlTexto(clave) + u", "_s +
                  sqlTexto(valor) + u", "_s + sqlTexto(aux) + u")"_s);
    }

    TempDb base;
    ScriptedScope ops;  // any prompt not queued by a test fails it

private:
    bool adminPrevio_ = false;
};

// ---------------------------------------------------------------- LeerConfiguracion

TEST_F(Configuracion, LeerConfiguracionDevuelveValorYAuxiliar) {
    fila(u"TituloClientes"_s, u" Clientes "_s, u"aux 1"_s);
    fila(u"SinAuxiliar"_s, std::nullopt, std::nullopt);

    // The key is trimmed and compared without case; the value comes back untrimmed.
    QString clave = u"  tituloclientes "_s;
    // aux starts with a value so the test can show it is overwritten.
    QString aux = u"previo"_s;
    EXPECT_EQ(LeerConfiguracion(clave, aux), u" Clientes "_s);
    EXPECT_EQ(aux, u"aux 1"_s);
    // The caller's key is left as passed; only the lookup uses the trimmed key.
    EXPECT_EQ(clave, u"  tituloclientes "_s);
    // After a reset, the read itself fills in the table name it used.
    EXPECT_EQ(modGlobal().gTablaConfiguracion, u"TA_CONFIGURACION"_s);

    // Null columns read as empty texts, not as the blank of a missing key.
    aux = u"previo"_s;
    EXPECT_EQ(LeerConfiguracion(u"SinAuxiliar"_s, aux), QString());
    EXPECT_EQ(aux, QString());

    // A key without a row gives one blank and an emptied auxiliary value.
    aux = u"previo"_s;
    // A missing key gives a single blank, unlike the empty text of a Null column, so a caller can
    // tell the two apart.
    EXPECT_EQ(LeerConfiguracion(u"NoExiste"_s, aux), u" "_s);
    EXPECT_EQ(aux, QString());
}

TEST_F(Configuracion, ClaveConComillaQuedaEnUnSoloLiteral) {
    fila(u"O'Brien"_s, u"irlandes"_s);
    fila(u"Otra"_s, u"no debe salir"_s);

    EXPECT_EQ(LeerConfiguracion(u"O'Brien"_s), u"irlandes"_s);
    // Were the quote not doubled, this key would match every row.
    EXPECT_EQ(LeerConfiguracion(u"x' OR '1'='1"_s), u" "_s);
    // A broken statement would have raised a prompt, and any unqueued prompt fails the test.
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Configuracion, LeerConfiguracionUsaLaTablaIndicada) {
    base.exec(
        u"CREATE TABLE OTRA_CFG (CLAVE TEXT, VALOR TEXT, VALORAUX TEXT);"
        u"INSERT INTO OTRA_CFG VALUES ('k', 'de la otra', NULL);"_s);
    fila(u"k"_s, u"de la estandar"_s);
    modGlobal().gTablaConfiguracion = u"OTRA_CFG"_s;
    EXPECT_EQ(LeerConfiguracion(u"k"_s), u"de la otra"_s);
    // A name of blanks counts as empty and falls back to the standard table.
    modGlobal().gTablaConfiguracion = u"   "_s;
    EXPECT_EQ(LeerConfiguracion(u"k"_s), u"de la estandar"_s);
}

// The table is missing: the open reports its own error ("AbrirRecordset", answered Anular)
// and leaves the recordset closed; reading it then fails into the "Cfg" trap.
TEST_F(Configuracion, TrampaCfg) {
    struct Caso {
        int respuesta;
        int avisosCfg;  // Omitir goes on to the field read, which fails once more
    };
    // The first prompt, from AbrirRecordset, is answered Abort; then each Cfg prompt gets the
    // case's answer. Abort and Retry end after one Cfg prompt, while Ignore goes on to a second.
    for (const Caso& c : {Caso{ui::vbAbort, 1}, Caso{ui::vbRetry, 1}, Caso{ui::vbIgnore, 2}}) {
        SCOPED_TRACE(c.respuesta);
        modGlobal().gTablaConfiguracion = u"NO_EXISTE"_s;
        // ops belongs to the fixture and is shared by the loop, so earlier prompts are cleared.
        ops.prompts.clear();
        ops.queueAnswer(ui::vbAbort);
        for (int i = 0; i < c.avisosCfg; ++i) ops.queueAnswer(c.respuesta);

        QString aux = u"previo"_s;
        // The trap returns empty text before the auxiliary value is assigned, so aux keeps
        // "previo".
        EXPECT_EQ(LeerConfiguracion(u"TituloClientes"_s, aux), QString());
        EXPECT_EQ(aux, u"previo"_s);

        // One AbrirRecordset prompt plus the expected number of Cfg prompts.
        ASSERT_EQ(ops.prompts.size(), static_cast<size_t>(1 + c.avisosCfg));
        EXPECT_EQ(ops.prompts[0].title, u"AbrirRecordset"_s);
        for (int i = 1; i <= c.avisosCfg; ++i) {
            EXPECT_EQ(ops.prompts[i].title, u"Cfg"_s);
            EXPECT_EQ(ops.prompts[i].buttons, ui::vbAbortRetryIgnore);
        }
    }
}

// ---------------------------------------------------------------- CargarConfiguracion

using Campo = std::variant<bool ModGlobal::*, QString ModGlobal::*, int16_t ModGlobal::*, int32_t ModGlobal::*,
                           vb::Currency ModGlobal::*>;
using Valor = std::variant<bool, QString, int16_t, int32_t, vb::Currency>;

// Pairs a ModGlobal member with its expected value; the value's type must match the member's type
// exactly, which comprobar checks.
struct Esperado {
    Campo campo;
    Valor valor;
};

// Currency counts ten-thousandths, so moneda(125000) is 12.5.
vb::Currency moneda(int64_t diezMilesimos) { return vb::Currency{diezMilesimos}; }

// Compares one state field with its expected value, whatever its type.
void comprobar(const ModGlobal& g, const Esperado& e) {
    // The member's type T is taken from the pointer held, and get_if fails the assertion when the
    // expected value holds another type, e.g. a plain int given for the int16_t gPeriodo. Texts
    // are compared as std::string for readable output, and Currency by its scaled count.
    std::visit(
        [&](auto miembro) {
            using T = std::remove_cvref_t<decltype(g.*miembro)>;
            const T* esperado = std::get_if<T>(&e.valor);
            ASSERT_NE(esperado, nullptr) << "tipo del valor esperado";
            if constexpr (std::is_same_v<T, QString>)
                EXPECT_EQ((g.*miembro).toStdString(), esperado->toStdString());
            else if constexpr (std::is_same_v<T, vb::Currency>)
                EXPECT_EQ((g.*miembro).scaled, esperado->scaled);
            else
                EXPECT_EQ(g.*miembro, *esperado);
        },
        e.campo);
}

// Every field set to a value no row produces, so a row that is skipped shows.
void estadoAjeno(ModGlobal& g) {
    for (QString* t :
         {&g.gTituloClientes, &g.gTituloProveedores, &g.gArchivoTareas, &g.gCantidadDecimales, &g.gUnidadNegocio,
          &g.gUnidadMedidaM3, &g.gUnidadMedidaBL, &g.gUnidadMedidaKG, &g.gMadTiras, &g.gMadP2, &g.gMadML, &g.gMadM2,
          &g.gMadHojas, &g.gMadMLP2, &g.gMadM2P2, &g.gMadMLM2, &g.gCuentaCtroDist})
        *t = u"ajeno"_s;
    for (bool* b : {&g.gMostrarStockEnConsultas, &g.gExigeClaveConsultaLike, &g.gUsaConsultaLike,
                    &g.gUsaMultiplesMonedas, &g.gUsaFacturaProforma, &g.gUsaCCosto, &g.gValidaCodigoBarra,
                    &g.gVModificaCPrecio, &g.gCModificaCPrecio, &g.gMaderera})
        *b = true;
    // Its default is true, so the foreign value here is false.
    g.gModuloOrdenDeTrabajo = false;
    g.gPeriodo = 77;
    g.gColorFondo = 77;
    g.gColorLetra = 77;
    // 770000 is 77.0000, a value distinct from the zero default.
    g.gMaxDto = moneda(770000);
}

TEST_F(Configuracion, SinFilasCadaCampoTomaSuValorPorDefecto) {
    ModGlobal& g = modGlobal();
    estadoAjeno(g);
    // ta_usuarios is empty, so this user has no row and gets the default unit.
    g.gUsuarioLogeado = u"ana"_s;
    // The folder is used as given: the task file becomes "/opt/rubro/" followed by
    // "QXDOCTareas.vlm".
    CargarConfiguracion(u"/opt/rubro/"_s);

    // The load sets the lower-case name, whereas LeerConfiguracion alone sets "TA_CONFIGURACION".
    EXPECT_EQ(g.gTablaConfiguracion, u"ta_configuracion"_s);
    // Every field is listed with its default. CantidadDecimales keeps the single blank a missing
    // key gives, the unit is "1" padded to four, and the background colour defaults to 0xFFFF00.
    const Esperado esperados[] = {
        {&ModGlobal::gMostrarStockEnConsultas, false},
        {&ModGlobal::gTituloClientes, QString()},
        {&ModGlobal::gTituloProveedores, QString()},
        {&ModGlobal::gArchivoTareas, u"/opt/rubro/QXDOCTareas.vlm"_s},
        {&ModGlobal::gExigeClaveConsultaLike, false},
        {&ModGlobal::gUsaConsultaLike, false},
        {&ModGlobal::gCantidadDecimales, u" "_s},
        {&ModGlobal::gUsaMultiplesMonedas, false},
        {&ModGlobal::gUsaFacturaProforma, false},
        {&ModGlobal::gUsaCCosto, false},
        {&ModGlobal::gUnidadNegocio, u"   1"_s},
        {&ModGlobal::gUnidadMedidaM3, QString()},
        {&ModGlobal::gUnidadMedidaBL, QString()},
        {&ModGlobal::gUnidadMedidaKG, QString()},
        {&ModGlobal::gPeriodo, int16_t{0}},
        {&ModGlobal::gValidaCodigoBarra, false},
        {&ModGlobal::gColorFondo, int32_t{0xFFFF00}},
        {&ModGlobal::gColorLetra, int32_t{0}},
        {&ModGlobal::gModuloOrdenDeTrabajo, true},
        {&ModGlobal::gVModificaCPrecio, false},
        {&ModGlobal::gCModificaCPrecio, false},
        {&ModGlobal::gMaderera, false},
        {&ModGlobal::gMadTiras, QString()},
        {&ModGlobal::gMadP2, QString()},
        {&ModGlobal::gMadML, QString()},
        {&ModGlobal::gMadM2, QString()},
        {&ModGlobal::gMadHojas, QString()},
        {&ModGlobal::gMadMLP2, QString()},
        {&ModGlobal::gMadM2P2, QString()},
        {&ModGlobal::gMadMLM2, QString()},
        {&ModGlobal::gCuentaCtroDist, QString()},
        {&ModGlobal::gMaxDto, moneda(0)},
    };
    for (size_t i = 0; i < std::size(esperados); ++i) {
        // A one-based row number, so a failure names its row in the table.
        SCOPED_TRACE(i + 1);
        comprobar(g, esperados[i]);
    }
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Configuracion, CadaFilaGuardaSuValor) {
    struct Caso {
        QString clave;
        std::optional<QString> guardado;  // nullopt: VALOR is Null
        Esperado esperado;
    };
    // Worked colours: "0.4" rounds to 0, and 0 is replaced by the 0xFFFF00 default; "2.5" rounds
    // half to even, giving 2. For CLetra, "1.5" gives 2 and "rojo" reads as 0, which is kept.
    // MaxDto "1.23456" is 12345.6 ten-thousandths, rounded to 12346.
    const Caso casos[] = {
        // "SI" ignoring case, blanks count
        {u"MostrarStockenConsultas"_s, u"si"_s, {&ModGlobal::gMostrarStockEnConsultas, true}},
        {u"MostrarStockenConsultas"_s, u"SI "_s, {&ModGlobal::gMostrarStockEnConsultas, false}},
        {u"EXIGECLAVECONSULTALIKEARTICULOS"_s, u"Si"_s, {&ModGlobal::gExigeClaveConsultaLike, true}},
        {u"EXIGECLAVECONSULTALIKEARTICULOS"_s, u" SI"_s, {&ModGlobal::gExigeClaveConsultaLike, false}},
        {u"UsaConsultaLike"_s, u"sI"_s, {&ModGlobal::gUsaConsultaLike, true}},
        {u"UsaMultilesMonedas"_s, u"SI"_s, {&ModGlobal::gUsaMultiplesMonedas, true}},
        {u"UsaFacturaProforma"_s, u"si"_s, {&ModGlobal::gUsaFacturaProforma, true}},
        {u"USACCOSTO"_s, u"SI"_s, {&ModGlobal::gUsaCCosto, true}},
        {u"USACCOSTO"_s, u"S"_s, {&ModGlobal::gUsaCCosto, false}},
        // texts
        {u"TituloClientes"_s, u"  Socios  "_s, {&ModGlobal::gTituloClientes, u"Socios"_s}},
        {u"TituloProveedores"_s, u" Acreedores"_s, {&ModGlobal::gTituloProveedores, u"Acreedores"_s}},
        {u"CantidadDecimales"_s, u" 2 "_s, {&ModGlobal::gCantidadDecimales, u" 2 "_s}},
        {u"CantidadDecimales"_s, std::nullopt, {&ModGlobal::gCantidadDecimales, QString()}},
        {u"UNIDADDEMEDIDA_M3"_s, u" m3 "_s, {&ModGlobal::gUnidadMedidaM3, u"m3"_s}},
        {u"UNIDADDEMEDIDA_BL"_s, u" bl "_s, {&ModGlobal::gUnidadMedidaBL, u"bl"_s}},
        {u"UNIDADDEMEDIDA_KG"_s, u" kg "_s, {&ModGlobal::gUnidadMedidaKG, u"kg"_s}},
        {u"MAD_TIRAS"_s, u" tiras "_s, {&ModGlobal::gMadTiras, u"tiras"_s}},
        {u"MAD_P2"_s, u" p2 "_s, {&ModGlobal::gMadP2, u"p2"_s}},
        {u"MAD_ML"_s, u" ml "_s, {&ModGlobal::gMadML, u"ml"_s}},
        {u"MAD_M2"_s, u" m2 "_s, {&ModGlobal::gMadM2, u"m2"_s}},
        {u"MAD_HOJAS"_s, u" hojas "_s, {&ModGlobal::gMadHojas, u"hojas"_s}},
        {u"MAD_ML_P2"_s, u" ml/p2 "_s, {&ModGlobal::gMadMLP2, u"ml/p2"_s}},
        {u"MAD_M2_P2"_s, u" m2/p2 "_s, {&ModGlobal::gMadM2P2, u"m2/p2"_s}},
        {u"MAD_ML_M2"_s, u" ml/m2 "_s, {&ModGlobal::gMadMLM2, u"ml/m2"_s}},
        {u"CuentaCtroDist"_s, u" 4.1.01 "_s, {&ModGlobal::gCuentaCtroDist, u"4.1.01"_s}},
        // PERIODO: leading number, halves to even
        {u"PERIODO"_s, u"2.5"_s, {&ModGlobal::gPeriodo, int16_t{2}}},
        {u"PERIODO"_s, u"3.5"_s, {&ModGlobal::gPeriodo, int16_t{4}}},
        {u"PERIODO"_s, u" 12abc"_s, {&ModGlobal::gPeriodo, int16_t{12}}},
        {u"PERIODO"_s, u"-7"_s, {&ModGlobal::gPeriodo, int16_t{-7}}},
        // VALIDACODIGOBARRA: trimmed before the comparison
        {u"VALIDACODIGOBARRA"_s, u" si "_s, {&ModGlobal::gValidaCodigoBarra, true}},
        {u"VALIDACODIGOBARRA"_s, u"NO"_s, {&ModGlobal::gValidaCodigoBarra, false}},
        {u"VALIDACODIGOBARRA"_s, u"   "_s, {&ModGlobal::gValidaCodigoBarra, false}},
        // colours
        {u"CFondo"_s, u"0"_s, {&ModGlobal::gColorFondo, int32_t{0xFFFF00}}},
        {u"CFondo"_s, u""_s, {&ModGlobal::gColorFondo, int32_t{0xFFFF00}}},
        {u"CFondo"_s, u"16777215"_s, {&ModGlobal::gColorFondo, int32_t{0xFFFFFF}}},
        {u"CFondo"_s, u"2.5"_s, {&ModGlobal::gColorFondo, int32_t{2}}},
        {u"CFondo"_s, u"0.4"_s, {&ModGlobal::gColorFondo, int32_t{0xFFFF00}}},
        {u"CLetra"_s, u"255"_s, {&ModGlobal::gColorLetra, int32_t{255}}},
        {u"CLetra"_s, u"1.5"_s, {&ModGlobal::gColorLetra, int32_t{2}}},
        {u"CLetra"_s, u"rojo"_s, {&ModGlobal::gColorLetra, int32_t{0}}},
        // ModuloOrdenDeTrabajo: only "NO" (any case, blanks trimmed) turns it off
        {u"ModuloOrdenDeTrabajo"_s, u" no "_s, {&ModGlobal::gModuloOrdenDeTrabajo, false}},
        {u"ModuloOrdenDeTrabajo"_s, u"SI"_s, {&ModGlobal::gModuloOrdenDeTrabajo, true}},
        {u"ModuloOrdenDeTrabajo"_s, u""_s, {&ModGlobal::gModuloOrdenDeTrabajo, true}},
        // empty or "NO" (untrimmed) is false, anything else true
        {u"V_ModificaCPrecio"_s, u" NO"_s, {&ModGlobal::gVModificaCPrecio, true}},
        {u"V_ModificaCPrecio"_s, u"no"_s, {&ModGlobal::gVModificaCPrecio, false}},
        {u"V_ModificaCPrecio"_s, u"  "_s, {&ModGlobal::gVModificaCPrecio, false}},
        {u"V_ModificaCPrecio"_s, std::nullopt, {&ModGlobal::gVModificaCPrecio, false}},
        {u"C_ModificaCPrecio"_s, u"X"_s, {&ModGlobal::gCModificaCPrecio, true}},
        {u"C_ModificaCPrecio"_s, u"No"_s, {&ModGlobal::gCModificaCPrecio, false}},
        {u"MADERERA"_s, u"NO "_s, {&ModGlobal::gMaderera, true}},
        {u"MADERERA"_s, u"nO"_s, {&ModGlobal::gMaderera, false}},
        // MaxDto: four decimals
        {u"MaxDto"_s, u" 12.5 "_s, {&ModGlobal::gMaxDto, moneda(125000)}},
        {u"MaxDto"_s, u"1.23456"_s, {&ModGlobal::gMaxDto, moneda(12346)}},
        {u"MaxDto"_s, u"mucho"_s, {&ModGlobal::gMaxDto, moneda(0)}},
    };
    // For each case, the table is emptied, one row is written, the state is reset and reloaded,
    // and only the case's field is checked, so each row is judged alone.
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.clave + u" = "_s + c.guardado.value_or(u"<null>"_s)).toStdString());
        base.exec(u"DELETE FROM TA_CONFIGURACION"_s);
        fila(c.clave, c.guardado);
        modGlobal().reset();
        CargarConfiguracion(u"/"_s);
        comprobar(modGlobal(), c.esperado);
    }
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Configuracion, UnidadDeNegocioDelUsuario) {
    struct Caso {
        std::optional<QString> nombre;  // nullopt: the user has no row
        std::optional<QString> unegocio;
        QString esperado;
    };
    // The unit comes from the logged user's row: it is trimmed and padded to four on the left but
    // never cut ("12345"). An empty or Null unit, or a missing row, gives "   1". A name stored
    // with blanks still matches.
    const Caso casos[] = {
        {std::nullopt, std::nullopt, u"   1"_s}, {u"ana"_s, std::nullopt, u"   1"_s}, {u"ana"_s, u""_s, u"   1"_s},
        {u"ana"_s, u"7"_s, u"   7"_s},           {u"ana"_s, u" 12 "_s, u"  12"_s},    {u" ana "_s, u"3"_s, u"   3"_s},
        {u"ana"_s, u"12345"_s, u"12345"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre.value_or(u"<sin fila>"_s).toStdString() + " / " +
                     c.unegocio.value_or(u"<null>"_s).toStdString());
        // A row for another user, with unit 9, is always present; it must never be used.
        base.exec(u"DELETE FROM ta_usuarios; INSERT INTO ta_usuarios VALUES ('otro', '9', '1')"_s);
        if (c.nombre)
            base.exec(u"INSERT INTO ta_usuarios VALUES ("_s + sqlTexto(c.nombre) + u", "_s + sqlTexto(c.unegocio) +
                      u", '0')"_s);
        modGlobal().reset();
        modGlobal().gUsuarioLogeado = u"ana"_s;
        CargarConfiguracion(u"/"_s);
        EXPECT_EQ(modGlobal().gUnidadNegocio.toStdString(), c.esperado.toStdString());
    }
}

// No trap of its own: the failure reaches the caller and the rows read before it keep
// their values.
TEST_F(Configuracion, UnFalloPasaAlLlamadorConLoYaLeido) {
    fila(u"USACCOSTO"_s, u"SI"_s);
    // 99999 does not fit in int16_t, whose maximum is 32767, so the load raises Overflow.
    fila(u"PERIODO"_s, u"99999"_s);  // beyond 16 bits
    fila(u"CLetra"_s, u"255"_s);

    try {
        CargarConfiguracion(u"/"_s);
        FAIL() << "se esperaba un error de desbordamiento";
    } catch (const vb::Error& e) { EXPECT_EQ(e.number(), vb::err::Overflow); }
    // Fields reached before PERIODO keep their values: USACCOSTO is true and the unit is "   1".
    EXPECT_TRUE(modGlobal().gUsaCCosto);
    EXPECT_EQ(modGlobal().gUnidadNegocio, u"   1"_s);
    // The steps after PERIODO never ran: CLetra's 255 is not applied, and CFondo is not at the
    // 0xFFFF00 it gets when no CFondo row exists.
    EXPECT_EQ(modGlobal().gColorLetra, 0);
    EXPECT_EQ(modGlobal().gColorFondo, 0xFFFFFF);
}

}  // namespace
