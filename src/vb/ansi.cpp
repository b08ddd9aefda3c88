/*
 * Converts between UTF-16 text and single-byte Windows-1252, one unit per byte, so lengths are
 * kept. Below 0x80 and in 0xA0..0xFF the code equals the byte. The 32 bytes 0x80..0x9F go through
 * the kAltos table in both directions.
 */
#include "vb/ansi.h"

namespace vb {

namespace {

// 0x80..0x9F hold typographic signs instead of control codes; 0 marks an unassigned byte.
constexpr char16_t kAltos[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char byteOf(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    // The zero check keeps an unassigned slot from matching; each UTF-16 unit is looked up on its
    // own.
    for (int i = 0; i < 32; ++i)
        if (kAltos[i] != 0 && kAltos[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QByteArray ToAnsi(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) out.append(byteOf(c.unicode()));
    return out;
}

QString FromAnsi(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u <= 0x9F)
            out.append(QChar(kAltos[u - 0x80] ? kAltos[u - 0x80] : char16_t(0xFFFD)));
        else
            out.append(QChar(char16_t(u)));
    }
    return out;
}

}  // namespace vb
