// The main window: start-up on load, the connection line, "Ejecutar" with its refusals and its
// status line, the repeat question, the preview and the undo.
#include "app/IniciarSistema.h"
#include "migracion/diario.h"
#include "app/frmVistaPrevia.h"
#include "support/plan_de_cuentas.h"
#include "support/scripted.h"
#include "ventanas/Form1.h"
#include "ventanas/VentanaVistaPrevia.h"
#include "ventanas/qt_operador.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Every test builds its own plan of accounts through the inherited helpers: `cuentas` takes SQL
// value tuples of code and name, `codigos` gives the codes back joined by commas, and `base` and
// `carpeta` are the database and its folder, where runs leave their journals under "migraciones".
class Ventana : public PlanDeCuentas {
protected:
    void abrir() {
        // `Form_Load` runs the start-up, so any answers for questions asked while loading must be
        // queued before `abrir` is called, as the start-up warning test does.
        ventana = std::make_unique<Form1>(Arranque::conCadena(parametros()));
        ventana->Form_Load();
        ventana->show();
    }
    void clic(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // "Ejecutar", answering "Sí" to its question and "Aceptar" to its end.
    void ejecutar(ScriptedScope& ops) {
        // The click runs the whole process before it returns, so both answers are queued first and
        // taken in order: the confirmation, then the end message.
        ops.queueAnswer(ui::vbYes);
        ops.queueAnswer(ui::vbOK);
        clic(ventana->Command1);
    }
    QString estado() const { return ventana->lbEstado->text(); }
    // With RUBRO_CAPTURAS set, windows are also saved there as PNG files to be looked at.
    static void capturar(QWidget* w, const QString& nombre) {
        QCoreApplication::processEvents();  // the layout settled, as on screen
        const QImage imagen = w->grab().toImage();
        EXPECT_FALSE(imagen.isNull());
        if (const QString carpeta = qEnvironmentVariable("RUBRO_CAPTURAS"); !carpeta.isEmpty())
            imagen.save(QDir(carpeta).filePath(nombre + u".png"_s));
    }

    // The window as the operator has it: shown and active, so keys and shortcuts reach it.
    void activar() {
        QApplication::setActiveWindow(ventana.get());
        ventana->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }
    // Runs `accion` on the program's message box once it is up (a run may process events before
    // it asks); fails the test when none comes.
    static void cuandoPregunte(const std::function<void(QMessageBox*)>& accion) {
        // The retry function holds a shared pointer to itself, so the chain of timers can call it
        // again; setting it to null on either exit drops that self-reference.
        auto intento = std::make_shared<std::function<void(int)>>();
        *intento = [accion, intento](int quedan) {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (caja && caja->isVisible()) {
                accion(caja);
                intento->operator=(nullptr);
                return;
            }
            if (quedan > 0) {
                // Polls every 10 ms, 500 times, so the question has about five seconds to appear
                // before the test fails.
                QTimer::singleShot(10, [intento, quedan] { (*intento)(quedan - 1); });
            } else {
                ADD_FAILURE() << "no apareció la pregunta";
                intento->operator=(nullptr);
            }
        };
        // Started with a zero timer because the caller then clicks "Ejecutar", whose box runs its
        // own event loop; the timers fire inside that loop while the click has not yet returned.
        QTimer::singleShot(0, [intento] { (*intento)(500); });
    }
    // A click on a button of a box through the window system, as a mouse gives it: a window that
    // a modal one blocks does not get it.
    static void clicEnVentana(QAbstractButton* b) {
        QWindow* w = b->window()->windowHandle();
        ASSERT_TRUE(w);
        // The point is mapped into the box's own coordinates because the event goes to its native
        // window and not to the button widget.
        QTest::mouseClick(w, Qt::LeftButton, {}, b->mapTo(b->window(), b->rect().center()));
    }

    // Replaced by each `abrir`, so a test that opens the window again drops the previous one.
    std::unique_ptr<Form1> ventana;
};

// The question of a run waits for the operator as long as it takes: nothing opens over it, the
// status line does not claim the plan is being read, and a click on its "No" answers it.
TEST_F(Ventana, LaPreguntaSigueContestandoseAunqueElOperadorTarde) {
    // With nine characters, the first run turns "ABCDEFGHI" into "ABEFGHI".
    cuentas(u"('ABCDEFGHI', 'a')"_s);
    abrir();
    {
        // The scripted run records the first migration, so the click below meets the repeat
        // question instead of the first one.
        ScriptedScope ops;
        ejecutar(ops);
    }
    activar();
    ui::QtOperador qt;
    // `setOperador` returns the operator it replaces; it is put back after the click so later
    // tests keep the scripted one.
    ui::Operador* antes = ui::setOperador(&qt);
    bool contestada = false;
    cuandoPregunte([&](QMessageBox* caja) {
        QTest::qWait(900);  // past the half second after which a progress window shows itself
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QProgressDialog*>(w)) { EXPECT_FALSE(w->isVisible()) << "ventana de progreso abierta"; }
        }
        EXPECT_FALSE(estado().contains(u"Leyendo"_s)) << estado().toStdString();
        QAbstractButton* no = nullptr;
        for (QAbstractButton* b : caja->buttons())
            if (b->text() == u"No"_s) no = b;
        ASSERT_TRUE(no);
        clicEnVentana(no);
        QTest::qWait(50);
        // A box that ignored the click is still shown, and the test records that instead of
        // hanging.
        contestada = caja->isHidden();
        if (!contestada) {
            // Free the program so the test ends: close what sits over the question.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog*>(w)) w->close();
            caja->reject();
        }
    });
    // Returns only once the question is answered, from inside the handler queued above.
    clic(ventana->Command1);
    ui::setOperador(antes);
    EXPECT_TRUE(contestada) << "la pregunta no respondió al clic";
    // "No" leaves the code of the first run untouched.
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);
    EXPECT_TRUE(estado().startsWith(u"No se modificó ninguna cuenta: Esta base de datos ya fue migrada"_s))
        << estado().toStdString();
}

