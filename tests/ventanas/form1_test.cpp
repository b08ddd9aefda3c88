// The main window: start-up on load, the connection line, "Ejecutar" with its refusals and its
// status line, the repeat question, the preview and the undo.
#include "app/IniciarSistema.h"
#include "app/diario.h"
#include "app/frmVistaPrevia.h"
#include "support/plan_de_cuentas.h"
#include "support/scripted.h"
#include "ventanas/Form1.h"
#include "ventanas/VentanaVistaPrevia.h"
#include "ventanas/qt_operador.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

class Ventana : public PlanDeCuentas {
protected:
    void abrir() {
        ventana = std::make_unique<Form1>(Arranque::conCadena(parametros()));
        ventana->Form_Load();
        ventana->show();
    }
    void clic(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QString estado() const { return ventana->lbEstado->text(); }
    // With RUBRO_CAPTURAS set, windows are also saved there as PNG files to be looked at.
    static void capturar(QWidget* w, const QString& nombre) {
        const QImage imagen = w->grab().toImage();
        EXPECT_FALSE(imagen.isNull());
        if (const QString carpeta = qEnvironmentVariable("RUBRO_CAPTURAS"); !carpeta.isEmpty())
            imagen.save(QDir(carpeta).filePath(nombre + u".png"_s));
    }

    std::unique_ptr<Form1> ventana;
};

TEST_F(Ventana, EjecutarTerminaConLasCuentasYElDiarioEnLaLineaDeEstado) {
    cuentas(u"('ABCDEFG', 'a'), ('12', 'b')"_s);
    abrir();
    EXPECT_EQ(ventana->Command1->text(), u"Ejecutar"_s);
    EXPECT_EQ(ventana->lbConexion->text(),
              u"Conectado a archivo SQLite "_s + QFileInfo(base.path()).canonicalFilePath() + u", usuario admin."_s);
    capturar(ventana.get(), u"form1"_s);
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    clic(ventana->Command1);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].text, u"Proceso Finalizado!"_s);
    EXPECT_EQ(ops.prompts[0].buttons, ui::vbOKOnly);
    EXPECT_FALSE(ventana->terminado());
    EXPECT_TRUE(ventana->Command1->isEnabled());
    EXPECT_EQ(codigos(), u"ABEFG,12"_s);
    const QStringList diarios = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s});
    ASSERT_EQ(diarios.size(), 1);
    EXPECT_TRUE(estado().startsWith(u"Cuentas leídas: 2; modificadas: 1. Diario: "_s)) << estado().toStdString();
    EXPECT_TRUE(estado().endsWith(diarios[0])) << estado().toStdString();
    capturar(ventana.get(), u"form1-despues"_s);
}

TEST_F(Ventana, UnFalloMuestraElErrorYTerminaSinCambiarNada) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b')"_s);
    base.exec(u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS BEGIN SELECT RAISE(ABORT, 'bloqueada'); END;"_s);
    abrir();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    clic(ventana->Command1);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_TRUE(ops.prompts[0].text.contains(u"bloqueada"_s));
    EXPECT_TRUE(ops.prompts[0].text.contains(u"No se modificó ninguna cuenta"_s));
    EXPECT_TRUE(ventana->terminado());
    EXPECT_EQ(codigos(), u"1100101,1100102"_s);
}

TEST_F(Ventana, LasColisionesSeNombranYLaVentanaSigue) {
    cuentas(u"('125', 'a'), ('12345', 'b'), ('ABCDEFG', 'c')"_s);
    abrir();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    clic(ventana->Command1);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_TRUE(ops.prompts[0].text.contains(u"1 código nuevo quedaría repetido"_s));
    EXPECT_TRUE(ops.prompts[0].text.contains(u"125 ← 125, 12345"_s)) << ops.prompts[0].text.toStdString();
    EXPECT_EQ(ops.prompts[0].icon, ui::vbExclamation);
    EXPECT_FALSE(ventana->terminado());
    EXPECT_EQ(codigos(), u"125,12345,ABCDEFG"_s);
    EXPECT_TRUE(estado().startsWith(u"No se modificó ninguna cuenta"_s));
}

TEST_F(Ventana, UnaSegundaEjecucionPreguntaYSoloSigueConSi) {
    cuentas(u"('ABCDEFGHI', 'a')"_s);
    abrir();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    clic(ventana->Command1);
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);

    ops.queueAnswer(ui::vbNo);
    clic(ventana->Command1);
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_TRUE(ops.prompts[1].text.startsWith(u"Esta base de datos ya fue migrada el "_s));
    EXPECT_TRUE(
        ops.prompts[1].text.endsWith(u" por admin (1 cuentas modificadas). ¿Desea ejecutar el proceso otra vez?"_s));
    EXPECT_EQ(ops.prompts[1].buttons, ui::vbYesNo);
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);
    EXPECT_TRUE(estado().startsWith(u"No se modificó ninguna cuenta: Esta base de datos ya fue migrada"_s));

    ops.queueAnswer(ui::vbYes);
    ops.queueAnswer(ui::vbOK);
    clic(ventana->Command1);
    ASSERT_EQ(ops.prompts.size(), 4u);
    EXPECT_EQ(ops.prompts[3].text, u"Proceso Finalizado!"_s);
    EXPECT_EQ(codigos(), u"ABGHI"_s);
}

