#pragma once
#include <QString>

// Where the engine keeps its files and who runs it.

// The application folder (with its separator) and its journal folder `migraciones/`.
QString CarpetaDeLaAplicacion();
QString CarpetaDiarios();
// Who runs the program: the system login and the computer's name.
QString LoginDelSistema();
QString NombreDelEquipo();