// Before the first write the window asks once, naming the database as its connection line does,
// the codes that change, the journal and the undo; "No" changes nothing.
TEST_F(Ventana, EjecutarPreguntaUnaVezAntesDeEscribir) {
    // Two of these three change: "ABCDEFG" becomes "ABEFG" and "1100101" becomes "11101", while
    // "12" stays the same, so the question counts "2 de las 3".
    cuentas(u"('ABCDEFG', 'a'), ('12', 'b'), ('1100101', 'c')"_s);
    abrir();
    ScriptedScope ops;
    ops.queueAnswer(ui::vbNo);
    clic(ventana->Command1);
    ASSERT_EQ(ops.prompts.size(), 1u);
    const QString& t = ops.prompts[0].text;
    // The window shows the canonical path, so a temporary folder reached through a symbolic link
    // must be resolved in the same way for the texts to match.
    const QString base = QFileInfo(this->base.path()).canonicalFilePath();
    EXPECT_TRUE(t.contains(u"Se modificarán los códigos de 2 de las 3 cuentas de:\rarchivo SQLite "_s + base +
                           u", usuario admin.\r"_s))
        << t.toStdString();
    EXPECT_TRUE(ventana->lbConexion->text().contains(u"archivo SQLite "_s + base + u", usuario admin"_s));
    EXPECT_TRUE(t.contains(u"se guarda un diario"_s));
    EXPECT_TRUE(t.contains(u"«Deshacer última modificación...»"_s));
    EXPECT_TRUE(t.endsWith(u"¿Desea modificar las cuentas?"_s));
    EXPECT_EQ(ops.prompts[0].buttons, ui::vbYesNo);
    EXPECT_EQ(codigos(), u"ABCDEFG,12,1100101"_s);
    EXPECT_EQ(estado(), u"No se modificó ninguna cuenta."_s);
    // After "No" no journal file is left behind.
    EXPECT_TRUE(QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s}).isEmpty());

    // A journal of the folder that cannot be read is said in the question, before anything is written.
    ASSERT_TRUE(QDir(carpeta.path()).mkpath(u"migraciones"_s));
    QFile roto(carpeta.filePath(u"migraciones/roto.diario"_s));
    ASSERT_TRUE(roto.open(QIODevice::WriteOnly));
    roto.write("no es un diario\n");
    roto.close();
    // Prompts 1 and 2 belong to this run, after the earlier "No" at index 0.
    ejecutar(ops);
    ASSERT_EQ(ops.prompts.size(), 3u);
    EXPECT_TRUE(ops.prompts[1].text.startsWith(u"No se pudo leer el diario «"_s + roto.fileName()))
        << ops.prompts[1].text.toStdString();
    EXPECT_TRUE(ops.prompts[1].text.endsWith(u"¿Desea modificar las cuentas?"_s));
    EXPECT_EQ(ops.prompts[2].text, u"Proceso Finalizado!"_s);
    // The unreadable journal is only reported; the run still writes when the answer is "Sí".
    EXPECT_EQ(codigos(), u"ABEFG,12,11101"_s);
}

