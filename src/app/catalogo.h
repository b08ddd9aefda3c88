#pragma once
#include <QByteArray>
#include <QString>

// Writes the lookup catalogue with the library's standard lookups to the path in
// gRutaMascaraConsultas of the shared lookup service. Start-up calls it only when the
// file is missing; an existing file is replaced as a whole.
void EscribirCatalogo();

// The same to the given path. The records go to a temporary file in the same folder that
// is renamed over the path at the end, so a failure leaves no partial file behind.
// Raises 76 when the folder does not exist and 75 when the file cannot be written.
void EscribirCatalogo(const QString& ruta);

// One catalogue record of 1202 bytes: title, table, columns and filter in fields of 100,
// 100, 500 and 500 characters (cut or padded with blanks; the table is not trimmed, the
// others are), then CR LF; one Windows-1252 byte per character, "?" for what it lacks.
QByteArray RegistroCatalogo(const QString& titulo, const QString& tabla, const QString& columnas,
                            const QString& filtro = {});
