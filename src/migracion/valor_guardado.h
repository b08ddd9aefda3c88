#pragma once
#include "ado/parameter.h"
#include "vb/variant.h"

#include <QString>
#include <cstdint>
#include <optional>

// A value as the table stores it. A code or a row key keeps its storage kind, so it can be
// compared and written back exactly: a BLOB as the same bytes, a number as a number.
struct ValorGuardado {
    // The letters are the journal's own marks for each kind.
    enum class Tipo : char { Nulo = 'n', Texto = 't', Entero = 'i', Real = 'r', Binario = 'x' };
    Tipo tipo = Tipo::Nulo;
    QString texto;  // the value as text; a BLOB's bytes in upper-case hexadecimal

    // A value read through a recordset: Null, a text or a number.
    static ValorGuardado deVariant(const vb::Variant& v);

    // The code this value holds: its text, a BLOB's bytes read as UTF-8, "" for Null.
    QString codigo() const;
    // Another code stored as this one is: a BLOB as its UTF-8 bytes, a number as a number when the
    // code still reads as one, anything else as text.
    ValorGuardado conCodigo(const QString& codigo) const;
    // The value as a statement's parameter, of its own kind: a BLOB as its bytes, a whole number
    // as a number while it stays exact (else as its text, which the engine reads as the number).
    ado::Parameter parametro() const;

    friend bool operator==(const ValorGuardado&, const ValorGuardado&) = default;
};

// A whole number as the table holds it, when the value is one: an integer, or a double with no
// fraction (keys beyond 32 bits arrive as doubles); for a stored value, one of kind Entero.
std::optional<int64_t> EnteroDe(const vb::Variant& v);
std::optional<int64_t> EnteroDe(const ValorGuardado& v);
