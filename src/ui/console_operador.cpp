/*
 * Writes each prompt as a text block headed by its title and answers it without waiting. MsgBox,
 * InputBox and ShowModal each build one block and hand it to write. write keeps every block
 * already written in a set and only counts a repeat. That set grows with each new block for as
 * long as the operador lives.
 */
#include "ui/console_operador.h"

#include <QCoreApplication>

#include <iostream>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

QString heading(const QString& title) {
    // An empty title falls back to the application name; when that is empty too, the heading is a
    // bare "--".
    const QString t = title.isEmpty() ? QCoreApplication::applicationName() : title;
    return t.isEmpty() ? u"--"_s : u"-- "_s + t + u" --"_s;
}

// CR and CR LF inside the library's texts become line breaks; the block ends with one.
QString body(QString text) {
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    if (!text.endsWith(u'\n')) text += u'\n';
    return text;
}

QString labelOf(int answer, int style) {
    for (const Button& b : buttonsFor(style))
        if (b.answer == answer) return b.text;
    return QString::number(answer);
}

}  // namespace

ConsoleOperador::ConsoleOperador() : out_(&std::cerr) {}
ConsoleOperador::ConsoleOperador(std::ostream& out) : out_(&out) {}

void ConsoleOperador::write(const QString& block) {
    // Blocks are compared whole, heading and answer line included, so the same prompt under
    // another title is written again.
    if (written_.contains(block)) {
        ++repeated_;
        return;
    }
    written_.insert(block);
    // One write, so the block is not interleaved with other output.
    *out_ << block.toUtf8().toStdString() << std::flush;
}

int ConsoleOperador::MsgBox(const QString& prompt, int style, const QString& title) {
    const int answer = dismissAnswer(style);
    write(heading(title) + u'\n' + body(prompt) + u"[respuesta automática: "_s + labelOf(answer, style) + u"]\n"_s);
    return answer;
}

std::optional<QString> ConsoleOperador::InputBox(const QString& prompt, const QString& title, const QString&) {
    write(heading(title) + u'\n' + body(prompt) + u"[sin respuesta: ejecución sin pantalla]\n"_s);
    return std::nullopt;
}

void ConsoleOperador::ShowModal(Modal& window) {
    write(heading(window.title()) + u"\nLa ventana \""_s + window.title() +
          u"\" no se puede mostrar en una ejecución sin pantalla.\n"_s);
}

}  // namespace ui
