#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class TablaCuentas;
struct PlanMigracion;

// Another place of the database that holds account codes: after a run it still holds the old
// ones unless it follows MA_CUENTAS by itself (a key with ON UPDATE CASCADE that the engine
// enforces).
struct Referencia {
    enum class Tipo {
        ClaveForanea,   // a foreign key declared against MA_CUENTAS.CODIGO, without cascade
        EnCascada,      // the same, ON UPDATE CASCADE and enforced: its rows follow
        Nombre,         // a text column whose name says it holds an account
        Configuracion,  // a setting of TA_CONFIGURACION (its key in `clave`)
    };
    Tipo tipo = Tipo::Nombre;
    QString tabla;
    QString columna;
    QString clave;  // the setting's key
    // A key declares ON UPDATE CASCADE; without EnCascada the engine does not enforce it (SQLite
    // with its foreign keys off, as a file opened by this program is).
    bool cascadaDeclarada = false;
    // An enforced key without cascade whose rows hold codes that change: the database would
    // refuse the run's UPDATE.
    bool bloquea = false;
    long filas = 0;  // rows whose trimmed value is an old code that changes
    // Chosen to be updated with MA_CUENTAS (eleccion_referencias.h), and then the row key of its
    // table, as escritura_referencias.h journals its rows.
    bool elegida = false;
    QStringList claveFilas;

    QString lugar() const { return tabla + u'.' + columna; }
    // "1 fila", "N filas".
    QString filasEnTexto() const;
    // Whether it may be chosen: a key whose cascade the engine enforces follows by itself.
    bool elegible() const { return tipo != Tipo::EnCascada; }
};

// Whether any place is chosen.
bool HayElegidas(const std::vector<Referencia>& referencias);

// Finds the foreign keys against MA_CUENTAS.CODIGO, the columns named as accounts and the
// settings, and counts in each the rows whose value, trimmed, is an old code of the plan: one
// set-based query per column, against the old codes held as a set in memory (SQLite), in a
// temporary table (SQL Server) or the codes of MA_CUENTAS that change (Oracle, whose DDL would
// commit). Runs on the caller's connection, in its transaction if any; returns only places with
// rows to report.
std::vector<Referencia> BuscarReferencias(TablaCuentas& tabla, const PlanMigracion& plan);

// Refuses, before anything is written, a run that a key in `bloquea` would stop half-way: a
// Spanish vb::Error that names each such column.
void RechazarClavesQueBloquean(const std::vector<Referencia>& referencias);

// A name of the database's catalogue as an SQL identifier: in double quotes, a quote doubled.
QString NombreCitado(const QString& nombre);
// Whether the connection enforces foreign keys (and so their cascades): SQLite only where the
// connection turned them on; the servers always.
bool ClavesForaneasActivas(TablaCuentas& tabla);

// The batch line: "REFERENCIA<TAB>TABLA.COLUMNA<TAB>filas" and, for a key or a setting, a fourth
// field "(clave foránea)", "(en cascada)" or "(configuración CLAVE)".
QString LineaReferencia(const Referencia& r);
// The same with a last field "(se actualiza)" for a chosen place.
QString LineaReferenciaElegida(const Referencia& r);
// The same, for people: one sentence per place and what becomes of it; empty without places.
QString DescribirReferencias(const std::vector<Referencia>& referencias);
