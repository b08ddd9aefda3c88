#pragma once
#include "migracion/diario.h"
#include "migracion/plan.h"
#include "migracion/referencias.h"
#include "migracion/tabla_cuentas.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The chosen places (eleccion_referencias.h) written in the run's transaction, and put back by
// undo, on SQLite and SQL Server (the choice refuses Oracle). Table and column names come from the
// database's own catalogue and are quoted as identifiers (a SQL Server table as "dbo"."LINEAS");
// every code is a bound parameter (a setting's key, read from TA_CONFIGURACION itself, and the
// catalogue's own names in catalogue queries are written as quoted literals).

// Before anything is written: reads the row key of each chosen place's table (its primary key when
// the column is not part of it; else, on SQLite, rowid, or on a WITHOUT ROWID table and on SQL
// Server the rest of its key, the row being found by that and the column's new value; a setting of
// a table without a primary key, by its key CLAVE). Raises a Spanish vb::Error naming a place whose
// rows cannot be found again (a SQL Server table without a primary key, a setting whose key is in
// more than one row).
void PrepararReferencias(TablaCuentas& tabla, std::vector<Referencia>& referencias);

// A chosen column under a declared key, as the journal's header or the search names it.
using LugarConClave = std::pair<QString, QString>;  // table, column
std::vector<LugarConClave> ClavesElegidas(const std::vector<Referencia>& referencias);

// The check of the declared keys of chosen columns deferred inside the transaction, so the codes
// may change on both sides of them: SQLite defers every key to the commit (where the connection
// enforces them); SQL Server disables each key against MA_CUENTAS.CODIGO of those columns (NOCHECK)
// and `comprobar` enables it again WITH CHECK, which checks every row: a row left without its
// account fails there, the caller rolls back, and the rollback gives the key back as it was.
class ClavesAplazadas {
public:
    ClavesAplazadas(TablaCuentas& tabla, const std::vector<LugarConClave>& lugares);
    void comprobar();

private:
    struct Desactivada {
        QString lugar;  // TABLA.COLUMNA
        QString tabla;  // quoted
        QString clave;  // quoted
    };
    TablaCuentas& tabla_;
    std::vector<Desactivada> desactivadas_;
};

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
    // The chosen places under a declared key, for ClavesAplazadas.
    std::vector<LugarConClave> claves() const;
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
