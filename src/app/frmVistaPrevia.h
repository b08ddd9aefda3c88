#pragma once
#include "migracion/migracion.h"
#include "ui/operador.h"

#include <QAbstractTableModel>

// The changes of a run as rows (old code, new code), computed on demand from the plan: a
// million accounts cost no widget and no copy of their codes.
class ModeloCambios : public QAbstractTableModel {
public:
    explicit ModeloCambios(const PlanMigracion& plan, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const PlanMigracion& plan_;
};

// The preview "Vista previa...": every change a run would make, its counts and any collisions,
// read-only. The owner sets `resultado` (PrevisualizarMigracion) and shows the form.
class frmVistaPrevia : public ui::Modal {
public:
    // `elegidas`: the places chosen before (eleccion_referencias.h names), checked again when found.
    explicit frmVistaPrevia(ResultadoMigracion resultado, const QStringList& elegidas = {});
    QString title() const override;

    const ResultadoMigracion& resultado() const { return resultado_; }
    // "Cuentas leídas: N. Se modificarían: M." and a word on an earlier run.
    QString resumen() const;
    // The collisions, first 20 and "y N más"; empty when there are none.
    QString colisiones() const;
    // The other places that hold codes that change, one per line; empty when there are none.
    QString referencias() const;
    ModeloCambios& modelo() { return modelo_; }
    // The places that may be chosen to be updated with MA_CUENTAS (not those that follow in
    // cascade): index into resultado().referencias, and the check box's text.
    std::vector<std::pair<std::size_t, QString>> elegibles() const;
    void elegir(std::size_t referencia, bool elegida);
    // The chosen places by name, for the run (OpcionesMigracion::elegidas).
    QStringList elegidas() const;

private:
    ResultadoMigracion resultado_;
    ModeloCambios modelo_;
};
