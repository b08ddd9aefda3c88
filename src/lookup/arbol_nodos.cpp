/*
 * Implements the tree lookup's node model. Bosque::agregar builds nodes aside: nodos_ owns each
 * node in adding order, raices_ or a parent's Children link it into the tree, and claves_ finds it
 * by a case-blind key. publicar swaps a finished forest in under a model reset, so the view only
 * ever sees whole trees. A model index carries the Nodo pointer as its internal pointer and the
 * node's fila as its row, so index, parent and data never search. Check marks live in the nodes;
 * setData reports a user's check through alMarcar, while setChecked does not.
 */
#include "lookup/arbol_nodos.h"

#include "vb/error.h"

#include <QVarLengthArray>

using namespace Qt::StringLiterals;

// Must give equal hashes to keys that operator== finds equal. The unsigned subtraction is below 26
// only for 'A' to 'Z', so 'Z' (90) gives 25 and becomes 122 ('z'). For 'a' (97) it gives 32 and
// the letter stays as it is.
size_t qHash(const ClaveSinCaso& clave, size_t seed) noexcept {
    QVarLengthArray<char16_t, 64> plegada;
    for (const QChar c : clave.texto) {
        const char16_t u = c.unicode();
        // Beyond ASCII the full folding, which also maps some letters into ASCII (U+212A to "k").
        if (u >= 0x80) return qHash(clave.texto.toCaseFolded(), seed);
        plegada.append(static_cast<char16_t>(static_cast<unsigned>(u - u'A') < 26u ? u + 32 : u));
    }
    return qHash(QStringView(plegada.constData(), plegada.size()), seed);
}

ArbolNodos::Nodo* ArbolNodos::Bosque::agregar(Nodo* relativo, Relacion relacion, const QString& clave,
                                              const QString& texto) {
    // Keys compare without letter case, as the library compares codes.
    if (claves_.contains(ClaveSinCaso{clave})) vb::raise(35602, u"La clave no es única en la colección"_s);
    // A node belongs to this forest when its orden names a slot that holds that very pointer. The
    // size test comes first, so a node from another forest never reads past the vector.
    const auto propio = [&](const Nodo* r) {
        const auto i = static_cast<std::size_t>(r->orden);
        return i < nodos_.size() && nodos_[i].get() == r;
    };
    // Both checks come before any change, so a raised error leaves the forest exactly as it was.
    if (relativo && !propio(relativo)) vb::raise(35601, u"No se encontró el elemento"_s);
    auto nuevo = std::make_unique<Nodo>();
    Nodo* n = nuevo.get();
    n->Key = clave;
    n->Text = texto;
    // The size before the push_back, so nodo(orden) finds it again.
    n->orden = static_cast<int>(nodos_.size());

    // With no relative, the node goes last among the top nodes. With tvwLast and a relative, it
    // goes last among the relative's siblings.
    std::vector<Nodo*>* hermanos = &raices_;
    qsizetype posicion = static_cast<qsizetype>(raices_.size());
    if (relativo && relacion == tvwChild) {
        n->Parent = relativo;
        hermanos = &relativo->Children;
        posicion = static_cast<qsizetype>(hermanos->size());
    } else if (relativo) {
        n->Parent = relativo->Parent;
        hermanos = relativo->Parent ? &relativo->Parent->Children : &raices_;
        // Worked example: a relative at fila 2 among five siblings puts the new node at 3, and the
        // old rows 3 and 4 move to 4 and 5.
        posicion = relacion == tvwNext ? relativo->fila + 1 : static_cast<qsizetype>(hermanos->size());
    }
    hermanos->insert(hermanos->begin() + posicion, n);
    // Only the siblings after it move; a node added last (the usual case) moves none.
    for (std::size_t k = static_cast<std::size_t>(posicion); k < hermanos->size(); ++k)
        (*hermanos)[k]->fila = static_cast<int>(k);

    // The key is registered and ownership is taken only after linking succeeds.
    claves_.insert(ClaveSinCaso{clave}, n);
    nodos_.push_back(std::move(nuevo));
    return n;
}

// Presizing avoids regrowing the vector and the hash while a large tree is built; node pointers
// stay valid either way, since each node has its own allocation.
void ArbolNodos::Bosque::reservar(int n) {
    nodos_.reserve(static_cast<std::size_t>(n));
    claves_.reserve(n);
}

ArbolNodos::ArbolNodos(QObject* parent) : QAbstractItemModel(parent) {}

// After the swap, bosque holds the old tree. The view stops using the old pointers at
// endResetModel, and only then are the old nodes freed.
void ArbolNodos::publicar(Bosque&& bosque) {
    beginResetModel();
    std::swap(actual_, bosque);
    endResetModel();
    // The old nodes go after the view has let go of them.
    Bosque().nodos_.swap(bosque.nodos_);
}

void ArbolNodos::limpiar() { publicar(Bosque()); }

// Gives null, not an error, for an orden out of range.
ArbolNodos::Nodo* ArbolNodos::nodo(int orden) const {
    if (orden < 0 || orden >= cantidad()) return nullptr;
    return actual_.nodos_[static_cast<std::size_t>(orden)].get();
}

ArbolNodos::Nodo* ArbolNodos::porClave(const QString& clave) const {
    return actual_.claves_.value(ClaveSinCaso{clave}, nullptr);
}

// A null node gives the invalid index, which the model reads as the root.
QModelIndex ArbolNodos::indiceDe(const Nodo* n) const {
    if (!n) return {};
    return createIndex(n->fila, 0, const_cast<Nodo*>(n));
}

// An index of another model gives null, so no foreign pointer is ever cast.
ArbolNodos::Nodo* ArbolNodos::nodoDe(const QModelIndex& indice) const {
    if (!indice.isValid() || indice.model() != this) return nullptr;
    return static_cast<Nodo*>(indice.internalPointer());
}

// A reset, because flags and the check role change for every node at once.
void ArbolNodos::setCheckboxes(bool on) {
    if (on == checkboxes_) return;
    beginResetModel();
    checkboxes_ = on;
    endResetModel();
}

// Signals nothing when the state does not change, and never calls alMarcar.
void ArbolNodos::setChecked(Nodo* n, bool marcado) {
    if (!n || n->Checked == marcado) return;
    n->Checked = marcado;
    const QModelIndex i = indiceDe(n);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

const std::vector<ArbolNodos::Nodo*>& ArbolNodos::hijos(const Nodo* padre) const {
    return padre ? padre->Children : actual_.raices_;
}

// One column only; a row past the siblings gives an invalid index.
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

// With check boxes off, the check role gives nothing, so the view draws no box.
QVariant ArbolNodos::data(const QModelIndex& i, int role) const {
    const Nodo* n = nodoDe(i);
    if (!n) return {};
    if (role == Qt::DisplayRole) return n->Text;
    if (role == Qt::CheckStateRole && checkboxes_) return n->Checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Only Qt::Checked marks the node; any other value, partial included, unmarks it.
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
