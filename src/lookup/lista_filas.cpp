/*
 * Table model of the list lookup window. Columns are header texts with widths. Cells are kept in
 * ado::Cells in adding order, and each row's check mark and colour sit in parallel vectors. orden_
 * maps a shown row to its stored row, so a sort only permutes integers and never moves cells. Rows
 * added with agregarFila reach the view only once publicar announces them; publicadas_ counts the
 * rows the view knows. The column API (columna, izquierdaColumna, setAnchoColumna) numbers columns
 * from 1, while cell, search and model calls number them from 0.
 */
#include "lookup/lista_filas.h"

#include "ado/recordset.h"
#include "lookup/orden_lista.h"
#include "vb/error.h"
#include "vb/text.h"

#include <QColor>
#include <QFont>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// The list control's own error for a column, row or sub-item that does not exist.
[[noreturn]] void fueraDeLimites() { vb::raise(35600, u"Índice fuera de los límites"_s); }

// Red sits in the low byte: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
QColor colorRgb(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

ListaFilas::ListaFilas(QObject* parent) : QAbstractTableModel(parent) {}

const ListaFilas::Columna& ListaFilas::columna(int j) const {
    if (j < 1 || j > cantidadColumnas()) fueraDeLimites();
    return columnas_[static_cast<std::size_t>(j - 1)];
}

// The sum of the widths to its left: with widths 1440 and 3000, column 3 starts at 4440.
double ListaFilas::izquierdaColumna(int j) const {
    if (j < 1 || j > cantidadColumnas()) fueraDeLimites();
    double izquierda = 0;
    for (int k = 1; k < j; ++k) izquierda += columnas_[static_cast<std::size_t>(k - 1)].Width;
    return izquierda;
}

void ListaFilas::setAnchoColumna(int j, double ancho) {
    if (j < 1 || j > cantidadColumnas()) fueraDeLimites();
    columnas_[static_cast<std::size_t>(j - 1)].Width = ancho;
}

void ListaFilas::limpiarColumnas() {
    beginResetModel();
    columnas_.clear();
    endResetModel();
}

void ListaFilas::agregarColumna(const QString& texto, double ancho) {
    const int n = cantidadColumnas();
    beginInsertColumns({}, n, n);
    columnas_.push_back({texto, ancho});
    endInsertColumns();
}

// A result's row width is fixed when its first row is added. It is the column count, or at least 1
// so a text row still has a cell. Colour -1 means no colour. The new row's stored index is also
// its first shown position.
int ListaFilas::nuevaFila() {
    if (orden_.empty()) {
        ancho_ = std::max(1, cantidadColumnas());
        celdas_.reset(ancho_);
    }
    const int fila = static_cast<int>(orden_.size());
    marcadas_.push_back(0);
    colores_.push_back(-1);
    orden_.push_back(fila);
    return fila;
}

// The text fills the first cell and nulls fill the rest, so every row takes ancho_ cells.
int ListaFilas::agregarFila(const QString& texto) {
    const int fila = nuevaFila();
    celdas_.push_back(vb::Variant(texto));
    for (int c = 1; c < ancho_; ++c) celdas_.appendNull();
    return fila;
}

// When the widths match, the recordset appends its current row directly.
int ListaFilas::agregarFila(ado::Recordset& rs) {
    const int fila = nuevaFila();
    const int campos = rs.FieldCount();
    if (campos == ancho_) {
        rs.appendRow(celdas_);
        return fila;
    }
    // Columns and fields differ only when building the columns failed half-way.
    for (int c = 0; c < ancho_; ++c) {
        // Fields beyond the row width are dropped and missing ones are filled with null.
        if (c < campos)
            celdas_.push_back(rs.Fields(c).Value());
        else
            celdas_.appendNull();
    }
    return fila;
}

// Announces all rows added since the last call as one insertion; with publicadas_ 100 and 250
// rows, that is rows 100 to 249. The list is then sorted again, so the new rows take their places.
void ListaFilas::publicar() {
    const int total = static_cast<int>(orden_.size());
    if (total == publicadas_) return;
    beginInsertRows({}, publicadas_, total - 1);
    publicadas_ = total;
    endInsertRows();
    if (sorted_) ordenar();
}

// With ancho_ back at 0, the next result fixes its own width.
void ListaFilas::limpiarFilas() {
    beginResetModel();
    // Swapped out, so the memory of a large result goes back at once.
    celdas_ = ado::Cells();
    std::vector<char>().swap(marcadas_);
    std::vector<int32_t>().swap(colores_);
    std::vector<int>().swap(orden_);
    publicadas_ = 0;
    ancho_ = 0;
    endResetModel();
}

// Checks the range against every added row, shown or not, and raises 35600 outside it; gives the
// stored row.
std::size_t ListaFilas::guardado(int fila, int c) const {
    if (fila < 0 || fila >= static_cast<int>(orden_.size()) || c < 0 || c >= ancho_) fueraDeLimites();
    return static_cast<std::size_t>(orden_[static_cast<std::size_t>(fila)]);
}

// When the cell holds UTF-8 text, it is read in place. Other values go through their text form.
// Null and Empty give an empty string.
QString ListaFilas::texto(std::size_t guardada, int c) const {
    const char* bytes = nullptr;
    std::size_t n = 0;
    if (celdas_.utf8(guardada, c, &bytes, &n)) {
        // Blanks trimmed as the library trims, before the text is built.
        while (n > 0 && *bytes == ' ') ++bytes, --n;
        while (n > 0 && bytes[n - 1] == ' ') --n;
        return QString::fromUtf8(bytes, static_cast<qsizetype>(n));
    }
    const vb::Variant v = celdas_.at(guardada, c);
    if (v.isNull() || v.isEmpty()) return {};
    return vb::Trim(v.toText());
}

QString ListaFilas::celda(int fila, int c) const { return texto(guardado(fila, c), c); }

namespace {

QStringView recortar(QStringView s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a);
}

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

// Gives the first shown row from desde whose trimmed cell starts with the trimmed text sought,
// ignoring letter case, or -1. An ASCII key is matched byte by byte against UTF-8 cells: for key
// "ab", the cell "  ABC " reads as "abc" and matches. A byte beyond ASCII within the compared part
// sends the row to Qt's comparison. An empty key matches the first row.
int ListaFilas::buscarPrefijo(int desde, int c, QStringView buscado) const {
    const QStringView clave = recortar(buscado);
    bool ascii = true;
    for (QChar ch : clave) ascii = ascii && ch.unicode() < 0x80;
    QByteArray bajas;
    if (ascii)
        for (QChar ch : clave) bajas += minuscula(static_cast<char>(ch.unicode()));
    for (int f = std::max(0, desde); f < publicadas_; ++f) {
        const std::size_t g = guardado(f, c);
        const char* bytes = nullptr;
        std::size_t n = 0;
        if (ascii && celdas_.utf8(g, c, &bytes, &n)) {
            while (n > 0 && *bytes == ' ') ++bytes, --n;
            while (n > 0 && bytes[n - 1] == ' ') --n;
            const auto largo = static_cast<std::size_t>(bajas.size());
            if (n < largo) continue;  // fewer bytes than ASCII letters sought: no match
            bool igual = true;
            bool otro = false;  // a letter beyond ASCII: its case folding is Qt's to decide
            for (std::size_t k = 0; k < largo && igual; ++k) {
                otro = otro || (static_cast<unsigned char>(bytes[k]) & 0x80);
                igual = minuscula(bytes[k]) == bajas[static_cast<qsizetype>(k)];
            }
            if (!otro) {
                if (igual) return f;
                continue;
            }
        }
        if (recortar(texto(g, c)).startsWith(clave, Qt::CaseInsensitive)) return f;
    }
    return -1;
}

// Sets the stored cell. The view is told only for a shown row, and the list is not sorted again.
void ListaFilas::setCelda(int fila, int c, const QString& texto) {
    celdas_.set(guardado(fila, c), c, vb::Variant(texto));
    if (fila < publicadas_) emit dataChanged(index(fila, c), index(fila, c), {Qt::DisplayRole});
}

// guardado is called only for its range check, which raises 35600 for a row that does not exist.
bool ListaFilas::marcada(int fila) const {
    guardado(fila, 0);
    return marcadas_[static_cast<std::size_t>(orden_[static_cast<std::size_t>(fila)])] != 0;
}

void ListaFilas::setMarcada(int fila, bool marcada) {
    guardado(fila, 0);
    marcadas_[static_cast<std::size_t>(orden_[static_cast<std::size_t>(fila)])] = marcada ? 1 : 0;
    if (fila < publicadas_) emit dataChanged(index(fila, 0), index(fila, 0), {Qt::CheckStateRole});
}

int32_t ListaFilas::color(int fila) const {
    guardado(fila, 0);
    return colores_[static_cast<std::size_t>(orden_[static_cast<std::size_t>(fila)])];
}

// The whole row is repainted, since a colour changes the text colour and the font of every column.
void ListaFilas::setColor(int fila, int32_t color) {
    guardado(fila, 0);
    colores_[static_cast<std::size_t>(orden_[static_cast<std::size_t>(fila)])] = color;
    if (fila < publicadas_) emit dataChanged(index(fila, 0), index(fila, columnCount() - 1));
}

// Only column 0 shows the boxes, so only it is repainted.
void ListaFilas::setCheckboxes(bool on) {
    if (on == checkboxes_) return;
    checkboxes_ = on;
    if (publicadas_ > 0) emit dataChanged(index(0, 0), index(publicadas_ - 1, 0));
}

// Each sort setter sorts at once while sorting is on.
void ListaFilas::setSorted(bool on) {
    sorted_ = on;
    if (sorted_) ordenar();
}

void ListaFilas::setSortKey(int columna) {
    sortKey_ = columna;
    if (sorted_) ordenar();
}

void ListaFilas::setSortOrder(int orden) {
    sortOrder_ = orden;
    if (sorted_) ordenar();
}

// Does nothing with fewer than two shown rows or a key column outside the row width. Persistent
// indexes (selection, current row) are remembered by stored row and moved to that row's new
// position.
void ListaFilas::ordenar() {
    if (publicadas_ < 2 || sortKey_ < 0 || sortKey_ >= ancho_) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList antes = persistentIndexList();
    std::vector<int> filasAntes;
    filasAntes.reserve(static_cast<std::size_t>(antes.size()));
    for (const QModelIndex& i : antes) filasAntes.push_back(orden_[static_cast<std::size_t>(i.row())]);

    // Each cell's place is computed once, so a large list sorts by integers; equal cells keep
    // their order.
    const std::vector<int> rango =
        OrdenLista().rangos(orden_.size(), [&](std::size_t g) { return texto(g, sortKey_); });
    // Any order other than lvwDescending sorts ascending.
    const bool descendente = sortOrder_ == lvwDescending;
    std::stable_sort(orden_.begin(), orden_.end(), [&](int a, int b) {
        const int x = rango[static_cast<std::size_t>(a)], y = rango[static_cast<std::size_t>(b)];
        return descendente ? x > y : x < y;
    });

    // The inverse of orden_: for orden_ [2,0,1], posicion[0] is 1, so an index on stored row 0
    // moves to row 1.
    std::vector<int> posicion(orden_.size());
    for (std::size_t p = 0; p < orden_.size(); ++p) posicion[static_cast<std::size_t>(orden_[p])] = static_cast<int>(p);
    QModelIndexList despues;
    despues.reserve(antes.size());
    for (qsizetype k = 0; k < antes.size(); ++k)
        despues.append(
            index(posicion[static_cast<std::size_t>(filasAntes[static_cast<std::size_t>(k)])], antes[k].column()));
    changePersistentIndexList(antes, despues);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ListaFilas::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : publicadas_; }

int ListaFilas::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cantidadColumnas(); }

