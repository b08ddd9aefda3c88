// Statement and script execution: the one-call path, the Oracle script runner (on a real SQLite
// file reached through the Oracle provider), its error trap, and the preview tool.
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/oracle_on_sqlite.h"
#include "support/scripted.h"
#include "support/temp_db.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kOracle = u"Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=U;Password=P;"_s;

// The runner's actions written down instead of run.
class Grabador : public DB_Dll::EjecutorScript {
public:
    void BeginTrans() override { acciones << u"BEGIN"_s; }
    void CommitTrans() override { acciones << u"COMMIT"_s; }
    void RollbackTrans() override { acciones << u"ROLLBACK"_s; }
    int32_t Execute(const QString& s) override {
        acciones << u"EXEC "_s + s;
        return 1;
    }
    void Omitida(const QString& s) override { acciones << u"SKIP "_s + s; }
    QStringList acciones;
};

// How the runner cuts, maps, translates and filters a script.
TEST(ScriptOracle, DivisionDelScript) {
    struct Caso {
        QString script;
        QStringList acciones;
    };
    const std::vector<Caso> casos{
        {u"BEGIN TRANSACTION\r\nINSERT INTO A VALUES (1)\r\nGO\r\nCOMMIT TRANSACTION"_s,
         {u"BEGIN"_s, u"EXEC INSERT INTO A VALUES (1)"_s, u"COMMIT"_s}},
        {u"begin trans\r\nupdate a set x = 1\r\nrollback trans"_s,
         {u"BEGIN"_s, u"EXEC UPDATE A SET X = 1"_s, u"ROLLBACK"_s}},
        {u"SET NOCOUNT ON\r\nINSERT INTO A VALUES (1)\r\nINSERT INTO B VALUES (2)\r\nSET NOCOUNT OFF"_s,
         {u"EXEC INSERT INTO A VALUES (1)"_s, u"EXEC INSERT INTO B VALUES (2)"_s}},
        {u"INSERT INTO A VALUES (1) GO INSERT INTO A VALUES (2)\r\nGO\r\nDROP TABLE A\rDROP TABLE B"_s,
         {u"EXEC INSERT INTO A VALUES (1)"_s, u"EXEC INSERT INTO A VALUES (2)"_s, u"EXEC DROP TABLE A"_s,
          u"EXEC DROP TABLE B"_s}},
        // " GO " goes before line ends become blanks, so a GO behind a lone CR stays.
        {u"INSERT INTO A VALUES (1)\rGO\rDROP TABLE A"_s,
         {u"EXEC INSERT INTO A VALUES (1) GO"_s, u"EXEC DROP TABLE A"_s}},
        {u"INSERT INTO A (NOMBRE) VALUES ('abc')"_s, {u"EXEC INSERT INTO A (NOMBRE) VALUES ('ABC')"_s}},
        // The existence test is dropped and the CREATE runs unconditionally.
        {u"IF NOT EXISTS (SELECT * FROM X) CREATE TABLE X (A INT)"_s,
         {u"SKIP IF NOT EXISTS (SELECT * FROM X)"_s, u"EXEC CREATE TABLE X (A INT)"_s}},
        {u"IF EXISTS (SELECT * FROM X) DROP TABLE X"_s,
         {u"EXEC IF EXISTS (SELECT * FROM X)"_s, u"EXEC DROP TABLE X"_s}},
        {u"SELECT * FROM A\r\nSET DATEFORMAT dmy"_s, {}},
        // A statement without a keyword joins the one before it, or is dropped when first.
        {u"SELECT 1 INSERT INTO A SELECT * FROM B"_s, {u"EXEC INSERT INTO A SELECT * FROM B"_s}},
        // Keywords inside literals do not cut, doubled quotes included.
        {u"INSERT INTO LOG VALUES ('DROP TABLE')"_s, {u"EXEC INSERT INTO LOG VALUES ('DROP TABLE')"_s}},
        {u"INSERT INTO LOG VALUES ('it''s; DELETE x')\r\nDELETE FROM LOG"_s,
         {u"EXEC INSERT INTO LOG VALUES ('IT''S; DELETE X')"_s, u"EXEC DELETE FROM LOG"_s}},
        // Outside literals a keyword is found anywhere, even inside a longer word.
        {u"UPDATE T SET NOTA = 1 WHERE COMMITTED = 1"_s,
         {u"EXEC UPDATE T SET NOTA = 1 WHERE"_s, u"EXEC COMMITTED = 1"_s}},
        {u"COMMIT WORK"_s, {u"EXEC COMMIT WORK"_s}},
        {QString(), {}},
        // Comments: their quotes open no literal, their keywords start nothing, and a line comment
        // ends at its line end, so the WHERE behind it stays in the statement.
        {u"-- Script: don't run twice\r\nINSERT INTO A VALUES (1)\r\nINSERT INTO B VALUES (2)"_s,
         {u"EXEC INSERT INTO A VALUES (1)"_s, u"EXEC INSERT INTO B VALUES (2)"_s}},
        {u"/* O'Higgins */ CREATE TABLE A (X INT)"_s, {u"EXEC CREATE TABLE A (X INT)"_s}},
        {u"UPDATE MA_CUENTAS SET NOMBRE = 1 -- nota\r\nWHERE CODIGO = 2"_s,
         {u"EXEC UPDATE MA_CUENTAS SET NOMBRE = 1 WHERE CODIGO = 2"_s}},
        {u"INSERT INTO A VALUES (1) -- luego: update b\r\nINSERT INTO B/* y drop c,\r\nen otra línea */VALUES (2)"_s,
         {u"EXEC INSERT INTO A VALUES (1)"_s, u"EXEC INSERT INTO B VALUES (2)"_s}},
        {u"INSERT INTO A VALUES ('a--b /* c */')--fin"_s, {u"EXEC INSERT INTO A VALUES ('A--B /* C */')"_s}},
    };
    DB_Dll d;
    d.gConnString = kOracle;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.script.toStdString());
        Grabador g;
        QString script = c.script;
        int32_t afectados = 100;
        d.RecorreScriptOracle(script, afectados, g);
        EXPECT_EQ(g.acciones, c.acciones);
        const auto ejecutadas = std::count_if(c.acciones.begin(), c.acciones.end(),
                                              [](const QString& a) { return a.startsWith(u"EXEC"_s); });
        EXPECT_EQ(afectados, 100 + ejecutadas);  // added to what the caller passed
        if (!c.acciones.isEmpty()) { EXPECT_EQ(script, QString()); }
    }
}

