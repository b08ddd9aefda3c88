// Oracle dialect translation: TOP, LEN, brackets, date columns and literals, CHARINDEX.
#include "db/DB_Dll.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The provider named in the connection text picks the dialect. With the Oracle provider statements
// are translated; with the SQL Server one they only change letter case.
const QString kOracle = u"Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=U;Password=P;"_s;
const QString kSqlServer = u"PROVIDER=SQLOLEDB;Server=S;Database =D;UId=U;Pwd=P;"_s;

// What a date column becomes in the WHERE clause.
QString dia(const QString& columna) { return u"TO_DATE(TO_CHAR("_s + columna + u",'DD/MM/YYYY'),'DD/MM/YYYY')"_s; }
// What a date literal becomes.
QString fecha(const QString& ddmmyyyy) { return u"TO_DATE('"_s + ddmmyyyy + u"','DD/MM/YYYY')"_s; }

struct Caso {
    QString entrada;
    QString esperado;
};

// Each call gets a fresh instance with only gConnString set. No connection is opened, so
// ORACLE_Dicc works on the text alone. Traces are cut to 200 characters because some inputs run to
// 40000.
void comprobar(const QString& conexion, const std::vector<Caso>& casos) {
    DB_Dll d;
    d.gConnString = conexion;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada.left(200).toStdString());
        EXPECT_EQ(d.ORACLE_Dicc(c.entrada).toStdString(), c.esperado.toStdString());
    }
}

// Without TOP the whole statement is upper-cased, literals included, while with TOP the caller's
// letter case stays. TOP becomes FETCH FIRST when the query has ORDER BY or GROUP BY. Otherwise it
// becomes a ROWNUM test, added with WHERE when the statement has none and with AND when it does.
// Date columns in WHERE and ORDER BY are wrapped, and so are date literals. FECHA is left alone in
// the select list, after '(' and behind a table name.
TEST(ORACLE_Dicc, Sentencias) {
    comprobar(
        kOracle,
        {
            {u"SELECT TOP 10 CODIGO, NOMBRE FROM MA_CUENTAS WHERE NIVEL = 1 ORDER BY CODIGO"_s,
             u"SELECT  CODIGO, NOMBRE FROM MA_CUENTAS WHERE NIVEL = 1 ORDER BY CODIGO FETCH FIRST 10 ROWS ONLY"_s},
            {u"select top 1 * from ma_cuentas"_s, u"select  * from ma_cuentas WHERE ROWNUM <= 1"_s},
            {u"SELECT TOP 5 A, COUNT(*) FROM T GROUP BY A ORDER BY 2"_s,
             u"SELECT  A, COUNT(*) FROM T GROUP BY A ORDER BY 2 FETCH FIRST 5 ROWS ONLY"_s},
            {u"select codigo from ma_cuentas where len(codigo) = 3"_s,
             u"SELECT CODIGO FROM MA_CUENTAS WHERE LENGTH( CODIGO) = 3"_s},
            {u"SELECT * FROM MV_ASIENTOS WHERE FECHA >= '01/02/2003' AND FECHA <= '28/02/2003'"_s,
             u"SELECT * FROM MV_ASIENTOS WHERE "_s + dia(u"FECHA"_s) + u" >= "_s + fecha(u"01/02/2003"_s) + u" AND "_s +
                 dia(u"FECHA"_s) + u" <= "_s + fecha(u"28/02/2003"_s)},
            // "FECHA>" is no column name; the rejoining blank splits the operator.
            {u"SELECT * FROM MV_ASIENTOS WHERE FECHA>='01/02/2003'"_s,
             u"SELECT * FROM MV_ASIENTOS WHERE FECHA> ="_s + fecha(u"01/02/2003"_s)},
            {u"SELECT * FROM T WHERE (FECHA >= X)"_s, u"SELECT * FROM T WHERE (FECHA >= X)"_s},
            {u"SELECT * FROM T WHERE T.FECHA = X"_s, u"SELECT * FROM T WHERE T.FECHA = X"_s},
            {u"SELECT [FECHA DESDE] FROM T WHERE [FECHA DESDE] = '05/06/2007'"_s,
             u"SELECT \"FECHA DESDE\" FROM T WHERE "_s + dia(u"\"FECHA DESDE\""_s) + u" = "_s + fecha(u"05/06/2007"_s)},
            {u"SELECT FECHA FROM T WHERE IMPORTE > 10 ORDER BY FECHA"_s,
             u"SELECT FECHA FROM T WHERE IMPORTE > 10 ORDER BY "_s + dia(u"FECHA"_s)},
            // InStr takes the string first.
            {u"SELECT * FROM T WHERE CHARINDEX('x', NOMBRE) > 0"_s, u"SELECT * FROM T WHERE InStr(NOMBRE, 'X') > 0"_s},
            {u"SELECT A, COUNT(*) FROM T GROUP BY A"_s, u"SELECT A, COUNT(*) FROM T GROUP BY A"_s},
            {u"len"_s, u"LENGTH"_s},
            {u"Nombre"_s, u"NOMBRE"_s},
        });
    // With the SQL Server provider only letter case changes: TOP and date literals stay, and LEN
    // keeps its name.
    comprobar(kSqlServer, {
                              {u"select * from t where x = 'a'"_s, u"SELECT * FROM T WHERE X = 'A'"_s},
                              {u"select top 1 fecha from t where fecha = '01/02/2003'"_s,
                               u"SELECT TOP 1 FECHA FROM T WHERE FECHA = '01/02/2003'"_s},
                              {u"len"_s, u"LEN"_s},
                          });
}

