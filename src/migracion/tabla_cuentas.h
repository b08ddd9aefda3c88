#pragma once
#include "ado/connection.h"
#include "ado/recordset.h"
#include "migracion/valor_guardado.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <vector>

enum class Motor { SQLite, SqlServer, Oracle };

// MA_CUENTAS on an open connection, in each engine's own SQL: the table's write lock, the row
// key, every code read with its storage kind, and codes written back by key. Statements go to
// the connection directly, so every failure is a vb::Error for the caller (no dialog).
class TablaCuentas {
public:
    // Finds out the engine; `oracle` is what the access class says of the connection. `base`
    // names the database in messages.
    TablaCuentas(ado::ConnectionPtr cnn, bool oracle, QString base);

    Motor motor() const { return motor_; }

    // Raises a Spanish error that names what is missing: the table or its column CODIGO.
    void comprobar();
    // A transaction that holds the table's write lock until it ends, so no other run reads
    // the codes meanwhile (SQLite: BEGIN IMMEDIATE; SQL Server: an exclusive table lock;
    // Oracle: LOCK TABLE ... IN EXCLUSIVE MODE).
    void comenzar();
    void confirmar();
    void deshacer();

    // The row key: the primary key's columns (CODIGO left out), or rowid on SQLite and ROWID on
    // Oracle when there is none.
    const QStringList& clave();

    // Every row's key values and code, in key order; `alEmpezar` hears first how many rows
    // there are. Returns the rows visited. The rows stay read (an updatable recordset) for
    // escribirFilas.
    using Visita = std::function<void(std::span<const vb::Variant> clave, const ValorGuardado& codigo)>;
    long recorrer(const Visita& visita, const std::function<void(long filas)>& alEmpezar = {});

    // Writes, in the order recorrer visited the rows, the code `nuevo(fila)` gives for row
    // number `fila` (nullptr: the row stays), each through the recordset's prepared UPDATE that
    // also checks the row still has the code read. Not for codes stored as BLOB (escribir).
    void escribirFilas(const std::function<const ValorGuardado*(long fila)>& nuevo,
                       const std::function<void(long hechas)>& progreso = {});

    // One account's change: its row key, the code it must still have and the code it gets.
    struct Cambio {
        std::vector<ValorGuardado> clave;
        ValorGuardado anterior;
        ValorGuardado nuevo;
    };
    // Writes the changes `cambio(0)` .. `cambio(n - 1)` in that order, a few dozen rows per
    // statement while each row still has its old code; raises when a statement does not change
    // exactly its rows. The engine may write the rows of one statement in any order, so a
    // statement only takes consecutive changes of one `grupo`: callers give rows the same group
    // only when none of them can take a code another still holds.
    void escribir(std::size_t n, const std::function<Cambio(std::size_t)>& cambio,
                  const std::function<qsizetype(std::size_t)>& grupo,
                  const std::function<void(long hechas, long total)>& progreso = {});

    // A value as an SQL literal of this engine.
    QString literal(const ValorGuardado& v) const;
    // How a row key reads in messages: "ID=5".
    QString describirClave(std::span<const ValorGuardado> clave);

private:
    void escribirLote(std::span<const Cambio> lote);
    bool existe(int32_t esquema, const QList<vb::Variant>& restricciones, const QString& columna,
                const QString& nombre);
    QString columnaClave(const QString& nombre) const;

    ado::ConnectionPtr cnn_;
    std::unique_ptr<ado::Recordset> filas_;
    Motor motor_ = Motor::SqlServer;
    QString base_;
    QStringList clave_;
    bool claveLeida_ = false;
};
