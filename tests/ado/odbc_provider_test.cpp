// The ODBC provider against real drivers: the SQLite ODBC driver for data, FreeTDS for a refused
// SQL Server connection.
#include "ado/connection.h"
#include "ado/odbc/results.h"
#include "ado/recordset.h"
#include "support/puerto_libre.h"
#include "support/temp_db.h"
#include "vb/error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;
using ado::Recordset;

namespace {

// Runs f and returns the vb::Error it throws, or nullopt if f returns normally. Any other
// exception type passes on to the test framework.
std::optional<vb::Error> errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::Error& e) { return e; }
    return std::nullopt;
}

// Provider=MSDASQL sends the Connection through the ODBC driver manager to the SQLite3 driver, on
// the file that TempDb owns.
QString sqliteOdbcText(const QString& file) {
    return u"Provider=MSDASQL;Driver=SQLite3;Database="_s + file + u";NoCreat=1;"_s;
}

// Each test gets a fresh TempDb. Tables are made and read back through db.exec and db.scalar,
// outside ODBC, while connect() opens a new ODBC Connection on the same file, so what the driver
// wrote can be checked without the driver.
class OdbcSqliteTest : public ::testing::Test {
protected:
    TempDb db;

    ado::ConnectionPtr connect() const {
        auto cnn = std::make_shared<ado::Connection>();
        cnn->Open(sqliteOdbcText(db.path()));
        return cnn;
    }
};

// Columns declared with SQL Server type names must map to these ADO type codes and DefinedSize
// values. Exact numbers come back as Currency in ten-thousandths: NUMERIC 12.5 gives
// Currency{125000}, which is 12.5 × 10000, and MONEY 3.2575 gives 32575. The NULL in Z still
// reports the type and size of its declaration.
TEST_F(OdbcSqliteTest, TiposCodigosYTamanosDeLasColumnas) {
    db.exec(
        u"CREATE TABLE T (I INTEGER, B BIGINT, R REAL, N NUMERIC(10,2), M MONEY, D DATETIME, F BIT,"
        " S VARCHAR(20), L TEXT, Z VARCHAR(20));"
        "INSERT INTO T VALUES (42, 9000000000, 2.5, 12.5, 3.2575, '2024-01-02 10:11:12.345', 1, 'hola', 'largo', NULL);"_s);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT * FROM T"_s, cnn);
    struct Case {
        const char16_t* field;
        int32_t type;
        int32_t definedSize;  // -1: not checked
        vb::Variant value;
    };
    const Case cases[] = {
        {u"I", ado::adInteger, 4, vb::Variant(42)},
        {u"B", ado::adBigInt, 8, vb::Variant(9000000000.0)},
        {u"R", ado::adDouble, 8, vb::Variant(2.5)},
        {u"N", ado::adNumeric, 19, vb::Variant(vb::Currency{125000})},
        {u"M", ado::adCurrency, 8, vb::Variant(vb::Currency{32575})},
        {u"D", ado::adDBTimeStamp, 16, vb::Variant(QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12, 345)))},
        {u"F", ado::adBoolean, 2, vb::Variant(true)},
        {u"S", ado::adVarChar, 20, vb::Variant(u"hola"_s)},
        {u"L", ado::adLongVarChar, -1, vb::Variant(u"largo"_s)},
        {u"Z", ado::adVarChar, 20, vb::Variant::null()},
    };
    for (const Case& c : cases) {
        const ado::Field f = rs.Fields(QString::fromUtf16(c.field));
        EXPECT_EQ(f.Type(), c.type) << QString::fromUtf16(c.field).toStdString();
        if (c.definedSize >= 0) {
            EXPECT_EQ(f.DefinedSize(), c.definedSize) << QString::fromUtf16(c.field).toStdString();
        }
        EXPECT_EQ(f.Value(), c.value) << QString::fromUtf16(c.field).toStdString();
    }
}

