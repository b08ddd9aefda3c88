/*
 * Builds a SELECT statement for a lookup window, then shows either the list window or the tree
 * window modally and collects what the operator picked. The statement comes from a full statement
 * passed in, a catalogue entry or the table's own columns. The constructor reads the stock levels,
 * the stock display and the LIKE setting once, and every list lookup copies them into the window.
 * ArmarSentencia gives no statement when a catalogue entry leaves no search column, and
 * ConsultaSearch then asks the operator to configure the lookup. After each shown lookup the
 * returned-fields collection is emptied and both windows are unloaded and destroyed, so the next
 * call creates them anew.
 */
#include "lookup/Lib_ClsCons3.h"

#include "ado/recordset.h"
#include "component/utilidades.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_FrmCons3.h"
#include "lookup/Lib_FrmCons3Tree.h"
#include "lookup/catalogo_consultas.h"
#include "ui/operador.h"
#include "vb/steps.h"
#include "vb/text.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// A stock level as configured. An empty text (an empty value, or a read given up after an
// error) becomes the integer 0; a key without a row reads as one blank, which is kept.
vb::Variant nivel(const QString& clave) {
    QString aux;
    const QString valor = LeerConfiguracion(clave, aux);
    if (valor.isEmpty()) return vb::Variant(int32_t{0});
    return vb::Variant(valor);
}

// Every failure of the service skips its step; the lookup goes on.
int saltar(const vb::Error&) { return vb::kNext; }

