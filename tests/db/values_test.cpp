// Value and name functions of the access class: no database, no operator.
#include "db/DB_Dll.h"
#include "support/regional.h"
#include "vb/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace Qt::StringLiterals;
using vb::Variant;

namespace {

// Pairs one type-check method with the exact set of ADO type codes it must accept, and a name for
// failure messages.
struct Clase {
    const char* nombre;
    // A pointer to a const member, so one loop can call each check on the same DB_Dll.
    bool (DB_Dll::*metodo)(const Variant&) const;
    std::set<int> codigos;
};

}  // namespace

// Each class holds exactly its codes: a code missing from a set or one too many shows here.
TEST(ValoresTipos, CadaClaseTieneExactamenteSusCodigos) {
    // A const DB_Dll with no connection is enough, because these checks are const and touch no
    // database.
    const DB_Dll d;
    const Clase clases[] = {
        {"adodate", &DB_Dll::adodate, {7, 133, 137, 134, 135, 64}},
        {"ADOText", &DB_Dll::ADOText, {8, 201, 203, 200, 202, 130}},
        {"ADONumeric", &DB_Dll::ADONumeric, {20, 14, 5, 3, 131, 4, 2, 16, 21, 19, 18, 17}},
        {"ADOCurrency", &DB_Dll::ADOCurrency, {6}},
        {"ADOBoolean", &DB_Dll::ADOBoolean, {11}},
    };
    // Every code from -1 to 300 is tried against every class: count() turns set membership into
    // the expected result, so a method that accepts one code too many fails here as surely as one
    // that misses a code.
    for (const Clase& c : clases)
        for (int codigo = -1; codigo <= 300; ++codigo)
            EXPECT_EQ((d.*c.metodo)(Variant(codigo)), c.codigos.count(codigo) == 1) << c.nombre << " " << codigo;
}

TEST(ValoresTipos, CodigosComoTextoNuloYNoNumerico) {
    const DB_Dll d;
    // A code given as text is read as a number, and the blanks around " 202 " are ignored.
    EXPECT_TRUE(d.ADONumeric(Variant(u"3"_s)));
    EXPECT_TRUE(d.ADOText(Variant(u" 202 "_s)));
    EXPECT_FALSE(d.ADOText(Variant(129)));  // adChar is not among the texts
    EXPECT_TRUE(d.adodate(Variant(7.0)));
    // 7.5 is not the whole number 7, so it is not the date code.
    EXPECT_FALSE(d.adodate(Variant(7.5)));
    EXPECT_FALSE(d.ADOBoolean(Variant::null()));
    EXPECT_FALSE(d.ADOCurrency(Variant()));  // Empty reads as 0
    try {
        // Text that is no number raises TypeMismatch instead of returning false; the catch below
        // checks its number.
        d.ADONumeric(Variant(u"tres"_s));
        FAIL() << "a code that is no number must raise";
    } catch (const vb::Error& e) { EXPECT_EQ(e.number(), vb::err::TypeMismatch); }
}

// SQLValue turns a value into SQL text according to a kind marker: "@" gives a number, "'" a
// quoted text, and any other marker or an empty one gives the value unchanged.
TEST(ValoresSQL, LiteralesSegunTipo) {
    const DB_Dll d;
    struct Caso {
        Variant valor;
        QString tipo;
        QString esperado;
    };
    const Caso casos[] = {
        {Variant(u"12.5"_s), u"@"_s, u"12.5"_s},
        {Variant(12.5), u"@"_s, u"12.5"_s},
        {Variant(vb::Currency::fromDouble(-3.25)), u"@"_s, u"-3.25"_s},
        {Variant(u"7abc"_s), u"@"_s, u"7"_s},  // the leading number
        {Variant(u"abc"_s), u"@"_s, u"0"_s},
        {Variant(1.23456), u"@"_s, u"1.2346"_s},  // four decimals, as money
        {Variant::null(), u"@"_s, u"0"_s},
        {Variant::null(), u"'"_s, u"NULL"_s},
        {Variant::null(), u"x"_s, u"NULL"_s},
        {Variant(u"abc"_s), u"'"_s, u"'abc'"_s},
        {Variant(u"O'Hara"_s), u"'"_s, u"'O''Hara'"_s},  // stays one literal
        {Variant(), u"'"_s, u"''"_s},
        {Variant(12), u"'"_s, u"'12'"_s},
        {Variant(u"A B"_s), QString(), u"A B"_s},
        {Variant(u"O'Hara"_s), u"#"_s, u"O'Hara"_s},  // only the text kind is quoted
    };
    // Regional sets the locale for this scope; under the C locale the point is the decimal sign,
    // so "12.5" reads as twelve and a half.
    const Regional punto(QLocale::c());
    for (const Caso& c : casos) {
        const Variant r = d.SQLValue(c.valor, c.tipo);
        ASSERT_TRUE(r.text()) << c.esperado.toStdString();
        EXPECT_EQ(*r.text(), c.esperado) << c.tipo.toStdString();
    }
}

