#include "ado/text_map.h"

#include <algorithm>
#include <limits>

namespace ado {

namespace {

// A short ASCII text, as most codes are, is its own UTF-8: no conversion to allocate.
void appendUtf8(QByteArray& out, QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            out.append(text.toUtf8());
            return;
        }
    }
    const qsizetype at = out.size();
    out.resize(at + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) out[at + i] = static_cast<char>(text[i].unicode());
}

}  // namespace

void TextMap::reserve(std::size_t rows) { rows_.reserve(rows); }

bool TextMap::add(int64_t key, QStringView from, QStringView to) {
    const qsizetype at = bytes_.size();
    appendUtf8(bytes_, from);
    const qsizetype middle = bytes_.size();
    appendUtf8(bytes_, to);
    const qsizetype fromBytes = middle - at;
    const qsizetype toBytes = bytes_.size() - middle;
    constexpr qsizetype kMaxText = std::numeric_limits<uint16_t>::max();
    if (fromBytes > kMaxText || toBytes > kMaxText || bytes_.size() > std::numeric_limits<uint32_t>::max()) {
        bytes_.truncate(at);
        return false;
    }
    // Keys come mostly in order (a table read in key order): only a map that did not is sorted.
    if (!rows_.empty() && rows_.back().key >= key) ordered_ = false;
    sealed_ = false;
    rows_.push_back({key, static_cast<uint32_t>(at), static_cast<uint16_t>(fromBytes), static_cast<uint16_t>(toBytes)});
    return true;
}

bool TextMap::seal() {
    if (!ordered_) {
        std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
        if (std::adjacent_find(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.key == b.key; }) !=
            rows_.end())
            return false;
        ordered_ = true;
    }
    sealed_ = true;
    return true;
}

TextMap::Texts TextMap::textsAt(std::size_t i) const {
    const Row& r = rows_[i];
    const char* p = bytes_.constData() + r.offset;
    return {std::string_view(p, r.fromBytes), std::string_view(p + r.fromBytes, r.toBytes)};
}

std::optional<TextMap::Texts> TextMap::find(int64_t key, std::size_t& hint) const {
    if (rows_.empty()) return std::nullopt;
    // A pass in key order asks for the row found last or the one after it.
    std::size_t i = hint;
    if (i >= rows_.size() || rows_[i].key != key) {
        if (i + 1 < rows_.size() && rows_[i + 1].key == key) {
            ++i;
        } else {
            const auto it =
                std::lower_bound(rows_.begin(), rows_.end(), key, [](const Row& r, int64_t k) { return r.key < k; });
            if (it == rows_.end() || it->key != key) return std::nullopt;
            i = static_cast<std::size_t>(it - rows_.begin());
        }
    }
    hint = i;
    return textsAt(i);
}

}  // namespace ado
