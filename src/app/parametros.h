#pragma once
#include <QString>
#include <vector>

// The start-up parameter string: items "@Key=value;" anywhere in free text.
struct ParametrosInicio {
    QString parametroAdicional;
    QString menu;
    QString servidor;
    QString baseDatos;
    QString usuario;
    QString clave;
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

// The process's parameter items. main registers the argument memory of the items (batch
// flags excluded); tests register a text instead.
void RegistrarArgumentos(std::vector<char*> items);
void RegistrarCadena(const QString& cadena);
// The items joined by blanks.
QString CadenaParametros();
// Overwrites the "@Password" value in the process's own argument memory, so other users
// cannot read it from the process list.
void OcultarClaveEnArgumentos();