// A failure that every configuration key meets is asked once at start-up, and the status line
// says how many were left out.
TEST_F(Ventana, ElArranquePliegaLosAvisosRepetidos) {
    // The new table has no `VALORAUX` column, so every configuration read fails with the same
    // error.
    base.exec(u"DROP TABLE TA_CONFIGURACION; CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60), VALOR VARCHAR(99));"_s);
    ScriptedScope ops;
    // One "Abortar" for the first box of the failure and one for the "Cfg" box; no other questions
    // are expected.
    for (int i = 0; i < 2; ++i) ops.queueAnswer(ui::vbAbort);
    abrir();
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_EQ(ops.prompts[0].title, u"AbrirRecordset"_s);
    EXPECT_TRUE(ops.prompts[0].text.contains(u"no such column: valoraux"_s)) << ops.prompts[0].text.toStdString();
    EXPECT_EQ(ops.prompts[1].title, u"Cfg"_s);
    // More than 30 failures were folded into those two boxes, and the status line gives their
    // exact count.
    EXPECT_GT(ventana->avisosOmitidos(), 30);
    EXPECT_EQ(estado(), u"Se omitieron "_s + QString::number(ventana->avisosOmitidos()) + u" avisos repetidos."_s);
    // The failure at start-up leaves the window open and usable.
    EXPECT_FALSE(ventana->terminado());
}

// From the keyboard alone: each button has its mnemonic and Enter presses the focused one; the
// focus comes back to the button that opened the preview, and after a run or an undo it rests
// on the preview, never on a button that changes the books.
TEST_F(Ventana, ElTecladoLlegaACadaBotonYElFocoNoSePierde) {
    cuentas(u"('ABCDEFG', 'a')"_s);
    abrir();
    activar();
    QWindow* w = ventana->windowHandle();
    QSet<QChar> letras;
    for (QPushButton* b : {ventana->CmdDeshacer, ventana->CmdVistaPrevia, ventana->Command1}) {
        const qsizetype amp = b->text().indexOf(u'&');
        ASSERT_GE(amp, 0) << b->text().toStdString();
        // The letter after '&' is each button's Alt shortcut; it is lower-cased so letters that
        // differ only in case count as one.
        letras.insert(b->text().at(amp + 1).toLower());
    }
    // Three distinct letters mean no shortcut collides with another.
    EXPECT_EQ(letras.size(), 3);

    // What each key must lead to: the run question, the preview window, or the message that there
    // is nothing to undo.
    enum class Efecto { Pregunta, VistaPrevia, NadaQueDeshacer };
    struct Caso {
        QPushButton* foco;  // the button focused first (nullptr: none)
        Qt::Key tecla;
        Qt::KeyboardModifiers modificadores;
        Efecto efecto;
    };
    // Each effect is reached once by its Alt mnemonic with no chosen focus and once by Enter or
    // Return on the focused button.
    const Caso casos[] = {
        {nullptr, Qt::Key_E, Qt::AltModifier, Efecto::Pregunta},
        {nullptr, Qt::Key_V, Qt::AltModifier, Efecto::VistaPrevia},
        {nullptr, Qt::Key_D, Qt::AltModifier, Efecto::NadaQueDeshacer},
        {ventana->Command1, Qt::Key_Return, {}, Efecto::Pregunta},
        {ventana->CmdVistaPrevia, Qt::Key_Enter, {}, Efecto::VistaPrevia},
        {ventana->CmdDeshacer, Qt::Key_Return, {}, Efecto::NadaQueDeshacer},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(static_cast<int>(c.tecla));
        ScriptedScope ops;
        bool vista = false;
        // The preview opens as a modal, so the scripted operator checks its type; the other two
        // effects are message boxes answered "No" or "Aceptar".
        if (c.efecto == Efecto::VistaPrevia)
            ops.queueModal([&](ui::Modal& m) { vista = dynamic_cast<frmVistaPrevia*>(&m) != nullptr; });
        else
            ops.queueAnswer(c.efecto == Efecto::Pregunta ? ui::vbNo : ui::vbOK);
        // For the mnemonic cases the focus starts on the preview, which proves that the shortcut
        // does not depend on the focus.
        QPushButton* antes = c.foco ? c.foco : ventana->CmdVistaPrevia;
        antes->setFocus();
        QTest::keyClick(w, c.tecla, c.modificadores);
        // A mnemonic presses its button as a click seen on screen, a moment later.
        for (int i = 0; i < 50 && ops.prompts.empty() && !vista; ++i) QTest::qWait(10);
        switch (c.efecto) {
        case Efecto::Pregunta:
            ASSERT_EQ(ops.prompts.size(), 1u);
            EXPECT_TRUE(ops.prompts[0].text.endsWith(u"¿Desea modificar las cuentas?"_s));
            // After the run question was answered "No", the focus rests on the preview even when
            // "Ejecutar" held it.
            EXPECT_EQ(QApplication::focusWidget(), ventana->CmdVistaPrevia);
            break;
        case Efecto::VistaPrevia:
            EXPECT_TRUE(vista);
            // Closing the preview returns the focus to whichever button held it before.
            EXPECT_EQ(QApplication::focusWidget(), antes);
            break;
        case Efecto::NadaQueDeshacer:
            ASSERT_EQ(ops.prompts.size(), 1u);
            EXPECT_TRUE(ops.prompts[0].text.startsWith(u"La base de datos no registra ninguna modificación"_s));
            EXPECT_EQ(QApplication::focusWidget(), ventana->CmdVistaPrevia);
            break;
        }
    }
    // A whole run from the keyboard leaves the focus on the preview.
    ScriptedScope ops;
    // "Sí" to the question and "Aceptar" to the end, so the run really writes.
    ops.queueAnswer(ui::vbYes);
    ops.queueAnswer(ui::vbOK);
    ventana->Command1->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    // "ABCDEFG" became "ABEFG", which shows the keyboard run changed the books.
    EXPECT_EQ(codigos(), u"ABEFG"_s);
    EXPECT_EQ(QApplication::focusWidget(), ventana->CmdVistaPrevia);
}

