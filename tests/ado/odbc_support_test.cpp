// The ODBC provider's texts and codes, without a driver: what the driver manager receives,
// what the connection reports, how SQLSTATEs and driver types map to the classic codes.
#include "ado/odbc/connect.h"
#include "ado/odbc/errors.h"
#include "ado/odbc/sql.h"
#include "ado/odbc/sqlserver.h"
#include "ado/odbc/types.h"
#include "vb/error.h"

#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;
using namespace ado;

namespace {

// Clears the configuration variables and the routes for one test and puts them back after it.
class OdbcConfigTest : public ::testing::Test {
protected:
    // The variables the driver text reads. Each test starts with all of them unset, so a
    // developer's own settings cannot change the expected strings. saved_ is indexed in this same
    // order.
    static constexpr const char* kVariables[] = {"RUBRO_ODBC_SQLSERVER_DRIVER", "RUBRO_ODBC_ORACLE_DRIVER",
                                                 "RUBRO_ODBC_TDS_VERSION", "RUBRO_ODBC_SQLSERVER_OPTIONS",
                                                 "RUBRO_ODBC_ORACLE_OPTIONS"};
    // An unset variable is saved as nullopt, not as an empty value, so TearDown can tell "unset"
    // from "set to empty". The routes are pinned to FreeTDS and Oracle, and the expected
    // DRIVER={…} values depend on that.
    void SetUp() override {
        for (const char* v : kVariables) {
            saved_.push_back(qEnvironmentVariableIsSet(v) ? std::optional<QByteArray>(qgetenv(v)) : std::nullopt);
            qunsetenv(v);
        }
        sqlServer_ = route(Family::SqlServer);
        oracle_ = route(Family::Oracle);
        setRoute(Family::SqlServer, Route{false, u"FreeTDS"_s});
        setRoute(Family::Oracle, Route{false, u"Oracle"_s});
    }
    // Walks the same indices as SetUp: a saved value is put back, and a variable that was unset is
    // unset again even if a test set it.
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i])
                qputenv(kVariables[i], *saved_[i]);
            else
                qunsetenv(kVariables[i]);
        }
        setRoute(Family::SqlServer, sqlServer_);
        setRoute(Family::Oracle, oracle_);
    }
    // Parses the text the way a caller would and builds the driver text; the family defaults to
    // SQL Server.
    static QString driverText(const QString& text, Family family = Family::SqlServer) {
        return odbc::driverText(ConnectionText::parse(text), family);
    }

private:
    std::vector<std::optional<QByteArray>> saved_;
    Route sqlServer_, oracle_;
};

