// The ODBC provider on SQL Server: the real FreeTDS driver against the tests' scripted TDS server.
// The shared suite first, then what only SQL Server's answers show.
#include "ado/sqlserver.h"

using namespace Qt::StringLiterals;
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
    if (GetParam().auditoria) {
        EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM AUDITORIA"_s), u"9"_s);
    }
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

INSTANTIATE_TEST_SUITE_P(SqlServer, CuentaPropia, ::testing::ValuesIn(kModos),
                         [](const ::testing::TestParamInfo<ModoDeCuenta>& i) { return std::string(i.param.nombre); });

}  // namespace
