#include "ventanas/VentanaCons3.h"

#include "app/fin_programa.h"
#include "app/guardia.h"
#include "lookup/key_codes.h"
#include "ui/twips.h"
#include "ventanas/teclas.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace keys;

namespace {

QColor colorRgb(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The buttons inside Frame1, in twips: three of 1800 x 375 in a row.
constexpr double kAnchoBoton = 1800;
constexpr double kAltoBoton = 375;

// Keys the list's own handling acts on; the rest (moving, Tab, Escape) stay with the view and
// the dialog.
bool teclaDeLaLista(int codigo, bool casillas) {
    if (codigo == vbKeySpace) return !casillas;  // with check boxes the view toggles the row
    return codigo == vbKeyReturn || codigo == vbKeyBack || codigo == vbKeyInsert || codigo == vbKeyDelete ||
           (codigo >= 47 && codigo <= 93) || (codigo >= vbKeyNumpad0 && codigo <= vbKeyDivide);
}

}  // namespace

VentanaCons3::VentanaCons3(Lib_FrmCons3& form) : VentanaConsulta(form.Visible), form_(form) {
    setObjectName(u"Lib_FrmCons3"_s);
    setWindowTitle(form.title());
    setSizeGripEnabled(true);

    picFields_ = new QWidget(this);
    picFields_->setObjectName(u"picFields"_s);
    lblFieldName_ = new QLabel(picFields_);
    lblFieldName_->setObjectName(u"lblFieldName"_s);
    lblFieldName_->setFont(QFont(u"Tahoma"_s));
    lblFieldName_->hide();

    ListView1_ = new QTreeView(picFields_);
    ListView1_->setObjectName(u"ListView1"_s);
    ListView1_->setAccessibleName(u"Resultados"_s);
    ListView1_->setRootIsDecorated(false);
    ListView1_->setUniformRowHeights(true);  // a long result scrolls without measuring every row
    ListView1_->setAllColumnsShowFocus(true);
    ListView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1_->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // HScroll1 is the window's one horizontal scroll bar: the list never shows its own.
    ListView1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel holds every column, so the list's own vertical bar may stand past the window's
    // right edge; this one stands at the edge instead, tied to the list's.
    ListView1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VScroll_ = new QScrollBar(Qt::Vertical, this);
    VScroll_->setObjectName(u"VScroll"_s);
    VScroll_->setAccessibleName(u"Desplazamiento vertical"_s);
    QScrollBar* suya = ListView1_->verticalScrollBar();
    connect(suya, &QScrollBar::rangeChanged, this, [this, suya](int minimo, int maximo) {
        VScroll_->setRange(minimo, maximo);
        VScroll_->setPageStep(suya->pageStep());
        VScroll_->setSingleStep(suya->singleStep());
        VScroll_->setVisible(maximo > minimo);
    });
    connect(suya, &QScrollBar::valueChanged, VScroll_, &QScrollBar::setValue);
    connect(VScroll_, &QScrollBar::valueChanged, suya, &QScrollBar::setValue);
    VScroll_->hide();
    // Said in the empty list while the engine still works on the statement.
    espera_ = new QLabel(u"Esperando las filas de la base de datos…"_s, ListView1_->viewport());
    espera_->setObjectName(u"Espera"_s);
    espera_->setEnabled(false);
    espera_->move(6, 4);
    espera_->adjustSize();
    espera_->hide();
    ListView1_->setModel(&form_.ListView1);
    QItemSelectionModel* propia = ListView1_->selectionModel();
    ListView1_->setSelectionModel(&form_.seleccion());
    delete propia;
    QHeaderView* encabezado = ListView1_->header();
    encabezado->setSectionsClickable(true);
    encabezado->setSectionResizeMode(QHeaderView::Interactive);
    encabezado->setStretchLastSection(false);
    encabezado->setMinimumSectionSize(1);

    HScroll1_ = new QScrollBar(Qt::Horizontal, this);
    HScroll1_->setObjectName(u"HScroll1"_s);
    HScroll1_->setAccessibleName(u"Desplazamiento horizontal"_s);

    Frame1_ = new QFrame(this);
    Frame1_->setObjectName(u"Frame1"_s);
    Frame1_->setFrameShape(QFrame::StyledPanel);
    const auto boton = [&](const QString& nombre, const QString& texto, int orden) {
        auto* b = new QPushButton(texto, Frame1_);
        b->setObjectName(nombre);
        b->setGeometry(ui::twipsToPixelsX(120 + orden * (kAnchoBoton + 165)), ui::twipsToPixelsY(90),
                       ui::twipsToPixelsX(kAnchoBoton), ui::twipsToPixelsY(kAltoBoton));
        b->installEventFilter(this);
        return b;
    };
    CmdNueva_ = boton(u"CmdNueva"_s, u"&Nueva Busqueda"_s, 0);
    CmdCancelar_ = boton(u"CmdCancelar"_s, u"&Cancelar"_s, 1);
    CmdAceptar_ = boton(u"CmdAceptar"_s, u"&Aceptar"_s, 2);
    CmdAceptar_->setDefault(true);

    ListView1_->installEventFilter(this);
    HScroll1_->installEventFilter(this);

    // The button frame always fits, and the list keeps room for its header and a few rows.
    {
        QComboBox muestra;
        muestra.setEditable(true);
        muestra.setMinimumContentsLength(4);
        anchoMinimoCaja_ = muestra.minimumSizeHint().width();
    }
    setMinimumSize(ui::twipsToPixelsX(form_.Frame1.Width + 240),
                   altoLista(3) + ui::twipsToPixelsY(alrededorDeLaLista() - Lib_FrmCons3::kBordesAlto));

    connect(CmdNueva_, &QPushButton::clicked, this, [this] { manejar([this] { form_.CmdNueva_Click(); }); });
    connect(CmdCancelar_, &QPushButton::clicked, this, [this] { manejar([this] { form_.CmdCancelar_Click(); }); });
    connect(CmdAceptar_, &QPushButton::clicked, this, [this] { manejar([this] { form_.CmdAceptar_Click(); }); });
    connect(ListView1_, &QAbstractItemView::doubleClicked, this,
            [this] { manejar([this] { form_.ListView1_DblClick(); }); });
    connect(encabezado, &QHeaderView::sectionClicked, this,
            [this](int seccion) { manejar([this, seccion] { form_.ListView1_ColumnClick(seccion + 1); }); });
    connect(encabezado, &QHeaderView::sectionResized, this, [this](int seccion, int, int ancho) {
        // The user's widths are what a save writes; the search boxes follow their columns.
        if (sincronizando_ || seccion >= form_.ListView1.cantidadColumnas()) return;
        form_.ListView1.setAnchoColumna(seccion + 1, ui::pixelsToTwipsX(ancho));
        form_.SeguirColumnas();
        sincronizar();
    });
    connect(HScroll1_, &QScrollBar::valueChanged, this, [this](int valor) {
        if (sincronizando_) return;
        form_.HScroll1.Value = valor;
        manejar([this] { form_.HScroll1_Change(); });
    });
    // The row found by a search is scrolled into view.
    connect(&form_.seleccion(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& actual) {
        if (actual.isValid()) ListView1_->scrollTo(actual);
    });

    // The rows left of a large result are read between events, a slice at a time, so the
    // window paints its first rows at once and answers keys while the rest arrive.
    lectura_ = new QTimer(this);
    lectura_->setSingleShot(true);
    lectura_->setInterval(0);
    connect(lectura_, &QTimer::timeout, this, [this] {
        const bool larga = form_.ListView1.cantidadFilas() >= kFilasParaLecturaLarga;
        manejar([this, larga] { form_.LeerMas(larga ? kMilisegundosPorLecturaLarga : kMilisegundosPorLectura); });
    });

    sincronizar();
}

VentanaCons3::~VentanaCons3() {
    // The view lets go of the form's selection before either goes.
    ListView1_->setModel(nullptr);
}

QComboBox* VentanaCons3::caja(int indice) const {
    if (indice < 0 || indice >= static_cast<int>(cajas_.size())) return nullptr;
    return cajas_[static_cast<std::size_t>(indice)];
}

void VentanaCons3::cargar() {
    lectura_->stop();
    form_.LecturaGradual = true;
    cargarCentrada([this] {
        form_.Form_Load();
        // Every header readable: the window is then made as wide as the widened columns need.
        if (anchosMinimos()) form_.CalcularAncho();
        altoSegunPantalla();
    });
    if (!cajas_.empty()) cajas_.front()->setFocus();
}

void VentanaCons3::seguirLeyendo() {
    if (!lectura_ || !form_.LeyendoFilas() || lectura_->isActive()) return;
    // While the engine works nothing is read: a look now and then is enough.
    lectura_->setInterval(form_.EsperandoMotor() ? kMilisegundosEsperandoMotor : 0);
    lectura_->start();
}

int VentanaCons3::altoLista(int filas) const {
    int fila = ListView1_->sizeHintForRow(0);
    if (fila <= 0) fila = ListView1_->fontMetrics().height() + 4;
    const int encabezado = std::max(ListView1_->header()->sizeHint().height(), ListView1_->fontMetrics().height() + 8);
    return encabezado + filas * fila + 2 * ListView1_->frameWidth() + 2;
}

double VentanaCons3::alrededorDeLaLista() const {
    // By the resize rules: the scroll bar's top is picFields' height less the bar and 120, and
    // picFields' height the form's less Frame1 and 480.
    return form_.ListView1.Top + form_.HScroll1.Height + 120 + form_.Frame1.Height + 480;
}

bool VentanaCons3::anchosMinimos() {
    bool cambio = false;
    QHeaderView* encabezado = ListView1_->header();
    for (int j = 1; j <= form_.ListView1.cantidadColumnas(); ++j) {
        // As wide as the header's text, and the search box above it shows a few characters.
        const int minimo = std::max(encabezado->sectionSizeHint(j - 1), anchoMinimoCaja_ + ui::twipsToPixelsX(50) + 1);
        if (ui::twipsToPixelsX(form_.ListView1.columna(j).Width) < minimo) {
            form_.ListView1.setAnchoColumna(j, ui::pixelsToTwipsX(minimo));
            cambio = true;
        }
    }
    return cambio;
}

void VentanaCons3::altoSegunPantalla() {
    // The screen the window opens on: that of the window the operator is working in.
    QScreen* pantalla = QApplication::activeWindow() ? QApplication::activeWindow()->screen() : screen();
    if (!pantalla) return;
    // Tall enough for every row, up to three quarters of the screen, never below the design's.
    // Still waiting for the engine, as tall as a full list: a slow statement is mostly a long one.
    const double tope = ui::pixelsToTwipsY(pantalla->availableGeometry().height()) * 3 / 4;
    const double filas =
        form_.EsperandoMotor() ? tope : ui::pixelsToTwipsY(altoLista(form_.ListView1.rowCount()));
    const double alto = std::max(std::min(filas + alrededorDeLaLista(), tope), 4530 + Lib_FrmCons3::kBordesAlto);
    if (alto == form_.Height) return;
    form_.Height = alto;
    form_.Form_Resize();
}

void VentanaCons3::crearCajas() {
    bool nuevas = false;
    while (cajas_.size() < form_.CmbSearch.size()) {
        const int indice = static_cast<int>(cajas_.size());
        auto* c = new QComboBox(picFields_);
        c->setObjectName(u"CmbSearch"_s);
        c->setProperty("Index", indice);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setToolTip(u"F5 realiza nueva busqueda"_s);
        c->installEventFilter(this);
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, indice](const QString& texto) {
            manejar([this, indice, texto] { form_.setTextoBusqueda(indice, texto); });
        });
        connect(c, &QComboBox::activated, this,
                [this, indice] { manejar([this, indice] { form_.CmbSearch_Click(indice); }); });
        c->show();
        cajas_.push_back(c);
        nuevas = true;
    }
    if (!nuevas) return;
    // Tab order: the boxes by their tab index, then the list and the buttons.
    std::vector<QComboBox*> orden = cajas_;
    std::stable_sort(orden.begin(), orden.end(), [this](QComboBox* a, QComboBox* b) {
        return form_.CmbSearch[a->property("Index").toUInt()].TabIndex <
               form_.CmbSearch[b->property("Index").toUInt()].TabIndex;
    });
    QWidget* anterior = nullptr;
    for (QWidget* w : std::vector<QWidget*>(orden.begin(), orden.end())) {
        if (anterior) setTabOrder(anterior, w);
        anterior = w;
    }
    for (QWidget* w : {static_cast<QWidget*>(ListView1_), static_cast<QWidget*>(CmdNueva_),
                       static_cast<QWidget*>(CmdCancelar_), static_cast<QWidget*>(CmdAceptar_)}) {
        if (anterior) setTabOrder(anterior, w);
        anterior = w;
    }
}

