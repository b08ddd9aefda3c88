// The embedded SQLite provider: the shared suite on it, and what only it does.
#include "ado/backend.h"
#include "ado/cells.h"
#include "ado/provider.h"
#include "support/compuerta.h"
#include "support/oracle_on_sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;
using ado::Recordset;

namespace {

QString embeddedText(const QString& file) {
    return u"PROVIDER=SQLOLEDB;Server=(sqlite);Database ="_s + file + u";UId=ana;Pwd=secreta;"_s;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Embebido, AdoBackendTest, ::testing::Values(Backend{"embebido", &embeddedText}), backendName);

class SqliteProviderTest : public ::testing::Test {
protected:
    TempDb db;

    void SetUp() override { db.exec(u"PRAGMA user_version = 1"_s); }  // the file exists from here on

    ado::ConnectionPtr connect(int timeout = 30) {
        auto cnn = std::make_shared<ado::Connection>();
        cnn->setCommandTimeout(timeout);
        cnn->Open(embeddedText(db.path()));
        return cnn;
    }
    vb::Variant scalar(ado::Connection& cnn, const QString& sql) {
        Recordset rs;
        rs.Open(sql, std::shared_ptr<ado::Connection>(&cnn, [](ado::Connection*) {}));
        return rs.Fields(0).Value();
    }
};

TEST_F(SqliteProviderTest, TopEnConsultasYSubconsultas) {
    db.exec(
        u"CREATE TABLE T (A INTEGER, B VARCHAR(5) COLLATE NOCASE);"
        "INSERT INTO T VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e');"_s);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"select top 2 * from T order by A desc"_s, cnn);
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Fields(u"A"_s).Value().toInt(), 5);
    rs.Close();
    rs.Open(u"SELECT COUNT(*) FROM T WHERE A IN (SELECT TOP 3 A FROM T ORDER BY A)"_s, cnn);
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 3);
    rs.Close();
    rs.Open(u"SELECT DISTINCT TOP 1 B FROM T WHERE B <> 'x' ORDER BY B"_s, cnn);
    EXPECT_EQ(rs.Fields(0).Value().toText(), u"a"_s);
    EXPECT_EQ(rs.RecordCount(), 1);
}

TEST_F(SqliteProviderTest, ArchivoInexistenteEsErrorDeConexion) {
    const QString missing = db.folder() + u"/typo.db"_s;
    ado::Connection cnn;
    const auto e = errorOf([&] { cnn.Open(embeddedText(missing)); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), vb::err::E_FAIL);
    ASSERT_EQ(cnn.Errors().Count(), 1);
    EXPECT_EQ(cnn.Errors().Item(0).SQLState, u"08001"_s);
    EXPECT_EQ(cnn.Errors().Item(0).NativeError & 0xff, SQLITE_CANTOPEN);
    EXPECT_TRUE(cnn.Errors().Item(0).Description.contains(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A file that is no database is a connection failure too.
    QFile junk(db.folder() + u"/texto.db"_s);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, 'x'));
    junk.close();
    EXPECT_TRUE(errorOf([&] { cnn.Open(embeddedText(junk.fileName())); }).has_value());
    EXPECT_EQ(cnn.Errors().Item(0).SQLState, u"08001"_s);
    EXPECT_EQ(cnn.Errors().Item(0).NativeError, SQLITE_NOTADB);
}

TEST_F(SqliteProviderTest, ArchivoRelativoAlDirectorioDeTrabajo) {
    db.exec(u"CREATE TABLE T (A INTEGER)"_s);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(db.folder()));
    ado::Connection cnn;
    const auto e = errorOf([&] { cnn.Open(u"Provider=SQLOLEDB;Server=(sqlite);Database=prueba.db;UId=ana;Pwd=x"_s); });
    QDir::setCurrent(before);
    EXPECT_FALSE(e.has_value());
}

TEST_F(SqliteProviderTest, CadenaDeConexionInformadaSinContrasena) {
    db.exec(u"CREATE TABLE T (A INTEGER)"_s);
    ado::Connection cnn;
    cnn.Open(embeddedText(db.path()));
    EXPECT_EQ(cnn.ConnectionString(),
              u"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=ana;Initial Catalog="_s + db.path() +
                  u";Data Source=(sqlite)"_s);
    EXPECT_EQ(cnn.DefaultDatabase(), db.path());
    cnn.setDefaultDatabase(db.path());
    EXPECT_TRUE(errorOf([&] { cnn.setDefaultDatabase(u"OTRA"_s); }).has_value());
    EXPECT_EQ(cnn.State(), ado::adStateOpen);
    cnn.Close();
    EXPECT_EQ(cnn.State(), ado::adStateClosed);
    EXPECT_EQ(errorOf([&] { cnn.Execute(u"SELECT 1"_s); })->number(), vb::err::ObjectClosed);
}

TEST_F(SqliteProviderTest, OracleEncaminadoAlArchivo) {
    db.exec(u"CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (7)"_s);
    const QString text = u"Provider=OraOLEDB.Oracle.1;Data Source="_s + db.path() + u";User Id=ana;Password=secreta;"_s;
    auto oracle = std::make_unique<OracleOnSqlite>();
    ado::Connection cnn;
    const auto e = errorOf([&] { cnn.Open(text); });
    ASSERT_FALSE(e.has_value()) << e->what();
    EXPECT_EQ(cnn.ConnectionString(),
              u"Provider=OraOLEDB.Oracle.1;Persist Security Info=False;User ID=ana;Data Source="_s + db.path());
    EXPECT_GT(cnn.ConnectionString().indexOf(u"ORACLE"_s, 0, Qt::CaseInsensitive), 0);
    EXPECT_EQ(scalar(cnn, u"SELECT A FROM T"_s).toInt(), 7);
    // What the library's Oracle translation writes runs too.
    cnn.Execute(
        u"CREATE TABLE MV (FECHA DATETIME, N VARCHAR(5)); INSERT INTO MV VALUES ('2003-02-01 10:00:00', 'A'),"
        " ('2003-02-28', 'B'), ('2003-03-01', 'C')"_s);
    EXPECT_EQ(scalar(cnn,
                     u"SELECT COUNT(*) FROM MV WHERE TO_DATE(TO_CHAR(FECHA,'DD/MM/YYYY'),'DD/MM/YYYY') >= "
                     "TO_DATE('01/02/2003','DD/MM/YYYY') AND TO_DATE(TO_CHAR(FECHA,'DD/MM/YYYY'),'DD/MM/YYYY') <= "
                     "TO_DATE('28/02/2003','DD/MM/YYYY')"_s)
                  .toInt(),
              2);
    Recordset top;
    top.Open(u"SELECT  N FROM MV WHERE N > 'A' AND ROWNUM <= 1 ORDER BY N"_s,
             std::shared_ptr<ado::Connection>(&cnn, [](ado::Connection*) {}));
    EXPECT_EQ(top.RecordCount(), 1);
    EXPECT_EQ(top.Fields(0).Value().toText(), u"B"_s);
    top.Close();
    top.Open(u"SELECT  N FROM MV WHERE N > 'A' ORDER BY N DESC FETCH FIRST 1 ROWS ONLY"_s,
             std::shared_ptr<ado::Connection>(&cnn, [](ado::Connection*) {}));
    EXPECT_EQ(top.RecordCount(), 1);
    EXPECT_EQ(top.Fields(0).Value().toText(), u"C"_s);
    EXPECT_EQ(scalar(cnn, u"SELECT NVL(NULL, 'x') || LENGTH(SYSDATE)"_s).toText().left(1), u"x"_s);
    EXPECT_EQ(ado::route(ado::Family::SqlServer).odbcDriver, u"FreeTDS"_s);
    EXPECT_EQ(ado::route(ado::Family::Oracle).odbcDriver, u"Oracle"_s);

    // Without the emulation Oracle goes to its ODBC driver again, and the embedded provider itself
    // knows nothing of the Oracle dialect.
    oracle.reset();
    ado::Connection odbc;
    EXPECT_TRUE(errorOf([&] { odbc.Open(text); }).has_value());
    EXPECT_NE(odbc.State(), ado::adStateOpen);
    auto plain = connect();
    EXPECT_TRUE(errorOf([&] { scalar(*plain, u"SELECT NVL(NULL, 'x')"_s); }).has_value());
    EXPECT_TRUE(errorOf([&] { scalar(*plain, u"SELECT A FROM T WHERE ROWNUM <= 1"_s); }).has_value());
}