// The buttons stay where they were when the status line grows from one line to three, and at
// the window's smallest size no text is cut or overlaps another.
TEST_F(Ventana, LosBotonesNoSeMuevenYNadaSeSuperpone) {
    cuentas(u"('ABCDEFG', 'a')"_s);
    abrir();
    const auto posiciones = [&] {
        QList<QRect> r;
        for (QPushButton* b : {ventana->CmdDeshacer, ventana->CmdVistaPrevia, ventana->Command1})
            r << QRect(b->mapTo(ventana.get(), QPoint()), b->size());
        return r;
    };
    const auto lineas = [](QLabel* l) {
        // Integer division of the wrapped text height by the line spacing gives the number of
        // lines the label needs at its current width.
        return l->heightForWidth(l->contentsRect().width()) / l->fontMetrics().lineSpacing();
    };
    const QList<QRect> antes = posiciones();
    // The start-up status is at most one line, so the run below must make it grow.
    EXPECT_LE(lineas(ventana->lbEstado), 1);
    ScriptedScope ops;
    ejecutar(ops);
    QCoreApplication::processEvents();
    // The end-of-run status, with its counts and journal path, needs at least two lines.
    ASSERT_GE(lineas(ventana->lbEstado), 2) << estado().toStdString();
    // Positions are compared in window coordinates, so a button moved by a growing label fails
    // even if its own size is unchanged.
    EXPECT_EQ(posiciones(), antes);

    ventana->resize(ventana->minimumSize());
    QCoreApplication::processEvents();
    // Forces the layout to place the controls at the minimum size before their geometry is read.
    ventana->layout()->activate();
    std::vector<QWidget*> controles{ventana->Label1,      ventana->Label2,         ventana->lbConexion,
                                    ventana->CmdDeshacer, ventana->CmdVistaPrevia, ventana->Command1,
                                    ventana->lbEstado};
    for (std::size_t i = 0; i < controles.size(); ++i) {
        QWidget* a = controles[i];
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_TRUE(ventana->rect().contains(a->geometry()));
        // A label shorter than the height its text needs at its width would cut that text.
        if (auto* l = qobject_cast<QLabel*>(a)) { EXPECT_GE(l->height(), l->heightForWidth(l->width())); }
        // Starting at i + 1 checks each pair once: with seven controls that is 21 comparisons.
        for (std::size_t j = i + 1; j < controles.size(); ++j)
            EXPECT_FALSE(a->geometry().intersects(controles[j]->geometry()))
                << controles[j]->objectName().toStdString();
    }
    capturar(ventana.get(), u"form1-minima"_s);
}