// A literal or a block comment left open: nothing runs, the caller keeps the whole script, and
// the message names the line where it opens.
TEST(ScriptOracle, LiteralOComentarioSinCerrar) {
    struct Caso {
        QString script;
        QString mensaje;
    };
    const std::vector<Caso> casos{
        {u"INSERT INTO A VALUES (1)\r\nINSERT INTO A VALUES ('x)\r\nINSERT INTO A VALUES (3)"_s,
         u"El script termina dentro de un literal de texto (falta la comilla que lo cierra) abierto en la línea 2; "
         "no se ejecutó ninguna sentencia del script."_s},
        {u"-- it's\nINSERT INTO A VALUES ('a''b')\rINSERT INTO A VALUES ('c\n\nd)"_s,
         u"El script termina dentro de un literal de texto (falta la comilla que lo cierra) abierto en la línea 3; "
         "no se ejecutó ninguna sentencia del script."_s},
        {u"INSERT INTO A VALUES (1)\r\n/* sin cerrar\r\nDROP TABLE A"_s,
         u"El script termina dentro de un comentario /* abierto en la línea 2; no se ejecutó ninguna sentencia del "
         "script."_s},
    };
    DB_Dll d;
    d.gConnString = kOracle;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.script.toStdString());
        Grabador g;
        QString script = c.script;
        int32_t afectados = 0;
        try {
            d.RecorreScriptOracle(script, afectados, g);
            ADD_FAILURE() << "sin error";
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), vb::err::InvalidProcedureCall);
            EXPECT_EQ(e.description(), c.mensaje);
        }
        EXPECT_TRUE(g.acciones.isEmpty());
        EXPECT_EQ(script, c.script);
        EXPECT_EQ(afectados, 0);
    }
}