TEST_F(SqliteProviderTest, ProveedorDesconocido) {
    ado::Connection cnn;
    const auto e = errorOf([&] { cnn.Open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb"_s); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), 3706);
}

TEST_F(SqliteProviderTest, CodigosDeError) {
    db.exec(u"CREATE TABLE T (A INTEGER PRIMARY KEY, B VARCHAR(10) NOT NULL, F DATETIME)"_s);
    auto cnn = connect();
    cnn->Execute(u"INSERT INTO T VALUES (1, 'x', NULL)"_s);
    struct Caso {
        QString sql;
        int32_t number;
        QString state;
        int native;
    };
    const Caso casos[] = {
        {u"SELECT * FROM NO_EXISTE"_s, vb::err::DB_E_NOTABLE, u"42S02"_s, SQLITE_ERROR},
        {u"SELEC * FROM T"_s, vb::err::DB_E_ERRORSINCOMMAND, u"42000"_s, SQLITE_ERROR},
        {u"SELECT NO_HAY FROM T"_s, vb::err::DB_E_ERRORSINCOMMAND, u"42S22"_s, SQLITE_ERROR},
        {u"INSERT INTO T VALUES (1, 'y', NULL)"_s, vb::err::DB_E_INTEGRITYVIOLATION, u"23000"_s,
         SQLITE_CONSTRAINT_PRIMARYKEY},
        {u"INSERT INTO T (A) VALUES (2)"_s, vb::err::DB_E_INTEGRITYVIOLATION, u"23000"_s, SQLITE_CONSTRAINT_NOTNULL},
        {u"SELECT * FROM T WHERE F = #2024-01-31#"_s, vb::err::DB_E_ERRORSINCOMMAND, u"42000"_s, SQLITE_ERROR},
        {u"SELECT * FROM T WHERE F > #1/31/2024"_s, vb::err::DB_E_ERRORSINCOMMAND, u"42000"_s, SQLITE_ERROR},
        {u"SELECT * FROM T WHERE F > #fecha"_s, vb::err::DB_E_ERRORSINCOMMAND, u"42000"_s, SQLITE_ERROR},
        {u"SELECT * FROM T WHERE A = @id"_s, vb::err::DB_E_ERRORSINCOMMAND, u"42000"_s, SQLITE_ERROR},
        {u"CREATE TABLE T (X INTEGER)"_s, vb::err::DB_E_ERRORSINCOMMAND, u"42S01"_s, SQLITE_ERROR},
    };
    for (const Caso& c : casos) {
        const auto viaExecute = errorOf([&] { cnn->Execute(c.sql); });
        ASSERT_TRUE(viaExecute.has_value()) << c.sql.toStdString();
        EXPECT_EQ(viaExecute->number(), c.number) << c.sql.toStdString();
        ASSERT_EQ(cnn->Errors().Count(), 1);
        EXPECT_EQ(cnn->Errors().Item(0).SQLState, c.state) << c.sql.toStdString();
        EXPECT_EQ(cnn->Errors().Item(0).NativeError, c.native) << c.sql.toStdString();
        EXPECT_FALSE(cnn->Errors().Item(0).Description.isEmpty());
        Recordset rs;
        const auto viaOpen = errorOf([&] { rs.Open(c.sql, cnn); });
        ASSERT_TRUE(viaOpen.has_value()) << c.sql.toStdString();
        EXPECT_EQ(viaOpen->number(), c.number) << c.sql.toStdString();
        EXPECT_EQ(rs.State(), ado::adStateClosed);
    }
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"1"_s);
}

// A database that cannot grow (as on a full disk) says so in Spanish, keeping the engine's words.
TEST_F(SqliteProviderTest, SinEspacioSeDiceEnCastellano) {
    db.exec(u"CREATE TABLE T (A INTEGER PRIMARY KEY, B VARCHAR(10))"_s);
    auto cnn = connect();
    Recordset paginas;
    paginas.Open(u"PRAGMA page_count"_s, cnn);
    cnn->Execute(u"PRAGMA max_page_count = "_s + paginas.Fields(0).Value().toText());
    const auto e = errorOf([&] {
        cnn->Execute(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO T SELECT i, 'xxxxxxxxxx' FROM n"_s);
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->description().startsWith(u"No queda espacio"_s)) << e->description().toStdString();
    EXPECT_TRUE(e->description().contains(u"database or disk is full"_s));
    EXPECT_EQ(cnn->Errors().Item(0).NativeError, SQLITE_FULL);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"0"_s);
}

TEST_F(SqliteProviderTest, FuncionesRegistradas) {
    db.exec(u"CREATE TABLE T (S VARCHAR(10))"_s);
    auto cnn = connect();
    struct Caso {
        QString expr;
        vb::Variant value;
    };
    const Caso casos[] = {
        {u"LEN('abc  ')"_s, vb::Variant(3)},
        {u"LEN('  a')"_s, vb::Variant(3)},
        {u"LEN('')"_s, vb::Variant(0)},
        {u"LEN('año')"_s, vb::Variant(3)},
        {u"LEN(NULL)"_s, vb::Variant::null()},
        {u"CHARINDEX('b', 'ABC')"_s, vb::Variant(2)},
        {u"CHARINDEX('x', 'abc')"_s, vb::Variant(0)},
        {u"CHARINDEX('an', 'banana', 3)"_s, vb::Variant(4)},
        {u"CHARINDEX('Ñ', 'año')"_s, vb::Variant(2)},
        {u"CHARINDEX('', 'abc')"_s, vb::Variant(0)},
        {u"CHARINDEX(NULL, 'abc')"_s, vb::Variant::null()},
        {u"ISNULL(NULL, 'x')"_s, vb::Variant(u"x"_s)},
        {u"isnull('a', 'x')"_s, vb::Variant(u"a"_s)},
        {u"LEN(GETDATE()) >= 19"_s, vb::Variant(1)},
        {u"CAST(substr(GETDATE(), 1, 4) AS INTEGER) >= 2024"_s, vb::Variant(1)},
    };
    for (const Caso& c : casos) EXPECT_EQ(scalar(*cnn, u"SELECT "_s + c.expr), c.value) << c.expr.toStdString();
    cnn->Execute(u"INSERT INTO T VALUES ('uno'); INSERT INTO T VALUES (NULL)"_s);
    EXPECT_EQ(scalar(*cnn, u"SELECT COUNT(*) FROM T WHERE ISNULL(S, '') = ''"_s).toInt(), 1);
}

// A set of texts tested by name: 1, 0 or NULL by exact characters, blanks around the value left
// out as trim() leaves them; never one of the engine's own functions, never callable from the
// file's schema, gone once dropped.
TEST_F(SqliteProviderTest, ConjuntoDeTextos) {
    db.exec(u"CREATE TABLE T (C VARCHAR(20)); INSERT INTO T VALUES ('0100001'), ('  0100001 '), ('0100001 x'), "
            "('ÑANDÚ'), ('ñandú'), (NULL), (100001), (char(9) || '0100001'), ('')"_s);
    auto cnn = connect();
    auto set = std::make_shared<ado::TextSet>();
    for (const QString& t : {u"0100001"_s, u"ñandú"_s, u"100001"_s}) set->add(t);
    ASSERT_TRUE(cnn->DefineTextSet(u"en_conjunto"_s, set));
    EXPECT_EQ(scalar(*cnn, u"SELECT group_concat(ifnull(EN_CONJUNTO(C), 'N'), '') FROM T"_s).toText(), u"11001N100"_s);
    EXPECT_EQ(scalar(*cnn, u"SELECT en_conjunto_count(C) FROM T"_s).toInt(), 4);
    EXPECT_EQ(scalar(*cnn, u"SELECT en_conjunto_count(C) FROM T WHERE 0"_s).toInt(), 0);
    // The aggregate gathers rows a batch at a time: thousands of rows, texts longer than a batch
    // holds and texts that fill one, counted as the row-by-row test counts them.
    cnn->Execute(
        u"CREATE TABLE L (C); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO L SELECT CASE WHEN i <= 1000 THEN iif(i % 2, 'ñandúz', ' 0100001') ELSE CASE i % 7 WHEN 0 THEN "
        "printf('%.*c', 2100 + i % 3, 'x') WHEN 1 THEN printf('%.*c', 700, 'y') WHEN 2 THEN NULL WHEN 3 THEN "
        "' 0100001' ELSE 'ñandú' || (i % 2) END END FROM n"_s);
    set->add(QString(2101, u'x'));
    set->add(QString(700, u'y'));
    EXPECT_EQ(scalar(*cnn, u"SELECT sum(en_conjunto(C)) || ' ' || en_conjunto_count(C) FROM L"_s).toText(),
              u"1833 1833"_s);

    // The schema cannot reach it: a view that calls it refuses to run.
    cnn->Execute(u"CREATE VIEW V AS SELECT en_conjunto(C) AS E FROM T"_s);
    EXPECT_THROW(scalar(*cnn, u"SELECT COUNT(*) FROM V"_s), vb::Error);
    cnn->Execute(u"DROP VIEW V"_s);

    for (const QString& nombre : {u"trim"_s, u"UPPER"_s, u"en conjunto"_s, u"x);--"_s, u""_s}) {
        EXPECT_THROW(cnn->DefineTextSet(nombre, set), vb::Error) << nombre.toStdString();
        cnn->Errors().Clear();
    }
    EXPECT_EQ(scalar(*cnn, u"SELECT trim(' a ')"_s).toText(), u"a"_s);

    cnn->DropTextSet(u"en_conjunto"_s);
    EXPECT_THROW(scalar(*cnn, u"SELECT en_conjunto('a')"_s), vb::Error);
    EXPECT_THROW(scalar(*cnn, u"SELECT en_conjunto_count('a')"_s), vb::Error);
    EXPECT_EQ(set.use_count(), 1);  // the engine let go of it
}

// A map of replacements by row key: the new text for a whole-number key it holds (a whole REAL
// too, as = compares them) whose value is still the old text byte for byte, NULL for a key it
// does not hold, an error for one it holds whose value changed; an UPDATE through it changes
// exactly its rows. Unsealed it is refused; dropped, the engine lets go of it.
TEST_F(SqliteProviderTest, MapaDeTextosPorClave) {
    db.exec(
        u"CREATE TABLE T (K, C); INSERT INTO T VALUES (1, 'a1'), (2.0, 'a2'), ('3', 'a3'), (8, 'a8'), "
        "(NULL, 'a1'), (9.5, 'a9')"_s);
    auto cnn = connect();
    auto map = std::make_shared<ado::TextMap>();
    for (int k = 7; k >= 1; --k) map->add(k, u"a"_s + QString::number(k), u"ñ"_s + QString::number(k));
    map->add(9, u"a9"_s, u"ñ9"_s);
    EXPECT_THROW(cnn->DefineTextMap(u"nuevo"_s, map), vb::Error);
    cnn->Errors().Clear();
    ASSERT_TRUE(map->seal());
    ASSERT_TRUE(cnn->DefineTextMap(u"nuevo"_s, map));
    EXPECT_EQ(scalar(*cnn, u"SELECT group_concat(ifnull(NUEVO(K, C), 'N'), ',') FROM T"_s).toText(),
              u"ñ1,ñ2,N,N,N,N"_s);
    int32_t cambiadas = 0;
    cnn->Execute(u"UPDATE T SET C = nuevo(K, C) WHERE nuevo(K, C) IS NOT NULL"_s, QList<ado::Parameter>{}, &cambiadas);
    EXPECT_EQ(cambiadas, 2);
    EXPECT_EQ(scalar(*cnn, u"SELECT group_concat(quote(C), ',') FROM T"_s).toText(),
              u"'ñ1','ñ2','a3','a8','a1','a9'"_s);
    // With a third argument 1 (a SET whose WHERE chose the rows by key), a key not held is an
    // error too: a trigger moved the row.
    EXPECT_EQ(
        scalar(*cnn, u"SELECT nuevo(1, 'a1', 1) || nuevo(1, 'a1', 0) || ifnull(nuevo(8, 'a8', 0), 'N')"_s).toText(),
        u"ñ1ñ1N"_s);
    struct Error {
        QString llamada;
        QString mensaje;
    };
    const Error errores[] = {
        {u"3, 'A3'"_s, u"ya no tiene el valor leído"_s},      {u"4, X'6134'"_s, u"ya no tiene el valor leído"_s},
        {u"5, NULL"_s, u"ya no tiene el valor leído"_s},      {u"6, 'a6 ', 1"_s, u"ya no tiene el valor leído"_s},
        {u"7, 7"_s, u"ya no tiene el valor leído"_s},         {u"8, 'a8', 1"_s, u"ya no tiene la clave leída"_s},
        {u"'1', 'a1', 1"_s, u"ya no tiene la clave leída"_s}, {u"1"_s, u"argumentos"_s},
    };
    for (const Error& e : errores) {
        try {
            scalar(*cnn, u"SELECT nuevo("_s + e.llamada + u')');
            ADD_FAILURE() << e.llamada.toStdString();
        } catch (const vb::Error& error) {
            EXPECT_TRUE(error.description().contains(e.mensaje)) << error.description().toStdString();
        }
        cnn->Errors().Clear();
    }

    cnn->Execute(u"CREATE VIEW V AS SELECT nuevo(K, C) AS N FROM T"_s);
    EXPECT_THROW(scalar(*cnn, u"SELECT COUNT(*) FROM V"_s), vb::Error);
    cnn->Execute(u"DROP VIEW V"_s);
    EXPECT_THROW(cnn->DefineTextMap(u"substr"_s, map), vb::Error);
    cnn->Errors().Clear();

    cnn->DropTextMap(u"nuevo"_s);
    EXPECT_THROW(scalar(*cnn, u"SELECT nuevo(1, 'a1')"_s), vb::Error);
    EXPECT_EQ(map.use_count(), 1);
}

// upper, lower and LIKE fold case beyond ASCII, as SQL Server's usual collations do; accents stay
// significant. The NOCASE collation stays SQLite's own, which folds ASCII letters only.
TEST_F(SqliteProviderTest, TextoEnCastellano) {
    db.exec(
        u"CREATE TABLE T (N VARCHAR(20) COLLATE NOCASE UNIQUE);"
        "INSERT INTO T VALUES ('ÑANDÚ'), ('CAMIÓN'), ('camion'), ('Ärger'), ('50%');"_s);
    auto cnn = connect();
    struct Caso {
        QString expr;
        vb::Variant value;
    };
    const Caso casos[] = {
        {u"(SELECT N FROM T WHERE N = 'CAMION')"_s, vb::Variant(u"camion"_s)},
        {u"(SELECT COUNT(*) FROM T WHERE N = 'ñandú')"_s, vb::Variant(0)},
        {u"(SELECT N FROM T WHERE upper(N) = upper('camión'))"_s, vb::Variant(u"CAMIÓN"_s)},
        {u"(SELECT N FROM T WHERE N LIKE '%amió%')"_s, vb::Variant(u"CAMIÓN"_s)},
        {u"(SELECT COUNT(*) FROM T WHERE N LIKE 'c_mi_n')"_s, vb::Variant(2)},
        {u"(SELECT COUNT(*) FROM T WHERE N NOT LIKE '%Ó%')"_s, vb::Variant(4)},
        {u"(SELECT COUNT(*) FROM T WHERE N LIKE 'ñandú')"_s, vb::Variant(1)},
        {u"(SELECT group_concat(N, ',') FROM (SELECT N FROM T ORDER BY N))"_s,
         vb::Variant(u"50%,camion,CAMIÓN,Ärger,ÑANDÚ"_s)},
        {u"upper('ñandú camión')"_s, vb::Variant(u"ÑANDÚ CAMIÓN"_s)},
        {u"lower('ÑANDÚ Ärger')"_s, vb::Variant(u"ñandú ärger"_s)},
        {u"upper('abc')"_s, vb::Variant(u"ABC"_s)},
        {u"upper(12)"_s, vb::Variant(u"12"_s)},
        {u"upper(NULL)"_s, vb::Variant::null()},
        {u"'ÁRBOL' LIKE 'árbol'"_s, vb::Variant(1)},
        {u"'arbol' LIKE 'árbol'"_s, vb::Variant(0)},
        {u"'x' LIKE NULL"_s, vb::Variant::null()},
        {u"'50%' LIKE '50\\%' ESCAPE '\\'"_s, vb::Variant(1)},
        {u"'50x' LIKE '50\\%' ESCAPE '\\'"_s, vb::Variant(0)},
        {u"'a_ñ' LIKE '%\\_Ñ' ESCAPE '\\'"_s, vb::Variant(1)},
        {u"'aaab' LIKE '%a%b'"_s, vb::Variant(1)},
        {u"'ab' LIKE 'a%%b%'"_s, vb::Variant(1)},
        {u"'ab' LIKE '%a_'"_s, vb::Variant(1)},
        {u"'ab' LIKE 'a_b'"_s, vb::Variant(0)},
        {u"'' LIKE '%'"_s, vb::Variant(1)},
    };
    for (const Caso& c : casos) EXPECT_EQ(scalar(*cnn, u"SELECT "_s + c.expr), c.value) << c.expr.toStdString();
    // The unique column compares as SQLite's own tools do: ASCII case only.
    const auto e = errorOf([&] { cnn->Execute(u"INSERT INTO T VALUES ('CAMION')"_s); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), vb::err::DB_E_INTEGRITYVIOLATION);
    cnn->Execute(u"INSERT INTO T VALUES ('ñandú')"_s);
    EXPECT_TRUE(errorOf([&] { scalar(*cnn, u"SELECT 'a' LIKE 'a' ESCAPE 'ab'"_s); }).has_value());
    // The schema functions, which compare names with NOCASE and LIKE, still work.
    EXPECT_EQ(cnn->OpenSchema(ado::adSchemaColumns, {vb::Variant(), vb::Variant(), vb::Variant(u"t"_s)})->RecordCount(),
              1);
    EXPECT_EQ(cnn->OpenSchema(ado::adSchemaTables)->RecordCount(), 1);
    // Nothing in the file is ever built on the connection's own rule.
    EXPECT_TRUE(errorOf([&] { cnn->Execute(u"CREATE INDEX IU ON T (upper(N))"_s); }).has_value());
    EXPECT_EQ(db.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
}

// A file whose indexes, constraints or triggers use upper, lower or LIKE keeps SQLite's own on the
// connection: what they were built with is what every other program reads them with.
TEST_F(SqliteProviderTest, LasFuncionesDelEsquemaSiguenSiendoLasDeSQLite) {
    struct Caso {
        const char* schema;
        bool propias;  // the connection folds case beyond ASCII
    };
    const Caso casos[] = {
        {"CREATE INDEX I ON T (upper(N))", false},
        {"CREATE INDEX I ON T (N) WHERE N LIKE 'a%'", false},
        {"CREATE TABLE U (A TEXT CHECK (lower(A) <> 'x'))", false},
        {"CREATE TABLE U (A TEXT, B TEXT GENERATED ALWAYS AS (Upper (A)))", false},
        {"CREATE TRIGGER G AFTER INSERT ON T BEGIN UPDATE T SET N = lower(N); END", false},
        {"CREATE TABLE U (A TEXT DEFAULT ('x' like 'y'))", false},
        {"CREATE VIEW V AS SELECT upper(N) FROM T WHERE N LIKE 'a%'", true},
        {"CREATE TABLE U (\"upper\" TEXT, [lower] TEXT, A TEXT DEFAULT 'like upper(x)' /* lower(y) */)", true},
        {"CREATE TABLE U (upper TEXT, lower INTEGER)", true},
    };
    for (const Caso& c : casos) {
        TempDb otra;
        otra.exec(u"CREATE TABLE T (N TEXT COLLATE NOCASE); INSERT INTO T VALUES ('ñandú');"_s +
                  QString::fromUtf8(c.schema));
        auto cnn = std::make_shared<ado::Connection>();
        cnn->Open(embeddedText(otra.path()));
        const QString esperado = c.propias ? u"ÑANDÚ|1|ñandú"_s : u"ñANDú|0|ÑandÚ"_s;
        EXPECT_EQ(
            scalar(*cnn, u"SELECT upper(N) || '|' || (N LIKE 'ÑANDÚ') || '|' || lower('ÑANDÚ') FROM T"_s).toText(),
            esperado)
            << c.schema;
    }
}

// Writes through the connection leave the file's NOCASE and upper() indexes as SQLite built them:
// every other program still finds each row.
TEST_F(SqliteProviderTest, LosIndicesDelArchivoSiguenSanos) {
    db.exec(
        u"CREATE TABLE C (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE, NOMBRE TEXT);"
        "CREATE INDEX IN_NOMBRE ON C (upper(NOMBRE));"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)"
        " INSERT INTO C (CODIGO, NOMBRE) SELECT substr('ÁáÉéÍíÓóÚúÑñÀàÜü', i % 16 + 1, 1) || printf('%05d', i),"
        " substr('ñÑéÉ', i % 4 + 1, 1) || 'ombre ' || i FROM n;"_s);
    auto cnn = connect();
    cnn->Execute(u"UPDATE C SET CODIGO = CODIGO || 'x', NOMBRE = NOMBRE || 'x'"_s);
    cnn.reset();
    EXPECT_EQ(db.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM C c WHERE (SELECT COUNT(*) FROM C x WHERE x.CODIGO = c.CODIGO) = 1"
                        " AND (SELECT COUNT(*) FROM C x WHERE upper(x.NOMBRE) = upper(c.NOMBRE)) >= 1"_s),
              u"2000"_s);
}

TEST_F(SqliteProviderTest, TiposDeCampoYValores) {
    db.exec(
        u"CREATE TABLE T (V VARCHAR(20), NV NVARCHAR(30), C CHAR(4), I INTEGER, SI SMALLINT, R REAL, F FLOAT,"
        " D DATETIME, DD DATE, M MONEY, DE DECIMAL(18,2), B BIT, TX TEXT, BL BLOB, X);"
        "INSERT INTO T VALUES ('a', 'b', 'c', 1, 2, 1.5, 2.5, '2024-03-01 10:20:30', '2024-03-01', 12.34, 5,"
        " 1, 't', x'0aff', 'libre');"
        "INSERT INTO T (D, DD, M, X) VALUES ('no es fecha', '2024-02-30', NULL, 7);"_s);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT * FROM T"_s, cnn);
    struct Caso {
        const char* name;
        int32_t type;
        int32_t size;
    };
    const Caso casos[] = {
        {"V", ado::adVarChar, 20},
        {"NV", ado::adVarWChar, 30},
        {"C", ado::adChar, 4},
        {"I", ado::adInteger, 4},
        {"SI", ado::adSmallInt, 2},
        {"R", ado::adDouble, 8},
        {"F", ado::adDouble, 8},
        {"D", ado::adDBTimeStamp, 16},
        {"DD", ado::adDBDate, 16},
        {"M", ado::adCurrency, 8},
        {"DE", ado::adNumeric, 19},
        {"B", ado::adBoolean, 2},
        {"TX", ado::adLongVarChar, 2147483647},
        {"BL", ado::adLongVarBinary, 2147483647},
        {"X", ado::adVarWChar, 5},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(rs.Fields(QString::fromLatin1(c.name)).Type(), c.type) << c.name;
        EXPECT_EQ(rs.Fields(QString::fromLatin1(c.name)).DefinedSize(), c.size) << c.name;
    }
    EXPECT_EQ(rs.Fields(u"D"_s).Value(), vb::Variant(QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30))));
    EXPECT_EQ(rs.Fields(u"DD"_s).Value(), vb::Variant(QDateTime(QDate(2024, 3, 1), QTime(0, 0))));
    EXPECT_EQ(rs.Fields(u"M"_s).Value(), vb::Variant(vb::Currency{123400}));
    EXPECT_EQ(rs.Fields(u"DE"_s).Value(), vb::Variant(vb::Currency{50000}));
    EXPECT_EQ(rs.Fields(u"B"_s).Value(), vb::Variant(true));
    EXPECT_EQ(rs.Fields(u"BL"_s).Value(), vb::Variant(u"0AFF"_s));
    rs.MoveNext();
    EXPECT_EQ(rs.Fields(u"D"_s).Value(), vb::Variant(u"no es fecha"_s));  // not a date: left as text
    EXPECT_EQ(rs.Fields(u"DD"_s).Value(), vb::Variant(u"2024-02-30"_s));
    EXPECT_TRUE(rs.Fields(u"M"_s).Value().isNull());
    EXPECT_EQ(rs.Fields(u"X"_s).Value(), vb::Variant(7));

    Recordset expr;
    expr.Open(u"SELECT COUNT(*) AS N, 'abc' || 'de' AS S, 1.5 * 2 AS R FROM T"_s, cnn);
    EXPECT_EQ(expr.Fields(u"N"_s).Type(), ado::adInteger);
    EXPECT_EQ(expr.Fields(u"S"_s).Type(), ado::adVarWChar);
    EXPECT_EQ(expr.Fields(u"S"_s).DefinedSize(), 5);
    EXPECT_EQ(expr.Fields(u"R"_s).Type(), ado::adDouble);
}

