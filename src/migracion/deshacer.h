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
    QStringList diferencias;  // accounts changed since the run, one line each
    long restauradas = 0;
};

// Restores the old codes of a confirmed journal on the shared connection, in one transaction
// under the same locks as a run: only when every journalled row still has the journal's new code
// (otherwise nothing is restored and the rows that differ are listed) and no code would end up
// repeated. Restores in the reverse order of the run and then marks the journal undone, so the
// repeat guard no longer counts it. Database failures roll back and are raised as vb::Error.
ResultadoDeshacer DeshacerMigracion(const QString& rutaDiario, const OpcionesDeshacer& opciones = {});
