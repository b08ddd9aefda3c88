#pragma once
#include "ui/operador.h"

#include <iosfwd>

namespace ui {

// For batch runs without a display: every prompt is written to a stream (standard error
// unless another is given) as one readable block, and answered at once without waiting:
// a message box gives dismissAnswer(style) (Cancel, else Abort, No or OK), an input box
// gives nothing, and a modal window is not shown (its widget is never created). Needs no
// QApplication.
class ConsoleOperador : public Operador {
public:
    ConsoleOperador();
    explicit ConsoleOperador(std::ostream& out);

    int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {}) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = {},
                                    const QString& defaultText = {}) override;
    void ShowModal(Modal& window) override;

private:
    void write(const QString& block);
    std::ostream* out_;
};

}  // namespace ui
