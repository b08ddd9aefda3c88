/*
 * Holds the shared application state and fills its configuration part from the database.
 * LeerConfiguracion runs one SELECT on the configuration table through vb::Steps, so a failing
 * step shows the error dialog and may go on with the next step. CargarConfiguracion walks kFilas
 * in order; each row gives a key, a Forma saying how the text read becomes a value, and a member
 * pointer to the ModGlobal field written. The two keyless rows compute their value from the
 * application folder or from ta_usuarios.
 */
#include "config/ModGlobal.h"

#include "ado/recordset.h"
#include "component/utilidades.h"
#include "db/DB_Dll.h"
#include "vb/steps.h"
#include "vb/text.h"

#include <QStringView>
#include <array>
#include <variant>

using namespace Qt::StringLiterals;

ModGlobal& modGlobal() {
    static ModGlobal instance;
    return instance;
}

QString LeerConfiguracion(QString& clave, QString& valorAux) {
    // The non-const overload only forwards; the key itself is never changed.
    return LeerConfiguracion(std::as_const(clave), valorAux);
}

QString LeerConfiguracion(const QString& clave, QString& valorAux) {
    ModGlobal& g = modGlobal();
    Utilidades& util = utilidades();
    QString resultado;
    QString sql;
    ado::Recordset rs;

    const bool completo = vb::Steps{
        [&] {
            // Fills in a default only when the name is blank; CargarConfiguracion sets the
            // lower-case name before its first read.
            if (vb::Trim(g.gTablaConfiguracion).isEmpty()) g.gTablaConfiguracion = u"TA_CONFIGURACION"_s;
        },
        [&] {
            // The key is written as one literal whatever quotes it holds.
            sql = u"SELECT VALOR, valoraux FROM "_s + g.gTablaConfiguracion + u" WHERE CLAVE = '"_s +
                  DB_Dll::Literal(vb::Trim(clave)) + u"'"_s;
        },
        [&] { db().AbrirRecordset(sql, rs); },
        [&] {
            // No row: the result is a single blank, not "", so callers that trim it see "", and
            // valorAux is emptied.
            if (rs.Bof()) {
                resultado = u" "_s;
                valorAux.clear();
            }
        },
        [&] {
            if (!rs.Bof()) {
                resultado = util.NoNulo(rs.Fields(u"Valor"_s).Value()).toText();
                valorAux = util.NoNulo(rs.Fields(u"ValorAux"_s).Value()).toText();
            }
        },
        [&] { db().CierraRecordset(rs); },
    }
                              .run([&](const vb::Error& e) {
                                  // Ignore goes on with the next step; retry is not offered here, it leaves like abort.
                                  return util.MostrarError(e, u"Cfg"_s) == vb::kNext ? vb::kNext : 0;
                              });
    // When the dialog abandons a step, the empty text is returned even if resultado was already
    // set, and valorAux keeps whatever an earlier step wrote into it.
    if (!completo) return {};
    return resultado;
}

QString LeerConfiguracion(const QString& clave) {
    QString valorAux;
    return LeerConfiguracion(clave, valorAux);
}

