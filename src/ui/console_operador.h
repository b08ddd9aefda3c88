#pragma once
#include "ui/operador.h"

#include <QSet>

#include <iosfwd>

namespace ui {

// For batch runs without a display: every prompt is written to a stream (standard error
// unless another is given) as one readable block, and answered at once without waiting:
// a message box gives dismissAnswer(style) (Cancel, else Abort, No or OK), an input box
// gives nothing, and a modal window is not shown (its widget is never created). A block
// identical to one already written is only counted: a failure that every step of a procedure
// meets again is reported once. Needs no QApplication.
class ConsoleOperador : public Operador {
public:
    ConsoleOperador();
    explicit ConsoleOperador(std::ostream& out);

    int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {}) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = {},
                                    const QString& defaultText = {}) override;
    void ShowModal(Modal& window) override;

    // How many identical blocks were left out.
    int repeated() const { return repeated_; }

private:
    void write(const QString& block);
    std::ostream* out_;
    QSet<QString> written_;
    int repeated_ = 0;
};

}  // namespace ui
