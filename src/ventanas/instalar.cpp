#include "ventanas/VentanaAcceso.h"
#include "ventanas/VentanaCons3.h"
#include "ventanas/VentanaCons3Tree.h"
#include "ventanas/VentanaVistaPrevia.h"
#include "ventanas/qt_operador.h"
#include "ventanas/vistas.h"

namespace ventanas {

void registrarVistas() {
    // Every form of the program and its window.
    registrarVista<frmAcceso, VentanaAcceso>();
    registrarVista<Lib_FrmCons3, VentanaCons3>();
    registrarVista<Lib_FrmCons3Tree, VentanaCons3Tree>();
    registrarVista<frmVistaPrevia, VentanaVistaPrevia>();
}

void instalar() {
    registrarVistas();
    static ui::QtOperador operadorQt;
    ui::setOperador(&operadorQt);
}

}  // namespace ventanas
