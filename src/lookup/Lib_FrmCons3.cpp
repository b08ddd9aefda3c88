#include "lookup/Lib_FrmCons3.h"

#include "ado/recordset.h"
#include "component/aplicacion.h"
#include "component/utilidades.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "lookup/anchos_columnas.h"
#include "lookup/key_codes.h"
#include "ui/twips.h"
#include "vb/steps.h"
#include "vb/text.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;
using namespace keys;

namespace {

// Design-time layout, in twips: the client area is 7260 x 4530.
constexpr double kAltoCaja = 315;
constexpr double kAnchoCaja = 1500;
constexpr double kArribaLista = 345;
constexpr double kAltoBarra = 255;
constexpr double kAnchoMarco = 5970;
constexpr double kAltoMarco = 555;
constexpr int32_t kCian = 0xFFFF00;  // red 0, green 255, blue 255
constexpr int32_t kBlanco = 0xFFFFFF;

[[noreturn]] void sinObjeto() { vb::raise(91, u"Variable de objeto o de bloque With no establecida"_s); }

// A number in the "########0.0" / "########0.00" pictures: at least one integer digit, the
// locale's decimal separator, no grouping.
QString formatear(double valor, int decimales) {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(valor, 'f', decimales);
}

// A typed quantity read by the locale's rules (the C locale's as well); nothing when it is no number.
std::optional<double> numeroTecleado(const QString& texto) {
    bool ok = false;
    double v = QLocale().toDouble(vb::Trim(texto), &ok);
    if (!ok) v = QLocale::c().toDouble(vb::Trim(texto), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A stock figure as the colouring compares it; an empty (Null) value counts as 0.
vb::Currency cantidadStock(const vb::Variant& v) {
    const vb::Variant n = utilidades().NoNulo(v);
    if (n.text() && vb::Trim(*n.text()).isEmpty()) return {};
    return n.toCurrency();
}

// The width of a text in the window's font, in twips. Without a screen (no GUI application)
// an average letter of 7 pixels stands in.
double anchoTexto(const QString& texto) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return texto.size() * 7.0 * 15.0;
    return QFontMetricsF(QGuiApplication::font()).horizontalAdvance(texto) * ui::twipsPerPixelX();
}

// The trimmed text of a cell without copying it: blanks only, as the library trims.
QStringView recortar(QStringView s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a);
}

}  // namespace

Lib_FrmCons3::Lib_FrmCons3() : seleccion_(&ListView1) {
    Width = 7260 + kBordesAncho;
    Height = 4530 + kBordesAlto;
    picFields = {0, 0, 7260, 3900};
    CajaBusqueda caja;
    caja.Left = 0;
    caja.Top = 0;
    caja.Width = kAnchoCaja;
    caja.Height = kAltoCaja;
    CmbSearch.push_back(caja);
    ListView1.Left = 0;
    ListView1.Top = kArribaLista;
    ListView1.Width = 7240;
    ListView1.Height = 2800;
    HScroll1.Left = 0;
    HScroll1.Height = kAltoBarra;
    HScroll1.Width = 7260;
    Frame1 = {(7260 - kAnchoMarco) / 2, 4530 - kAltoMarco, kAnchoMarco, kAltoMarco};
    Form_Resize();
}

Lib_FrmCons3::~Lib_FrmCons3() {
    // The window goes first: its view still points at the list and its selection.
    vista.reset();
}

QString Lib_FrmCons3::title() const { return u"Consulta..."_s; }

QString Lib_FrmCons3::CarpetaAnchos() { return utilidades().RutaConBarra(Aplicacion::carpetaPrograma()); }

QString Lib_FrmCons3::EncabezadoCantidad() { return u"**Cantidad**"_s; }

// ---------------------------------------------------------------- loading