// Oracle numbers rows before it sorts, groups or removes duplicates: a TOP whose query does any of
// these becomes FETCH FIRST at the end of that query; without them ROWNUM is exact.
TEST(ORACLE_Dicc, ClausulaTop) {
    // Trailing blanks are dropped before FETCH FIRST is added, and a line break may split ORDER
    // from BY. A two-digit year is widened, so '01/02/03' becomes 2003. A TOP inside a subquery
    // leaves one blank where the outer TOP leaves two.
    comprobar(
        kOracle,
        {
            {u"SELECT TOP 3 A, SUM(B) FROM T WHERE C = 1 GROUP BY A ORDER BY A"_s,
             u"SELECT  A, SUM(B) FROM T WHERE C = 1 GROUP BY A ORDER BY A FETCH FIRST 3 ROWS ONLY"_s},
            {u"select top 5 Codigo from MA_CUENTAS order by Codigo"_s,
             u"select  Codigo from MA_CUENTAS order by Codigo FETCH FIRST 5 ROWS ONLY"_s},
            {u"SELECT DISTINCT TOP 4 A FROM T  "_s, u"SELECT DISTINCT  A FROM T FETCH FIRST 4 ROWS ONLY"_s},
            {u"SELECT TOP 3 A FROM T ORDER\r\nBY A"_s, u"SELECT  A FROM T ORDER\r\nBY A FETCH FIRST 3 ROWS ONLY"_s},
            // The caller's letter case survives, also in date columns and literals.
            {u"select top 2 * from mv_asientos where fecha = '01/02/03' order by fecha"_s,
             u"select  * from mv_asientos where "_s + dia(u"fecha"_s) + u" = "_s + fecha(u"01/02/2003"_s) +
                 u" order by "_s + dia(u"fecha"_s) + u" FETCH FIRST 2 ROWS ONLY"_s},
            // At the end of TOP's own query, inside its parentheses.
            {u"SELECT * FROM T WHERE A IN (SELECT TOP 3 A FROM U ORDER BY A) ORDER BY A"_s,
             u"SELECT * FROM T WHERE A IN (SELECT A FROM U ORDER BY A FETCH FIRST 3 ROWS ONLY) ORDER BY A"_s},
            // Without them, or with them only elsewhere (a literal, a quoted name, a subquery): ROWNUM.
            {u"select top 5 a from t"_s, u"select  a from t WHERE ROWNUM <= 5"_s},
            {u"SELECT TOP 2 A FROM T WHERE B = 'order by' AND [ORDER BY] = 1 AND C = \"DISTINCT\""_s,
             u"SELECT  A FROM T WHERE B = 'order by' AND \"ORDER BY\" = 1 AND C = \"DISTINCT\" AND ROWNUM <= 2"_s},
            {u"SELECT TOP 3 A_ORDER BY FROM T"_s, u"SELECT  A_ORDER BY FROM T WHERE ROWNUM <= 3"_s},
            {u"SELECT TOP 1 A FROM T WHERE B IN (SELECT DISTINCT B FROM U)"_s,
             u"SELECT  A FROM T WHERE B IN (SELECT DISTINCT B FROM U) AND ROWNUM <= 1"_s},
        });
}

