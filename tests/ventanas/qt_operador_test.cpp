/*
 * These tests drive ui::QtOperador's modal calls and check both what the user is shown and the
 * value each call returns. MsgBox, InputBox and ShowModal block inside their own event loops. So
 * each test first queues a whenShown callback and then makes the blocking call. The callback finds
 * the active modal widget, inspects it, and closes it by click, key, reject or hide, which lets
 * the call return. buttonTexts and buttonNamed look up buttons by their text, so the assertions do
 * not depend on the order in which Qt lays them out.
 */
#include "ui/fake_modal.h"
#include "ventanas/qt_operador.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs act on the modal window once the Operador has shown it (inside its exec loop).
template <class W>
void whenShown(std::function<void(W*)> act, int triesLeft = 200) {
    // The first check is queued with no delay, and each retry waits 10 ms. That gives 200 retries,
    // about 2 s, before the test fails.
    QTimer::singleShot(triesLeft == 200 ? 0 : 10, [act, triesLeft] {
        // Returning act's result stops the polling. The widget must be both of type W and visible.
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()); w && w->isVisible()) return act(w);
        if (triesLeft > 0)
            whenShown<W>(act, triesLeft - 1);
        else
            ADD_FAILURE() << "no modal window appeared";
    });
}

// Hidden buttons are skipped and the texts are sorted, so a case lists its labels alphabetically
// rather than in screen order.
QStringList buttonTexts(const QWidget* w) {
    QStringList texts;
    for (const QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisible()) texts << b->text();
    texts.sort();
    return texts;
}

// Returns the first button whose text matches exactly, or null, which the callers' ASSERT_NE
// catches.
QPushButton* buttonNamed(const QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

TEST(QtOperador, MessageBoxShowsSpanishButtonsAndIconAndReturnsTheClickedAnswer) {
    struct Case {
        int style;
        QStringList texts;
        QMessageBox::Icon icon;
        QString click;
        int answer;
    };
    // Each style combines a button set with an optional icon bit. vbExclamation shows
    // QMessageBox::Warning, and a style with no icon bit shows NoIcon.
    const Case cases[] = {
        {ui::vbAbortRetryIgnore | ui::vbCritical,
         {u"Anular"_s, u"Omitir"_s, u"Reintentar"_s},
         QMessageBox::Critical,
         u"Reintentar"_s,
         ui::vbRetry},
        {ui::vbAbortRetryIgnore,
         {u"Anular"_s, u"Omitir"_s, u"Reintentar"_s},
         QMessageBox::NoIcon,
         u"Omitir"_s,
         ui::vbIgnore},
        {ui::vbYesNoCancel | ui::vbQuestion,
         {u"Cancelar"_s, u"No"_s, u"Sí"_s},
         QMessageBox::Question,
         u"No"_s,
         ui::vbNo},
        {ui::vbYesNo | ui::vbInformation, {u"No"_s, u"Sí"_s}, QMessageBox::Information, u"Sí"_s, ui::vbYes},
        {ui::vbOKCancel | ui::vbExclamation,
         {u"Aceptar"_s, u"Cancelar"_s},
         QMessageBox::Warning,
         u"Aceptar"_s,
         ui::vbOK},
        {ui::vbRetryCancel, {u"Cancelar"_s, u"Reintentar"_s}, QMessageBox::NoIcon, u"Cancelar"_s, ui::vbCancel},
        {ui::vbOKOnly, {u"Aceptar"_s}, QMessageBox::NoIcon, u"Aceptar"_s, ui::vbOK},
    };
    ui::QtOperador op;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click.toStdString());
        whenShown<QMessageBox>([&c](QMessageBox* box) {
            EXPECT_EQ(buttonTexts(box), c.texts);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->windowTitle(), u"Título"_s);
            QPushButton* b = buttonNamed(box, c.click);
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        // The callback is queued before MsgBox starts blocking, so it runs inside MsgBox's own
        // loop.
        EXPECT_EQ(op.MsgBox(u"Mensaje"_s, c.style, u"Título"_s), c.answer);
    }
}

