// The ODBC provider on SQL Server: the real FreeTDS driver against the tests' scripted TDS server.
// The shared suite first, then what only SQL Server's answers show.
#include "ado/sqlserver.h"
#include "support/locale_proceso.h"

#include <QElapsedTimer>
#include <functional>

using namespace Qt::StringLiterals;
using ado::ConnectionText;
using ado::Recordset;

INSTANTIATE_TEST_SUITE_P(SqlServer, AdoBackendTest,
                         ::testing::Values(Backend{"sqlserver", nullptr, &createSqlServerDatabase, &sqlServerSql()}),
                         backendName);

namespace {

// The chart of accounts of the suite, and an audit trail that a trigger fills: three rows for
// every account an UPDATE touches, so its count never equals the UPDATE's own.
const QString kAuditoria =
    u"CREATE TABLE AUDITORIA (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20), CUANDO DATETIME);"
    "CREATE TRIGGER TR_MA_CUENTAS_AUDITORIA AFTER UPDATE ON MA_CUENTAS BEGIN"
    " INSERT INTO AUDITORIA (CODIGO, CUANDO) VALUES (OLD.CODIGO, '2024-01-01'), (NEW.CODIGO, '2024-01-01'),"
    " (NEW.CODIGO, '2024-01-02'); END;"_s;

class SqlServerTest : public ::testing::Test {
protected:
    std::unique_ptr<SqlServerDatabase> db;

    // A server with these behaviours (see the script in servidor_tds.py) over the suite's accounts.
    void iniciar(const QStringList& guion = {}, const QString& masSql = {}) {
        db = std::make_unique<SqlServerDatabase>(guion);
        ASSERT_TRUE(db->iniciado()) << db->error().toStdString();
        db->exec(sqlServerSql().accounts + masSql);
    }
    ado::ConnectionPtr connect() const {
        auto cnn = std::make_shared<ado::Connection>();
        cnn->Open(db->connectionText());
        return cnn;
    }
    QString nombre(const QString& codigo) const {
        return db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '"_s + codigo + u"'"_s);
    }
};

// The ways a server's answer to an UPDATE can hide its own count: a trigger without SET NOCOUNT ON
// adds its own (DONEINPROC) first, a session under SET NOCOUNT ON sends none, a trigger returns rows.
struct ModoDeCuenta {
    const char* nombre;
    QStringList guion;
    bool auditoria;
};
const ModoDeCuenta kModos[] = {
    {"sin_disparador", {}, false},
    {"disparador_que_cuenta", {}, true},
    {"sesiones_nocount", {u"nocount"_s}, false},
    {"disparador_y_nocount", {u"nocount"_s}, true},
    {"disparador_que_devuelve_filas", {u"trigger MA_CUENTAS select SELECT 1 AS HECHO"_s}, true},
};

class CuentaPropia : public SqlServerTest, public ::testing::WithParamInterface<ModoDeCuenta> {};

// Fault: Execute reported the trigger's count (6 for a 2-row UPDATE), or none under NOCOUNT; the
// migration's statement-wise writes compare it with their rows and refused.
TEST_P(CuentaPropia, ExecuteDaLaCuentaDeLaSentencia) {
    iniciar(GetParam().guion, GetParam().auditoria ? kAuditoria : QString());
    auto cnn = connect();
    struct Caso {
        QString sql;
        int32_t filas;
    };
    const Caso casos[] = {
        {u"UPDATE MA_CUENTAS SET NIVEL = NIVEL + 1 WHERE NIVEL = 1"_s, 2},
        {u"UPDATE MA_CUENTAS SET NIVEL = 7 WHERE CODIGO = 'no hay'"_s, 0},
        {u"INSERT INTO MA_CUENTAS (CODIGO, NOMBRE, NIVEL) VALUES ('3101', 'Capital', 3)"_s, 1},
        {u"UPDATE MA_CUENTAS SET NIVEL = 9 WHERE CODIGO = '3101'; DELETE FROM MA_CUENTAS WHERE NIVEL = 2"_s, 4},
    };
    for (const Caso& c : casos) {
        int32_t n = -7;
        cnn->Execute(c.sql, &n);
        EXPECT_EQ(n, c.filas) << c.sql.toStdString();
    }
    if (GetParam().auditoria) { EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM AUDITORIA"_s), u"9"_s); }
}

// Fault: the row-wise update read its count from the first result with columns, which may be a
// trigger's: with a trigger returning 1, an UPDATE that matched no row was reported as saved.
TEST_P(CuentaPropia, UpdateSabeSiEscribioLaFila) {
    iniciar(GetParam().guion, GetParam().auditoria ? kAuditoria : QString());
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT * FROM MA_CUENTAS WHERE CODIGO = '1101'"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Caja general"_s));
    rs.Update();
    EXPECT_EQ(nombre(u"1101"_s), u"Caja general"_s);