// LEN becomes LENGTH only behind a blank and with at most four blanks before its parenthesis.
// Brackets become double quotes, with their contents upper-cased. A bracketed date column is still
// wrapped, and its literal loses the time part.
TEST(ORACLE_Dicc, LenYCorchetes) {
    comprobar(kOracle,
              {
                  {u"SELECT LEN (A), LEN    (B), len(c) FROM T"_s, u"SELECT LENGTH(A), LENGTH(B), LENGTH(C) FROM T"_s},
                  // Not behind a blank, or five blanks before the parenthesis: left alone.
                  {u"SELECT (LEN(A)),LEN(B), LEN     (C) FROM T"_s, u"SELECT (LEN(A)),LEN(B), LEN     (C) FROM T"_s},
                  {u"SELECT [A B], [FECHA_ALTA] FROM [T] WHERE [FECHA_ALTA] = 1"_s,
                   u"SELECT \"A B\", \"FECHA_ALTA\" FROM \"T\" WHERE \"FECHA_ALTA\" = 1"_s},
                  {u"SELECT * FROM T WHERE [fecha hasta] <= '31/12/1999 23:59:59'"_s,
                   u"SELECT * FROM T WHERE "_s + dia(u"\"FECHA HASTA\""_s) + u" <= "_s + fecha(u"31/12/1999"_s)},
              });
}

// Which literal contents read as dates (day first), and how they are written.
TEST(ORACLE_Dicc, LiteralesDeFecha) {
    // The day comes first, and both separators must be the same, either '/' or '-'. Two-digit
    // years 29 and 30 become 2029 and 1930. A time of H:MM or H:MM:SS up to hour 23 is dropped,
    // and outer blanks are trimmed. Rejected contents stay as written: an impossible day or month,
    // the year first, no separators, a three-digit year, the year 0099, trailing text, hour 24, or
    // an hour with no minutes.
    const std::vector<std::pair<QString, QString>> casos{
        {u"1/2/2003"_s, u"01/02/2003"_s},
        {u"01-02-2003"_s, u"01/02/2003"_s},
        {u"29/02/2004"_s, u"29/02/2004"_s},
        {u"31/12/29"_s, u"31/12/2029"_s},
        {u"01/01/30"_s, u"01/01/1930"_s},
        {u"01/02/2003 10:20"_s, u"01/02/2003"_s},
        {u"01/02/2003 9:05:59"_s, u"01/02/2003"_s},
        {u" 13/01/2003 "_s, u"13/01/2003"_s},
        {u"29/02/2003"_s, {}},
        {u"13/13/2003"_s, {}},
        {u"2003/02/01"_s, {}},
        {u"20030201"_s, {}},
        {u"12"_s, {}},
        {u"1.01.02"_s, {}},
        {u"01/02-2003"_s, {}},
        {u"01/02/203"_s, {}},
        {u"01/02/2003X"_s, {}},
        {u"01/02/2003 24:00"_s, {}},
        {u"01/02/2003 10"_s, {}},
        {u"01/02/0099"_s, {}},
        {u"DD/MM/YYYY"_s, {}},
        {QString(), {}},
    };
    // Each content goes into a SELECT of its own. A rejected one is expected back unchanged; this
    // holds because none of them has a lower-case letter for the upper-casing to alter.
    std::vector<Caso> sentencias;
    for (const auto& [contenido, esperado] : casos)
        sentencias.push_back(
            {u"SELECT '"_s + contenido + u"' FROM T"_s,
             u"SELECT "_s + (esperado.isEmpty() ? u"'"_s + contenido + u"'"_s : fecha(esperado)) + u" FROM T"_s});
    comprobar(kOracle, sentencias);
}

// Each occurrence is converted where it stands and never twice. The same literal written twice, or
// '1/2/2003' beside its padded form, gives the same TO_DATE each time.
TEST(ORACLE_Dicc, LaMismaFechaDosVecesSeConvierteUnaVezEnCadaLugar) {
    comprobar(kOracle,
              {
                  {u"SELECT * FROM T WHERE FECHA_DESDE = '01/02/2003' OR FECHA_HASTA = '01/02/2003'"_s,
                   u"SELECT * FROM T WHERE "_s + dia(u"FECHA_DESDE"_s) + u" = "_s + fecha(u"01/02/2003"_s) + u" OR "_s +
                       dia(u"FECHA_HASTA"_s) + u" = "_s + fecha(u"01/02/2003"_s)},
                  {u"SELECT '01/02/2003', '1/2/2003', 'x' FROM T"_s,
                   u"SELECT "_s + fecha(u"01/02/2003"_s) + u", "_s + fecha(u"01/02/2003"_s) + u", 'X' FROM T"_s},
              });
}

