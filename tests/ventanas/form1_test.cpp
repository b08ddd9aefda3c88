// The main window: start-up on load, "Ejecutar", and a failure that ends the program.
#include "support/plan_de_cuentas.h"
#include "support/scripted.h"
#include "ventanas/Form1.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class Migracion : public PlanDeCuentas {};

TEST_F(Migracion, VentanaEjecutarYProcesoFinalizado) {
    cuentas(u"('ABCDEFG', 'a')"_s);
    Form1 ventana(Arranque::conCadena(parametros()));
    ventana.Form_Load();
    ventana.show();
    EXPECT_EQ(ventana.Command1->text(), u"Ejecutar"_s);
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    QTest::mouseClick(ventana.Command1, Qt::LeftButton);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].text, u"Proceso Finalizado!"_s);
    EXPECT_EQ(ops.prompts[0].buttons, ui::vbOKOnly);
    EXPECT_FALSE(ventana.terminado());
    EXPECT_TRUE(ventana.Command1->isEnabled());
    EXPECT_EQ(codigos(), u"ABEFG"_s);
}

TEST_F(Migracion, VentanaConFalloMuestraElErrorYTermina) {
    cuentas(u"('125', 'a'), ('12345', 'b')"_s);
    Form1 ventana(Arranque::conCadena(parametros()));
    ventana.Form_Load();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    QTest::mouseClick(ventana.Command1, Qt::LeftButton);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_TRUE(ops.prompts[0].text.contains(u"No se modificó ninguna cuenta"_s));
    EXPECT_TRUE(ops.prompts[0].text.contains(QString::number(vb::err::DB_E_INTEGRITYVIOLATION)));
    EXPECT_TRUE(ventana.terminado());
    EXPECT_EQ(codigos(), u"125,12345"_s);
}

}  // namespace