void Lib_FrmCons3::Form_Load() {
    Utilidades& util = utilidades();
    int32_t desde = 1;
    int16_t cuantas = 0;
    cargada_ = true;
    inicioCarga_ = std::chrono::steady_clock::now();
    vb::Steps{
        [&] { EsArticulos_ = vb::InStr(SQL, u"articulos"_s) > 0; },
        [&] { Valores = vb::NewCollection(); },
        [&] { Cantidades = vb::NewCollection(); },
        [&] {
            // A load still reading (a new search) lets go of its rows first.
            if (leyendo_) CerrarLectura();
            ListView1.limpiarFilas();
        },
        [&] { SQL += u' '; },
        // The word after "from": the table key of the saved column widths. It ends at any white
        // space, so a line break after FROM never reaches the width file.
        [&] { TablaConsulta_ = TablaDeConsulta(SQL); },
        [&] {
            if (SQLOriginal_.isEmpty()) SQLOriginal_ = SQL;
        },
        [&] { SQLActual_ = SQL; },
        [&] {
            if (!RsConsulta_) RsConsulta_ = std::make_unique<ado::Recordset>();
            // Read gradually, the rows come from a cursor that reads as it moves; a driver that runs
            // one statement at a time could not read the price-class names while it is open.
            nombresPrecios_.clear();
            if (LecturaGradual && EsDePrecios())
                for (int k = 1; k <= 8; ++k) nombresPrecios_ << LeerConfiguracion(u"NOM_PCLASE"_s + QString::number(k));
            if (RsConsulta_->State() == ado::adStateClosed)
                RsConsulta_->setCursorLocation(LecturaGradual ? ado::adUseServer : ado::adUseClient);
            // Read gradually, the engine's first step (an ORDER BY sorts every row first) runs
            // while the window shows, unless the load itself needs rows: sorted by the list, or
            // a first search to run.
            const bool enSegundoPlano = LecturaGradual && !OrdenarPorLwv && vb::Trim(FiltroInicial).isEmpty();
            db().AbrirRecordset(SQL, *RsConsulta_, {}, ado::adOpenForwardOnly, ado::adLockReadOnly,
                                enSegundoPlano ? ado::adCmdText | ado::adAsyncExecute : -1, true);
        },
        [&] { ListView1.setCheckboxes(CheckBoxes); },
        [&] { Encolumnar(); },
        [&] { Leer(desde, cuantas); },
        [&] {
            // The list sorts all its rows at once.
            if (OrdenarPorLwv) TerminarLectura();
            if (OrdenarPorLwv) ListView1.setSorted(true);
            // As the list control does, its first row starts selected.
            if (ListView1.cantidadFilas() > 0) seleccionarFila(0);
        },
        [&] {
            if (!vb::Trim(FiltroInicial).isEmpty()) setTextoBusqueda(0, FiltroInicial);
        },
        // While the rows are still being read the recordset stays open; the last read closes it.
        [&] {
            if (RsConsulta_ && !leyendo_) db().CierraRecordset(*RsConsulta_);
        },
        [&] {
            if (!leyendo_) RsConsulta_.reset();
        },
        [&] { LeerAnchosColumnas(); },
        [&] { CalcularAncho(); },
        [&] { util.PrepararFormulario(nullptr, false); },
    }
        .run([&](const vb::Error& e) { return util.MostrarError(e, u"FORM_LOAD"_s); });
}

void Lib_FrmCons3::Encolumnar() {
    try {
        if (!RsConsulta_) sinObjeto();
        ado::Recordset& rs = *RsConsulta_;
        ListView1.limpiarColumnas();
        int t = CmbSearch.at(0).TabIndex;
        const bool precios = EsDePrecios();
        const int campos = rs.FieldCount();
        for (int i = 0; i < campos; ++i) {
            ado::Field campo = rs.Fields(i);
            int n = campo.DefinedSize();
            if (i > 0) {
                // A box left from an earlier load is reused (the classic "already loaded").
                if (i >= static_cast<int>(CmbSearch.size())) {
                    CajaBusqueda nueva = CmbSearch[0];
                    nueva.Text.clear();
                    nueva.BackColor = kBlanco;
                    CmbSearch.push_back(nueva);
                }
                CmbSearch[static_cast<std::size_t>(i)].TabIndex = t + 1;
                ++t;
            }
            CajaBusqueda& caja = CmbSearch[static_cast<std::size_t>(i)];
            caja.Tag = campo.Name();
            caja.Visible = true;
            if (n >= 60) n = 60;
            QString titulo = campo.Name();
            if (precios) {
                for (int k = 1; k <= 8; ++k)
                    if (titulo.compare(u"PRECIO"_s + QString::number(k), Qt::CaseInsensitive) == 0) {
                        titulo = nombresPrecios_.isEmpty() ? LeerConfiguracion(u"NOM_PCLASE"_s + QString::number(k))
                                                           : nombresPrecios_.value(k - 1);
                        break;
                    }
            }
            ListView1.agregarColumna(titulo, anchoTexto(QString(std::max(0, n), u'X')));
        }
    } catch (const vb::Error& e) { ui::operador().MsgBox(e.description(), ui::vbOKOnly); }
}

