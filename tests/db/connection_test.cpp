// The connection, the access dialog, recordsets and single-value reads on real SQLite files.
#include "db/DB_Dll.h"
#include "db/frmAcceso.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/temp_db.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the tests below: each test gets a fresh SQLite file with users, an accounts table
// and its restricted copy, and works through the shared db() object.
class Conexion : public ::testing::Test {
protected:
    void SetUp() override {
        // The same call brackets each test in SetUp and TearDown, because every test writes
        // globals and the connection of the shared db() object.
        ReiniciarConexion();
        // nombre compares without case, so 'ANA' and 'JUAN' find rows; ' pepe ' is stored with
        // blanks and a NULL Administrador; SS_MA_CUENTAS holds the single row a restricted user
        // should see instead of MA_CUENTAS.
        base.exec(
            u"CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), "
            "Administrador INTEGER);"
            "INSERT INTO ta_usuarios VALUES ('ana', '1', 1), ('juan', '2', 0), (' pepe ', NULL, NULL);"
            "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE, NOMBRE VARCHAR(40));"
            "CREATE TABLE SS_MA_CUENTAS (CODIGO VARCHAR(20), NOMBRE VARCHAR(40));"
            "INSERT INTO MA_CUENTAS VALUES ('1', 'Activo'), ('2', 'Pasivo');"
            "INSERT INTO SS_MA_CUENTAS VALUES ('9', 'Restringida');"_s);
    }
    void TearDown() override { ReiniciarConexion(); }

    // The SQL Server form of the embedded provider for the test database.
    void estadoSqlite(const QString& usuario) {
        // These three globals are what OpenServerADODB builds its connection text from when it is
        // given no text of its own.
        db().gServidor = u"(sqlite)"_s;
        db().gDbName = base.path();
        db().gUsuario = usuario;
    }

    TempDb base;
};

// Plays the operator on the access dialog: checks what it opens with, types the fields,
// picks the platform and presses one of its buttons (the window itself: tests/ventanas).
ui::ScriptedOperador::ModalScript rellenar(QString usuario, QString clave, QString baseDatos, QString servidor,
                                           int plataforma, bool aceptar) {
    // Captures by value because the script runs later, when OpenServerADODB opens the dialog,
    // after this function has returned.
    return [=](ui::Modal& m) {
        EXPECT_EQ(m.title(), u"Control de Acceso"_s);
        auto* f = dynamic_cast<frmAcceso*>(&m);
        // Stops the script when the modal is not the access dialog, so no fields are written to a
        // wrong window.
        ASSERT_TRUE(f);
        // The platform list must open on index 0; index 1 picks the Oracle form of the connection
        // text.
        EXPECT_EQ(f->CboPlataformaDB, 0);
        f->TxtUserId = usuario;
        f->TxtUserPassword = clave;
        f->TxtDbName = baseDatos;
        f->TxtServidor = servidor;
        f->CboPlataformaDB = plataforma;
        f->Aceptar = aceptar;
    };
}

// The built text carries the password, but the open connection's own ConnectionString must not;
// ana has Administrador 1, so she is admin.
TEST_F(Conexion, TextoDeConexionYPruebaDeAdministrador) {
    estadoSqlite(u"ana"_s);
    db().gUserPassWord = u"s3creta"_s;
    db().OpenServerADODB();
    EXPECT_TRUE(db().gOpenFlag);
    EXPECT_EQ(db().gProveedor, u"SQLOLEDB"_s);
    EXPECT_EQ(db().gConnString,
              u"PROVIDER=SQLOLEDB;Server=(sqlite);Database ="_s + base.path() + u";UId=ana;Pwd=s3creta;"_s);
    EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
    EXPECT_FALSE(db().Cnn().ConnectionString().contains(u"s3creta"_s));
    EXPECT_TRUE(db().gEsAdmin);
}

