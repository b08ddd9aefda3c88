// The access dialog's real window, filled through its widgets while the connection asks for it.
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/temp_db.h"
#include "ventanas/VentanaAcceso.h"
#include "ventanas/vistas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Types the fields of the real window, picks the platform and presses one of its buttons.
ui::ScriptedOperador::ModalScript rellenar(QString usuario, QString clave, QString baseDatos, QString servidor,
                                           int plataforma, bool aceptar) {
    return [=](ui::Modal& m) {
        auto* v = dynamic_cast<VentanaAcceso*>(&ventanas::vistaDe(m));
        ASSERT_TRUE(v);
        v->cargar();
        EXPECT_EQ(v->windowTitle(), u"Control de Acceso"_s);
        auto* txtPass = v->findChild<QLineEdit*>(u"TxtUserPassword"_s);
        ASSERT_TRUE(txtPass);
        EXPECT_EQ(txtPass->echoMode(), QLineEdit::Password);
        EXPECT_EQ(v->findChild<QComboBox*>(u"CboPlataformaDB"_s)->currentIndex(), 0);
        for (auto [nombre, texto] : {std::pair{u"TxtUserId"_s, usuario}, std::pair{u"TxtUserPassword"_s, clave},
                                     std::pair{u"TxtDbName"_s, baseDatos}, std::pair{u"TxtServidor"_s, servidor}}) {
            auto* e = v->findChild<QLineEdit*>(nombre);
            ASSERT_TRUE(e) << nombre.toStdString();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, texto);
        }
        v->findChild<QComboBox*>(u"CboPlataformaDB"_s)->setCurrentIndex(plataforma);
        QTest::mouseClick(v->findChild<QPushButton*>(aceptar ? u"bcAceptar"_s : u"bcCancelar"_s), Qt::LeftButton);
        EXPECT_TRUE(v->isHidden());
    };
}

class Acceso : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        base.exec(
            u"CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), "
            "Administrador INTEGER);"
            "INSERT INTO ta_usuarios VALUES ('ana', '1', 1);"_s);
    }
    void TearDown() override { ReiniciarConexion(); }
    TempDb base;
};

TEST_F(Acceso, LaVentanaCopiaSusCamposAlAceptar) {
    ScriptedScope ops;
    ops.queueModal(rellenar(u"ana"_s, u"x=1"_s, base.path(), u"(sqlite)"_s, 0, true));
    db().OpenServerADODB(true);
    EXPECT_TRUE(db().gOpenFlag);
    EXPECT_EQ(db().gUsuario, u"ana"_s);
    EXPECT_EQ(db().gUserPassWord, u"x=1"_s);
    EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
}

TEST_F(Acceso, CancelarNoConecta) {
    ScriptedScope ops;
    ops.queueModal(rellenar(u"ana"_s, {}, base.path(), u"(sqlite)"_s, 0, false));
    db().OpenServerADODB(true);
    EXPECT_FALSE(db().gOpenFlag);
    EXPECT_NE(db().Cnn().State(), ado::adStateOpen);
}

TEST_F(Acceso, OracleEnLaVentanaDaLaFormaOracle) {
    ScriptedScope ops;
    ops.queueModal(rellenar(u"ana"_s, u"pw"_s, u"ORCL"_s, u"ignorado"_s, 1, true));
    ops.queueAnswer(ui::vbNo);  // nothing serves Oracle here: the connection fails
    db().OpenServerADODB(true);
    EXPECT_EQ(db().gConnString, u"Provider=OraOLEDB.Oracle.1;Data Source=ORCL;User Id=ana;Password=pw;"_s);
}

TEST_F(Acceso, SQLiteConSuArchivo) {
    ScriptedScope ops;
    ops.queueModal([&](ui::Modal& m) {
        auto* v = dynamic_cast<VentanaAcceso*>(&ventanas::vistaDe(m));
        ASSERT_TRUE(v);
        v->cargar();
        v->show();
        auto* plataforma = v->findChild<QComboBox*>(u"CboPlataformaDB"_s);
        auto* examinar = v->findChild<QPushButton*>(u"bcExaminar"_s);
        ASSERT_EQ(plataforma->count(), 3);
        EXPECT_EQ(plataforma->itemText(0), u"SQL Server"_s);
        EXPECT_EQ(plataforma->itemText(1), u"ORACLE"_s);
        EXPECT_EQ(plataforma->itemText(2), u"SQLite (archivo)"_s);
        EXPECT_FALSE(examinar->isEnabled());
        plataforma->setCurrentIndex(2);
        EXPECT_EQ(v->findChild<QLineEdit*>(u"TxtServidor"_s)->text(), u"(sqlite)"_s);
        EXPECT_TRUE(examinar->isEnabled());
        // The chooser is asked for a file; cancelling it leaves the field alone.
        QString elegido;
        v->elegirArchivo = [&](QWidget*) { return elegido; };
        QTest::mouseClick(examinar, Qt::LeftButton);
        EXPECT_TRUE(v->findChild<QLineEdit*>(u"TxtDbName"_s)->text().isEmpty());
        elegido = base.path();
        QTest::mouseClick(examinar, Qt::LeftButton);
        EXPECT_EQ(v->findChild<QLineEdit*>(u"TxtDbName"_s)->text(), base.path());
        QTest::keyClicks(v->findChild<QLineEdit*>(u"TxtUserId"_s), u"ana"_s);
        if (const QString carpeta = qEnvironmentVariable("RUBRO_CAPTURAS"); !carpeta.isEmpty())
            v->grab().save(carpeta + u"/acceso-sqlite.png"_s);
        QTest::mouseClick(v->findChild<QPushButton*>(u"bcAceptar"_s), Qt::LeftButton);
    });
    db().gServidor = u"otro"_s;
    db().OpenServerADODB(true);
    EXPECT_TRUE(db().gOpenFlag);
    EXPECT_EQ(db().gServidor, u"(sqlite)"_s);
    EXPECT_EQ(db().gDbName, base.path());
    EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
    EXPECT_TRUE(db().gEsAdmin);
}

}  // namespace
