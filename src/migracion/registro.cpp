#include "migracion/registro.h"

#include "ado/recordset.h"
#include "migracion/tabla_cuentas.h"
#include "vb/error.h"

using namespace Qt::StringLiterals;

namespace {

const QString kClave = QString::fromUtf16(kClaveRegistro);

// A name in VALORAUX: its separator cannot stand in it, and it stays short (the column may be).
QString nombre(QString texto) { return texto.replace(u';', u',').left(30); }

// Whether TA_CONFIGURACION has its VALORAUX column: some databases lack it, and the record then
// keeps its huella alone (the configuration loader copes with the same table).
bool conValorAux(TablaCuentas& tabla) {
    ado::Recordset rs;
    try {
        rs.Open(u"SELECT * FROM TA_CONFIGURACION WHERE 1 = 0"_s, tabla.conexion(), ado::adOpenForwardOnly,
                ado::adLockReadOnly);
    } catch (const vb::Error& e) {
        throw vb::Error(
            e.number(),
            u"No se puede leer TA_CONFIGURACION, donde la base de datos anota su migración: "_s + e.description(),
            e.source());
    }
    for (int i = 0; i < rs.FieldCount(); ++i)
        if (rs.Fields(i).Name().compare(u"VALORAUX"_s, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

RegistroMigracion RegistroMigracion::de(QString valor, QString valorAux) {
    RegistroMigracion r;
    r.valor = std::move(valor).trimmed();
    r.valorAux = std::move(valorAux);
    const QStringList partes = r.valorAux.trimmed().split(u';');
    if (partes.size() == 4) {
        r.fecha = QDateTime::fromString(partes[0], Qt::ISODate);
        r.login = partes[1];
        r.usuario = partes[2];
        bool ok = false;
        const long n = partes[3].toLong(&ok);
        if (ok) r.cambiadas = n;
    }
    return r;
}

RegistroMigracion RegistroMigracion::nuevo(const QString& huella, const QDateTime& fecha, const QString& login,
                                           const QString& usuario, long cambiadas) {
    return de(huella, fecha.toString(Qt::ISODate) + u';' + nombre(login) + u';' + nombre(usuario) + u';' +
                          QString::number(cambiadas));
}

std::optional<RegistroMigracion> LeerRegistro(TablaCuentas& tabla) {
    const bool aux = conValorAux(tabla);
    ado::Recordset rs;
    try {
        rs.Open(u"SELECT VALOR"_s + (aux ? u", VALORAUX"_s : QString()) + u" FROM TA_CONFIGURACION WHERE CLAVE = '"_s +
                    kClave + u'\'',
                tabla.conexion(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    } catch (const vb::Error& e) {
        throw vb::Error(
            e.number(),
            u"No se puede leer TA_CONFIGURACION, donde la base de datos anota su migración: "_s + e.description(),
            e.source());
    }
    if (rs.Eof()) return std::nullopt;
    auto texto = [&](int i) {
        const vb::Variant v = rs.Fields(i).Value();
        return v.isNull() ? QString() : v.toText();
    };
    return RegistroMigracion::de(texto(0), rs.FieldCount() > 1 ? texto(1) : QString());
}

namespace {

// Writes VALOR (and VALORAUX, when the table has it) of the record's row, over the row or as a new one.
int32_t escribir(TablaCuentas& tabla, const QString& valor, const QString& valorAux, bool sobreLaFila) {
    const bool aux = conValorAux(tabla);
    QList<vb::Variant> valores{vb::Variant(valor)};
    if (aux) valores << vb::Variant(valorAux);
    valores << vb::Variant(kClave);
    int32_t filas = 0;
    if (sobreLaFila)
        tabla.conexion()->Execute(aux ? u"UPDATE TA_CONFIGURACION SET VALOR = ?, VALORAUX = ? WHERE CLAVE = ?"_s
                                      : u"UPDATE TA_CONFIGURACION SET VALOR = ? WHERE CLAVE = ?"_s,
                                  valores, &filas);
    else
        tabla.conexion()->Execute(aux ? u"INSERT INTO TA_CONFIGURACION (VALOR, VALORAUX, CLAVE) VALUES (?, ?, ?)"_s
                                      : u"INSERT INTO TA_CONFIGURACION (VALOR, CLAVE) VALUES (?, ?)"_s,
                                  valores, &filas);
    return filas;
}

}  // namespace

void EscribirRegistro(TablaCuentas& tabla, const RegistroMigracion& r, bool habiaPrevio) {
    const int32_t filas = escribir(tabla, r.valor, r.valorAux, habiaPrevio);
    if (filas < 1)
        vb::raise(vb::err::E_FAIL, u"No se pudo anotar la migración en TA_CONFIGURACION (clave "_s + kClave + u")."_s);
}

void RestaurarRegistro(TablaCuentas& tabla, const std::optional<std::pair<QString, QString>>& previo) {
    int32_t filas = 0;
    if (previo)
        filas = escribir(tabla, previo->first, previo->second, true);
    else
        tabla.conexion()->Execute(u"DELETE FROM TA_CONFIGURACION WHERE CLAVE = ?"_s, {vb::Variant(kClave)}, &filas);
    if (filas < 1)
        vb::raise(vb::err::E_FAIL,
                  u"No se pudo quitar la anotación de la migración de TA_CONFIGURACION (clave "_s + kClave + u")."_s);
}