TEST_F(Ventana, EjecutarTerminaConLasCuentasYElDiarioEnLaLineaDeEstado) {
    cuentas(u"('ABCDEFG', 'a'), ('12', 'b')"_s);
    abrir();
    // The '&' marks "E" as the Alt shortcut of the button.
    EXPECT_EQ(ventana->Command1->text(), u"&Ejecutar"_s);
    EXPECT_EQ(ventana->lbConexion->text(),
              u"Conectado a archivo SQLite "_s + QFileInfo(base.path()).canonicalFilePath() + u", usuario admin."_s);
    capturar(ventana.get(), u"form1"_s);
    ScriptedScope ops;
    ejecutar(ops);
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_EQ(ops.prompts[1].text, u"Proceso Finalizado!"_s);
    EXPECT_EQ(ops.prompts[1].buttons, ui::vbOKOnly);
    // A successful run leaves the window open and "Ejecutar" enabled for another run.
    EXPECT_FALSE(ventana->terminado());
    EXPECT_TRUE(ventana->Command1->isEnabled());
    // Two accounts read, one changed: "ABCDEFG" to "ABEFG", while "12" is kept.
    EXPECT_EQ(codigos(), u"ABEFG,12"_s);
    const QStringList diarios = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s});
    ASSERT_EQ(diarios.size(), 1);
    EXPECT_TRUE(estado().startsWith(u"Cuentas leídas: 2; modificadas: 1. Diario: "_s)) << estado().toStdString();
    // The status line ends with the name of the journal file the run has just written.
    EXPECT_TRUE(estado().endsWith(diarios[0])) << estado().toStdString();
    capturar(ventana.get(), u"form1-despues"_s);
}

TEST_F(Ventana, UnFalloMuestraElErrorYTerminaSinCambiarNada) {
    cuentas(u"('1100101', 'a'), ('1100102', 'b')"_s);
    // The trigger aborts every update of MA_CUENTAS with the message "bloqueada", so the first
    // change fails.
    base.exec(u"CREATE TRIGGER falla BEFORE UPDATE ON MA_CUENTAS BEGIN SELECT RAISE(ABORT, 'bloqueada'); END;"_s);
    abrir();
    ScriptedScope ops;
    ejecutar(ops);
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_TRUE(ops.prompts[1].text.contains(u"bloqueada"_s));
    EXPECT_TRUE(ops.prompts[1].text.contains(u"No se modificó ninguna cuenta"_s));
    // After a failed write the window reports itself as finished, unlike after a refusal or a
    // collision.
    EXPECT_TRUE(ventana->terminado());
    // Both codes would have become "11101"; neither was written.
    EXPECT_EQ(codigos(), u"1100101,1100102"_s);
}

TEST_F(Ventana, LasColisionesSeNombranYLaVentanaSigue) {
    // "12345" would become "125", which is already the code of another account, so the run is
    // refused before any question.
    cuentas(u"('125', 'a'), ('12345', 'b'), ('ABCDEFG', 'c')"_s);
    abrir();
    ScriptedScope ops;
    // Only one answer is queued, for the warning, because a collision ends the run without the
    // confirmation.
    ops.queueAnswer(ui::vbOK);
    clic(ventana->Command1);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_TRUE(ops.prompts[0].text.contains(u"1 código nuevo quedaría repetido"_s));
    // Shows the repeated new code, then every old code that would lead to it.
    EXPECT_TRUE(ops.prompts[0].text.contains(u"125 ← 125, 12345"_s)) << ops.prompts[0].text.toStdString();
    EXPECT_EQ(ops.prompts[0].icon, ui::vbExclamation);
    EXPECT_FALSE(ventana->terminado());
    EXPECT_EQ(codigos(), u"125,12345,ABCDEFG"_s);
    EXPECT_TRUE(estado().startsWith(u"No se modificó ninguna cuenta"_s));
}