namespace {

// How a configuration row turns the text read into its state field.
enum class Forma {
    EsSi,              // v = "SI", case ignored, blanks count
    TextoRecortado,    // Trim(v)
    TextoTalCual,      // v as read
    ArchivoTareas,     // no key: the application folder & "QXDOCTareas.vlm"
    UnidadNegocio,     // no key: the user's row of ta_usuarios
    EnteroRedondeado,  // numeric value of v, halves to even, 16 bits
    EsSiNoVacio,       // false when Trim(v) is empty, else Trim(v) = "SI"; reads the key twice
    ColorFondo,        // ValorNumerico(v) to 32 bits; 0 becomes FFFF00
    Color,             // ValorNumerico(v) to 32 bits
    NoEsNo,            // Trim(v) <> "NO"
    NoVacioNiNo,       // false when Trim(v) is empty, else v <> "NO" untrimmed; reads the key twice
    Moneda,            // ValorNumerico(Trim(v))
};

using Campo = std::variant<bool ModGlobal::*, QString ModGlobal::*, int16_t ModGlobal::*, int32_t ModGlobal::*,
                           vb::Currency ModGlobal::*>;

// One configuration row; an empty clave marks the two computed rows. campo must hold the
// member-pointer type that cargarFila's branch for forma reads with std::get, or
// std::bad_variant_access is thrown.
struct Fila {
    QStringView clave;
    Forma forma;
    Campo campo;
};

// In reading order.
const std::array<Fila, 32> kFilas{{
    {u"MostrarStockenConsultas", Forma::EsSi, &ModGlobal::gMostrarStockEnConsultas},
    {u"TituloClientes", Forma::TextoRecortado, &ModGlobal::gTituloClientes},
    {u"TituloProveedores", Forma::TextoRecortado, &ModGlobal::gTituloProveedores},
    {{}, Forma::ArchivoTareas, &ModGlobal::gArchivoTareas},
    {u"EXIGECLAVECONSULTALIKEARTICULOS", Forma::EsSi, &ModGlobal::gExigeClaveConsultaLike},
    {u"UsaConsultaLike", Forma::EsSi, &ModGlobal::gUsaConsultaLike},
    {u"CantidadDecimales", Forma::TextoTalCual, &ModGlobal::gCantidadDecimales},
    {u"UsaMultilesMonedas", Forma::EsSi, &ModGlobal::gUsaMultiplesMonedas},
    {u"UsaFacturaProforma", Forma::EsSi, &ModGlobal::gUsaFacturaProforma},
    {u"USACCOSTO", Forma::EsSi, &ModGlobal::gUsaCCosto},
    {{}, Forma::UnidadNegocio, &ModGlobal::gUnidadNegocio},
    {u"UNIDADDEMEDIDA_M3", Forma::TextoRecortado, &ModGlobal::gUnidadMedidaM3},
    {u"UNIDADDEMEDIDA_BL", Forma::TextoRecortado, &ModGlobal::gUnidadMedidaBL},
    {u"UNIDADDEMEDIDA_KG", Forma::TextoRecortado, &ModGlobal::gUnidadMedidaKG},
    {u"PERIODO", Forma::EnteroRedondeado, &ModGlobal::gPeriodo},
    {u"VALIDACODIGOBARRA", Forma::EsSiNoVacio, &ModGlobal::gValidaCodigoBarra},
    {u"CFondo", Forma::ColorFondo, &ModGlobal::gColorFondo},
    {u"CLetra", Forma::Color, &ModGlobal::gColorLetra},
    {u"ModuloOrdenDeTrabajo", Forma::NoEsNo, &ModGlobal::gModuloOrdenDeTrabajo},
    {u"V_ModificaCPrecio", Forma::NoVacioNiNo, &ModGlobal::gVModificaCPrecio},
    {u"C_ModificaCPrecio", Forma::NoVacioNiNo, &ModGlobal::gCModificaCPrecio},
    {u"MADERERA", Forma::NoVacioNiNo, &ModGlobal::gMaderera},
    {u"MAD_TIRAS", Forma::TextoRecortado, &ModGlobal::gMadTiras},
    {u"MAD_P2", Forma::TextoRecortado, &ModGlobal::gMadP2},
    {u"MAD_ML", Forma::TextoRecortado, &ModGlobal::gMadML},
    {u"MAD_M2", Forma::TextoRecortado, &ModGlobal::gMadM2},
    {u"MAD_HOJAS", Forma::TextoRecortado, &ModGlobal::gMadHojas},
    {u"MAD_ML_P2", Forma::TextoRecortado, &ModGlobal::gMadMLP2},
    {u"MAD_M2_P2", Forma::TextoRecortado, &ModGlobal::gMadM2P2},
    {u"MAD_ML_M2", Forma::TextoRecortado, &ModGlobal::gMadMLM2},
    {u"CuentaCtroDist", Forma::TextoRecortado, &ModGlobal::gCuentaCtroDist},
    {u"MaxDto", Forma::Moneda, &ModGlobal::gMaxDto},
}};

// Case-insensitive equality with no trimming, so " SI" does not equal "SI".
bool igual(const QString& a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Colors go through the regional parser, then vb::CLng to 32 bits; an empty or non-numeric text
// gives 0.
int32_t aColor(const QString& v) { return vb::CLng(utilidades().ValorNumerico(v).toDouble()); }

QString unidadNegocio(const QString& usuario) {
    Utilidades& util = utilidades();
    const vb::Variant v =
        db().DatosTabla(u"ta_usuarios"_s, usuario, u"UNegocio"_s, u"nombre"_s, vb::Variant(8), QString(), true);
    // Right-aligned in width 4, so "7" becomes "   7"; a missing user or an empty value gives "",
    // which is replaced by "   1".
    QString unidad = util.RellenarIzquierda(util.NoNulo(v).toText(), 4);
    if (unidad.isEmpty()) unidad = u"   1"_s;
    return unidad;
}

void cargarFila(ModGlobal& g, const Fila& f, const QString& carpetaAplicacion) {
    const QString clave = f.clave.toString();
    // Every read goes to the database: the two-read rows send their query twice.
    const auto leer = [&clave] { return LeerConfiguracion(clave); };
    // texto and logico take the field type for granted; they are only called from branches whose
    // rows hold that type.
    const auto texto = [&](QString valor) { g.*std::get<QString ModGlobal::*>(f.campo) = std::move(valor); };
    const auto logico = [&](bool valor) { g.*std::get<bool ModGlobal::*>(f.campo) = valor; };

    switch (f.forma) {
    case Forma::EsSi: logico(igual(leer(), u"SI")); break;
    case Forma::TextoRecortado: texto(vb::Trim(leer())); break;
    case Forma::TextoTalCual: texto(leer()); break;
    case Forma::ArchivoTareas: texto(carpetaAplicacion + u"QXDOCTareas.vlm"_s); break;
    case Forma::UnidadNegocio: texto(unidadNegocio(g.gUsuarioLogeado)); break;
    // vb::Val then vb::CInt: "12.5" reads as 12.5 and rounds half to even to 12; a missing key
    // reads " ", which gives 0.
    case Forma::EnteroRedondeado: g.*std::get<int16_t ModGlobal::*>(f.campo) = vb::CInt(vb::Val(leer())); break;
    case Forma::EsSiNoVacio:
        // A key with no row reads as one blank, which trims to empty and gives false; otherwise
        // the value is read a second time and compared trimmed.
        if (vb::Trim(leer()).isEmpty())
            logico(false);
        else
            logico(igual(vb::Trim(leer()), u"SI"));
        break;
    case Forma::ColorFondo: {
        const int32_t color = aColor(leer());
        // Zero, which also comes from an empty or non-numeric value, is replaced by 0xFFFF00.
        g.*std::get<int32_t ModGlobal::*>(f.campo) = color == 0 ? 0xFFFF00 : color;
        break;
    }
    case Forma::Color: g.*std::get<int32_t ModGlobal::*>(f.campo) = aColor(leer()); break;
    // A missing key reads as " ", which trims to "" and so gives true.
    case Forma::NoEsNo: logico(!igual(vb::Trim(leer()), u"NO")); break;
    case Forma::NoVacioNiNo:
        if (vb::Trim(leer()).isEmpty())
            logico(false);
        else
            logico(!igual(leer(), u"NO"));
        break;
    case Forma::Moneda:
        g.*std::get<vb::Currency ModGlobal::*>(f.campo) = utilidades().ValorNumerico(vb::Trim(leer()));
        break;
    }
}

}  // namespace

void CargarConfiguracion(const QString& carpetaAplicacion) {
    ModGlobal& g = modGlobal();
    // Resets the table name before the first read so every lookup goes to ta_configuracion; the
    // UnidadNegocio row needs gUsuarioLogeado set before this call.
    g.gTablaConfiguracion = u"ta_configuracion"_s;
    for (const Fila& f : kFilas) cargarFila(g, f, carpetaAplicacion);
}