// CHARINDEX with two or three arguments becomes InStr, with the first two swapped and any third
// kept; nested calls convert from the inside out. Arguments split only at top-level commas, so
// commas inside literals, doubled quotes, parentheses or quoted names stay put. A ')' inside
// quotes does not close the call, and blanks around arguments are dropped.
TEST(ORACLE_Dicc, Charindex) {
    comprobar(
        kOracle,
        {
            {u"SELECT CHARINDEX(',', NOMBRE, CHARINDEX(',', NOMBRE) + 1) FROM T"_s,
             u"SELECT InStr(NOMBRE, ',', InStr(NOMBRE, ',') + 1) FROM T"_s},
            {u"SELECT * FROM T WHERE CHARINDEX('a, b', SUBSTRING(NOMBRE, 1, 5)) > 0"_s,
             u"SELECT * FROM T WHERE InStr(SUBSTRING( NOMBRE, 1, 5), 'A, B') > 0"_s},
            {u"SELECT charindex ( ')', A ) FROM T"_s, u"SELECT InStr(A, ')') FROM T"_s},
            {u"SELECT CHARINDEX('it''s, (', A) FROM T"_s, u"SELECT InStr(A, 'IT''S, (') FROM T"_s},
            // Inside a literal, or not called, only the name changes; another number of arguments keeps them.
            {u"SELECT 'charindex(a, b)', CHARINDEX_X FROM T"_s, u"SELECT 'InStr(A, B)', InStr_X FROM T"_s},
            {u"SELECT CHARINDEX(A) , CHARINDEX(A, B, C, D) FROM T"_s, u"SELECT InStr(A) , InStr(A, B, C, D) FROM T"_s},
            {u"SELECT CHARINDEX (A, (B"_s, u"SELECT InStr (A, (B"_s},
            // Commas inside quoted names (brackets are quoted names by then) do not split either.
            {u"SELECT charindex(\"a,b\", c) FROM T"_s, u"SELECT InStr(C, \"A,B\") FROM T"_s},
            {u"SELECT charindex('a', [b,c]) FROM T"_s, u"SELECT InStr(\"B,C\", 'A') FROM T"_s},
            {u"SELECT CHARINDEX(\"it's\", [x)'y]) + CHARINDEX('z', W) FROM T"_s,
             u"SELECT InStr(\"X)'Y\", \"IT'S\") + InStr(W, 'Z') FROM T"_s},
            {u"SELECT CHARINDEX(\"CHARINDEX(a, b)\", A), \"CHARINDEX\" FROM T"_s,
             u"SELECT InStr(A, \"InStr(A, B)\"), \"InStr\" FROM T"_s},
            {u"SELECT CHARINDEX(CHARINDEX(CHARINDEX(A, B), C, 1), D), CHARINDEX(E, F, CHARINDEX(G, H)) FROM T"_s,
             u"SELECT InStr(D, InStr(C, InStr(B, A), 1)), InStr(F, E, InStr(H, G)) FROM T"_s},
        });
}

TEST(ORACLE_Dicc, TokenDeMasDe32767Caracteres) {
    // A single token of 40000 characters, whether inside a literal or bare, must not stop the date
    // column after it from being wrapped. The three blanks before '=' come back as one.
    const QString largo(40000, u'A');
    comprobar(kOracle, {
                           {u"SELECT * FROM T WHERE X = '"_s + largo + u"' AND FECHA = '01/02/2003'"_s,
                            u"SELECT * FROM T WHERE X = '"_s + largo + u"' AND "_s + dia(u"FECHA"_s) + u" = "_s +
                                fecha(u"01/02/2003"_s)},
                           {u"SELECT * FROM T WHERE "_s + largo + u"   = FECHA"_s,
                            u"SELECT * FROM T WHERE "_s + largo + u" = "_s + dia(u"FECHA"_s)},
                       });
}

// Each statement the translator cannot take raises vb::Error with InvalidProcedureCall: a TOP with
// no count, an unclosed literal, or a literal left open at the end.
TEST(ORACLE_Dicc, Errores) {
    DB_Dll d;
    d.gConnString = kOracle;
    for (const QString& sql : {u"SELECT TOP 10"_s, u"SELECT * FROM T WHERE A = 'X"_s, u"SELECT 'A', 'B FROM T"_s}) {
        SCOPED_TRACE(sql.toStdString());
        // ADD_FAILURE catches a call that returns normally. An exception of any other type escapes
        // the catch and fails the test on its own.
        try {
            d.ORACLE_Dicc(sql);
            ADD_FAILURE() << "sin error";
        } catch (const vb::Error& e) { EXPECT_EQ(e.number(), vb::err::InvalidProcedureCall); }
    }
}

}  // namespace
