// The ODBC provider against a real client-server engine: PostgreSQL and its ODBC driver, on a
// throw-away cluster. The shared suite first, then what only a server shows.
#include "ado/postgres.h"

using namespace Qt::StringLiterals;
using ado::Recordset;

INSTANTIATE_TEST_SUITE_P(Postgres, AdoBackendTest,
                         ::testing::Values(Backend{"postgres", nullptr, &createPostgresDatabase, &postgresSql()}),
                         backendName);

#include "ado/odbc/results.h"
#include "support/puerto_libre.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

class PostgresTest : public ::testing::Test {
protected:
    std::unique_ptr<TestDatabase> db;

    void SetUp() override {
        QString why;
        db = createPostgresDatabase(&why);
        if (!db) GTEST_SKIP() << why.toStdString();
    }
    void createAccounts() const { db->exec(postgresSql().accounts); }
    ado::ConnectionPtr connect(const QString& extra = {}) const {
        auto cnn = std::make_shared<ado::Connection>();
        cnn->Open(db->connectionText() + extra);
        return cnn;
    }
};

TEST_F(PostgresTest, ClaveEquivocadaEsUnFalloDeInicioDeSesion) {
    QString why;
    const QString text = sharedPostgres(&why)->textoOdbc(static_cast<PostgresDatabase&>(*db).name(), u"Mala;Clave1"_s);
    ado::Connection cnn;
    const auto e = errorOf([&] { cnn.Open(text); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(cnn.State(), ado::adStateClosed);
    ASSERT_GE(cnn.Errors().Count(), 1);
    const ado::Error& first = cnn.Errors().Item(0);
    EXPECT_TRUE(first.SQLState == u"28P01"_s || first.SQLState == u"28000"_s) << first.SQLState.toStdString();
    EXPECT_EQ(first.Number, vb::err::E_FAIL);
    for (const ado::Error& r : cnn.Errors().all()) {
        EXPECT_FALSE(r.Description.contains(u"Mala"_s)) << r.Description.toStdString();
        EXPECT_FALSE(r.Description.contains(u"Clave1"_s));
    }
    EXPECT_FALSE(e->description().contains(u"Clave1"_s));
}

TEST_F(PostgresTest, CommandTimeoutCortaUnaEsperaLarga) {
    auto cnn = connect();
    cnn->setCommandTimeout(1);
    QElapsedTimer clock;
    clock.start();
    const auto e = errorOf([&] { cnn->Execute(u"SELECT pg_sleep(20)"_s); });
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), vb::err::DB_E_TIMEOUT) << e->description().toStdString();
    // The connection goes on working.
    cnn->setCommandTimeout(30);
    int32_t n = -1;
    cnn->Execute(u"CREATE TABLE X (A INTEGER); INSERT INTO X VALUES (1)"_s, &n);
    EXPECT_EQ(n, 1);
}

// The server stops while the rows come in blocks from a server-side cursor: a clear error,
// neither a hang nor a crash, and the connection then reports itself lost.
TEST_F(PostgresTest, ElServidorSeDetieneEnMedioDeLaLectura) {
    ServidorPostgres own;
    ASSERT_TRUE(own.iniciado()) << own.error().toStdString();
    odbcExec(own.textoOdbc(u"postgres"_s), u"CREATE DATABASE lectura"_s);
    auto cnn = std::make_shared<ado::Connection>();
    cnn->Open(own.textoOdbc(u"lectura"_s) + u"UseDeclareFetch=1;Fetch=500;"_s);
    // Each block of the cursor takes the server half a second to make.
    const QString slow = u"SELECT i, repeat('x', 20) AS t, pg_sleep(0.001) FROM generate_series(1, 100000) AS i"_s;
    const uint64_t before = ado::odbc::fetchCalls();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        QElapsedTimer wait;
        wait.start();
        while (ado::odbc::fetchCalls() - before < 2 && wait.elapsed() < 60000) QThread::msleep(5);
        own.detener();
        stopped = true;
    });
    QElapsedTimer clock;
    clock.start();
    Recordset rs;
    const auto e = errorOf([&] { rs.Open(slow, cnn); });
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->description().isEmpty());
    EXPECT_EQ(e->number(), vb::err::E_FAIL) << e->description().toStdString();
    EXPECT_EQ(rs.State(), ado::adStateClosed);
    EXPECT_TRUE(errorOf([&] { cnn->Execute(u"SELECT 1"_s); }).has_value());
}

