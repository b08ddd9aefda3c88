/*
 * Table-driven checks of the helpers returned by utilidades(): removing and replacing text, left
 * padding, adding a path separator, counting words, reading numbers and integers, NoNulo, and
 * MostrarError. Regional scopes fix the locale's decimal separator for a block and put it back
 * when they close. ScriptedScope records each prompt and answers it with the queued button, so
 * MostrarError can be driven without a user.
 */
#include "component/utilidades.h"
#include "support/regional.h"
#include "support/scripted.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Utilidades, TextOperations) {
    const Utilidades& u = utilidades();
    struct Case {
        QString got, want;
    };
    // Single characters U+0000 and U+00FF, used as padding that QuitarCaracteres must strip from
    // both ends of a name.
    const QString nul(QChar(0)), y255(QChar(0xFF));
    // Removal is case-exact: the "ÿŸ" row drops ÿ but keeps its upper case Ÿ. Replacement does not
    // rescan its output: "aaa" with each "a" turned into "aa" gives six characters, not an endless
    // loop.
    const Case cases[] = {
        // QuitarCaracteres: each given text everywhere, exact case; empty arguments remove nothing.
        {u.QuitarCaracteres(u"=192.168.0.1="_s, u"="_s), u"192.168.0.1"_s},
        {u.QuitarCaracteres(nul + u"MA_CUENTAS"_s + y255 + y255, nul, y255), u"MA_CUENTAS"_s},
        {u.QuitarCaracteres(u"a-b_c.d"_s, u"-"_s, u"_"_s, u"."_s), u"abcd"_s},
        {u.QuitarCaracteres(u"ÿŸ"_s, y255), u"Ÿ"_s},
        {u.QuitarCaracteres(u"abc"_s, {}), u"abc"_s},
        // Reemplazar / SustituirTexto: every occurrence, case ignored, no rescanning of the replacement.
        {u.Reemplazar(u"|DESCRIPCION|IDARTICULO|"_s, u"|"_s, u","_s), u",DESCRIPCION,IDARTICULO,"_s},
        {u.Reemplazar(u"12,5"_s, u","_s, u"."_s), u"12.5"_s},
        {u.SustituirTexto(u"select * from v_ma_articulos"_s, u"V_MA_ARTICULOS"_s, u"VT_MA_ARTICULOS"_s),
         u"select * from VT_MA_ARTICULOS"_s},
        {u.Reemplazar(u"aaa"_s, u"a"_s, u"aa"_s), u"aaaaaa"_s},
        {u.Reemplazar(u"abc"_s, {}, u"x"_s), u"abc"_s},
        // RellenarIzquierda: trimmed, blanks on the left, never cut; no width: only trimmed.
        {u.RellenarIzquierda(u"1"_s, 4), u"   1"_s},
        {u.RellenarIzquierda(u" 1  "_s, 4), u"   1"_s},
        {u.RellenarIzquierda(u"ABC12"_s, 3), u"ABC12"_s},
        {u.RellenarIzquierda({}, 4), {}},
        {u.RellenarIzquierda(u"   "_s, 4), {}},
        {u.RellenarIzquierda(u"  12,50 "_s), u"12,50"_s},
        // RutaConBarra: exactly one separator at the end.
        {u.RutaConBarra(u"/opt/rubro"_s), u"/opt/rubro/"_s},
        {u.RutaConBarra(u"/opt/rubro/"_s), u"/opt/rubro/"_s},
        {u.RutaConBarra(u"/opt/rubro\\//"_s), u"/opt/rubro/"_s},
        {u.RutaConBarra(u"/"_s), u"/"_s},
        {u.RutaConBarra({}), {}},
    };
    // got is computed inside the table, so the row index is printed to tell which call failed.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i << ": " << cases[i].got.toStdString();
}

TEST(Utilidades, ContarPalabras) {
    const Utilidades& u = utilidades();
    struct Case {
        QString text;
        int words;
    };
    // Words are split on blanks, tabs and line breaks only, so "a(b, c)" counts 2 ("a(b," and
    // "c)") and the SQL text counts SELECT, *, FROM and T.
    for (const Case& c : {Case{{}, 0}, Case{u"   "_s, 0}, Case{u"LEN"_s, 1}, Case{u"  LEN  "_s, 1},
                          Case{u"SELECT  *\r\nFROM\tT"_s, 4}, Case{u"a(b, c)"_s, 2}})
        EXPECT_EQ(u.ContarPalabras(c.text), c.words) << c.text.toStdString();
}