void VentanaCons3::colocar(QWidget* w, const Control& c) {
    w->setGeometry(ui::twipsToPixelsX(c.Left), ui::twipsToPixelsY(c.Top), std::max(0, ui::twipsToPixelsX(c.Width)),
                   std::max(0, ui::twipsToPixelsY(c.Height)));
}

void VentanaCons3::aplicarTamano() {
    if (form_.Width == anchoAplicado_ && form_.Height == altoAplicado_) return;
    anchoAplicado_ = form_.Width;
    altoAplicado_ = form_.Height;
    resize(ui::twipsToPixelsX(form_.Width - Lib_FrmCons3::kBordesAncho),
           ui::twipsToPixelsY(form_.Height - Lib_FrmCons3::kBordesAlto));
    // The window is never smaller than its minimum: the form lays out the size it really got.
    tomarTamano();
}

void VentanaCons3::tomarTamano() {
    const double ancho = ui::pixelsToTwipsX(width()) + Lib_FrmCons3::kBordesAncho;
    const double alto = ui::pixelsToTwipsY(height()) + Lib_FrmCons3::kBordesAlto;
    anchoAplicado_ = ancho;
    altoAplicado_ = alto;
    if (ancho == form_.Width && alto == form_.Height) return;
    form_.Width = ancho;
    form_.Height = alto;
    form_.Form_Resize();
}