// Numbers come in the regional form and always go out with a decimal point.
TEST(ValoresSQL, NumerosConComaDecimal) {
    // "-0,00005" rounds to four decimals as 0 with no sign, and "7,12345" is cut to "7.1234", as
    // in the money case above.
    const DB_Dll d;
    const std::pair<Variant, QString> casos[] = {
        {Variant(u"12,5"_s), u"12.5"_s}, {Variant(u"1.234,56"_s), u"1234.56"_s}, {Variant(u"12.5"_s), u"12.5"_s},
        {Variant(12.5), u"12.5"_s},      {Variant(u"-0,00005"_s), u"0"_s},       {Variant(u"7,12345"_s), u"7.1234"_s},
    };
    {
        // Under Spanish for Spain the comma is the decimal sign and the point groups thousands, so
        // "1.234,56" becomes 1234.56.
        const Regional coma(QLocale(QLocale::Spanish, QLocale::Spain));
        for (const auto& [valor, esperado] : casos)
            EXPECT_EQ(d.SQLValue(valor, u"@"_s).toText(), esperado) << valor.toText().toStdString();
    }
    const Regional punto(QLocale(QLocale::English, QLocale::UnitedStates));
    // Under US English the comma is not a decimal sign, so only the leading number 12 is read.
    EXPECT_EQ(d.SQLValue(Variant(u"12,5"_s), u"@"_s).toText(), u"12"_s);  // the comma is no decimal sign here
}