bool Lib_FrmCons3::EsDePrecios() const {
    return vb::InStr(SQL, u"V_MA_ARTICULOS"_s) > 0 || vb::InStr(SQL, u"STK_MA_ARTICULOS"_s) > 0;
}

void Lib_FrmCons3::Leer(int32_t& Cdesde, int16_t& Cuantas) {
    Q_UNUSED(Cdesde);
    Q_UNUSED(Cuantas);
    // The engine still at work after a short wait: the first rows come with a later read
    // (LeerMas, or whatever needs every row), and the window shows meanwhile.
    const auto pasados = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              inicioCarga_);
    primerasPendientes_ = RsConsulta_ && (RsConsulta_->State() & ado::adStateExecuting) != 0 &&
                          !RsConsulta_->waitForFirstRow(kEsperaPrimerasFilas - static_cast<int>(pasados.count()));
    leyendo_ = primerasPendientes_;
    if (primerasPendientes_) {
        ListView1.publicar();
        return;
    }
    LeerPrimeras();
}

void Lib_FrmCons3::LeerPrimeras() {
    primerasPendientes_ = false;
    leyendo_ = false;
    const bool hayFilas = vb::Steps{[&] {
                              if (!RsConsulta_) sinObjeto();
                              if (RsConsulta_->Bof()) throw vb::ExitProcedure{};
                          }}.run([](const vb::Error& e) { return utilidades().MostrarError(e, u"FORM_LOAD"_s); });
    if (hayFilas) {
        leyendo_ = true;
        // Read gradually, the first screenfuls now and the rest as the window asks.
        LeerRegistros(LecturaGradual ? kPrimerasFilas : 0, 0);
    }
    ListView1.publicar();
}

bool Lib_FrmCons3::LeerRegistros(std::size_t maximo, int milisegundos) {
    Utilidades& util = utilidades();
    vb::Variant c;
    int fila = -1;
    const bool colorear = MuestraStock.compare(u"SI", Qt::CaseInsensitive) == 0;
    const auto trampa = [&](const vb::Error& e) {
        // A missing stock field only leaves this row without colour.
        if (e.number() == vb::err::ItemNotFound) {
            c = vb::Variant(QString());
            return vb::kNext;
        }
        return util.MostrarError(e, u"FORM_LOAD"_s);
    };
    const auto rs = [this]() -> ado::Recordset& {
        if (!RsConsulta_) sinObjeto();
        return *RsConsulta_;
    };
    // Steps built once and run for every record.
    const vb::Steps registro{
        [&] {
            if (rs().Eof()) {
                leyendo_ = false;
                throw vb::ExitProcedure{};
            }
        },
        [&] {
            c = vb::Variant();
            if (!EsArticulos_) return;
            const vb::Currency p = cantidadStock(rs().Fields(u"PUNTOPEDIDO"_s).Value());
            const vb::Currency s = cantidadStock(rs().Fields(u"Stock"_s).Value());
            if (p.scaled == 0 && s.scaled > 0)
                c = StkNivel1;
            else if (p.scaled > 0 && s.scaled > p.scaled)
                c = StkNivel2;
            else if (p.scaled > 0 && s.scaled < p.scaled)
                c = StkNivel3;
            else
                c = StkNivel4;
        },
        // The row keeps the record's values; the list shows them trimmed, Null as empty.
        [&] { fila = ListView1.agregarFila(rs()); },
        [&] {
            if (CheckBoxes &&
                vb::InStr(ValoresDefault, vb::Trim(util.NoNulo(rs().Fields(CampoDevuelto).Value()).toText())) > 0)
                ListView1.setMarcada(fila, true);
        },
        [&] {
            if (colorear && EsArticulos_ && rs().FieldCount() > 1 && !vb::Trim(c.toText()).isEmpty()) {
                try {
                    ListView1.setColor(fila, c.toInt());
                } catch (const vb::Error&) {
                    // A colour that is no number leaves the row as it is.
                }
            }
        },
        [&] { rs().MoveNext(); },
    };
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::milliseconds(milisegundos);
    for (std::size_t n = 0; leyendo_ && (maximo == 0 || n < maximo); ++n) {
        if (!registro.run(trampa)) leyendo_ = false;
        // The clock is read every 64 rows only.
        if (milisegundos > 0 && (n & 63) == 63 && std::chrono::steady_clock::now() >= hasta) break;
    }
    // A result that ends right after the slice needs no further one.
    if (leyendo_ && RsConsulta_ && RsConsulta_->State() != ado::adStateClosed && RsConsulta_->Eof()) leyendo_ = false;
    return leyendo_;
}

