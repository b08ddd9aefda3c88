/*
 * Turns each vb::Variant into a kind byte and one 64-bit word with encode, then appends it
 * row-major through append into the next column's Chunked arrays. A text's word holds where its
 * length-prefixed UTF-8 bytes lie in the block arena, and a boxed value's word is its index in
 * boxed_. A column keeps one uniform kind until a row of another kind arrives, and then setKind
 * fills in per-row kinds. at, type and utf8 read the word back by its kind, so only a read builds
 * a Variant.
 */
#include "ado/cells.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace ado {

namespace {

// Arena blocks start at 4096 bytes and double up to 2 << 20, which is 2 MiB; one day is 86,400,000
// ms.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t{2} << 20;
constexpr int64_t kMsPerDay = 86400000;

// A length in front of each text: 7 bits a byte, low bits first.
std::size_t lengthBytes(std::size_t n) {
    // The byte count of the length prefix: 300 needs two bytes, since 300 >= 0x80 and 300 >> 7 = 2
    // < 0x80.
    std::size_t k = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++k;
    }
    return k;
}

}  // namespace

// A negative count gives zero columns. Every arena block and boxed value is released, so no slot
// handed out earlier stays readable.
void Cells::reset(int columns) {
    columns_.clear();
    columns_.resize(static_cast<std::size_t>(std::max(columns, 0)));
    next_ = 0;
    row_ = 0;
    size_ = 0;
    blocks_.clear();
    current_ = 0;
    blockUsed_ = 0;
    blockSize_ = 0;
    boxed_.clear();
}

// Plain malloc: asking the kernel for huge pages (MADV_HUGEPAGE) made it compact memory while the
// rows were read, which cost more than the page faults it saved (1.5 times the raw loop without,
// 1.7 to 2.5 times with, and 15 MiB more at a million rows).
Cells::Block Cells::allocate(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return Block(static_cast<unsigned char*>(p));
}

// The first kind that differs from the column's one: from now on every row keeps its own.
void Cells::setKind(Column& c, std::size_t row, uint8_t kind, bool appending) {
    // When set rewrites a cell, the rows filled so far in this column are the whole rows plus the
    // current partial row if it has reached the column. With 3 columns, row_ = 5 and next_ = 2,
    // column 1 has 6 rows.
    const std::size_t rows = appending ? row : row_ + (next_ > static_cast<std::size_t>(&c - columns_.data()) ? 1 : 0);
    // The column's first appended value only fixes its uniform kind, with no per-row bytes.
    if (c.uniform == 0xFF && rows == 0 && appending) {
        c.uniform = kind;
        return;
    }
    // Every earlier row gets the old uniform kind written out, so kindAt reads the same once mixed
    // is set.
    for (std::size_t r = 0; r < rows; ++r) c.kinds.put(r, c.uniform);
    c.mixed = true;
    if (appending)
        c.kinds.put(row, kind);
    else
        c.kinds[row] = kind;
}

void Cells::appendDouble(double v) { append(kDouble, std::bit_cast<uint64_t>(v)); }

uint64_t Cells::storeText(const char* utf8, std::size_t bytes) {
    const std::size_t need = lengthBytes(bytes) + bytes;
    std::size_t block = 0;
    std::size_t offset = 0;
    // Over 512 KiB (a quarter of the largest block), the text takes a block of exactly its size at
    // offset 0.
    if (need > kLargestBlock / 4) {
        // A long text gets a block of its own; the current block stays current.
        blocks_.push_back(allocate(need));
        block = blocks_.size() - 1;
    } else {
        // A new block is at least as large as the text; the unused tail of the block it replaces
        // stays unused.
        if (blocks_.empty() || current_ >= blocks_.size() || blockUsed_ + need > blockSize_) {
            // Blocks grow to a megabyte: small results stay small, large ones take few blocks.
            blockSize_ = std::max(need, blockSize_ == 0 ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock));
            blocks_.push_back(allocate(blockSize_));
            current_ = blocks_.size() - 1;
            blockUsed_ = 0;
        }
        block = current_;
        offset = blockUsed_;
        blockUsed_ += need;
    }
    unsigned char* at = blocks_[block].get() + offset;
    std::size_t n = bytes;
    while (n >= 0x80) {
        *at++ = static_cast<unsigned char>(n | 0x80);
        n >>= 7;
    }
    *at++ = static_cast<unsigned char>(n);
    if (bytes) std::memcpy(at, utf8, bytes);
    // The block index goes in the high 32 bits and the offset in the low 32; textAt splits the
    // word the same way.
    return (static_cast<uint64_t>(block) << 32) | offset;
}

const unsigned char* Cells::textAt(uint64_t slot, std::size_t* bytes) const {
    // Reads the 7-bit groups back, low first, until a byte without the 0x80 bit; the bytes follow
    // at the returned pointer.
    const unsigned char* p = blocks_[static_cast<std::size_t>(slot >> 32)].get() + (slot & 0xFFFFFFFFu);
    std::size_t n = 0;
    int shift = 0;
    while (*p & 0x80) {
        n |= static_cast<std::size_t>(*p++ & 0x7F) << shift;
        shift += 7;
    }
    n |= static_cast<std::size_t>(*p++) << shift;
    *bytes = n;
    return p;
}

