#include "app/guardia.h"

#include "app/fin_programa.h"
#include "ui/operador.h"
#include "vb/error.h"

using namespace Qt::StringLiterals;

void ProtegerEvento(const std::function<void()>& manejador) {
    try {
        manejador();
    } catch (const vb::Error& e) {
        ui::operador().MsgBox(u"Se ha producido el error '"_s + QString::number(e.number()) +
                                  u"' en tiempo de ejecución:\r\r"_s + e.description(),
                              ui::vbOKOnly | ui::vbCritical);
        throw FinDelPrograma{1};
    }
}
