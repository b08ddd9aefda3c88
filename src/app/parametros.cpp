#include "app/parametros.h"

#include "component/utilidades.h"
#include "vb/text.h"

#include <cctype>
#include <string>

using namespace Qt::StringLiterals;

namespace {
std::vector<char*> argumentos;
QString cadenaRegistrada;
}  // namespace

QString LeerParametro(const QString& cadena, const QString& clave, const QString& ausente) {
    const int i = vb::InStr(cadena, clave);
    if (i == 0) return ausente;
    const int fin = vb::InStr(i, cadena, u";"_s);
    const int desde = i + vb::Len(clave);
    const QString crudo = fin == 0 ? vb::Mid(cadena, desde) : vb::Mid(cadena, desde, fin - vb::Len(clave) - i);
    return vb::Trim(utilidades().QuitarCaracteres(crudo, u"="_s));
}

ParametrosInicio LeerParametros(const QString& s) {
    ParametrosInicio p;
    p.parametroAdicional = LeerParametro(s, u"@ParametroAdicional"_s);
    p.menu = LeerParametro(s, u"@Menu"_s);
    p.servidor = LeerParametro(s, u"@Server"_s);
    p.baseDatos = LeerParametro(s, u"@DbName"_s);
    p.usuario = LeerParametro(s, u"@Usuario"_s);
    p.clave = LeerParametro(s, u"@Password"_s);
    p.usuarioLogeado = LeerParametro(s, u"@UsuarioLogeado"_s);
    p.caja = LeerParametro(s, u"@Caja"_s, u"1"_s);
    return p;
}

QString ExtraerServidor(const QString& texto) {
    QString t = texto;
    if (const int barra = vb::InStr(t, u"/"_s); barra > 0) t = vb::Mid(t, barra + 1);
    if (const int dos = vb::InStr(t, u":"_s); dos > 0) t = vb::Left(t, dos - 1);
    return t;
}

void RegistrarArgumentos(std::vector<char*> items) {
    argumentos = std::move(items);
    QStringList partes;
    for (const char* a : argumentos) partes << QString::fromLocal8Bit(a);
    cadenaRegistrada = partes.join(u' ');
}

void RegistrarCadena(const QString& cadena) {
    argumentos.clear();
    cadenaRegistrada = cadena;
}

QString CadenaParametros() { return cadenaRegistrada; }

void OcultarClaveEnArgumentos() {
    // The items as the parameter string sees them: one byte sequence with a blank between items.
    struct Lugar {
        char* byte;
    };
    std::vector<Lugar> mapa;
    std::string unido;
    for (std::size_t n = 0; n < argumentos.size(); ++n) {
        if (n > 0) {
            unido.push_back(' ');
            mapa.push_back({nullptr});
        }
        for (char* c = argumentos[n]; *c; ++c) {
            unido.push_back(*c);
            mapa.push_back({c});
        }
    }
    std::string minusculas = unido;
    for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string clave = "@password";
    for (std::size_t pos = minusculas.find(clave); pos != std::string::npos; pos = minusculas.find(clave, pos + 1)) {
        for (std::size_t k = pos + clave.size(); k < unido.size() && unido[k] != ';'; ++k)
            if (mapa[k].byte && unido[k] != '=') *mapa[k].byte = '*';
    }
}
