// The access dialog's real window, filled through its widgets while the connection asks for it.
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/scripted.h"
#include "support/temp_db.h"
#include "ventanas/VentanaAcceso.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Types the fields of the real window, picks the platform and presses one of its buttons.
ui::ScriptedOperador::ModalScript rellenar(QString usuario, QString clave, QString baseDatos, QString servidor,
                                           int plataforma, bool aceptar) {
    // The returned script runs when the dialog is opened modally. Before typing, it checks the
    // window's starting state: its title, a masked password field and platform index 0.
    return [=](ui::Modal& m) {
        auto* v = dynamic_cast<VentanaAcceso*>(&ventanas::vistaDe(m));
        ASSERT_TRUE(v);
        v->cargar();
        EXPECT_EQ(v->windowTitle(), u"Control de Acceso"_s);
        auto* txtPass = v->findChild<QLineEdit*>(u"TxtUserPassword"_s);
        ASSERT_TRUE(txtPass);
        EXPECT_EQ(txtPass->echoMode(), QLineEdit::Password);
        // The platform box must start at index 0; the plataforma argument then picks the platform.
        EXPECT_EQ(v->findChild<QComboBox*>(u"CboPlataformaDB"_s)->currentIndex(), 0);
        for (auto [nombre, texto] : {std::pair{u"TxtUserId"_s, usuario}, std::pair{u"TxtUserPassword"_s, clave},
                                     std::pair{u"TxtDbName"_s, baseDatos}, std::pair{u"TxtServidor"_s, servidor}}) {
            auto* e = v->findChild<QLineEdit*>(nombre);
            ASSERT_TRUE(e) << nombre.toStdString();
            // Selecting all and deleting first clears any value the window preloaded, so the typed
            // text replaces it.
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, texto);
        }
        v->findChild<QComboBox*>(u"CboPlataformaDB"_s)->setCurrentIndex(plataforma);
        // Either button must hide the window.
        QTest::mouseClick(v->findChild<QPushButton*>(aceptar ? u"bcAceptar"_s : u"bcCancelar"_s), Qt::LeftButton);
        EXPECT_TRUE(v->isHidden());
    };
}

// The real window of the access dialog a test's script gets, loaded and shown.
VentanaAcceso* mostrar(ui::Modal& m) {
    // Returns nullptr when the modal is not the access window; callers assert on the result.
    auto* v = dynamic_cast<VentanaAcceso*>(&ventanas::vistaDe(m));
    if (!v) return nullptr;
    v->cargar();
    v->show();
    return v;
}

// Each test gets a fresh connection state and a temporary database with one user, 'ana', in
// business unit '1' and flagged as administrator. The connection is reset again in TearDown, so no
// state passes from one test to the next.
class Acceso : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        // COLLATE NOCASE lets the user name match whatever its case.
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
    // A password containing '=' must reach gUserPassWord exactly as typed.
    ops.queueModal(rellenar(u"ana"_s, u"x=1"_s, base.path(), u"(sqlite)"_s, 0, true));
    // OpenServerADODB(true) asks for the access dialog, and the scripted operator plays the queued
    // script in place of a user.
    db().OpenServerADODB(true);
    EXPECT_TRUE(db().gOpenFlag);
    EXPECT_EQ(db().gUsuario, u"ana"_s);
    EXPECT_EQ(db().gUserPassWord, u"x=1"_s);
    EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
}

TEST_F(Acceso, CancelarNoConecta) {
    ScriptedScope ops;
    // With an empty password and Cancel pressed, the dialog closes and no connection is opened.
    ops.queueModal(rellenar(u"ana"_s, {}, base.path(), u"(sqlite)"_s, 0, false));
    db().OpenServerADODB(true);
    EXPECT_FALSE(db().gOpenFlag);
    EXPECT_NE(db().Cnn().State(), ado::adStateOpen);
}