bool Lib_FrmCons3::LeerMas(int milisegundos) {
    if (!leyendo_) return false;
    if (!primerasPendientes_)
        LeerRegistros(0, std::max(1, milisegundos));
    else if (!RsConsulta_ || RsConsulta_->waitForFirstRow(0))
        LeerPendientes();
    else
        return true;  // the engine is still at work
    ListView1.publicar();
    if (!leyendo_) CerrarLectura();
    return leyendo_;
}

void Lib_FrmCons3::LeerPendientes() {
    LeerPrimeras();
    // What the operator did while the list was empty takes effect now: a column header clicked
    // sorts the list, a text typed into the search box is searched for; else, as the load does
    // when it reads the rows itself, the first row starts selected.
    if (const int orden = std::exchange(ordenPendiente_, 0); orden > 0) ListView1_ColumnClick(orden);
    const auto caja = static_cast<std::size_t>(std::max<int>(0, IndiceBusqueda_));
    if (caja < CmbSearch.size() && !vb::Trim(CmbSearch[caja].Text).isEmpty()) CmbSearch_Change(static_cast<int>(caja));
    if (ListView1.cantidadFilas() > 0 && filaSeleccionada() < 0) seleccionarFila(0);
}

void Lib_FrmCons3::TerminarLectura() {
    if (!leyendo_) return;
    if (primerasPendientes_) LeerPendientes();  // waits for the engine
    if (leyendo_) LeerRegistros(0, 0);
    ListView1.publicar();
    CerrarLectura();
}

void Lib_FrmCons3::CerrarLectura() {
    leyendo_ = false;
    primerasPendientes_ = false;
    ordenPendiente_ = 0;
    if (RsConsulta_) db().CierraRecordset(*RsConsulta_);
    RsConsulta_.reset();
}

namespace {
int maximoDesplazamiento(double anchoPanel) { return anchoPanel > 32700 ? 32700 : vb::CInt((anchoPanel + 480) * 0.6); }
}  // namespace

double Lib_FrmCons3::ColocarCajas() {
    double total = 0;
    const int columnas = ListView1.cantidadColumnas();
    for (int j = 1; j <= columnas; ++j) {
        if (j - 1 < static_cast<int>(CmbSearch.size())) {
            CajaBusqueda& caja = CmbSearch[static_cast<std::size_t>(j - 1)];
            caja.Left = ListView1.izquierdaColumna(j);
            caja.Width = ListView1.columna(j).Width - 50;
        }
        total += ListView1.columna(j).Width;
    }
    return total;
}

void Lib_FrmCons3::SeguirColumnas() {
    const double total = ColocarCajas();
    picFields.Width = std::max(Width - 120, total + 360);
    ListView1.Width = picFields.Width - 20;
    HScroll1.Max = maximoDesplazamiento(picFields.Width);
    if (HScroll1.Value > HScroll1.Max) HScroll1.Value = HScroll1.Max;
    HScroll1_Change();
}

void Lib_FrmCons3::CalcularAncho() {
    const double total = ColocarCajas();
    ListView1.Width = total + 360;
    picFields.Width = vb::CLng(total) + 360;
    HScroll1.Width = total;
    HScroll1.Max = maximoDesplazamiento(picFields.Width);
    const double anterior = Width;
    if (ListView1.Width + 360 < ui::screenSizeTwips().width())
        Width = ListView1.Width + 280;
    else
        Width = ui::screenSizeTwips().width() - 480;
    if (Width != anterior) Form_Resize();
}

void Lib_FrmCons3::Form_Resize() {
    // A size below zero is refused by the control; that statement is skipped.
    const auto tamano = [](double& campo, double valor) {
        if (valor >= 0) campo = valor;
    };
    tamano(picFields.Height, Height - Frame1.Height - 480);
    tamano(ListView1.Height, picFields.Height - Frame1.Height - 600);
    tamano(picFields.Width, Width - 120);
    tamano(ListView1.Width, picFields.Width - 20);
    Frame1.Top = Height - Frame1.Height - 420;
    HScroll1.Top = picFields.Height - HScroll1.Height - 120;
    tamano(HScroll1.Width, Width - 120);
    Frame1.Left = Width / 2 - Frame1.Width / 2;
}

void Lib_FrmCons3::HScroll1_Change() { picFields.Left = -HScroll1.Value; }

