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

namespace {

QString sinBlancosAlFinal(QString t) {
    qsizetype n = t.size();
    while (n > 0 && t[n - 1] == u' ') --n;
    t.truncate(n);
    return t;
}

}  // namespace

void ComprobarAnchoRegistro(TablaCuentas& tabla, const RegistroMigracion& registro) {
    // SQLite keeps any length whatever a column declares.
    if (tabla.motor() == Motor::SQLite) return;
    ado::Recordset rs;
    rs.Open(u"SELECT * FROM TA_CONFIGURACION WHERE 1 = 0"_s, tabla.conexion(), ado::adOpenForwardOnly,
            ado::adLockReadOnly);
    const std::pair<QString, qsizetype> columnas[] = {{u"VALOR"_s, registro.valor.size()},
                                                      {u"VALORAUX"_s, registro.valorAux.size()}};
    for (const auto& [columna, largo] : columnas) {
        for (int i = 0; i < rs.FieldCount(); ++i) {
            if (rs.Fields(i).Name().compare(columna, Qt::CaseInsensitive) != 0) continue;
            const int32_t ancho = rs.Fields(i).DefinedSize();
            if (ancho > 0 && ancho < largo)
                vb::raise(vb::err::E_FAIL,
                          u"La columna TA_CONFIGURACION."_s + columna + u" admite "_s + QString::number(ancho) +
                              u" caracteres y la anotación de la migración necesita "_s + QString::number(largo) +
                              u": sin ella la modificación no se podría deshacer. Amplíe la columna (por ejemplo a "
                              u"VARCHAR(100)) antes de ejecutar el proceso. No se modificó ninguna cuenta."_s);
        }
    }
}

void ComprobarRegistro(TablaCuentas& tabla, const std::optional<std::pair<QString, QString>>& esperado,
                       const QString& cuando) {
    const bool aux = conValorAux(tabla);
    ado::Recordset rs;
    rs.Open(u"SELECT VALOR"_s + (aux ? u", VALORAUX"_s : QString()) + u" FROM TA_CONFIGURACION WHERE CLAVE = '"_s +
                kClave + u'\'',
            tabla.conexion(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    auto texto = [&](int i) {
        const vb::Variant v = rs.Fields(i).Value();
        return v.isNull() ? QString() : sinBlancosAlFinal(v.toText());
    };
    long filas = 0;
    bool iguales = true;
    for (; !rs.Eof(); rs.MoveNext()) {
        ++filas;
        if (!esperado) continue;
        iguales = iguales && texto(0) == sinBlancosAlFinal(esperado->first) &&
                  (!aux || texto(1) == sinBlancosAlFinal(esperado->second));
    }
    if (esperado && filas > 0 && iguales) return;
    if (!esperado && filas == 0) return;
    vb::raise(vb::err::E_FAIL,
              esperado ? u"La anotación de la migración en TA_CONFIGURACION (clave "_s + kClave + u") "_s +
                             (filas == 0 ? u"no está"_s : u"no es la que se escribió"_s) + u' ' + cuando +
                             u": un disparador u otro proceso la quitó o la cambió. Sin ella la modificación no se "
                             u"podría deshacer."_s
                       : u"La anotación de la migración en TA_CONFIGURACION (clave "_s + kClave +
                             u") sigue estando "_s + cuando + u": un disparador u otro proceso la volvió a escribir."_s);
}
