#pragma once
#include "migracion/diario.h"
#include "migracion/identidad_base.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TablaCuentas;

// An earlier run that changed a database's codes, found in a confirmed journal.
struct Antecedente {
    QString diario;   // the journal's path
    QDateTime fecha;  // when it was committed
    QString usuario;  // the database user of that run
    long cambiadas = 0;
};

// A journal of the folder, read as a summary (header and marks).
struct DiarioLeido {
    QString ruta;
    Diario resumen;
};

// The journals of `base` in `carpeta`, in name order. Only this computer's journals are seen;
// journals that cannot be read are passed over. Each is read whole, so a run reads them once.
std::vector<DiarioLeido> DiariosDeLaBase(const QString& carpeta, const IdentidadBase& base);

// The latest committed, not undone run among `diarios` (those of one base).
std::optional<Antecedente> UltimaMigracion(const std::vector<DiarioLeido>& diarios);
// The same, reading the journals of `base` in `carpeta`.
std::optional<Antecedente> UltimaMigracion(const QString& carpeta, const IdentidadBase& base);

// A run killed between its commit and its "confirmado" mark leaves a closed journal whose new
// codes are in the table. Called under a run's locks (no other run is half-way): when the newest
// of `diarios` (the journals of the table's base) is closed, unconfirmed and its rows all hold its
// new codes, it is marked confirmed, on disk and in `diarios`, dated by its last change (its
// closing line, written just before the commit). Returns the journals so marked (none or that one).
QStringList ConfirmarInterrumpidas(std::vector<DiarioLeido>& diarios, TablaCuentas& tabla);

// "Esta base de datos ya fue migrada el FECHA por USUARIO (N cuentas modificadas)."
QString YaMigrada(const Antecedente& a);
// The window's question before a second run.
QString PreguntaRepeticion(const Antecedente& a);
