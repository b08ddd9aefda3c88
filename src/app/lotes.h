#pragma once
#include "app/arranque.h"

#include <cstdio>

// Batch mode: "rubro --ejecutar ITEMS...", "rubro --simular ITEMS..." and "rubro --deshacer
// DIARIO ITEMS..." run the start-up sequence with the console Operador and then the migration
// (or its undo), without a display. Returns the exit status: 0 done; 1 refused (collisions, a
// database migrated before without --repetir, accounts changed since the journal, a journal that
// is not the database's) or failed and rolled back; 2 no connection, an unusable application
// folder, or unusable arguments or journal; 3 done and recorded in the database, but the journal
// could not be marked. With --clave-stdin the password is the first line of `entrada`.
int EjecutarLotes(Arranque arranque, std::FILE* salida, std::FILE* errores, std::FILE* entrada = stdin);
