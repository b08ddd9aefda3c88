#pragma once
#include <QString>

// The settings-file reader. A file name without a folder is looked up in the application
// folder, then in the user's configuration folder ($XDG_CONFIG_HOME/rubro). Section and key
// names compare without case; a missing file or key gives the default.
class ArchivoIni {
public:
    QString LeerValor(const QString& fileName, const QString& section, const QString& key,
                      const QString& defaultValue) const;
};