// A whole number a double cannot hold exactly arrives as its exact text, and as a key it still
// finds its row.
TEST_F(SqliteProviderTest, EnterosMasAllaDe2a53LleganExactos) {
    db.exec(
        u"CREATE TABLE G (ID INTEGER PRIMARY KEY, NOMBRE VARCHAR(20));"
        "INSERT INTO G VALUES (9007199254740993, 'a'), (9007199254740991, 'b'), (-9223372036854775808, 'c');"_s);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT ID, NOMBRE FROM G ORDER BY NOMBRE"_s, cnn, ado::adOpenForwardOnly, ado::adLockOptimistic);
    EXPECT_EQ(rs.Fields(0).Value(), vb::Variant(u"9007199254740993"_s));
    rs.Fields(1).setValue(vb::Variant(u"A"_s));
    rs.Update();
    rs.MoveNext();
    EXPECT_EQ(rs.Fields(0).Value(), vb::Variant(9007199254740991.0));
    rs.MoveNext();
    EXPECT_EQ(rs.Fields(0).Value(), vb::Variant(u"-9223372036854775808"_s));
    EXPECT_EQ(db.scalar(u"SELECT NOMBRE FROM G WHERE ID = 9007199254740993"_s), u"A"_s);
}

TEST_F(SqliteProviderTest, UpdateConDistintasClaves) {
    db.exec(
        u"CREATE TABLE SIN_CLAVE (CODIGO VARCHAR(20), NOMBRE VARCHAR(20));"
        "INSERT INTO SIN_CLAVE VALUES ('A', 'uno'), ('A', 'uno');"
        "CREATE TABLE CON_ID (ID INTEGER PRIMARY KEY, NOMBRE VARCHAR(20));"
        "INSERT INTO CON_ID VALUES (10, 'diez'), (20, 'veinte');"
        "CREATE TABLE SIN_ROWID (A VARCHAR(5), B INTEGER, NOMBRE VARCHAR(20), PRIMARY KEY (A, B)) WITHOUT ROWID;"
        "INSERT INTO SIN_ROWID VALUES ('x', 1, 'uno'), ('x', 2, 'dos');"
        "CREATE TABLE FECHAS (F DATETIME, M MONEY, B BIT, N VARCHAR(5));"
        "INSERT INTO FECHAS VALUES ('2024-03-01T10:00:00', 0.30000000000000004, -1, 'a');"_s);
    auto cnn = connect();

    // Two identical rows without a key: the rowid tells them apart; only the second changes.
    Recordset a;
    a.Open(u"SELECT * FROM SIN_CLAVE"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    a.MoveNext();
    a.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"dos"_s));
    a.Update();
    EXPECT_EQ(db.scalar(u"SELECT group_concat(NOMBRE, ',') FROM (SELECT NOMBRE FROM SIN_CLAVE ORDER BY rowid)"_s),
              u"uno,dos"_s);

    // The INTEGER PRIMARY KEY is the rowid: changing it keeps the row reachable.
    Recordset b;
    b.Open(u"SELECT TOP 1 NOMBRE, ID FROM CON_ID ORDER BY ID"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    b.Fields(u"ID"_s).setValue(vb::Variant(11));
    b.Update();
    b.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"once"_s));
    b.Update();
    EXPECT_EQ(db.scalar(u"SELECT NOMBRE FROM CON_ID WHERE ID = 11"_s), u"once"_s);

    Recordset c;
    c.Open(u"SELECT NOMBRE FROM SIN_ROWID WHERE B = 2"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    c.Fields(0).setValue(vb::Variant(u"DOS"_s));
    c.Update();
    EXPECT_EQ(db.scalar(u"SELECT NOMBRE FROM SIN_ROWID WHERE B = 2"_s), u"DOS"_s);

    // Values read as Date, Currency and Boolean still match what is stored (no false conflict).
    Recordset d;
    d.Open(u"SELECT * FROM FECHAS"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    d.Fields(u"F"_s).setValue(vb::Variant(QDateTime(QDate(2024, 4, 2), QTime(8, 0))));
    d.Fields(u"M"_s).setValue(vb::Variant(vb::Currency{15000}));
    d.Fields(u"B"_s).setValue(vb::Variant(false));
    d.Update();
    EXPECT_EQ(db.scalar(u"SELECT F || '|' || M || '|' || B FROM FECHAS"_s), u"2024-04-02 08:00:00|1.5|0"_s);
    d.Fields(u"F"_s).setValue(vb::Variant());
    d.Update();
    EXPECT_EQ(db.scalar(u"SELECT F FROM FECHAS"_s), u"<null>"_s);
}

TEST_F(SqliteProviderTest, NoActualizablesConMotivo) {
    db.exec(
        u"CREATE TABLE T (A INTEGER, B VARCHAR(5)); INSERT INTO T VALUES (1, 'x');"
        "CREATE VIEW V AS SELECT A, B FROM T WHERE A > 0;"_s);
    auto cnn = connect();
    struct Caso {
        QString sql;
        QString motivo;
    };
    const Caso casos[] = {
        {u"SELECT A, B || 'y' AS C FROM T"_s, u"la columna 'C' es una expresión"_s},
        {u"SELECT DISTINCT A FROM T"_s, u"la consulta usa DISTINCT"_s},
        {u"SELECT A, B FROM V"_s, u"no se pueden identificar las filas de la tabla 'T'"_s},
        {u"SELECT T.A, U.B FROM T, T AS U"_s, u"la consulta combina varias tablas"_s},
    };
    for (const Caso& c : casos) {
        Recordset rs;
        rs.Open(c.sql, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
        rs.Fields(0).setValue(vb::Variant(5));
        const auto e = errorOf([&] { rs.Update(); });
        ASSERT_TRUE(e.has_value()) << c.sql.toStdString();
        EXPECT_EQ(e->number(), 3251);
        EXPECT_TRUE(e->description().startsWith(u"El conjunto de registros no es actualizable: "_s + c.motivo))
            << e->what();
    }
    EXPECT_EQ(db.scalar(u"SELECT A FROM T"_s), u"1"_s);
}

TEST_F(SqliteProviderTest, ExecuteDeVariasInstrucciones) {
    auto cnn = connect();
    int32_t n = 0;
    cnn->Execute(u"CREATE TABLE dbo.T (A INTEGER); SET NOCOUNT ON"_s, &n);
    EXPECT_EQ(n, -1);  // DDL only
    cnn->Execute(u"INSERT INTO T VALUES (1); INSERT INTO T VALUES (2), (3);\n-- fin\n"_s, &n);
    EXPECT_EQ(n, 3);  // summed over the batch
    cnn->Execute(u"UPDATE T SET A = A * 10 WHERE A > 1; SELECT * FROM T"_s, &n);
    EXPECT_EQ(n, 2);
    // A failing statement in a batch stops it; the ones before stay done.
    EXPECT_TRUE(errorOf([&] { cnn->Execute(u"INSERT INTO T VALUES (4); INSERT INTO NO_EXISTE VALUES (5)"_s); }));
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"4"_s);
    // A command without rows opened as a recordset runs and leaves it closed.
    Recordset rs;
    rs.Open(u"DELETE FROM T WHERE A = 4"_s, cnn);
    EXPECT_EQ(rs.State(), ado::adStateClosed);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"3"_s);
}

