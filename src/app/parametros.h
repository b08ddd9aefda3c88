#pragma once
#include <QString>

// The start-up parameter string: items "@Key=value;" anywhere in free text.
struct ParametrosInicio {
    QString parametroAdicional;
    QString menu;
    QString servidor;
    QString baseDatos;
    QString usuario;
    QString contrasena;
    QString usuarioLogeado;
    QString caja;
};

// The value of one key: found anywhere, letter case ignored; everything up to the next ";"
// without its "=" signs and trimmed; to the end of the text when no ";" follows (a value is
// never cut short); `ausente` when the key does not occur.
QString LeerParametro(const QString& cadena, const QString& clave, const QString& ausente = {});
// The eight keys read in their order.
ParametrosInicio LeerParametros(const QString& cadena);
// Host part of a server text: after the first "/", before the first ":".
QString ExtraerServidor(const QString& texto);
