#include "migracion/codigo.h"

namespace {

// Index of the character after the first `n` characters of `t`.
qsizetype despuesDe(QStringView t, qsizetype n) {
    qsizetype i = 0;
    for (; i < t.size() && n > 0; --n)
        i += (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) ? 2 : 1;
    return i;
}

}  // namespace

QStringView SinBlancos(QStringView texto) {
    qsizetype desde = 0, hasta = texto.size();
    while (desde < hasta && texto[desde] == u' ') ++desde;
    while (hasta > desde && texto[hasta - 1] == u' ') --hasta;
    return texto.sliced(desde, hasta - desde);
}

qsizetype LargoEnCaracteres(QStringView texto) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < texto.size(); ++n)
        i += (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) ? 2 : 1;
    return n;
}

PartesDelNuevo PartesDelNuevoCodigo(QStringView codigo) {
    const QStringView v = SinBlancos(codigo);
    if (LargoEnCaracteres(v) < 5) return {};
    // The new code starts and ends where the trimmed old one does, so it needs no trimming.
    return {v.first(despuesDe(v, 2)), v.sliced(despuesDe(v, 4))};
}

QString NuevoCodigo(const QString& codigo) {
    const PartesDelNuevo p = PartesDelNuevoCodigo(codigo);
    QString nuevo;
    nuevo.reserve(p.cabeza.size() + p.cola.size());
    nuevo.append(p.cabeza).append(p.cola);
    return nuevo;
}