// A marker left unbound would run as NULL, and a second statement after the first would never
// run: both are refused before anything is written.
TEST_F(SqliteProviderTest, ExecuteConParametrosRechazaLoQueNoCuadra) {
    db.exec(u"CREATE TABLE T (A INTEGER, B TEXT)"_s);
    auto cnn = connect();
    int32_t n = 0;
    // A pair, not a structured binding: clang 14 cannot capture a binding in the lambda.
    for (const auto& caso : std::vector<std::pair<QString, QList<vb::Variant>>>{
             {u"INSERT INTO T VALUES (?, ?)"_s, {vb::Variant(1)}},
             {u"INSERT INTO T VALUES (?, ?)"_s, {vb::Variant(1), vb::Variant(2), vb::Variant(3)}},
             {u"INSERT INTO T VALUES (?, 'a'); INSERT INTO T VALUES (2, 'b')"_s, {vb::Variant(1)}},
         })
        EXPECT_TRUE(errorOf([&] { cnn->Execute(caso.first, caso.second, &n); })) << caso.first.toStdString();
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"0"_s);
    cnn->Execute(u"INSERT INTO T VALUES (?, ?);"_s, {vb::Variant(1), vb::Variant(u"a"_s)}, &n);
    EXPECT_EQ(n, 1);
}

