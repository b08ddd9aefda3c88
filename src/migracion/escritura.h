#pragma once
#include "ado/parameter.h"
#include "ado/text_map.h"
#include "migracion/tabla_cuentas.h"
#include "migracion/valor_guardado.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Codes of MA_CUENTAS written set by set, inside the caller's transaction. Every change goes
// first into a plan table of the connection's own (SQLite: a TEMP table; SQL Server: a #table),
// filled by multi-row INSERTs whose values are all bound parameters, with its step; then one
// UPDATE ... FROM per step writes that step's rows, each only while it still holds its old code.
// Oracle, whose DDL would commit the transaction, keeps the plan in memory and writes each step by
// MERGE statements of bound rows. Steps run in ascending or descending order; the engine may
// write the rows of one step in any order, so callers give rows the same step only when none of
// them can take a code another of them holds.
// A caller that adds its rows already in the order of writing says so (`alAgregar`): SQLite then
// writes them as they come, a few hundred rows of one step at a time, by an UPDATE ... FROM of
// bound VALUES, which costs less than filling the plan table and joining it (or, for a step that
// changes a large share of the table, by a pass over it: preverPasos); the other engines go on as
// above.
class EscrituraPorPasos {
public:
    enum class Orden { Ascendente, Descendente };

    explicit EscrituraPorPasos(TablaCuentas& tabla, std::optional<Orden> alAgregar = std::nullopt);
    // Drops the plan table when escribir did not (a rollback drops it too).
    ~EscrituraPorPasos();
    EscrituraPorPasos(const EscrituraPorPasos&) = delete;
    EscrituraPorPasos& operator=(const EscrituraPorPasos&) = delete;

    // One change: the row's key values (as TablaCuentas::clave names them), the code it must
    // still hold and the code it gets.
    void agregar(std::span<const vb::Variant> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo,
                 int paso);
    void agregar(std::span<const ValorGuardado> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo,
                 int paso);

    // Writes every step in that order (with `alAgregar`, the same order); raises vb::Error, naming
    // how many rows differ, when a statement does not change exactly its rows (with `alAgregar`
    // on SQLite, agregar may raise it already; a row out of that order raises too). `progreso`
    // hears the rows written after each statement.
    void escribir(Orden orden, const std::function<void(long hechas, long total)>& progreso = {});

    // With `alAgregar`, where the writing happens as rows are added: `progreso` hears the rows
    // written of `total` every ten thousand rows or so while agregar writes.
    void informar(std::function<void(long hechas, long total)> progreso, long total);

    // With `alAgregar` on SQLite: `filasPorPaso`, the rows each step will bring, and `filasTabla`,
    // the rows of the table. A step that changes at least an eighth of the table is written by one
    // pass over it (each row's new code looked up by its key in an ado::TextMap) instead of a few
    // hundred rows at a time by key: on such a share a pass costs less than seeking every row.
    // Only rows with a one-column whole-number key and text codes go that way; the rest as before.
    void preverPasos(const std::map<int, long>& filasPorPaso, long filasTabla);

    long filas() const { return filas_; }

private:
    void fila(QList<ado::Parameter>& valores, int paso);
    void vaciar();
    void ejecutar(const QString& sql, const QList<ado::Parameter>& valores, long esperadas);
    QString insercion(qsizetype filas) const;
    // The one body of both agregar: a key read from the table or from a journal.
    template <typename Clave>
    void agregarFila(std::span<const Clave> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo, int paso);
    void antesDeLaFila(int paso);
    template <typename Clave>
    void porClave(const ado::Parameter& nuevo, std::span<const Clave> clave, const ado::Parameter& anterior);
    void vaciarDirecto();
    void escritas(long filas);
    template <typename Clave>
    bool alMapa(std::span<const Clave> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo);
    void escribirMapa();
    QString lote(qsizetype filas) const;

    TablaCuentas& tabla_;
    qsizetype columnas_ = 0;  // parameters of one row
    qsizetype filasPorSentencia_ = 0;
    QList<ado::Parameter> pendientes_;  // rows not yet in the plan table
    QString insercionCompleta_;
    std::map<int, long> pasos_;                       // rows per step
    std::map<int, QList<ado::Parameter>> enMemoria_;  // Oracle: the rows of each step
    long filas_ = 0;
    bool creada_ = false;
    // Rows written as they come: the order, the statement, the step under way and what it changed.
    std::optional<Orden> directo_;
    QString loteCompleto_;
    std::optional<int> pasoDirecto_;
    std::map<int, long> porRecorrido_;    // steps written by a pass over the table, and their rows
    std::shared_ptr<ado::TextMap> mapa_;  // the rows of such a step under way
    std::function<void(long, long)> progreso_;
    long total_ = 0;
    long escritas_ = 0;
    long avisadas_ = 0;
};