void Lib_FrmCons3::Form_Unload() {
    if (!cargada_) return;
    const auto aviso = [](const vb::Error& e) {
        ui::operador().MsgBox(e.description(), ui::vbCritical, u"Aviso al Operador"_s);
        return vb::kNext;
    };
    vb::Steps{
        [&] { GrabarAnchosColumnas(); },
        [&] {
            if (leyendo_) CerrarLectura();
            ListView1.limpiarFilas();
        },
    }
        .run(aviso);
    cargada_ = false;
}

void Lib_FrmCons3::LeerAnchosColumnas() {
    const QString ruta = RutaAnchosColumnas(CarpetaAnchos());
    if (!QFileInfo::exists(ruta)) return;
    if (TablaConsulta_.compare(u"Stk_ma_articulos", Qt::CaseInsensitive) == 0) TablaConsulta_ = u"VT_MA_ARTICULOS"_s;
    try {
        for (const LineaAnchos& linea : LeerArchivoAnchos(ruta)) {
            if (linea.tabla.compare(TablaConsulta_, Qt::CaseInsensitive) != 0) continue;
            QString resto = linea.anchos;
            for (int j = 1; j <= ListView1.cantidadColumnas(); ++j) {
                const int p = vb::InStr(resto, u"|"_s);
                const double ancho = utilidades().ValorNumerico(vb::Left(resto, p - 1)).toDouble();
                ListView1.setAnchoColumna(j, ancho);
                CajaBusqueda& caja = CmbSearch.at(static_cast<std::size_t>(j - 1));
                caja.Left = ListView1.izquierdaColumna(j);
                caja.Width = ancho;
                resto = vb::Mid(resto, p + 1);
            }
        }
    } catch (const vb::Error&) {
        // A short or broken width list ends here; the widths already applied stay.
    } catch (const std::out_of_range&) {}
}

void Lib_FrmCons3::GrabarAnchosColumnas() {
    // Without columns (a search the database refused) there is nothing to save, and saving would
    // erase the table's widths.
    if (!GrabarCfg || ListView1.cantidadColumnas() == 0) return;
    QString anchos;
    for (int j = 1; j <= ListView1.cantidadColumnas(); ++j) anchos += TextoAncho(ListView1.columna(j).Width) + u'|';
    GrabarArchivoAnchos(CarpetaAnchos(), TablaConsulta_, anchos);
}

// ---------------------------------------------------------------- search and keyboard

int32_t Lib_FrmCons3::Busqueda(int32_t& Clave, QString& QueValor) {
    const QStringView buscado = recortar(QueValor);
    const int columna = Clave < 1 ? 0 : Clave;
    const int filas = ListView1.cantidadFilas();
    // A sub-item the rows do not have matches no row.
    if (filas == 0 || columna >= ListView1.cantidadColumnas()) return 0;
    int f = ListView1.buscarPrefijo(0, columna, buscado);
    // Rows not read yet may hold it: the rest are read and walked too.
    if (f < 0 && leyendo_) {
        TerminarLectura();
        f = ListView1.buscarPrefijo(filas, columna, buscado);
    }
    return f + 1;
}

int16_t Lib_FrmCons3::IndiceColumna(QString& Columna) {
    const QStringView buscada = recortar(Columna);
    for (int j = 1; j <= ListView1.cantidadColumnas(); ++j)
        if (recortar(ListView1.columna(j).Text).compare(buscada, Qt::CaseInsensitive) == 0)
            return static_cast<int16_t>(j);
    return 0;
}

void Lib_FrmCons3::CmbSearch_GotFocus(int Index) {
    IndiceBusqueda_ = static_cast<int16_t>(Index);
    if (Index >= 0 && Index < static_cast<int>(CmbSearch.size()))
        CmbSearch[static_cast<std::size_t>(Index)].BackColor = kCian;
}

void Lib_FrmCons3::CmbSearch_LostFocus(int Index) {
    if (Index >= 0 && Index < static_cast<int>(CmbSearch.size()))
        CmbSearch[static_cast<std::size_t>(Index)].BackColor = kBlanco;
}

void Lib_FrmCons3::CmbSearch_Change(int Index) {
    int32_t c = 0;
    int32_t r = 0;
    QString texto;
    vb::Steps{
        [&] { c = utilidades().ValorEntero(QString::number(Index)); },
        [&] { texto = vb::Trim(CmbSearch.at(static_cast<std::size_t>(Index)).Text); },
        [&] { r = Busqueda(c, texto); },
        [&] {
            if (r != 0) seleccionarFila(r - 1);
        },
    }
        .run([](const vb::Error&) { return vb::kNext; });
}

