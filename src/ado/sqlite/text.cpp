#include "ado/sqlite/text.h"

#include "ado/sqlite/dialect.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <sqlite3.h>

namespace ado::sqlite {

namespace {

// Values stand for bytes that start no valid UTF-8 sequence: beyond Unicode, so they equal no
// character but themselves.
constexpr char32_t kInvalido = 0x110000;

struct CodePoint {
    char32_t value;
    int length;  // in bytes
};

// The code point of UTF-8 text at byte i (i < n).
CodePoint decode(const unsigned char* s, int n, int i) {
    const unsigned c = s[i];
    if (c < 0x80) return {c, 1};
    int length;
    char32_t v, minimum;
    if ((c & 0xE0) == 0xC0) {
        length = 2, v = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, v = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, v = c & 0x07, minimum = 0x10000;
    } else {
        return {kInvalido + c, 1};
    }
    if (i + length > n) return {kInvalido + c, 1};
    for (int k = 1; k < length; ++k) {
        const unsigned d = s[i + k];
        if ((d & 0xC0) != 0x80) return {kInvalido + c, 1};
        v = (v << 6) | (d & 0x3F);
    }
    if (v < minimum || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return {kInvalido + c, 1};
    return {v, length};
}

char32_t fold(char32_t c) {
    if (c < 0x80) return c - u'A' < 26u ? c + 32 : c;
    return c < kInvalido ? QChar::toCaseFolded(c) : c;
}

// upper(x) and lower(x) with Qt's Unicode case mapping ("ñandú" ↔ "ÑANDÚ"); NULL stays NULL.
template <bool kUpper>
void changeCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const unsigned char* text = sqlite3_value_text(argv[0]);
    if (!text) return sqlite3_result_null(ctx);
    const int n = sqlite3_value_bytes(argv[0]);
    int i = 0;
    while (i < n && text[i] < 0x80) ++i;
    if (i == n) {
        auto* out = static_cast<char*>(sqlite3_malloc(n + 1));
        if (!out) return sqlite3_result_error_nomem(ctx);
        for (int k = 0; k < n; ++k) {
            const unsigned char c = text[k];
            out[k] = static_cast<char>(kUpper ? (static_cast<unsigned>(c - 'a') < 26u ? c - 32 : c)
                                              : (static_cast<unsigned>(c - 'A') < 26u ? c + 32 : c));
        }
        out[n] = 0;
        return sqlite3_result_text(ctx, out, n, sqlite3_free);
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(text), n);
    const QByteArray r = (kUpper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text64(ctx, r.constData(), static_cast<sqlite3_uint64>(r.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Whether text matches a LIKE pattern: "%" any run of characters, "_" one character, the escape
// character (when given) makes the next pattern character literal; letters compare folded.
// One backtracking point (the last "%") is enough for this kind of pattern.
bool matches(const unsigned char* pat, int pn, const unsigned char* str, int sn, bool hasEscape, char32_t escape) {
    int p = 0, s = 0;
    int starP = -1, starS = -1;
    while (s < sn) {
        if (p < pn) {
            CodePoint c = decode(pat, pn, p);
            if (!(hasEscape && c.value == escape) && c.value == u'%') {
                starP = ++p;
                starS = s;
                continue;
            }
            const CodePoint t = decode(str, sn, s);
            if (!(hasEscape && c.value == escape) && c.value == u'_') {
                p += 1;
                s += t.length;
                continue;
            }
            int next = p + c.length;
            if (hasEscape && c.value == escape) {
                if (next >= pn) return false;  // an escape with nothing behind it matches nothing
                c = decode(pat, pn, next);
                next += c.length;
            }
            if (fold(c.value) == fold(t.value)) {
                p = next;
                s += t.length;
                continue;
            }
        }
        if (starP < 0) return false;
        p = starP;
        starS += decode(str, sn, starS).length;
        s = starS;
    }
    while (p < pn && pat[p] == '%' && !(hasEscape && escape == u'%')) ++p;
    return p == pn;
}

// like(pattern, text[, escape]): what "text LIKE pattern [ESCAPE escape]" calls.
void like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const unsigned char* pat = sqlite3_value_text(argv[0]);
    const int pn = sqlite3_value_bytes(argv[0]);
    const unsigned char* str = sqlite3_value_text(argv[1]);
    const int sn = sqlite3_value_bytes(argv[1]);
    if (!pat || !str) return sqlite3_result_null(ctx);
    char32_t escape = 0;
    if (argc == 3) {
        const unsigned char* e = sqlite3_value_text(argv[2]);
        const int en = sqlite3_value_bytes(argv[2]);
        if (!e) return sqlite3_result_null(ctx);
        if (en == 0 || decode(e, en, 0).length != en)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        escape = decode(e, en, 0).value;
    }
    sqlite3_result_int(ctx, matches(pat, pn, str, sn, argc == 3, escape) ? 1 : 0);
}

}  // namespace

bool usesTextFunctions(const QString& schemaSql) {
    const Tokens t(schemaSql);
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.isWord(i, u"LIKE")) return true;  // the operator, or like(...) called by name
        if ((t.isWord(i, u"upper") || t.isWord(i, u"lower")) && t.isSymbol(i + 1, u'(')) return true;
    }
    return false;
}

bool registerTextFunctions(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type IN ('table', 'index', 'trigger')", -1, &st,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;  // the schema cannot be read: SQLite's own functions stay
    }
    bool used = false;
    int rc = SQLITE_OK;
    while (!used && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (sql) used = usesTextFunctions(QString::fromUtf8(sql, sqlite3_column_bytes(st, 0)));
    }
    const bool read = used || rc == SQLITE_DONE;
    sqlite3_finalize(st);
    if (used || !read) return false;
    // Not SQLITE_DETERMINISTIC on purpose: see the header.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "upper", 1, flags, nullptr, changeCase<true>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, changeCase<false>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, like, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, like, nullptr, nullptr, nullptr);
    return true;
}

}  // namespace ado::sqlite
