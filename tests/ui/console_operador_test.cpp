/*
 * Checks that ConsoleOperador writes every prompt to a stream instead of waiting for a person. A
 * message box gets a fixed answer for its button set, an input box gets no value, and a modal form
 * has only its title printed, without its window being built. A block identical to one already
 * written, in title, text and buttons, is left out and counted by repeated().
 */
#include "fake_modal.h"
#include "ui/console_operador.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Qt::StringLiterals;

namespace {
// Gives back everything written to the stream so far, as a QString.
QString text(const std::ostringstream& out) { return QString::fromStdString(out.str()); }
}  // namespace

TEST(ConsoleOperador, AnswersEveryButtonSetWithoutWaiting) {
    struct Case {
        int style;
        int answer;
        const char16_t* label;
    };
    // The expected answer is the button that dismisses the box: OK when it is the only one,
    // otherwise Cancel, Abort or No, with its label printed.
    const Case cases[] = {
        {ui::vbOKOnly | ui::vbInformation, ui::vbOK, u"Aceptar"},
        {ui::vbOKCancel, ui::vbCancel, u"Cancelar"},
        {ui::vbAbortRetryIgnore | ui::vbCritical, ui::vbAbort, u"Anular"},
        {ui::vbYesNoCancel, ui::vbCancel, u"Cancelar"},
        {ui::vbYesNo | ui::vbQuestion, ui::vbNo, u"No"},
        {ui::vbRetryCancel, ui::vbCancel, u"Cancelar"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        ui::ConsoleOperador op(out);
        EXPECT_EQ(op.MsgBox(u"Mensaje"_s, c.style, u"Aviso"_s), c.answer) << "style " << c.style;
        EXPECT_TRUE(text(out).contains(QString::fromUtf16(c.label))) << text(out).toStdString();
    }
}

TEST(ConsoleOperador, PrintsTitleAndMessageAsOneBlockWithLineBreaks) {
    std::ostringstream out;
    ui::ConsoleOperador op(out);
    // Both "\r" and "\r\n" become "\n", and the title is printed first as "-- title --".
    op.MsgBox(u"Error 5\rLlamada no válida\r\nfin"_s, ui::vbAbortRetryIgnore, u"AbrirRecordset"_s);
    const QString printed = text(out);
    EXPECT_TRUE(printed.startsWith(u"-- AbrirRecordset --\nError 5\nLlamada no válida\nfin\n"_s))
        << printed.toStdString();
    EXPECT_FALSE(printed.contains(u'\r'));
    EXPECT_TRUE(printed.endsWith(u'\n'));
}

TEST(ConsoleOperador, InputBoxPrintsThePromptAndGivesNothing) {
    std::ostringstream out;
    ui::ConsoleOperador op(out);
    EXPECT_EQ(op.InputBox(u"Cantidad:"_s, u"Faltantes"_s, u"1"_s), std::nullopt);
    EXPECT_TRUE(text(out).contains(u"Cantidad:"_s));
    EXPECT_TRUE(text(out).contains(u"Faltantes"_s));
}

TEST(ConsoleOperador, ModalWindowIsNeverBuilt) {
    std::ostringstream out;
    ui::ConsoleOperador op(out);
    FakeModal window(u"Acceso al sistema"_s);
    op.ShowModal(window);
    EXPECT_FALSE(window.built());
    EXPECT_TRUE(text(out).contains(u"Acceso al sistema"_s));
}

// 60 calls make only two distinct blocks, so 58 are counted as repeats. The last call has a new
// title, so it is a new block, and "Error 3704" appears twice.
TEST(ConsoleOperador, AnIdenticalBlockIsWrittenOnceAndCounted) {
    std::ostringstream out;
    ui::ConsoleOperador op(out);
    for (int i = 0; i < 30; ++i) {
        op.MsgBox(u"no such table: TA_CONFIGURACION"_s, ui::vbAbortRetryIgnore, u"AbrirRecordset"_s);
        op.MsgBox(u"Error 3704"_s, ui::vbAbortRetryIgnore, u"Cfg"_s);
    }
    op.MsgBox(u"Error 3704"_s, ui::vbAbortRetryIgnore, u"Otro lugar"_s);
    EXPECT_EQ(text(out).count(u"TA_CONFIGURACION"_s), 1);
    EXPECT_EQ(text(out).count(u"Error 3704"_s), 2);
    EXPECT_EQ(op.repeated(), 58);
}
