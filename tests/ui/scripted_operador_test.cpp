/*
 * Checks ScriptedOperador through ScriptedScope, which installs it as ui::operador() and puts the
 * previous one back when it goes out of scope. Answers are queued by kind, and each prompt takes
 * the next item of its own kind and is recorded in prompts. A prompt with nothing queued, or with
 * an answer it has no button for, fails the test without stopping it and is dismissed. Answers
 * left unused are reported when the scope ends, and without ScriptedScope an unexpected prompt
 * throws std::logic_error.
 */
#include "fake_modal.h"
#include "support/scripted.h"
#include "ui/scripted_operador.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using Kind = ui::ScriptedOperador::Kind;

TEST(ScriptedOperador, RecordsEveryPromptAndAnswersInQueueOrder) {
    ScriptedScope ops;
    ops.queueAnswer(ui::vbNo);
    ops.queueInput(u"abc"_s);
    // A queued nullopt stands for an input box that was cancelled.
    ops.queueInput(std::nullopt);
    FakeModal window(u"Consulta"_s);
    bool scriptRan = false;
    // The queued script receives the form that was shown, instead of a window being opened.
    ops.queueModal([&](ui::Modal& m) {
        scriptRan = true;
        EXPECT_EQ(&m, &window);
    });

    ui::Operador& op = ui::operador();
    EXPECT_EQ(&op, &ops);
    EXPECT_EQ(op.MsgBox(u"¿Seguro?"_s, ui::vbYesNo | ui::vbQuestion, u"Aviso"_s), ui::vbNo);
    EXPECT_EQ(op.InputBox(u"Código"_s, u"Buscar"_s, u"01"_s), std::optional<QString>(u"abc"_s));
    EXPECT_EQ(op.InputBox(u"Otra"_s), std::nullopt);
    op.ShowModal(window);
    EXPECT_TRUE(scriptRan);
    EXPECT_EQ(ops.pending(), 0u);

    // There are four prompts, the modal form included. The style is split into buttons and icon,
    // so vbYesNo | vbQuestion is recorded as buttons vbYesNo and icon vbQuestion.
    ASSERT_EQ(ops.prompts.size(), 4u);
    const auto& box = ops.prompts[0];
    EXPECT_EQ(box.kind, Kind::MsgBox);
    EXPECT_EQ(box.text, u"¿Seguro?"_s);
    EXPECT_EQ(box.title, u"Aviso"_s);
    EXPECT_EQ(box.buttons, ui::vbYesNo);
    EXPECT_EQ(box.icon, ui::vbQuestion);
    EXPECT_EQ(ops.prompts[1].kind, Kind::InputBox);
    EXPECT_EQ(ops.prompts[1].defaultText, u"01"_s);
    EXPECT_EQ(ops.prompts[3].kind, Kind::Modal);
    EXPECT_EQ(ops.prompts[3].title, u"Consulta"_s);
}

// With nothing queued, the box fails the test, naming its text, and is answered with its
// dismissing button: Cancel for YesNoCancel, Abort for AbortRetryIgnore.
TEST(ScriptedOperador, UnexpectedPromptFailsTheTestAndIsDismissed) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedScope ops;
            EXPECT_EQ(ui::operador().MsgBox(u"Sin guion"_s, ui::vbYesNoCancel), ui::vbCancel);
        },
        "Sin guion");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedScope ops;
            EXPECT_EQ(ui::operador().MsgBox(u"x"_s, ui::vbAbortRetryIgnore), ui::vbAbort);
        },
        "no quedaban respuestas");
}

// The MsgBox does not take the queued input; it is dismissed with No, and the input still waits
// for the InputBox.
TEST(ScriptedOperador, ItemOfAnotherKindStaysQueuedForItsOwnPrompt) {
    ScriptedScope ops;
    ops.queueInput(u"valor"_s);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ops.MsgBox(u"Intrusa"_s, ui::vbYesNo), ui::vbNo), "Intrusa");
    EXPECT_EQ(ops.InputBox(u"Dato"_s), std::optional<QString>(u"valor"_s));
}

// vbYes is not a button of vbOKOnly, so the box fails the test and is answered OK instead.
TEST(ScriptedOperador, AnswerWithoutSuchButtonIsAFailure) {
    ScriptedScope ops;
    ops.queueAnswer(ui::vbYes);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ops.MsgBox(u"Listo"_s, ui::vbOKOnly), ui::vbOK), "imposible");
}

// Leftover items are listed in queue order when the scope ends, an answer by its number and an
// input by its text.
TEST(ScriptedOperador, UnusedAnswerIsReportedAndPreviousOperadorRestored) {
    ui::Operador* const before = &ui::operador();
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedScope ops;
            ops.queueAnswer(ui::vbRetry);
            ops.queueInput(u"sobra"_s);
        },
        "Respuestas sin usar: respuesta 4, entrada \"sobra\"");
    EXPECT_EQ(&ui::operador(), before);
}

// A bare ScriptedOperador has no test to fail, so it throws, and the window is never built.
TEST(ScriptedOperador, WithoutATestHookAnUnexpectedPromptThrows) {
    ui::ScriptedOperador ops;
    EXPECT_THROW(ops.MsgBox(u"x"_s), std::logic_error);
    FakeModal window(u"Ventana"_s);
    EXPECT_THROW(ops.ShowModal(window), std::logic_error);
    EXPECT_FALSE(window.built());
}
