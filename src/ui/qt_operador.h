/*
 * Declares the windowed Operador; its overrides repeat the base's defaults because C++ takes
 * default arguments from the call's static type.
 */
#pragma once
#include "ui/operador.h"

namespace ui {

// Real windows, with Spanish button texts.
class QtOperador : public Operador {
public:
    int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {}) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = {},
                                    const QString& defaultText = {}) override;
    void ShowModal(Modal& window) override;
};

}  // namespace ui
