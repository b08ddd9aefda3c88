#include "lookup/arbol_nodos.h"

#include "vb/error.h"

using namespace Qt::StringLiterals;

ArbolNodos::Nodo* ArbolNodos::Bosque::agregar(Nodo* relativo, Relacion relacion, const QString& clave,
                                              const QString& texto) {
    // Keys compare without letter case, as the library compares codes: "ab" and "AB" are one key.
    const QString buscada = clave.toCaseFolded();
    if (claves_.contains(buscada)) vb::raise(35602, u"La clave no es única en la colección"_s);
    if (relativo && claves_.value(relativo->Key.toCaseFolded()) != relativo)
        vb::raise(35601, u"No se encontró el elemento"_s);
    auto nuevo = std::make_unique<Nodo>();
    Nodo* n = nuevo.get();
    n->Key = clave;
    n->Text = texto;
    n->orden = static_cast<int>(nodos_.size());

    std::vector<Nodo*>* hermanos = &raices_;
    qsizetype posicion = static_cast<qsizetype>(raices_.size());
    if (relativo && relacion == tvwChild) {
        n->Parent = relativo;
        hermanos = &relativo->Children;
        posicion = static_cast<qsizetype>(hermanos->size());
    } else if (relativo) {
        n->Parent = relativo->Parent;
        hermanos = relativo->Parent ? &relativo->Parent->Children : &raices_;
        posicion = relacion == tvwNext ? relativo->fila + 1 : static_cast<qsizetype>(hermanos->size());
    }
    hermanos->insert(hermanos->begin() + posicion, n);
    // Only the siblings after it move; a node added last (the usual case) moves none.
    for (std::size_t k = static_cast<std::size_t>(posicion); k < hermanos->size(); ++k)
        (*hermanos)[k]->fila = static_cast<int>(k);

    claves_.insert(buscada, n);
    nodos_.push_back(std::move(nuevo));
    return n;
}

void ArbolNodos::Bosque::reservar(int n) {
    nodos_.reserve(static_cast<std::size_t>(n));
    claves_.reserve(n);
}

ArbolNodos::ArbolNodos(QObject* parent) : QAbstractItemModel(parent) {}

void ArbolNodos::publicar(Bosque&& bosque) {
    beginResetModel();
    std::swap(actual_, bosque);
    endResetModel();
    // The old nodes go after the view has let go of them.
    Bosque().nodos_.swap(bosque.nodos_);
}

void ArbolNodos::limpiar() { publicar(Bosque()); }

ArbolNodos::Nodo* ArbolNodos::nodo(int orden) const {
    if (orden < 0 || orden >= cantidad()) return nullptr;
    return actual_.nodos_[static_cast<std::size_t>(orden)].get();
}

ArbolNodos::Nodo* ArbolNodos::porClave(const QString& clave) const {
    return actual_.claves_.value(clave.toCaseFolded(), nullptr);
}

QModelIndex ArbolNodos::indiceDe(const Nodo* n) const {
    if (!n) return {};
    return createIndex(n->fila, 0, const_cast<Nodo*>(n));
}

ArbolNodos::Nodo* ArbolNodos::nodoDe(const QModelIndex& indice) const {
    if (!indice.isValid() || indice.model() != this) return nullptr;
    return static_cast<Nodo*>(indice.internalPointer());
}

void ArbolNodos::setCheckboxes(bool on) {
    if (on == checkboxes_) return;
    beginResetModel();
    checkboxes_ = on;
    endResetModel();
}

void ArbolNodos::setChecked(Nodo* n, bool marcado) {
    if (!n || n->Checked == marcado) return;
    n->Checked = marcado;
    const QModelIndex i = indiceDe(n);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

const std::vector<ArbolNodos::Nodo*>& ArbolNodos::hijos(const Nodo* padre) const {
    return padre ? padre->Children : actual_.raices_;
}

QModelIndex ArbolNodos::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const auto& h = hijos(nodoDe(parent));
    if (row >= static_cast<int>(h.size())) return {};
    return createIndex(row, 0, h[static_cast<std::size_t>(row)]);
}

QModelIndex ArbolNodos::parent(const QModelIndex& child) const {
    const Nodo* n = nodoDe(child);
    return n ? indiceDe(n->Parent) : QModelIndex();
}

int ArbolNodos::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(hijos(nodoDe(parent)).size());
}

int ArbolNodos::columnCount(const QModelIndex&) const { return 1; }

QVariant ArbolNodos::data(const QModelIndex& i, int role) const {
    const Nodo* n = nodoDe(i);
    if (!n) return {};
    if (role == Qt::DisplayRole) return n->Text;
    if (role == Qt::CheckStateRole && checkboxes_) return n->Checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ArbolNodos::setData(const QModelIndex& i, const QVariant& value, int role) {
    Nodo* n = nodoDe(i);
    if (!n || role != Qt::CheckStateRole || !checkboxes_) return false;
    setChecked(n, value.toInt() == Qt::Checked);
    if (alMarcar) alMarcar(n);
    return true;
}

Qt::ItemFlags ArbolNodos::flags(const QModelIndex& i) const {
    if (!i.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (checkboxes_) f |= Qt::ItemIsUserCheckable;
    return f;
}