// Fault: Update switched autocommit off and ended the transaction the program had opened with
// a statement of its own, committing or rolling back its earlier work.
TEST_F(PostgresTest, UpdateNoTerminaLaTransaccionDelQueLlama) {
    createAccounts();
    auto cnn = connect();
    cnn->Execute(u"BEGIN"_s);
    cnn->Execute(u"INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) VALUES ('3101', 'Capital')"_s);
    Recordset rs;
    rs.Open(u"SELECT * FROM MA_CUENTAS WHERE CODIGO = '1101'"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Caja general"_s));
    rs.Update();
    cnn->Execute(u"ROLLBACK"_s);
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_CUENTAS WHERE CODIGO = '3101'"_s), u"0"_s);
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '1101'"_s), u"Caja"_s);

    // Inside the provider's own transaction a refused row is undone alone; the rest stays.
    db->exec(u"CREATE TABLE D (X INTEGER, Y VARCHAR(10)); INSERT INTO D VALUES (1, 'a'), (1, 'a');"_s);
    cnn->BeginTrans();
    cnn->Execute(u"INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) VALUES ('3102', 'Reservas')"_s);
    Recordset dup;
    dup.Open(u"SELECT X, Y FROM D"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    dup.Fields(u"Y"_s).setValue(vb::Variant(u"z"_s));
    EXPECT_EQ(errorOf([&] { dup.Update(); })->number(), vb::err::DB_E_CONCURRENCY);
    cnn->CommitTrans();
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '3102'"_s), u"Reservas"_s);
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM D WHERE Y = 'a'"_s), u"2"_s);
}

// Fault (as Oracle shows it with NLS_LANG): a client character set from the environment sent
// other bytes than the UTF-8 the provider reads. Text with ñ and an exact decimal survive a read
// and an update.
TEST_F(PostgresTest, TextoYDecimalesConOtraCodificacionDelCliente) {
    db->exec(
        u"CREATE TABLE A (K INTEGER PRIMARY KEY, N VARCHAR(20), D NUMERIC(10,2));"
        "INSERT INTO A VALUES (1, 'añejo', 12.5);"_s);
    const QByteArray saved = qgetenv("PGCLIENTENCODING");
    qputenv("PGCLIENTENCODING", "LATIN9");
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT * FROM A"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    EXPECT_EQ(rs.Fields(u"N"_s).Value(), vb::Variant(u"añejo"_s));
    EXPECT_EQ(rs.Fields(u"D"_s).Value(), vb::Variant(vb::Currency{125000}));
    rs.Fields(u"N"_s).setValue(vb::Variant(u"ñandú"_s));
    rs.Fields(u"D"_s).setValue(vb::Variant(vb::Currency{137500}));
    rs.Update();
    if (saved.isNull())
        qunsetenv("PGCLIENTENCODING");
    else
        qputenv("PGCLIENTENCODING", saved);
    EXPECT_EQ(db->scalar(u"SELECT N || '|' || D FROM A"_s), u"ñandú|13.75"_s);
}

// Fault: with CommandTimeout 0 the login waited as long as the driver liked for a server that
// accepts and never answers. ConnectionTimeout bounds it.
TEST_F(PostgresTest, ConnectionTimeoutConUnServidorMudo) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 8), 0);  // the kernel accepts; nobody ever answers
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const QString port = QString::number(ntohs(a.sin_port));
    const QString texts[] = {
        u"PROVIDER=SQLOLEDB;Server=127.0.0.1,"_s + port + u";Database =x;UId=u;Pwd=p;"_s,
        u"Provider=MSDASQL;Driver={PostgreSQL ANSI};Server=127.0.0.1;Port="_s + port +
            u";Database=x;UID=u;PWD=p;CommLog=0;"_s,
    };
    for (const QString& text : texts) {
        ado::Connection cnn;
        EXPECT_EQ(cnn.ConnectionTimeout(), 15);
        cnn.setCommandTimeout(0);
        cnn.setConnectionTimeout(2);
        QElapsedTimer clock;
        clock.start();
        const auto e = errorOf([&] { cnn.Open(text); });
        EXPECT_LT(clock.elapsed(), 10000) << text.toStdString();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(cnn.State(), ado::adStateClosed);
    }
    ::close(s);
}