TEST(ScriptOracle, SinPalabrasClaveQuedaElTextoNormalizado) {
    DB_Dll d;
    d.gConnString = kOracle;
    Grabador g;
    QString script = u"SET NOCOUNT ON\r\nSELECT 1\r\nGO\r\nSELECT 2"_s;
    int32_t afectados = 0;
    d.RecorreScriptOracle(script, afectados, g);
    EXPECT_TRUE(g.acciones.isEmpty());
    EXPECT_EQ(script, u" SELECT 1 SELECT 2"_s);
}

// A real SQLite file behind the Oracle provider: transactions, counts and failures happen for real.
class EjecucionOracle : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        base.exec(
            u"CREATE TABLE A (N INTEGER, NOMBRE VARCHAR(20));"
            "CREATE TABLE B (N INTEGER);"
            "CREATE TABLE LOG (T VARCHAR(40));"
            "CREATE TABLE U (ID INTEGER PRIMARY KEY);"_s);
        const QString texto = u"Provider=OraOLEDB.Oracle.1;Data Source="_s + base.path() + u";User Id=u;Password=p;"_s;
        db().gProveedor = u"OraOLEDB.Oracle.1"_s;
        db().gConnString = texto;
        db().gEsAdmin = true;
        db().Cnn().Open(texto);
    }
    void TearDown() override { ReiniciarConexion(); }

    // Runs the script; returns what the caller's variable holds afterwards.
    QString ejecutar(const QString& script, int32_t& afectados) {
        QString s = script;
        db().EjecutaConsultaSQL(s, afectados);
        return s;
    }

    OracleOnSqlite oracle;
    TempDb base;
};

TEST_F(EjecucionOracle, TransaccionesYCuentasReales) {
    struct Caso {
        QString script;
        QString filasA;   // committed rows of A, seen from another connection
        int32_t sumados;  // added to RecordsAffected
    };
    const std::vector<Caso> casos{
        {u"BEGIN TRANSACTION\r\nINSERT INTO A (N) VALUES (1)\r\nGO\r\nCOMMIT TRANSACTION"_s, u"1"_s, 1},
        {u"BEGIN TRANSACTION\r\nINSERT INTO A (N) VALUES (1)\r\nROLLBACK TRANSACTION"_s, u"0"_s, 1},
        {u"SET NOCOUNT ON\r\nINSERT INTO A (N) VALUES (1)\r\nINSERT INTO B VALUES (2)"_s, u"1"_s, 2},
        {u"INSERT INTO A (N) VALUES (1)\r\nINSERT INTO A (N) VALUES (2)\r\nUPDATE A SET N = 5"_s, u"2"_s, 4},
        {u"SELECT * FROM A\r\nSELECT 1"_s, u"0"_s, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.script.toStdString());
        base.exec(u"DELETE FROM A; DELETE FROM B;"_s);
        ScriptedScope ops;
        int32_t afectados = 10;
        const QString resto = ejecutar(c.script, afectados);
        EXPECT_EQ(afectados, 10 + c.sumados);
        EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM A"_s), c.filasA);
        if (c.sumados > 0) { EXPECT_EQ(resto, QString()); }
        EXPECT_TRUE(ops.prompts.empty());
    }
}

TEST_F(EjecucionOracle, LiteralesEnMayusculasYPalabraClaveEnUnLiteral) {
    ScriptedScope ops;
    int32_t afectados = 0;
    ejecutar(u"INSERT INTO A (NOMBRE) VALUES ('abc')\r\nINSERT INTO LOG VALUES ('DROP TABLE')"_s, afectados);
    EXPECT_EQ(afectados, 2);
    EXPECT_EQ(base.scalar(u"SELECT NOMBRE FROM A"_s), u"ABC"_s);
    EXPECT_EQ(base.scalar(u"SELECT T FROM LOG"_s), u"DROP TABLE"_s);
}

