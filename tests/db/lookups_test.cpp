// Record lookups and aggregates on a real SQLite file: maxima and minima, existence of a row.
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/temp_db.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using vb::Variant;

namespace {

// Each test builds a fresh temporary SQLite file and uses it through the shared db() instance. The
// connection is reset before and after each test, so an open connection or a flag such as gEsAdmin
// never carries from one test into the next.
class Busquedas : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        // T.NOMBRE compares with letter case, to see which statements were upper-cased.
        base.exec(
            u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE, NIVEL INTEGER, "
            "NOMBRE VARCHAR(40) COLLATE NOCASE);"
            "INSERT INTO MA_CUENTAS VALUES ('0123', 1, 'Caja'), ('0045', 2, 'O''HARA'), ('0100', 1, 'Bancos');"
            "CREATE TABLE SS_MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE, NIVEL INTEGER, NOMBRE VARCHAR(40));"
            "INSERT INTO SS_MA_CUENTAS VALUES ('0999', 1, 'Restringida');"
            "CREATE TABLE VACIA (CODIGO VARCHAR(20));"
            "CREATE TABLE T (NOMBRE VARCHAR(20), NIVEL INTEGER, FECHA VARCHAR(10));"
            "INSERT INTO T VALUES ('JUAN', 1, '2003-02-01'), (' 12', 12, NULL);"
            "CREATE TABLE FAMILIAS (IDFAMILIA VARCHAR(10));"
            "INSERT INTO FAMILIAS VALUES ('12'), ('99');"
            "CREATE VIEW V_TA_FAMILIAS AS SELECT * FROM FAMILIAS WHERE IDFAMILIA <> '99';"
            "CREATE VIEW SS_V_TA_FAMILIAS AS SELECT * FROM FAMILIAS WHERE IDFAMILIA = '99';"_s);
        // The text is stored in gConnString as well as passed to Open, so code that reads
        // gConnString sees this SQLite file.
        db().gConnString = base.connectionText();
        db().Cnn().Open(base.connectionText());
    }
    void TearDown() override { ReiniciarConexion(); }
    TempDb base;
};

TEST_F(Busquedas, MaximosYMinimos) {
    using Agregado = std::function<Variant()>;
    struct Caso {
        const char* que;
        bool admin;
        Agregado f;
        double esperado;
    };
    DB_Dll& d = db();
    const QString tabla = u"MA_CUENTAS"_s, campo = u"CODIGO"_s;
    // CODIGO is text with leading zeros, yet each result is a number. The largest of '0123',
    // '0045' and '0100' compared as text is '0123', which reads as 123, and the smallest is 45.
    // With NIVEL = 1 only '0123' and '0100' qualify, so that minimum is 100. An empty table gives
    // 0. BuscaUltimoCodigo treats a blank condition as no condition. If the restricted table were
    // read instead, its one row '0999' would give 999.
    const Caso casos[] = {
        {"maximo", true, [&] { return d.BuscaMaximo(tabla, campo); }, 123},
        {"minimo", true, [&] { return d.BuscaMinimo(tabla, campo); }, 45},
        {"condicion recortada", true, [&] { return d.BuscaMaximo(tabla, campo, {}, Variant(u"  NIVEL = 2 "_s)); }, 45},
        {"minimo con condicion", true, [&] { return d.BuscaMinimo(tabla, campo, Variant(8), Variant(u"NIVEL = 1"_s)); },
         100},
        {"tabla vacia", true, [&] { return d.BuscaMaximo(u"VACIA"_s, campo); }, 0},
        {"ultimo sin WHERE", true, [&] { return d.BuscaUltimoCodigo(tabla, campo, {}, u"  "_s); }, 123},
        {"ultimo con WHERE", true, [&] { return d.BuscaUltimoCodigo(tabla, campo, {}, u"NIVEL = 2"_s); }, 45},
        // Sent as written: no restricted table for a user who is not an administrator.
        {"sin sustitucion", false, [&] { return d.BuscaMaximo(tabla, campo, {}, Variant(u"NIVEL >= 0"_s)); }, 123},
    };
    ScriptedScope ops;
    for (const Caso& c : casos) {
        d.gEsAdmin = c.admin;
        const Variant r = c.f();
        ASSERT_EQ(r.type(), Variant::Type::Double) << c.que;
        EXPECT_EQ(r.toDouble(), c.esperado) << c.que;
    }
}

// The aggregates hand vb::Error to the caller instead of raising the operator prompt that
// ExisteEnTabla uses. A condition of empty text still adds a WHERE, unlike an absent condition.
TEST_F(Busquedas, LosAgregadosNoAtrapanErrores) {
    ScriptedScope ops;  // nothing is shown
    DB_Dll& d = db();
    EXPECT_THROW(d.BuscaMaximo(u"MA_CUENTAS"_s, u"CODIGO"_s, {}, Variant(QString())), vb::Error);  // " WHERE "
    EXPECT_THROW(d.BuscaMinimo(u"NOEXISTE"_s, u"CODIGO"_s), vb::Error);
    EXPECT_THROW(d.BuscaUltimoCodigo(u"MA_CUENTAS"_s, u"NOEXISTE"_s), vb::Error);
}