// A statement with markers is prepared once and kept; what kind it is (a change that counts its
// rows, or a query that counts none) stays its own after the kept statements are let go and new
// ones take their place.
TEST_F(SqliteProviderTest, ExecuteConParametrosCuentaLasFilasDeCadaInstruccion) {
    db.exec(u"CREATE TABLE T (A INTEGER, B TEXT); INSERT INTO T VALUES (1, 'a'), (2, 'b')"_s);
    auto cnn = connect();
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        // More texts than are kept at once, changes and queries in turn.
        for (int i = 0; i < 80; ++i) {
            int32_t n = -7;
            if (i % 2 == 0) {
                cnn->Execute(u"UPDATE T SET B = ? WHERE A <= ? AND "_s + QString::number(i) + u" >= 0"_s,
                             {vb::Variant(u"x"_s), vb::Variant(2)}, &n);
                EXPECT_EQ(n, 2) << i;
            } else {
                cnn->Execute(u"SELECT A FROM T WHERE A = ? AND "_s + QString::number(i) + u" >= 0"_s, {vb::Variant(1)},
                             &n);
                EXPECT_EQ(n, -1) << i;
            }
        }
    }
}

TEST_F(SqliteProviderTest, EsquemaConCatalogo) {
    db.exec(u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) NOT NULL PRIMARY KEY, NIVEL INT DEFAULT 0)"_s);
    auto cnn = connect();
    auto cols =
        cnn->OpenSchema(ado::adSchemaColumns, {vb::Variant(db.path()), vb::Variant(), vb::Variant(u"MA_CUENTAS"_s)});
    ASSERT_EQ(cols->RecordCount(), 2);
    EXPECT_EQ(cols->Fields(u"TABLE_CATALOG"_s).Value().toText(), db.path());
    EXPECT_EQ(cols->Fields(u"TABLE_SCHEMA"_s).Value().toText(), u"dbo"_s);
    EXPECT_EQ(cols->Fields(u"DATA_TYPE"_s).Value().toInt(), ado::adVarChar);
    EXPECT_EQ(cols->Fields(u"CHARACTER_MAXIMUM_LENGTH"_s).Value().toInt(), 20);
    EXPECT_EQ(cols->Fields(u"IS_NULLABLE"_s).Value(), vb::Variant(false));
    cols->MoveNext();
    EXPECT_EQ(cols->Fields(u"COLUMN_DEFAULT"_s).Value().toText(), u"0"_s);
    EXPECT_EQ(cols->Fields(u"IS_NULLABLE"_s).Value(), vb::Variant(true));
    EXPECT_EQ(cnn->OpenSchema(ado::adSchemaColumns, {vb::Variant(u"OTRA"_s)})->RecordCount(), 0);
    EXPECT_EQ(cnn->OpenSchema(ado::adSchemaTables, {vb::Variant(), vb::Variant(), vb::Variant(u"ma_cuentas"_s)})
                  ->RecordCount(),
              1);
    EXPECT_EQ(
        cnn->OpenSchema(ado::adSchemaTables, {vb::Variant(), vb::Variant(), vb::Variant(), vb::Variant(u"VIEW"_s)})
            ->RecordCount(),
        0);
    // Schema rowsets are read-only.
    auto tables = cnn->OpenSchema(ado::adSchemaTables);
    EXPECT_TRUE(errorOf([&] { tables->Fields(0).setValue(vb::Variant(u"x"_s)); }).has_value());
}