void Lib_FrmCons3::CmbSearch_Click(int Index) { CmbSearch_Change(Index); }

void Lib_FrmCons3::setTextoBusqueda(int Index, const QString& texto) {
    CmbSearch.at(static_cast<std::size_t>(Index)).Text = texto;
    CmbSearch_Change(Index);
}

void Lib_FrmCons3::CmbSearch_KeyDown(int Index, int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    switch (KeyCode) {
    case vbKeyF5:
        KeyCode = 0;
        NuevaBusqueda(Index);
        break;
    case vbKeyDown:
    case vbKeyUp:
    case vbKeyPageDown:
    case vbKeyPageUp: {
        int tecla = KeyCode;
        ListView1_KeyDown(tecla, 0);
        FocoPedido = Foco::Lista;
        KeyCode = 0;
        break;
    }
    default: break;
    }
}

void Lib_FrmCons3::NuevaBusqueda(int Index) {
    QString prefijo, campo, texto, condicion;
    vb::Steps{
        [&] { OrdenSQL_.clear(); },
        [&] {
            if (vb::InStr(SQL, u"order"_s) > 0) OrdenSQL_ = vb::Mid(SQL, vb::InStr(SQL, u"order by"_s));
        },
        [&] {
            if (vb::InStr(SQL, u"order"_s) > 0) SQLActual_ = vb::Left(SQL, vb::InStr(SQL, u"order by"_s) - 1);
        },
        [&] {
            if (vb::InStr(SQLActual_, u"stk_ma_articulos."_s) > 0) prefijo = u"stk_ma_articulos."_s;
            if (vb::InStr(SQLActual_, u"v_ma_articulos."_s) > 0) prefijo = u"v_ma_articulos."_s;
        },
        [&] {
            const CajaBusqueda& caja = CmbSearch.at(static_cast<std::size_t>(Index));
            campo = caja.Tag;
            texto = caja.Text;
        },
        [&] {
            // The typed text stays inside the quoted literal whatever quotes it holds.
            if (CfgUsaConsultaLIKE) {
                condicion = prefijo + campo + u" like '%"_s + DB_Dll::Literal(texto) + u"%' "_s;
            } else {
                texto = utilidades().Reemplazar(texto, u"*"_s, u"%"_s);
                setTextoBusqueda(Index, texto);
                condicion = prefijo + campo + u" like '"_s + DB_Dll::Literal(texto) + u"%' "_s;
            }
        },
        [&] {
            const QString union_ = vb::InStr(SQL, u"where"_s) > 0 ? u" and "_s : u" where "_s;
            SQL = SQLActual_ + union_ + condicion + OrdenSQL_;
        },
        [&] { setTextoBusqueda(Index, QString()); },
        [&] { SQLActual_ = SQL; },
        [&] { Form_Load(); },
    }
        .run([](const vb::Error&) { return vb::kNext; });
}

void Lib_FrmCons3::CmdNueva_Click() {
    vb::Steps{
        [&] { SQL = SQLOriginal_; },
        [&] { Form_Load(); },
        [&] {
            FocoPedido = Foco::Busqueda;
            FocoIndice = 0;
        },
    }
        .run([](const vb::Error&) { return vb::kNext; });
}

void Lib_FrmCons3::ListView1_KeyDown(int& KeyCode, int Shift) {
    if (KeyCode == vbKeySpace && CheckBoxes) return;  // the list toggles the row's check box
    if (KeyCode == vbKeyReturn) {
        CmdAceptar_Click();
        return;
    }
    if (UsaCantidades && KeyCode == vbKeyInsert && (Shift == vbShiftMask || Shift == 0)) {
        CantidadesDeTeclado(KeyCode, Shift);
        return;
    }
    if (UsaCantidades && KeyCode == vbKeyDelete && Shift == 0) {
        CantidadesDeTeclado(KeyCode, Shift);
        return;
    }
    TeclearEnBusqueda(KeyCode);
}

