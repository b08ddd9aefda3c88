// Sets of texts for membership tests: exact bytes, a text kept once, and growth far past the
// first table without losing a member.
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
