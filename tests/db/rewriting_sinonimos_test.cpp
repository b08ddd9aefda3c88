// Restricted-user substitution: which references reach the "SS_" objects and what the markers do.
#include "db/DB_Dll.h"

#include "vb/text.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

struct Caso {
    QString entrada;
    QString esperado;
};

// Each call gets a fresh instance with only gEsAdmin set. No connection is opened, so
// SS_TSinonimos works on the text alone.
void comprobar(bool admin, const std::vector<Caso>& casos) {
    DB_Dll d;
    d.gEsAdmin = admin;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada.toStdString());
        EXPECT_EQ(d.SS_TSinonimos(c.entrada).toStdString(), c.esperado.toStdString());
    }
}

// For a non-administrator each of the seven names is swapped in five contexts: a blank or '('
// before it and a blank or '.' after it, or ',' before and '.' after. This happens in any letter
// case, inside literals too. AC_CUENTASDIARIO_CCOSTO gains an underscore in its restricted name.
// '@Admin_' before MA_CUENTAS keeps that name out of the swap. Each context is a separate pass, so
// ' MA_CUENTAS.X' is still caught by the dot pass.
TEST(SS_TSinonimos, UsuarioRestringido) {
    comprobar(false, {
                         {u"SELECT * FROM MA_CUENTAS WHERE CODIGO = '1'"_s,
                          u"SELECT * FROM SS_MA_CUENTAS WHERE CODIGO = '1'"_s},
                         {u"SELECT MA_CUENTAS.CODIGO FROM MA_CUENTAS ORDER BY 1"_s,
                          u"SELECT SS_MA_CUENTAS.CODIGO FROM SS_MA_CUENTAS ORDER BY 1"_s},
                         {u"from ma_cuentas where"_s, u"from SS_MA_CUENTAS where"_s},
                         {u"INSERT INTO AC_CUENTASDIARIO_CCOSTO (CODIGO) VALUES (1)"_s,
                          u"INSERT INTO SS_AC_CUENTAS_DIARIO_CCOSTO (CODIGO) VALUES (1)"_s},
                         {u"SELECT * FROM @Admin_MA_CUENTAS WHERE X IN (SELECT X FROM V_TA_CAJAS )"_s,
                          u"SELECT * FROM MA_CUENTAS WHERE X IN (SELECT X FROM SS_V_TA_CAJAS )"_s},
                         {u"@admin_v_ta_cajas"_s, u"v_ta_cajas"_s},
                         {u"WHERE NOTA = 'ver MA_CUENTAS y'"_s, u"WHERE NOTA = 'ver SS_MA_CUENTAS y'"_s},
                         // The blank between two names serves only the first.
                         {u" MA_CUENTAS MA_CUENTAS "_s, u" SS_MA_CUENTAS MA_CUENTAS "_s},
                         {u" MA_CUENTAS MA_CUENTAS MA_CUENTAS "_s, u" SS_MA_CUENTAS MA_CUENTAS SS_MA_CUENTAS "_s},
                         {u" MA_CUENTAS MA_CUENTAS.X (MA_CUENTAS MA_CUENTAS "_s,
                          u" SS_MA_CUENTAS SS_MA_CUENTAS.X (SS_MA_CUENTAS SS_MA_CUENTAS "_s},
                         {u"FROM MA_CUENTAS, MV_ASIENTOS WHERE"_s, u"FROM MA_CUENTAS, SS_MV_ASIENTOS WHERE"_s},
                         {QString(), QString()},
                     });
}

// Tabs, line breaks, brackets, double quotes, an owner prefix or a trailing letter leave no
// matching context. A name at the very end of the text has nothing after it. The brace-and-dot
// form applies to MA_CUENTAS alone.
TEST(SS_TSinonimos, ReferenciasSinContextoQuedanIguales) {
    comprobar(false, {
                         {u"SELECT * FROM MA_CUENTAS"_s, u"SELECT * FROM MA_CUENTAS"_s},
                         {u"SELECT * FROM\tMA_CUENTAS\tWHERE"_s, u"SELECT * FROM\tMA_CUENTAS\tWHERE"_s},
                         {u"SELECT *\nFROM MA_CUENTAS\nWHERE"_s, u"SELECT *\nFROM MA_CUENTAS\nWHERE"_s},
                         {u"SELECT * FROM [MA_CUENTAS] WHERE"_s, u"SELECT * FROM [MA_CUENTAS] WHERE"_s},
                         {u"SELECT * FROM \"MA_CUENTAS\" WHERE"_s, u"SELECT * FROM \"MA_CUENTAS\" WHERE"_s},
                         {u"SELECT * FROM dbo.MA_CUENTAS WHERE"_s, u"SELECT * FROM dbo.MA_CUENTAS WHERE"_s},
                         // No comma-and-blank context, and braces only for MA_CUENTAS.
                         {u"FROM T,MA_CUENTAS WHERE"_s, u"FROM T,MA_CUENTAS WHERE"_s},
                         {u"{fn X(V_TA_CAJAS.A)} {MA_CUENTAS.B}"_s, u"{fn X(SS_V_TA_CAJAS.A)} {SS_MA_CUENTAS.B}"_s},
                         {u"{V_TA_CAJAS.A}"_s, u"{V_TA_CAJAS.A}"_s},
                         {u"SELECT * FROM MA_CUENTASX WHERE"_s, u"SELECT * FROM MA_CUENTASX WHERE"_s},
                     });
}

