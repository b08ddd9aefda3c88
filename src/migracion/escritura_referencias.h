#pragma once
#include "migracion/diario.h"
#include "migracion/plan.h"
#include "migracion/referencias.h"
#include "migracion/tabla_cuentas.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The chosen places (eleccion_referencias.h) written in the run's transaction, and put back by
// undo. SQLite only (the choice refuses the other engines). Table and column names come from the
// database's own catalogue and are quoted as identifiers; every code is a bound parameter (a
// setting's key, read from TA_CONFIGURACION itself, is written as a quoted literal).

// Before the journal's header: reads the row key of each chosen place's table (its primary key
// when the column is not part of it; else rowid, or on a WITHOUT ROWID table the rest of its key,
// the row being found by that and the column's new value) and, where the connection enforces
// foreign keys, defers their check to the commit, so the codes may change in MA_CUENTAS and in the
// chosen columns within the transaction.
void PrepararReferencias(TablaCuentas& tabla, std::vector<Referencia>& referencias);

// The places as the journal's header names them.
std::vector<ReferenciaDiario> ReferenciasDelDiario(const std::vector<Referencia>& referencias);

// Every row of a chosen place whose value, trimmed, is an old code of the plan: journalled (its key,
// value and new code, in the order of `referencias`), then one UPDATE ... FROM a table of the
// plan's codes per place. Returns the rows updated. Without a journal (a simulation) nothing is
// journalled.
long ActualizarReferencias(TablaCuentas& tabla, const PlanMigracion& plan, const std::vector<Referencia>& referencias,
                           EscritorDiario* diario);

// Undo of the chosen places of a journal: every row line checked against the rule and gathered in
// a temporary table per place; then every row must hold the line's new value, or nothing is
// written; then one UPDATE ... FROM per place puts the old values back.
class RestauracionReferencias {
public:
    RestauracionReferencias(TablaCuentas& tabla, const std::vector<ReferenciaDiario>& referencias);
    ~RestauracionReferencias();
    RestauracionReferencias(const RestauracionReferencias&) = delete;
    RestauracionReferencias& operator=(const RestauracionReferencias&) = delete;

    // One journal line; a reason when it breaks the rule.
    std::optional<QString> agregar(long linea, FilaDiario&& fila);
    // The lines whose row no longer holds the journal's new value (the first thousand), each as
    // "TABLA.COLUMNA, línea N: ..."; empty when all do. Sets the total in `distintas`.
    QStringList comprobar(long& distintas);
    // Puts the old values back; raises vb::Error when a place does not change exactly its rows.
    long escribir();
    long filas() const { return filas_; }

private:
    struct Lugar;
    void vaciar(Lugar& l);
    TablaCuentas& tabla_;
    std::vector<std::unique_ptr<Lugar>> lugares_;  // by the journal's index; null when not chosen
    long filas_ = 0;
};
