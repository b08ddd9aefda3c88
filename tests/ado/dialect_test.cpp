// The SQL Server constructs the embedded provider rewrites, and the connection text parser.
#include "ado/connection_text.h"
#include "ado/sqlite/dialect.h"
#include "support/oracle_on_sqlite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Each case gives SQL Server text and the exact text toSqliteDialect must return, spaces included.
// "TOP n" or "TOP (n)" is cut out where it stood, leaving the blanks on both sides, so "SELECT TOP
// 1 * FROM T" becomes "SELECT  * FROM T LIMIT 1". The LIMIT goes at the end of the same query:
// before a trailing comment, before a ';', or inside a subquery's closing parenthesis. Quoted
// text, a TOP without a number, and TOP with PERCENT are returned unchanged.
TEST(DialectoSqlite, ReescrituraDeTopYCompania) {
    struct Caso {
        QString entrada;
        QString salida;
    };
    const Caso casos[] = {
        {u"SELECT TOP 1 * FROM T"_s, u"SELECT  * FROM T LIMIT 1"_s},
        {u"select top 10 a from t order by a;"_s, u"select  a from t order by a LIMIT 10;"_s},
        {u"SELECT DISTINCT TOP 3 A FROM T"_s, u"SELECT DISTINCT  A FROM T LIMIT 3"_s},
        {u"SELECT TOP (5) A FROM T"_s, u"SELECT  A FROM T LIMIT 5"_s},
        {u"SELECT * FROM T WHERE A IN (SELECT TOP 2 A FROM U ORDER BY A) ORDER BY A"_s,
         u"SELECT * FROM T WHERE A IN (SELECT  A FROM U ORDER BY A LIMIT 2) ORDER BY A"_s},
        {u"SELECT TOP 1 A FROM T WHERE B = (SELECT MAX(B) FROM T) -- fin"_s,
         u"SELECT  A FROM T WHERE B = (SELECT MAX(B) FROM T) LIMIT 1 -- fin"_s},
        {u"SELECT 'SELECT TOP 5' AS X FROM T"_s, u"SELECT 'SELECT TOP 5' AS X FROM T"_s},
        {u"SELECT TOP FROM T"_s, u"SELECT TOP FROM T"_s},  // a column named TOP
        {u"SELECT TOP 1 A FROM T; SELECT TOP 2 B FROM U"_s, u"SELECT  A FROM T LIMIT 1; SELECT  B FROM U LIMIT 2"_s},
        {u"SELECT TOP 50 PERCENT A FROM T"_s, u"SELECT TOP 50 PERCENT A FROM T"_s},  // left alone: fails
        {u"SELECT ISNULL(A, 'x') FROM dbo.T"_s, u"SELECT IFNULL(A, 'x') FROM T"_s},
        {u"SELECT * FROM [dbo].[T] JOIN GESTION.dbo.U ON 1=1"_s, u"SELECT * FROM [T] JOIN U ON 1=1"_s},
        {u"INSERT INTO T VALUES (N'año')"_s, u"INSERT INTO T VALUES ('año')"_s},
        {u"BEGIN TRAN"_s, u"BEGIN TRANSACTION"_s},
        {u"SET NOCOUNT ON\r\nUPDATE T SET NOCOUNT = 1"_s, u"\r\nUPDATE T SET NOCOUNT = 1"_s},
        // A trimmed column compared with "=" keeps comparing without case.
        {u"SELECT TOP 1 * FROM U WHERE LTRIM(RTRIM(nombre)) ='ANA' "_s,
         u"SELECT  * FROM U WHERE LTRIM(RTRIM(nombre)) COLLATE NOCASE ='ANA' LIMIT 1 "_s},
        {u"SELECT RTRIM(A) FROM U"_s, u"SELECT RTRIM(A) FROM U"_s},
    };
    // The input is streamed into the failure message, so a failing case names itself among the
    // others.
    for (const Caso& c : casos) EXPECT_EQ(ado::sqlite::toSqliteDialect(c.entrada), c.salida) << c.entrada.toStdString();
}

