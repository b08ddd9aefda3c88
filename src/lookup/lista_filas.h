#pragma once
#include "ado/cells.h"
#include "lookup/control.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace ado {
class Recordset;
}

// The list control of the list lookup window without its widget: the column headers, the rows
// (first column the item's text, the rest its sub-items), check boxes, the bold colour of a
// row, the list's own sorting and the control's geometry. It is also the model the window's
// view shows, so a result of many rows is never copied into widget items.
//
// The rows are kept as the recordset read them, in a compact store (one word a cell, texts as
// UTF-8 in an arena): a cell becomes the text the list shows (its value as text, blanks trimmed,
// Null as empty) only when it is shown, searched or sorted.
//
// Rows are addressed by their position in list order (0-based here; the window's logic counts
// from 1). Rows added by agregarFila are kept aside until publicar() shows them in one step.
class ListaFilas : public QAbstractTableModel, public Control {
    Q_OBJECT
public:
    struct Columna {
        QString Text;
        double Width = 0;  // twips
    };

    explicit ListaFilas(QObject* parent = nullptr);

    // ---- Column headers (1-based, as the list numbers them)
    int cantidadColumnas() const { return static_cast<int>(columnas_.size()); }
    const Columna& columna(int j) const;  // raises 35600 out of range
    double izquierdaColumna(int j) const;
    void setAnchoColumna(int j, double ancho);
    void limpiarColumnas();
    void agregarColumna(const QString& texto, double ancho);

    // ---- Rows
    int cantidadFilas() const { return publicadas_; }
    // Adds a row with its text and empty sub-items; returns its position.
    int agregarFila(const QString& texto);
    // Adds a row with the values of the recordset's current row, one a column.
    int agregarFila(ado::Recordset& rs);
    // Shows the rows added since the last call (sorted, when the list sorts itself).
    void publicar();
    void limpiarFilas();

    // Cell c of a row: 0 the item's text, c >= 1 sub-item c. Raises 35600 out of range.
    QString celda(int fila, int c) const;
    void setCelda(int fila, int c, const QString& texto);
    // The first row from `desde` on whose cell c, trimmed, starts with `buscado` (letter case
    // ignored); -1 when none. Plain ASCII texts are compared in place, without building them.
    int buscarPrefijo(int desde, int c, QStringView buscado) const;
    bool marcada(int fila) const;
    void setMarcada(int fila, bool marcada);
    // The row's text colour as an RGB number with red in the low byte; -1 when not coloured.
    // A coloured row is shown bold.
    int32_t color(int fila) const;
    void setColor(int fila, int32_t color);

    // ---- Check boxes and sorting
    bool Checkboxes() const { return checkboxes_; }
    void setCheckboxes(bool on);
    bool Sorted() const { return sorted_; }
    void setSorted(bool on);
    int SortKey() const { return sortKey_; }  // 0-based column
    void setSortKey(int columna);
    enum { lvwAscending = 0, lvwDescending = 1 };
    int SortOrder() const { return sortOrder_; }
    void setSortOrder(int orden);

    // ---- QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::size_t guardado(int fila, int c) const;  // the row in the order added, checked
    QString texto(std::size_t guardada, int c) const;
    int nuevaFila();
    void ordenar();

    std::vector<Columna> columnas_;
    int ancho_ = 0;               // cells per row, fixed by the first row after a clear
    ado::Cells celdas_;           // row after row, in the order added
    std::vector<char> marcadas_;  // per row, in the order added
    std::vector<int32_t> colores_;
    std::vector<int> orden_;  // list position -> row in the order added
    int publicadas_ = 0;
    bool checkboxes_ = false;
    bool sorted_ = false;
    int sortKey_ = 0;
    int sortOrder_ = lvwAscending;
};
