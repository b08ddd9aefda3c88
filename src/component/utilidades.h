#pragma once
#include "vb/error.h"
#include "vb/variant.h"

#include <QString>

class QWidget;

// Text and number operations of the makers' utility component, and its error dialog.
// Blanks are the space character, as everywhere in the library.
class Utilidades {
public:
    // A non-Null value unchanged; Null (and Empty) as the empty text.
    vb::Variant NoNulo(const vb::Variant& value) const;
    // The leading number of a text (vb::Val: blanks skipped, 0 when there is none, so a blank
    // text gives 0) as a 4-decimal fixed-point value, rounded half to even at the fifth decimal.
    // The decimal sign is the regional one (QLocale(): the system's LC_NUMERIC / LANG unless the
    // program sets another default), so with a decimal comma "1.234,5" is 1234.5; a text without
    // that sign reads "." as the decimal point, as files and SQL write numbers. A number beyond
    // the Currency range raises 6.
    vb::Currency ValorNumerico(const QString& text) const;
    // The integer the leading digits denote, after leading blanks and an optional sign
    // ("12abc" -> 12, "3.7" -> 3, "-4" -> -4); 0 when there are none. Raises 6 beyond 32 bits.
    int32_t ValorEntero(const QString& text) const;
    // Number of words: runs of characters other than space, tab, CR and LF. "" gives 0.
    int ContarPalabras(const QString& text) const;
    // Every occurrence of each given text (usually one character) removed, comparing
    // exactly (case counts); an empty argument removes nothing.
    QString QuitarCaracteres(const QString& text, const QString& c1, const QString& c2 = {},
                             const QString& c3 = {}) const;
    // Every occurrence replaced, letter case ignored as the library compares (vb::Replace);
    // the two names are the same operation.
    QString Reemplazar(const QString& text, const QString& find, const QString& replacement) const;
    QString SustituirTexto(const QString& text, const QString& find, const QString& replacement) const;
    // The text trimmed of blanks, then right-aligned in the width with blanks on the left;
    // a text longer than the width is kept whole; an empty (or all-blank) text gives "".
    // Without a width (width < 0) the text is only trimmed (it is shown as cell text).
    QString RellenarIzquierda(const QString& text, int width = -1) const;
    // The folder path ending in exactly one "/" (trailing "/" or "\" collapse into it);
    // an empty path stays empty, so a file name appended to it is relative.
    QString RutaConBarra(const QString& folder) const;
    // Shows the error through ui::operador(): title the place text, "Error <number>" and
    // the description, buttons Anular / Reintentar / Omitir, critical icon. Returns 4 for
    // Reintentar, 5 for Omitir, 3 for anything else.
    int MostrarError(const vb::Error& error, const QString& place) const;
    // Does nothing; kept because the forms call it while loading.
    void PrepararFormulario(QWidget* form, bool flag) const;
};

// The shared instance, created on first use.
Utilidades& utilidades();
