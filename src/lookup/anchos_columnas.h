#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// The column-width file of the list lookup window, "CONSULTASLEN.VLM" in the application
// folder: one text line per table, "TABLA","1440|3000|1200|" and CR LF, in Windows-1252.
// Lines written by other programs may end in CR, LF or CR LF and may start with a UTF-8 byte-order
// mark, which is no part of them; a rewrite keeps every other table's line byte for byte and ends
// each in CR LF.

// One line: the table key and its width list (each width followed by "|"), and the line's own
// bytes without its end, which a rewrite copies unchanged.
struct LineaAnchos {
    QString tabla;
    QString anchos;
    QByteArray bytes;
};

// The file's path in a folder that ends in a separator, and the temporary file of a rewrite.
QString RutaAnchosColumnas(const QString& carpeta);
QString RutaAnchosTemporal(const QString& carpeta);

// The table key of a lookup statement: the text after its first "from" (any letter case), from
// the first character that is not white space to the next one that is. Never holds white space.
QString TablaDeConsulta(const QString& sql);

// Whether a table key reads back from the file as it was written: it holds no double quote, no
// line break and only characters that Windows-1252 has. A key that does not is never saved (its
// line would read back as another key, or break the file).
bool ClaveGuardable(const QString& tabla);

// Every line of the file, in order; blank lines are left out. Raises vb::Error when it cannot be read.
std::vector<LineaAnchos> LeerArchivoAnchos(const QString& ruta);
// The lines of the file's contents.
std::vector<LineaAnchos> LineasDeAnchos(const QByteArray& datos);
// One line as the file holds it, CR LF included.
QByteArray LineaDeAnchos(const QString& tabla, const QString& anchos);
// The file's contents once one table's widths are saved in it: every other table's line as it was,
// then the table's line, exactly once.
QByteArray ReescribirAnchos(const QByteArray& contenido, const QString& tabla, const QString& anchos);

// Saves the widths of one table (ReescribirAnchos). The lines are written to "CONSULTASLEN.AUX",
// flushed to disk and renamed over the file in one step, so a failure at any point leaves the old
// file whole. A key that is not ClaveGuardable is not saved: returns false and writes nothing.
// Raises vb::Error 75 when the folder cannot be written (the temporary file is removed).
bool GrabarArchivoAnchos(const QString& carpeta, const QString& tabla, const QString& anchos);

// A width as the list holds it: the shortest text that reads back as the same single-precision
// number, with the locale's decimal separator and no grouping.
QString TextoAncho(double ancho);
