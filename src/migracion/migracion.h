#pragma once
#include "migracion/plan.h"
#include "migracion/referencias.h"
#include "migracion/repeticion.h"

#include <QString>
#include <functional>
#include <optional>

struct OpcionesMigracion {
    bool simular = false;  // do all the work, then roll it back (no journal)
    bool repetir = false;  // run although a confirmed journal of this database exists
    // Asked when a confirmed journal of this database exists and `repetir` is not set; the run
    // goes on only when it answers true.
    std::function<bool(const Antecedente&)> confirmarRepeticion;
    // Asked once the plan is known and before anything is written, when codes would change and
    // the run is not simulated; the run goes on only when it answers true.
    std::function<bool(const PlanMigracion&)> confirmarEscritura;
    // Called now and then while codes are written, with the codes written and the total.
    std::function<void(long hechas, long total)> progreso;
    // Told once when the run must wait for another run on the same database.
    std::function<void(const QString&)> aviso;
    // Told, before anything is written, of the other places that hold codes that change.
    std::function<void(const std::vector<Referencia>&)> referencias;
    // The places to update with MA_CUENTAS, as eleccion_referencias.h names them; none by default.
    QStringList elegidas;
};

enum class Desenlace {
    Hecha,       // the codes were changed (and journalled when any changed)
    Simulada,    // everything was done and rolled back
    Colisiones,  // refused before writing: new codes would repeat
    YaMigrada,   // refused: the database was migrated before and no repetition was allowed
    Cancelada,   // the operator declined before anything was written
};

struct ResultadoMigracion {
    Desenlace desenlace = Desenlace::Hecha;
    long leidas = 0;
    long cambiadas = 0;
    PlanMigracion plan;
    std::vector<Referencia> referencias;     // other places that hold codes that change
    long filasReferencias = 0;               // rows of the chosen places updated
    QString diario;                          // the journal's path, when one was written
    std::optional<Antecedente> antecedente;  // the last run on this database
    // Committed and recorded in the database, but the journal could not be marked confirmed: why.
    QString sinMarca;
};

// Rewrites every account code of MA_CUENTAS of five or more characters without its third and
// fourth characters, in one transaction on the shared connection:
//  1. takes this computer's lock file of the database and its write lock, then checks the repeat
//     guard;
//  2. reads every code and computes every new one; refuses when new codes would repeat; finds the
//     other places that hold codes that change (referencias.h), marks the chosen ones (refusing a
//     name that is not one of them), tells `referencias`, and refuses when an enforced key without
//     cascade that was not chosen would stop the run, or a chosen place whose rows cannot be found
//     again; asks confirmarEscritura;
//  3. writes the journal and forces it to disk; writes the new codes by length of the old codes
//     (escritura.h), shortest first, so no intermediate state repeats a code that the final state
//     does not; then the chosen places (escritura_referencias.h), journalled row by row, with the
//     check of their declared keys deferred until both sides hold the new codes;
//  4. records the run in the database (registro.h) in the same transaction, commits, then marks
//     the journal confirmed (a failure there is reported in sinMarca: the codes did change).
// The repeat guard is the database's record, read under the write lock; a confirmed journal of an
// older version of this program for the same database counts too. On any failure before the
// commit everything is rolled back and the error is raised again, saying that no account was
// changed.
ResultadoMigracion MigrarCuentas(const OpcionesMigracion& opciones = {});

// What a run would do now (changes, collisions, the last confirmed run), without locking or
// writing anything: the window's preview.
ResultadoMigracion PrevisualizarMigracion();