// The second question is answered "No" and then "Sí", and only the "Sí" run changes the code.
TEST_F(Ventana, UnaSegundaEjecucionPreguntaYSoloSigueConSi) {
    cuentas(u"('ABCDEFGHI', 'a')"_s);
    abrir();
    ScriptedScope ops;
    ejecutar(ops);
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);

    // One question still: the earlier run is said first, then what this one would change.
    ops.queueAnswer(ui::vbNo);
    clic(ventana->Command1);
    // Index 0 and 1 are the first run's question and end message; index 2 is the repeat question.
    ASSERT_EQ(ops.prompts.size(), 3u);
    const QString& t = ops.prompts[2].text;
    EXPECT_TRUE(t.startsWith(u"Esta base de datos ya fue migrada el "_s)) << t.toStdString();
    // The earlier run is named with its operator and its count of changed accounts, taken from
    // what the first run recorded.
    EXPECT_TRUE(t.contains(u" por admin (1 cuentas modificadas). Si ejecuta el proceso otra vez"_s)) << t.toStdString();
    EXPECT_TRUE(t.contains(u"Se modificará el código de la única cuenta de:\r"_s)) << t.toStdString();
    EXPECT_TRUE(t.endsWith(u"¿Desea ejecutar el proceso otra vez?"_s));
    EXPECT_EQ(ops.prompts[2].buttons, ui::vbYesNo);
    EXPECT_EQ(ops.prompts[2].icon, ui::vbExclamation);
    EXPECT_EQ(codigos(), u"ABEFGHI"_s);
    EXPECT_TRUE(estado().startsWith(u"No se modificó ninguna cuenta: Esta base de datos ya fue migrada"_s));

    // `ejecutar` answers "Sí" to the repeat question at index 3 and "Aceptar" to the end at 4.
    ejecutar(ops);
    ASSERT_EQ(ops.prompts.size(), 5u);
    EXPECT_EQ(ops.prompts[4].text, u"Proceso Finalizado!"_s);
    // A second run removes two more characters: "ABEFGHI" becomes "ABGHI".
    EXPECT_EQ(codigos(), u"ABGHI"_s);
}

TEST_F(Ventana, LaPreguntaDeEjecutarTieneNoPorOmision) {
    cuentas(u"('ABCDEFGHI', 'a')"_s);
    abrir();
    ui::QtOperador qt;
    ui::Operador* antes = ui::setOperador(&qt);
    // The first run's question and a repeat's: Enter answers "No" to both.
    for (const char* captura : {"ejecutar", "repetir"}) {
        QString defecto;
        cuandoPregunte([&](QMessageBox* caja) {
            // Read before the key press, because Enter presses the default button and closes the
            // box.
            defecto = caja->defaultButton()->text();
            capturar(caja, QString::fromLatin1(captura));
            // The key is sent straight to the box; which button it presses is decided by the box's
            // default button.
            QTest::keyClick(caja, Qt::Key_Return);
        });
        clic(ventana->Command1);
        EXPECT_EQ(defecto, u"No"_s);
        // Enter left the code as it was, in both passes.
        EXPECT_EQ(codigos(), u"ABCDEFGHI"_s);
        if (std::string_view(captura) == "ejecutar") {
            ScriptedScope ops;
            ejecutar(ops);
            ASSERT_EQ(codigos(), u"ABEFGHI"_s);
            // Puts the old code back while the database still records the migration, so the next
            // pass again has a change to make and the window asks the repeat question.
            base.exec(u"UPDATE MA_CUENTAS SET CODIGO = 'ABCDEFGHI'"_s);
        }
    }
    ui::setOperador(antes);
}

