#pragma once
#include "app/identidad_base.h"

#include <QDateTime>
#include <QString>
#include <optional>

// An earlier run that changed a database's codes, found in a confirmed journal.
struct Antecedente {
    QString diario;   // the journal's path
    QDateTime fecha;  // when it was committed
    QString usuario;  // the database user of that run
    long cambiadas = 0;
};

// The latest committed, not undone run on `base` among the journals in `carpeta`. Only this
// computer's journals are seen; journals that cannot be read are passed over.
std::optional<Antecedente> UltimaMigracion(const QString& carpeta, const IdentidadBase& base);

// "Esta base de datos ya fue migrada el FECHA por USUARIO (N cuentas modificadas)."
QString YaMigrada(const Antecedente& a);
// The window's question before a second run.
QString PreguntaRepeticion(const Antecedente& a);
