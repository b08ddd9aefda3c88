#pragma once
#include "migracion/colisiones.h"
#include "migracion/valor_guardado.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

class TablaCuentas;

// The changes of one run, computed before anything is written.
struct PlanMigracion {
    long leidas = 0;
    QStringList clave;                      // the row key's columns (TablaCuentas::clave)
    bool claveConCodigo = false;            // the code read is part of each row's identity
    std::vector<vb::Variant> claves;        // clave.size() values per change
    std::vector<ValorGuardado> anteriores;  // the codes that change, in table order
    std::vector<std::uint16_t> largos;      // the old code's length in characters
    std::vector<std::uint32_t> orden;       // the order of writing: ascending largos
    std::vector<Colision> colisiones;

    std::size_t cambiadas() const { return anteriores.size(); }
    std::span<const vb::Variant> claveDe(std::size_t i) const;
    // The identity's columns as the journal names them (CODIGO last when part of it).
    QStringList identidad() const;
    QString anterior(std::size_t i) const;  // the old code, trimmed
    QString nuevo(std::size_t i) const;
    ValorGuardado nuevoGuardado(std::size_t i) const;  // the new code, stored as the old one was
};

// Reads every code of the table and computes the plan: every change, the order of writing and
// the collisions.
PlanMigracion PlanificarMigracion(TablaCuentas& tabla);
