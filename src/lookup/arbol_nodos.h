#pragma once
#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The tree control of the tree lookup window without its widget: nodes with a unique key and
// a text, check boxes, and the order the nodes were added in. It is also the model the
// window's view shows.
//
// A tree is built aside (Bosque) and shown in one step (publicar), so the view never sees a
// half-built tree, even while an error dialog is open during the build. Keys are found
// through a hash, so building a large tree takes time in proportion to its nodes.
// A node key as the tree compares it: without letter case ("ab" and "AB" are one key).
struct ClaveSinCaso {
    QString texto;
    bool operator==(const ClaveSinCaso& otra) const { return texto.compare(otra.texto, Qt::CaseInsensitive) == 0; }
};
// Plain ASCII keys (nearly all) are hashed without a copy on the heap.
size_t qHash(const ClaveSinCaso& clave, size_t seed = 0) noexcept;

class ArbolNodos : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Nodo {
        QString Key;
        QString Text;
        bool Checked = false;
        bool Expanded = false;
        Nodo* Parent = nullptr;
        std::vector<Nodo*> Children;
        int fila = 0;   // position among its siblings
        int orden = 0;  // 0-based position in the order of adding
    };

    // Where a new node goes, relative to an existing one.
    enum Relacion { tvwLast = 1, tvwNext = 2, tvwChild = 4 };

    // Nodes being built, not shown yet.
    class Bosque {
    public:
        // Adds a node: without a relative, as the last top node; tvwNext right after the
        // relative, among its siblings; tvwChild as the relative's last child. Raises 35602
        // when the key is already used (letter case ignored), 35601 for a relative of another tree.
        Nodo* agregar(Nodo* relativo, Relacion relacion, const QString& clave, const QString& texto);
        int cantidad() const { return static_cast<int>(nodos_.size()); }
        void reservar(int n);

    private:
        friend class ArbolNodos;
        std::vector<std::unique_ptr<Nodo>> nodos_;
        std::vector<Nodo*> raices_;
        QHash<ClaveSinCaso, Nodo*> claves_;
    };

    explicit ArbolNodos(QObject* parent = nullptr);

    // Replaces the shown tree by the one built.
    void publicar(Bosque&& bosque);
    void limpiar();

    int cantidad() const { return static_cast<int>(actual_.nodos_.size()); }
    Nodo* nodo(int orden) const;                 // 0-based, in the order of adding
    Nodo* porClave(const QString& clave) const;  // letter case ignored
    QModelIndex indiceDe(const Nodo* nodo) const;
    Nodo* nodoDe(const QModelIndex& indice) const;

    bool Checkboxes() const { return checkboxes_; }
    void setCheckboxes(bool on);
    void setChecked(Nodo* nodo, bool marcado);
    // Called when the user checks or unchecks a node (not for setChecked).
    std::function<void(Nodo*)> alMarcar;

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<Nodo*>& hijos(const Nodo* padre) const;
    Bosque actual_;
    bool checkboxes_ = false;
};