// Each row is shared by the ExisteEnTabla and ExisteEnTablaST tests. tipo is passed on as given: a
// number, numeric text, a double or null. A non-empty condicion replaces the value test, since
// rows whose value matches nothing still expect true.
struct CasoExiste {
    const char* que;
    bool admin;
    QString tabla, valor, campo;
    Variant tipo;
    QString condicion;
    bool existe;
};

// ExisteEnTabla trims and upper-cases the value and compares it against the trimmed column. So
// 'juan' finds 'JUAN' although T.NOMBRE is case-sensitive, and '12' finds ' 12'. A
// non-administrator reads SS_V_TA_FAMILIAS, which holds only '99', so ' 12 ' is missing there and
// '99' is found. '12abc' with type 3 matches NIVEL 12 through its leading number. The date loses
// its quotes and blanks. Types 11 and null still find ' 1' as NIVEL 1. A condition written as
// blank plus WHERE is accepted.
TEST_F(Busquedas, ExisteEnTabla) {
    const CasoExiste casos[] = {
        {"texto recortado", true, u"V_TA_FAMILIAS"_s, u" 12 "_s, u"IDFAMILIA"_s, Variant(8), {}, true},
        {"vista restringida", false, u"V_TA_FAMILIAS"_s, u" 12 "_s, u"IDFAMILIA"_s, Variant(8), {}, false},
        {"vista restringida", false, u"V_TA_FAMILIAS"_s, u"99"_s, u"IDFAMILIA"_s, Variant(u"8"_s), {}, true},
        {"en mayusculas", true, u"T"_s, u"juan"_s, u"NOMBRE"_s, Variant(8), {}, true},
        {"ambos lados recortados", true, u"T"_s, u"12"_s, u"NOMBRE"_s, Variant(8), {}, true},
        {"comilla en el valor", true, u"MA_CUENTAS"_s, u"O'Hara"_s, u"NOMBRE"_s, Variant(8), {}, true},
        {"numero inicial", true, u"T"_s, u"12abc"_s, u"NIVEL"_s, Variant(3), {}, true},
        {"numero", true, u"T"_s, u"13"_s, u"NIVEL"_s, Variant(5.0), {}, false},
        {"fecha sin delimitadores", true, u"T"_s, u" '2003-02-01' "_s, u"FECHA"_s, Variant(7), {}, true},
        {"otro tipo", true, u"T"_s, u" 1"_s, u"NIVEL"_s, Variant(11), {}, true},
        {"nulo es otro tipo", true, u"T"_s, u"1"_s, u"NIVEL"_s, Variant::null(), {}, true},
        {"condicion", true, u"T"_s, u"x"_s, u"NOMBRE"_s, {}, u"NIVEL = 1"_s, true},
        {"condicion con WHERE", true, u"T"_s, {}, {}, {}, u" WHERE NIVEL = 12"_s, true},
        {"condicion sin filas", true, u"T"_s, {}, {}, {}, u"NIVEL = 5"_s, false},
    };
    for (const CasoExiste& c : casos) {
        SCOPED_TRACE(c.que);
        ScriptedScope ops;
        db().gEsAdmin = c.admin;
        EXPECT_EQ(db().ExisteEnTabla(c.tabla, c.valor, c.campo, nullptr, c.tipo, c.condicion), c.existe);
    }
}

// ExisteEnTablaST compares as written, with no trimming, upper-casing or restricted substitution.
// So 'juan' and '12' miss, while ' 12' is found, and so is '12' in V_TA_FAMILIAS for a
// non-administrator. A quote in the value still works, and type 4 still reads the leading number
// of '12abc'.
TEST_F(Busquedas, ExisteEnTablaST) {
    const CasoExiste casos[] = {
        {"texto exacto", true, u"T"_s, u"JUAN"_s, u"NOMBRE"_s, Variant(8), {}, true},
        {"sin mayusculas", true, u"T"_s, u"juan"_s, u"NOMBRE"_s, Variant(8), {}, false},
        {"sin recortar", true, u"T"_s, u"12"_s, u"NOMBRE"_s, Variant(8), {}, false},
        {"sin recortar", true, u"T"_s, u" 12"_s, u"NOMBRE"_s, Variant(8), {}, true},
        {"sin sustitucion", false, u"V_TA_FAMILIAS"_s, u"12"_s, u"IDFAMILIA"_s, Variant(8), {}, true},
        {"comilla en el valor", true, u"MA_CUENTAS"_s, u"O'Hara"_s, u"NOMBRE"_s, Variant(8), {}, true},
        {"numero inicial", true, u"T"_s, u"12abc"_s, u"NIVEL"_s, Variant(4), {}, true},
        {"condicion", true, u"T"_s, {}, {}, {}, u"NOMBRE = 'JUAN'"_s, true},
    };
    for (const CasoExiste& c : casos) {
        SCOPED_TRACE(c.que);
        ScriptedScope ops;
        db().gEsAdmin = c.admin;
        EXPECT_EQ(db().ExisteEnTablaST(c.tabla, c.valor, c.campo, nullptr, c.tipo, c.condicion), c.existe);
    }
    // The shared instance's connection serves any instance.
    DB_Dll otra;
    EXPECT_TRUE(otra.ExisteEnTablaST(u"T"_s, u"JUAN"_s, u"NOMBRE"_s, nullptr, Variant(8)));
    // The lookup reaches the database without giving otra a connection of its own.
    EXPECT_FALSE(otra.gCnn);
}