TEST_F(Ventana, LaVistaPreviaMuestraCadaCambioYLasColisiones) {
    // "12345" collides with "125" and "ABCDEFG" becomes "ABEFG", giving two changes out of four
    // accounts; "1234" stays as it is.
    cuentas(u"('125', 'a'), ('12345', 'b'), ('ABCDEFG', 'c'), ('1234', 'd')"_s);
    // LINEAS points to one code that changes ("ABCDEFG") and to one that stays ("1234"), so one
    // row is reported.
    base.exec(u"CREATE TABLE LINEAS (CUENTA VARCHAR(20)); INSERT INTO LINEAS VALUES ('ABCDEFG'), ('1234');"_s);
    abrir();
    ScriptedScope ops;
    ops.queueModal([&](ui::Modal& m) {
        // The scripted operator gets the preview as a `Modal`; `vistaDe` gives its Qt window,
        // which then has to be loaded and shown here.
        auto* v = dynamic_cast<VentanaVistaPrevia*>(&ventanas::vistaDe(m));
        ASSERT_TRUE(v);
        v->cargar();
        v->show();
        EXPECT_EQ(v->windowTitle(), u"Vista previa de la modificación"_s);
        EXPECT_EQ(v->findChild<QLabel*>(u"lbResumen"_s)->text(), u"Cuentas leídas: 4. Se modificarían: 2."_s);
        auto* colisiones = v->findChild<QPlainTextEdit*>(u"txtColisiones"_s);
        EXPECT_TRUE(colisiones->isVisible());
        EXPECT_TRUE(colisiones->toPlainText().contains(u"125 ← 125, 12345"_s));
        auto* referencias = v->findChild<QPlainTextEdit*>(u"txtReferencias"_s);
        EXPECT_TRUE(referencias->isVisible());
        EXPECT_TRUE(referencias->toPlainText().endsWith(
            u"\nLINEAS.CUENTA: 1 fila con códigos que cambian; conservarán los códigos anteriores."_s))
            << referencias->toPlainText().toStdString();
        auto* tabla = v->findChild<QTableView*>(u"grdCambios"_s);
        ASSERT_EQ(tabla->model()->rowCount(), 2);
        EXPECT_EQ(tabla->model()->index(1, 0).data().toString(), u"ABCDEFG"_s);
        EXPECT_EQ(tabla->model()->index(1, 1).data().toString(), u"ABEFG"_s);
        // The list of changes can only be read, not edited.
        EXPECT_EQ(tabla->editTriggers(), QAbstractItemView::NoEditTriggers);
        capturar(v, u"vista-previa"_s);
        QTest::mouseClick(v->findChild<QPushButton*>(u"bcCerrar"_s), Qt::LeftButton);
        EXPECT_TRUE(v->isHidden());
    });
    clic(ventana->CmdVistaPrevia);
    // The preview writes nothing: all four codes are unchanged.
    EXPECT_EQ(codigos(), u"125,12345,ABCDEFG,1234"_s);
    EXPECT_FALSE(ventana->terminado());
}

// The places checked in the preview (by keyboard) are updated by the next "Ejecutar", which says so
// in its question; unchecked ones keep their codes.
TEST_F(Ventana, LasReferenciasMarcadasEnLaVistaPreviaSeActualizanAlEjecutar) {
    cuentas(u"('1100101', 'a'), ('1234', 'b')"_s);
    base.exec(
        u"CREATE TABLE LINEAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20), CTA_CONTRAPARTIDA VARCHAR(20));"
        "INSERT INTO LINEAS (CUENTA, CTA_CONTRAPARTIDA) VALUES (' 1100101', '1100101'), ('1234', '1234');"
        "INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', '1100101', '');"_s);
    abrir();
    ScriptedScope ops;
    ops.queueModal([&](ui::Modal& m) {
        auto* v = dynamic_cast<VentanaVistaPrevia*>(&ventanas::vistaDe(m));
        ASSERT_TRUE(v);
        v->cargar();
        v->show();
        v->activateWindow();
        auto* lineas = v->findChild<QCheckBox*>(u"chkReferencia1"_s);
        auto* config = v->findChild<QCheckBox*>(u"chkReferencia3"_s);
        ASSERT_TRUE(lineas && config);
        EXPECT_EQ(lineas->text(), u"Actualizar LINEAS.CUENTA (1 fila)"_s);
        EXPECT_EQ(config->text(), u"Actualizar la configuración «CuentaCtroDist»"_s);
        // Places of reference start unchecked, so nothing beyond MA_CUENTAS changes unless the
        // operator asks for it.
        EXPECT_FALSE(lineas->isChecked());
        for (QCheckBox* c : {lineas, config}) {
            c->setFocus();
            // Space toggles a focused check box, as an operator without a mouse would do it.
            QTest::keyClick(c, Qt::Key_Space);
            EXPECT_TRUE(c->isChecked());
        }
        // The reference text changes with the check box, from keeping the old codes to updating
        // them with MA_CUENTAS.
        EXPECT_TRUE(
            v->findChild<QPlainTextEdit*>(u"txtReferencias"_s)
                ->toPlainText()
                .contains(u"LINEAS.CUENTA: 1 fila con códigos que cambian; se actualizarán junto con MA_CUENTAS."_s));
        capturar(v, u"vista-previa-referencias"_s);
        QTest::mouseClick(v->findChild<QPushButton*>(u"bcCerrar"_s), Qt::LeftButton);
    });
    // The choices made in the preview are still in effect when "Ejecutar" runs next.
    clic(ventana->CmdVistaPrevia);
    ejecutar(ops);
    ASSERT_GE(ops.prompts.size(), 2u);
    EXPECT_TRUE(ops.prompts[1].text.contains(
        u"También se actualizarán, en la misma transacción, los códigos de: LINEAS.CUENTA, "
        u"TA_CONFIGURACION:CuentaCtroDist."_s))
        << ops.prompts[1].text.toStdString();
    // "1100101" became "11101"; "1234" is five characters short of a change and stays.
    EXPECT_EQ(codigos(), u"11101,1234"_s);
    // CUENTA of the first row was updated; the unchecked CTA_CONTRAPARTIDA keeps "1100101", and
    // the "1234" row is left alone.
    EXPECT_EQ(base.scalar(u"SELECT group_concat(CUENTA || '/' || CTA_CONTRAPARTIDA, ',') FROM LINEAS"_s),
              u"11101/1100101,1234/1234"_s);
    EXPECT_EQ(base.scalar(u"SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'CuentaCtroDist'"_s), u"11101"_s);
    // The extra updates in the same transaction leave the SQLite file consistent.
    EXPECT_EQ(base.scalar(u"PRAGMA integrity_check"_s), u"ok"_s);
}

