// The column-width file of the list lookup: any bytes are read without failing; the table key of
// any statement (quotes and line breaks included) holds no white space and, when it can be saved,
// reads back as written; a save over any file keeps every other table's line byte for byte, puts
// the table's line last and once, and a second save changes nothing; a line written by the file's
// rules reads back as written.
#include "comun.h"
#include "lookup/anchos_columnas.h"
#include "vb/ansi.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

void guardarSobre(const QByteArray& archivo, const QString& tabla) {
    const QString anchos = u"1440|2,5|"_s;
    const QByteArray una = ReescribirAnchos(archivo, tabla, anchos);
    const std::vector<LineaAnchos> lineas = LineasDeAnchos(una);
    fuzz::exigir(!lineas.empty() && lineas.back().tabla == tabla && lineas.back().anchos == anchos,
                 "la tabla guardada se lee tal como se escribió, al final");
    std::vector<QByteArray> otras;
    for (const LineaAnchos& l : LineasDeAnchos(archivo))
        if (l.tabla.compare(tabla, Qt::CaseInsensitive) != 0) otras.push_back(l.bytes);
    bool iguales = lineas.size() == otras.size() + 1;
    for (std::size_t i = 0; iguales && i < otras.size(); ++i) iguales = lineas[i].bytes == otras[i];
    fuzz::exigir(iguales, "las líneas de las otras tablas quedan byte por byte");
    fuzz::exigir(ReescribirAnchos(una, tabla, anchos) == una, "guardar otra vez no cambia nada");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::vector<LineaAnchos> leidas = LineasDeAnchos(bytes);
    fuzz::exigir(static_cast<qsizetype>(leidas.size()) <= bytes.count('\n') + bytes.count('\r') + 1,
                 "no más líneas que las del archivo");

    // The input as the end of a statement: the key after FROM, saved over the input as the file.
    const QString t = fuzz::texto(data, size);
    const QString clave = TablaDeConsulta(u"SELECT * FROM "_s + t);
    fuzz::exigir(std::none_of(clave.begin(), clave.end(), [](QChar c) { return c.isSpace(); }),
                 "la clave de la tabla no tiene espacios ni saltos de línea");
    if (ClaveGuardable(clave)) guardarSobre(bytes, clave);

    // The input's first two tab-separated parts as a key and a width list, quotes and line
    // breaks included: a key that can be saved reads back as written.
    const QStringList partes = t.split(u'\t');
    if (partes.size() >= 2 && ClaveGuardable(partes[0]) && ClaveGuardable(partes[1])) {
        const std::vector<LineaAnchos> una = LineasDeAnchos(LineaDeAnchos(partes[0], partes[1]));
        fuzz::exigir(una.size() == 1 && una[0].tabla == partes[0] && una[0].anchos == partes[1],
                     "una línea escrita se lee tal como se escribió");
    }
    fuzz::exigirLineal(data, size, QString::fromLatin1(bytes),
                       [](const QString& x) { ReescribirAnchos(x.toLatin1(), u"MA_ARTICULOS"_s, u"1|"_s); });
    return 0;
}
