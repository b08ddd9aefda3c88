#pragma once
#include <QByteArray>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ado {

// Texts to replace, each held under a whole-number row key with the text it replaces: a
// statement's pass over a table asks, row by row, for the new text of a key whose value is still
// the old one. Sixteen bytes a row and the texts' UTF-8 bytes in one block; the keys are looked up
// by binary search, starting from the one found last, so a pass in key order costs one compare a
// row.
class TextMap {
public:
    struct Texts {
        std::string_view from;
        std::string_view to;
    };

    void reserve(std::size_t rows);
    // false: a text too long to hold (64 KiB of UTF-8 or more); nothing is added.
    bool add(int64_t key, QStringView from, QStringView to);
    // Orders the keys for lookups; false when a key was added twice (then the map stays unsealed).
    bool seal();
    bool sealed() const { return sealed_; }
    std::size_t size() const { return rows_.size(); }

    // The texts held under `key`; `hint` is where the last lookup ended (any value will do).
    std::optional<Texts> find(int64_t key, std::size_t& hint) const;  // only once sealed
    // The row at `i` in key order, for a caller that must write the rows some other way.
    int64_t keyAt(std::size_t i) const { return rows_[i].key; }
    Texts textsAt(std::size_t i) const;

private:
    struct Row {
        int64_t key;
        uint32_t offset;  // into bytes_: `from`, then `to`
        uint16_t fromBytes;
        uint16_t toBytes;
    };

    std::vector<Row> rows_;
    QByteArray bytes_;
    bool ordered_ = true;  // every key added after a smaller one
    bool sealed_ = false;
};

}  // namespace ado