void VentanaCons3::sincronizar() {
    if (sincronizando_) return;
    seguirLeyendo();  // a new search reads its rows too
    sincronizando_ = true;
    // The list waits for the engine's first rows.
    const bool esperando = form_.EsperandoMotor();
    espera_->setVisible(esperando);
    if (esperando)
        ListView1_->viewport()->setCursor(Qt::BusyCursor);
    else
        ListView1_->viewport()->unsetCursor();
    if (anchosMinimos()) form_.SeguirColumnas();
    aplicarTamano();
    crearCajas();
    for (std::size_t i = 0; i < cajas_.size(); ++i) {
        QComboBox* c = cajas_[i];
        const CajaBusqueda& k = form_.CmbSearch[i];
        colocar(c, k);
        // Named by its column, for a screen reader.
        const QString nombre =
            u"Buscar en "_s + form_.ListView1.headerData(static_cast<int>(i), Qt::Horizontal).toString();
        if (c->accessibleName() != nombre) {
            c->setAccessibleName(nombre);
            c->lineEdit()->setAccessibleName(nombre);
        }
        if (c->currentText() != k.Text) c->setEditText(k.Text);
        c->setVisible(k.Visible);
        QPalette paleta = c->lineEdit()->palette();
        if (paleta.color(QPalette::Base) != colorRgb(k.BackColor)) {
            paleta.setColor(QPalette::Base, colorRgb(k.BackColor));
            c->lineEdit()->setPalette(paleta);
        }
    }

    QHeaderView* encabezado = ListView1_->header();
    for (int j = 1; j <= form_.ListView1.cantidadColumnas(); ++j) {
        const int ancho = ui::twipsToPixelsX(form_.ListView1.columna(j).Width);
        if (encabezado->sectionSize(j - 1) != ancho) encabezado->resizeSection(j - 1, ancho);
    }
    encabezado->setSortIndicatorShown(form_.ListView1.Sorted());
    if (form_.ListView1.Sorted())
        encabezado->setSortIndicator(form_.ListView1.SortKey(), form_.ListView1.SortOrder() == ListaFilas::lvwDescending
                                                                    ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder);

    // The look around the form's layout: the panel holds every column, HScroll1 shows only when
    // they are wider than the window (and the list then stays where it is), and the list reaches
    // down to HScroll1, or to the bottom of the panel when HScroll1 hides.
    double columnas = 0;
    for (int j = 1; j <= form_.ListView1.cantidadColumnas(); ++j) columnas += form_.ListView1.columna(j).Width;
    const bool desborda = columnas + 360 > form_.Width - Lib_FrmCons3::kBordesAncho;
    if (!desborda && form_.HScroll1.Value != 0) {
        form_.HScroll1.Value = 0;
        form_.HScroll1_Change();
    }
    colocar(picFields_, form_.picFields);
    picFields_->resize(std::max(picFields_->width(), ui::twipsToPixelsX(columnas + 360)), picFields_->height());
    colocar(ListView1_, form_.ListView1);
    const double fondo = desborda ? form_.HScroll1.Top : form_.picFields.Height;
    ListView1_->resize(picFields_->width() - ui::twipsToPixelsX(20),
                       std::max(0, ui::twipsToPixelsY(fondo) - ui::twipsToPixelsY(form_.ListView1.Top)));
    colocar(HScroll1_, form_.HScroll1);
    HScroll1_->setRange(0, form_.HScroll1.Max);
    HScroll1_->setValue(form_.HScroll1.Value);
    HScroll1_->setVisible(desborda);
    colocar(Frame1_, form_.Frame1);
    // The vertical bar along the list's rows, at the right edge of what shows of the list.
    const QRect lista(ListView1_->mapTo(this, QPoint()), ListView1_->size());
    const int arriba = lista.top() + ListView1_->header()->height() + ListView1_->frameWidth();
    const int ancho = VScroll_->sizeHint().width();
    // Flush with the window's edge when the list goes past it, else inside the list's frame.
    const int derecha = lista.right() < width() ? lista.right() - ListView1_->frameWidth() : width() - 1;
    VScroll_->setGeometry(derecha - ancho + 1, arriba, ancho,
                          std::max(0, lista.bottom() - ListView1_->frameWidth() - arriba + 1));
    HScroll1_->raise();
    VScroll_->raise();
    Frame1_->raise();

    switch (form_.FocoPedido) {
    case Lib_FrmCons3::Foco::Lista: ListView1_->setFocus(); break;
    case Lib_FrmCons3::Foco::Busqueda:
        if (QComboBox* c = caja(form_.FocoIndice)) c->setFocus();
        break;
    case Lib_FrmCons3::Foco::Ninguno: break;
    }
    form_.FocoPedido = Lib_FrmCons3::Foco::Ninguno;
    sincronizando_ = false;
    if (!form_.Visible && isVisible()) hide();  // ends the modal run
}

