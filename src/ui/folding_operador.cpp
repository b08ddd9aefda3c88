/*
 * Stands in front of the Operador in use for its lifetime and remembers message box answers, keyed
 * by style, title and prompt. Input and modal prompts pass straight through.
 */
#include "ui/folding_operador.h"

using namespace Qt::StringLiterals;

namespace ui {

// Reads the Operador in use before installing itself, and the destructor puts it back; nested
// instances must end in reverse order, or a later restore reinstalls one already destroyed.
FoldingOperador::FoldingOperador() : next_(&operador()) { setOperador(this); }

FoldingOperador::~FoldingOperador() { setOperador(next_); }

int FoldingOperador::MsgBox(const QString& prompt, int style, const QString& title) {
    const QString key = QString::number(style) + u'\x1f' + title + u'\x1f' + prompt;
    if (const auto known = answers_.constFind(key); known != answers_.constEnd()) {
        ++repeated_;
        return *known;
    }
    const int answer = next_->MsgBox(prompt, style, title);
    if (answer != vbRetry) answers_.insert(key, answer);
    return answer;
}

std::optional<QString> FoldingOperador::InputBox(const QString& prompt, const QString& title,
                                                 const QString& defaultText) {
    return next_->InputBox(prompt, title, defaultText);
}

void FoldingOperador::ShowModal(Modal& window) { next_->ShowModal(window); }

QString omittedNotice(int repeated) {
    if (repeated == 1) return u"Se omitió 1 aviso repetido."_s;
    return u"Se omitieron "_s + QString::number(repeated) + u" avisos repetidos."_s;
}

}  // namespace ui