    // Someone else changes the row: the update matches none and says so.
    db->exec(u"UPDATE MA_CUENTAS SET NOMBRE = 'Caja chica' WHERE CODIGO = '1101'"_s);
    rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Caja mayor"_s));
    const auto e = errorOf([&] { rs.Update(); });
    ASSERT_TRUE(e.has_value()) << "Update informó como guardado un cambio que no se escribió";
    EXPECT_EQ(e->number(), vb::err::DB_E_CONCURRENCY);
    EXPECT_EQ(nombre(u"1101"_s), u"Caja chica"_s);

    // Inside the caller's transaction too, which stays open and keeps its earlier work.
    cnn->BeginTrans();
    cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 5 WHERE CODIGO = '2101'"_s);
    Recordset otra;
    otra.Open(u"SELECT * FROM MA_CUENTAS WHERE CODIGO = '1102'"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    otra.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Bancos del país"_s));
    otra.Update();
    cnn->CommitTrans();
    EXPECT_EQ(nombre(u"1102"_s), u"Bancos del país"_s);
    EXPECT_EQ(db->scalar(u"SELECT NIVEL FROM MA_CUENTAS WHERE CODIGO = '2101'"_s), u"5"_s);
}

// The same with bound values and the forms a set-based run writes with: a temporary table filled by
// a multi-row INSERT, then an UPDATE joined to it.
TEST_P(CuentaPropia, ExecuteConParametrosYTablaTemporal) {
    iniciar(GetParam().guion, GetParam().auditoria ? kAuditoria : QString());
    auto cnn = connect();
    cnn->BeginTrans();
    cnn->Execute(
        u"SELECT TOP 0 ISNULL(c.CODIGO, c.CODIGO) AS CODIGO, c.NOMBRE AS NUEVO INTO #cambios "
        "FROM MA_CUENTAS AS c"_s);
    cnn->Execute(u"CREATE UNIQUE CLUSTERED INDEX cambios_codigo ON #cambios (CODIGO)"_s);
    int32_t n = -7;
    cnn->Execute(
        u"INSERT INTO #cambios (CODIGO, NUEVO) VALUES (?, ?), (?, ?)"_s,
        {vb::Variant(u"1101"_s), vb::Variant(u"Caja chica"_s), vb::Variant(u"1102"_s), vb::Variant(u"Banco"_s)}, &n);
    EXPECT_EQ(n, 2);
    cnn->Execute(
        u"UPDATE c SET NOMBRE = x.NUEVO FROM MA_CUENTAS AS c JOIN #cambios AS x ON x.CODIGO = c.CODIGO "
        "WHERE c.NIVEL = ?"_s,
        {vb::Variant(1)}, &n);
    EXPECT_EQ(n, 2);
    cnn->Execute(u"DROP TABLE #cambios"_s);
    cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = ? WHERE CODIGO = ?"_s, {vb::Variant(4), vb::Variant(u"2101"_s)}, &n);
    EXPECT_EQ(n, 1);
    cnn->CommitTrans();
    EXPECT_EQ(nombre(u"1101"_s), u"Caja chica"_s);
    EXPECT_EQ(nombre(u"1102"_s), u"Banco"_s);
    EXPECT_EQ(db->scalar(u"SELECT NIVEL FROM MA_CUENTAS WHERE CODIGO = '2101'"_s), u"4"_s);
}

INSTANTIATE_TEST_SUITE_P(SqlServer, CuentaPropia, ::testing::ValuesIn(kModos),
                         [](const ::testing::TestParamInfo<ModoDeCuenta>& i) { return std::string(i.param.nombre); });

// Fault: a "}" was always braced and doubled, which FreeTDS 1.3 does not undo: the server got
// another password. A value is braced only when it must be; one that must be braced and holds
// "}" is refused before connecting, since this FreeTDS cannot be given it unchanged.
TEST_F(SqlServerTest, ValoresConLlaveDeCierre) {
    struct Caso {
        QString clave;
        QString base;
        bool conecta;
    };
    const Caso casos[] = {
        {u"Clave}fuerte"_s, u"Contabilidad"_s, true},
        {u"}"_s, u"Conta}bilidad"_s, true},
        {u"{empieza}"_s, u"Contabilidad"_s, false},
        {u"a;b}"_s, u"Contabilidad"_s, false},
    };
    for (const Caso& c : casos) {
        SqlServerDatabase db({u"login rubro "_s + c.clave, u"database "_s + c.base});
        ASSERT_TRUE(db.iniciado()) << db.error().toStdString();
        db.exec(sqlServerSql().accounts);
        ado::Connection cnn;
        const QString texto = u"PROVIDER=SQLOLEDB;"_s + ConnectionText::item(u"Server"_s, db.servidor().servidor()) +
                              ConnectionText::item(u"Database "_s, c.base) + u"UId=rubro;"_s +
                              ConnectionText::item(u"Pwd"_s, c.clave);
        const auto e = errorOf([&] { cnn.Open(texto); });
        if (c.conecta) {
            ASSERT_FALSE(e.has_value()) << c.clave.toStdString() << ": " << e->what();
            Recordset rs;
            rs.Open(u"SELECT COUNT(*) FROM MA_CUENTAS"_s, std::shared_ptr<ado::Connection>(&cnn, [](auto*) {}));
            EXPECT_EQ(rs.Fields(0).Value().toInt(), 3);
        } else {
            ASSERT_TRUE(e.has_value()) << c.clave.toStdString();
            EXPECT_TRUE(e->description().contains(u"FreeTDS"_s) && e->description().contains(u"1.4"_s)) << e->what();
            EXPECT_FALSE(e->description().contains(c.clave)) << e->what();
            EXPECT_FALSE(db.servidor().traza().contains(u"LOGIN7"_s)) << "se envió una contraseña cambiada";
        }
    }
}

// The types the program meets on SQL Server, as FreeTDS describes them: each with its classic type
// and its value, Null included.
TEST_F(SqlServerTest, TiposDeColumna) {
    iniciar({},
            u"CREATE TABLE TIPOS (I INT, G BIGINT, B BIT, D DECIMAL(12,2), E NUMERIC(30,10), M MONEY,"
            " F FLOAT, T DATETIME, T2 DATETIME2(7), DIA DATE, C CHAR(4), V VARCHAR(20), N NVARCHAR(20),"
            " VM TEXT, NM NTEXT, BM IMAGE, Z VARCHAR(10));"
            "INSERT INTO TIPOS VALUES (42, 9000000000, 1, 12.5, '0.0000000001', 3.2575,"
            " 2.5, '2024-01-02 10:11:12.347', '2024-01-02 10:11:12.1234567', '2024-01-02', 'ab',"
            " 'Año café', 'Ñandú €', 'largo', 'ñ largo', X'00FF10', NULL);"_s);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT * FROM TIPOS"_s, cnn);
    struct Caso {
        const char16_t* campo;
        int32_t tipo;
        vb::Variant valor;
    };
    const Caso casos[] = {
        {u"I", ado::adInteger, vb::Variant(42)},
        {u"G", ado::adBigInt, vb::Variant(9000000000.0)},
        {u"B", ado::adBoolean, vb::Variant(true)},
        {u"D", ado::adNumeric, vb::Variant(vb::Currency{125000})},
        {u"E", ado::adNumeric, vb::Variant(u"0.0000000001"_s)},
        {u"M", ado::adCurrency, vb::Variant(vb::Currency{32575})},
        {u"F", ado::adDouble, vb::Variant(2.5)},
        {u"T", ado::adDBTimeStamp, vb::Variant(QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12, 347)))},
        {u"T2", ado::adDBTimeStamp, vb::Variant(QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12, 123)))},
        {u"DIA", ado::adDBDate, vb::Variant(QDateTime(QDate(2024, 1, 2), QTime(0, 0)))},
        {u"C", ado::adChar, vb::Variant(u"ab  "_s)},
        {u"V", ado::adVarChar, vb::Variant(u"Año café"_s)},
        {u"N", ado::adVarWChar, vb::Variant(u"Ñandú €"_s)},
        {u"VM", ado::adLongVarChar, vb::Variant(u"largo"_s)},
        {u"NM", ado::adLongVarWChar, vb::Variant(u"ñ largo"_s)},
        {u"BM", ado::adLongVarBinary, vb::Variant(u"00FF10"_s)},
        {u"Z", ado::adVarChar, vb::Variant::null()},
    };
    for (const Caso& c : casos) {
        const ado::Field f = rs.Fields(QString::fromUtf16(c.campo));
        EXPECT_EQ(f.Type(), c.tipo) << QString::fromUtf16(c.campo).toStdString();
        EXPECT_EQ(f.Value(), c.valor) << QString::fromUtf16(c.campo).toStdString() << ": "
                                      << f.Value().toText().toStdString();
    }
}

