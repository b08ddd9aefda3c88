#pragma once
#include "vb/error.h"
#include "vb/variant.h"

#include <QString>

class QWidget;

// Text and number operations of the makers' utility component, and its error dialog.
class Utilidades {
public:
    // A non-Null value unchanged; Null (and Empty) as the empty text.
    vb::Variant NoNulo(const vb::Variant& value) const;
    // The leading number of a text as a 4-decimal fixed-point value; a blank text gives 0.
    vb::Currency ValorNumerico(const QString& text) const;
    // The integer the leading digits denote (0 when there are none).
    int32_t ValorEntero(const QString& text) const;
    // Number of blank-separated words.
    int ContarPalabras(const QString& text) const;
    // Every occurrence of each given character removed (an empty argument removes nothing).
    QString QuitarCaracteres(const QString& text, const QString& c1, const QString& c2 = {}, const QString& c3 = {}) const;
    // Every occurrence replaced (letter case ignored, as the library compares).
    QString Reemplazar(const QString& text, const QString& find, const QString& replacement) const;
    QString SustituirTexto(const QString& text, const QString& find, const QString& replacement) const;
    // Right-aligned in the width, blanks on the left; an empty text gives an empty result.
    // Without a width (width < 0) the text is only trimmed of its blanks (it is shown as cell text).
    QString RellenarIzquierda(const QString& text, int width = -1) const;
    // The folder path ending in one separator.
    QString RutaConBarra(const QString& folder) const;
    // Shows the error through the Operador with Retry / Ignore / Abort; returns 4, 5 or 3.
    int MostrarError(const vb::Error& error, const QString& place) const;
    void PrepararFormulario(QWidget* form, bool flag) const;
};

// The shared instance, created on first use.
Utilidades& utilidades();
