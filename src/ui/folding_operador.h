#pragma once
#include "ui/operador.h"

#include <QHash>

namespace ui {

// Passes every prompt on to the Operador that was in use, except a message box identical (text,
// buttons, icon, title) to one already answered: that one gets the same answer again and is only
// counted, so a failure that every step of a procedure meets again is asked once. An answer of
// Retry is not reused (the step would be retried for ever): that box is shown again. Installed
// for its scope; the Operador in use before is restored when it ends.
class FoldingOperador : public Operador {
public:
    FoldingOperador();
    ~FoldingOperador() override;
    FoldingOperador(const FoldingOperador&) = delete;
    FoldingOperador& operator=(const FoldingOperador&) = delete;

    int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {}) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = {},
                                    const QString& defaultText = {}) override;
    void ShowModal(Modal& window) override;

    // How many boxes were answered without being shown.
    int repeated() const { return repeated_; }

private:
    Operador* next_;
    QHash<QString, int> answers_;
    int repeated_ = 0;
};

// "Se omitieron N avisos repetidos." (one: "Se omitió 1 aviso repetido.").
QString omittedNotice(int repeated);

}  // namespace ui
