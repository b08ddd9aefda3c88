#pragma once
#include <QByteArray>
#include <QStringView>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ado {

// Texts held for membership tests, compared by exact bytes as SQLite's = compares texts. An
// open-addressing table of 16-byte slots: a text of up to 11 UTF-8 bytes (most account codes)
// lives in its slot, so testing it reads one slot, one cache line of a table too large for the
// processor's caches; a longer one lives in a block of bytes the slot points into. A million
// codes cost 32 MB and two allocations.
class TextSet {
public:
    void reserve(std::size_t texts);
    void add(QStringView text);  // a text already held is kept once
    void add(std::string_view utf8);
    bool contains(std::string_view utf8) const;
    // How many of `texts` are members. Faster than a call of contains for each: the slots of all
    // are fetched from memory at once, where one at a time waits for each in turn.
    std::size_t countMembers(std::span<const std::string_view> texts) const;
    std::size_t size() const { return count_; }

private:
    struct Slot {
        uint32_t hash = 0;
        uint8_t tag = 0;  // 0 empty; 1 + the length of a text held in place; kLong: in long_
        char bytes[11] = {};
    };
    static constexpr uint8_t kLong = 0xFF;
    static constexpr std::size_t kInPlace = sizeof(Slot::bytes);

    bool matches(const Slot& slot, uint32_t hash, std::string_view utf8) const;
    bool insert(const Slot& slot, std::string_view utf8);
    void grow();

    QByteArray long_;  // each longer text as its 64-bit length and its bytes
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace ado
