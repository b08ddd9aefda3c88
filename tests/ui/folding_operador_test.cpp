#include "support/scripted.h"
#include "ui/folding_operador.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A box identical to one answered gets that answer without being shown, and is counted; Retry
// is never reused (the step would be retried for ever); a box that differs in its text, buttons
// or title is shown. When the scope ends, the Operador before it is back.
TEST(FoldingOperador, AsksEachDistinctBoxOnce) {
    ScriptedScope shown;
    ui::Operador* before = &ui::operador();
    {
        ui::FoldingOperador folding;
        EXPECT_EQ(&ui::operador(), &folding);
        struct Case {
            QString text;
            int style;
            QString title;
            int queued;  // 0: not shown, answered as before
            int answer;
        };
        const Case cases[] = {
            {u"no such table: x"_s, ui::vbAbortRetryIgnore, u"AbrirRecordset"_s, ui::vbIgnore, ui::vbIgnore},
            {u"no such table: x"_s, ui::vbAbortRetryIgnore, u"AbrirRecordset"_s, 0, ui::vbIgnore},
            {u"no such table: x"_s, ui::vbAbortRetryIgnore, u"Cfg"_s, ui::vbRetry, ui::vbRetry},
            {u"no such table: x"_s, ui::vbAbortRetryIgnore, u"Cfg"_s, ui::vbAbort, ui::vbAbort},
            {u"no such table: x"_s, ui::vbAbortRetryIgnore, u"Cfg"_s, 0, ui::vbAbort},
            {u"no such table: x"_s, ui::vbOKOnly, u"Cfg"_s, ui::vbOK, ui::vbOK},
            {u"no such table: y"_s, ui::vbAbortRetryIgnore, u"AbrirRecordset"_s, ui::vbAbort, ui::vbAbort},
            {u"no such table: x"_s, ui::vbAbortRetryIgnore, u"AbrirRecordset"_s, 0, ui::vbIgnore},
        };
        for (const Case& c : cases) {
            if (c.queued) shown.queueAnswer(c.queued);
            EXPECT_EQ(ui::operador().MsgBox(c.text, c.style, c.title), c.answer) << c.title.toStdString();
        }
        EXPECT_EQ(shown.prompts.size(), 5u);
        EXPECT_EQ(folding.repeated(), 3);
    }
    EXPECT_EQ(&ui::operador(), before);
}

TEST(FoldingOperador, TheNoticeOfWhatWasLeftOut) {
    EXPECT_EQ(ui::omittedNotice(1), u"Se omitió 1 aviso repetido."_s);
    EXPECT_EQ(ui::omittedNotice(71), u"Se omitieron 71 avisos repetidos."_s);
}
