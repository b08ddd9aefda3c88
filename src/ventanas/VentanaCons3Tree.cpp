/*
 * Builds the tree lookup window at a fixed layout in twips over the form's own tree model and
 * selection model. Every button, double click, edit of the search text and key in the search box
 * goes to a form handler through manejar, which calls sincronizar afterwards. sincronizar copies
 * back the search text, the focus asked for and a key to show, clearing each request once it has
 * served it, and hides the window once the form has cleared Visible. expandir reapplies the nodes'
 * Expanded flags each time the model resets.
 */
#include "ventanas/VentanaCons3Tree.h"

#include "app/guardia.h"
#include "ui/twips.h"
#include "ventanas/teclas.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// The design-time layout, in twips; nothing moves at run time.
constexpr double kAncho = 6240;
constexpr double kAlto = 6525;
constexpr double kMargen = 120;
constexpr double kAltoCaja = 315;
// The tree runs from 555 to 6030 − 120 = 5910 twips, so it ends 120 twips above the buttons.
constexpr double kArribaArbol = 555;
constexpr double kArribaBotones = 6030;
constexpr double kAnchoBoton = 1815;
constexpr double kAltoBoton = 375;

// Each axis is converted on its own, since twips map to pixels separately in X and Y.
QRect enPixeles(double izquierda, double arriba, double ancho, double alto) {
    return {ui::twipsToPixelsX(izquierda), ui::twipsToPixelsY(arriba), ui::twipsToPixelsX(ancho),
            ui::twipsToPixelsY(alto)};
}

}  // namespace

VentanaCons3Tree::VentanaCons3Tree(Lib_FrmCons3Tree& form) : VentanaConsulta(form.Visible), form_(form) {
    setObjectName(u"Lib_FrmCons3Tree"_s);
    setWindowTitle(form.title());
    // The size never changes, so the twips layout below needs no resize handling.
    setFixedSize(ui::twipsToPixelsX(kAncho), ui::twipsToPixelsY(kAlto));

    CmbSearch_ = new QComboBox(this);
    CmbSearch_->setObjectName(u"CmbSearch"_s);
    CmbSearch_->setProperty("Index", 0);
    CmbSearch_->setEditable(true);
    // Text typed and confirmed is not added to the box's list of items.
    CmbSearch_->setInsertPolicy(QComboBox::NoInsert);
    CmbSearch_->setToolTip(u"F5 realiza nueva busqueda"_s);
    CmbSearch_->setAccessibleName(u"Buscar"_s);
    CmbSearch_->lineEdit()->setAccessibleName(u"Buscar"_s);
    CmbSearch_->setGeometry(enPixeles(kMargen, kMargen, kAncho - 2 * kMargen, kAltoCaja));
    // Keys pressed in the box reach eventFilter first, so the form can consume them before the
    // combo box does.
    CmbSearch_->installEventFilter(this);

    TreeV_ = new QTreeView(this);
    TreeV_->setObjectName(u"TreeV"_s);
    TreeV_->setAccessibleName(u"Resultados"_s);
    TreeV_->setHeaderHidden(true);
    TreeV_->setRootIsDecorated(true);
    TreeV_->setUniformRowHeights(true);
    TreeV_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeV_->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeV_->setExpandsOnDoubleClick(false);  // a double click accepts
    TreeV_->setModel(&form_.TreeV);
    // The form's selection model replaces the view's, so the form reads and sets the current node
    // itself. Qt does not delete a replaced selection model, so the view's own one is deleted
    // here.
    QItemSelectionModel* propia = TreeV_->selectionModel();
    TreeV_->setSelectionModel(&form_.seleccion());
    delete propia;
    TreeV_->setGeometry(enPixeles(kMargen, kArribaArbol, kAncho - 2 * kMargen, kArribaBotones - kArribaArbol - 120));

    const auto boton = [&](const QString& nombre, const QString& texto, int orden) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(nombre);
        // Three buttons share the width between the margins: paso = (6240 − 240 − 1815) / 2 =
        // 2092.5, which puts their left edges at 120, 2212.5 and 4305. The last one ends at 6120,
        // one margin from the right edge.
        const double paso = (kAncho - 2 * kMargen - kAnchoBoton) / 2;
        b->setGeometry(enPixeles(kMargen + orden * paso, kArribaBotones, kAnchoBoton, kAltoBoton));
        return b;
    };
    CmdNueva_ = boton(u"CmdNueva"_s, u"&Nueva Busqueda"_s, 0);
    CmdCancelar_ = boton(u"CmdCancelar"_s, u"&Cancelar"_s, 1);
    CmdAceptar_ = boton(u"CmdAceptar"_s, u"&Aceptar"_s, 2);
    CmdAceptar_->setDefault(true);
    setTabOrder(CmbSearch_, TreeV_);
    setTabOrder(TreeV_, CmdNueva_);
    setTabOrder(CmdNueva_, CmdCancelar_);
    setTabOrder(CmdCancelar_, CmdAceptar_);

    connect(CmdNueva_, &QPushButton::clicked, this, [this] { manejar([this] { form_.CmdNueva_Click(); }); });
    connect(CmdCancelar_, &QPushButton::clicked, this, [this] { manejar([this] { form_.CmdCancelar_Click(); }); });
    connect(CmdAceptar_, &QPushButton::clicked, this, [this] { manejar([this] { form_.CmdAceptar_Click(); }); });
    connect(TreeV_, &QAbstractItemView::doubleClicked, this, [this] { manejar([this] { form_.TreeV_DblClick(); }); });
    // textEdited fires only on the user's edits, not on setEditText, so the text that sincronizar
    // writes back never reaches the form again.
    connect(CmbSearch_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& texto) { manejar([this, texto] { form_.setTextoBusqueda(0, texto); }); });
    // A reset leaves every node collapsed in the view, so the form's expanded flags are applied
    // again.
    connect(&form_.TreeV, &QAbstractItemModel::modelReset, this, [this] { expandir(); });
    // The node found by typing is shown, its ancestors expanded.
    connect(&form_.seleccion(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& actual) {
        if (actual.isValid()) TreeV_->scrollTo(actual);
    });
}

