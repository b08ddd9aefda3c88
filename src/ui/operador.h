#pragma once
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

// Buttons and icons of a message box, combined as the classic flags.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};
// The answer codes 1..7 of a message box.
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

inline int buttonsOf(int style) { return style & 0x0F; }
inline int iconOf(int style) { return style & 0xF0; }
// 0-based index of the default button (vbDefaultButton1 .. 3).
inline int defaultButtonOf(int style) { return (style >> 8) & 0x03; }

// One button of a message box: its answer code and its Spanish text.
struct Button {
    int answer;
    QString text;
};
// The buttons of a style, in their classic order ("Aceptar", "Cancelar", "Sí", "No",
// "Anular", "Reintentar", "Omitir"). An unknown button set gives the OK button alone.
std::vector<Button> buttonsFor(int style);
// The answer of a box closed without a choice (Esc, batch run, no operator): Cancel when it
// has a Cancel button, else Abort (Abort/Retry/Ignore), No (Yes/No) or OK (OK only).
int dismissAnswer(int style);

// A window its owner shows modally. The form object holds the members its owner sets before
// showing it and reads afterwards; its real window (its Vista) is built by the widget layer only
// when an Operador shows the form, so a run without a display never creates a widget.
class Modal {
public:
    // The widget layer's window for a form; opaque below that layer.
    class Vista {
    public:
        virtual ~Vista() = default;
        // Loads the form's members into the window and runs it until it hides itself.
        virtual void mostrarModal() = 0;
    };

    virtual ~Modal() = default;
    virtual QString title() const = 0;

    // Built on the first show and released with the form (its "unload").
    std::unique_ptr<Vista> vista;
};

// How the library talks to the person at the screen.
class Operador {
public:
    virtual ~Operador() = default;
    // A message box; returns the answer code (vbOK .. vbNo).
    virtual int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {}) = 0;
    // An input box; nothing when cancelled.
    virtual std::optional<QString> InputBox(const QString& prompt, const QString& title = {},
                                            const QString& defaultText = {}) = 0;
    // Shows the window modally and returns when it has hidden itself.
    virtual void ShowModal(Modal& window) = 0;
};

// The Operador in use: the console one unless a program (the widget layer's Qt Operador) or a
// test installs another.
Operador& operador();
// Installs op (not owned) and returns the previous one; nullptr restores the default.
Operador* setOperador(Operador* op);

}  // namespace ui
