// The settings-file reader: any bytes are read without failing, and a key written by the
// file's rules reads back as written.
#include "comun.h"
#include "component/archivo_ini.h"

#include <QStringList>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray contenido = fuzz::bytes(data, size);
    ArchivoIni::ValorEnTexto(contenido, u"HOST|USER"_s, u"FlatToolbars"_s);

    // The input's first two lines name a section and a key; the rest is the value.
    const QString t = fuzz::texto(data, size);
    const QStringList partes = t.split(u'\n');
    if (partes.size() < 3) return 0;
    const QString seccion = partes[0].trimmed(), clave = partes[1].trimmed();
    const QString valor = partes.mid(2).join(u' ').trimmed();
    if (seccion.isEmpty() || seccion.contains(u']') || clave.isEmpty() || clave.contains(u'=') ||
        clave.startsWith(u';') || clave.startsWith(u'#') || clave.startsWith(u'[') || valor.contains(u'\r'))
        return 0;
    const QByteArray archivo =
        (u"; comentario\r\n["_s + seccion + u"]\r\n"_s + clave + u" = \""_s + valor + u"\"\r\notra=1\r\n"_s).toUtf8();
    // Names are matched ignoring case by Unicode's case folding, letter by letter. A name whose
    // other case folds to something else is looked up as written: U+0130 lowers to "i" and a
    // combining dot, and a dotless "ı" uppercases to "I", which folds to a dotted "i".
    const auto otraCaja = [](const QString& s, const QString& cambiada) {
        return cambiada.toCaseFolded() == s.toCaseFolded() ? cambiada : s;
    };
    const std::optional<QString> leido =
        ArchivoIni::ValorEnTexto(archivo, otraCaja(seccion, seccion.toLower()), otraCaja(clave, clave.toUpper()));
    fuzz::exigir(leido && *leido == valor, "una clave escrita se lee tal como se escribió");
    fuzz::exigirLineal(data, size, t, [&](const QString& x) { ArchivoIni::ValorEnTexto(x.toUtf8(), seccion, clave); });
    return 0;
}
