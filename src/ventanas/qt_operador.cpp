/*
 * Provides the operator's message box, input box and modal display with Qt widgets. Each one hands
 * the call to a console operator whenever the running application is not a QApplication. MsgBox
 * maps the style's icon, buttons, dismiss answer and default button onto a QMessageBox and returns
 * the answer of the button that was clicked.
 */
#include "ventanas/qt_operador.h"

#include "ui/console_operador.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// False both with a plain QCoreApplication and with no application at all, since the cast of a
// null instance is null.
bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

ConsoleOperador& fallback() {
    // One console operator is shared by every call.
    static ConsoleOperador console;
    return console;
}

QString titleOrAppName(const QString& title) { return title.isEmpty() ? QCoreApplication::applicationName() : title; }

// The library writes line breaks as CR (or CR LF); a Qt label wants LF.
QString withLineFeeds(QString text) {
    // CR LF is replaced first. Otherwise "a\r\nb" would become "a\n\nb", with an extra blank line.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

QMessageBox::Icon iconFor(int style) {
    switch (iconOf(style)) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    // A style with no known icon shows none.
    default: return QMessageBox::NoIcon;
    }
}

// What the icon says, for a screen reader.
QString iconName(int style) {
    switch (iconOf(style)) {
    case vbCritical: return u"Error"_s;
    case vbQuestion: return u"Pregunta"_s;
    case vbExclamation: return u"Advertencia"_s;
    case vbInformation: return u"Información"_s;
    default: return {};
    }
}

QMessageBox::ButtonRole roleFor(int answer) {
    switch (answer) {
    case vbOK:
    case vbRetry: return QMessageBox::AcceptRole;
    case vbCancel:
    case vbAbort: return QMessageBox::RejectRole;
    case vbYes: return QMessageBox::YesRole;
    case vbNo: return QMessageBox::NoRole;
    default: return QMessageBox::ActionRole;  // vbIgnore
    }
}

}  // namespace

int QtOperador::MsgBox(const QString& prompt, int style, const QString& title) {
    if (!haveWidgets()) return fallback().MsgBox(prompt, style, title);

    // The box is parented to the active window, which may be none.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(titleOrAppName(title));
    box.setTextFormat(Qt::PlainText);  // messages may hold "<" and "&" from data
    box.setText(withLineFeeds(prompt));
    box.setIcon(iconFor(style));
    // The icon is named by its kind; a box without one keeps no empty picture for a screen reader.
    if (auto* icon = box.findChild<QLabel*>(u"qt_msgboxex_icon_label"_s)) {
        const QString name = iconName(style);
        icon->setAccessibleName(name);
        if (name.isEmpty()) icon->hide();
    }

    const std::vector<Button> buttons = buttonsFor(style);
    std::vector<std::pair<QAbstractButton*, int>> answers;
    const int escape = dismissAnswer(style);
    for (const Button& b : buttons) {
        QPushButton* pb = box.addButton(b.text, roleFor(b.answer));
        answers.emplace_back(pb, b.answer);
        // Escape and the close box pick the button whose answer is the style's dismiss answer.
        if (b.answer == escape) box.setEscapeButton(pb);
    }
    const auto def = static_cast<size_t>(defaultButtonOf(style));
    // A default index past the last button falls back to the first. For example, a default of 2
    // with only two buttons selects button 0.
    box.setDefaultButton(static_cast<QPushButton*>(answers[def < answers.size() ? def : 0].first));

    box.exec();
    for (const auto& [button, answer] : answers)
        if (box.clickedButton() == button) return answer;
    // When no added button matches the one clicked, the dismiss answer is returned.
    return escape;
}

std::optional<QString> QtOperador::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    if (!haveWidgets()) return fallback().InputBox(prompt, title, defaultText);

    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(titleOrAppName(title));
    dialog.setLabelText(withLineFeeds(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(u"Aceptar"_s);
    dialog.setCancelButtonText(u"Cancelar"_s);
    // A cancel returns no value, which is distinct from an accepted empty text.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void QtOperador::ShowModal(Modal& window) {
    if (!haveWidgets()) return fallback().ShowModal(window);
    // The registered window of this form runs it modally.
    ventanas::vistaDe(window).mostrarModal();
}

}  // namespace ui