void VentanaCons3::resizeEvent(QResizeEvent* evento) {
    QDialog::resizeEvent(evento);
    tomarTamano();
    if (!sincronizando_) sincronizar();
}

void VentanaCons3::reject() {
    manejar([this] { form_.CmdCancelar_Click(); });
}

bool VentanaCons3::eventFilter(QObject* objeto, QEvent* evento) {
    const auto indiceDe = [this](QObject* o) {
        for (std::size_t i = 0; i < cajas_.size(); ++i)
            if (cajas_[i] == o) return static_cast<int>(i);
        return -1;
    };
    switch (evento->type()) {
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(evento);
        const int codigo = ventanas::codigoTecla(*k);
        const int shift = ventanas::estadoShift(k->modifiers());
        if (codigo == 0) break;
        // The form sees every key before its controls.
        bool consumida = false;
        manejar([&] {
            int c = codigo;
            form_.Form_KeyDown(c, shift);
            consumida = c == 0;
        });
        if (consumida) return true;
        if (objeto == ListView1_) return teclaEnLista(codigo, shift);
        if (const int i = indiceDe(objeto); i >= 0) return teclaEnCaja(i, codigo, shift);
        break;
    }
    case QEvent::FocusIn:
        if (const int i = indiceDe(objeto); i >= 0) manejar([this, i] { form_.CmbSearch_GotFocus(i); });
        break;
    case QEvent::FocusOut:
        if (const int i = indiceDe(objeto); i >= 0) manejar([this, i] { form_.CmbSearch_LostFocus(i); });
        break;
    default: break;
    }
    return QDialog::eventFilter(objeto, evento);
}

bool VentanaCons3::teclaEnCaja(int indice, int codigo, int shift) {
    bool consumida = false;
    manejar([&] {
        int c = codigo;
        form_.CmbSearch_KeyDown(indice, c, shift);
        consumida = c == 0;
    });
    return consumida;
}

bool VentanaCons3::teclaEnLista(int codigo, int shift) {
    if (!teclaDeLaLista(codigo, form_.CheckBoxes)) return false;
    manejar([&] {
        int c = codigo;
        form_.ListView1_KeyDown(c, shift);
    });
    return true;
}
