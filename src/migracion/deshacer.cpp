#include "migracion/deshacer.h"

#include "migracion/cerrojo.h"
#include "migracion/colisiones.h"
#include "migracion/diario.h"
#include "migracion/escritura.h"
#include "migracion/identidad_base.h"
#include "migracion/carpetas.h"
#include "migracion/codigo.h"
#include "migracion/tabla_cuentas.h"
#include "migracion/transaccion.h"
#include "db/DB_Dll.h"
#include "vb/error.h"
#include "vb/text.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

using Fin = ResultadoDeshacer::Desenlace;

ResultadoDeshacer no(Fin d, QString motivo, QStringList diferencias = {}) {
    ResultadoDeshacer r;
    r.desenlace = d;
    r.motivo = std::move(motivo);
    r.diferencias = std::move(diferencias);
    return r;
}

// A row key as one text, so the rows read can be matched with the journal's.
template <class Valores, class Valor>
QString huella(const Valores& clave, Valor&& valor) {
    QString h;
    for (const auto& k : clave) {
        const ValorGuardado v = valor(k);
        h += QChar(static_cast<char16_t>(v.tipo)) + v.texto + QChar(u'\x1F');
    }
    return h;
}

QString mostrado(const ValorGuardado& v) {
    return v.tipo == ValorGuardado::Tipo::Nulo ? u"Null"_s : u'«' + v.codigo() + u'»';
}

QString fecha(const QDateTime& f) { return f.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s); }

}  // namespace

ResultadoDeshacer DeshacerMigracion(const QString& ruta, const OpcionesDeshacer& opciones) {
    auto leido = LeerArchivoDiario(ruta);
    if (const ErrorDiario* e = std::get_if<ErrorDiario>(&leido))
        return no(Fin::DiarioInutilizable, u"El diario «"_s + ruta + u"» no se puede usar: "_s + e->texto() + u'.');
    Diario diario = std::get<Diario>(std::move(leido));
    if (!diario.completo || !diario.confirmado)
        return no(Fin::DiarioInutilizable,
                  u"El diario «"_s + ruta +
                      u"» no está confirmado: la ejecución que describe se deshizo o se interrumpió, así que no "
                      u"cambió ninguna cuenta."_s);
    if (diario.deshecho)
        return no(Fin::Rechazado, u"La modificación del diario «"_s + ruta + u"» ya se deshizo el "_s +
                                      fecha(diario.deshecho->fecha) + u" ("_s + diario.deshecho->login + u")."_s);
    const IdentidadBase base = IdentidadBase::actual();
    const IdentidadBase delDiario{diario.cabecera.servidor, diario.cabecera.base};
    if (!delDiario.misma(base))
        return no(Fin::Rechazado, u"El diario es de "_s + delDiario.describir() + u", pero la conexión es a "_s +
                                      base.describir() + u'.');

    DB_Dll& d = db();
    d.Cnn();
    TablaCuentas tabla(d.gCnn, d.EsOracle(), base.base);
    tabla.comprobar();
    CerrojoBase cerrojo(CarpetaDeLaAplicacion(), base, d.Cnn().CommandTimeout(), opciones.aviso);
    Transaccion transaccion(tabla);

    // Another undo may have run while this one waited.
    if (const auto ahora = LeerArchivoDiario(ruta, AlcanceLectura::Resumen);
        !std::holds_alternative<Diario>(ahora) || std::get<Diario>(ahora).deshecho)
        return no(Fin::Rechazado, u"La modificación del diario «"_s + ruta + u"» ya se deshizo."_s);
    const QStringList& clave = tabla.clave();
    if (clave.join(u'\t').compare(diario.cabecera.clave.join(u'\t'), Qt::CaseInsensitive) != 0)
        return no(Fin::Rechazado, u"La clave de MA_CUENTAS es ahora "_s + clave.join(u", "_s) +
                                      u" y el diario anotó las cuentas por "_s + diario.cabecera.clave.join(u", "_s) +
                                      u'.');

    // Every row now: the journalled ones by key, the others only by code (for the collision check).
    const std::size_t n = diario.cuentas.size();
    QHash<QString, std::size_t> porClave;
    porClave.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i)
        porClave.insert(huella(diario.cuentas[i].clave, [](const ValorGuardado& v) { return v; }), i);
    std::vector<std::optional<ValorGuardado>> actuales(n);
    std::vector<QString> otros;
    tabla.recorrer([&](std::span<const vb::Variant> k, const ValorGuardado& v) {
        const auto i = porClave.constFind(huella(k, [](const vb::Variant& x) { return ValorGuardado::deVariant(x); }));
        if (i != porClave.cend())
            actuales[i.value()] = v;
        else if (v.tipo != ValorGuardado::Tipo::Nulo)
            otros.push_back(v.codigo());
    });

    QStringList diferencias;
    for (std::size_t i = 0; i < n; ++i) {
        const CuentaDiario& c = diario.cuentas[i];
        const QString fila = tabla.describirClave(c.clave) + u": "_s;
        if (!actuales[i])
            diferencias << fila + u"la cuenta ya no existe"_s;
        else if (!(*actuales[i] == c.nuevo))
            diferencias << fila + u"tenía "_s + mostrado(c.nuevo) + u" y ahora tiene "_s + mostrado(*actuales[i]);
    }
    if (!diferencias.isEmpty())
        return no(Fin::Rechazado,
                  QString::number(diferencias.size()) +
                      u" cuentas cambiaron después de la modificación; no se restauró ninguna."_s,
                  diferencias);

    // Codes added since may hold an old code again: restoring it would repeat it.
    const std::vector<Colision> colisiones = BuscarColisiones(
        n + otros.size(), [&](std::size_t i) { return i < n ? diario.cuentas[i].nuevo.codigo() : otros[i - n]; },
        [&](std::size_t i) { return i < n ? diario.cuentas[i].anterior.codigo() : otros[i - n]; });
    if (!colisiones.empty()) {
        QStringList lineas;
        for (const Colision& c : colisiones) lineas << LineaColision(c);
        return no(Fin::Rechazado,
                  u"Restaurar los códigos anteriores repetiría "_s + QString::number(colisiones.size()) +
                      u" códigos de cuentas creadas o cambiadas después; no se restauró ninguna."_s,
                  lineas);
    }

    // The run wrote in ascending length of the old codes: descending length frees each old code
    // before it is set again, and no two rows restored in one step can clash.
    EscrituraPorPasos escritura(tabla);
    for (const CuentaDiario& c : diario.cuentas)
        escritura.agregar(c.clave, c.nuevo, c.anterior,
                          static_cast<int>(LargoEnCaracteres(SinBlancos(c.anterior.codigo()))));
    escritura.escribir(EscrituraPorPasos::Orden::Descendente, opciones.progreso);
    transaccion.confirmar();
    try {
        MarcarDeshecho(ruta, {QDateTime::currentDateTime(), LoginDelSistema(), d.gUsuario});
    } catch (const vb::Error& e) {
        throw vb::Error(e.number(),
                        u"Se restauraron los códigos anteriores, pero no se pudo marcar el diario como deshecho: "_s +
                            e.description(),
                        e.source());
    }

    ResultadoDeshacer r;
    r.restauradas = static_cast<long>(n);
    return r;
}
