#pragma once
#include "vb/variant.h"

#include <QString>
#include <cstdint>

// Application state kept for the life of the program: what start-up reads from the
// parameter string and the settings file, and the configuration loaded from the database.
struct ModGlobal {
    // ---- Start-up
    QString gParametroAdicional;
    QString gMenu;
    QString gUsuarioLogeado;
    QString gCaja;
    QString gSeccionIni;
    double gFlatToolbars = 0;
    int32_t gColorFondo = 0xFFFFFF;  // white until the configuration replaces it
    int32_t gColorLetra = 0;         // black until the configuration replaces it

    // ---- Configuration (TA_CONFIGURACION and ta_usuarios)
    QString gTablaConfiguracion;  // empty until CargarConfiguracion; LeerConfiguracion defaults it
    bool gMostrarStockEnConsultas = false;
    QString gTituloClientes;
    QString gTituloProveedores;
    QString gArchivoTareas;
    bool gExigeClaveConsultaLike = false;
    bool gUsaConsultaLike = false;
    QString gCantidadDecimales;
    bool gUsaMultiplesMonedas = false;
    bool gUsaFacturaProforma = false;
    bool gUsaCCosto = false;
    QString gUnidadNegocio;
    QString gUnidadMedidaM3;
    QString gUnidadMedidaBL;
    QString gUnidadMedidaKG;
    int16_t gPeriodo = 0;
    bool gValidaCodigoBarra = false;
    bool gModuloOrdenDeTrabajo = false;
    bool gVModificaCPrecio = false;
    bool gCModificaCPrecio = false;
    bool gMaderera = false;
    QString gMadTiras;
    QString gMadP2;
    QString gMadML;
    QString gMadM2;
    QString gMadHojas;
    QString gMadMLP2;
    QString gMadM2P2;
    QString gMadMLM2;
    QString gCuentaCtroDist;
    vb::Currency gMaxDto;

    // Back to the state at program start.
    void reset() { *this = ModGlobal{}; }
};

// The one shared application state.
ModGlobal& modGlobal();

// VALOR of the key in the configuration table (a single blank when the key has no row);
// VALORAUX goes into valorAux. Failures are shown under the place "Cfg": Ignore goes on,
// any other answer gives an empty result and leaves valorAux as it was.
QString LeerConfiguracion(QString& clave, QString& valorAux);
QString LeerConfiguracion(const QString& clave, QString& valorAux);
// The same when the auxiliary value is of no interest.
QString LeerConfiguracion(const QString& clave);

// Reads the installation's configuration into modGlobal() (carpetaAplicacion ends in a
// separator). No trap of its own: a failure passes to the caller, the keys read before it
// keep their values.
void CargarConfiguracion(const QString& carpetaAplicacion);