// What the Oracle translation writes, turned back by the tests' emulation and then run by the
// embedded provider: every limit ends as a LIMIT at the end of its own query.
TEST(DialectoSqlite, OracleEmuladoSobreSqlite) {
    struct Caso {
        QString entrada;
        QString salida;
    };
    // Each input passes through the tests' oracleToSqlite and then toSqliteDialect. "ROWNUM <= n"
    // gives LIMIT n, and "ROWNUM < n" gives LIMIT n-1, so "ROWNUM < 3" ends as LIMIT 2. Split
    // operators such as "< =", "> =" and "< >" are joined. A WHERE whose only test was the ROWNUM
    // loses the WHERE. Text inside single or double quotes is left alone.
    const Caso casos[] = {
        {u"SELECT  CODIGO FROM MA_CUENTAS WHERE NIVEL = 1 AND ROWNUM <= 10 ORDER BY CODIGO"_s,
         u"SELECT   CODIGO FROM MA_CUENTAS WHERE NIVEL = 1  ORDER BY CODIGO LIMIT 10"_s},
        {u"select  * from ma_cuentas WHERE ROWNUM <= 1"_s, u"select   * from ma_cuentas LIMIT 1 "_s},
        {u"SELECT * FROM T WHERE A = 1 AND ROWNUM < = 1"_s, u"SELECT  * FROM T WHERE A = 1 LIMIT 1 "_s},
        {u"SELECT * FROM T WHERE FECHA> =X AND B < > 2"_s, u"SELECT * FROM T WHERE FECHA>=X AND B <> 2"_s},
        {u"SELECT * FROM T WHERE ROWNUM < 3 AND A = 1"_s, u"SELECT  * FROM T WHERE  A = 1 LIMIT 2"_s},
        {u"SELECT SYSDATE FROM DUAL"_s, u"SELECT GETDATE() FROM DUAL"_s},
        {u"select  Codigo from MA_CUENTAS order by Codigo FETCH FIRST 5 ROWS ONLY"_s,
         u"select   Codigo from MA_CUENTAS order by Codigo LIMIT 5 "_s},
        {u"SELECT DISTINCT A FROM T FETCH FIRST 2 ROWS ONLY"_s, u"SELECT DISTINCT  A FROM T LIMIT 2 "_s},
        {u"SELECT * FROM T WHERE A IN (SELECT  A FROM U ORDER BY A FETCH FIRST 3 ROWS ONLY) ORDER BY A"_s,
         u"SELECT * FROM T WHERE A IN (SELECT   A FROM U ORDER BY A LIMIT 3 ) ORDER BY A"_s},
        {u"SELECT 'ROWNUM <= 1', \"FETCH FIRST 1 ROWS ONLY\" FROM T"_s,
         u"SELECT 'ROWNUM <= 1', \"FETCH FIRST 1 ROWS ONLY\" FROM T"_s},
    };
    // Both sides are compared as std::string, so a failure prints the two texts in full; the
    // blanks the rewriting leaves are part of what is expected.
    for (const Caso& c : casos)
        EXPECT_EQ(ado::sqlite::toSqliteDialect(oracleToSqlite(c.entrada)).toStdString(), c.salida.toStdString());
    // The embedded provider itself leaves Oracle text alone (and SQLite then refuses it).
    for (const QString& oracle : {u"SELECT * FROM T WHERE ROWNUM <= 1"_s, u"SELECT * FROM T WHERE A > = 1"_s,
                                  u"SELECT * FROM T FETCH FIRST 1 ROWS ONLY"_s})
        EXPECT_EQ(ado::sqlite::toSqliteDialect(oracle), oracle);
}