// Each of the seven objects in one of the five contexts; the restricted names are the database's own.
TEST(SS_TSinonimos, SieteObjetosEnTodosLosContextos) {
    comprobar(
        false,
        {
            {u"SELECT MA_CUENTAS.A,MV_ASIENTOS.B FROM MA_CUENTAS JOIN (V_TA_FAMILIAS F) ON (V_TA_CAJAS.X = 1) "
             u"WHERE AC_CUENTASDIARIO.Z IN (AC_CUENTASDIARIO_CCOSTO ) AND V_TA_DEPOSITO.W = 1"_s,
             u"SELECT SS_MA_CUENTAS.A,SS_MV_ASIENTOS.B FROM SS_MA_CUENTAS JOIN (SS_V_TA_FAMILIAS F) ON (SS_V_TA_CAJAS.X = 1) "
             u"WHERE SS_AC_CUENTASDIARIO.Z IN (SS_AC_CUENTAS_DIARIO_CCOSTO ) AND SS_V_TA_DEPOSITO.W = 1"_s},
            {u"(v_ta_deposito.a (mv_asientos ,v_ta_familias.b ,ac_cuentasdiario_ccosto."_s,
             u"(SS_V_TA_DEPOSITO.a (SS_MV_ASIENTOS ,SS_V_TA_FAMILIAS.b ,SS_AC_CUENTAS_DIARIO_CCOSTO."_s},
        });
}

// AC_CUENTASDIARIO is a prefix of AC_CUENTASDIARIO_CCOSTO; its contexts never reach into the longer name.
TEST(SS_TSinonimos, FilaSeisNoEntraEnElNombreDeLaSiete) {
    // Every context ends with a blank or a dot, while the longer name goes on with '_'. So the
    // shorter name's passes cannot match inside it, even though they run first.
    comprobar(false, {
                         {u" AC_CUENTASDIARIO_CCOSTO "_s, u" SS_AC_CUENTAS_DIARIO_CCOSTO "_s},
                         {u"(AC_CUENTASDIARIO_CCOSTO.X"_s, u"(SS_AC_CUENTAS_DIARIO_CCOSTO.X"_s},
                         {u" AC_CUENTASDIARIO AC_CUENTASDIARIO_CCOSTO.X (AC_CUENTASDIARIO.Y"_s,
                          u" SS_AC_CUENTASDIARIO SS_AC_CUENTAS_DIARIO_CCOSTO.X (SS_AC_CUENTASDIARIO.Y"_s},
                     });
}

// The marker is matched in any letter case. For MA_CUENTAS it gives back the name in capitals
// however it was written. For any other name, or none, only the marker goes and the rest keeps its
// case. Markers are removed for administrators as well.
TEST(SS_TSinonimos, MarcasEnCualquierCaja) {
    comprobar(false,
              {
                  {u"FROM @ADMIN_MA_CUENTAS , @admin_mv_asientos ,@AdMiN_V_TA_CAJAS.X"_s,
                   u"FROM MA_CUENTAS , mv_asientos ,V_TA_CAJAS.X"_s},
                  // The marker of the first object gives back its name as the program writes it.
                  {u"FROM @admin_ma_cuentas WHERE (@Admin_ma_cuentas.X"_s, u"FROM MA_CUENTAS WHERE (MA_CUENTAS.X"_s},
                  {u"X @aDmIn_ Y @ADMIN_"_s, u"X  Y "_s},
                  {u"FROM @Admin_AC_CUENTASDIARIO_CCOSTO WHERE"_s, u"FROM AC_CUENTASDIARIO_CCOSTO WHERE"_s},
              });
    comprobar(true, {
                        {u"FROM @ADMIN_MA_CUENTAS "_s, u"FROM MA_CUENTAS "_s},
                        {u"FROM @admin_mv_asientos , @Admin_x"_s, u"FROM mv_asientos , x"_s},
                    });
}

