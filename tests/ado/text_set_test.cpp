// Sets of texts for membership tests (exact bytes, a text kept once, and growth far past the
// first table without losing a member) and maps of replacements by row key.
#include "ado/text_map.h"
#include "ado/text_set.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>

using namespace Qt::StringLiterals;

TEST(TextSet, MiembrosPorSusBytesExactos) {
    ado::TextSet set;
    EXPECT_FALSE(set.contains("a"));
    for (const QString& t : {u"0100000001"_s, u"Año ñandú 🙂"_s, u""_s, u"0100000001"_s}) set.add(t);
    EXPECT_EQ(set.size(), 3u);
    struct Caso {
        std::string texto;
        bool miembro;
    };
    const Caso casos[] = {
        {"0100000001", true},  {"Año ñandú 🙂", true}, {"", true},           {"0100000001 ", false},
        {" 0100000001", false}, {"año ñandú 🙂", false}, {"010000000", false}, {std::string("0100000001\0", 11), false},
    };
    for (const Caso& c : casos) EXPECT_EQ(set.contains(c.texto), c.miembro) << c.texto;
}

// Short texts live in the table, long ones beside it: both survive every growth of the table.
TEST(TextSet, CreceSinPerderNinguno) {
    auto texto = [](int i) {
        return i % 2 ? "código largo número " + std::to_string(i) : std::to_string(i);
    };
    ado::TextSet set;
    for (int vuelta = 0; vuelta < 2; ++vuelta)  // the second adds nothing
        for (int i = 0; i < 100000; ++i) set.add(QString::fromStdString(texto(i * 7)));
    EXPECT_EQ(set.size(), 100000u);
    int hallados = 0;
    for (int i = 0; i < 700000; ++i) hallados += set.contains(texto(i)) ? 1 : 0;
    EXPECT_EQ(hallados, 100000);
}

// Replacements by row key: found from any hint, in whatever order the keys came; a key added
// twice refuses to seal; a text too long to hold is refused and nothing of it kept.
TEST(TextMap, HallaCadaClaveDesdeCualquierPista) {
    ado::TextMap map;
    const int64_t claves[] = {7, -3, 9007199254740993, 0, 42};
    for (const int64_t k : claves) ASSERT_TRUE(map.add(k, u"v"_s + QString::number(k), u"ñ"_s + QString::number(k)));
    EXPECT_FALSE(map.add(1, QString(70000, u'x'), u"y"_s));
    EXPECT_FALSE(map.sealed());
    ASSERT_TRUE(map.seal());
    EXPECT_EQ(map.size(), 5u);
    for (std::size_t pista : {std::size_t{0}, std::size_t{3}, std::size_t{99}}) {
        for (const int64_t k : claves) {
            const auto t = map.find(k, pista);
            ASSERT_TRUE(t.has_value()) << k;
            EXPECT_EQ(t->from, "v" + std::to_string(k));
            EXPECT_EQ(t->to, "ñ" + std::to_string(k));
            EXPECT_EQ(map.keyAt(pista), k);
        }
        for (const int64_t k : {int64_t{1}, int64_t{8}, int64_t{-4}, int64_t{43}})
            EXPECT_FALSE(map.find(k, pista)) << k;
    }
    ado::TextMap doble;
    doble.add(5, u"a"_s, u"b"_s);
    doble.add(2, u"c"_s, u"d"_s);
    doble.add(5, u"e"_s, u"f"_s);
    EXPECT_FALSE(doble.seal());
    EXPECT_FALSE(doble.sealed());
}
