#include "lookup/orden_lista.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Whether a trimmed cell may be a number at all: most texts are told apart by their first character
// without parsing them.
bool puedeSerNumero(const QString& texto) {
    const QChar c = texto.front();
    return c.isDigit() || c == u'-' || c == u'+' || c == u'.' || c == u',';
}

}  // namespace

OrdenLista::OrdenLista() : collator_(QLocale()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    idioma_.setNumberOptions(QLocale::RejectGroupSeparator);
}

bool OrdenLista::leerNumero(const QString& texto, double& valor) const {
    if (!puedeSerNumero(texto)) return false;
    // The locale's form without grouping ("1,5" in Spanish), or the form the library writes
    // numbers in ("1.5").
    bool ok = false;
    valor = idioma_.toDouble(texto, &ok);
    if (!ok) valor = QLocale::c().toDouble(texto, &ok);
    // "inf" and "nan" never get here; a huge exponent can still overflow.
    return ok && std::isfinite(valor);
}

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

std::vector<int> OrdenLista::rangos(std::size_t n, const std::function<QString(std::size_t)>& celda) const {
    QHash<QString, int> distintas;
    std::vector<Clave> claves;
    std::vector<int> deCelda(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QString texto = celda(i);
        auto d = distintas.constFind(texto);
        if (d == distintas.cend()) {
            d = distintas.insert(texto, static_cast<int>(claves.size()));
            claves.push_back(clave(texto));
        }
        deCelda[i] = d.value();
    }
    std::vector<int> orden(claves.size());
    std::iota(orden.begin(), orden.end(), 0);
    std::sort(orden.begin(), orden.end(), [&](int a, int b) {
        return claves[static_cast<std::size_t>(a)].comparar(claves[static_cast<std::size_t>(b)]) < 0;
    });
    // Texts that compare equal ("Ana" and "ANA") share a rank.
    std::vector<int> rango(claves.size());
    int r = 0;
    for (std::size_t k = 0; k < orden.size(); ++k) {
        if (k > 0 &&
            claves[static_cast<std::size_t>(orden[k - 1])].comparar(claves[static_cast<std::size_t>(orden[k])]) != 0)
            ++r;
        rango[static_cast<std::size_t>(orden[k])] = r;
    }
    for (int& x : deCelda) x = rango[static_cast<std::size_t>(x)];
    return deCelda;
}