// Text crosses the driver manager as UTF-16: in statements, values, parameters and file names.
TEST_F(OdbcSqliteTest, TextoAcentuadoIdaYVuelta) {
    db.exec(u"CREATE TABLE A (K INTEGER PRIMARY KEY, CORTO VARCHAR(20), LARGO TEXT);"_s);
    auto cnn = connect();
    // The INSERT carries the accented text inside the statement itself. The Update below goes
    // through an updatable Recordset (adOpenDynamic with adLockOptimistic), and the second
    // Connection is opened on a file name with 'ñ' and blanks in it.
    cnn->Execute(u"INSERT INTO A VALUES (1, 'Ñandú café', 'Ñandú café')"_s);
    for (const QString& sql : {u"SELECT CORTO FROM A"_s, u"SELECT LARGO FROM A"_s}) {
        Recordset rs;
        rs.Open(sql, cnn);
        EXPECT_EQ(rs.Fields(0).Value().toText(), u"Ñandú café"_s) << sql.toStdString();
    }
    Recordset rs;
    // The row is found only if the accented literal in the WHERE reached SQLite unchanged;
    // otherwise Eof stops the test.
    rs.Open(u"SELECT * FROM A WHERE CORTO = 'Ñandú café'"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    ASSERT_FALSE(rs.Eof());
    rs.Fields(u"CORTO"_s).setValue(vb::Variant(u"Pingüino añejo"_s));
    rs.Fields(u"LARGO"_s).setValue(vb::Variant(u"€ 1.000 – ñ"_s));
    rs.Update();
    // Read back behind the driver's back: the file holds proper UTF-8.
    EXPECT_EQ(db.scalar(u"SELECT CORTO || '|' || LARGO FROM A"_s), u"Pingüino añejo|€ 1.000 – ñ"_s);

    // This text has no NoCreat, so the driver creates the file. If the check fails, the message
    // lists the folder so the name actually written can be seen.
    const QString file = QDir(db.folder()).filePath(u"Contabilidad año 2024.db"_s);
    ado::Connection created;
    created.Open(u"Provider=MSDASQL;Driver=SQLite3;Database="_s + file + u";"_s);
    created.Execute(u"CREATE TABLE X (A INTEGER)"_s);
    created.Close();
    EXPECT_TRUE(QFileInfo::exists(file)) << QDir(db.folder()).entryList().join(u" | "_s).toStdString();
}

// 100 KB in a column the driver calls long, and in one whose declared size (5) SQLite does not keep.
TEST_F(OdbcSqliteTest, TextoLargoSeLeeEntero) {
    // hex(zeroblob(51200)) is 102400 '0' characters. replace turns each "00" pair into "ñA",
    // giving 51200 × 2 = 102400 characters, and the added 'FIN' makes 102403, the length checked
    // below. V is declared VARCHAR(5), but SQLite stores the whole text.
    db.exec(
        u"CREATE TABLE L (K INTEGER PRIMARY KEY, T TEXT, V VARCHAR(5));"
        "INSERT INTO L SELECT 1, x, x FROM (SELECT replace(hex(zeroblob(51200)), '00', 'ñA') || 'FIN' AS x);"_s);
    auto cnn = connect();
    for (const QString& column : {u"T"_s, u"V"_s}) {
        Recordset rs;
        rs.Open(u"SELECT K, "_s + column + u" FROM L"_s, cnn);
        const QString value = rs.Fields(1).Value().toText();
        ASSERT_EQ(value.size(), 102403) << column.toStdString();
        EXPECT_TRUE(value.startsWith(u"ñAñA"_s));
        EXPECT_TRUE(value.endsWith(u"ñAFIN"_s));
        EXPECT_EQ(value.count(u'ñ'), 51200);
    }
    // ... and written back whole as a parameter.
    Recordset rs;
    rs.Open(u"SELECT * FROM L"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    // Appending "+" makes the value 102404 characters long. The check after Update reads length(T)
    // followed by its last four characters, so "102404FIN+" means the whole value arrived.
    rs.Fields(u"T"_s).setValue(vb::Variant(rs.Fields(u"T"_s).Value().toText() + u"+"_s));
    rs.Update();
    EXPECT_EQ(db.scalar(u"SELECT length(T) || substr(T, -4) FROM L"_s), u"102404FIN+"_s);
}

TEST_F(OdbcSqliteTest, MilFilasEnBloques) {
    // The recursive CTE inserts 1000 rows: ID i, NOMBRE 'fila i', IMPORTE i × 0.5, and one fixed
    // date.
    db.exec(
        u"CREATE TABLE B (ID INTEGER, NOMBRE VARCHAR(30), IMPORTE REAL, FECHA DATETIME);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
        " INSERT INTO B SELECT i, 'fila ' || i, i * 0.5, '2024-01-01 00:00:00' FROM n;"_s);
    auto cnn = connect();
    Recordset rs;
    // fetchCalls() is a running counter, so the difference from this reading counts only the fetch
    // calls that Open made.
    const uint64_t before = ado::odbc::fetchCalls();
    rs.Open(u"SELECT ID, NOMBRE, IMPORTE, FECHA FROM B ORDER BY ID"_s, cnn);
    // 256 rows a call: four blocks and the call that finds the end.
    EXPECT_LE(ado::odbc::fetchCalls() - before, 5u);
    ASSERT_EQ(rs.RecordCount(), 1000);
    // i advances with the cursor, and ASSERT stops at the first wrong row instead of reporting up
    // to 1000 failures. Halves are exact in binary, so comparing the doubles for equality is
    // sound.
    for (int i = 1; !rs.Eof(); ++i, rs.MoveNext()) {
        ASSERT_EQ(rs.Fields(0).Value(), vb::Variant(i));
        ASSERT_EQ(rs.Fields(1).Value(), vb::Variant(u"fila "_s + QString::number(i)));
        ASSERT_EQ(rs.Fields(2).Value(), vb::Variant(i * 0.5));
        ASSERT_EQ(rs.Fields(3).Value().toDate(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    }
}

// Each statement fails in its own way, and the driver's failure must map to a classic OLE DB
// number: missing table, syntax error, duplicate key. The Errors collection holds one record
// describing it, and the thrown vb::Error carries the same description.
TEST_F(OdbcSqliteTest, ErroresDelControladorConSuCodigoClasico) {
    db.exec(u"CREATE TABLE U (K INTEGER PRIMARY KEY);INSERT INTO U VALUES (1);"_s);
    auto cnn = connect();
    const QPair<QString, int32_t> cases[] = {
        {u"SELECT * FROM NO_EXISTE"_s, vb::err::DB_E_NOTABLE},
        {u"SELEC 1"_s, vb::err::DB_E_ERRORSINCOMMAND},
        {u"INSERT INTO U VALUES (1)"_s, vb::err::DB_E_INTEGRITYVIOLATION},
    };
    for (const auto& [sql, number] : cases) {
        const QString text = sql;  // a structured binding cannot be captured by clang 14
        const auto e = errorOf([&] { cnn->Execute(text); });
        ASSERT_TRUE(e.has_value()) << sql.toStdString();
        EXPECT_EQ(e->number(), number) << sql.toStdString();
        // The count is 1 on every pass, so each failing Execute replaces the earlier records
        // instead of adding to them.
        ASSERT_EQ(cnn->Errors().Count(), 1);
        const ado::Error& first = cnn->Errors().Item(0);
        EXPECT_EQ(first.Number, number);
        EXPECT_EQ(first.SQLState, u"HY000"_s);  // the driver's own state, kept as it came
        EXPECT_NE(first.NativeError, 0);
        EXPECT_TRUE(first.Description.startsWith(u"[SQLite]"_s)) << first.Description.toStdString();
        EXPECT_EQ(e->description(), first.Description);
    }
}

TEST_F(OdbcSqliteTest, LaCadenaInformadaNoLlevaLaContrasena) {
    db.exec(u"CREATE TABLE X (A INTEGER);"_s);
    ado::Connection cnn;
    cnn.Open(sqliteOdbcText(db.path()) + u"Pwd=Secreto123;"_s);
    // The reported text has no password item, names the provider MSDASQL.1, and braces the driver
    // name.
    EXPECT_EQ(cnn.ConnectionString(),
              u"Provider=MSDASQL.1;Driver={SQLite3};Database="_s + db.path() + u";NoCreat=1;"_s);
}

// Without a primary key the row is found by all its comparable values; a duplicate row makes the
// UPDATE touch two rows, and then nothing is written, inside a transaction or not.
TEST_F(OdbcSqliteTest, SinClaveUnaFilaRepetidaNoSeEscribe) {
    // Two rows are identical. ORDER BY X puts one of them first, so the Recordset stands on a
    // duplicate when Y is set.
    db.exec(u"CREATE TABLE D (X INTEGER, Y VARCHAR(10));INSERT INTO D VALUES (1, 'a'), (1, 'a'), (2, 'b');"_s);
    auto cnn = connect();
    // The same steps run once outside a transaction and once inside one. The UPDATE at the end of
    // the loop puts 'b' back for X = 2, so the second pass starts from the same rows.
    for (const bool inTransaction : {false, true}) {
        if (inTransaction) cnn->BeginTrans();
        Recordset rs;
        rs.Open(u"SELECT X, Y FROM D ORDER BY X"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
        rs.Fields(u"Y"_s).setValue(vb::Variant(u"z"_s));
        const auto e = errorOf([&] { rs.Update(); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->number(), vb::err::DB_E_CONCURRENCY);
        EXPECT_TRUE(e->description().contains(u"2 registros"_s)) << e->what();
        // The row that is unique is written.
        Recordset unique;
        unique.Open(u"SELECT X, Y FROM D WHERE X = 2"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
        unique.Fields(u"Y"_s).setValue(vb::Variant(u"c"_s));
        unique.Update();
        if (inTransaction) cnn->CommitTrans();
        // In X, Y order the two 'a' rows are untouched and the unique row holds 'c', giving "aac".
        // The failed Update wrote nothing, even before CommitTrans.
        EXPECT_EQ(db.scalar(u"SELECT group_concat(Y, '') FROM (SELECT Y FROM D ORDER BY X, Y)"_s), u"aac"_s);
        cnn->Execute(u"UPDATE D SET Y = 'b' WHERE X = 2"_s);
    }
}

// Server takes host:port, with the port from PuertoLibre. Opening must fail within 10 s while the
// timeout is set to 5, the Connection must stay closed, and FreeTDS's error records must be kept.
TEST(OdbcFreeTds, ServidorQueNoEscuchaDaElErrorDelControlador) {
    const int port = PuertoLibre();
    ASSERT_GT(port, 0);
    ado::Connection cnn;
    cnn.setCommandTimeout(5);
    const QString text =
        u"PROVIDER=SQLOLEDB;Server=127.0.0.1:"_s + QString::number(port) + u";Database =x;UId=u;Pwd=Secreto123;"_s;
    QElapsedTimer clock;
    clock.start();
    const auto e = errorOf([&] { cnn.Open(text); });
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(cnn.State(), ado::adStateClosed);
    // Every record FreeTDS gave is kept, the first one first, with its own state and native code.
    ASSERT_GE(cnn.Errors().Count(), 2);
    const ado::Error& first = cnn.Errors().Item(0);
    EXPECT_TRUE(first.SQLState.startsWith(u"08"_s)) << first.SQLState.toStdString();
    EXPECT_EQ(first.NativeError, 20009);
    EXPECT_TRUE(first.Description.contains(u"[FreeTDS]"_s)) << first.Description.toStdString();
    // Number is the generic E_FAIL, while SQLState and NativeError stay as the driver gave them;
    // the thrown error repeats the first record's description.
    EXPECT_EQ(first.Number, vb::err::E_FAIL);
    EXPECT_EQ(e->number(), vb::err::E_FAIL);
    EXPECT_EQ(e->description(), first.Description);
    // The password was in the text given to the driver, so every record is checked for it, not
    // only the first.
    for (const ado::Error& r : cnn.Errors().all()) {
        EXPECT_FALSE(r.SQLState.isEmpty());
        EXPECT_FALSE(r.Description.contains(u"Secreto123"_s));
    }
}

}  // namespace