// Fault: a long text read in 32 KB pieces was measured with strnlen, so a NUL inside a piece
// dropped the rest of it. (The server's file declares varchar(max) and nvarchar(max) as TEXT and
// NTEXT: SQLite reads no "(MAX)".)
TEST_F(SqlServerTest, TextoLargoConUnNul) {
    iniciar({},
            u"CREATE TABLE LARGO (K INT PRIMARY KEY, V TEXT, N NTEXT);"
            "INSERT INTO LARGO SELECT 1, x, x FROM (SELECT replace(hex(zeroblob(40000)), '00', 'A') || char(0) ||"
            " replace(hex(zeroblob(40000)), '00', 'ñ') AS x);"_s);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT K, V, N FROM LARGO"_s, cnn);
    for (const QString& columna : {u"V"_s, u"N"_s}) {
        const QString v = rs.Fields(columna).Value().toText();
        EXPECT_EQ(v.size(), 80001) << columna.toStdString();
        EXPECT_EQ(v.indexOf(QChar(u'\0')), 40000) << columna.toStdString();
        EXPECT_TRUE(v.endsWith(u"ññññ"_s)) << columna.toStdString();
    }
}

// Fault: a link dropped mid-fetch (01000/20017) or closed after a time-out (HYT00) left the
// provider believing in its transaction: BeginTrans then reported success on a dead connection
// and CommitTrans blamed the caller. The server rolled the work back; the program says the
// connection was lost, and keeps saying so.
TEST_F(SqlServerTest, ConexionPerdida) {
    struct Caso {
        const char* nombre;
        QStringList guion;
        int plazo;
        ado::CursorLocation cursor;
    };
    const Caso casos[] = {
        {"cortada a mitad de las filas", {u"drop when SELECT CODIGO, NOMBRE"_s}, 30, ado::adUseClient},
        {"el servidor deja de responder", {u"silent when SELECT CODIGO, NOMBRE"_s}, 1, ado::adUseClient},
        {"cortada mientras el cursor del servidor lee", {u"drop when SELECT CODIGO, NOMBRE"_s}, 30, ado::adUseServer},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        iniciar(c.guion);
        auto cnn = connect();
        cnn->setCommandTimeout(c.plazo);
        cnn->BeginTrans();
        cnn->Execute(u"UPDATE MA_CUENTAS SET NOMBRE = 'Cambiado' WHERE CODIGO = '1101'"_s);
        Recordset rs;
        rs.setCursorLocation(c.cursor);
        const auto e = errorOf([&] {
            rs.Open(u"SELECT CODIGO, NOMBRE FROM MA_CUENTAS"_s, cnn);
            while (!rs.Eof()) rs.MoveNext();
        });
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(e->description().startsWith(u"Se perdió la conexión con el servidor"_s)) << e->what();
        EXPECT_TRUE(e->description().contains(u"el servidor deshizo sus cambios"_s)) << e->what();
        for (const auto& paso : std::initializer_list<std::function<void()>>{
                 [&] { cnn->BeginTrans(); }, [&] { cnn->CommitTrans(); },
                 [&] { cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 3"_s); }}) {
            const auto despues = errorOf(paso);
            ASSERT_TRUE(despues.has_value());
            EXPECT_TRUE(despues->description().contains(u"conexión"_s)) << despues->what();
            EXPECT_FALSE(despues->description().contains(u"sin BeginTrans"_s)) << despues->what();
        }
        EXPECT_EQ(nombre(u"1101"_s), u"Caja"_s);
    }
}

// Fault: a deadlock victim (1205) or a trigger's ROLLBACK ended the server's transaction unnoticed,
// so a caller that went on committed only the later part of its work; the deadlock was also
// reported as an error in the command, which the statement runner does not show.
TEST_F(SqlServerTest, TransaccionTerminadaPorElServidor) {
    struct Caso {
        const char* nombre;
        QStringList guion;
        int32_t nativo;
    };
    const Caso casos[] = {
        {"víctima de un interbloqueo", {u"error 1205 when UPDATE MA_CUENTAS SET NIVEL after 1"_s}, 1205},
        {"un disparador hace ROLLBACK", {u"trigger MA_CUENTAS rollback"_s}, 3609},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        iniciar(c.guion);
        auto cnn = connect();
        cnn->BeginTrans();
        cnn->Execute(u"INSERT INTO MA_GRUPOS (GRUPO, DESCRIPCION) VALUES (3, 'Patrimonio')"_s);
        if (c.nativo == 1205) cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 5 WHERE CODIGO = '1101'"_s);
        const auto e = errorOf([&] { cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 6 WHERE CODIGO = '1102'"_s); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->number(), vb::err::XACT_E_ABORTED) << e->what();
        EXPECT_TRUE(e->description().startsWith(u"El servidor terminó la transacción"_s)) << e->what();
        EXPECT_EQ(cnn->Errors().Item(0).NativeError, c.nativo);
        // What the caller does next is refused, not committed on its own.
        const auto sigue = errorOf([&] { cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 7 WHERE CODIGO = '2101'"_s); });
        ASSERT_TRUE(sigue.has_value());
        EXPECT_TRUE(sigue->description().contains(u"RollbackTrans"_s)) << sigue->what();
        const auto confirma = errorOf([&] { cnn->CommitTrans(); });
        ASSERT_TRUE(confirma.has_value());
        EXPECT_TRUE(confirma->description().contains(u"ninguno de sus cambios se guardó"_s)) << confirma->what();
        EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_GRUPOS"_s), u"2"_s);
        EXPECT_EQ(db->scalar(u"SELECT GROUP_CONCAT(NIVEL) FROM MA_CUENTAS"_s), u"1,1,2"_s);
        // The connection goes on: a new transaction commits.
        cnn->BeginTrans();
        cnn->Execute(u"INSERT INTO MA_GRUPOS (GRUPO, DESCRIPCION) VALUES (4, 'Resultados')"_s);
        cnn->CommitTrans();
        EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_GRUPOS"_s), u"3"_s);
    }
}

// Fault: a session inside a transaction it did not begin (the server's "user options" turning
// IMPLICIT_TRANSACTIONS on, a logon trigger's BEGIN TRANSACTION) made a commit only count the
// transaction down: the caller was told it committed and the session's end undid everything.
TEST_F(SqlServerTest, SoloCuentaLoQueElServidorConfirma) {
    struct Caso {
        const char* nombre;
        QStringList guion;
    };
    const Caso casos[] = {{"opciones de usuario 2", {u"user options 2"_s}},
                          {"transacción abierta al entrar", {u"transaction at login"_s}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        iniciar(c.guion);
        auto cnn = connect();
        ado::Recordset rs;
        rs.Open(u"SELECT COUNT(*) FROM MA_CUENTAS"_s, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        rs.Close();
        // Every session starts outside any transaction, in autocommit.
        cnn->Execute(u"INSERT INTO MA_GRUPOS (GRUPO, DESCRIPCION) VALUES (3, 'Patrimonio')"_s);
        EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_GRUPOS"_s), u"3"_s);
        cnn->BeginTrans();
        cnn->Execute(u"INSERT INTO MA_GRUPOS (GRUPO, DESCRIPCION) VALUES (4, 'Resultados')"_s);
        cnn->CommitTrans();
        EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_GRUPOS"_s), u"4"_s);
    }
    // A transaction opened behind the caller's back: BeginTrans refuses to start inside it, and a
    // commit that leaves one open rolls everything back and says so.
    iniciar();
    auto cnn = connect();
    cnn->Execute(u"BEGIN TRANSACTION"_s);
    const auto dentro = errorOf([&] { cnn->BeginTrans(); });
    ASSERT_TRUE(dentro.has_value());
    EXPECT_TRUE(dentro->description().contains(u"@@TRANCOUNT = 1"_s)) << dentro->what();
    cnn->Execute(u"ROLLBACK TRANSACTION"_s);
    cnn->BeginTrans();
    cnn->Execute(u"INSERT INTO MA_GRUPOS (GRUPO, DESCRIPCION) VALUES (3, 'Patrimonio')"_s);
    cnn->Execute(u"BEGIN TRANSACTION"_s);
    const auto confirma = errorOf([&] { cnn->CommitTrans(); });
    ASSERT_TRUE(confirma.has_value());
    EXPECT_TRUE(confirma->description().contains(u"Ninguno de sus cambios se guardó"_s)) << confirma->what();
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_GRUPOS"_s), u"2"_s);
    cnn->BeginTrans();
    cnn->Execute(u"INSERT INTO MA_GRUPOS (GRUPO, DESCRIPCION) VALUES (4, 'Resultados')"_s);
    cnn->CommitTrans();
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_GRUPOS"_s), u"3"_s);
}

// Fault: the provider passed UTF-8 through the narrow calls, and a driver that reads them in the
// locale's encoding (Microsoft's; FreeTDS told no ClientCharset) stored "Caña" as "CaÃ±a" under
// LANG=es_ES.ISO-8859-1, which Qt 6 leaves as it is.
TEST_F(SqlServerTest, TextoBajoUnLocaleLatin1) {
    iniciar();
    LocaleDelProceso latin1("ISO-8859-1");
    ASSERT_TRUE(latin1.activo()) << latin1.error().toStdString();
    ado::Connection cnn;
    cnn.Open(u"Provider=MSDASQL;Driver={FreeTDS};Server=127.0.0.1;Port="_s + QString::number(db->servidor().puerto()) +
             u";Database="_s + ServidorTds::base() + u";UID="_s + ServidorTds::usuario() + u";PWD="_s +
             ServidorTds::clave() + u";TDS_Version=7.4;"_s);
    cnn.Execute(u"UPDATE MA_CUENTAS SET NOMBRE = 'Caña ñandú' WHERE CODIGO = '1101'"_s);
    EXPECT_EQ(nombre(u"1101"_s), u"Caña ñandú"_s);
    Recordset rs;
    rs.Open(u"SELECT NOMBRE FROM MA_CUENTAS WHERE NOMBRE LIKE 'Caña%'"_s,
            std::shared_ptr<ado::Connection>(&cnn, [](auto*) {}));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(0).Value().toText(), u"Caña ñandú"_s);
}

// A server that takes the connection and never answers keeps the login waiting ConnectionTimeout,
// whatever the command time-out. (The provider no longer gives the driver the command time-out as
// SQL_ATTR_CONNECTION_TIMEOUT; FreeTDS bounds its login by SQL_ATTR_LOGIN_TIMEOUT either way.)
TEST_F(SqlServerTest, ElInicioDeSesionEsperaSuPlazo) {
    iniciar({u"silent when PRELOGIN"_s});
    ado::Connection cnn;
    cnn.setConnectionTimeout(2);
    cnn.setCommandTimeout(60);
    QElapsedTimer reloj;
    reloj.start();
    const auto e = errorOf([&] { cnn.Open(db->connectionText()); });
    EXPECT_LT(reloj.elapsed(), 15000);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(cnn.State(), ado::adStateClosed);
}

// SQL Server takes no other statement on a connection whose forward-only cursor is still being
// read. FreeTDS said "Invalid cursor state" or "Could not change transaction status" once the rows
// outgrew its buffer, and nothing while they fit; the provider refuses in Spanish either way, and
// the cursor reads on undisturbed.
TEST_F(SqlServerTest, CursorDelServidorOcupaLaConexion) {
    iniciar();
    auto cnn = connect();
    Recordset rs;
    rs.setCursorLocation(ado::adUseServer);
    rs.Open(u"SELECT CODIGO FROM MA_CUENTAS ORDER BY CODIGO"_s, cnn);
    for (const auto& otra : std::initializer_list<std::function<void()>>{
             [&] { cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 3 WHERE CODIGO = '1101'"_s); },
             [&] { cnn->BeginTrans(); },
             [&] {
                 Recordset other;
                 other.Open(u"SELECT 1"_s, cnn);
             }}) {
        const auto e = errorOf(otra);
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(e->description().contains(u"cursor del servidor"_s)) << e->what();
    }
    QStringList codigos;
    for (; !rs.Eof(); rs.MoveNext()) codigos << rs.Fields(0).Value().toText();
    EXPECT_EQ(codigos.join(u' '), u"1101 1102 2101"_s);
    cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 3 WHERE CODIGO = '1101'"_s);  // read to its end: free again
    rs.Close();

    rs.Open(u"SELECT CODIGO FROM MA_CUENTAS"_s, cnn);
    rs.Close();  // or closed before its end
    cnn->BeginTrans();
    cnn->RollbackTrans();
    EXPECT_EQ(db->scalar(u"SELECT NIVEL FROM MA_CUENTAS WHERE CODIGO = '1101'"_s), u"3"_s);
}

}  // namespace