TEST_F(Ventana, LaVistaPreviaDeUnMillonDeCuentasNoCreaUnaFilaPorCuenta) {
    // The result is built in memory without a database, with a million accounts all marked as
    // changed.
    PlanMigracion plan;
    plan.clave = {u"ID"_s};
    for (int i = 0; i < 1000000; ++i) {
        plan.claves.emplace_back(i);
        // Each old code is "1100" followed by the index, so row 999999 holds "1100999999", whose
        // new code is expected to be "11999999".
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
    // Scrolling to the end makes the table fetch and draw its last rows.
    tabla->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(tabla->model()->rowCount(), 1000000);
    EXPECT_EQ(tabla->model()->index(999999, 1).data().toString(), u"11999999"_s);
    // A few dozen widgets for a million rows means the table reads its rows from a model and
    // creates no widget per account.
    EXPECT_LT(v->findChildren<QWidget*>().size(), 40);
    // The plan has no places of reference, so that group stays hidden.
    EXPECT_TRUE(v->findChild<QWidget*>(u"grpReferencias"_s)->isHidden());
    capturar(v, u"vista-previa-millon"_s);
}

TEST_F(Ventana, DeshacerPideConfirmacionNombrandoElDiario) {
    cuentas(u"('1100101', 'a'), ('12', 'b')"_s);
    abrir();
    ScriptedScope ops;
    ejecutar(ops);
    EXPECT_EQ(codigos(), u"11101,12"_s);
    // The single journal written by the run above; `value(0)` gives an empty name if there is
    // none.
    const QString diario = QDir(carpeta.filePath(u"migraciones"_s)).entryList({u"*.diario"_s}).value(0);

    ops.queueAnswer(ui::vbNo);
    // Index 2 is the undo question, after the run's two prompts.
    clic(ventana->CmdDeshacer);
    ASSERT_EQ(ops.prompts.size(), 3u);
    EXPECT_TRUE(ops.prompts[2].text.contains(diario)) << ops.prompts[2].text.toStdString();
    EXPECT_EQ(ops.prompts[2].buttons, ui::vbYesNo);
    EXPECT_EQ(codigos(), u"11101,12"_s);

    ops.queueAnswer(ui::vbYes);
    ops.queueAnswer(ui::vbOK);
    // "Sí" restores the codes and "Aceptar" closes the message that reports it.
    clic(ventana->CmdDeshacer);
    ASSERT_EQ(ops.prompts.size(), 5u);
    EXPECT_TRUE(ops.prompts[4].text.startsWith(u"Se restauraron los códigos anteriores de 1 cuentas."_s));
    // "11101" is back to "1100101"; "12" was never changed.
    EXPECT_EQ(codigos(), u"1100101,12"_s);

    // Nothing left to undo.
    ops.queueAnswer(ui::vbOK);
    clic(ventana->CmdDeshacer);
    ASSERT_EQ(ops.prompts.size(), 6u);
    // The journal already undone is not offered again, so only the message box for nothing to undo
    // appears.
    EXPECT_TRUE(ops.prompts[5].text.startsWith(u"La base de datos no registra ninguna modificación"_s));
}

}  // namespace
