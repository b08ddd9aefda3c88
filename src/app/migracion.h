#pragma once
#include "app/colisiones.h"
#include "app/repeticion.h"
#include "app/valor_guardado.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The changes of one run, computed before anything is written.
struct PlanMigracion {
    long leidas = 0;
    QStringList clave;                      // the row key's columns
    std::vector<vb::Variant> claves;        // clave.size() values per change
    std::vector<ValorGuardado> anteriores;  // the codes that change, in table order
    std::vector<std::uint16_t> largos;      // the old code's length in characters
    std::vector<std::uint32_t> filas;       // the row's place in the table's order
    std::vector<std::uint32_t> orden;       // the order of writing (see MigrarCuentas)
    std::size_t porFila = 0;                // the first of orden, written row by row
    std::vector<Colision> colisiones;

    std::size_t cambiadas() const { return anteriores.size(); }
    std::span<const vb::Variant> claveDe(std::size_t i) const;
    QString anterior(std::size_t i) const;  // the old code, trimmed
    QString nuevo(std::size_t i) const;
    ValorGuardado nuevoGuardado(std::size_t i) const;  // the new code, stored as the old one was
};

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
    QString diario;                          // the journal's path, when one was written
    std::optional<Antecedente> antecedente;  // the last confirmed run on this database
};

// Rewrites every account code of MA_CUENTAS of five or more characters without its third and
// fourth characters, in one transaction on the shared connection:
//  1. takes the database's lock file and its write lock, then checks the repeat guard;
//  2. reads every code and computes every new one; refuses when new codes would repeat; asks
//     confirmarEscritura;
//  3. writes the journal and forces it to disk; updates the rows whose new code no other account
//     holds at once, then the others in ascending length of their old codes, so no intermediate
//     state repeats a code that the final state does not;
//  4. commits, then marks the journal confirmed.
// On any failure everything is rolled back and the error is raised again, saying that no
// account was changed.
ResultadoMigracion MigrarCuentas(const OpcionesMigracion& opciones = {});

// What a run would do now (changes, collisions, the last confirmed run), without locking or
// writing anything: the window's preview.
ResultadoMigracion PrevisualizarMigracion();

// The new code of one account, "" when it stays as it is. Counted and cut by characters, so a
// character outside the Basic Multilingual Plane (two UTF-16 units) is never split.
QString NuevoCodigo(const QString& codigo);
// Characters of a text, a surrogate pair counting once.
qsizetype LargoEnCaracteres(QStringView texto);
// A text without its leading and trailing blanks (the space character only), as a view.
QStringView SinBlancos(QStringView texto);

// The application folder (with its separator) and its journal folder `migraciones/`.
QString CarpetaDeLaAplicacion();
QString CarpetaDiarios();
// Who runs the program: the system login and the computer's name.
QString LoginDelSistema();
QString NombreDelEquipo();