// A line comment never swallows the WHERE behind it, and a quote in a comment opens nothing.
TEST_F(EjecucionOracle, ComentariosEnElScript) {
    base.exec(u"INSERT INTO A VALUES (1, 'uno'), (2, 'dos')"_s);
    ScriptedScope ops;
    int32_t afectados = 0;
    ejecutar(
        u"-- Script: don't run twice\r\nUPDATE A SET NOMBRE = 'x' -- nota\r\nWHERE N = 2\r\n"
        "/* O'Higgins */ INSERT INTO B VALUES (3)"_s,
        afectados);
    EXPECT_EQ(afectados, 2);
    EXPECT_EQ(base.scalar(u"SELECT group_concat(NOMBRE, ',') FROM (SELECT NOMBRE FROM A ORDER BY N)"_s), u"uno,X"_s);
    EXPECT_EQ(base.scalar(u"SELECT N FROM B"_s), u"3"_s);
    EXPECT_TRUE(ops.prompts.empty());

    // A literal left open: the operator is told where, and nothing of the script runs.
    ops.queueAnswer(ui::vbOK);
    const QString script = u"INSERT INTO B VALUES (4)\r\nINSERT INTO LOG VALUES ('sin cerrar)"_s;
    EXPECT_EQ(ejecutar(script, afectados), script);
    EXPECT_EQ(afectados, 2);
    EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM B"_s), u"1"_s);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].title, u"Aviso al operador!!!"_s);
    EXPECT_TRUE(ops.prompts[0].text.contains(u"línea 2"_s)) << ops.prompts[0].text.toStdString();
}

TEST_F(EjecucionOracle, SiNoExisteCreaSiempre) {
    ScriptedScope ops;
    int32_t afectados = 0;
    const QString script = u"IF NOT EXISTS (SELECT * FROM X) CREATE TABLE X (A INT)"_s;
    EXPECT_EQ(ejecutar(script, afectados), QString());
    EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM sqlite_master WHERE name = 'X'"_s), u"1"_s);
    // The second time the CREATE runs again and fails; the trap keeps quiet about it.
    EXPECT_EQ(ejecutar(script, afectados), u"CREATE TABLE X (A INT)"_s);
    EXPECT_TRUE(ops.prompts.empty());
}

// A failing statement stops the script: what ran stays done, an open transaction stays open,
// the caller keeps the failing statement and what follows it, and its count is not added.
TEST_F(EjecucionOracle, UnFalloDetieneElScript) {
    ScriptedScope ops;
    int32_t afectados = 5;
    const QString resto = ejecutar(
        u"BEGIN TRANSACTION\r\nINSERT INTO A (N) VALUES (1)\r\nINSERT INTO NOEXISTE VALUES (2)\r\n"
        "INSERT INTO A (N) VALUES (3)\r\nCOMMIT TRANSACTION"_s,
        afectados);
    EXPECT_EQ(resto, u"INSERT INTO NOEXISTE VALUES (2) INSERT INTO A (N) VALUES (3) COMMIT"_s);
    EXPECT_EQ(afectados, 6);
    EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM A"_s), u"0"_s);  // not committed yet
    ejecutar(u"COMMIT TRANSACTION"_s, afectados);
    EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM A"_s), u"1"_s);
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(EjecucionOracle, ErroresCalladosYMostrados) {
    base.exec(u"INSERT INTO U VALUES (1)"_s);
    struct Caso {
        QString script;
        int32_t afectadosAntes;
        bool mostrado;
    };
    const std::vector<Caso> casos{
        {u"INSERT INTO NOEXISTE VALUES (1)"_s, 0, false},  // no such table
        {u"INSERT INTO U VALUES (1)"_s, 0, false},         // integrity violation
        {u"CREATE SEQUENCE S START WITH 1"_s, 0, false},   // Oracle-only syntax
        {u"UPDATE A SET N = 1 WHERE ROWNUM <= 1"_s, 0, false},
        {u"INSERT INTO U VALUES ('abc')"_s, 0, false},                                   // E_FAIL (type mismatch)
        {u"COMMIT TRANSACTION"_s, 0, true},                                              // no transaction to commit
        {u"INSERT INTO A (N) VALUES (1)"_s, std::numeric_limits<int32_t>::max(), true},  // the count overflows
        {u"INSERT INTO A (NOMBRE) VALUES ('x)"_s, 0, true},  // the translation rejects an open literal
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.script.toStdString());
        ScriptedScope ops;
        if (c.mostrado) ops.queueAnswer(ui::vbOK);
        int32_t afectados = c.afectadosAntes;
        ejecutar(c.script, afectados);
        EXPECT_EQ(afectados, c.afectadosAntes);
        ASSERT_EQ(ops.prompts.size(), c.mostrado ? 1u : 0u);
        if (c.mostrado) {
            EXPECT_EQ(ops.prompts[0].title, u"Aviso al operador!!!"_s);
            EXPECT_EQ(ops.prompts[0].icon, ui::vbCritical);
            EXPECT_EQ(ops.prompts[0].buttons, ui::vbOKOnly);
            EXPECT_FALSE(ops.prompts[0].text.isEmpty());
        }
    }
}

