#pragma once
#include "ado/connection.h"
#include "app/valor_guardado.h"

#include <QStringList>
#include <functional>
#include <span>

enum class Motor { SQLite, SqlServer, Oracle };

// MA_CUENTAS on an open connection, in each engine's own SQL: the table's write lock, the row
// key, every code read with its storage kind, and one code written back by key. Statements go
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

    // Every row's key values and code, in the order the table gives them.
    using Visita = std::function<void(std::span<const vb::Variant> clave, const ValorGuardado& codigo)>;
    long recorrer(const Visita& visita);

    // Writes `nuevo` into the row `clave` while its code is still `anterior`; raises when not
    // exactly one row changed.
    void escribir(std::span<const ValorGuardado> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo);

    // A value as an SQL literal of this engine.
    QString literal(const ValorGuardado& v) const;
    // How a row key reads in messages: "ID=5".
    QString describirClave(std::span<const ValorGuardado> clave);

private:
    bool existe(int32_t esquema, const QList<vb::Variant>& restricciones, const QString& columna,
                const QString& nombre);
    QString columnaClave(const QString& nombre) const;

    ado::ConnectionPtr cnn_;
    Motor motor_ = Motor::SqlServer;
    QString base_;
    QStringList clave_;
    bool claveLeida_ = false;
};