// Both forms report failures through one prompt, whose answers come from the queue in order. Abort
// ends the call with false. Retry runs the failing step again, so that case sees two prompts. A
// condition that starts with WHERE and no blank fails, unlike ' WHERE NIVEL = 12' above. A missing
// type fails too, and so does a type given as non-numeric text.
TEST_F(Busquedas, ErroresPorElAvisoAlOperador) {
    struct Caso {
        const char* que;
        std::function<bool()> f;
        std::vector<int> respuestas;
    };
    DB_Dll& d = db();
    const Caso casos[] = {
        {"WHERE doble",
         [&] { return d.ExisteEnTabla(u"T"_s, {}, {}, nullptr, {}, u"WHERE NIVEL = 1"_s); },
         {ui::vbAbort}},
        {"sin tipo", [&] { return d.ExisteEnTabla(u"T"_s, u"1"_s, u"NIVEL"_s); }, {ui::vbAbort}},
        {"reintentar repite",
         [&] { return d.ExisteEnTablaST(u"NOEXISTE"_s, u"1"_s, u"A"_s, nullptr, Variant(3)); },
         {ui::vbRetry, ui::vbAbort}},
        {"tipo no numerico",
         [&] { return d.ExisteEnTablaST(u"T"_s, u"1"_s, u"NIVEL"_s, nullptr, Variant(u"texto"_s)); },
         {ui::vbAbort}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        ScriptedScope ops;
        for (int r : c.respuestas) ops.queueAnswer(r);
        EXPECT_FALSE(c.f());
        ASSERT_EQ(ops.prompts.size(), c.respuestas.size());
        for (const auto& p : ops.prompts) {
            EXPECT_EQ(p.title, u"Aviso al Operador"_s);
            EXPECT_EQ(p.buttons, ui::vbAbortRetryIgnore);
            EXPECT_EQ(p.icon, ui::vbCritical);
            EXPECT_FALSE(p.text.isEmpty());
        }
    }
}

// With the caller's recordset: closed first, reopened and left on the first matching row.
TEST_F(Busquedas, RecordsetDelLlamador) {
    ScriptedScope ops;
    DB_Dll& d = db();
    d.gEsAdmin = true;
    ado::Recordset rs;
    // The recordset is opened static and optimistic on an empty table, so the checks below can
    // tell whether the reopened recordset keeps the caller's cursor and lock.
    rs.Open(u"SELECT * FROM VACIA"_s, d.gCnn, ado::adOpenStatic, ado::adLockOptimistic);
    // '12' with type 3 matches NIVEL 12, the row whose NOMBRE is ' 12'.
    ASSERT_TRUE(d.ExisteEnTabla(u"T"_s, u"12"_s, u"NIVEL"_s, &rs, Variant(3)));
    EXPECT_EQ(rs.State(), ado::adStateOpen);
    EXPECT_EQ(rs.Fields(u"NOMBRE"_s).Value(), Variant(u" 12"_s));
    EXPECT_EQ(rs.CursorType(), ado::adOpenStatic);
    EXPECT_EQ(rs.LockType(), ado::adLockOptimistic);

    // No row has NIVEL 7, so the result is false, yet the recordset stays open.
    EXPECT_FALSE(d.ExisteEnTabla(u"T"_s, u"7"_s, u"NIVEL"_s, &rs, Variant(3)));
    EXPECT_EQ(rs.State(), ado::adStateOpen);

    // The ST form reopens read-only unless told otherwise.
    ASSERT_TRUE(d.ExisteEnTablaST(u"T"_s, u"JUAN"_s, u"NOMBRE"_s, &rs, Variant(8), {}, true));
    EXPECT_EQ(rs.CursorType(), ado::adOpenForwardOnly);
    EXPECT_EQ(rs.LockType(), ado::adLockReadOnly);
    rs.Close();
    // The recordset is reopened as keyset, so the check below shows that passing false keeps the
    // caller's cursor and lock rather than the read-only defaults.
    rs.Open(u"SELECT * FROM VACIA"_s, d.gCnn, ado::adOpenKeyset, ado::adLockOptimistic);
    ASSERT_TRUE(d.ExisteEnTablaST(u"T"_s, u"JUAN"_s, u"NOMBRE"_s, &rs, Variant(8), {}, false));
    EXPECT_EQ(rs.CursorType(), ado::adOpenKeyset);
    EXPECT_EQ(rs.LockType(), ado::adLockOptimistic);
    EXPECT_EQ(rs.Fields(u"NIVEL"_s).Value().toInt(), 1);
}

}  // namespace