TEST_F(Conexion, AdministradorSoloConUnUno) {
    struct Caso {
        QString usuario;
        bool valida;
        bool admin;
    };
    // ana and ANA match the same row through NOCASE; JUAN has 0; nadie has no row; the stored '
    // pepe ' has a NULL flag. The last case skips validation, and the user then counts as admin.
    for (const Caso& c : {Caso{u"ana"_s, true, true}, Caso{u"ANA"_s, true, true}, Caso{u"JUAN"_s, true, false},
                          Caso{u"nadie"_s, true, false}, Caso{u"pepe"_s, true, false}, Caso{u"nadie"_s, false, true}}) {
        // Resets before each case so gEsAdmin from the case before cannot carry over.
        ReiniciarConexion();
        estadoSqlite(c.usuario);
        // No dialog, the same 3 as the other calls, no given text, and the case's validation flag.
        db().OpenServerADODB(false, 3, {}, c.valida);
        EXPECT_EQ(db().gEsAdmin, c.admin) << c.usuario.toStdString();
    }
}

TEST_F(Conexion, TextoDadoSeUsaTalCual) {
    // A server that would yield a different text shows the given text is not rebuilt from the
    // globals.
    db().gServidor = u"no-se-usa"_s;
    const QString dado = base.connectionText(u"ana"_s);
    db().OpenServerADODB(false, 3, dado, false);
    EXPECT_EQ(db().gConnString, dado);
    EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
}

TEST_F(Conexion, DialogoDeAccesoAceptadoYCancelado) {
    {
        ScriptedScope ops;
        // Accepted with platform 0; the password holds '=' and must come back into gUserPassWord
        // as typed.
        ops.queueModal(rellenar(u"ana"_s, u"x=1"_s, base.path(), u"(sqlite)"_s, 0, true));
        db().OpenServerADODB(true);
        EXPECT_TRUE(db().gOpenFlag);
        EXPECT_EQ(db().gUsuario, u"ana"_s);
        EXPECT_EQ(db().gUserPassWord, u"x=1"_s);
        EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
    }
    // The first block left the connection open, so it is reset before the cancelled case.
    ReiniciarConexion();
    {
        ScriptedScope ops;
        // Cancelled: nothing is opened and gOpenFlag stays false.
        ops.queueModal(rellenar(u"ana"_s, {}, base.path(), u"(sqlite)"_s, 0, false));
        db().OpenServerADODB(true);
        EXPECT_FALSE(db().gOpenFlag);
        EXPECT_NE(db().Cnn().State(), ado::adStateOpen);
    }
}

TEST_F(Conexion, OracleEnElDialogoDaLaFormaOracle) {
    ScriptedScope ops;
    // Platform 1 with a server value that must not appear in the Oracle text; Data Source comes
    // from the database field.
    ops.queueModal(rellenar(u"ana"_s, u"pw"_s, u"ORCL"_s, u"ignorado"_s, 1, true));
    ops.queueAnswer(ui::vbNo);  // nothing serves Oracle here: the connection fails
    db().OpenServerADODB(true);
    EXPECT_EQ(db().gProveedor, u"OraOLEDB.Oracle.1"_s);
    // Provider, data source, user and password are the only parts of the Oracle form.
    EXPECT_EQ(db().gConnString, u"Provider=OraOLEDB.Oracle.1;Data Source=ORCL;User Id=ana;Password=pw;"_s);
    EXPECT_FALSE(db().gOpenFlag);
}

TEST_F(Conexion, ErrorDeConexionReintentadoYCorregido) {
    estadoSqlite(u"ana"_s);
    // Points at a file that does not exist, so the first attempt fails and shows the error box.
    db().gDbName = base.folder() + u"/no-existe.db"_s;
    db().gUserPassWord = u"clave-secreta"_s;
    ScriptedScope ops;
    // Yes to the retry question; the dialog then reopens and its script supplies the real file.
    ops.queueAnswer(ui::vbYes);
    ops.queueModal(rellenar(u"ana"_s, u"clave-secreta"_s, base.path(), u"(sqlite)"_s, 0, true));
    db().OpenServerADODB();
    // Two prompts are recorded, the error box first.
    ASSERT_EQ(ops.prompts.size(), 2u);
    const auto& error = ops.prompts[0];
    EXPECT_EQ(error.title, u" Error de Conexion a Base de Datos"_s);
    EXPECT_EQ(error.buttons, ui::vbYesNo);
    EXPECT_EQ(error.icon, ui::vbCritical);
    // The message is matched literally: \r separates the SQL state, the error number, the
    // description and the native code, and it ends with the retry question.
    EXPECT_TRUE(error.text.startsWith(u" Estado de Sql: 08001\rNumero de Error: -2147467259\rDescripcion: "_s))
        << error.text.toStdString();
    EXPECT_TRUE(error.text.endsWith(u"\r - Desea Intentarlo Nuevamente??? "_s));
    EXPECT_TRUE(error.text.contains(u"\rCodigo Nativo: "_s));
    // The password must not leak into the error text shown to the operator.
    EXPECT_FALSE(error.text.contains(u"clave-secreta"_s));
    EXPECT_TRUE(db().gOpenFlag);
    EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
    // After the successful retry the connection's error list is empty again.
    EXPECT_EQ(db().Cnn().Errors().Count(), 0);
    // The failed attempt must not leave a new database file behind.
    EXPECT_FALSE(QFile::exists(base.folder() + u"/no-existe.db"_s));
}