void Lib_FrmCons3::CantidadesDeTeclado(int KeyCode, int Shift) {
    int fila = -1;
    int k = 0;
    QString respuesta;
    const auto trampa = [](const vb::Error& e) { return utilidades().MostrarError(e, u"ListView1_KeyDown"_s); };
    const auto cantidad = [&]() -> QString {
        if (k < 1) vb::raise(380, u"El valor de la propiedad no es válido"_s);
        return ListView1.celda(fila, k);
    };
    const auto poner = [&](const QString& texto) {
        if (k < 1) vb::raise(380, u"El valor de la propiedad no es válido"_s);
        ListView1.setCelda(fila, k, texto);
    };
    QString encabezado = EncabezadoCantidad();
    vb::Steps pasos{
        [&] { fila = FilaElegida(); },
        [&] { k = IndiceColumna(encabezado) - 1; },
    };
    if (KeyCode == vbKeyInsert && Shift == vbShiftMask) {
        pasos.then([&] {
            // An answer that is no number is refused here and asked again, with what was typed.
            QString propuesta = cantidad();
            for (;;) {
                const std::optional<QString> r =
                    ui::operador().InputBox(u"Ingrese la Cantidad del Articulo..."_s, u"Carga de Datos"_s, propuesta);
                respuesta = r.value_or(QString());
                if (vb::Trim(respuesta).isEmpty() || numeroTecleado(respuesta)) break;
                ui::operador().MsgBox(u"«"_s + vb::Trim(respuesta) +
                                          u"» no es una cantidad. Escríbala solo con cifras, por ejemplo 2 o 1"_s +
                                          QLocale().decimalPoint() + u"5."_s,
                                      ui::vbExclamation | ui::vbOKOnly, u"Carga de Datos"_s);
                propuesta = respuesta;
            }
        });
        pasos.then([&] {
            // An empty or cancelled answer shows as zero.
            poner(formatear(numeroTecleado(respuesta).value_or(0.0), 2));
        });
        pasos.then([&] { ListView1.setMarcada(fila, true); });
    } else if (KeyCode == vbKeyInsert) {
        pasos.then([&] { poner(formatear(vb::Val(cantidad()) + 1, 1)); });
        pasos.then([&] { ListView1.setMarcada(fila, true); });
    } else {
        pasos.then([&] { poner(formatear(vb::Val(cantidad()) - 1, 1)); });
        pasos.then([&] {
            if (vb::Val(cantidad()) <= 0) {
                ListView1.setMarcada(fila, false);
                poner(u"0.00"_s);
            }
        });
    }
    pasos.run(trampa);
}

void Lib_FrmCons3::TeclearEnBusqueda(int KeyCode) {
    const auto indice = static_cast<std::size_t>(IndiceBusqueda_);
    if (indice >= CmbSearch.size()) return;
    QString texto = CmbSearch[indice].Text;
    if (KeyCode >= 47 && KeyCode <= 93) {
        texto += QChar(KeyCode);
    } else if (KeyCode >= vbKeyNumpad0 && KeyCode <= vbKeyNumpad9) {
        // The keypad types its digits, as users expect (its codes would otherwise read as letters).
        texto += QChar(u'0' + (KeyCode - vbKeyNumpad0));
    } else if (KeyCode >= vbKeyMultiply && KeyCode <= vbKeyDivide) {
        static constexpr char16_t kSignos[] = u"*+,-./";
        texto += QChar(kSignos[KeyCode - vbKeyMultiply]);
    } else if (KeyCode == vbKeyBack) {
        // Backspace erases the last character of the search text.
        texto.chop(1);
    } else if (KeyCode == vbKeySpace && !CheckBoxes) {
        texto += u' ';
    } else {
        return;  // function keys and the rest type nothing
    }
    setTextoBusqueda(IndiceBusqueda_, texto);
    FocoPedido = Foco::Busqueda;
    FocoIndice = IndiceBusqueda_;
}

void Lib_FrmCons3::ListView1_DblClick() { CmdAceptar_Click(); }

void Lib_FrmCons3::ListView1_ColumnClick(int ColumnHeader) {
    // Sorting needs every row: with none yet, the click waits for the engine's first ones
    // rather than holding the window until the engine answers.
    if (primerasPendientes_) {
        ordenPendiente_ = ColumnHeader;
        return;
    }
    vb::Steps{[&] {
        TerminarLectura();  // every row takes its place
        const bool ascendente = ListView1.SortOrder() == ListaFilas::lvwAscending;
        // One sort for the three settings: on, the clicked column, the flipped order.
        ListView1.sort(ColumnHeader - 1, ascendente ? Qt::DescendingOrder : Qt::AscendingOrder);
    }}.run([](const vb::Error&) { return vb::kNext; });
}

