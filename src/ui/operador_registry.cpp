#include "ui/operador.h"
#include "ui/qt_operador.h"

namespace ui {

namespace {
Operador* installed = nullptr;
}

Operador& operador() {
    if (installed) return *installed;
    static QtOperador qtDefault;
    return qtDefault;
}

Operador* setOperador(Operador* op) {
    Operador* previous = installed;
    installed = op;
    return previous;
}

}  // namespace ui
