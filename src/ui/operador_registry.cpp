#include "ui/console_operador.h"
#include "ui/operador.h"

namespace ui {

namespace {
Operador* installed = nullptr;
}

Operador& operador() {
    if (installed) return *installed;
    // Below the widget layer there is no window to show: a program that has one installs it.
    static ConsoleOperador consoleDefault;
    return consoleDefault;
}

Operador* setOperador(Operador* op) {
    Operador* previous = installed;
    installed = op;
    return previous;
}

}  // namespace ui