std::pair<uint8_t, uint64_t> Cells::encode(const vb::Variant& v) {
    switch (v.type()) {
    case vb::Variant::Type::Empty: return {kEmpty, 0};
    case vb::Variant::Type::Null: return {kNull, 0};
    // Stored sign-extended through int64, and at truncates it back to int32.
    case vb::Variant::Type::Integer: return {kInteger, static_cast<uint64_t>(static_cast<int64_t>(v.toInt()))};
    case vb::Variant::Type::Double: return {kDouble, std::bit_cast<uint64_t>(v.toDouble())};
    case vb::Variant::Type::Currency: return {kCurrency, static_cast<uint64_t>(v.toCurrency().scaled)};
    case vb::Variant::Type::Boolean: return {kBoolean, v.toBool() ? 1u : 0u};
    case vb::Variant::Type::Text: {
        const QString& s = *v.text();
        // A lone surrogate has no UTF-8 form: such a text is kept as it is.
        if (!QStringView(s).isValidUtf16()) break;
        const QByteArray bytes = s.toUtf8();
        return {kText, storeText(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
    }
    case vb::Variant::Type::Date: {
        const QDateTime d = v.toDate();
        // Local date and time of day, when they give the same instant back.
        if (!d.isValid() || d.timeSpec() != Qt::LocalTime || QDateTime(d.date(), d.time()) != d) break;
        // Milliseconds since Julian day 0: noon on day J is J * 86400000 + 43200000.
        const int64_t ms = d.date().toJulianDay() * kMsPerDay + d.time().msecsSinceStartOfDay();
        return {kDate, static_cast<uint64_t>(ms)};
    }
    }
    // Whatever has no compact form is kept whole, and its index in boxed_ becomes the slot.
    boxed_.push_back(v);
    return {kBoxed, boxed_.size() - 1};
}

void Cells::push_back(const vb::Variant& v) {
    const auto [kind, slot] = encode(v);
    append(kind, slot);
}

void Cells::set(std::size_t row, int column, const vb::Variant& v) {
    const auto [kind, slot] = encode(v);
    Column& c = columns_[static_cast<std::size_t>(column)];
    // Only the word is replaced: an old text's bytes or old boxed value stay in the arena or in
    // boxed_.
    c.words[row] = slot;
    if (c.mixed)
        c.kinds[row] = kind;
    else if (kind != c.uniform)
        setKind(c, row, kind, false);
}

vb::Variant::Type Cells::type(std::size_t row, int column) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    const uint8_t kind = kindAt(c, row);
    if (kind == kBoxed) return boxed_[static_cast<std::size_t>(c.words[row])].type();
    return static_cast<vb::Variant::Type>(kind);
}

bool Cells::utf8(std::size_t row, int column, const char** data, std::size_t* bytes) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    if (kindAt(c, row) != kText) return false;
    *data = reinterpret_cast<const char*>(textAt(c.words[row], bytes));
    return true;
}

// The source must have the same column count, since each of its columns is appended in turn.
void Cells::appendRowOf(const Cells& from, std::size_t row) {
    for (const Column& c : from.columns_) {
        const uint64_t slot = c.words[row];
        switch (const uint8_t kind = kindAt(c, row)) {
        case kText: {
            std::size_t n = 0;
            const unsigned char* p = from.textAt(slot, &n);
            // Text bytes are copied into this store's arena, because the slot points into the
            // source's blocks.
            appendText(reinterpret_cast<const char*>(p), n);
            break;
        }
        // Boxed values are encoded again, so they may land in boxed_ here too.
        case kBoxed: push_back(from.boxed_[static_cast<std::size_t>(slot)]); break;
        // Other kinds hold their value in the word itself, so it is copied unchanged.
        default: append(kind, slot);
        }
    }
}

vb::Variant Cells::at(std::size_t row, int column) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    const uint64_t slot = c.words[row];
    switch (kindAt(c, row)) {
    case kNull: return vb::Variant::null();
    case kText: {
        std::size_t n = 0;
        const unsigned char* p = textAt(slot, &n);
        return vb::Variant(QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n)));
    }
    case kInteger: return vb::Variant(static_cast<int32_t>(static_cast<int64_t>(slot)));
    case kDouble: return vb::Variant(std::bit_cast<double>(slot));
    case kCurrency: return vb::Variant(vb::Currency{static_cast<int64_t>(slot)});
    case kBoolean: return vb::Variant(slot != 0);
    case kDate: {
        const auto ms = static_cast<int64_t>(slot);
        // Floor division for dates before Julian day 0: ms = -1 gives day -1 and a time of
        // 86,399,999 ms.
        const int64_t day = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
        return vb::Variant(QDateTime(QDate::fromJulianDay(day),
                                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms - day * kMsPerDay))));
    }
    case kBoxed: return boxed_[static_cast<std::size_t>(slot)];
    // kEmpty and any unknown kind give a default-constructed Variant.
    default: return {};
    }
}

}  // namespace ado
