/*
 * Keeps a set of UTF-8 texts in an open-addressing hash table with linear probing. Each slot
 * stores the low 32 bits of the text's hash and either the text itself or an offset into long_.
 * Every add first grows the table past two thirds full, then probes for an equal slot, and fills
 * the first empty one only if none matches. Lookups stop at the first empty slot, so the table
 * must never fill.
 */
#include "ado/text_set.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace ado {

namespace {

uint64_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace

void TextSet::reserve(std::size_t texts) {
    // The smallest power of two at least one and a half times `texts`: 20 texts need 30, so 32
    // slots. Masking with capacity - 1 depends on the power of two.
    std::size_t capacity = 16;
    while (capacity < texts + texts / 2) capacity *= 2;  // at most two thirds full
    if (capacity <= slots_.size()) return;
    // Old slots are placed again by their stored hash, since each slot keeps the hash it was added
    // with.
    const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    const std::size_t mask = capacity - 1;
    for (const Slot& s : old) {
        if (s.tag == 0) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].tag != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void TextSet::add(QStringView text) {
    // A short ASCII text, as most codes are, is its own UTF-8: no conversion to allocate.
    if (text.size() <= qsizetype(kInPlace)) {
        char ascii[kInPlace];
        qsizetype n = 0;
        for (; n < text.size() && text[n].unicode() < 0x80; ++n) ascii[n] = static_cast<char>(text[n].unicode());
        // Only when every character is below 0x80 do the ASCII bytes equal the UTF-8 bytes;
        // otherwise toUtf8 handles the text.
        if (n == text.size()) return add(std::string_view(ascii, static_cast<std::size_t>(n)));
    }
    const QByteArray utf8 = text.toUtf8();
    add(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void TextSet::add(std::string_view view) {
    // With no slots, 3 > 0 forces the first grow, which makes 16 slots.
    if ((count_ + 1) * 3 > slots_.size() * 2) grow();
    Slot slot;
    slot.hash = static_cast<uint32_t>(hashOf(view));
    if (view.size() <= kInPlace) {
        slot.tag = static_cast<uint8_t>(1 + view.size());
        std::memcpy(slot.bytes, view.data(), view.size());
    } else {
        slot.tag = kLong;
        // The offset is where the text would be appended. If an equal text is already held,
        // nothing is appended, and insert then rejects this slot, so no slot keeps that offset.
        const auto offset = static_cast<uint64_t>(long_.size());
        std::memcpy(slot.bytes, &offset, sizeof offset);
        if (!contains(view)) {
            const auto length = static_cast<uint64_t>(view.size());
            long_.append(reinterpret_cast<const char*>(&length), sizeof length);
            long_.append(view.data(), static_cast<qsizetype>(view.size()));
        }
    }
    insert(slot, view);
}

bool TextSet::contains(std::string_view utf8) const {
    if (slots_.empty()) return false;
    const auto hash = static_cast<uint32_t>(hashOf(utf8));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].tag != 0; i = (i + 1) & mask)
        if (matches(slots_[i], hash, utf8)) return true;
    return false;
}

std::size_t TextSet::countMembers(std::span<const std::string_view> texts) const {
    if (slots_.empty()) return 0;
    constexpr std::size_t kAtOnce = 32;
    const std::size_t mask = slots_.size() - 1;
    std::size_t members = 0;
    uint32_t hashes[kAtOnce];
    for (std::size_t from = 0; from < texts.size(); from += kAtOnce) {
        // The last batch may be shorter than 32. A text repeated in `texts` is counted once for
        // each time it appears.
        const std::size_t n = std::min(kAtOnce, texts.size() - from);
        for (std::size_t i = 0; i < n; ++i) {
            hashes[i] = static_cast<uint32_t>(hashOf(texts[from + i]));
            __builtin_prefetch(&slots_[hashes[i] & mask]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t s = hashes[i] & mask; slots_[s].tag != 0; s = (s + 1) & mask) {
                if (matches(slots_[s], hashes[i], texts[from + i])) {
                    ++members;
                    break;
                }
            }
        }
    }
    return members;
}

bool TextSet::matches(const Slot& slot, uint32_t hash, std::string_view utf8) const {
    if (slot.hash != hash) return false;
    // A tag of 1 + length means a short text matches only a view of exactly that length.
    if (slot.tag != kLong) return slot.tag == 1 + utf8.size() && std::memcmp(slot.bytes, utf8.data(), utf8.size()) == 0;
    uint64_t offset = 0, length = 0;
    std::memcpy(&offset, slot.bytes, sizeof offset);
    std::memcpy(&length, long_.constData() + offset, sizeof length);
    return length == utf8.size() && std::memcmp(long_.constData() + offset + sizeof length, utf8.data(), length) == 0;
}

bool TextSet::insert(const Slot& slot, std::string_view utf8) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    for (; slots_[i].tag != 0; i = (i + 1) & mask)
        if (matches(slots_[i], slot.hash, utf8)) return false;
    slots_[i] = slot;
    ++count_;
    return true;
}

// Passing the current slot count makes reserve double it: 16 slots need 24, so 32.
void TextSet::grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

}  // namespace ado