// An administrator's statement stays as written, brace form included.
TEST(SS_TSinonimos, AdministradorVeLosObjetosSinRestringir) {
    comprobar(true, {
                        {u"SELECT * FROM MA_CUENTAS WHERE X IN (SELECT X FROM V_TA_CAJAS )"_s,
                         u"SELECT * FROM MA_CUENTAS WHERE X IN (SELECT X FROM V_TA_CAJAS )"_s},
                        {u" AC_CUENTASDIARIO_CCOSTO {MA_CUENTAS.X"_s, u" AC_CUENTASDIARIO_CCOSTO {MA_CUENTAS.X"_s},
                        {QString(), QString()},
                    });
}

}  // namespace

namespace {

// The substitution as a plain sequence of 38 whole-text replacements, in the order they are
// defined; the method must give the same text while scanning the statement far fewer times.
QString sustitucionPasoAPaso(QString t) {
    // The rows are listed in the order they are applied, with AC_CUENTASDIARIO before its longer
    // namesake.
    const std::vector<std::pair<QString, QString>> filas{
        {u"MA_CUENTAS"_s, u"SS_MA_CUENTAS"_s},
        {u"V_TA_DEPOSITO"_s, u"SS_V_TA_DEPOSITO"_s},
        {u"MV_ASIENTOS"_s, u"SS_MV_ASIENTOS"_s},
        {u"V_TA_FAMILIAS"_s, u"SS_V_TA_FAMILIAS"_s},
        {u"V_TA_CAJAS"_s, u"SS_V_TA_CAJAS"_s},
        {u"AC_CUENTASDIARIO"_s, u"SS_AC_CUENTASDIARIO"_s},
        {u"AC_CUENTASDIARIO_CCOSTO"_s, u"SS_AC_CUENTAS_DIARIO_CCOSTO"_s},
    };
    // These are the five (before, after) pairs; a comma counts only when a dot follows it.
    const std::vector<std::pair<QString, QString>> contextos{
        {u" "_s, u" "_s}, {u"("_s, u" "_s}, {u" "_s, u"."_s}, {u"("_s, u"."_s}, {u","_s, u"."_s}};
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const auto& [x, y] = filas[i];
        // Each context is a full pass over the text, and each replacement resumes after the text
        // it replaced. So in ' MA_CUENTAS MA_CUENTAS ' the shared blank is used up by the first
        // match of that pass.
        for (const auto& [a, d] : contextos) t = vb::Replace(t, a + x + d, a + y + d);
        // Only the first row gets the brace form and its own marker. The marker is taken right
        // after that row's passes and gives back x, so the name always comes out as the row spells
        // it, MA_CUENTAS.
        if (i == 0) {
            t = vb::Replace(t, u"{"_s + x + u"."_s, u"{"_s + y + u"."_s);
            t = vb::Replace(t, u"@Admin_"_s + x, x);
        }
    }
    // Leftover markers go last, after all rows. In '@Admin_V_TA_CAJAS.' no pass matched the name,
    // because '_' stands before it, so only the marker is removed.
    return vb::Replace(t, u"@Admin_"_s, QString());
}

// Random statements are built from names in mixed case, markers, context characters and
// near-misses such as '_', 'X' and a tab. The blank is listed three times to make contexts common.
// The fixed seed makes any mismatch repeatable, and ASSERT stops at the first one and prints its
// statement.
TEST(SS_TSinonimos, IgualQueLosReemplazosSucesivos) {
    const QStringList piezas{u"MA_CUENTAS"_s,
                             u"ma_cuentas"_s,
                             u"V_TA_DEPOSITO"_s,
                             u"mv_Asientos"_s,
                             u"V_TA_FAMILIAS"_s,
                             u"v_ta_cajas"_s,
                             u"AC_CUENTASDIARIO"_s,
                             u"ac_cuentasdiario_ccosto"_s,
                             u"AC_CUENTASDIARIO_CCOSTO"_s,
                             u"@Admin_"_s,
                             u"@ADMIN_"_s,
                             u" "_s,
                             u" "_s,
                             u" "_s,
                             u"("_s,
                             u","_s,
                             u"."_s,
                             u"{"_s,
                             u"_"_s,
                             u"X"_s,
                             u"\t"_s};
    std::mt19937 azar(20240611);
    DB_Dll d;
    for (int i = 0; i < 5000; ++i) {
        QString sql;
        // From 0 to 23 pieces are drawn, so an empty statement can occur.
        const int n = static_cast<int>(azar() % 24);
        for (int k = 0; k < n; ++k) sql += piezas[static_cast<qsizetype>(azar() % piezas.size())];
        ASSERT_EQ(d.SS_TSinonimos(sql).toStdString(), sustitucionPasoAPaso(sql).toStdString()) << sql.toStdString();
    }
}

}  // namespace