// The warning that a command returned no result is dropped when it stands alone.
TEST_F(EjecucionOracle, AvisoSinResultadoSeDescarta) {
    struct Caso {
        std::vector<int32_t> previos;
        int quedan;
    };
    const Caso casos[] = {{{0x00040EC9}, 0}, {{0x00040EC9, 0x00040EC9}, 2}, {{vb::err::E_FAIL}, 1}};
    for (const Caso& c : casos) {
        ado::Errors& errores = db().Cnn().Errors();
        errores.Clear();
        for (int32_t n : c.previos)
            errores.Add(ado::Error{.Number = n, .Description = {}, .SQLState = {}, .NativeError = 0, .Source = {}});
        ScriptedScope ops;
        int32_t afectados = 0;
        ejecutar(u"INSERT INTO B VALUES (1)"_s, afectados);
        EXPECT_EQ(errores.Count(), c.quedan);
    }
}

// The whole text in one call, after the marker and substitution rule.
class EjecucionSqlServer : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        base.exec(
            u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE, NIVEL INTEGER);"
            "CREATE TABLE SS_MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE, NIVEL INTEGER);"
            "INSERT INTO MA_CUENTAS VALUES ('1', 0), ('2', 0);"
            "INSERT INTO SS_MA_CUENTAS VALUES ('1', 0);"_s);
        db().Cnn().Open(base.connectionText());
    }
    void TearDown() override { ReiniciarConexion(); }
    TempDb base;
};

TEST_F(EjecucionSqlServer, MarcasYSustitucion) {
    struct Caso {
        bool admin;
        QString sentencia;
        QString enviada;
        QString tabla;  // the table that changed
    };
    const std::vector<Caso> casos{
        {false, u"UPDATE MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1'"_s,
         u"UPDATE SS_MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1'"_s, u"SS_MA_CUENTAS"_s},
        {true, u"UPDATE MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1'"_s,
         u"UPDATE MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1'"_s, u"MA_CUENTAS"_s},
        {false, u"UPDATE @Admin_MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1'"_s,
         u"UPDATE MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1'"_s, u"MA_CUENTAS"_s},
        // A marker anywhere exempts the whole statement.
        {false, u"UPDATE MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1' /*@admin_*/"_s,
         u"UPDATE MA_CUENTAS SET NIVEL = 1 WHERE CODIGO = '1' /**/"_s, u"MA_CUENTAS"_s},
        {false, u"DELETE FROM MA_CUENTAS WHERE CODIGO = '1'"_s, u"DELETE FROM MA_CUENTAS WHERE CODIGO = '1'"_s,
         u"MA_CUENTAS"_s},
        {false, u"DELETE FROM @Admin_SS_MA_CUENTAS WHERE CODIGO = '1'"_s,
         u"DELETE FROM SS_MA_CUENTAS WHERE CODIGO = '1'"_s, u"SS_MA_CUENTAS"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sentencia.toStdString());
        base.exec(
            u"UPDATE MA_CUENTAS SET NIVEL = 0; UPDATE SS_MA_CUENTAS SET NIVEL = 0;"
            "INSERT INTO MA_CUENTAS SELECT '1', 0 WHERE NOT EXISTS (SELECT * FROM MA_CUENTAS WHERE CODIGO = '1');"
            "INSERT INTO SS_MA_CUENTAS SELECT '1', 0 WHERE NOT EXISTS (SELECT * FROM SS_MA_CUENTAS);"_s);
        db().gEsAdmin = c.admin;
        ScriptedScope ops;
        QString s = c.sentencia;
        int32_t afectados = 0;
        db().EjecutaConsultaSQL(s, afectados);
        EXPECT_EQ(s, c.enviada);
        EXPECT_EQ(afectados, 1);
        const QString otra = c.tabla == u"MA_CUENTAS"_s ? u"SS_MA_CUENTAS"_s : u"MA_CUENTAS"_s;
        EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM "_s + otra + u" WHERE CODIGO = '1' AND NIVEL = 0"_s), u"1"_s);
    }
}

