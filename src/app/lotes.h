#pragma once
#include <QString>
#include <QStringList>
#include <cstdio>

// Batch mode: "rubro --ejecutar ITEMS..." and "rubro --simular ITEMS..." run the start-up
// sequence with the console Operador and then the migration, without a display.
struct OrdenLotes {
    bool lotes = false;  // --ejecutar or --simular given
    bool simular = false;
    bool ayuda = false;
    QString error;           // unusable arguments, in Spanish
    std::vector<int> items;  // argv positions of the parameter items
};

// Which arguments are flags and which are parameter items (flags may stand anywhere).
OrdenLotes LeerOrden(int argc, char** argv);

// Usage text.
QString AyudaLotes();

// Runs batch mode; returns the exit status: 0 done, 1 the migration failed (and was rolled
// back), 2 no connection or unusable arguments.
int EjecutarLotes(const OrdenLotes& orden, int argc, char** argv, std::FILE* salida, std::FILE* errores);
