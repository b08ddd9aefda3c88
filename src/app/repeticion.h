#pragma once
#include "app/identidad_base.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class TablaCuentas;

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

// A run killed between its commit and its "confirmado" mark leaves a closed journal whose new
// codes are in the table. Called under a run's locks (no other run is half-way): when the newest
// journal of `base` in `carpeta` is closed, unconfirmed and its rows all hold its new codes, it is
// marked confirmed, dated by its last change (its closing line, written just before the commit).
// Returns the journals so marked (none or that one).
QStringList ConfirmarInterrumpidas(const QString& carpeta, const IdentidadBase& base, TablaCuentas& tabla);

// "Esta base de datos ya fue migrada el FECHA por USUARIO (N cuentas modificadas)."
QString YaMigrada(const Antecedente& a);
// The window's question before a second run.
QString PreguntaRepeticion(const Antecedente& a);