TEST_F(Acceso, OracleEnLaVentanaDaLaFormaOracle) {
    ScriptedScope ops;
    ops.queueModal(rellenar(u"ana"_s, u"pw"_s, u"ORCL"_s, u"ignorado"_s, 1, true));
    // The answer is queued for the prompt raised after the failed open, so that OpenServerADODB
    // returns.
    ops.queueAnswer(ui::vbNo);  // nothing serves Oracle here: the connection fails
    db().OpenServerADODB(true);
    // Platform index 1 builds its string from the database field as the data source, plus the user
    // and password; the server field is left out.
    EXPECT_EQ(db().gConnString, u"Provider=OraOLEDB.Oracle.1;Data Source=ORCL;User Id=ana;Password=pw;"_s);
}

TEST_F(Acceso, SQLiteConSuArchivo) {
    ScriptedScope ops;
    ops.queueModal([&](ui::Modal& m) {
        VentanaAcceso* v = mostrar(m);
        ASSERT_TRUE(v);
        auto* plataforma = v->findChild<QComboBox*>(u"CboPlataformaDB"_s);
        auto* examinar = v->findChild<QPushButton*>(u"bcExaminar"_s);
        // Three platforms in a fixed order, with Browse disabled until the file-based one is
        // chosen.
        ASSERT_EQ(plataforma->count(), 3);
        EXPECT_EQ(plataforma->itemText(0), u"SQL Server"_s);
        EXPECT_EQ(plataforma->itemText(1), u"ORACLE"_s);
        EXPECT_EQ(plataforma->itemText(2), u"SQLite (archivo)"_s);
        EXPECT_FALSE(examinar->isEnabled());
        plataforma->setCurrentIndex(2);
        // Choosing SQLite fills the server field with the "(sqlite)" placeholder.
        EXPECT_EQ(v->findChild<QLineEdit*>(u"TxtServidor"_s)->text(), u"(sqlite)"_s);
        EXPECT_TRUE(examinar->isEnabled());
        // The chooser is asked for a file; cancelling it leaves the field alone.
        QString elegido;
        // elegirArchivo is replaced by a lambda: the first click gets an empty string, the second
        // the database path.
        v->elegirArchivo = [&](QWidget*) { return elegido; };
        QTest::mouseClick(examinar, Qt::LeftButton);
        EXPECT_TRUE(v->findChild<QLineEdit*>(u"TxtDbName"_s)->text().isEmpty());
        elegido = base.path();
        QTest::mouseClick(examinar, Qt::LeftButton);
        EXPECT_EQ(v->findChild<QLineEdit*>(u"TxtDbName"_s)->text(), base.path());
        QTest::keyClicks(v->findChild<QLineEdit*>(u"TxtUserId"_s), u"ana"_s);
        // When RUBRO_CAPTURAS names a folder, a screenshot of the window is saved there.
        if (const QString carpeta = qEnvironmentVariable("RUBRO_CAPTURAS"); !carpeta.isEmpty())
            v->grab().save(carpeta + u"/acceso-sqlite.png"_s);
        QTest::mouseClick(v->findChild<QPushButton*>(u"bcAceptar"_s), Qt::LeftButton);
    });
    // gServidor starts as "otro" to show that the "(sqlite)" from the window overwrites it.
    db().gServidor = u"otro"_s;
    db().OpenServerADODB(true);
    EXPECT_TRUE(db().gOpenFlag);
    EXPECT_EQ(db().gServidor, u"(sqlite)"_s);
    EXPECT_EQ(db().gDbName, base.path());
    EXPECT_EQ(db().Cnn().State(), ado::adStateOpen);
    // gEsAdmin comes from ana's Administrador value of 1 in ta_usuarios.
    EXPECT_TRUE(db().gEsAdmin);
}

