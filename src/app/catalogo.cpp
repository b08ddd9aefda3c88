#include "app/catalogo.h"

#include "lookup/Lib_ClsCons3.h"
#include "vb/ansi.h"
#include "vb/error.h"
#include "vb/text.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringView>
#include <array>

using namespace Qt::StringLiterals;

namespace {

struct Consulta {
    QStringView tabla;
    QStringView titulo;
    QStringView columnas;
};

// The standard lookups of the library, in file order; none has a filter.
constexpr std::array<Consulta, 7> kConsultas{{
    {u"V_MA_ARTICULOS", u"ARTICULOS", u"|DESCRIPCION|IDARTICULO|"},
    {u"VT_CLIENTES", u"CLIENTES", u"|RAZON_SOCIAL|CODIGO|CONTACTO|"},
    {u"VT_PROVEEDORES", u"PROVEEDORES", u"|RAZON_SOCIAL|CODIGO|"},
    {u"MA_CONTACTOS", u"CONTACTOS", u"|Nombre_y_Apellido|Domicilio|Localidad|Telefono|"},
    {u"V_TA_VENDEDORES", u"VENDEDORES", u"|NOMBRE|IDVENDEDOR|"},
    {u"V_TA_TECNICOS", u"TECNICOS", u"|NOMBRE|IDTECNICO|"},
    {u"V_MA_MANTENIMIENTOS", u"MANTENIMIENTOS", u"|DESCRIPCION|CODIGO|"},
}};

constexpr int kTitulo = 100;
constexpr int kTabla = 100;
constexpr int kColumnas = 500;
constexpr int kFiltro = 500;
constexpr int kRegistro = kTitulo + kTabla + kColumnas + kFiltro + 2;

// A fixed-length field: cut to its length or padded on the right with blanks.
void agregarCampo(QByteArray& registro, const QString& texto, int largo) {
    const QString ajustado = texto.left(largo).leftJustified(largo, u' ');
    registro.append(vb::ToAnsi(ajustado));
}

[[noreturn]] void fallo(const QString& ruta, const QString& motivo) {
    if (!QFileInfo(ruta).absoluteDir().exists())
        throw vb::Error(76, u"No se encontró la ruta de acceso del archivo "_s + ruta);
    throw vb::Error(75, u"Error de acceso a la ruta o al archivo "_s + ruta + u" ("_s + motivo + u')');
}

}  // namespace

QByteArray RegistroCatalogo(const QString& titulo, const QString& tabla, const QString& columnas,
                            const QString& filtro) {
    QByteArray r;
    r.reserve(kRegistro);
    agregarCampo(r, vb::Trim(titulo), kTitulo);
    agregarCampo(r, tabla, kTabla);
    agregarCampo(r, vb::Trim(columnas), kColumnas);
    agregarCampo(r, vb::Trim(filtro), kFiltro);
    r.append("\r\n");
    return r;
}

void EscribirCatalogo() { EscribirCatalogo(clsCons3().gRutaMascaraConsultas); }

void EscribirCatalogo(const QString& ruta) {
    QByteArray contenido;
    contenido.reserve(kRegistro * static_cast<int>(kConsultas.size()));
    for (const Consulta& c : kConsultas)
        contenido.append(RegistroCatalogo(c.titulo.toString(), c.tabla.toString(), c.columnas.toString()));

    // Unbuffered, so a short write (a full disk, a size limit) shows here: a buffered one
    // would be flushed at commit, which renames a partial file without telling.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fallo(ruta, archivo.errorString());
    if (archivo.write(contenido) != contenido.size()) fallo(ruta, u"escritura incompleta"_s);
    if (!archivo.commit()) fallo(ruta, archivo.errorString());
}
