// The lookup catalogue reader: any bytes are searched without failing, and a record the writer
// made is found again with its fields as they read back.
#include "app/catalogo.h"
#include "comun.h"
#include "lookup/catalogo_consultas.h"
#include "vb/ansi.h"
#include "vb/text.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
// A field as the file can hold it: one Windows-1252 byte per character, cut to its length, without
// the zero bytes the reader leaves out. Both the writer and the reader trim blanks only.
QString guardable(const QString& t, qsizetype largo) {
    return vb::Trim(vb::FromAnsi(vb::ToAnsi(vb::Trim(t))).left(largo).remove(QChar(0)));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    BuscarEnRegistros(bytes, u"V_MA_ARTICULOS"_s);

    const QStringList partes = fuzz::texto(data, size).split(u'\n');
    if (partes.size() < 3) return 0;
    const QString tabla = guardable(partes[0], 100).trimmed(), columnas = partes[1], filtro = partes[2];
    if (tabla.isEmpty() || tabla.contains(QChar(0)) || tabla.contains(QChar(0xFF))) return 0;
    // Two records of the input come first; when one of them holds the table, it is the one found.
    const QByteArray antes = bytes.left(1202 * 2).leftJustified(1202 * 2, ' ');
    if (BuscarEnRegistros(antes, tabla)) return 0;
    const QByteArray archivo = antes + RegistroCatalogo(u"TÍTULO"_s, tabla, columnas, filtro);
    const std::optional<EntradaCatalogo> e = BuscarEnRegistros(archivo, tabla.toLower());
    fuzz::exigir(e.has_value(), "un registro escrito se encuentra");
    fuzz::exigir(vb::Trim(e->columnas) == guardable(columnas, 500), "las columnas se leen como se escribieron");
    fuzz::exigir(vb::Trim(e->filtro) == guardable(filtro, 500), "el filtro se lee como se escribió");
    fuzz::exigirLineal(data, size, QString::fromLatin1(bytes),
                       [](const QString& x) { BuscarEnRegistros(x.toLatin1(), u"X"_s); });
    return 0;
}
