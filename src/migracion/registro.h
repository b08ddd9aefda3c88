#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

class TablaCuentas;

// The database's own record of its migration: one row of TA_CONFIGURACION, CLAVE
// "MigracionPlanDeCuentas", written in the same transaction as the codes (plain DML, so it is
// atomic on every engine). VALOR is the huella of the run's journal (diario.h); VALORAUX says
// when, who and how many: "2026-03-01T10:20:30;login;usuario;1234". The record travels with the
// data: a copied, moved or renamed database says it was migrated, a backup from before says it
// was not, whatever application folder is used. The configuration loader reads only its own
// keys and never this one.
struct RegistroMigracion {
    QString valor;  // the row as it is
    QString valorAux;
    // What VALORAUX says, when it reads (an edited row still says the database was migrated).
    QDateTime fecha;
    QString login;
    QString usuario;
    long cambiadas = -1;

    static RegistroMigracion de(QString valor, QString valorAux);
    static RegistroMigracion nuevo(const QString& huella, const QDateTime& fecha, const QString& login,
                                   const QString& usuario, long cambiadas);
};

inline constexpr char16_t kClaveRegistro[] = u"MigracionPlanDeCuentas";

// The record in the database, read on the transaction of `tabla` (under its write lock).
// Raises vb::Error when TA_CONFIGURACION cannot be read.
std::optional<RegistroMigracion> LeerRegistro(TablaCuentas& tabla);
// Writes `registro` over `previo` (the row read by LeerRegistro), or adds the row.
void EscribirRegistro(TablaCuentas& tabla, const RegistroMigracion& registro, bool habiaPrevio);
// Puts back the row an undone run found (VALOR, VALORAUX), or removes it when there was none.
void RestaurarRegistro(TablaCuentas& tabla, const std::optional<std::pair<QString, QString>>& previo);

// Before anything is written: raises a Spanish vb::Error when VALOR or VALORAUX, on an engine that
// enforces lengths, is narrower than `registro` (a record as the run would write it).
void ComprobarAnchoRegistro(TablaCuentas& tabla, const RegistroMigracion& registro);
// Reads the record again (every row of its key) and raises a Spanish vb::Error, naming `cuando`,
// unless it holds `esperado` as written (blanks at the end aside, as a CHAR column pads them);
// nullopt: no row may hold the key. A trigger of TA_CONFIGURACION that changes or removes the row
// would otherwise leave a run without its record, which could never be undone.
void ComprobarRegistro(TablaCuentas& tabla, const std::optional<std::pair<QString, QString>>& esperado,
                       const QString& cuando);
