#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// The settings-file reader. A file name without a folder is looked up in the application
// folder (Aplicacion::carpetaPrograma()), then in the user's configuration folder
// ($XDG_CONFIG_HOME/rubro, default ~/.config/rubro); in each folder an exact name wins,
// else a name differing only in letter case is taken (the file comes from Windows
// installations). A name with a folder is read as given.
//
// Format: "[section]" lines and "key=value" lines; section and key names compare without
// case (a section is named like "HOST|USER"); names and values are trimmed and one pair of
// enclosing double quotes is removed from a value; lines starting with ';' or '#' are
// comments. The first occurrence of a key wins. Read as UTF-8, or Latin-1 when the file
// is not valid UTF-8. A missing file, section or key gives the default; an empty value
// gives "".
class ArchivoIni {
public:
    QString LeerValor(const QString& fileName, const QString& section, const QString& key,
                      const QString& defaultValue) const;
    // The value of a key in the contents of a settings file, by the rules above; nothing when
    // the section or the key is missing.
    static std::optional<QString> ValorEnTexto(const QByteArray& contenido, const QString& section, const QString& key);
};
