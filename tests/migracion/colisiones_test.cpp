// The new-code rule by characters and the collision check, as pure functions.
#include "migracion/colisiones.h"
#include "migracion/codigo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// After trimming, a code of four characters or fewer gives no new code. A longer code loses its
// third and fourth characters, counted as whole characters: ABCDEFG becomes ABEFG, and "12 3 4"
// drops " 3" to give "12 4".
TEST(NuevoCodigo, CortaPorCaracteresSinPartirUnPar) {
    const std::pair<QString, QString> casos[] = {
        {u"ABCDEFG"_s, u"ABEFG"_s},
        {u" 12345 "_s, u"125"_s},
        {u"ABCDE"_s, u"ABE"_s},
        {u"1234"_s, {}},
        {u"  "_s, {}},
        {u"12 3 4"_s, u"12 4"_s},
        // An emoji is one character (two UTF-16 units): never split, and it counts once.
        {u"A😀BCDE"_s, u"A😀DE"_s},
        {u"AB😀😀E"_s, u"ABE"_s},
        {u"😀😀😀😀"_s, {}},
        {u"ABCD😀"_s, u"AB😀"_s},
        // A lone surrogate is a character of its own.
        {u"A"_s + QChar(0xD800) + u"BCD"_s, u"A"_s + QChar(0xD800) + u"D"_s},
    };
    for (const auto& [codigo, nuevo] : casos) EXPECT_EQ(NuevoCodigo(codigo), nuevo) << codigo.toStdString();
}

struct CasoColision {
    const char* nombre;
    std::vector<std::pair<QString, QString>> cuentas;  // (code now, final code)
    QStringList lineas;                                // LineaColision of each
};

// Final codes are compared without case, including accented letters, and without blanks. Accounts
// whose current codes already matched each other are not counted. Each line gives the first
// account's final code and the distinct current codes in table order, so 125 listed twice appears
// only once.
TEST(Colisiones, ComparaLosCodigosFinales) {
    const CasoColision casos[] = {
        {"entre sí", {{u"AB12CDE"_s, u"ABCDE"_s}, {u"AB34CDE"_s, u"ABCDE"_s}}, {u"REPETIDO\tABCDE\tAB12CDE,AB34CDE"_s}},
        {"con un código que no cambia",
         {{u"125"_s, u"125"_s}, {u"12345"_s, u"125"_s}},
         {u"REPETIDO\t125\t125,12345"_s}},
        {"sin mayúsculas ni blancos",
         {{u" abc "_s, u"abc"_s}, {u"AB99C"_s, u"ABC"_s}},
         {u"REPETIDO\tabc\tabc,AB99C"_s}},
        {"sin mayúsculas también en letras acentuadas",
         {{u"ñandú"_s, u"ñandú"_s}, {u"ÑA12NDÚ"_s, u"ÑANDÚ"_s}},
         {u"REPETIDO\tñandú\tñandú,ÑA12NDÚ"_s}},
        {"repetidos de antes no cuentan",
         {{u"XY"_s, u"XY"_s}, {u"xy "_s, u"xy"_s}, {u"QQ99RST"_s, u"QQRST"_s}, {u"qq99rst"_s, u"qqrst"_s}},
         {}},
        {"un repetido de antes y uno nuevo",
         {{u"125"_s, u"125"_s}, {u"125"_s, u"125"_s}, {u"12345"_s, u"125"_s}},
         {u"REPETIDO\t125\t125,12345"_s}},
        {"en el orden de la tabla",
         {{u"9900999"_s, u"99999"_s}, {u"Z1"_s, u"Z1"_s}, {u"ZZ11"_s, u"Z1"_s}, {u"99999"_s, u"99999"_s}},
         {u"REPETIDO\t99999\t9900999,99999"_s, u"REPETIDO\tZ1\tZ1,ZZ11"_s}},
        {"sin cuentas", {}, {}},
    };
    for (const CasoColision& c : casos) {
        SCOPED_TRACE(c.nombre);
        // BuscarColisiones takes a count and two accessors that work by index, so the caller does
        // not have to build a container.
        const auto halladas = BuscarColisiones(
            c.cuentas.size(), [&](std::size_t i) { return c.cuentas[i].first; },
            [&](std::size_t i) { return c.cuentas[i].second; });
        QStringList lineas;
        for (const Colision& h : halladas) lineas << LineaColision(h);
        EXPECT_EQ(lineas, c.lineas);
    }
}

// With 23 collisions, the message shows 20 lines of the form "code ← a, b", separated by CR, and
// then "y 3 más", which makes 21 lines. A single collision has no closing line.
TEST(Colisiones, ElMensajeMuestraVeinteYCuantasMas) {
    std::vector<Colision> muchas;
    for (int i = 0; i < 23; ++i) muchas.push_back({QString::number(i), {u"a"_s, u"b"_s}});
    const QStringList lineas = DescribirColisiones(muchas).split(u'\r');
    ASSERT_EQ(lineas.size(), 21);
    EXPECT_EQ(lineas[0], u"0 ← a, b"_s);
    EXPECT_EQ(lineas[20], u"y 3 más"_s);
    EXPECT_EQ(DescribirColisiones({muchas[0]}), u"0 ← a, b"_s);
}

}  // namespace
