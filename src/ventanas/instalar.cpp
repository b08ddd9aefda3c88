#include "ventanas/VentanaAcceso.h"
#include "ventanas/qt_operador.h"
#include "ventanas/vistas.h"

namespace ventanas {

void registrarVistas() {
    // Every form of the program and its window.
    registrarVista<frmAcceso, VentanaAcceso>();
}

void instalar() {
    registrarVistas();
    static ui::QtOperador operadorQt;
    ui::setOperador(&operadorQt);
}

}  // namespace ventanas
