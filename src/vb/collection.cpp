/*
 * Checks each 1-based position against Count() and raises error 5 outside 1..Count, so an empty
 * collection rejects every index.
 */
#include "vb/collection.h"
#include "vb/error.h"

namespace vb {

void Collection::Remove(int index) {
    if (index < 1 || index > Count()) raise(err::InvalidProcedureCall);
    items_.erase(items_.begin() + (index - 1));
}

const Variant& Collection::Item(int index) const {
    if (index < 1 || index > Count()) raise(err::InvalidProcedureCall);
    return items_[static_cast<std::size_t>(index - 1)];
}

}  // namespace vb
