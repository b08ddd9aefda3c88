// The compact store of a recordset's rows: every kind of value reads back as it went in, across
// the chunk boundaries of a large result, and a cell rewritten in place keeps its new value.
#include "ado/cells.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ado::Cells;
using vb::Variant;

namespace {

std::vector<Variant> samples() {
    QDateTime utc(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC);
    return {Variant(),
            Variant::null(),
            Variant(0),
            Variant(-2147483647 - 1),
            Variant(2147483647),
            Variant(-0.0),
            Variant(5000000000.0),
            Variant(vb::Currency{-123456789}),
            Variant(true),
            Variant(false),
            Variant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))),
            Variant(QDateTime(QDate(1899, 12, 30), QTime(0, 0))),
            Variant(QDateTime(QDate(1, 1, 1), QTime(0, 0))),
            Variant(utc),
            Variant(u""_s),
            Variant(u"Año contable ñandú 🙂"_s),
            Variant(QString(u"a\u0000b"_s)),
            Variant(QString(QChar(0xD800))),  // a lone surrogate
            Variant(QString(300000, u'x'))};  // a text longer than a block
}

}  // namespace

TEST(Cells, CadaValorVuelveComoEntro) {
    const std::vector<Variant> values = samples();
    const int n = static_cast<int>(values.size());
    Cells cells(n);
    for (int r = 0; r < 3; ++r)
        for (const Variant& v : values) cells.push_back(v);
    ASSERT_EQ(cells.rowCount(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        for (int c = 0; c < n; ++c) {
            EXPECT_EQ(cells.at(r, c), values[static_cast<std::size_t>(c)]) << r << " " << c;
            EXPECT_EQ(cells.type(r, c), values[static_cast<std::size_t>(c)].type());
        }
    EXPECT_EQ(cells.at(1, 13).toDate().timeSpec(), Qt::UTC);

    // Rewritten in place, each cell takes any kind, also after the others were read.
    for (int c = 0; c < n; ++c) cells.set(1, c, values[static_cast<std::size_t>(n - 1 - c)]);
    for (int c = 0; c < n; ++c) {
        EXPECT_EQ(cells.at(1, c), values[static_cast<std::size_t>(n - 1 - c)]) << c;
        EXPECT_EQ(cells.at(0, c), values[static_cast<std::size_t>(c)]) << c;
        EXPECT_EQ(cells.at(2, c), values[static_cast<std::size_t>(c)]) << c;
    }
    const char* data = nullptr;
    std::size_t bytes = 0;
    ASSERT_TRUE(cells.utf8(0, 15, &data, &bytes));
    EXPECT_EQ(QString::fromUtf8(data, static_cast<qsizetype>(bytes)), u"Año contable ñandú 🙂"_s);
    EXPECT_FALSE(cells.utf8(0, 2, &data, &bytes));
}

// Past 4,096 and 262,144 rows the store changes chunk; a column turns mixed at any row.
TEST(Cells, MuchasFilasYColumnasMixtas) {
    constexpr std::size_t kRows = 300000;
    Cells cells(3);
    for (std::size_t r = 0; r < kRows; ++r) {
        cells.appendInteger(static_cast<int32_t>(r));
        if (r == 270000)
            cells.appendNull();
        else
            cells.appendText("abcdefg", r % 7);
        cells.appendDouble(r * 0.5);
    }
    ASSERT_EQ(cells.rowCount(), kRows);
    cells.set(5000, 0, Variant(u"cinco mil"_s));
    cells.set(299999, 2, Variant::null());
    for (std::size_t r : {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, std::size_t{262143},
                          std::size_t{262144}, std::size_t{270000}, std::size_t{299998}}) {
        EXPECT_EQ(cells.at(r, 0), Variant(static_cast<int32_t>(r))) << r;
        EXPECT_EQ(cells.at(r, 1),
                  r == 270000 ? Variant::null() : Variant(u"abcdefg"_s.left(static_cast<qsizetype>(r % 7))))
            << r;
        EXPECT_EQ(cells.at(r, 2), Variant(r * 0.5)) << r;
    }
    EXPECT_EQ(cells.at(5000, 0), Variant(u"cinco mil"_s));
    EXPECT_TRUE(cells.at(299999, 2).isNull());

    cells.clear();
    EXPECT_EQ(cells.rowCount(), 0u);
    EXPECT_EQ(cells.columnCount(), 3);
}