// Faults: an alias updated the column of the label's name; an expression was written back.
TEST_F(PostgresTest, AliasYExpresiones) {
    db->exec(
        u"CREATE TABLE T (CODIGO VARCHAR(10) PRIMARY KEY, NOMBRE VARCHAR(20), NOMBRE_CORTO VARCHAR(10));"
        "INSERT INTO T VALUES ('1', 'Caja general', 'Caja');"_s);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT CODIGO, NOMBRE_CORTO AS NOMBRE FROM T"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Efectivo"_s));
    rs.Update();
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE || '|' || NOMBRE_CORTO FROM T"_s), u"Caja general|Efectivo"_s);

    Recordset expr;
    expr.Open(u"SELECT CODIGO, UPPER(NOMBRE) AS NOMBRE FROM T"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    expr.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"x"_s));
    const auto e = errorOf([&] { expr.Update(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), vb::err::E_FAIL);
    EXPECT_TRUE(e->description().startsWith(u"No hay suficiente información de la tabla base"_s)) << e->what();
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM T"_s), u"Caja general"_s);
}

// Faults: decimals with many places, bigints past 2⁵³ and binary lost value; an xml column was
// compared with "=" (which the server refuses) and names that need quotes went bare.
TEST_F(PostgresTest, ValoresExactosYNombresCitados) {
    db->exec(
        u"CREATE TABLE V (D NUMERIC(30,10), B BIGINT, Y BYTEA, X XML, \"order\" INTEGER, \"Mixto\" VARCHAR(5));"
        "INSERT INTO V VALUES (12345678901234567890.0123456789, 9007199254740993, '\\xDEAD00FF',"
        " '<a/>', 1, 'm');"_s);
    auto cnn = connect();
    Recordset rs;
    // No key: the row is found by its exact values.
    rs.Open(u"SELECT * FROM V"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    EXPECT_EQ(rs.Fields(u"D"_s).Value(), vb::Variant(u"12345678901234567890.0123456789"_s));
    EXPECT_EQ(rs.Fields(u"B"_s).Value(), vb::Variant(u"9007199254740993"_s));
    EXPECT_EQ(rs.Fields(u"Y"_s).Value(), vb::Variant(u"DEAD00FF"_s));
    rs.Fields(u"Y"_s).setValue(vb::Variant(u"00112233"_s));
    rs.Fields(u"X"_s).setValue(vb::Variant(u"<b/>"_s));
    rs.Fields(u"order"_s).setValue(vb::Variant(2));
    rs.Fields(u"Mixto"_s).setValue(vb::Variant(u"M"_s));
    rs.Update();
    EXPECT_EQ(db->scalar(u"SELECT encode(Y, 'hex') || '|' || X::text || '|' || \"order\" || '|' || \"Mixto\" FROM V"_s),
              u"00112233|<b/>|2|M"_s);
    rs.Fields(u"D"_s).setValue(vb::Variant(u"0.0000000001"_s));
    rs.Fields(u"B"_s).setValue(vb::Variant(u"9007199254740995"_s));
    rs.Update();
    EXPECT_EQ(db->scalar(u"SELECT D || '|' || B FROM V"_s), u"0.0000000001|9007199254740995"_s);
}

// Fault: after the connection was lost (08S01; PostgreSQL says 57P01 when its session is ended)
// the provider still believed it was in a transaction and refused BeginTrans for good.
TEST_F(PostgresTest, TrasPerderLaConexionNoQuedaUnaTransaccion) {
    auto cnn = connect();
    Recordset pid;
    pid.Open(u"SELECT pg_backend_pid()"_s, cnn);
    const QString backend = pid.Fields(0).Value().toText();
    cnn->BeginTrans();
    db->exec(u"SELECT pg_terminate_backend("_s + backend + u")"_s);
    EXPECT_TRUE(errorOf([&] { cnn->Execute(u"SELECT 1"_s); }).has_value());
    // BeginTrans either reports the lost connection or leaves it to the next statement.
    const auto again = errorOf([&] { cnn->BeginTrans(); });
    if (again) { EXPECT_FALSE(again->description().contains(u"Ya hay una transacción activa"_s)) << again->what(); }
    EXPECT_TRUE(errorOf([&] { cnn->Execute(u"SELECT 1"_s); }).has_value());
}

}  // namespace