// Rows not yet published and columns past the row width give nothing. A row with a colour (0 or
// above) is shown in that colour and in bold.
QVariant ListaFilas::data(const QModelIndex& i, int role) const {
    if (!i.isValid() || i.row() >= publicadas_ || i.column() >= ancho_) return {};
    const auto guardada = static_cast<std::size_t>(orden_[static_cast<std::size_t>(i.row())]);
    switch (role) {
    case Qt::DisplayRole: return texto(guardada, i.column());
    case Qt::CheckStateRole:
        if (!checkboxes_ || i.column() != 0) return {};
        return marcadas_[guardada] ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (colores_[guardada] < 0) return {};
        return colorRgb(colores_[guardada]);
    case Qt::FontRole: {
        if (colores_[guardada] < 0) return {};
        QFont negrita;
        negrita.setBold(true);
        return negrita;
    }
    default: return {};
    }
}

bool ListaFilas::setData(const QModelIndex& i, const QVariant& value, int role) {
    if (!i.isValid() || role != Qt::CheckStateRole || !checkboxes_ || i.column() != 0 || i.row() >= publicadas_)
        return false;
    setMarcada(i.row(), value.toInt() == Qt::Checked);
    return true;
}

// Only horizontal display headers, 0-based by section.
QVariant ListaFilas::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= cantidadColumnas())
        return {};
    return columnas_[static_cast<std::size_t>(section)].Text;
}

Qt::ItemFlags ListaFilas::flags(const QModelIndex& i) const {
    if (!i.isValid()) return Qt::NoItemFlags;
    // Never editable: the list refuses editing a row's text in place.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (checkboxes_ && i.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

// A sort from the view also turns sorting on, so later publicar calls keep the order.
void ListaFilas::sort(int column, Qt::SortOrder order) {
    sortKey_ = column;
    sortOrder_ = order == Qt::DescendingOrder ? lvwDescending : lvwAscending;
    sorted_ = true;
    ordenar();
}
