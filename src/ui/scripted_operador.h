#pragma once
#include "ui/operador.h"

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace ui {

// For tests: records every prompt and answers with what the test queued, in order.
// A prompt with nothing queued for it, a queued item of another kind, or an answer the
// box has no button for calls onFailure (by default it throws std::logic_error); the
// prompt then gets dismissAnswer(style), nothing, or no window. A mismatched item stays
// queued, so an extra prompt does not shift every later answer.
class ScriptedOperador : public Operador {
public:
    enum class Kind { MsgBox, InputBox, Modal };
    struct Prompt {
        Kind kind;
        QString text;         // the message or input prompt (empty for a window)
        QString title;        // as passed; for a window, its title()
        int buttons = 0;      // buttonsOf(style), message boxes only
        int icon = 0;         // iconOf(style), message boxes only
        QString defaultText;  // input boxes only
    };
    using ModalScript = std::function<void(Modal&)>;

    ScriptedOperador();

    void queueAnswer(int answer);
    void queueInput(std::optional<QString> text);
    void queueModal(ModalScript script);
    // Items queued and not used yet, and a readable list of them.
    size_t pending() const { return queue_.size(); }
    QString describePending() const;

    int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {}) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = {},
                                    const QString& defaultText = {}) override;
    void ShowModal(Modal& window) override;

    std::vector<Prompt> prompts;
    std::function<void(const QString&)> onFailure;

private:
    using Item = std::variant<int, std::optional<QString>, ModalScript>;
    // The front item when it is of kind K; otherwise reports the prompt and gives nothing.
    template <class K>
    std::optional<K> take(const Prompt& p);
    std::deque<Item> queue_;
};

QString kindName(ScriptedOperador::Kind kind);

}  // namespace ui