TEST_F(Ventana, LaPreguntaDeRepetirTieneNoPorOmision) {
    cuentas(u"('ABCDEFGHI', 'a')"_s);
    abrir();
    {
        ScriptedScope ops;
        ops.queueAnswer(ui::vbOK);
        clic(ventana->Command1);
    }
    ui::QtOperador qt;
    ui::Operador* antes = ui::setOperador(&qt);
    QString defecto;
    // Answers with Enter once the question is up (the run may process events before it asks).
    std::function<void(int)> cuandoPregunte = [&](int intentos) {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caja || !caja->isVisible()) {
            if (intentos > 0)
                QTimer::singleShot(10, [&, intentos] { cuandoPregunte(intentos - 1); });
            else
                ADD_FAILURE() << "no apareció la pregunta";
            return;
        }
        defecto = caja->defaultButton()->text();
        capturar(caja, u"repetir"_s);
        QTest::keyClick(caja, Qt::Key_Return);
    };
    QTimer::singleShot(0, [&] { cuandoPregunte(500); });
    clic(ventana->Command1);
    ui::setOperador(antes);
    EXPECT_EQ(defecto, u"No"_s);
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);
}

TEST_F(Ventana, LaVistaPreviaMuestraCadaCambioYLasColisiones) {
    cuentas(u"('125', 'a'), ('12345', 'b'), ('ABCDEFG', 'c'), ('1234', 'd')"_s);
    abrir();
    ScriptedScope ops;
    ops.queueModal([&](ui::Modal& m) {
        auto* v = dynamic_cast<VentanaVistaPrevia*>(&ventanas::vistaDe(m));
        ASSERT_TRUE(v);
        v->cargar();
        v->show();
        EXPECT_EQ(v->windowTitle(), u"Vista previa de la modificación"_s);
        EXPECT_EQ(v->findChild<QLabel*>(u"lbResumen"_s)->text(), u"Cuentas leídas: 4. Se modificarían: 2."_s);
        auto* colisiones = v->findChild<QPlainTextEdit*>(u"txtColisiones"_s);
        EXPECT_TRUE(colisiones->isVisible());
        EXPECT_TRUE(colisiones->toPlainText().contains(u"125 ← 125, 12345"_s));
        auto* tabla = v->findChild<QTableView*>(u"grdCambios"_s);
        ASSERT_EQ(tabla->model()->rowCount(), 2);
        EXPECT_EQ(tabla->model()->index(1, 0).data().toString(), u"ABCDEFG"_s);
        EXPECT_EQ(tabla->model()->index(1, 1).data().toString(), u"ABEFG"_s);
        EXPECT_EQ(tabla->editTriggers(), QAbstractItemView::NoEditTriggers);
        capturar(v, u"vista-previa"_s);
        QTest::mouseClick(v->findChild<QPushButton*>(u"bcCerrar"_s), Qt::LeftButton);
        EXPECT_TRUE(v->isHidden());
    });
    clic(ventana->CmdVistaPrevia);
    EXPECT_EQ(codigos(), u"125,12345,ABCDEFG,1234"_s);
    EXPECT_FALSE(ventana->terminado());
}

TEST_F(Ventana, LaVistaPreviaDeUnMillonDeCuentasNoCreaUnaFilaPorCuenta) {
    PlanMigracion plan;
    plan.clave = {u"ID"_s};
    for (int i = 0; i < 1000000; ++i) {
        plan.claves.emplace_back(i);
        plan.anteriores.push_back({ValorGuardado::Tipo::Texto, u"1100"_s + QString::number(i)});
    }
    ResultadoMigracion r;
    r.leidas = r.cambiadas = 1000000;
    r.plan = std::move(plan);
    frmVistaPrevia forma(std::move(r));
    auto* v = dynamic_cast<VentanaVistaPrevia*>(&ventanas::vistaDe(forma));
    ASSERT_TRUE(v);
    v->cargar();
    v->show();
    auto* tabla = v->findChild<QTableView*>(u"grdCambios"_s);
    tabla->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(tabla->model()->rowCount(), 1000000);
    EXPECT_EQ(tabla->model()->index(999999, 1).data().toString(), u"11999999"_s);
    EXPECT_LT(v->findChildren<QWidget*>().size(), 40);
    capturar(v, u"vista-previa-millon"_s);
}

TEST_F(Ventana, DeshacerPideConfirmacionNombrandoElDiario) {
    cuentas(u"('1100101', 'a'), ('12', 'b')"_s);
    abrir();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbOK);
    clic(ventana->Command1);
    EXPECT_EQ(codigos(), u"11101,12"_s);
    const QString diario = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s}).value(0);

    ops.queueAnswer(ui::vbNo);
    clic(ventana->CmdDeshacer);
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_TRUE(ops.prompts[1].text.contains(diario)) << ops.prompts[1].text.toStdString();
    EXPECT_EQ(ops.prompts[1].buttons, ui::vbYesNo);
    EXPECT_EQ(codigos(), u"11101,12"_s);

    ops.queueAnswer(ui::vbYes);
    ops.queueAnswer(ui::vbOK);
    clic(ventana->CmdDeshacer);
    ASSERT_EQ(ops.prompts.size(), 4u);
    EXPECT_TRUE(ops.prompts[3].text.startsWith(u"Se restauraron los códigos anteriores de 1 cuentas."_s));
    EXPECT_EQ(codigos(), u"1100101,12"_s);

    // Nothing left to undo.
    ops.queueAnswer(ui::vbOK);
    clic(ventana->CmdDeshacer);
    ASSERT_EQ(ops.prompts.size(), 5u);
    EXPECT_TRUE(ops.prompts[4].text.startsWith(u"No hay en este equipo ninguna modificación"_s));
}

}  // namespace