TEST_F(EjecucionSqlServer, ErrorCalladoYErrorMostrado) {
    {
        ScriptedScope ops;  // no prompt for a statement the server rejects
        QString s = u"UPDATE NOEXISTE SET A = 1"_s;
        int32_t afectados = 7;
        db().EjecutaConsultaSQL(s, afectados);
        EXPECT_EQ(afectados, 7);
    }
    db().gCnn->Close();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    QString s = u"UPDATE MA_CUENTAS SET NIVEL = 1"_s;
    int32_t afectados = 0;
    db().EjecutaConsultaSQL(s, afectados);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].title, u"Aviso al operador!!!"_s);
    EXPECT_EQ(ops.prompts[0].icon, ui::vbCritical);
    EXPECT_EQ(ops.prompts[0].buttons, ui::vbOKOnly);
    EXPECT_EQ(base.scalar(u"SELECT SUM(NIVEL) FROM SS_MA_CUENTAS"_s), u"0"_s);
}

// The preview tool runs the same runner without a database.
TEST(ScriptOracle, HerramientaDeVistaPrevia) {
    struct Caso {
        QStringList args;
        QByteArray entrada, salida;
        int codigo;
    };
    const std::vector<Caso> casos{
        {{u"script-oracle"_s},
         "BEGIN TRANSACTION\nUPDATE MA_CUENTAS SET NIVEL = 1\nGO\nIF NOT EXISTS (SELECT 1) CREATE TABLE T (A INT)\n"
         "COMMIT TRANSACTION\n",
         "BEGIN\nEXEC UPDATE SS_MA_CUENTAS SET NIVEL = 1\nSKIP IF NOT EXISTS (SELECT 1)\n"
         "EXEC CREATE TABLE T (A INT)\nCOMMIT\n",
         0},
        {{u"script-oracle"_s, u"--admin"_s},
         "update ma_cuentas set nivel = 1\r\n",
         "EXEC UPDATE MA_CUENTAS SET NIVEL = 1\n",
         0},
        {{u"script-oracle"_s}, "SELECT 1\n", "", 0},
        // A literal left open: nothing runs, so nothing is shown.
        {{u"script-oracle"_s}, "INSERT INTO A VALUES (1)\nINSERT INTO A VALUES ('x)\n", "", 1},
        {{u"script-oracle"_s, u"--admin"_s},
         "-- Script: don't run twice\nUPDATE MA_CUENTAS SET NOMBRE = 1 -- nota\nWHERE CODIGO = 2\n",
         "EXEC UPDATE MA_CUENTAS SET NOMBRE = 1 WHERE CODIGO = 2\n",
         0},
        {{u"script-oracle"_s, u"--admin"_s},
         "/* O'Higgins */ CREATE TABLE T (A INT)",
         "EXEC CREATE TABLE T (A INT)\n",
         0},
        {{u"script-oracle"_s, u"SELECT 1"_s}, "", "", 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString() + " <- " + c.entrada.toStdString());
        QProcess p;
        p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro-sql"_s, c.args);
        ASSERT_TRUE(p.waitForStarted(30000));
        p.write(c.entrada);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.codigo);
        if (c.codigo != 2) { EXPECT_EQ(p.readAllStandardOutput().toStdString(), c.salida.toStdString()); }
    }
}

}  // namespace