// The view is destroyed later with the dialog's children. Detaching it here leaves it no longer
// bound to the form's model.
VentanaCons3Tree::~VentanaCons3Tree() { TreeV_->setModel(nullptr); }

void VentanaCons3Tree::expandir() {
    // Walks every node by its position and expands, through its model index, each one the form
    // marks Expanded.
    for (int i = 0; i < form_.TreeV.cantidad(); ++i) {
        const ArbolNodos::Nodo* n = form_.TreeV.nodo(i);
        if (n->Expanded) TreeV_->expand(form_.TreeV.indiceDe(n));
    }
}

void VentanaCons3Tree::cargar() {
    cargarCentrada([this] { form_.Form_Load(); });
    // The focus is set after the load and the centring, so the search box has it when the window
    // first shows.
    CmbSearch_->setFocus();
}

void VentanaCons3Tree::sincronizar() {
    // A call made while a sync is already running returns at once.
    if (sincronizando_) return;
    sincronizando_ = true;
    const CajaBusqueda& k = form_.CmbSearch.front();
    // The box is written only when its text differs, so a sync after the user types leaves the
    // text being edited alone.
    if (CmbSearch_->currentText() != k.Text) CmbSearch_->setEditText(k.Text);
    if (form_.FocoPedido == Lib_FrmCons3Tree::Foco::Arbol) TreeV_->setFocus();
    // The focus request is served once and then cleared, so later syncs don't move the focus
    // again.
    form_.FocoPedido = Lib_FrmCons3Tree::Foco::Ninguno;
    // scrollTo expands the node's ancestors.
    if (const ArbolNodos::Nodo* n = form_.TreeV.porClave(form_.ClavePorMostrar))
        TreeV_->scrollTo(form_.TreeV.indiceDe(n));
    // Cleared so that the next sync does not scroll to the same node again.
    form_.ClavePorMostrar.clear();
    sincronizando_ = false;
    if (!form_.Visible && isVisible()) hide();  // ends the modal run
}

void VentanaCons3Tree::reject() {
    // The dialog is not closed directly. Cancel runs through the form, and the window hides only
    // when the form clears Visible.
    manejar([this] { form_.CmdCancelar_Click(); });
}

bool VentanaCons3Tree::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == CmbSearch_ && evento->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(evento);
        const int codigo = ventanas::codigoTecla(*k);
        // A key that yields code 0 is left to the combo box untouched.
        if (codigo == 0) return false;
        bool consumida = false;
        manejar([&] {
            int c = codigo;
            form_.CmbSearch_KeyDown(0, c, ventanas::estadoShift(k->modifiers()));
            // The handler receives the code by reference. If it sets the code to 0, the key is
            // consumed; otherwise the combo box still gets it.
            consumida = c == 0;
        });
        return consumida;
    }
    // Events of other objects, and the box's other events, take the dialog's default path.
    return QDialog::eventFilter(objeto, evento);
}