// analyzeSelect(...).simple is true for a SELECT over a single table, even when a subquery in
// WHERE lists two tables. A comma join, an explicit JOIN, DISTINCT, GROUP BY, UNION, a SELECT with
// no FROM, or a statement that is not a SELECT make it false.
TEST(DialectoSqlite, ConsultasActualizables) {
    struct Caso {
        QString sql;
        bool simple;
    };
    const Caso casos[] = {
        {u"SELECT * FROM MA_CUENTAS"_s, true},
        {u"SELECT A, B FROM T WHERE A IN (SELECT A FROM U, V) ORDER BY A"_s, true},
        {u"SELECT * FROM T, U"_s, false},
        {u"SELECT * FROM T INNER JOIN U ON T.A = U.A"_s, false},
        {u"SELECT DISTINCT A FROM T"_s, false},
        {u"SELECT A FROM T GROUP BY A"_s, false},
        {u"SELECT A FROM T UNION SELECT A FROM U"_s, false},
        {u"SELECT 1"_s, false},
        {u"PRAGMA table_info(T)"_s, false},
    };
    for (const Caso& c : casos) EXPECT_EQ(ado::sqlite::analyzeSelect(c.sql).simple, c.simple) << c.sql.toStdString();
    // insertAt is 10 here, the index just past "SELECT ALL": the 'S' is at 0 and "SELECT ALL" is
    // ten characters long.
    EXPECT_EQ(ado::sqlite::analyzeSelect(u"SELECT ALL * FROM T"_s).insertAt, 10);
}

// Keys are matched without regard to case and with their blanks trimmed, so "Database " answers to
// DATABASE and " UId " answers to uid. Values are trimmed at the ends (" ana " gives "ana") but
// keep their inner blanks ("datos/a b.db").
TEST(CadenaDeConexion, ClavesSinMayusculasNiBlancos) {
    const auto t = ado::ConnectionText::parse(
        u"PROVIDER=SQLOLEDB;Server=(sqlite);Database =datos/a b.db; UId = ana ;Pwd=se;cr\"e\"t;"_s);
    EXPECT_EQ(t.value(u"provider"_s), u"SQLOLEDB"_s);
    EXPECT_EQ(t.value(u"DATABASE"_s), u"datos/a b.db"_s);
    // valueOf takes alternative key names; here "User ID" is absent and only "uid" matches the UId
    // item.
    EXPECT_EQ(t.valueOf({u"User ID"_s, u"uid"_s}), u"ana"_s);
    EXPECT_TRUE(t.has(u" server "_s));
    // Only the names actually written count: a Pwd item does not answer for Password.
    EXPECT_FALSE(t.has(u"Password"_s));
    // A key that is not present gives a null QString, not an error.
    EXPECT_EQ(t.value(u"no"_s), QString());

    // Braces, double quotes and single quotes each delimit a value, so a ';' inside them stays in
    // the value. Inside single quotes a doubled '' reads as one quote, so 'a''b' gives a'b.
    const auto q = ado::ConnectionText::parse(u"Driver={SQLite3 ODBC Driver};Database=\"x;y.db\";Password='a''b'"_s);
    EXPECT_EQ(q.value(u"Driver"_s), u"SQLite3 ODBC Driver"_s);  // braces are delimiters, not part of the value
    EXPECT_EQ(q.value(u"Database"_s), u"x;y.db"_s);
    EXPECT_EQ(q.value(u"Password"_s), u"a'b"_s);
}

// mask writes **** over the value of each password key, an empty one included, and leaves other
// items as written, a quoted value with its ';' among them. It ends the text with ';' even when
// the input had none.
TEST(CadenaDeConexion, ContrasenasOcultas) {
    EXPECT_EQ(ado::ConnectionText::mask(u"Provider=OraOLEDB.Oracle.1;Data Source=X;User Id=ana;Password=secreta;"_s),
              u"Provider=OraOLEDB.Oracle.1;Data Source=X;User Id=ana;Password=****;"_s);
    EXPECT_EQ(ado::ConnectionText::mask(u"DSN=a;UID=b;PWD=c"_s), u"DSN=a;UID=b;PWD=****;"_s);
    EXPECT_EQ(ado::ConnectionText::mask(u"Server=s;pwd=;Database=\"a;b\""_s), u"Server=s;pwd=****;Database=\"a;b\";"_s);
    // isPasswordKey trims the key first, and it also recognises a provider-specific name such as
    // "Jet OLEDB:Database Password".
    EXPECT_TRUE(ado::ConnectionText::isPasswordKey(u" Pwd"_s));
    EXPECT_TRUE(ado::ConnectionText::isPasswordKey(u"Jet OLEDB:Database Password"_s));
    EXPECT_FALSE(ado::ConnectionText::isPasswordKey(u"User ID"_s));
}
