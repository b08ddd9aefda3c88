/*
 * Exercises the VB-style runtime helpers: string functions that count positions from 1, Val
 * parsing, integer conversions that round halves to even, Empty versus Null variants, a Collection
 * indexed from 1, Steps that ask a handler whether to retry, skip or stop after an error, and
 * Windows-1252 conversion. Out-of-range arguments and failed conversions are expected to throw
 * vb::Error.
 */
#include "vb/ansi.h"
#include "vb/collection.h"
#include "vb/error.h"
#include "vb/steps.h"
#include "vb/text.h"
#include "vb/variant.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace vb;

TEST(Texto, FuncionesClasicas) {
    EXPECT_EQ(InStr(u"abcABC"_s, u"C"_s), 3);
    // The search ignores case: "C" matches the "c" at 3, and from position 4 "c" matches the "C"
    // at 6.
    EXPECT_EQ(InStr(4, u"abcABC"_s, u"c"_s), 6);
    EXPECT_EQ(InStr(u"abc"_s, u"x"_s), 0);
    // An empty sought string matches at position 1, and start 0 throws because positions count
    // from 1.
    EXPECT_EQ(InStr(u"abc"_s, QString()), 1);
    EXPECT_THROW(InStr(0, u"abc"_s, u"a"_s), Error);
    EXPECT_EQ(Mid(u"ABCDEFG"_s, 5), u"EFG"_s);
    EXPECT_EQ(Mid(u"ABC"_s, 9), QString());
    EXPECT_EQ(Left(u"ABCDEFG"_s, 2), u"AB"_s);
    EXPECT_EQ(Trim(u"\t a b \n "_s), u"\t a b \n"_s);  // blanks only
    EXPECT_EQ(UCase(u"cañón"_s), u"CAÑÓN"_s);
    EXPECT_EQ(Replace(u"aXbxc"_s, u"x"_s, u"yy"_s), u"ayybyyc"_s);
    EXPECT_EQ(Replace(u"aaa"_s, u"aa"_s, u"b"_s), u"ba"_s);  // no overlap, from the start
}

TEST(Texto, ValYRedondeo) {
    struct Caso {
        QString texto;
        double valor;
    };
    // Val reads the longest numeric prefix after leading spaces. "12,5" stops at the comma and
    // gives 12, "+.5e1x" reads 0.5e1 = 5, and exponents below a double's range give 0.
    for (const Caso& c : {Caso{u"12abc"_s, 12}, Caso{u"  3.5x"_s, 3.5}, Caso{u"abc"_s, 0}, Caso{u"-7"_s, -7},
                          Caso{u"1e3"_s, 1000}, Caso{u""_s, 0}, Caso{u"12,5"_s, 12}, Caso{u"+.5e1x"_s, 5},
                          Caso{u"1e-400"_s, 0}, Caso{u"-0.0001e-400"_s, 0}})
        EXPECT_DOUBLE_EQ(Val(c.texto), c.valor) << c.texto.toStdString();
    EXPECT_EQ(Val(u"1e400"_s), HUGE_VAL);  // beyond a double: Currency and CLng then raise 6
    EXPECT_EQ(Val(u"-0.001e999"_s), -HUGE_VAL);
    // Halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 3e9 is beyond a 32-bit
    // Long and 40000 is beyond a 16-bit Integer, so both throw.
    EXPECT_EQ(CLng(2.5), 2);
    EXPECT_EQ(CLng(3.5), 4);
    EXPECT_EQ(CLng(-2.5), -2);
    EXPECT_THROW(CLng(3e9), Error);
    EXPECT_THROW(CInt(40000), Error);
    EXPECT_TRUE(IsNumeric(u" 12.5 "_s));
    EXPECT_FALSE(IsNumeric(u"12a"_s));
}

TEST(Variante, VacioYNuloSonDistintos) {
    Variant vacio, nulo = Variant::null();
    EXPECT_TRUE(vacio.isEmpty());
    EXPECT_TRUE(nulo.isNull());
    // Empty and Null never compare equal. Empty reads as an empty string, while reading Null as
    // text throws.
    EXPECT_FALSE(vacio == nulo);
    EXPECT_EQ(vacio.toText(), QString());
    EXPECT_THROW(nulo.toText(), Error);
    EXPECT_EQ(Variant(u"12.5"_s).toDouble(), 12.5);
    EXPECT_THROW(Variant(u"x"_s).toDouble(), Error);
    EXPECT_EQ(Variant(Currency::fromDouble(12.5)).toText(), u"12.5"_s);
    // Currency keeps four decimal places, so -0.0001 survives the conversion and prints without an
    // exponent.
    EXPECT_EQ(Variant(Currency::fromDouble(-0.0001)).toText(), u"-0.0001"_s);
    // toInt also rounds halves to even, so 2.5 gives 2.
    EXPECT_EQ(Variant(2.5).toInt(), 2);
}

TEST(Coleccion, PosicionesDesdeUno) {
    Collection c;
    c.Add(Variant(u"a"_s));
    c.Add(Variant(u"b"_s));
    // Removing position 1 shifts "b" down to position 1, which leaves position 2 out of range.
    c.Remove(1);
    EXPECT_EQ(c.Count(), 1);
    EXPECT_EQ(c.Item(1), Variant(u"b"_s));
    EXPECT_THROW(c.Item(2), Error);
    // A default CollectionRef holds no collection and tests false.
    CollectionRef ninguna;
    EXPECT_FALSE(ninguna);
}

TEST(Pasos, ReintentarSeguirSalir) {
    // The second step fails twice; the answers decide what runs next.
    struct Caso {
        int respuesta;
        std::vector<int> esperado;
        bool completo;
    };
    // Each case answers the one prompt differently. kRetry reruns step 2, which now succeeds;
    // kNext skips to step 3; 3 stops the run, so only step 1 is done and run() returns false.
    for (const Caso& c : {Caso{kRetry, {1, 2, 3}, true}, Caso{kNext, {1, 3}, true}, Caso{3, {1}, false}}) {
        std::vector<int> hecho;
        int fallos = 0;
        Steps pasos{[&] { hecho.push_back(1); },
                    [&] {
                        // fallos++ < 1 fails only the first call, so a retry succeeds and exactly
                        // one prompt is asked.
                        if (fallos++ < 1) throw Error(err::E_FAIL, u"fallo"_s);
                        hecho.push_back(2);
                    },
                    [&] { hecho.push_back(3); }};
        int preguntas = 0;
        const bool completo = pasos.run([&](const Error& e) {
            ++preguntas;
            EXPECT_EQ(e.number(), err::E_FAIL);
            return c.respuesta;
        });
        EXPECT_EQ(completo, c.completo);
        EXPECT_EQ(preguntas, 1);
        EXPECT_EQ(hecho, c.esperado) << c.respuesta;
    }
}

TEST(Ansi, Windows1252IdaYVuelta) {
    const QString texto = u"Año € café “ñ” Œ"_s;
    const QByteArray bytes = ToAnsi(texto);
    EXPECT_EQ(bytes, QByteArray("A\xF1o \x80 caf\xE9 \x93\xF1\x94 \x8C"));
    EXPECT_EQ(FromAnsi(bytes), texto);
    // Characters with no Windows-1252 byte become '?', and an undefined byte decodes to U+FFFD.
    EXPECT_EQ(ToAnsi(u"Ω→"_s), QByteArray("??"));
    EXPECT_EQ(FromAnsi(QByteArray("\x81")), QString(QChar(0xFFFD)));
}