TEST_F(Conexion, ErrorDeConexionRechazado) {
    estadoSqlite(u"ana"_s);
    db().gDbName = base.folder() + u"/no-existe.db"_s;
    ScriptedScope ops;
    // No to the retry question: one prompt only, no dialog, and the connection stays closed.
    ops.queueAnswer(ui::vbNo);
    db().OpenServerADODB();
    EXPECT_FALSE(db().gOpenFlag);
    EXPECT_EQ(ops.prompts.size(), 1u);
}

TEST_F(Conexion, AbrirRecordsetSustituyeParaUsuarioRestringido) {
    // juan is not an administrator, so statements on MA_CUENTAS are rewritten for him.
    db().OpenServerADODB(false, 3, base.connectionText(u"juan"_s), true);
    ASSERT_FALSE(db().gEsAdmin);
    QString sql = u"SELECT * FROM MA_CUENTAS WHERE CODIGO <> ''"_s;
    ado::Recordset rs;
    // The caller's string is changed in place, and the rows come from SS_MA_CUENTAS.
    db().AbrirRecordset(sql, rs);
    EXPECT_EQ(sql, u"SELECT * FROM SS_MA_CUENTAS WHERE CODIGO <> ''"_s);
    ASSERT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Fields(u"nombre"_s).Value().toText(), u"Restringida"_s);

    // An open recordset is closed first and reopened on the new statement.
    QString otra = u"SELECT COUNT(*) AS N FROM @Admin_MA_CUENTAS WHERE 1 = 1"_s;
    // The @Admin_ prefix is removed and stops the rewrite, so the count reads both MA_CUENTAS
    // rows.
    db().AbrirRecordset(otra, rs);
    EXPECT_EQ(otra, u"SELECT COUNT(*) AS N FROM MA_CUENTAS WHERE 1 = 1"_s);
    EXPECT_EQ(rs.Fields(u"N"_s).Value().toInt(), 2);
    db().CierraRecordset(rs);
    EXPECT_EQ(rs.State(), ado::adStateClosed);
    db().CierraRecordset(rs);  // closing a closed recordset does nothing
}

TEST_F(Conexion, AbrirRecordsetFallidoPreguntaYDevuelveCerrado) {
    db().OpenServerADODB(false, 3, base.connectionText(u"ana"_s), true);
    ScriptedScope ops;
    // Retry makes the open fail again, so a second prompt follows; Abort then gives up with the
    // recordset closed.
    ops.queueAnswer(ui::vbRetry);
    ops.queueAnswer(ui::vbAbort);
    QString sql = u"SELECT * FROM NO_EXISTE"_s;
    ado::Recordset rs;
    db().AbrirRecordset(sql, rs);
    EXPECT_EQ(rs.State(), ado::adStateClosed);
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_EQ(ops.prompts[0].title, u"AbrirRecordset"_s);
}

