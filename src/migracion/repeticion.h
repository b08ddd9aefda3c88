#pragma once
#include "migracion/diario.h"
#include "migracion/identidad_base.h"
#include "migracion/registro.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// An earlier run that changed a database's codes.
struct Antecedente {
    QString diario;       // its journal on this computer, empty when it is not here
    QDateTime fecha;      // when it ran (invalid when the record does not say)
    QString usuario;      // the database user of that run
    long cambiadas = -1;  // -1 when not known
    // Known only from a journal of an older version of this program in this folder, which the
    // database does not record.
    bool anterior = false;
};

// A journal of the folder, read as a summary (header, marks, huella).
struct DiarioLeido {
    QString ruta;
    Diario resumen;
};

struct DiariosDeLaCarpeta {
    std::vector<DiarioLeido> diarios;  // in name order
    QStringList ilegibles;             // "No se pudo leer el diario «...»: ...", one each
};

// Every journal of `carpeta`, each read once; those that cannot be read are listed, never passed
// over in silence.
DiariosDeLaCarpeta LeerDiarios(const QString& carpeta);

// The journal whose huella the database's record holds, when it is in the folder.
DiarioLeido* DiarioDelRegistro(std::vector<DiarioLeido>& diarios, const RegistroMigracion& registro);

// Whether the database was migrated, and by which run: what its record says (with the journal's
// details when it is here); without a record, a confirmed, not undone journal of an older
// version of this program for `base` (before the record existed) still counts.
std::optional<Antecedente> UltimaMigracion(const std::optional<RegistroMigracion>& registro,
                                           std::vector<DiarioLeido>& diarios, const IdentidadBase& base);

// A run killed between its commit and its "confirmado" mark: the database records it, so its
// closed journal is marked confirmed, on disk and in `diarios`, dated by its last change (its
// closing line, written just before the commit). Called under a run's locks. Returns the journal
// so marked, or nothing.
std::optional<QString> ConfirmarInterrumpida(std::vector<DiarioLeido>& diarios,
                                             const std::optional<RegistroMigracion>& registro);

// UltimaMigracion of the shared connection's database now, read without locks (the preview, the
// window's question before an undo). Raises vb::Error.
std::optional<Antecedente> MigracionRegistrada();

// "Esta base de datos ya fue migrada el FECHA por USUARIO (N cuentas modificadas)."
QString YaMigrada(const Antecedente& a);
// The window's question before a second run.
QString PreguntaRepeticion(const Antecedente& a);
