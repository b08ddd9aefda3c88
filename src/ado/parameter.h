#pragma once
#include "ado/types.h"
#include "vb/variant.h"

namespace ado {

// A value for one marker of Connection::Execute and the type it goes as, as the object model's
// Parameter holds them. adEmpty sends the value as its own kind; a binary type (adBinary,
// adVarBinary, adLongVarBinary) sends a text of hexadecimal digits, as recordsets read binary
// values, as those bytes.
struct Parameter {
    vb::Variant Value;
    DataType Type = adEmpty;
};

constexpr bool isBinaryType(DataType t) { return t == adBinary || t == adVarBinary || t == adLongVarBinary; }

}  // namespace ado
