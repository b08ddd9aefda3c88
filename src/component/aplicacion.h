#pragma once
#include <QString>

// The application folder. The program's folder is the executable's folder when it is
// writable and the program is not installed (no desktop entry in ../share/applications),
// else the user's data folder ($XDG_DATA_HOME/rubro, default ~/.local/share/rubro,
// created on demand); the environment variable RUBRO_CARPETA, when set, names it instead
// (tests, installations).
class Aplicacion {
public:
    // Kept process-wide: every instance sees the folder start-up set.
    void setRutaAplicacion(const QString& folderWithSeparator);
    QString RutaAplicacion() const;
    static QString carpetaPrograma();  // without trailing separator
};
