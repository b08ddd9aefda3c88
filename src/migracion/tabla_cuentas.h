#pragma once
#include "ado/connection.h"
#include "migracion/valor_guardado.h"

#include <QStringList>
#include <functional>
#include <span>
#include <vector>

enum class Motor { SQLite, SqlServer, Oracle };

// MA_CUENTAS on an open connection, in each engine's own SQL: the table's write lock, the row
// key and every code read with its storage kind (escritura.h writes codes back). Statements go
// to the connection directly, so every failure is a vb::Error for the caller (no dialog).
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
    // there are, or -1 when the cursor cannot tell before it reaches the end. Returns the rows visited. The rows are read once and let go at the end.
    using Visita = std::function<void(std::span<const vb::Variant> clave, const ValorGuardado& codigo)>;
    long recorrer(const Visita& visita, const std::function<void(long filas)>& alEmpezar = {});

    // A key column as the statements name it: quoted, or the engine's row identifier as it is.
    QString columnaClave(const QString& nombre) const;
    // How a row key reads in messages: "ID=5".
    QString describirClave(std::span<const ValorGuardado> clave);

    const ado::ConnectionPtr& conexion() const { return cnn_; }

private:
    bool existe(int32_t esquema, const QList<vb::Variant>& restricciones, const QString& columna,
                const QString& nombre);

    ado::ConnectionPtr cnn_;
    Motor motor_ = Motor::SqlServer;
    QString base_;
    QStringList clave_;
    bool claveLeida_ = false;
};
