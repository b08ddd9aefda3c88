/*
 * Builds and drives the tree lookup window. Form_Load runs SQL, and ArmarTreeVAutomatico turns its
 * first field (codes) and second field (descriptions) into a tree under a root keyed "A", with
 * depth following code length. The search box selects the first node whose code or description
 * starts with the typed text; on F5 it rewrites SQL with a LIKE condition on Descripcion and
 * reloads. Accept returns the selected node's code, looked up in the table for the kind named by
 * CampoDevuelto, or fills Valores from the checked nodes; Cancel clears the results. Both only
 * hide the window, and errors go to vb::Steps handlers that show them or go on.
 */
#include "lookup/Lib_FrmCons3Tree.h"

#include "ado/recordset.h"
#include "component/utilidades.h"
#include "db/DB_Dll.h"
#include "lookup/key_codes.h"
#include "vb/steps.h"
#include "vb/text.h"

#include <QHash>
#include <array>
#include <climits>

using namespace Qt::StringLiterals;
using namespace keys;

namespace {

// Raises VB error 91 for a step that needs an object the window lacks, such as a current node or
// the Valores collection.
[[noreturn]] void sinObjeto() { vb::raise(91, u"Variable de objeto o de bloque With no establecida"_s); }

// The kinds of code the window returns, and the table each is validated against.
struct Devuelto {
    QStringView campo;
    QStringView tabla;
};
// CampoDevuelto is matched against these fields with letter case ignored. Any other value leaves
// the results untouched, while Accept still hides the window.
constexpr std::array<Devuelto, 3> kDevueltos{{
    {u"IDFAMILIA", u"V_TA_FAMILIAS"},
    {u"IDPOSICION", u"MA_POSICIONES"},
    {u"CODIGO", u"TA_CCOSTO"},
}};

const Devuelto* devueltoDe(const QString& campo) {
    for (const Devuelto& d : kDevueltos)
        if (campo.compare(d.campo, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// A node's code: its key without the leading "A".
QString codigoDe(const ArbolNodos::Nodo& n) { return n.Key.mid(1); }

// What ExisteEnTabla(tabla, code, campo, text kind) finds for many codes, from one read of the
// table: the value of the returned field in the first row, in the table's order, whose campo
// without its blanks at both ends equals the code without its blanks, letter case ignored.
class FilasPorCodigo {
public:
    // Rebuilds the map from scratch. For keys equal after trimming and ignoring case, only the
    // first row's value is kept.
    void leer(const QString& tabla, const QString& campo, const QString& devuelto) {
        filas_.clear();
        ado::Recordset rs;
        QString sql = u"SELECT * FROM "_s + tabla;
        db().AbrirRecordset(sql, rs, db().gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
        const int c = rs.Fields(campo).index(), d = rs.Fields(devuelto).index();
        filas_.reserve(rs.RecordCount());
        for (; !rs.Eof(); rs.MoveNext()) {
            const vb::Variant v = rs.Fields(c).Value();
            if (v.isNull()) continue;  // a NULL equals nothing
            const ClaveSinCaso k{vb::Trim(v.toText())};
            if (!filas_.contains(k)) filas_.insert(k, utilidades().NoNulo(rs.Fields(d).Value()).toText());
        }
        rs.Close();
    }
    // The pointer points into the map and is valid until the next leer.
    const QString* buscar(const QString& codigo) const {
        const auto i = filas_.constFind(ClaveSinCaso{vb::Trim(codigo)});
        return i == filas_.cend() ? nullptr : &i.value();
    }

private:
    QHash<ClaveSinCaso, QString> filas_;
};

// Trims only the space character, not tabs, so " 01 " gives "01". The view shares s's characters,
// so the source must outlive it.
QStringView recortar(QStringView s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a);
}

}  // namespace

// The selection model works over the tree. Checking a node reaches TreeV_NodeCheck through
// alMarcar, so the check spreads downward.
Lib_FrmCons3Tree::Lib_FrmCons3Tree() : seleccion_(&TreeV) {
    CajaBusqueda caja;
    caja.Width = 4500;
    caja.Height = 315;
    CmbSearch.push_back(caja);
    TreeV.alMarcar = [this](ArbolNodos::Nodo* n) { TreeV_NodeCheck(n); };
}

Lib_FrmCons3Tree::~Lib_FrmCons3Tree() {
    // The window goes first: its view still points at the tree and its selection.
    vista.reset();
}

QString Lib_FrmCons3Tree::title() const { return u"Consulta..."_s; }

// cargada_ is set before anything can fail, so Form_Unload still clears the tree after a failed
// load. Each load starts Valores afresh, so a new F5 search drops values collected before.
void Lib_FrmCons3Tree::Form_Load() {
    cargada_ = true;
    vb::Steps{
        [&] { Valores = vb::NewCollection(); },   [&] { TreeV.limpiar(); },
        [&] { TreeV.setCheckboxes(CheckBoxes); }, [&] { SQLActual_ = SQL; },
        [&] { ArmarTreeVAutomatico(); },
    }
        .run([](const vb::Error& e) { return utilidades().MostrarError(e, u"FORM_LOAD"_s); });
}

// Whatever happens while reading, the forest is published and the recordset closed. An empty
// result gives a tree holding only the root.
void Lib_FrmCons3Tree::ArmarTreeVAutomatico() {
    Utilidades& util = utilidades();
    ArbolNodos::Bosque bosque;
    ArbolNodos::Nodo* actual = nullptr;
    ado::Recordset rs;
    std::vector<std::vector<vb::Variant>> filas;
    std::size_t i = 0;
    std::size_t total = 0;
    const auto trampa = [&](const vb::Error& e) { return util.MostrarError(e, u"ArmarTreeVAutomatico"_s); };

    const bool leidas = vb::Steps{
        [&] { bosque = ArbolNodos::Bosque(); },
        [&] {
            // Every key is "A" followed by the code, so the root's key has one character and each
            // level is measured against it.
            actual = bosque.agregar(nullptr, ArbolNodos::tvwLast, u"A"_s, u"Consulta..."_s);
            actual->Expanded = true;
            i = 0;
        },
        [&] {
            db().Cnn();
            db().AbrirRecordset(SQL, rs, db().gCnn, ado::adOpenDynamic, ado::adLockReadOnly, -1, true);
            if (rs.Bof()) throw vb::ExitProcedure{};
        },
        [&] {
            // The whole result in one fetch, then the walk.
            rs.MoveFirst();
            rs.MoveLast();
            rs.MoveFirst();
            filas = rs.GetRows();
            // GetRows gives one vector per field, each holding that field's value for every row.
            // Field 0 is the code and field 1 the description, so fewer than two fields is error
            // 9; total is the row count.
            if (filas.size() < 2) vb::raise(9, u"El subíndice está fuera del intervalo"_s);
            total = filas[0].size();
            // One node per row, plus the root.
            bosque.reservar(static_cast<int>(total) + 1);
        },
    }
                            .run(trampa);

    if (leidas) {
        bool subio = false;
        const vb::Steps fila{
            [&] {
                // Reset first, so a row whose step fails counts as not climbed and the next step
                // moves past it.
                subio = false;
                if (!actual) sinObjeto();
                const vb::Variant& codigo = filas[0][i];
                if (codigo.isNull()) vb::raise(vb::err::InvalidUseOfNull);
                const QString texto = codigo.toText();
                const QString clave = u"A"_s + texto;
                const QString rotulo = texto + u" - "_s + util.NoNulo(filas[1][i]).toText();
                // Only the key lengths choose the place, never the characters. Example: under A,
                // code 01 (A01, d 2) becomes a child; 0101 (A0101, d 2) becomes its child; 0102 (d
                // 0) becomes a sibling; 02 (A02, d −2) climbs to A01, and on retry d is 0, so it
                // becomes 01's sibling. Rows out of tree order land under whatever node came
                // before.
                const qsizetype d = clave.size() - actual->Key.size();
                if (d < 0) {
                    actual = actual->Parent;
                    subio = true;
                } else {
                    actual = bosque.agregar(actual, d == 0 ? ArbolNodos::tvwNext : ArbolNodos::tvwChild, clave, rotulo);
                }
            },
            [&] {
                // After a climb the same row is tried again; a failed row is left out.
                if (!subio) ++i;
            },
        };
        // The walk stops early once a row's run returns false.
        while (i < total && fila.run(trampa)) {}
    }
    TreeV.publicar(std::move(bosque));
    if (rs.State() != ado::adStateClosed) rs.Close();
}

// F5 and the navigation keys are consumed by setting KeyCode to 0. Shift is ignored, and other
// keys pass through.
void Lib_FrmCons3Tree::CmbSearch_KeyDown(int Index, int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    switch (KeyCode) {
    case vbKeyF5:
        KeyCode = 0;
        NuevaBusqueda(Index);
        break;
    case vbKeyDown:
    case vbKeyUp:
    case vbKeyPageDown:
    case vbKeyPageUp:
        KeyCode = 0;
        FocoPedido = Foco::Arbol;
        break;
    default: break;
    }
}

// SQL itself is rewritten, so each F5 adds one more condition. Example: "SELECT ... FROM T order
// by 1" with text ab becomes "SELECT ... FROM T  where Descripcion like '%ab%' order by 1", and a
// later F5 joins its condition with and. A failing step is passed over and the next one runs.
void Lib_FrmCons3Tree::NuevaBusqueda(int Index) {
    CajaBusqueda* caja = nullptr;
    vb::Steps{
        [&] { caja = &CmbSearch.at(static_cast<std::size_t>(Index)); },
        [&] { OrdenSQL_.clear(); },
        [&] { caja->Tag = u"Descripcion"_s; },
        [&] {
            // OrdenSQL_ is the tail from "order by" on, put back after the new condition. Without
            // "order", SQLActual_ keeps what the last load set.
            if (vb::InStr(SQL, u"order"_s) > 0) OrdenSQL_ = vb::Mid(SQL, vb::InStr(SQL, u"order by"_s));
        },
        [&] {
            if (vb::InStr(SQL, u"order"_s) > 0) SQLActual_ = vb::Left(SQL, vb::InStr(SQL, u"order by"_s) - 1);
        },
        [&] {
            // The search text stays inside the quoted literal whatever quotes it holds.
            const QString union_ = vb::InStr(SQL, u"where"_s) > 0 ? u" and "_s : u" where "_s;
            SQL = SQLActual_ + union_ + caja->Tag + u" like '%"_s + DB_Dll::Literal(caja->Text) + u"%' "_s + OrdenSQL_;
        },
        [&] { setTextoBusqueda(Index, QString()); },
        [&] { SQLActual_ = SQL; },
        [&] { Form_Load(); },
    }
        .run([](const vb::Error&) { return vb::kNext; });
}

// Runs the change handling as typing would, so clearing the box also reruns the node search.
void Lib_FrmCons3Tree::setTextoBusqueda(int Index, const QString& texto) {
    CmbSearch.at(static_cast<std::size_t>(Index)).Text = texto;
    CmbSearch_Change(Index);
}

void Lib_FrmCons3Tree::CmbSearch_Change(int Index) {
    vb::Steps{[&] {
        const QString& buscado = CmbSearch.at(static_cast<std::size_t>(Index)).Text;
        for (int k = 0; k < TreeV.cantidad(); ++k) {
            ArbolNodos::Nodo* n = TreeV.nodo(k);
            const QStringView texto = n->Text;
            // Texts have the form "code - description" and are split at the first hyphen; "0101 -
            // TORNILLOS" is found by 01 or by tor. A text without a hyphen, such as the root's,
            // matches only on its whole trimmed text. With no match, the selection stays as it
            // was.
            const qsizetype guion = texto.indexOf(u'-');
            const QStringView codigo = guion < 0 ? QStringView() : recortar(texto.left(guion));
            const QStringView descripcion = guion < 0 ? recortar(texto) : recortar(texto.mid(guion + 1));
            if (codigo.startsWith(buscado, Qt::CaseInsensitive) ||
                descripcion.startsWith(buscado, Qt::CaseInsensitive)) {
                seleccionarNodo(n);
                // Shown every time, also when it was already the selected node and its parent
                // has been collapsed since.
                ClavePorMostrar = n->Key;
                return;
            }
        }
    }}.run([](const vb::Error&) { return vb::kNext; });
}

// Rebuilds from the current SQL without resetting Valores or the search box, and errors are passed
// over.
void Lib_FrmCons3Tree::CmdNueva_Click() {
    vb::Steps{[&] { ArmarTreeVAutomatico(); }}.run([](const vb::Error&) { return vb::kNext; });
}

void Lib_FrmCons3Tree::CmdAceptar_Click() {
    Utilidades& util = utilidades();
    const auto trampa = [&](const vb::Error& e) { return util.MostrarError(e, u"CmdAceptar_Click"_s); };
    const Devuelto* devuelto = devueltoDe(CampoDevuelto);

    if (!CheckBoxes) {
        vb::Steps{
            [&] {
                const ArbolNodos::Nodo* n = nodoSeleccionado();
                // With nothing selected there is nothing to accept: the window stays as it is.
                if (!n) throw vb::ExitProcedure{};
                // An unknown kind skips the lookup and the window still hides. Otherwise
                // ExisteEnTabla searches the kind's table as text (8): when found, ValorDevuelto
                // takes that row's CampoDevuelto field, else an empty string.
                if (!devuelto) return;
                ado::Recordset rs;
                if (db().ExisteEnTabla(devuelto->tabla.toString(), codigoDe(*n), devuelto->campo.toString(), &rs,
                                       vb::Variant(8)))
                    ValorDevuelto = util.NoNulo(rs.Fields(CampoDevuelto).Value());
                else
                    ValorDevuelto = vb::Variant(QString());
            },
            [&] { Hide(); },
        }
            .run(trampa);
        return;
    }

    // Positions are looked up in one read of their table, not in one query per checked node.
    const bool porPosicion = devuelto && devuelto->campo == u"IDPOSICION";
    FilasPorCodigo posiciones;
    const ArbolNodos::Nodo* nodo = nullptr;
    // The step of one checked node, built once; a failing node is retried or skipped alone.
    const vb::Steps marcado{[&] {
        if (!devuelto) return;
        if (!Valores) sinObjeto();
        // Other kinds add the node's code, trimmed.
        if (!porPosicion) return Valores->Add(vb::Variant(vb::Trim(codigoDe(*nodo))));
        // The code is looked up where the node's key holds it, after its "A", without a copy.
        const QString& clave = nodo->Key;
        // The field read back is IDPOSICION itself, so the value added is the code as the table
        // stores it.
        const QString* valor = posiciones.buscar(QString::fromRawData(clave.constData() + 1, clave.size() - 1));
        if (valor) Valores->Add(vb::Variant(*valor));  // a position its table lacks adds nothing
    }};
    // When reading the positions fails, its run's result can stop everything before any node is
    // visited.
    bool seguir =
        !porPosicion || vb::Steps{[&] {
                            posiciones.leer(devuelto->tabla.toString(), devuelto->campo.toString(), CampoDevuelto);
                        }}.run(trampa);
    for (int k = 0; seguir && k < TreeV.cantidad(); ++k) {
        nodo = TreeV.nodo(k);
        if (nodo->Checked) seguir = marcado.run(trampa);
    }
    // The window stays shown when any run returned false.
    if (seguir) Hide();
}

// Empties ValorDevuelto and drops both collections, so the service reads no result. Each step's
// error is passed over.
void Lib_FrmCons3Tree::CmdCancelar_Click() {
    vb::Steps{
        [&] { ValorDevuelto = vb::Variant(QString()); },
        [&] { CmpsDevueltos.reset(); },
        [&] { Valores.reset(); },
        [&] { Hide(); },
    }
        .run([](const vb::Error&) { return vb::kNext; });
}

// The node's own state is what gets copied. Nodes below the great-grandchildren keep theirs.
void Lib_FrmCons3Tree::TreeV_NodeCheck(ArbolNodos::Nodo* Node) {
    if (!Node) return;
    const bool marcado = Node->Checked;
    for (ArbolNodos::Nodo* hijo : Node->Children) {
        TreeV.setChecked(hijo, marcado);
        for (ArbolNodos::Nodo* nieto : hijo->Children) {
            TreeV.setChecked(nieto, marcado);
            for (ArbolNodos::Nodo* bisnieto : nieto->Children) TreeV.setChecked(bisnieto, marcado);
        }
    }
}

// Does nothing unless loaded. An error is shown to the operator, and cargada_ is cleared anyway.
void Lib_FrmCons3Tree::Form_Unload() {
    if (!cargada_) return;
    vb::Steps{[&] { TreeV.limpiar(); }}.run([](const vb::Error& e) {
        ui::operador().MsgBox(e.description(), ui::vbCritical, u"Aviso al Operador"_s);
        return vb::kNext;
    });
    cargada_ = false;
}

// A current index that is no longer selected counts as no selection.
ArbolNodos::Nodo* Lib_FrmCons3Tree::nodoSeleccionado() const {
    const QModelIndex actual = seleccion_.currentIndex();
    if (!actual.isValid() || !seleccion_.isSelected(actual)) return nullptr;
    return TreeV.nodoDe(actual);
}

void Lib_FrmCons3Tree::seleccionarNodo(ArbolNodos::Nodo* nodo) {
    if (!nodo) {
        seleccion_.clear();
        return;
    }
    // ClearAndSelect makes this node both the current node and the only selected one.
    seleccion_.setCurrentIndex(TreeV.indiceDe(nodo), QItemSelectionModel::ClearAndSelect);
}
