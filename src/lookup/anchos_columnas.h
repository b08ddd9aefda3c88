#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// The column-width file of the list lookup window, "CONSULTASLEN.VLM" in the application
// folder: one text line per table, "TABLA","1440|3000|1200|" and CR LF, in Windows-1252.

// One line: the table key and its width list (each width followed by "|").
struct LineaAnchos {
    QString tabla;
    QString anchos;
};

// The file's path in a folder that ends in a separator, and the temporary file of a rewrite.
QString RutaAnchosColumnas(const QString& carpeta);
QString RutaAnchosTemporal(const QString& carpeta);

// Every line of the file, in order. Raises vb::Error when it cannot be read.
std::vector<LineaAnchos> LeerArchivoAnchos(const QString& ruta);
// The lines of the file's contents.
std::vector<LineaAnchos> LineasDeAnchos(const QByteArray& datos);
// One line as the file holds it, CR LF included.
QByteArray LineaDeAnchos(const QString& tabla, const QString& anchos);

// Saves the widths of one table: the other tables' lines are kept as they were and the table's
// line goes last, exactly once. The lines are written to "CONSULTASLEN.AUX", flushed to disk and
// renamed over the file in one step, so a failure at any point leaves the old file whole.
// Raises vb::Error 75 when the folder cannot be written (the temporary file is removed).
void GrabarArchivoAnchos(const QString& carpeta, const QString& tabla, const QString& anchos);

// A width as the list holds it: the shortest text that reads back as the same single-precision
// number, with the locale's decimal separator and no grouping.
QString TextoAncho(double ancho);