TEST_F(SqliteProviderTest, SinConexionActiva) {
    Recordset rs;
    EXPECT_EQ(errorOf([&] { rs.Open(u"SELECT 1"_s); })->number(), 3001);
    auto closed = std::make_shared<ado::Connection>();
    EXPECT_EQ(errorOf([&] { rs.Open(u"SELECT 1"_s, closed); })->number(), 3709);
}

TEST_F(SqliteProviderTest, TiempoDeEsperaDeUnaInstruccionLarga) {
    db.exec(u"CREATE TABLE T (A INTEGER)"_s);
    auto cnn = connect(1);
    QElapsedTimer timer;
    timer.start();
    const auto e = errorOf([&] {
        cnn->Execute(u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c"_s);
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_EQ(e->number(), vb::err::DB_E_TIMEOUT);
    EXPECT_TRUE(e->description().startsWith(u"Se agotó el tiempo de espera"_s)) << e->what();
    EXPECT_EQ(cnn->Errors().Item(0).SQLState, u"HYT00"_s);
    EXPECT_EQ(cnn->Errors().Item(0).NativeError, SQLITE_INTERRUPT);
    // The connection is usable afterwards.
    cnn->Execute(u"INSERT INTO T VALUES (1)"_s);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"1"_s);
}

// Another process holds the write lock (BEGIN IMMEDIATE, as the sqlite3 shell takes it).
class BloqueoDeOtroProceso : public SqliteProviderTest {
protected:
    void SetUp() override {
        db.exec(u"CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1)"_s);
        ASSERT_EQ(sqlite3_open(db.path().toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO T VALUES (9);", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override {
        if (liberador.joinable()) liberador.join();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // Lets the lock go after the given time, from another thread.
    void liberarTras(int ms) {
        liberador = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        });
    }
    sqlite3* other = nullptr;
    std::thread liberador;
};

// The wait lasts the time-out, and the message says how long it waited.
TEST_F(BloqueoDeOtroProceso, SeEsperaHastaElTiempoDeEspera) {
    auto cnn = connect(1);
    QElapsedTimer timer;
    timer.start();
    const auto e = errorOf([&] { cnn->Execute(u"INSERT INTO T VALUES (2)"_s); });
    const qint64 waited = timer.elapsed();
    ASSERT_TRUE(e.has_value());
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 5000);
    EXPECT_EQ(e->number(), vb::err::DB_E_TIMEOUT);
    EXPECT_TRUE(e->description().startsWith(u"La base de datos está bloqueada por otro proceso: se esperó 1,"_s))
        << e->what();
    EXPECT_TRUE(e->description().contains(u"(el tiempo de espera es 1 s)"_s)) << e->what();
    EXPECT_EQ(cnn->Errors().Item(0).NativeError & 0xff, SQLITE_BUSY);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    cnn->Execute(u"INSERT INTO T VALUES (2)"_s);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"2"_s);
}

// A transaction that reads and then writes (as the migration does) waits at BeginTrans, for the
// whole time-out, instead of failing at its first write without having waited.
TEST_F(BloqueoDeOtroProceso, LaTransaccionEsperaAlEmpezar) {
    auto cnn = connect(1);
    QElapsedTimer timer;
    timer.start();
    const auto e = errorOf([&] {
        cnn->BeginTrans();
        Recordset rs;
        rs.Open(u"SELECT * FROM T"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
        rs.Fields(0).setValue(vb::Variant(5));
        rs.Update();
    });
    const qint64 waited = timer.elapsed();
    ASSERT_TRUE(e.has_value());
    EXPECT_GE(waited, 900);
    EXPECT_TRUE(e->description().contains(u"se esperó 1,"_s)) << e->what();
    EXPECT_TRUE(errorOf([&] { cnn->RollbackTrans(); }).has_value());  // none was begun

    // When the other process lets go during the wait, the transaction goes ahead.
    auto paciente = connect(10);
    liberarTras(300);
    timer.restart();
    paciente->BeginTrans();
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 5000);
    paciente->Execute(u"UPDATE T SET A = 5"_s);
    paciente->CommitTrans();
    EXPECT_EQ(db.scalar(u"SELECT group_concat(A) FROM T"_s), u"5"_s);
}

// SQLite refuses at once to let a transaction that has read wait for a writer: the message says
// that no wait took place.
TEST_F(BloqueoDeOtroProceso, UnaTransaccionQueYaLeyoNoPuedeEsperar) {
    auto cnn = connect(30);
    QElapsedTimer timer;
    timer.start();
    const auto e =
        errorOf([&] { cnn->Execute(u"BEGIN TRANSACTION; SELECT COUNT(*) FROM T; INSERT INTO T VALUES (2)"_s); });
    ASSERT_TRUE(e.has_value());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(e->description().startsWith(
        u"La base de datos está bloqueada por otro proceso que la está modificando. No se esperó"_s))
        << e->what();
    cnn->RollbackTrans();
}

TEST_F(SqliteProviderTest, ErroresDeTransaccion) {
    auto cnn = connect();
    const auto e = errorOf([&] { cnn->CommitTrans(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->description().startsWith(u"No hay ninguna transacción activa"_s));
    EXPECT_EQ(cnn->Errors().Item(0).SQLState, u"25000"_s);
    cnn->BeginTrans();
    EXPECT_TRUE(errorOf([&] { cnn->BeginTrans(); }).has_value());
    cnn->RollbackTrans();
}

// Fault: an engine that gave no count for a row written back was reported as having changed
// "-1 registros".
TEST_F(SqliteProviderTest, UpdateSinCuentaLoDiceAsi) {
    // The embedded engine behind a provider that does not say how many rows an UPDATE changed.
    class SinCuenta final : public ado::Provider {
    public:
        explicit SinCuenta(std::unique_ptr<ado::Provider> file) : file_(std::move(file)) {}
        QString connectionString() const override { return file_->connectionString(); }
        QString dbmsName() const override { return file_->dbmsName(); }
        QString defaultDatabase() const override { return file_->defaultDatabase(); }
        void setDefaultDatabase(const QString& name) override { file_->setDefaultDatabase(name); }
        void setCommandTimeout(int seconds) override { file_->setCommandTimeout(seconds); }
        int64_t execute(const QString& sql) override { return file_->execute(sql); }
        int64_t execute(const QString& sql, const QList<ado::Parameter>& p) override { return file_->execute(sql, p); }
        ado::RowSet query(const QString& sql, bool updatable) override { return file_->query(sql, updatable); }
        int64_t update(const ado::RowUpdate&) override { return -1; }
        void beginTrans() override { file_->beginTrans(); }
        void commitTrans() override { file_->commitTrans(); }
        void rollbackTrans() override { file_->rollbackTrans(); }
        ado::RowSet schemaTables() override { return file_->schemaTables(); }
        ado::RowSet schemaColumns(const QString& c, const QString& s, const QString& t, const QString& n) override {
            return file_->schemaColumns(c, s, t, n);
        }

    private:
        std::unique_ptr<ado::Provider> file_;
    };
    db.exec(u"CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT); INSERT INTO T VALUES (1, 'a');"_s);
    const QString file = db.path();
    const ado::ProviderFactory antes =
        ado::setProviderFactory(ado::Family::SqlServer, [file](const ado::ConnectionText& text, int timeout) {
            return std::make_unique<SinCuenta>(ado::openSqliteProvider(file, text, timeout));
        });
    auto cnn = std::make_shared<ado::Connection>();
    cnn->Open(u"PROVIDER=SQLOLEDB;Server=otro;Database =x;"_s);
    Recordset rs;
    rs.Open(u"SELECT * FROM T"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    rs.Fields(u"V"_s).setValue(vb::Variant(u"b"_s));
    const auto e = errorOf([&] { rs.Update(); });
    ado::setProviderFactory(ado::Family::SqlServer, antes);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->description(),
              u"El servidor no dijo cuántos registros cambiaba la actualización; no se guardó ningún cambio."_s);
}

// A streaming cursor whose connection closes fails on its next move with a clear error instead
// of reading through a closed engine; one read to its end lets the file be written at once.
TEST_F(SqliteProviderTest, CursorDelServidorYConexionCerrada) {
    db.exec(
        u"CREATE TABLE T (A INTEGER); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
        " INSERT INTO T SELECT i FROM n;"_s);
    auto cnn = connect();
    Recordset rs;
    rs.setCursorLocation(ado::adUseServer);
    rs.Open(u"SELECT A FROM T ORDER BY A"_s, cnn);
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 1);
    cnn->Close();
    const auto e = errorOf([&] { rs.MoveNext(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), vb::err::ObjectClosed);
    rs.Close();

    cnn->Open(embeddedText(db.path()));
    rs.Open(u"SELECT A FROM T ORDER BY A"_s, cnn);
    while (!rs.Eof()) rs.MoveNext();
    cnn->Execute(u"DELETE FROM T"_s);  // the finished statement holds no lock
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM T"_s), u"0"_s);
}

// A server cursor reads each text into memory it reuses once the value before is let go of:
// values kept from earlier rows stay as they were, and every text reads as a client cursor
// reads it (plain ASCII of any length, accents, a byte-order mark, bytes that are no UTF-8:
// as QString::fromUtf8 reads them).
TEST_F(SqliteProviderTest, CursorDelServidorLeeLosTextosComoElDelCliente) {
    db.exec(
        u"CREATE TABLE X (N INTEGER, T TEXT);"
        "INSERT INTO X VALUES (1, 'corto'), (2, 'un texto de más de dieciséis letras: camión'),"
        " (3, 'exactamente 16 b'), (4, ''), (5, NULL), (6, CAST(X'EFBBBF41' AS TEXT)),"
        " (7, CAST(X'41FF42C3' AS TEXT)), (8, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnop'), (9, 'x');"_s);
    auto cnn = connect();
    const QString sql = u"SELECT T, T AS OTRA FROM X ORDER BY N"_s;
    Recordset cliente;
    cliente.Open(sql, cnn);
    std::vector<vb::Variant> esperados;
    for (; !cliente.Eof(); cliente.MoveNext()) esperados.push_back(cliente.Fields(0).Value());
    cliente.Close();

    Recordset rs;
    rs.setCursorLocation(ado::adUseServer);
    rs.Open(sql, cnn);
    std::vector<vb::Variant> guardados;
    for (std::size_t i = 0; !rs.Eof(); rs.MoveNext(), ++i) {
        ASSERT_LT(i, esperados.size());
        const vb::Variant v = rs.Fields(0).Value();
        EXPECT_EQ(v, esperados[i]) << i;
        EXPECT_EQ(v.isNull(), esperados[i].isNull()) << i;
        EXPECT_EQ(rs.Fields(0).Value(), v) << "leído dos veces, fila " << i;
        EXPECT_EQ(rs.Fields(1).Value(), v) << i;
        if (i % 2 == 0) guardados.push_back(v);  // some kept, the others let go of
    }
    ASSERT_EQ(guardados.size(), 5u);
    for (std::size_t k = 0; k < guardados.size(); ++k) EXPECT_EQ(guardados[k], esperados[2 * k]) << k;
    EXPECT_EQ(esperados[1], vb::Variant(u"un texto de más de dieciséis letras: camión"_s));
    EXPECT_EQ(esperados[5].toText(), QString::fromUtf8(QByteArray::fromHex("EFBBBF41")));
}

// Opened with adAsyncExecute, the engine's thread reads every row ahead of the cursor, in blocks:
// the rows, of every kind and over several blocks, read as the synchronous cursor reads them,
// through Value and through the compact append alike; an error after some rows comes after
// them; a call on the connection meanwhile waits for the engine and the rest stays readable.
TEST_F(SqliteProviderTest, CursorEnSegundoPlanoLeeLasFilasPorAdelantado) {
    db.exec(
        u"CREATE TABLE M (I INTEGER, G INTEGER, R REAL, S VARCHAR(20), D DATE, X BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) INSERT INTO M "
        "SELECT i, iif(i % 3 = 0, 9007199254740993 + i, i * 1000003), iif(i % 5 = 0, NULL, i / 7.0), "
        "iif(i % 4 = 0, NULL, 'ñ' || i), date('2020-01-01', '+' || (i % 900) || ' days'), "
        "iif(i % 6 = 0, x'00ff', NULL) FROM n"_s);
    auto cnn = connect();
    const auto abrir = [&](Recordset& rs, const QString& sql, bool enSegundoPlano) {
        rs.setCursorLocation(ado::adUseServer);
        rs.Open(sql, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly,
                ado::adCmdText | (enSegundoPlano ? ado::adAsyncExecute : 0));
    };
    const auto texto = [](const vb::Variant& v) {
        return QString::number(static_cast<int>(v.type())) + u':' + (v.isNull() ? QString() : v.toText());
    };
    const auto leer = [&](bool enSegundoPlano) {
        Recordset rs;
        abrir(rs, u"SELECT I, G, R, S, D, X FROM M ORDER BY I DESC"_s, enSegundoPlano);
        QStringList valores, agregadas;
        ado::Cells celdas(6);
        for (; !rs.Eof(); rs.MoveNext()) {
            for (int c = 0; c < 6; ++c) valores << texto(rs.Fields(c).Value());
            rs.appendRow(celdas);
        }
        for (std::size_t f = 0; f < celdas.rowCount(); ++f)
            for (int c = 0; c < 6; ++c) agregadas << texto(celdas.at(f, c));
        EXPECT_EQ(agregadas, valores);
        return valores;
    };
    const QStringList sincronas = leer(false);
    EXPECT_EQ(sincronas.size(), 60000);
    EXPECT_EQ(leer(true), sincronas);
    {
        SCOPED_TRACE("un error tras 4999 filas");
        Recordset rs;
        abrir(rs, u"SELECT I FROM M WHERE CASE WHEN I = 5000 THEN abs(-9223372036854775808) ELSE 1 END"_s, true);
        int filas = 0;
        const auto e = errorOf([&] {
            for (; !rs.Eof(); rs.MoveNext()) ASSERT_EQ(rs.Fields(0).Value().toInt(), ++filas);
        });
        EXPECT_EQ(filas, 4999);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->description().contains(u"integer overflow"_s)) << e->description().toStdString();
    }
    {
        SCOPED_TRACE("otra llamada a mitad de camino");
        Recordset rs;
        abrir(rs, u"SELECT I FROM M ORDER BY I"_s, true);
        long long suma = 0;
        int filas = 0;
        for (; !rs.Eof() && filas < 10; rs.MoveNext(), ++filas) suma += rs.Fields(0).Value().toInt();
        cnn->Execute(u"UPDATE M SET S = 'x' WHERE I = 1"_s);
        EXPECT_EQ(scalar(*cnn, u"SELECT COUNT(*) FROM M WHERE S = 'x'"_s).toInt(), 1);
        for (; !rs.Eof(); rs.MoveNext(), ++filas) suma += rs.Fields(0).Value().toInt();
        EXPECT_EQ(filas, 10000);
        EXPECT_EQ(suma, 50005000);
    }
}

// A server cursor opened with adAsyncExecute returns before its statement gives a row: the
// engine works on a thread of its own (here held by a function the file's rows pass through)
// while the fields are already described; the first call that needs a row waits for it, any
// other call on the connection waits for the engine first, an error comes with the first row,
// and Close stops a statement that would never end.
TEST_F(SqliteProviderTest, CursorEnSegundoPlano) {
    db.exec(
        u"CREATE TABLE T (A INTEGER, B VARCHAR(10));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " INSERT INTO T SELECT i, printf('b%03d', 201 - i) FROM n;"_s);
    Compuerta compuerta(db.path(), [](sqlite3* h) {
        const auto fallar = [](sqlite3_context* ctx, int, sqlite3_value**) {
            sqlite3_result_error(ctx, "sin datos", -1);
        };
        sqlite3_create_function_v2(h, "fallar", 1, SQLITE_UTF8, nullptr, fallar, nullptr, nullptr, nullptr);
    });
    auto cnn = std::make_shared<ado::Connection>();
    cnn->setCommandTimeout(0);  // no time-out: only Close can stop the endless statement
    cnn->Open(u"PROVIDER=SQLOLEDB;Server=otro;Database =x;"_s);
    const auto abrir = [&](Recordset& rs, const QString& sql) {
        rs.setCursorLocation(ado::adUseServer);
        rs.Open(sql, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText | ado::adAsyncExecute);
    };

    {
        SCOPED_TRACE("retenido");
        Recordset rs;
        abrir(rs, u"SELECT A, B FROM T WHERE pasar(A) > 0 ORDER BY B"_s);
        EXPECT_EQ(rs.State(), ado::adStateOpen | ado::adStateExecuting);
        ASSERT_EQ(rs.FieldCount(), 2);
        EXPECT_EQ(rs.Fields(1).Name(), u"B"_s);
        EXPECT_EQ(rs.Fields(1).DefinedSize(), 10);
        EXPECT_FALSE(rs.waitForFirstRow(20));
        // The connection's next call waits until the engine is free: it cannot end before the
        // function lets the rows through.
        std::atomic<bool> abierta = false;
        std::thread abridor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            abierta = true;
            compuerta.abrir();
        });
        EXPECT_EQ(scalar(*cnn, u"SELECT COUNT(*) FROM T"_s).toInt(), 200);
        EXPECT_TRUE(abierta);
        abridor.join();
        EXPECT_TRUE(rs.waitForFirstRow(0));
        EXPECT_EQ(rs.State(), ado::adStateOpen);
        int filas = 0;
        for (; !rs.Eof(); rs.MoveNext(), ++filas) ASSERT_EQ(rs.Fields(0).Value().toInt(), 200 - filas);
        EXPECT_EQ(filas, 200);
        EXPECT_EQ(rs.RecordCount(), -1);
    }
    {
        SCOPED_TRACE("el error llega con la primera fila");
        Recordset rs;
        abrir(rs, u"SELECT A FROM T WHERE fallar(A) > 0 ORDER BY A"_s);
        const auto e = errorOf([&] { rs.Eof(); });
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->description().contains(u"sin datos"_s)) << e->description().toStdString();
        rs.Close();
        EXPECT_EQ(scalar(*cnn, u"SELECT MAX(A) FROM T"_s).toInt(), 200);
    }
    {
        SCOPED_TRACE("un tipo que da la primera fila");
        Recordset rs;
        abrir(rs, u"SELECT A * 2 AS D FROM T ORDER BY A"_s);
        EXPECT_EQ(rs.State(), ado::adStateOpen);  // stepped before Open returned
        EXPECT_EQ(rs.Fields(0).Type(), ado::adInteger);
        EXPECT_EQ(rs.Fields(0).Value().toInt(), 2);
    }
    {
        SCOPED_TRACE("cerrar detiene una instrucción sin fin");
        for (const bool cerrar : {true, false}) {
            Recordset rs;
            abrir(rs,
                  u"SELECT T.A FROM T, (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n)"
                  " ORDER BY T.A"_s);
            EXPECT_FALSE(rs.waitForFirstRow(20));
            const Vigia vigia("cerrar la instrucción sin fin", std::chrono::seconds(10));
            if (cerrar) rs.Close();  // else the recordset goes out of scope still running
        }
        EXPECT_EQ(scalar(*cnn, u"SELECT MIN(A) FROM T"_s).toInt(), 1);
    }
    {
        SCOPED_TRACE("cerrar detiene la espera de un bloqueo");
        sqlite3* otra = nullptr;
        ASSERT_EQ(sqlite3_open(db.path().toUtf8().constData(), &otra), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(otra, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        {
            Recordset rs;
            abrir(rs, u"SELECT A FROM T ORDER BY A"_s);
            EXPECT_FALSE(rs.waitForFirstRow(20));  // waits for the lock, with no time limit
            const Vigia vigia("cerrar mientras espera un bloqueo", std::chrono::seconds(10));
            rs.Close();
        }
        sqlite3_exec(otra, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(otra);
    }
    {
        SCOPED_TRACE("la conexión se cierra mientras el motor trabaja");
        Recordset rs;
        abrir(rs,
              u"SELECT T.A FROM T, (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n)"
              " ORDER BY T.A"_s);
        {
            const Vigia vigia("cerrar la conexión", std::chrono::seconds(10));
            cnn->Close();
        }
        const auto e = errorOf([&] { rs.Eof(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number(), vb::err::ObjectClosed);
    }
}