// Each case goes through parse and driverText for its family; the input text is streamed with a
// failure so the failing case can be found.
TEST_F(OdbcConfigTest, TextoParaElAdministradorDeControladores) {
    struct Case {
        QString text;
        Family family;
        QString expected;
    };
    // The FreeTDS suffix the SQL Server cases end with. In the SQLEXPRESS case the text's own
    // TDS_Version=7.2 replaces 7.4 while ClientCharset=UTF-8 is still added.
    const QString tds = u"TDS_Version=7.4;ClientCharset=UTF-8;"_s;
    // Both db1:1433 and tcp:db1,1433 become Server=db1;Port=1433, and (local) becomes localhost.
    // Keys are renamed to the driver's spelling, even with the space in "Database =". In the brace
    // case the closing brace inside the value is doubled: a;b}c becomes {a;b}}c}.
    const Case cases[] = {
        // The SQL Server form the library builds: the port beside the host becomes FreeTDS's Port.
        {u"PROVIDER=SQLOLEDB;Server=db1:1433;Database =Conta;UId=sa;Pwd=clave;"_s, Family::SqlServer,
         u"DRIVER={FreeTDS};Server=db1;Port=1433;Database=Conta;UID=sa;PWD=clave;"_s + tds},
        {u"PROVIDER=SQLOLEDB;Server=tcp:db1,1433;Database =Conta;UId=sa;Pwd=;"_s, Family::SqlServer,
         u"DRIVER={FreeTDS};Server=db1;Port=1433;Database=Conta;UID=sa;PWD=;"_s + tds},
        {u"PROVIDER=SQLOLEDB;Server=(local);Database =Conta;UId=sa;Pwd=x;"_s, Family::SqlServer,
         u"DRIVER={FreeTDS};Server=localhost;Database=Conta;UID=sa;PWD=x;"_s + tds},
        // An instance name stays; the extended text passes through and its keys win over the defaults.
        {u"PROVIDER=SQLOLEDB;Server=SRV\\SQLEXPRESS;Database =C;UId=u;Pwd=p;Encrypt=no;TDS_Version=7.2;"_s,
         Family::SqlServer,
         u"DRIVER={FreeTDS};Server=SRV\\SQLEXPRESS;Database=C;UID=u;PWD=p;Encrypt=no;TDS_Version=7.2;ClientCharset=UTF-8;"_s},
        // A password that holds ';' or '}' is braced, so it reaches the driver whole.
        {u"PROVIDER=SQLOLEDB;Server=h;UId=u;Pwd=\"a;b}c\";"_s, Family::SqlServer,
         u"DRIVER={FreeTDS};Server=h;UID=u;PWD={a;b}}c};"_s + tds},
        {u"Provider=OraOLEDB.Oracle.1;Data Source=PROD;User Id=u;Password=p;"_s, Family::Oracle,
         u"DRIVER={Oracle};DBQ=PROD;UID=u;PWD=p;"_s},
        // An ODBC text goes as written, without the provider; OLE DB names become ODBC ones.
        {u"Provider=MSDASQL.1;DSN=conta;UID=u;PWD=p;"_s, Family::SqlServer, u"DSN=conta;UID=u;PWD=p;"_s},
        {u"Provider=MSDASQL;Data Source=conta;User ID=u;Password=p;"_s, Family::SqlServer, u"DSN=conta;UID=u;PWD=p;"_s},
        {u"Driver={SQLite3};Database=/tmp/a b.db;"_s, Family::SqlServer, u"Driver={SQLite3};Database=/tmp/a b.db;"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(driverText(c.text, c.family), c.expected) << c.text.toStdString();
}

// The first expectation shows Microsoft's layout: the port joins the server as db1,1433, there are
// no TDS_Version or ClientCharset keys, and the options are appended after the user's keys.
TEST_F(OdbcConfigTest, ElControladorSaleDeLaRutaODeLaVariable) {
    const QString text = u"PROVIDER=SQLOLEDB;Server=db1:1433;Database =C;UId=u;Pwd=p;"_s;
    // Microsoft's driver takes the port in the server name and has no FreeTDS keys.
    qputenv("RUBRO_ODBC_SQLSERVER_DRIVER", "ODBC Driver 18 for SQL Server");
    // The options value has no trailing ';'; the expected texts show one added.
    qputenv("RUBRO_ODBC_SQLSERVER_OPTIONS", "TrustServerCertificate=yes;Encrypt=yes");
    EXPECT_EQ(driverText(text),
              u"DRIVER={ODBC Driver 18 for SQL Server};Server=db1,1433;Database=C;UID=u;PWD=p;"
              "TrustServerCertificate=yes;Encrypt=yes;"_s);
    // A route the program sets wins over the variable.
    setRoute(Family::SqlServer, Route{false, u"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"_s});
    // The TDS version variable replaces the 7.4 default. The options variable still applies and
    // comes after ClientCharset.
    qputenv("RUBRO_ODBC_TDS_VERSION", "8.0");
    EXPECT_EQ(driverText(text),
              u"DRIVER={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};Server=db1;Port=1433;"
              "Database=C;UID=u;PWD=p;TDS_Version=8.0;ClientCharset=UTF-8;"
              "TrustServerCertificate=yes;Encrypt=yes;"_s);

    // The Oracle family takes its driver name from its own variable here, and its text gets none
    // of the SQL Server options set above.
    qputenv("RUBRO_ODBC_ORACLE_DRIVER", "Oracle 21 ODBC driver");
    EXPECT_EQ(driverText(u"Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=u;Password=p;"_s, Family::Oracle),
              u"DRIVER={Oracle 21 ODBC driver};DBQ=XE;UID=u;PWD=p;"_s);
}

// The connection reports its text in OLE DB form, without the password. Provider names gain ".1"
// and Persist Security Info=False is added.
TEST_F(OdbcConfigTest, CadenaInformadaSinContrasena) {
    struct Case {
        QString text;
        Family family;
        QString expected;
    };
    // For SQLOLEDB, Database becomes Initial Catalog and the server is reported as given
    // (db1:1433). MSDASQL keeps its ODBC keys and loses only PWD.
    const Case cases[] = {
        {u"PROVIDER=SQLOLEDB;Server=db1:1433;Database =Conta;UId=sa;Pwd=Secreto123;"_s, Family::SqlServer,
         u"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=Conta;Data Source=db1:1433"_s},
        {u"Provider=OraOLEDB.Oracle.1;Data Source=PROD;User Id=u;Password=Secreto123;"_s, Family::Oracle,
         u"Provider=OraOLEDB.Oracle.1;Persist Security Info=False;User ID=u;Data Source=PROD"_s},
        {u"Provider=MSDASQL;DSN=conta;UID=u;PWD=Secreto123;"_s, Family::SqlServer,
         u"Provider=MSDASQL.1;DSN=conta;UID=u;"_s},
    };
    for (const Case& c : cases) {
        const QString reported = odbc::reportedText(ConnectionText::parse(c.text), c.family);
        EXPECT_EQ(reported, c.expected);
        // Checks that the password appears nowhere in the result, not only that the expected key
        // order was produced.
        EXPECT_FALSE(reported.contains(u"Secreto123"_s));
    }
}

// resultCode chooses a classic code from the SQLSTATE, the native number and the message text
// together. State 42000 alone gives DB_E_ERRORSINCOMMAND with native 102 but E_FAIL with 18456 or
// 4060, so the native number decides within a state. Connection, login, informational (01000) and
// driver-manager (IM002) states all end as E_FAIL.
TEST(OdbcCodes, EstadosSqlACodigosClasicos) {
    using namespace vb::err;
    struct Case {
        const char16_t* state;
        int32_t native;
        const char16_t* message;
        int32_t expected;
    };
    const Case cases[] = {
        {u"42S02", 208, u"", DB_E_NOTABLE},
        {u"42000", 102, u"", DB_E_ERRORSINCOMMAND},
        {u"37000", 0, u"", DB_E_ERRORSINCOMMAND},
        {u"42S22", 207, u"", DB_E_ERRORSINCOMMAND},
        {u"42S01", 2714, u"", DB_E_ERRORSINCOMMAND},
        {u"22003", 8115, u"", DB_E_ERRORSINCOMMAND},
        {u"23000", 2627, u"", DB_E_INTEGRITYVIOLATION},
        {u"HYT00", 0, u"", DB_E_TIMEOUT},
        {u"08001", 0, u"", E_FAIL},
        {u"08S01", 20009, u"", E_FAIL},
        // A refused login: 28000 from Microsoft's driver, 42000 with 18456 from FreeTDS.
        {u"28000", 18456, u"", E_FAIL},
        {u"42000", 18456, u"", E_FAIL},
        {u"42000", 4060, u"", E_FAIL},
        {u"01000", 0, u"", E_FAIL},
        {u"IM002", 0, u"", E_FAIL},
        // The SQLite driver says HY000 for everything; its messages tell the cases apart.
        {u"HY000", 1, u"[SQLite]no such table: X (1)", DB_E_NOTABLE},
        {u"HY000", 1, u"[SQLite]near \"SELEC\": syntax error (1)", DB_E_ERRORSINCOMMAND},
        {u"HY000", 19, u"[SQLite]UNIQUE constraint failed: T.ID (19)", DB_E_INTEGRITYVIOLATION},
        {u"HY000", 0, u"[SQLite]otra cosa", E_FAIL},
    };
    // The state and native number are streamed with a failure, since several cases share a state.
    for (const Case& c : cases)
        EXPECT_EQ(odbc::resultCode(QString::fromUtf16(c.state), c.native, QString::fromUtf16(c.message)), c.expected)
            << QString::fromUtf16(c.state).toStdString() << " " << c.native;
}

// A message is scrubbed in two ways. The known password is replaced wherever it occurs, and the
// value after any PWD or Password key is replaced too, whatever its case, with spaces around '='
// or a braced value.
TEST(OdbcCodes, LaContrasenaNoApareceEnLosMensajes) {
    EXPECT_EQ(odbc::scrubPassword(u"falló DRIVER={FreeTDS};UID=u;PWD=Secreto123;Server=h"_s, u"Secreto123"_s),
              u"falló DRIVER={FreeTDS};UID=u;PWD=****;Server=h"_s);
    // The known password "zz" occurs nowhere, yet both key forms are masked: the whole braced
    // {a;b} and the lower-case password=x.
    EXPECT_EQ(odbc::scrubPassword(u"Password = {a;b} y password=x"_s, u"zz"_s), u"Password = **** y password=****"_s);
    EXPECT_EQ(odbc::scrubPassword(u"Login failed for Secreto123."_s, u"Secreto123"_s), u"Login failed for ****."_s);
    // Too short to tell from ordinary words: left as it is.
    EXPECT_EQ(odbc::scrubPassword(u"Login failed for user 'sa'."_s, u"sa"_s), u"Login failed for user 'sa'."_s);
}

// singleTableOf gives a name only when a SELECT reads exactly one table, and an empty QString
// otherwise. Leading comments, a trailing ';' and an alias are dropped. A comma inside a string
// literal or inside a WHERE subquery does not count as a second table, but a join, grouping,
// DISTINCT, UNION, a derived table or a non-SELECT does.
TEST(OdbcCodes, TablaUnicaDeUnaConsulta) {
    const QPair<QString, QString> cases[] = {
        {u"SELECT * FROM MA_CUENTAS"_s, u"MA_CUENTAS"_s},
        {u"select top 1 codigo, nombre from dbo.MA_CUENTAS c where codigo = 'a,b' order by 1"_s, u"dbo.MA_CUENTAS"_s},
        {u"SELECT * FROM [dbo].[Mis Cuentas] WHERE X IN (SELECT Y FROM Z, W)"_s, u"[dbo].[Mis Cuentas]"_s},
        {u"  -- comentario\nSELECT A FROM T;"_s, u"T"_s},
        {u"SELECT A FROM T, U"_s, {}},
        {u"SELECT A FROM T JOIN U ON U.K = T.K"_s, {}},
        {u"SELECT A, COUNT(*) FROM T GROUP BY A"_s, {}},
        {u"SELECT DISTINCT A FROM T"_s, {}},
        {u"SELECT A FROM T UNION SELECT A FROM U"_s, {}},
        {u"SELECT A FROM (SELECT A FROM T) X"_s, {}},
        {u"UPDATE T SET A = 1"_s, {}},
    };
    for (const auto& [sql, table] : cases) EXPECT_EQ(odbc::singleTableOf(sql), table) << sql.toStdString();
}

// On SQL Server each statement that changes rows is followed by a SELECT of its own count; a text
// whose statements cannot be told apart goes as written (its count is then the driver's).
TEST(OdbcCodes, CadaSentenciaConSuCuenta) {
    struct Case {
        QString sql;
        // How many count SELECTs countedText is expected to add; -1 means the text must come back
        // unchanged, with counted false.
        int counts;  // -1: sent as written
    };
    // A ';' inside quotes and CASE … END do not split statements. SET NOCOUNT, SELECT and the
    // transaction statements get no count, which is why their cases expect 1. A WITH prefix stays
    // with its UPDATE, and a trailing comment is allowed. IF, two statements with no ';', SET @x,
    // EXEC and CREATE all go unchanged.
    const Case cases[] = {
        {u"UPDATE T SET A = 'x;y' WHERE B = 1"_s, 1},
        {u"UPDATE T SET A = CASE B WHEN 1 THEN 'a' ELSE 'c' END; DELETE FROM T WHERE A = 'b';"_s, 2},
        {u"SET NOCOUNT ON; INSERT INTO T SELECT * FROM U; SELECT 1"_s, 1},
        {u"BEGIN TRANSACTION; UPDATE T SET A = 1; COMMIT TRANSACTION"_s, 1},
        {u"WITH C AS (SELECT K FROM U) UPDATE T SET A = 1 WHERE K IN (SELECT K FROM C)"_s, 1},
        {u"UPDATE T SET A = 1 -- al final\n"_s, 1},
        {u"IF EXISTS (SELECT 1 FROM T) UPDATE T SET A = 1"_s, -1},
        {u"UPDATE T SET A = 1 UPDATE U SET B = 2"_s, -1},
        {u"UPDATE T SET A = 1 SET @x = 2"_s, -1},
        {u"EXEC guardar 1"_s, -1},
        {u"CREATE TABLE X (A INT)"_s, -1},
    };
    for (const Case& c : cases) {
        const odbc::sqlserver::CountedText t = odbc::sqlserver::countedText(c.sql);
        if (c.counts < 0) {
            EXPECT_FALSE(t.counted) << c.sql.toStdString();
            EXPECT_EQ(t.sql, c.sql);
        } else {
            EXPECT_TRUE(t.counted) << c.sql.toStdString();
            // Counts exact copies of the separator and SELECT that countedText inserts, so a
            // different spacing or alias would count as zero.
            EXPECT_EQ(t.sql.count(u"\n;\nSELECT @@ROWCOUNT AS rubro_filas;\n"_s), c.counts) << t.sql.toStdString();
        }
    }
}

// adoType maps the ODBC SQL type code, column size, decimal digits and driver type name to an ADO
// type; definedSize then gives DefinedSize from that type and the column size.
TEST(OdbcCodes, TiposYTamanosClasicos) {
    struct Case {
        int sqlType;
        int64_t size;
        int digits;
        const char16_t* typeName;
        DataType type;
        int32_t definedSize;
    };
    // Fixed-width types report their byte width whatever the column size: int 10→4, smallint 5→2,
    // bigint 19→8. Character types keep the column size, and long types report 2147483647 even
    // when the size is 0. The type name can override the code: money, whether reported as decimal
    // 19,4 or as varchar (MONEY), gives adCurrency with size 8, and NUMERIC(10,2) described as
    // double gives adNumeric with size 19.
    const Case cases[] = {
        {12, 20, 0, u"varchar", adVarChar, 20},    // SQL_VARCHAR
        {-9, 40, 0, u"nvarchar", adVarWChar, 40},  // SQL_WVARCHAR
        {1, 4, 0, u"char", adChar, 4},             // SQL_CHAR
        {-1, 2147483647, 0, u"text", adLongVarChar, 2147483647},
        {-10, 0, 0, u"nvarchar", adLongVarWChar, 2147483647},
        {4, 10, 0, u"int", adInteger, 4},
        {5, 5, 0, u"smallint", adSmallInt, 2},
        {-6, 3, 0, u"tinyint", adUnsignedTinyInt, 1},
        {-5, 19, 0, u"bigint", adBigInt, 8},
        {8, 15, 0, u"float", adDouble, 8},
        {6, 15, 0, u"float", adDouble, 8},
        {7, 7, 0, u"real", adSingle, 4},
        {3, 18, 2, u"decimal", adNumeric, 19},
        {2, 38, 0, u"NUMBER", adNumeric, 19},
        {3, 19, 4, u"money", adCurrency, 8},
        {12, 255, 0, u"MONEY", adCurrency, 8},        // the SQLite driver's MONEY
        {8, 10, 0, u"NUMERIC(10,2)", adNumeric, 19},  // ... and its NUMERIC, described as double
        {93, 23, 3, u"datetime", adDBTimeStamp, 16},
        {91, 10, 0, u"date", adDBDate, 16},
        {-7, 1, 0, u"bit", adBoolean, 2},
    };
    for (const Case& c : cases) {
        const DataType t = odbc::adoType(c.sqlType, c.size, c.digits, QString::fromUtf16(c.typeName));
        EXPECT_EQ(t, c.type) << c.sqlType << " " << QString::fromUtf16(c.typeName).toStdString();
        EXPECT_EQ(odbc::definedSize(t, c.size), c.definedSize) << c.sqlType;
    }
}

}  // namespace
