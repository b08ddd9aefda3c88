#include "lookup/catalogo_consultas.h"

#include "component/utilidades.h"
#include "vb/ansi.h"
#include "vb/error.h"
#include "vb/text.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kRegistro = 1202;
constexpr qsizetype kTabla = 100;
constexpr qsizetype kColumnas = 200;
constexpr qsizetype kFiltro = 700;
constexpr qsizetype kLargoTabla = 100;
constexpr qsizetype kLargoTexto = 500;

// A field as far as the record goes (a short last record ends early). A zero byte can be no part of
// a name or a condition (the database would end the statement there): none is kept.
QString leerCampo(const QByteArray& registro, qsizetype desde, qsizetype largo) {
    QByteArray b = registro.mid(desde, largo);
    b.replace('\0', QByteArrayView());
    return vb::FromAnsi(b);
}

QString limpiar(const QString& campo) {
    return vb::Trim(utilidades().QuitarCaracteres(campo, QString(QChar(0)), QString(QChar(0xFF))));
}

// The record when its table is the one sought.
std::optional<EntradaCatalogo> siEsLaTabla(const QByteArray& registro, const QString& buscada) {
    const QString nombre = limpiar(leerCampo(registro, kTabla, kLargoTabla));
    if (nombre.compare(buscada, Qt::CaseInsensitive) != 0) return std::nullopt;
    return EntradaCatalogo{nombre, leerCampo(registro, kColumnas, kLargoTexto),
                           leerCampo(registro, kFiltro, kLargoTexto)};
}

}  // namespace

std::optional<EntradaCatalogo> BuscarEnRegistros(const QByteArray& contenido, const QString& tabla) {
    const QString buscada = vb::Trim(tabla);
    for (qsizetype desde = 0; desde < contenido.size(); desde += kRegistro)
        if (auto e = siEsLaTabla(contenido.mid(desde, kRegistro), buscada)) return e;
    return std::nullopt;
}

std::optional<EntradaCatalogo> BuscarEnCatalogo(const QString& ruta, const QString& tabla) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        throw vb::Error(75,
                        u"Error de acceso a la ruta o al archivo "_s + ruta + u" ("_s + archivo.errorString() + u')');
    const QString buscada = vb::Trim(tabla);
    while (!archivo.atEnd()) {
        const QByteArray registro = archivo.read(kRegistro);
        if (registro.isEmpty()) {
            if (archivo.error() != QFile::NoError)
                throw vb::Error(75, u"Error al leer el archivo "_s + ruta + u" ("_s + archivo.errorString() + u')');
            break;
        }
        if (auto e = siEsLaTabla(registro, buscada)) return e;
    }
    return std::nullopt;
}
