#pragma once
#include "ui/operador.h"

namespace ui {

// Real windows, with Spanish button texts. A message box shows the buttons and icon of
// the classic style flags and returns the classic answer; Esc gives dismissAnswer(style).
// An empty title shows the application name; a form is shown in the window registered for
// its type (ventanas/vistas.h). Without a QApplication (a program that never created one)
// prompts go to standard error as ConsoleOperador does.
class QtOperador : public Operador {
public:
    int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {}) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = {},
                                    const QString& defaultText = {}) override;
    void ShowModal(Modal& window) override;
};

}  // namespace ui
