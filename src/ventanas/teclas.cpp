/*
 * Translates toolkit key events into the classic key codes and shift masks. codigoTecla tries the
 * keypad digits and signs first, but only when the keypad modifier is set. It then tries the
 * contiguous letter, digit and function-key ranges by offset, then a linear search of kTabla, and
 * answers 0 when nothing matches. Keypad keys outside kTeclado, such as keypad Enter, fall through
 * to the ordinary checks.
 */
#include "ventanas/teclas.h"

#include "lookup/key_codes.h"

#include <QKeyEvent>
#include <array>

using namespace keys;

namespace ventanas {

namespace {

// One mapping row: a toolkit key number and the classic code it yields.
struct Tecla {
    int qt;
    int codigo;
};

// Keys whose code does not follow from the toolkit's key number. Signs are placed as on a US
// keyboard, the layout the classic codes were defined on; a shifted sign has its key's code.
constexpr std::array<Tecla, 54> kTabla{{
    {Qt::Key_Backspace, vbKeyBack},
    {Qt::Key_Tab, vbKeyTab},
    {Qt::Key_Backtab, vbKeyTab},
    {Qt::Key_Return, vbKeyReturn},
    {Qt::Key_Enter, vbKeyReturn},
    {Qt::Key_Escape, vbKeyEscape},
    {Qt::Key_Space, vbKeySpace},
    {Qt::Key_PageUp, vbKeyPageUp},
    {Qt::Key_PageDown, vbKeyPageDown},
    {Qt::Key_End, vbKeyEnd},
    {Qt::Key_Home, vbKeyHome},
    {Qt::Key_Left, vbKeyLeft},
    {Qt::Key_Up, vbKeyUp},
    {Qt::Key_Right, vbKeyRight},
    {Qt::Key_Down, vbKeyDown},
    {Qt::Key_Insert, vbKeyInsert},
    {Qt::Key_Delete, vbKeyDelete},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Menu, 93},
}};

// The keypad's keys, told apart by the keypad modifier.
constexpr std::array<Tecla, 6> kTeclado{{
    {Qt::Key_Asterisk, vbKeyMultiply},
    {Qt::Key_Plus, vbKeyAdd},
    {Qt::Key_Minus, vbKeySubtract},
    {Qt::Key_Period, vbKeyDecimal},
    {Qt::Key_Comma, vbKeyDecimal},
    {Qt::Key_Slash, vbKeyDivide},
}};

}  // namespace

int codigoTecla(const QKeyEvent& evento) {
    const int k = evento.key();
    if (evento.modifiers() & Qt::KeypadModifier) {
        // Keypad digits get their own range: keypad 7 gives vbKeyNumpad0 + 7, while the same key
        // off the keypad falls to the vbKey0 range below.
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return vbKeyNumpad0 + (k - Qt::Key_0);
        for (const Tecla& t : kTeclado)
            if (t.qt == k) return t.codigo;
    }
    // The toolkit reports a letter by its upper-case key whatever Shift does, so C and Shift+C
    // both give vbKeyA + 2.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return vbKeyA + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return vbKey0 + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return vbKeyF1 + (k - Qt::Key_F1);
    // A sign and its shifted sign share one target, so ';' and ':' give the same code.
    for (const Tecla& t : kTabla)
        if (t.qt == k) return t.codigo;
    return 0;
}

// Only Shift, Ctrl and Alt count: Ctrl+Alt gives vbCtrlMask | vbAltMask, and Meta or the keypad
// flag add nothing.
int estadoShift(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? vbShiftMask : 0) | (m & Qt::ControlModifier ? vbCtrlMask : 0) |
           (m & Qt::AltModifier ? vbAltMask : 0);
}

}  // namespace ventanas
