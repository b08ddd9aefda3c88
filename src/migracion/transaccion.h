#pragma once
#include "migracion/tabla_cuentas.h"
#include "vb/error.h"

// A transaction on MA_CUENTAS that holds the table's write lock and rolls back in its
// destructor unless it was confirmed, so no way out leaves it open.
class Transaccion {
public:
    explicit Transaccion(TablaCuentas& tabla) : tabla_(tabla) { tabla_.comenzar(); }
    ~Transaccion() {
        if (terminada_) return;
        try {
            tabla_.deshacer();
        } catch (const vb::Error&) {}
    }
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    void confirmar() {
        tabla_.confirmar();
        terminada_ = true;
    }
    void deshacer() {
        terminada_ = true;
        tabla_.deshacer();
    }

private:
    TablaCuentas& tabla_;
    bool terminada_ = false;
};
