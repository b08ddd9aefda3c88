// The connection error dialog with a real driver's refusal, and the Oracle translation hook,
// each against a real driver or database.
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/oracle_on_sqlite.h"
#include "support/scripted.h"
#include "support/puerto_libre.h"
#include "support/temp_db.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ServidorSqlServer, ElDialogoMuestraElErrorRealDeFreeTds) {
    // ReiniciarConexion runs first and again at the end, so this test neither inherits nor leaves
    // behind a half-open shared connection or its flags.
    ReiniciarConexion();
    // The test relies on nothing listening at this port, so the driver's connection attempt is
    // refused; the assert stops the test if no port was obtained.
    const int port = PuertoLibre();
    ASSERT_GT(port, 0);
    DB_Dll& d = db();
    // FreeTDS and SQL Server write host and port as "host,port", so the comma here is part of the
    // server name.
    d.gServidor = u"127.0.0.1,"_s + QString::number(port);
    d.gDbName = u"x"_s;
    d.gUsuario = u"u"_s;
    d.gUserPassWord = u"Secreto123"_s;
    d.Cnn().setCommandTimeout(5);
    ScriptedScope ops;
    ops.queueAnswer(ui::vbNo);
    QElapsedTimer reloj;
    reloj.start();
    d.OpenServerADODB();
    EXPECT_LT(reloj.elapsed(), 15000);
    EXPECT_FALSE(d.gOpenFlag);
    EXPECT_NE(d.Cnn().State(), ado::adStateOpen);
    ASSERT_EQ(ops.prompts.size(), 1u);
    const QString texto = ops.prompts[0].text;
    // The dialog text must match the first entry in the connection's Errors collection field by
    // field, so that entry is read back here.
    const ado::Error primero = d.Cnn().Errors().Item(0);
    // SQLSTATE class 08 is the standard SQL class for connection exceptions.
    EXPECT_TRUE(primero.SQLState.startsWith(u"08"_s)) << primero.SQLState.toStdString();
    EXPECT_TRUE(texto.startsWith(u" Estado de Sql: "_s + primero.SQLState + u"\r"_s)) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u"\rCodigo Nativo: "_s + QString::number(primero.NativeError) + u"\r"_s));
    EXPECT_TRUE(texto.contains(u"Descripcion: "_s + primero.Description));
    EXPECT_TRUE(texto.contains(u"[FreeTDS]"_s));
    EXPECT_FALSE(texto.contains(u"Secreto123"_s));
    ReiniciarConexion();
}

TEST(ServidorOracle, AbrirRecordsetTraduceSoloSiSePide) {
    ReiniciarConexion();
    TempDb base;
    base.exec(
        u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20), NOMBRE VARCHAR(20));"
        "INSERT INTO MA_CUENTAS VALUES ('ABC', 'mayúsculas'), ('abc', 'minúsculas');"
        "CREATE TABLE ta_usuarios (nombre VARCHAR(20), Administrador INTEGER);"
        "INSERT INTO ta_usuarios VALUES ('ANA', 1);"_s);
    OracleOnSqlite oracle;
    DB_Dll& d = db();
    d.gUsuario = u"ana"_s;
    // The OraOLEDB provider in the connection string is what makes EsOracle true.
    d.OpenServerADODB(false, 3,
                      u"Provider=OraOLEDB.Oracle.1;Data Source="_s + base.path() + u";User Id=ana;Password=p;"_s);
    ASSERT_TRUE(d.EsOracle());
    // gEsAdmin comes from ta_usuarios: the stored name ANA matches the user "ana" despite the
    // letter case, and its Administrador is 1.
    EXPECT_TRUE(d.gEsAdmin);

    // The translation upper-cases the literal; the caller's variable keeps the untranslated text.
    QString sql = u"select nombre from ma_cuentas where codigo = 'abc'"_s;
    ado::Recordset rs;
    // By default the statement is translated, so the literal becomes 'ABC' and the row found is
    // the upper-case one.
    d.AbrirRecordset(sql, rs);
    EXPECT_EQ(sql, u"select nombre from ma_cuentas where codigo = 'abc'"_s);
    ASSERT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Fields(0).Value().toText(), u"mayúsculas"_s);

    // Passing false as the last argument turns translation off, so 'abc' reaches the database as
    // written and finds the other row.
    d.AbrirRecordset(sql, rs, {}, 0, 1, -1, false);
    ASSERT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Fields(0).Value().toText(), u"minúsculas"_s);
    rs.Close();

    // A sorted TOP reaches the database as FETCH FIRST, and its rows are the first ones sorted.
    QString top = u"SELECT TOP 1 NOMBRE FROM MA_CUENTAS ORDER BY CODIGO DESC"_s;
    EXPECT_TRUE(d.ORACLE_Dicc(top).endsWith(u" FETCH FIRST 1 ROWS ONLY"_s));
    d.AbrirRecordset(top, rs);
    // Sorted descending, 'abc' comes before 'ABC' because lower-case letters have higher code
    // points, so the single row is "minúsculas".
    EXPECT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Fields(0).Value().toText(), u"minúsculas"_s);
    rs.Close();
    ReiniciarConexion();
}

}  // namespace
