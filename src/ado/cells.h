#pragma once
#include "vb/variant.h"

#include <QString>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ado {

// The values of a result held compactly: per column one 8-byte word and one kind byte per row
// (the number, date or money inline; for text, where its UTF-8 bytes lie in an arena of blocks
// that never move). A cell becomes a vb::Variant only when it is read, so a million rows cost
// a few allocations instead of one or two per cell.
//
// Each cell keeps its own kind, not one per column: an SQLite column may hold an integer in one
// row and a text in the next, and an Update may write a value of another kind.
class Cells {
public:
    explicit Cells(int columns = 0) { reset(columns); }
    ~Cells() = default;
    Cells(Cells&&) noexcept = default;
    Cells& operator=(Cells&&) noexcept = default;
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;

    // Empty, with that many columns; keeps the memory when the count does not change, so a
    // block of rows can be read again and again into the same store.
    void reset(int columns);
    void clear() { reset(columnCount()); }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    std::size_t size() const { return size_; }  // cells appended so far
    bool empty() const { return size_ == 0; }
    std::size_t rowCount() const { return columns_.empty() ? 0 : size_ / columns_.size(); }

    // Row-major appends: each value goes to the next cell of the last row.
    void push_back(const vb::Variant& v);
    void appendNull() { append(kNull, 0); }
    void appendInteger(int32_t v) { append(kInteger, static_cast<uint64_t>(static_cast<int64_t>(v))); }
    void appendDouble(double v);
    void appendText(const char* utf8, std::size_t bytes) { append(kText, storeText(utf8, bytes)); }

    // A row of another store with the same columns appended as it is, without building values.
    void appendRowOf(const Cells& from, std::size_t row);

    vb::Variant at(std::size_t row, int column) const;
    vb::Variant operator[](std::size_t cell) const {
        return at(cell / columns_.size(), static_cast<int>(cell % columns_.size()));
    }
    // Rewrites one cell in place; a text goes to the end of the arena.
    void set(std::size_t row, int column, const vb::Variant& v);

    // For readers that only show text (the list window): the cell's type without building it,
    // and a text cell's UTF-8 bytes.
    vb::Variant::Type type(std::size_t row, int column) const;
    bool utf8(std::size_t row, int column, const char** data, std::size_t* bytes) const;

private:
    enum : uint8_t {
        kEmpty = static_cast<uint8_t>(vb::Variant::Type::Empty),
        kNull = static_cast<uint8_t>(vb::Variant::Type::Null),
        kText = static_cast<uint8_t>(vb::Variant::Type::Text),
        kInteger = static_cast<uint8_t>(vb::Variant::Type::Integer),
        kDouble = static_cast<uint8_t>(vb::Variant::Type::Double),
        kCurrency = static_cast<uint8_t>(vb::Variant::Type::Currency),
        kDate = static_cast<uint8_t>(vb::Variant::Type::Date),
        kBoolean = static_cast<uint8_t>(vb::Variant::Type::Boolean),
        kBoxed = 8,  // kept whole in boxed_: a date with a time zone of its own, a text UTF-8 cannot hold
    };
    // Memory from malloc.
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<unsigned char[], Free>;
    static Block allocate(std::size_t bytes);

    // An array that grows in chunks that never move: 4096 elements, then doubling up to 2^18,
    // then 2^18 at a time. Nothing read is ever copied, and a small result stays small.
    template <typename T>
    class Chunked {
    public:
        T& operator[](std::size_t i) {
            const auto [k, at] = locate(i);
            return reinterpret_cast<T*>(chunks_[k].get())[at];
        }
        const T& operator[](std::size_t i) const { return const_cast<Chunked&>(*this)[i]; }
        // Element i, the one after the last, is set; its chunk is made when needed.
        void put(std::size_t i, T v) {
            const auto [k, at] = locate(i);
            if (k == chunks_.size()) chunks_.push_back(allocate(rows(k) * sizeof(T)));
            reinterpret_cast<T*>(chunks_[k].get())[at] = v;
        }
        void clear() { chunks_.clear(); }

    private:
        static constexpr int kSmall = 12;  // 4096
        static constexpr int kLarge = 18;
        static std::pair<std::size_t, std::size_t> locate(std::size_t i) {
            if (i < (std::size_t{1} << kSmall)) return {0, i};
            if (i < (std::size_t{1} << kLarge)) {
                const int w = std::bit_width(i);
                return {static_cast<std::size_t>(w - kSmall), i - (std::size_t{1} << (w - 1))};
            }
            return {static_cast<std::size_t>(kLarge - kSmall) + (i >> kLarge), i & ((std::size_t{1} << kLarge) - 1)};
        }
        static std::size_t rows(std::size_t k) {
            if (k == 0) return std::size_t{1} << kSmall;
            if (k <= static_cast<std::size_t>(kLarge - kSmall)) return std::size_t{1} << (kSmall - 1 + k);
            return std::size_t{1} << kLarge;
        }
        std::vector<Block> chunks_;
    };

    // A column: one word per row, and the kind of each row only once two rows differ.
    struct Column {
        Chunked<uint64_t> words;
        Chunked<uint8_t> kinds;
        uint8_t uniform = 0xFF;  // the kind of every row while not mixed; 0xFF before the first
        bool mixed = false;
    };
    static uint8_t kindAt(const Column& c, std::size_t row) { return c.mixed ? c.kinds[row] : c.uniform; }
    void setKind(Column& c, std::size_t row, uint8_t kind, bool appending);

    void append(uint8_t kind, uint64_t word) {
        Column& c = columns_[next_];
        c.words.put(row_, word);
        if (c.mixed)
            c.kinds.put(row_, kind);
        else if (kind != c.uniform)
            setKind(c, row_, kind, true);
        ++size_;
        if (++next_ == columns_.size()) {
            next_ = 0;
            ++row_;
        }
    }
    // Where a value goes: its kind byte and slot (boxing what has no compact form).
    std::pair<uint8_t, uint64_t> encode(const vb::Variant& v);
    uint64_t storeText(const char* utf8, std::size_t bytes);
    const unsigned char* textAt(uint64_t slot, std::size_t* bytes) const;

    std::vector<Column> columns_;
    std::size_t next_ = 0;  // the column the next append goes to
    std::size_t row_ = 0;   // the row it goes to
    std::size_t size_ = 0;
    // The text arena: blocks that never move, so growing never copies what was read.
    std::vector<Block> blocks_;
    std::size_t current_ = 0;    // the block short texts go to
    std::size_t blockUsed_ = 0;  // bytes used of it
    std::size_t blockSize_ = 0;  // its size
    std::vector<vb::Variant> boxed_;
};

}  // namespace ado
