// Every window read through the accessibility tree, as a screen reader gets it: each control that
// shows information has a name.
#include "app/frmVistaPrevia.h"
#include "db/frmAcceso.h"
#include "lookup/Lib_FrmCons3.h"
#include "lookup/Lib_FrmCons3Tree.h"
#include "support/accesible.h"
#include "support/base_consultas.h"
#include "support/plan_de_cuentas.h"
#include "support/scripted.h"
#include "ventanas/Form1.h"
#include "ventanas/VentanaAcceso.h"
#include "ventanas/VentanaCons3.h"
#include "ventanas/VentanaCons3Tree.h"
#include "ventanas/VentanaVistaPrevia.h"
#include "ventanas/progreso.h"
#include "ventanas/qt_operador.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reuses the PlanDeCuentas fixture unchanged; the subclass only gives these tests their own suite
// name.
class Accesible : public PlanDeCuentas {};

// An empty result from SinNombreAccesible means no control in the window was found without an
// accessible name.
TEST_F(Accesible, LaVentanaPrincipalYSuProgreso) {
    cuentas(u"('ABCDEFG', 'a')"_s);
    Form1 ventana(Arranque::conCadena(parametros()));
    ventana.Form_Load();
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    // The status label starts with no text, so its name cannot come from its caption, yet the walk
    // must still find it named.
    EXPECT_TRUE(ventana.lbEstado->text().isEmpty());
    EXPECT_EQ(SinNombreAccesible(&ventana), "");

    ventanas::Progreso progreso(&ventana, u"Modificando cuentas..."_s);
    // Reporting 1000 of 4000 must create the progress dialog, which is then shown so its tree can
    // be walked.
    progreso(1000, 4000);
    ASSERT_TRUE(progreso.dialogo());
    progreso.dialogo()->show();
    EXPECT_EQ(SinNombreAccesible(progreso.dialogo()), "");
    // The dialog is closed explicitly before the window it belongs to is destroyed.
    progreso.cerrar();
}

TEST_F(Accesible, LaVistaPreviaConColisiones) {
    // The account codes and the LINEAS row give the preview collision data before its window is
    // loaded.
    cuentas(u"('125', 'a'), ('12345', 'b'), ('ABCDEFG', 'c')"_s);
    base.exec(u"CREATE TABLE LINEAS (CUENTA VARCHAR(20)); INSERT INTO LINEAS VALUES ('ABCDEFG');"_s);
    conectar();
    frmVistaPrevia forma(PrevisualizarMigracion());
    // vistaDe gives the window bound to the form; if that is not a preview window, the cast yields
    // null and the test stops.
    auto* v = dynamic_cast<VentanaVistaPrevia*>(&ventanas::vistaDe(forma));
    ASSERT_TRUE(v);
    v->cargar();
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    EXPECT_EQ(SinNombreAccesible(v), "");
}

// The boxes of the Qt Operador, the end-of-run box without an icon among them.
TEST_F(Accesible, LasCajasDeMensaje) {
    ui::QtOperador qt;
    // One style per button set: OK alone, Yes/No with the second button as default,
    // Abort/Retry/Ignore with an icon, and OK with an icon; the first style has no icon.
    const int estilos[] = {ui::vbOKOnly, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2,
                           ui::vbAbortRetryIgnore | ui::vbCritical, ui::vbOKOnly | ui::vbExclamation};
    for (int estilo : estilos) {
        SCOPED_TRACE(estilo);
        // The marker starts non-empty, so a timer that never fires still fails the check.
        std::string faltan = "sin recorrer";
        // MsgBox blocks in its own loop, so the walk is queued to run once the box is the active
        // modal widget; done(0) then closes the box and lets MsgBox return.
        QTimer::singleShot(0, [&] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(caja);
            faltan = SinNombreAccesible(caja);
            caja->done(0);
        });
        qt.MsgBox(u"Proceso Finalizado!"_s, estilo, u"Rubro"_s);
        EXPECT_EQ(faltan, "");
    }
}

TEST_F(Accesible, ElDialogoDeAcceso) {
    frmAcceso forma;
    // Index 2 is the SQLite platform, which enables the Browse button, so that layout is the one
    // walked.
    forma.CboPlataformaDB = 2;
    auto* v = dynamic_cast<VentanaAcceso*>(&ventanas::vistaDe(forma));
    ASSERT_TRUE(v);
    v->cargar();
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    EXPECT_EQ(SinNombreAccesible(v), "");
}

class AccesibleConsultas : public BaseConsultas {};

// Both lookup windows are shown in turn over the same query data, and each is hidden before the
// next one is built.
TEST_F(AccesibleConsultas, LaListaYElArbol) {
    Lib_FrmCons3 lista;
    lista.SQL = u"SELECT IDARTICULO, DESCRIPCION, Stock FROM MA_ARTICULOS ORDER BY IDARTICULO"_s;
    auto& vl = dynamic_cast<VentanaCons3&>(ventanas::vistaDe(lista));
    vl.cargar();
    vl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vl));
    EXPECT_EQ(SinNombreAccesible(&vl), "");
    vl.hide();

    Lib_FrmCons3Tree arbol;
    arbol.SQL = u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s;
    arbol.CampoDevuelto = u"IDFAMILIA"_s;
    auto& va = dynamic_cast<VentanaCons3Tree&>(ventanas::vistaDe(arbol));
    va.cargar();
    va.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&va));
    EXPECT_EQ(SinNombreAccesible(&va), "");
    va.hide();
}

}  // namespace
