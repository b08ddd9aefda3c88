#pragma once
#include <QString>
#include <QStringList>
#include <functional>

struct OpcionesDeshacer {
    // Called now and then while codes are restored, with the codes restored and the total.
    std::function<void(long hechas, long total)> progreso;
    // Told once when the undo must wait for another run on the same database.
    std::function<void(const QString&)> aviso;
};

struct ResultadoDeshacer {
    enum class Desenlace {
        Restaurado,          // every journalled account has its old code again
        DiarioInutilizable,  // the journal cannot be read, or describes no committed run
        Rechazado,           // nothing restored: see motivo (and diferencias)
    };
    Desenlace desenlace = Desenlace::Restaurado;
    QString motivo;           // Spanish, when not restored
    QStringList diferencias;  // accounts changed since the run, one line each (the first thousand)
    long restauradas = 0;
    long filasReferencias = 0;  // rows of the places the run chose, restored too
    // Restored and committed, but the journal could not be marked undone: why. The database's
    // record already says the run is undone.
    QString sinMarca;
};

// Undoes the run the database's record names (registro.h) from its journal, on the shared
// connection, in one transaction under the same locks as a run. The journal is the program's own
// record, not an instruction: only the journal whose huella the database records is undone, and
// every line is checked before anything is written (the rule gives its new code from its old one;
// the row has the new code now; no code would end up repeated) — any other line refuses the whole
// journal, naming it. The journal is read a piece at a time, never whole. Restores in descending
// length of the old codes, then the rows of the places the run chose (every one must still hold
// the value the run gave it), puts back the record the run found (or removes it) in the same
// transaction, then marks the journal undone. Database failures roll back and are raised as
// vb::Error.
ResultadoDeshacer DeshacerMigracion(const QString& rutaDiario, const OpcionesDeshacer& opciones = {});
