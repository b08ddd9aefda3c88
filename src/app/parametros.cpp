/*
 * Reads start-up values out of a free-text string of "@Key=value;" items and cuts the host out of
 * a server text; LeerParametros applies LeerParametro to each of eight keys, giving Caja a default
 * of "1".
 */
#include "app/parametros.h"

#include "component/utilidades.h"
#include "vb/text.h"

using namespace Qt::StringLiterals;

QString LeerParametro(const QString& cadena, const QString& clave, const QString& ausente) {
    const int i = vb::InStr(cadena, clave);
    if (i == 0) return ausente;
    const int fin = vb::InStr(i, cadena, u";"_s);
    const int desde = i + vb::Len(clave);
    // Positions are 1-based. Example: "@Caja=3;" gives i = 1, desde = 6, fin = 8 and a length of 8
    // − 5 − 1 = 2, so "=3", then "3".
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
    p.contrasena = LeerParametro(s, u"@Password"_s);
    p.usuarioLogeado = LeerParametro(s, u"@UsuarioLogeado"_s);
    p.caja = LeerParametro(s, u"@Caja"_s, u"1"_s);
    return p;
}

QString ExtraerServidor(const QString& texto) {
    QString t = texto;
    // Example: "tcp/host:1433" becomes "host:1433", then "host".
    if (const int barra = vb::InStr(t, u"/"_s); barra > 0) t = vb::Mid(t, barra + 1);
    if (const int dos = vb::InStr(t, u":"_s); dos > 0) t = vb::Left(t, dos - 1);
    return t;
}
