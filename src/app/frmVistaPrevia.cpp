#include "app/frmVistaPrevia.h"

#include "migracion/eleccion_referencias.h"

using namespace Qt::StringLiterals;

ModeloCambios::ModeloCambios(const PlanMigracion& plan, QObject* parent) : QAbstractTableModel(parent), plan_(plan) {}

int ModeloCambios::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(plan_.cambiadas());
}

int ModeloCambios::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant ModeloCambios::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    const auto fila = static_cast<std::size_t>(index.row());
    return index.column() == 0 ? plan_.anterior(fila) : plan_.nuevo(fila);
}

QVariant ModeloCambios::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return section == 0 ? u"Código anterior"_s : u"Código nuevo"_s;
}

frmVistaPrevia::frmVistaPrevia(ResultadoMigracion resultado, const QStringList& elegidas)
    : resultado_(std::move(resultado)), modelo_(resultado_.plan) {
    for (std::size_t i = 0; i < resultado_.referencias.size(); ++i)
        elegir(i, elegidas.contains(NombreDeReferencia(resultado_.referencias[i]), Qt::CaseInsensitive));
}

std::vector<std::pair<std::size_t, QString>> frmVistaPrevia::elegibles() const {
    std::vector<std::pair<std::size_t, QString>> e;
    for (std::size_t i = 0; i < resultado_.referencias.size(); ++i) {
        const Referencia& r = resultado_.referencias[i];
        if (!r.elegible()) continue;
        e.emplace_back(i, u"Actualizar "_s + (r.tipo == Referencia::Tipo::Configuracion
                                                  ? u"la configuración «"_s + r.clave + u'»'
                                                  : r.lugar() + u" ("_s + r.filasEnTexto() + u')'));
    }
    return e;
}

void frmVistaPrevia::elegir(std::size_t referencia, bool elegida) {
    if (referencia >= resultado_.referencias.size()) return;
    Referencia& r = resultado_.referencias[referencia];
    r.elegida = elegida && r.elegible();
}

QStringList frmVistaPrevia::elegidas() const {
    QStringList n;
    for (const Referencia& r : resultado_.referencias)
        if (r.elegida) n << NombreDeReferencia(r);
    return n;
}

QString frmVistaPrevia::title() const { return u"Vista previa de la modificación"_s; }

QString frmVistaPrevia::resumen() const {
    QString t = u"Cuentas leídas: "_s + QString::number(resultado_.leidas) + u". Se modificarían: "_s +
                QString::number(resultado_.cambiadas) + u'.';
    if (resultado_.antecedente) t += u' ' + YaMigrada(*resultado_.antecedente);
    return t;
}

QString frmVistaPrevia::colisiones() const {
    const auto& c = resultado_.plan.colisiones;
    if (c.empty()) return {};
    return u"No se podrá ejecutar: "_s + CuantasRepetidas(c.size()) +
           u" (código nuevo ← códigos de los que saldría):\n"_s + DescribirColisiones(c).replace(u'\r', u'\n');
}

QString frmVistaPrevia::referencias() const { return DescribirReferencias(resultado_.referencias); }
