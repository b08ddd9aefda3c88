#pragma once
#include <QString>
#include <QStringView>

// The rule of the migration: a code of five or more characters loses its third and fourth.

// The new code of one account, "" when it stays as it is. Counted and cut by characters, so a
// character outside the Basic Multilingual Plane (two UTF-16 units) is never split.
QString NuevoCodigo(const QString& codigo);
// The two parts of the new code as views of `codigo` (its first two characters and what follows
// the fourth, blanks left out); both empty when the code stays as it is.
struct PartesDelNuevo {
    QStringView cabeza, cola;
    bool cambia() const { return !cabeza.isEmpty(); }
};
PartesDelNuevo PartesDelNuevoCodigo(QStringView codigo);
// Characters of a text, a surrogate pair counting once.
qsizetype LargoEnCaracteres(QStringView texto);
// A text without its leading and trailing blanks (the space character only), as a view.
QStringView SinBlancos(QStringView texto);
