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

    // How a row is told apart: the primary key's columns other than CODIGO (the values a row
    // carries in the plan and the journal). Where the key holds CODIGO the identity is that rest
    // plus the code itself (claveConCodigo), unless the engine has a row id of its own: rowid on
    // SQLite (not on a WITHOUT ROWID table), ROWID on Oracle, also for a table without a primary
    // key. The rest may be empty: a WITHOUT ROWID table keyed by the code alone.
    const QStringList& clave();
    bool claveConCodigo();
    // The identity as the journal names it: clave(), then CODIGO when it is part of it.
    QStringList identidad();
    // The columns within which the table's own unique keys keep the codes apart: the columns every
    // unique key that holds CODIGO has besides it ((EMPRESA, CODIGO): EMPRESA, so the same code
    // may stand in two companies). Empty: the codes must differ in the whole table, as they must
    // where no unique key holds CODIGO.
    const QStringList& ambito();

    // Every row's key values and code, in key order; `alEmpezar` hears first how many rows
    // there are, or -1 when the cursor cannot tell before it reaches the end. Returns the rows visited. The rows are read once and let go at the end.
    using Visita = std::function<void(std::span<const vb::Variant> clave, const ValorGuardado& codigo)>;
    long recorrer(const Visita& visita, const std::function<void(long filas)>& alEmpezar = {});
    // While recorrer visits a row: its values of ambito() as messages name them ("EMPRESA=1"),
    // empty without a scope.
    const QString& ambitoDeLaFila() const { return ambitoFila_; }

    // A code as this engine's = compares it, for the checks that a row still holds a code: SQL
    // Server ignores blanks at the end of a text (a CHAR(n) column pads what it keeps).
    ValorGuardado comparable(const ValorGuardado& v) const;

    // A key column as the statements name it: quoted, or the engine's row identifier as it is.
    QString columnaClave(const QString& nombre) const;
    // How a row key reads in messages: "ID=5"; with the code in the identity, "EMPRESA=1, CODIGO=111".
    QString describirClave(std::span<const ValorGuardado> clave, const ValorGuardado* codigo = nullptr);

    const ado::ConnectionPtr& conexion() const { return cnn_; }

private:
    bool existe(int32_t esquema, const QList<vb::Variant>& restricciones, const QString& columna,
                const QString& nombre);

    ado::ConnectionPtr cnn_;
    Motor motor_ = Motor::SqlServer;
    QString base_;
    void leerClave();

    QStringList clave_;
    bool conCodigo_ = false;
    bool claveLeida_ = false;
    QStringList ambito_;
    bool ambitoLeido_ = false;
    QString ambitoFila_;
};