TEST(QtOperador, EscapeAndEnterGiveTheClassicAnswers) {
    struct Case {
        int style;
        Qt::Key key;
        int answer;
    };
    // Escape gives Cancel or No where there is one, Abort for Abort/Retry/Ignore, and OK when OK
    // is the only button. Return presses the default button, which is the first one unless
    // vbDefaultButton2 or vbDefaultButton3 is set.
    const Case cases[] = {
        {ui::vbOKCancel, Qt::Key_Escape, ui::vbCancel},
        {ui::vbYesNoCancel, Qt::Key_Escape, ui::vbCancel},
        {ui::vbYesNo, Qt::Key_Escape, ui::vbNo},
        {ui::vbAbortRetryIgnore, Qt::Key_Escape, ui::vbAbort},
        {ui::vbOKOnly, Qt::Key_Escape, ui::vbOK},
        {ui::vbYesNo, Qt::Key_Return, ui::vbYes},
        {ui::vbYesNo | ui::vbDefaultButton2, Qt::Key_Return, ui::vbNo},
        {ui::vbAbortRetryIgnore | ui::vbDefaultButton3, Qt::Key_Return, ui::vbIgnore},
    };
    ui::QtOperador op;
    for (const Case& c : cases) {
        // The trace uses the numeric style because several cases press the same key.
        SCOPED_TRACE(c.style);
        whenShown<QMessageBox>([&c](QMessageBox* box) { QTest::keyClick(box, c.key); });
        EXPECT_EQ(op.MsgBox(u"x"_s, c.style), c.answer);
    }
}

TEST(QtOperador, MessageTextIsPlainWithLineBreaksAndEmptyTitleIsTheApplicationName) {
    ui::QtOperador op;
    whenShown<QMessageBox>([](QMessageBox* box) {
        // The \r passed in comes out as \n. The markup stays literal text because the format is
        // plain.
        EXPECT_EQ(box->text(), u"Error 5\n<b>no</b> & sí"_s);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
        // Rejecting an OK-only box still answers vbOK.
        box->reject();
    });
    EXPECT_EQ(op.MsgBox(u"Error 5\r<b>no</b> & sí"_s, ui::vbOKOnly), ui::vbOK);
}

TEST(QtOperador, InputBoxReturnsTypedTextOrNothingWhenCancelled) {
    ui::QtOperador op;
    whenShown<QInputDialog>([](QInputDialog* dialog) {
        EXPECT_EQ(buttonTexts(dialog), (QStringList{u"Aceptar"_s, u"Cancelar"_s}));
        EXPECT_EQ(dialog->labelText(), u"Cantidad:"_s);
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // The third argument of InputBox pre-fills the field. It is cleared first so the result is
        // exactly what was typed.
        EXPECT_EQ(edit->text(), u"1"_s);
        edit->clear();
        QTest::keyClicks(edit, u"12 uds"_s);
        QTest::mouseClick(buttonNamed(dialog, u"Aceptar"_s), Qt::LeftButton);
    });
    EXPECT_EQ(op.InputBox(u"Cantidad:"_s, u"Faltantes"_s, u"1"_s), std::optional<QString>(u"12 uds"_s));

    whenShown<QInputDialog>([](QInputDialog* dialog) {
        // Text typed before Cancel is thrown away, and the call returns nullopt.
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), u"abc"_s);
        QTest::mouseClick(buttonNamed(dialog, u"Cancelar"_s), Qt::LeftButton);
    });
    EXPECT_EQ(op.InputBox(u"Cantidad:"_s), std::nullopt);
}

// The window registered for the fake form: a bare dialog.
struct FakeVista : QDialog, ui::Modal::Vista {
    // The constructor takes the FakeModal so the registered factory can build the view from the
    // form. mostrarModal blocks in exec until the dialog closes.
    explicit FakeVista(FakeModal&) {}
    void mostrarModal() override { exec(); }
};

TEST(QtOperador, ShowModalBuildsTheRegisteredWindowOnceAndRunsItUntilItHides) {
    ventanas::registrarVista<FakeModal, FakeVista>();
    ui::QtOperador op;
    FakeModal window(u"Consulta"_s);
    QDialog* shown = nullptr;
    // ShowModal is called twice. The first callback records the dialog it saw, and the second must
    // see the same one, which shows the view was built once and reused.
    for (int vez = 0; vez < 2; ++vez) {
        whenShown<QDialog>([&](QDialog* d) {
            EXPECT_TRUE(shown == nullptr || shown == d);
            shown = d;
            // Hiding the dialog ends its exec loop, which lets ShowModal return.
            d->hide();
        });
        op.ShowModal(window);
    }
    ASSERT_TRUE(window.built());
    // The dialog that was shown must be the view stored in window.vista.
    EXPECT_EQ(shown, dynamic_cast<QDialog*>(window.vista.get()));
    EXPECT_FALSE(shown->isVisible());
}
