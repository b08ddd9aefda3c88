#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The reader of the lookup catalogue file: fixed-length records of 1202 bytes in Windows-1252
// (title 100, table 100, columns 500, filter 500, CR LF), numbered from 1, no header.

// One record as the lookup service uses it: the table field without the characters 0 and 255
// and trimmed; the column and filter fields as stored (padded with blanks), without zero bytes.
struct EntradaCatalogo {
    QString tabla;
    QString columnas;
    QString filtro;
};

// Reads the records in order and returns the first one whose table equals Trim(tabla), letter
// case ignored; nothing when no record does. Zero bytes are left out of every field, and a short
// last record is read as far as it goes. The file is closed on every way out. Raises vb::Error
// when it cannot be opened or read (a folder, a file without read permission).
std::optional<EntradaCatalogo> BuscarEnCatalogo(const QString& ruta, const QString& tabla);

// The same search over the catalogue's bytes.
std::optional<EntradaCatalogo> BuscarEnRegistros(const QByteArray& contenido, const QString& tabla);
