/*
 * Builds the Error exception and maps known error numbers to fixed Spanish descriptions. raise
 * throws an Error and falls back to that mapping when the caller passes no description.
 */
#include "vb/error.h"

using namespace Qt::StringLiterals;

namespace vb {

// what_ is initialised from description_ after the argument is moved in. This relies on member
// declaration order (description_ before what_), so what() returns the UTF-8 bytes of the stored
// text.
Error::Error(int32_t number, QString description, QString source)
    : number_(number), description_(std::move(description)), source_(std::move(source)), what_(description_.toUtf8()) {}

QString describe(int32_t number) {
    switch (number) {
    case err::InvalidProcedureCall: return u"Llamada a procedimiento o argumento no válido"_s;
    case err::Overflow: return u"Desbordamiento"_s;
    case err::TypeMismatch: return u"No coinciden los tipos"_s;
    case err::InvalidUseOfNull: return u"Uso no válido de Null"_s;
    case err::ItemNotFound:
        return u"No se encontró el elemento en la colección que corresponde con el nombre o el ordinal pedido."_s;
    case err::ObjectClosed: return u"No se permite esta operación si el objeto está cerrado."_s;
    case err::NoCurrentRecord: return u"BOF o EOF es True, o el registro actual se eliminó."_s;
    case err::AlreadyLoaded: return u"El objeto ya está cargado"_s;
    default: return u"Error definido por la aplicación o por el objeto"_s;
    }
}

void raise(int32_t number, const QString& description) {
    throw Error(number, description.isEmpty() ? describe(number) : description);
}

}  // namespace vb
