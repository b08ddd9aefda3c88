#include "lookup/orden_lista.h"

#include <QLocale>
#include <cmath>

namespace {

// A cell read as a number: the locale's form without grouping ("1,5" in Spanish), or the form the
// library writes numbers in ("1.5").
bool leerNumero(const QString& texto, double& valor) {
    QLocale idioma;
    idioma.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    valor = idioma.toDouble(texto, &ok);
    if (!ok) valor = QLocale::c().toDouble(texto, &ok);
    // "inf" and "nan" are words here; a NaN would not even sort.
    return ok && std::isfinite(valor);
}

}  // namespace

OrdenLista::OrdenLista() : collator_(QLocale()) { collator_.setCaseSensitivity(Qt::CaseInsensitive); }

int OrdenLista::Clave::comparar(const Clave& otra) const {
    if (clase_ != otra.clase_) return clase_ < otra.clase_ ? -1 : 1;
    if (clase_ == 1) return numero_ < otra.numero_ ? -1 : (numero_ > otra.numero_ ? 1 : 0);
    return clase_ == 2 ? texto_->compare(*otra.texto_) : 0;
}

OrdenLista::Clave OrdenLista::clave(const QString& celda) const {
    // Cells are trimmed: the list pads numbers with blanks on the left.
    const QString texto = celda.trimmed();
    double numero = 0;
    const int clase = texto.isEmpty() ? 0 : (leerNumero(texto, numero) ? 1 : 2);
    return Clave(clase, numero, clase == 2 ? std::optional(collator_.sortKey(texto)) : std::nullopt);
}

int OrdenLista::comparar(const QString& a, const QString& b) const { return clave(a).comparar(clave(b)); }