// Whole names only, letter case ignored: "Nombre" matches "NOMBRE", "NOMBRES" does not.
bool esCampo(const QString& nombre, std::initializer_list<QStringView> nombres) {
    for (QStringView n : nombres)
        if (nombre.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

// clsCons3 keeps one instance for the whole run, so these keys are read once; later configuration
// changes are not seen.
Lib_ClsCons3::Lib_ClsCons3() : CmpsDevueltos(vb::NewCollection()), Valores(vb::NewCollection()) {
    QString aux;
    MuestraStock = LeerConfiguracion(u"MostrarStockenConsultas"_s, aux);
    StkNivel1 = nivel(u"Stk_Nivel1"_s);
    StkNivel2 = nivel(u"Stk_Nivel2"_s);
    StkNivel3 = nivel(u"Stk_Nivel3"_s);
    StkNivel4 = nivel(u"Stk_Nivel4"_s);
    aux.clear();
    // Only "SI" in any letter case turns it on; any other text, "S" included, leaves it off.
    usaConsultaLIKE_ = LeerConfiguracion(u"UsaConsultaLIKE"_s, aux).compare(u"SI", Qt::CaseInsensitive) == 0;
}

Lib_ClsCons3::~Lib_ClsCons3() = default;

// s starts as the caller's text. Outer steps wrap Where and set the TOP limit n, and only then run
// descubrir or catalogo, so both build with the final n.
std::optional<QString> Lib_ClsCons3::ArmarSentencia(const QString& SQL, QString& CampoBusqueda, QString& Where,
                                                    const QString& SentenciaOpcional) {
    Utilidades& util = utilidades();
    int32_t n = 0;
    QString s = SQL;
    bool configurar = false;

    // Columns from the table itself: one row asked for, only the field names read.
    const auto descubrir = [&] {
        // An optional statement replaces the discovered one entirely; no columns are read.
        if (!SentenciaOpcional.isEmpty()) {
            s = SentenciaOpcional;
            return;
        }
        ado::Recordset rs;
        QString lista;
        QString columnas;
        vb::Steps{
            [&] {
                QString consulta = u"select top 1 * from "_s + s;
                db().AbrirRecordset(consulta, rs, {}, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
            },
            [&] {
                for (int i = 0; i < rs.FieldCount(); ++i) {
                    const QString nombre = rs.Fields(i).Name();
                    if (esCampo(nombre, {u"ID", u"FECHAHORA_MODIFICACION", u"FECHAHORA_GRABACION"})) continue;
                    // Each kept field goes in front; a descriptive one becomes the search column,
                    // any other only when it is the first kept.
                    const bool primero = vb::Trim(lista).isEmpty();
                    // Prepending reverses the order. For fields ID, CODIGO, NOMBRE, PRECIO, lista
                    // ends as "PRECIO,NOMBRE,CODIGO," and CampoBusqueda as NOMBRE, overwriting any
                    // value the caller passed. With several descriptive fields the last one wins.
                    lista = nombre + u","_s + lista;
                    if (esCampo(nombre, {u"DESCRIPCION", u"NOMBRE", u"DETALLE"}) || primero) CampoBusqueda = nombre;
                }
            },
            [&] { db().CierraRecordset(rs); },
            [&] { columnas = vb::Trim(lista).isEmpty() ? u" * "_s : vb::Left(lista, vb::Len(lista) - 1); },
            [&] {
                s = u"SELECT TOP "_s + QString::number(n) + u" "_s + columnas + u" FROM "_s + s + u" ORDER BY "_s +
                    CampoBusqueda;
            },
        }
            .run(saltar);
    };

    // A table named in the catalogue: its columns, its filter and the default filters.
    const auto catalogo = [&] {
        std::optional<EntradaCatalogo> entrada;
        QString tabla, columnas, filtro;
        try {
            // Errors here are caught directly rather than skipped by saltar, so returning leaves s
            // as the bare table name.
            entrada = BuscarEnCatalogo(gRutaMascaraConsultas, s);
        } catch (const vb::Error& e) {
            // Discovering the columns would drop the catalogue's filters (deleted customers
            // listed): the lookup goes on with the bare table name, as without a catalogue.
            AvisarCatalogoIlegible(e);
            return;
        }
        if (!entrada) {
            descubrir();
            return;
        }
        vb::Steps{
            [&] { tabla = entrada->tabla; },
            [&] {
                // Pipes become commas and one comma is cut from each end: "|CODIGO|NOMBRE|" gives
                // "CODIGO,NOMBRE".
                columnas = vb::Trim(util.Reemplazar(entrada->columnas, u"|"_s, u","_s));
                if (columnas.startsWith(u',')) columnas = vb::Mid(columnas, 2);
                if (columnas.endsWith(u',')) columnas = vb::Left(columnas, vb::Len(columnas) - 1);
                if (vb::Trim(columnas).isEmpty()) columnas = u"*"_s;
            },
            [&] {
                // A search column given by the caller is kept. Otherwise the first listed column
                // is used; a single column or "*" has no comma, so the lookup is marked as needing
                // configuration.
                if (!CampoBusqueda.isEmpty()) return;
                const int p = vb::InStr(columnas, u","_s);
                if (p == 0) {
                    configurar = true;
                    throw vb::ExitProcedure{};
                }
                CampoBusqueda = vb::Left(columnas, p - 1);
            },
            [&] {
                filtro = vb::Trim(util.QuitarCaracteres(entrada->filtro, QString(QChar(0)), QString(QChar(0xFF))));
                // The catalogue filter wins; the caller's Where, already parenthesised, is used
                // only when the catalogue has none.
                if (vb::Trim(filtro).isEmpty() && !vb::Trim(Where).isEmpty()) filtro = Where;
            },
            [&] {
                // Default filters apply only when no other filter is set. The articles view is
                // also redirected to its table.
                if (esCampo(tabla, {u"VT_PROVEEDORES", u"VT_CLIENTES"}) && vb::Trim(filtro).isEmpty())
                    filtro = u"Dada_De_Baja = 0"_s;
                if (esCampo(tabla, {u"V_MA_ARTICULOS"})) {
                    tabla = u"VT_MA_ARTICULOS"_s;
                    if (vb::Trim(filtro).isEmpty()) filtro = u"SUSPENDIDO = 0"_s;
                }
            },
            [&] {
                // For example n = 1000, columns "CODIGO,NOMBRE" and table VT_CLIENTES with no
                // filter give "SELECT TOP 1000 CODIGO,NOMBRE FROM VT_CLIENTES WHERE Dada_De_Baja =
                // 0 ORDER BY CODIGO".
                s = u"SELECT TOP "_s + QString::number(n) + u" "_s + columnas + u" FROM "_s + tabla;
                if (!vb::Trim(filtro).isEmpty()) s += u" WHERE "_s + filtro;
                if (!CampoBusqueda.isEmpty()) s += u" ORDER BY "_s + CampoBusqueda;
            },
        }
            .run(saltar);
    };

    vb::Steps{
        [&] {
            // A Where of two or more characters after trimming that does not start with "(" is
            // wrapped: "A=1" becomes " (A=1) ".
            if (vb::Len(vb::Trim(Where)) > 1 && !Where.startsWith(u'(')) Where = u" ("_s + Where + u") "_s;
        },
        [&] { n = vb::CLng(vb::Val(LeerConfiguracion(u"TopConsArt"_s))); },
        [&] {
            // A limit below 1 would be refused by the database in every lookup ("TOP -5").
            if (n < 1) n = 1000;
        },
        [&] {
            // A full statement is kept as given, apart from the articles view swap;
            // SentenciaOpcional and the catalogue are not consulted.
            if (vb::InStr(s, u"SELECT"_s) > 0) {
                if (vb::InStr(s, u"V_MA_ARTICULOS"_s) > 0)
                    s = util.SustituirTexto(s, u"V_MA_ARTICULOS"_s, u"VT_MA_ARTICULOS"_s);
            } else if (!gUsarMascarasConsultas) {
                descubrir();
            } else if (QFileInfo::exists(gRutaMascaraConsultas)) {
                catalogo();
            }
            // With the catalogue file missing the window gets the bare table name.
        },
    }
        .run(saltar);
    // Only the catalogue path sets configurar.
    if (configurar) return std::nullopt;
    return s;
}

void Lib_ClsCons3::AvisarCatalogoIlegible(const vb::Error& e) {
    // One warning per catalogue path for the life of the instance; a different path warns again.
    if (catalogoAvisado_ == gRutaMascaraConsultas) return;
    catalogoAvisado_ = gRutaMascaraConsultas;
    ui::operador().MsgBox(u"No se pudo leer el catálogo de consultas "_s + gRutaMascaraConsultas + u" ("_s +
                              e.description() + u"). Las consultas siguen sin él, sin los filtros que define."_s,
                          ui::vbExclamation | ui::vbOKOnly, u"Aviso al operador"_s);
}

void Lib_ClsCons3::ConsultaSearch(QString SQL, vb::CollectionRef& CmpsDevueltos, QString& Clave, QString& CampoBusqueda,
                                  QString& Where, QString& SentenciaOpcional, bool& TreeView, QString& ValoresDefault) {
    const std::optional<QString> sentencia = ArmarSentencia(SQL, CampoBusqueda, Where, SentenciaOpcional);
    // Returning here skips the cleanup at the end, so CampoDevuelto, Checks and the caller's
    // collection stay as they were.
    if (!sentencia) {
        ui::operador().MsgBox(u"Debe configurar la consulta para esta tabla"_s, ui::vbInformation | ui::vbOKOnly,
                              u"Aviso al operador"_s);
        return;
    }
    const QString& s = *sentencia;

    // The tree window receives only the statement, the returned field and the checkbox flag; no
    // stock or LIKE settings.
    if (TreeView) {
        vb::Steps{
            [&] {
                if (!frmCons3Tree_) frmCons3Tree_ = std::make_unique<Lib_FrmCons3Tree>();
            },
            [&] { frmCons3Tree_->SQL = s; },
            [&] { frmCons3Tree_->CampoDevuelto = CampoDevuelto; },
            [&] { frmCons3Tree_->CheckBoxes = Checks; },
            [&] { Valores.reset(); },
            [&] { ui::operador().ShowModal(*frmCons3Tree_); },
            [&] { ValorDevuelto = frmCons3Tree_->ValorDevuelto; },
            [&] { Valores = frmCons3Tree_->Valores; },
            [&] { Checks = false; },
        }
            .run(saltar);
    } else {
        Lib_FrmCons3* f = nullptr;
        vb::Steps{
            [&] {
                if (!frmCons3_) frmCons3_ = std::make_unique<Lib_FrmCons3>();
                f = frmCons3_.get();
            },
            [&] {
                f->StkNivel1 = StkNivel1;
                f->StkNivel2 = StkNivel2;
                f->StkNivel3 = StkNivel3;
                f->StkNivel4 = StkNivel4;
                f->MuestraStock = MuestraStock;
                f->CfgUsaConsultaLIKE = usaConsultaLIKE_;
                // The list window sorts by itself only when the statement has no ORDER BY of its
                // own.
                f->OrdenarPorLwv = vb::InStr(s, u"ORDER BY"_s) == 0;
                f->FiltroInicial = Clave;
                f->CampoBusqueda = CampoBusqueda;
                f->SQL = s;
                f->gConnString = gConnString;
                f->CampoDevuelto = CampoDevuelto;
                f->CheckBoxes = Checks;
                f->UsaCantidades = UsaCantidades;
                f->ValoresDefault = ValoresDefault;
                f->GrabarCfg = GrabarCfg;
            },
            [&] {
                // Results of any earlier lookup are dropped first. The window gets the caller's
                // returned-fields collection and null value and quantity slots.
                Valores.reset();
                Cantidades.reset();
                f->CmpsDevueltos.reset();
                f->Valores.reset();
                f->Cantidades.reset();
                f->CmpsDevueltos = CmpsDevueltos;
                f->Valores = Valores;
                f->Cantidades = Cantidades;
            },
            [&] { ui::operador().ShowModal(*f); },
            [&] { Checks = false; },
            [&] { Valores = f->Valores; },
            [&] { Cantidades = f->Cantidades; },
            [&] { ValorDevuelto = f->ValorDevuelto; },
            [&] { f->CampoDevuelto.clear(); },
        }
            .run(saltar);
    }

    // Runs after either window. The checkbox flag was already reset above, so it applies to one
    // lookup only.
    vb::Steps{
        [&] { CampoDevuelto.clear(); },
        [&] {
            while (CmpsDevueltos && CmpsDevueltos->Count() >= 1) CmpsDevueltos->Remove(1);
        },
        [&] { CmpsDevueltos.reset(); },
        [&] {
            // Valores and Cantidades were copied to the members before the window's references are
            // dropped here.
            if (!frmCons3_) return;
            frmCons3_->Valores.reset();
            frmCons3_->Cantidades.reset();
            frmCons3_->Form_Unload();
        },
        [&] {
            if (frmCons3Tree_) frmCons3Tree_->Form_Unload();
        },
        [&] { frmCons3_.reset(); },
        [&] { frmCons3Tree_.reset(); },
    }
        .run(saltar);
}

// Hands each field of the argument set to the full overload by reference, so the caller sees
// Where, CampoBusqueda and CmpsDevueltos as changed.
void Lib_ClsCons3::ConsultaSearch(const QString& SQL, ArgumentosConsulta& a) {
    ConsultaSearch(SQL, a.CmpsDevueltos, a.Clave, a.CampoBusqueda, a.Where, a.SentenciaOpcional, a.TreeView,
                   a.ValoresDefault);
}

void Lib_ClsCons3::ConsultaSearch(const QString& SQL) {
    // A default argument set: no key, no where clause, no optional statement, list window.
    ArgumentosConsulta a;
    ConsultaSearch(SQL, a);
}

Lib_ClsCons3& clsCons3() {
    // Created on the first call and shared by every later caller.
    static Lib_ClsCons3 instance;
    return instance;
}
