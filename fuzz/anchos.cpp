// The column-width file reader of the list lookup: any bytes are read without failing, and a
// line written by the file's rules reads back as written.
#include "comun.h"
#include "lookup/anchos_columnas.h"
#include "vb/ansi.h"

#include <QStringList>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::vector<LineaAnchos> leidas = LineasDeAnchos(bytes);
    fuzz::exigir(static_cast<qsizetype>(leidas.size()) <= bytes.count('\n') + 1, "no más líneas que las del archivo");

    const QStringList partes = fuzz::texto(data, size).split(u'\t');
    if (partes.size() < 2) return 0;
    const QString tabla = vb::FromAnsi(vb::ToAnsi(partes[0])), anchos = vb::FromAnsi(vb::ToAnsi(partes[1]));
    for (const QString& t : {tabla, anchos})
        if (t.contains(u'"') || t.contains(u'\r') || t.contains(u'\n')) return 0;
    const std::vector<LineaAnchos> una = LineasDeAnchos(LineaDeAnchos(tabla, anchos));
    fuzz::exigir(una.size() == 1 && una[0].tabla == tabla && una[0].anchos == anchos,
                 "una línea escrita se lee tal como se escribió");
    fuzz::exigirLineal(data, size, QString::fromLatin1(bytes), [](const QString& x) { LineasDeAnchos(x.toLatin1()); });
    return 0;
}
