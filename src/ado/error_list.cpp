/*
 * Looks up the error list and raises ItemNotFound for indexes outside 0..Count()-1.
 */
#include "ado/error_list.h"

#include "vb/error.h"

namespace ado {

const Error& Errors::Item(int index) const {
    if (index < 0 || index >= items_.size()) vb::raise(vb::err::ItemNotFound);
    return items_.at(index);
}

}  // namespace ado
