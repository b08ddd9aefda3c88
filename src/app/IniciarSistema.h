#pragma once
#include "app/arranque.h"

#include <QString>

// The start-up sequence: reads the parameter string main handed over and the settings file,
// opens the shared connection (asking in the access dialog when no server is given), tunes it,
// prepares the lookup service, writes the lookup catalogue when it is missing and loads the
// configuration. Throws FinDelPrograma (code 2) when no connection could be opened.
void IniciarSistema(const Arranque& arranque);

// The program's folder with its trailing separator.
QString CarpetaAplicacion();

// What is wrong with the application folder the environment names (RUBRO_CARPETA): it is missing,
// or is not a folder. Empty when nothing is (or the variable is not set).
QString ProblemaDeLaCarpeta();
