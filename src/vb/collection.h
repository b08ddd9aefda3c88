#pragma once
#include "vb/variant.h"
#include <memory>
#include <vector>

namespace vb {

// The ordered value collection: positions from 1; count, add at the end, remove by position.
class Collection {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    void Add(const Variant& v) { items_.push_back(v); }
    void Remove(int index);                // raises 5 when out of range
    const Variant& Item(int index) const;  // raises 5 when out of range

private:
    std::vector<Variant> items_;
};

// A member that holds a collection or none at all ("Nothing").
using CollectionRef = std::shared_ptr<Collection>;
inline CollectionRef NewCollection() { return std::make_shared<Collection>(); }

}  // namespace vb