TEST(DatosTablaSentencia, ClausulasPorClaseDeValor) {
    struct Caso {
        QString valor;
        vb::Variant tipo;
        QString condicion;
        bool trim;
        QString esperado;
    };
    // Code 8 quotes the value and trims it; trim only decides whether the column is wrapped in
    // LTRIM(RTRIM(...)). Code 7 wraps the value in # and joins the condition with AND. Code 3
    // keeps the leading digits of '12abc'. Code 5 given as text is read as a number, and a blank
    // condition is appended as it is. Code 11 inserts the value bare. Quotes are doubled.
    const Caso casos[] = {
        {u"JUAN"_s, vb::Variant(8), {}, true, u"SELECT TOP 1 * FROM ta_usuarios WHERE LTRIM(RTRIM(nombre)) ='JUAN' "_s},
        {u" JUAN "_s, vb::Variant(8), {}, false, u"SELECT TOP 1 * FROM ta_usuarios WHERE nombre ='JUAN' "_s},
        {u"01/02/2003"_s, vb::Variant(7), u"ACTIVO = 1"_s, true,
         u"SELECT TOP 1 * FROM ta_usuarios WHERE nombre = #01/02/2003#  AND ACTIVO = 1"_s},
        {u"12abc"_s, vb::Variant(3), {}, true, u"SELECT TOP 1 * FROM ta_usuarios WHERE nombre = 12"_s},
        {u"2.5"_s, vb::Variant(u"5"_s), u"  "_s, true, u"SELECT TOP 1 * FROM ta_usuarios WHERE nombre = 2.5  "_s},
        {u" x "_s, vb::Variant(11), {}, true, u"SELECT TOP 1 * FROM ta_usuarios WHERE nombre =  x "_s},
        {u"O'Hara"_s,
         vb::Variant(8),
         {},
         true,
         u"SELECT TOP 1 * FROM ta_usuarios WHERE LTRIM(RTRIM(nombre)) ='O''Hara' "_s},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(DB_Dll::SentenciaDatosTabla(u"ta_usuarios"_s, c.valor, u"nombre"_s, c.tipo, c.condicion, c.trim),
                  c.esperado);
    // An empty type or a type that is not a number cannot choose a clause and throws vb::Error.
    EXPECT_THROW(DB_Dll::SentenciaDatosTabla(u"T"_s, u"1"_s, u"C"_s, vb::Variant(), {}, true), vb::Error);
    EXPECT_THROW(DB_Dll::SentenciaDatosTabla(u"T"_s, u"1"_s, u"C"_s, vb::Variant(u"texto"_s), {}, true), vb::Error);
}

TEST_F(Conexion, DatosTablaLeeLaPrimeraFilaYAvisaLosErrores) {
    db().OpenServerADODB(false, 3, base.connectionText(u"ana"_s), true);
    const vb::Variant t8(8);
    // ' juan ' is trimmed and matched without case, giving juan's UNegocio '2'.
    EXPECT_EQ(db().DatosTabla(u"ta_usuarios"_s, u" juan "_s, u"UNegocio"_s, u"nombre"_s, t8, {}, true).toText(),
              u"2"_s);
    // pepe matches the trimmed ' pepe ', but its UNegocio is NULL and comes back as empty text.
    EXPECT_EQ(db().DatosTabla(u"ta_usuarios"_s, u"pepe"_s, u"UNegocio"_s, u"nombre"_s, t8, {}, true).toText(),
              QString());
    EXPECT_EQ(db().DatosTabla(u"ta_usuarios"_s, u"nadie"_s, u"UNegocio"_s, u"nombre"_s, t8, {}, true).toText(),
              QString());
    // A value with a quote stays one literal.
    EXPECT_EQ(db().DatosTabla(u"ta_usuarios"_s, u"o'hara"_s, u"UNegocio"_s, u"nombre"_s, t8, {}, true).toText(),
              QString());

    ScriptedScope ops;
    ops.queueAnswer(ui::vbAbort);
    // An empty type makes the statement fail; the operator box is answered with Abort and the read
    // returns empty text.
    EXPECT_EQ(db().DatosTabla(u"ta_usuarios"_s, u"1"_s, u"UNegocio"_s, u"nombre"_s, vb::Variant(), {}, true).toText(),
              QString());
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].title, u"Aviso al Operador"_s);
    EXPECT_EQ(ops.prompts[0].buttons, ui::vbAbortRetryIgnore);
    EXPECT_EQ(ops.prompts[0].icon, ui::vbCritical);
}

}  // namespace