void Lib_FrmCons3::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode != vbKeyF12 || !EsArticulos_) return;
    KeyCode = 0;
    const int fila = filaSeleccionada();
    if (fila < 0) return;  // no row to report
    // The connection may still be reading the list (a driver that runs one statement at a time).
    TerminarLectura();
    QString columnaId = u"idarticulo"_s;
    QString columnaDescripcion = u"Descripcion"_s;
    const int kId = IndiceColumna(columnaId);
    const int kDescripcion = IndiceColumna(columnaDescripcion);
    const QString id = kId > 0 ? ValorColumna(fila, kId) : QString();
    const QString descripcion = kDescripcion > 0 ? ValorColumna(fila, kDescripcion) : QString();
    const QString pregunta = u"Desea informar el articulo "_s + vb::Trim(id) + u" "_s + vb::Trim(descripcion) +
                             u"\r\n"_s + u"como un faltante de stock?"_s;
    if (ui::operador().MsgBox(pregunta, ui::vbYesNo | ui::vbQuestion, u"Atención!"_s) != ui::vbYes) return;
    DB_Dll& d = db();
    // The values go in as literals with their quotes doubled.
    QString sentencia = u"INSERT INTO V_MV_FALTANTES (FechaHora,IdArticulo,Descripcion,Usuario) values('"_s +
                        DB_Dll::Literal(vb::GeneralDate(QDateTime::currentDateTime())) + u"','"_s +
                        DB_Dll::Literal(utilidades().RellenarIzquierda(id, 25)) + u"','"_s +
                        DB_Dll::Literal(vb::Trim(descripcion)) + u"','"_s + DB_Dll::Literal(d.gUsuario) + u"')"_s;
    int32_t afectados = 0;
    d.EjecutaConsultaSQL(sentencia, afectados);
}

// ---------------------------------------------------------------- accepting

QString Lib_FrmCons3::ValorColumna(int fila, int k) const { return ListView1.celda(fila, k - 1); }

int Lib_FrmCons3::filaSeleccionada() const {
    const QModelIndex actual = seleccion_.currentIndex();
    if (!actual.isValid() || !seleccion_.isRowSelected(actual.row())) return -1;
    return actual.row();
}

void Lib_FrmCons3::seleccionarFila(int fila) {
    if (fila < 0 || fila >= ListView1.cantidadFilas()) {
        seleccion_.clear();
        return;
    }
    seleccion_.setCurrentIndex(ListView1.index(fila, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int Lib_FrmCons3::FilaElegida() const {
    const int fila = filaSeleccionada();
    if (fila < 0) sinObjeto();
    return fila;
}

void Lib_FrmCons3::CmdAceptar_Click() {
    const auto trampa = [](const vb::Error& e) { return utilidades().MostrarError(e, u"CmdAceptar_Click"_s); };
    QString v;
    int fila = -1;
    // A name that matches no column gives an empty value, so no value of another column is
    // handed back under its name and Valores keeps one entry per name asked for.
    const auto agregar = [&](QString nombre) {
        const int k = IndiceColumna(nombre);
        v = k >= 1 ? ValorColumna(fila, k) : QString();
    };

    if (CheckBoxes) {
        TerminarLectura();  // rows not read yet may start checked
        vb::Steps pasos{
            [&] {
                if (CampoDevuelto.isEmpty()) CampoDevuelto = ListView1.columna(1).Text;
            },
        };
        for (int f = 0; f < ListView1.cantidadFilas(); ++f) {
            pasos.then([&, f] {
                if (!ListView1.marcada(f)) return;
                fila = f;
                agregar(CampoDevuelto);
                if (!Valores) sinObjeto();
                Valores->Add(vb::Variant(v));
            });
        }
        pasos.then([&] { Hide(); });
        pasos.run(trampa);
        return;
    }

    vb::Steps pasos{
        [&] {
            fila = filaSeleccionada();
            if (fila < 0) {
                Hide();
                throw vb::ExitProcedure{};
            }
        },
        [&] {
            if (!CmpsDevueltos) return;
            for (int i = 1; i <= CmpsDevueltos->Count(); ++i) {
                agregar(CmpsDevueltos->Item(i).toText());
                if (!Valores) sinObjeto();
                Valores->Add(vb::Variant(v));
            }
        },
        [&] {
            if (!vb::Trim(CampoDevuelto).isEmpty()) agregar(CampoDevuelto);
        },
        [&] { ValorDevuelto = vb::Variant(v); },
        [&] { Hide(); },
    };
    pasos.run(trampa);
}

void Lib_FrmCons3::CmdCancelar_Click() {
    vb::Steps{
        [&] { ValorDevuelto = vb::Variant(QString()); },
        [&] { CmpsDevueltos.reset(); },
        [&] { Valores.reset(); },
        [&] { Hide(); },
    }
        .run([](const vb::Error&) { return vb::kNext; });
}