// The chooser of the SQLite file speaks Spanish, opens on the folder of the file already named,
// shows its columns whole, and gives back the file picked from the keyboard.
TEST_F(Acceso, ElSelectorDeArchivosHablaCastellanoYMuestraSusColumnas) {
    // A 217000-byte file beside the database gives the dialog a size value wide enough to test the
    // column width.
    QFile grande(base.folder() + u"/contabilidad-grande.db"_s);
    ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
    grande.write(QByteArray(217000, 'x'));
    grande.close();
    QStringList textos;
    QString tamano;
    int anchoTamano = 0, anchoNecesario = 0;
    ScriptedScope ops;
    // The window is set to SQLite before Browse opens the real QFileDialog modally; the singleShot
    // then runs inside that dialog's loop.
    ops.queueModal([&](ui::Modal& m) {
        VentanaAcceso* v = mostrar(m);
        ASSERT_TRUE(v);
        v->findChild<QComboBox*>(u"CboPlataformaDB"_s)->setCurrentIndex(2);
        QTimer::singleShot(0, [&] {
            auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialogo);
            auto* vista = dialogo->findChild<QTreeView*>(u"treeView"_s);
            ASSERT_TRUE(vista);
            // Waits up to 200 × 10 ms for the listing to show at least two entries, since it can
            // arrive after the dialog appears, then 50 ms more for the layout.
            for (int i = 0; i < 200 && vista->model()->rowCount(vista->rootIndex()) < 2; ++i) QTest::qWait(10);
            QTest::qWait(50);
            // Every visible label and button text is collected, so the language can be checked
            // after the dialog closes.
            for (auto* l : dialogo->findChildren<QLabel*>())
                if (l->isVisible()) textos << l->text();
            for (auto* b : dialogo->findChildren<QPushButton*>())
                if (b->isVisible()) textos << b->text();
            const QModelIndex fila = vista->model()->index(0, 1, vista->rootIndex());
            for (int r = 0; r < vista->model()->rowCount(vista->rootIndex()); ++r) {
                const QModelIndex i = vista->model()->index(r, 0, vista->rootIndex());
                // For the big file, the size text is read and compared with the width its column
                // gives it.
                if (i.data().toString() == u"contabilidad-grande.db"_s) {
                    const QModelIndex t = i.siblingAtColumn(1);
                    tamano = t.data().toString();
                    anchoTamano = vista->columnWidth(1);
                    anchoNecesario = vista->fontMetrics().horizontalAdvance(tamano);
                }
            }
            Q_UNUSED(fila);
            if (const QString carpeta = qEnvironmentVariable("RUBRO_CAPTURAS"); !carpeta.isEmpty())
                dialogo->grab().save(carpeta + u"/selector-sqlite.png"_s);
            auto* nombre = dialogo->findChild<QLineEdit*>(u"fileNameEdit"_s);
            ASSERT_TRUE(nombre);
            // The file is picked by typing its name and pressing Return, as a keyboard user would.
            nombre->setFocus();
            nombre->selectAll();
            QTest::keyClicks(nombre, QFileInfo(base.path()).fileName());
            QTest::keyClick(nombre, Qt::Key_Return);
        });
        QTest::mouseClick(v->findChild<QPushButton*>(u"bcExaminar"_s), Qt::LeftButton);
        // Paths are compared in canonical form, since the dialog may spell the same file
        // differently.
        EXPECT_EQ(QFileInfo(v->findChild<QLineEdit*>(u"TxtDbName"_s)->text()).canonicalFilePath(),
                  QFileInfo(base.path()).canonicalFilePath());
        // Cancel closes the access window without connecting; the checks below read what the
        // script recorded.
        QTest::mouseClick(v->findChild<QPushButton*>(u"bcCancelar"_s), Qt::LeftButton);
    });
    // Naming the big file in gDbName makes the chooser open on its folder, which also holds the
    // database typed in the script.
    db().gDbName = grande.fileName();
    db().OpenServerADODB(true);
    const QString todos = textos.join(u" | "_s);
    // None of the stock English captions may show. Both "&Open" and "Open" are listed because the
    // mnemonic may or may not be part of the text.
    for (const QString& ingles :
         {u"Look in:"_s, u"File name:"_s, u"Files of type:"_s, u"&Open"_s, u"Open"_s, u"Cancel"_s})
        EXPECT_FALSE(textos.contains(ingles)) << todos.toStdString();
    EXPECT_TRUE(textos.contains(u"Cancelar"_s) || textos.contains(u"&Cancelar"_s)) << todos.toStdString();
    EXPECT_FALSE(tamano.isEmpty());
    // The size column must be at least 8 px wider than its text, so the value shows whole.
    EXPECT_GE(anchoTamano, anchoNecesario + 8) << tamano.toStdString();
}

}  // namespace
