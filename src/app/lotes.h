#pragma once
#include "app/arranque.h"

#include <cstdio>

// Batch mode: "rubro --ejecutar ITEMS..." and "rubro --simular ITEMS..." run the start-up
// sequence with the console Operador and then the migration, without a display.
// Returns the exit status: 0 done, 1 the migration failed (and was rolled back), 2 no
// connection or unusable arguments. With --clave-stdin the password is the first line of
// `entrada`.
int EjecutarLotes(Arranque arranque, std::FILE* salida, std::FILE* errores, std::FILE* entrada = stdin);