// scaled is the value times 10000, rounded: "-3.14159" gives -31415.9, which becomes -31416, and
// "2.50009" gives 25000.9, which becomes 25001. With a decimal point, reading stops at the first
// comma, so "1,5" gives 1, i.e. 10000, and "1.234,5" gives 1.234, i.e. 12340.
TEST(Utilidades, Numbers) {
    const Utilidades& u = utilidades();
    struct Cur {
        QString text;
        int64_t scaled;
    };
    {
        const Regional punto(QLocale::c());
        for (const Cur& c : {Cur{{}, 0}, Cur{u"   "_s, 0}, Cur{u"abc"_s, 0}, Cur{u"12.5"_s, 125000},
                             Cur{u" -3.14159 kg"_s, -31416}, Cur{u"2.50009"_s, 25001}, Cur{u"16776960"_s, 167769600000},
                             Cur{u"1,5"_s, 10000}, Cur{u"1.234,5"_s, 12340}})
            EXPECT_EQ(u.ValorNumerico(c.text).scaled, c.scaled) << c.text.toStdString();
    }
    {
        // A decimal comma: the regional form reads whole; "." alone still reads as the decimal point.
        const Regional coma(QLocale(QLocale::Spanish, QLocale::Argentina));
        // With a decimal comma, "1.234,5" reads the dot as a group separator, giving 1234.5, i.e.
        // 12345000. "1,5,7" stops at the second comma, giving 1.5, i.e. 15000.
        for (const Cur& c : {Cur{u"12,5"_s, 125000}, Cur{u" -3,14159 kg"_s, -31416}, Cur{u"1.234,5"_s, 12345000},
                             Cur{u"1,5,7"_s, 15000}, Cur{u"12.5"_s, 125000}, Cur{u"16776960"_s, 167769600000},
                             Cur{u"abc"_s, 0}, Cur{u","_s, 0}, Cur{{}, 0}})
            EXPECT_EQ(u.ValorNumerico(c.text).scaled, c.scaled) << "coma: " << c.text.toStdString();
    }
    EXPECT_EQ(QLocale().decimalPoint(), QLocale::system().decimalPoint());  // the scopes put it back

    struct Int {
        QString text;
        int32_t value;
    };
    // ValorEntero reads a leading integer and stops at the first non-digit, so "3.7" gives 3, not
    // 4, and "x1" gives 0; both int32 limits are read exactly.
    for (const Int& c :
         {Int{u"3"_s, 3}, Int{u"  12abc"_s, 12}, Int{u"3.7"_s, 3}, Int{u"-4"_s, -4}, Int{{}, 0}, Int{u"x1"_s, 0},
          Int{u"2147483647"_s, 2147483647}, Int{u"-2147483648"_s, std::numeric_limits<int32_t>::min()}})
        EXPECT_EQ(u.ValorEntero(c.text), c.value) << c.text.toStdString();

    // One past the int32 maximum, and a far larger number, must both raise vb::Error with Overflow
    // instead of wrapping or clamping.
    for (const QString& big : {u"2147483648"_s, u"99999999999999999999"_s}) {
        try {
            u.ValorEntero(big);
            ADD_FAILURE() << "no overflow for " << big.toStdString();
        } catch (const vb::Error& e) { EXPECT_EQ(e.number(), vb::err::Overflow); }
    }
}

TEST(Utilidades, NoNuloTurnsNullAndEmptyIntoEmptyText) {
    const Utilidades& u = utilidades();
    // Both the explicit null and a default-built Variant become empty text.
    EXPECT_EQ(u.NoNulo(vb::Variant::null()), vb::Variant(QString()));
    EXPECT_EQ(u.NoNulo(vb::Variant()), vb::Variant(QString()));
    // Zero, false and a numeric-looking text are not treated as empty and come back unchanged.
    for (const vb::Variant& v :
         {vb::Variant(u"01010"_s), vb::Variant(int32_t{0}), vb::Variant(2.5), vb::Variant(false)})
        EXPECT_EQ(u.NoNulo(v), v);
}

// Each button clicked maps to a fixed result: Retry gives 4, Ignore 5, Abort 3.
TEST(Utilidades, MostrarErrorAsksThroughTheOperadorAndMapsTheAnswer) {
    const vb::Error error(vb::err::E_FAIL, u"No se encontró la tabla"_s);
    struct Case {
        int clicked;
        int result;
    };
    for (const Case c : {Case{ui::vbRetry, 4}, Case{ui::vbIgnore, 5}, Case{ui::vbAbort, 3}}) {
        // A new scope for each case, so prompts holds only the prompt from this call.
        ScriptedScope ops;
        ops.queueAnswer(c.clicked);
        EXPECT_EQ(utilidades().MostrarError(error, u"AbrirRecordset"_s), c.result);
        ASSERT_EQ(ops.prompts.size(), 1u);
        const auto& p = ops.prompts[0];
        EXPECT_EQ(p.title, u"AbrirRecordset"_s);
        EXPECT_EQ(p.buttons, ui::vbAbortRetryIgnore);
        EXPECT_EQ(p.icon, ui::vbCritical);
        // E_FAIL is shown as a signed decimal, 0x80004005 - 2^32 = -2147467259, followed by its
        // hex form, then CR and the description.
        EXPECT_EQ(p.text, u"Error -2147467259 (0x80004005)\rNo se encontró la tabla"_s);
    }
    ScriptedScope ops;
    ops.queueAnswer(ui::vbIgnore);
    EXPECT_EQ(utilidades().MostrarError(vb::Error(5, u"Llamada no válida"_s, u"Cfg"_s), u"Cfg"_s), 5);
    // For error 5, no hex form is shown, and the error's source is added as a third line, "Origen:
    // Cfg".
    EXPECT_EQ(ops.prompts.at(0).text, u"Error 5\rLlamada no válida\rOrigen: Cfg"_s);
}
