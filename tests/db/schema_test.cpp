// Schema functions on real SQLite schemas: tables and views, columns, adding a missing column.
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/temp_db.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vb::Variant;

namespace {

class Esquema : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        base.exec(
            u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE);"
            "INSERT INTO MA_CUENTAS VALUES ('1'), ('2');"
            "CREATE TABLE OTRA (X INTEGER);"
            "CREATE VIEW V_SOLO AS SELECT CODIGO AS COD_VISTA FROM MA_CUENTAS;"_s);
        db().gDbName = base.path();
        db().Cnn().Open(base.connectionText());
    }
    void TearDown() override { ReiniciarConexion(); }

    // The table's definition as the database keeps it: an added column's text is kept as written.
    QString definicion() const { return base.scalar(u"SELECT sql FROM sqlite_master WHERE name = 'MA_CUENTAS'"_s); }

    TempDb base;
};

TEST_F(Esquema, ExisteTablaYCampo) {
    ScriptedScope ops;
    DB_Dll& d = db();
    struct Caso {
        QString tabla, campo;
        bool tabla_existe, campo_existe;
    };
    const Caso casos[] = {
        {u"ma_cuentas"_s, u" codigo "_s, true, true},
        // The table goes untrimmed into the schema restriction, so no column matches it.
        {u" ma_cuentas "_s, u"CODIGO"_s, true, false},
        {u"MA_CUENTAS"_s, u"NIVEL"_s, true, false},
        {u"MA_CUENTAS"_s, u"X"_s, true, false},  // a column of another table
        {u"V_SOLO"_s, u"COD_VISTA"_s, true, true},
        {u"NOEXISTE"_s, u"CODIGO"_s, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tabla.toStdString() + "." + c.campo.toStdString());
        EXPECT_EQ(d.ExisteTablaDB(c.tabla), c.tabla_existe);
        EXPECT_EQ(d.ExisteCampoDB(c.tabla, c.campo), c.campo_existe);
    }
    // Columns are never checked on Oracle, not even on a closed connection.
    d.gProveedor = u"OraOLEDB.Oracle.1"_s;
    d.gCnn->Close();
    EXPECT_TRUE(d.ExisteCampoDB(u"NOEXISTE"_s, u"NADA"_s));
}

// The table goes untrimmed into the column restriction on the embedded provider and through ODBC
// alike (the SQLite ODBC driver here), so a table written with blanks has no columns on either.
TEST_F(Esquema, ExisteCampoSinRecortarLaTablaEnAmbosProveedores) {
    ScriptedScope ops;
    DB_Dll& d = db();
    for (const QString& texto :
         {base.connectionText(), u"Provider=MSDASQL;Driver=SQLite3;Database="_s + base.path() + u";NoCreat=1;"_s}) {
        SCOPED_TRACE(texto.toStdString());
        ReiniciarConexion();
        d.gDbName = base.path();
        d.Cnn().Open(texto);
        EXPECT_TRUE(d.ExisteCampoDB(u"ma_cuentas"_s, u" codigo "_s));
        EXPECT_FALSE(d.ExisteCampoDB(u" ma_cuentas"_s, u"CODIGO"_s));
        EXPECT_FALSE(d.ExisteCampoDB(u"MA_CUENTAS "_s, u"CODIGO"_s));
        EXPECT_FALSE(d.ExisteCampoDB(u"MA_CUENTAS"_s, u"X"_s));
    }
}

TEST_F(Esquema, ErroresPorMostrarError) {
    DB_Dll& d = db();
    d.gCnn->Close();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbAbort);
    EXPECT_FALSE(d.ExisteTablaDB(u"MA_CUENTAS"_s));
    // Retry runs the failed step again; Ignore goes on to the walk, which fails in turn.
    ops.queueAnswer(ui::vbRetry);
    ops.queueAnswer(ui::vbIgnore);
    ops.queueAnswer(ui::vbAbort);
    EXPECT_FALSE(d.ExisteCampoDB(u"MA_CUENTAS"_s, u"CODIGO"_s));
    ASSERT_EQ(ops.prompts.size(), 4u);
    for (const auto& p : ops.prompts) {
        EXPECT_EQ(p.title, u"VerificaCampos"_s);
        EXPECT_EQ(p.buttons, ui::vbAbortRetryIgnore);
    }
}

TEST_F(Esquema, AddFieldEscribeLaColumnaComoSeDefine) {
    struct Caso {
        QString campo, tipo;
        bool nulos;
        Variant defecto;
        QString columna;  // the column as the table's definition keeps it
    };
    const Caso casos[] = {
        {u"NIVEL"_s, u"INT"_s, false, Variant(u"0"_s),
         u"NIVEL INT Not Null  CONSTRAINT DF_MA_CUENTAS_NIVEL DEFAULT (0)"_s},
        {u"NOTA"_s, u"VARCHAR(50)"_s, true, Variant(), u"NOTA VARCHAR(50) Null"_s},
        {u"SALDO"_s, u"DECIMAL(12,2)"_s, true, Variant(1.5),
         u"SALDO DECIMAL(12,2) Null  CONSTRAINT DF_MA_CUENTAS_SALDO DEFAULT (1.5)"_s},
    };
    db().gEsAdmin = false;  // the owner in front keeps the name out of the restricted substitution
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo.toStdString());
        ScriptedScope ops;
        db().AddField(u"MA_CUENTAS"_s, c.campo, c.tipo, c.nulos, c.defecto);
        EXPECT_TRUE(definicion().contains(c.columna)) << definicion().toStdString();
    }
    EXPECT_EQ(base.scalar(u"SELECT SUM(NIVEL) + COUNT(NOTA) + SUM(SALDO) FROM MA_CUENTAS"_s), u"3.0"_s);

    // A column that is already there: the execution's trap keeps quiet about it.
    ScriptedScope ops;
    db().AddField(u"MA_CUENTAS"_s, u"NIVEL"_s, u"INT"_s, true);
    // A default that cannot be written goes to the method's own trap.
    ops.queueAnswer(ui::vbAbort);
    db().AddField(u"MA_CUENTAS"_s, u"OTRO"_s, u"INT"_s, true, Variant::null());
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].title, u"errAddField"_s);
    EXPECT_FALSE(definicion().contains(u"OTRO"_s));
}

TEST_F(Esquema, VerCampoDB) {
    ScriptedScope ops;
    DB_Dll& d = db();
    EXPECT_TRUE(d.VerCampoDB(u"MA_CUENTAS"_s, u"NIVEL"_s, false, u"INT"_s, true));
    EXPECT_TRUE(d.VerCampoDB(u"NOEXISTE"_s, u"NIVEL"_s, true, u"INT"_s, true));
    EXPECT_FALSE(definicion().contains(u"NIVEL"_s));
    EXPECT_TRUE(d.VerCampoDB(u"ma_cuentas"_s, u"NIVEL"_s, true, u"INT"_s, false, Variant(7)));
    EXPECT_TRUE(definicion().contains(u"NIVEL INT Not Null  CONSTRAINT DF_ma_cuentas_NIVEL DEFAULT (7)"_s));
    EXPECT_TRUE(d.VerCampoDB(u"MA_CUENTAS"_s, u"NIVEL"_s, true, u"INT"_s, true));  // already there
    // Every column counts as present on Oracle, so none is ever added there.
    d.gProveedor = u"OraOLEDB.Oracle.1"_s;
    EXPECT_TRUE(d.VerCampoDB(u"MA_CUENTAS"_s, u"NOTA"_s, true, u"INT"_s, true));
    EXPECT_FALSE(definicion().contains(u"NOTA"_s));
}

}  // namespace
