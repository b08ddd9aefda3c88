/*
 * Answers prompts from a queue of tagged items, in order. Each prompt is appended to prompts
 * before take looks at the front item. That item is popped only when its alternative matches the
 * prompt's kind; an empty queue or a mismatch goes to onFailure. The fallback answers after a
 * failure are reached only when a test sets an onFailure that returns instead of throwing.
 */
#include "ui/scripted_operador.h"

#include <QStringList>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

QString describe(const ScriptedOperador::Prompt& p) {
    // A window is named by its title, since its recorded text is always empty.
    return kindName(p.kind) + u" \""_s + (p.kind == ScriptedOperador::Kind::Modal ? p.title : p.text) + u'"';
}

// Lets std::visit take one lambda per alternative of Item.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

QString kindName(ScriptedOperador::Kind kind) {
    switch (kind) {
    case ScriptedOperador::Kind::MsgBox: return u"MsgBox"_s;
    case ScriptedOperador::Kind::InputBox: return u"InputBox"_s;
    case ScriptedOperador::Kind::Modal: return u"ShowModal"_s;
    }
    return {};
}

ScriptedOperador::ScriptedOperador()
    : onFailure([](const QString& message) { throw std::logic_error(message.toStdString()); }) {}

void ScriptedOperador::queueAnswer(int answer) { queue_.emplace_back(answer); }
void ScriptedOperador::queueInput(std::optional<QString> text) { queue_.emplace_back(std::move(text)); }
void ScriptedOperador::queueModal(ModalScript script) { queue_.emplace_back(std::move(script)); }

QString ScriptedOperador::describePending() const {
    QStringList items;
    for (const Item& item : queue_)
        items << std::visit(Overloaded{
                                [](int a) { return u"respuesta "_s + QString::number(a); },
                                [](const std::optional<QString>& t) {
                                    return t ? u"entrada \""_s + *t + u'"' : u"entrada cancelada"_s;
                                },
                                [](const ModalScript&) { return u"ventana"_s; },
                            },
                            item);
    return items.join(u", "_s);
}

template <class K>
std::optional<K> ScriptedOperador::take(const Prompt& p) {
    if (queue_.empty()) {
        onFailure(u"Aviso inesperado: "_s + describe(p) + u" (no quedaban respuestas)"_s);
        return std::nullopt;
    }
    if (!std::holds_alternative<K>(queue_.front())) {
        // section(", ", 0, 0) keeps only the first entry, which describes the front item.
        onFailure(u"Aviso inesperado: "_s + describe(p) + u" (la siguiente respuesta es "_s +
                  describePending().section(u", "_s, 0, 0) + u')');
        return std::nullopt;
    }
    Item item = std::move(queue_.front());
    queue_.pop_front();
    // in_place builds the optional<K> from K itself; for K = optional<QString>, a queued cancel
    // gives an engaged outer optional holding an empty inner one, which keeps it distinct from a
    // failed take.
    return std::optional<K>(std::in_place, std::get<K>(std::move(item)));
}

int ScriptedOperador::MsgBox(const QString& prompt, int style, const QString& title) {
    prompts.push_back({Kind::MsgBox, prompt, title, buttonsOf(style), iconOf(style), {}});
    const std::optional<int> answer = take<int>(prompts.back());
    // No usable item: the box gets its dismiss answer, so a vbYesNo box, for one, returns vbNo.
    if (!answer) return dismissAnswer(style);
    // A queued answer must match one of the style's buttons: vbYes (6) on a vbOKCancel box fails
    // and yields vbCancel.
    for (const Button& b : buttonsFor(style))
        if (b.answer == *answer) return *answer;
    onFailure(u"Respuesta "_s + QString::number(*answer) + u" imposible para "_s + describe(prompts.back()) +
              u" (botones "_s + QString::number(buttonsOf(style)) + u')');
    return dismissAnswer(style);
}

std::optional<QString> ScriptedOperador::InputBox(const QString& prompt, const QString& title,
                                                  const QString& defaultText) {
    prompts.push_back({Kind::InputBox, prompt, title, 0, 0, defaultText});
    const auto input = take<std::optional<QString>>(prompts.back());
    return input ? *input : std::nullopt;
}

void ScriptedOperador::ShowModal(Modal& window) {
    prompts.push_back({Kind::Modal, {}, window.title(), 0, 0, {}});
    // An empty ModalScript is accepted: it consumes the item without touching the window.
    if (const auto script = take<ModalScript>(prompts.back()); script && *script) (*script)(window);
}

}  // namespace ui