// Each case checks both the result and what the by-reference argument holds afterwards: StripOwner
// rewrites its argument, while the other functions leave it as it was.
TEST(ValoresNombres, FuncionesDeNombre) {
    const DB_Dll d;
    using Funcion = std::function<QString(QString&)>;
    struct Caso {
        const char* que;
        Funcion f;
        QString entrada;
        QString resultado;
        QString variableDespues;
    };
    // The lambdas give every member one signature taking QString&, so a single table of cases can
    // drive them all.
    const Funcion add = [&](QString& s) { return d.AddBrackets(s); };
    const Funcion strip = [&](QString& s) { return d.StripBrackets(s); };
    const Funcion owner = [&](QString& s) { return d.StripOwner(s); };
    const Funcion connect = [&](QString& s) { return d.StripConnect(s); };
    const Funcion file = [&](QString& s) { return d.StripFileName(s); };
    const Funcion parteT = [&](QString& s) { return d.stSTF(s, true); };
    const Funcion parteF = [&](QString& s) { return d.stSTF(s, false); };
    // For example, "[ABC" loses its first and last characters to become "AB", while "ABC]" does
    // not start with a bracket and comes back whole.
    const Caso casos[] = {
        {"AddBrackets", add, u"MA CUENTAS"_s, u"[MA CUENTAS]"_s, u"MA CUENTAS"_s},
        {"AddBrackets", add, u"[MA CUENTAS]"_s, u"[MA CUENTAS]"_s, u"[MA CUENTAS]"_s},
        {"AddBrackets", add, u"MA_CUENTAS"_s, u"MA_CUENTAS"_s, u"MA_CUENTAS"_s},
        {"StripBrackets", strip, u"[MA CUENTAS]"_s, u"MA CUENTAS"_s, u"[MA CUENTAS]"_s},
        {"StripBrackets", strip, u"[ABC"_s, u"AB"_s, u"[ABC"_s},
        {"StripBrackets", strip, u"[]"_s, QString(), u"[]"_s},
        {"StripBrackets", strip, u"ABC]"_s, u"ABC]"_s, u"ABC]"_s},
        {"StripOwner", owner, u"dbo.MA_CUENTAS"_s, u"MA_CUENTAS"_s, u"MA_CUENTAS"_s},
        {"StripOwner", owner, u"srv.dbo.T"_s, u"dbo.T"_s, u"dbo.T"_s},
        {"StripOwner", owner, u"MA_CUENTAS"_s, u"MA_CUENTAS"_s, u"MA_CUENTAS"_s},
        {"StripConnect", connect, u"CLIENTES ->X"_s, u"CLIENTES"_s, u"CLIENTES ->X"_s},
        {"StripConnect", connect, u"A->B"_s, QString(), u"A->B"_s},
        {"StripConnect", connect, u"CLIENTES"_s, u"CLIENTES"_s, u"CLIENTES"_s},
        {"StripFileName", file, u"C:\\DATOS\\EMPRESA.MDB"_s, u"C:\\DATOS"_s, u"C:\\DATOS\\EMPRESA.MDB"_s},
        {"StripFileName", file, u"\\EMPRESA.MDB"_s, QString(), u"\\EMPRESA.MDB"_s},
        {"StripFileName", file, u"EMPRESA.MDB"_s, QString(), u"EMPRESA.MDB"_s},
        {"StripFileName", file, QString(), QString(), QString()},
        {"stSTF true", parteT, u"dbo.MA_CUENTAS"_s, u"MA_CUENTAS"_s, u"dbo.MA_CUENTAS"_s},
        {"stSTF false", parteF, u"dbo.MA_CUENTAS"_s, u"dbo"_s, u"dbo.MA_CUENTAS"_s},
        {"stSTF true", parteT, u"MA_CUENTAS"_s, u"MA_CUENTAS"_s, u"MA_CUENTAS"_s},
        {"stSTF true", parteT, u"srv.dbo.MA_CUENTAS"_s, u"dbo.MA_CUENTAS"_s, u"dbo.MA_CUENTAS"_s},
        {"stSTF false", parteF, u"srv.dbo.MA_CUENTAS"_s, u"dbo.MA_CUENTAS"_s, u"dbo.MA_CUENTAS"_s},
    };
    for (const Caso& c : casos) {
        // A copy of the input is passed, so the case table stays unchanged and any change the call
        // makes to its argument can be compared.
        QString variable = c.entrada;
        EXPECT_EQ(c.f(variable), c.resultado) << c.que << " " << c.entrada.toStdString();
        EXPECT_EQ(variable, c.variableDespues) << c.que << " " << c.entrada.toStdString();
    }
}

// Input these functions cannot handle raises error 5, InvalidProcedureCall, to the caller instead
// of returning a value.
TEST(ValoresNombres, ArgumentoInvalidoVaAlLlamador) {
    const DB_Dll d;
    const std::function<void()> casos[] = {
        [&] {
            QString s = u"["_s;
            d.StripBrackets(s);
        },
        [&] {
            QString s = u"->X"_s;
            d.StripConnect(s);
        },
        [&] {
            QString s = u"MA_CUENTAS"_s;
            d.stSTF(s, false);
        },
    };
    // ADD_FAILURE records the failure and lets the loop go on, so every case is tried even when
    // one fails to raise.
    for (const auto& caso : casos) {
        try {
            caso();
            ADD_FAILURE() << "expected error 5";
        } catch (const vb::Error& e) { EXPECT_EQ(e.number(), vb::err::InvalidProcedureCall); }
    }
}
