#include "migracion/repeticion.h"

#include "migracion/diario.h"
#include "migracion/tabla_cuentas.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

std::vector<DiarioLeido> DiariosDeLaBase(const QString& carpeta, const IdentidadBase& base) {
    std::vector<DiarioLeido> diarios;
    for (const QString& nombre : QDir(carpeta).entryList({u"*.diario"_s}, QDir::Files, QDir::Name)) {
        const QString ruta = QDir(carpeta).filePath(nombre);
        auto leido = LeerArchivoDiario(ruta, AlcanceLectura::Resumen);
        Diario* d = std::get_if<Diario>(&leido);
        if (!d || !IdentidadBase{d->cabecera.servidor, d->cabecera.base}.misma(base)) continue;
        diarios.push_back({ruta, std::move(*d)});
    }
    return diarios;
}

std::optional<Antecedente> UltimaMigracion(const std::vector<DiarioLeido>& diarios) {
    std::optional<Antecedente> ultima;
    for (const auto& [ruta, d] : diarios) {
        if (!d.vigente()) continue;
        if (ultima && *d.confirmado < ultima->fecha) continue;
        ultima = Antecedente{ruta, *d.confirmado, d.cabecera.usuario, d.cabecera.cambiadas};
    }
    return ultima;
}

std::optional<Antecedente> UltimaMigracion(const QString& carpeta, const IdentidadBase& base) {
    return UltimaMigracion(DiariosDeLaBase(carpeta, base));
}

namespace {

// A row key as one text, to match the rows read with the journal's.
QString huella(std::span<const ValorGuardado> clave) {
    QString h;
    for (const ValorGuardado& v : clave) h += QChar(static_cast<char16_t>(v.tipo)) + v.texto + QChar(u'\x1F');
    return h;
}

// Every journalled row is in the table with the journal's new code.
bool tieneLosNuevos(TablaCuentas& tabla, const Diario& diario) {
    if (tabla.clave().join(u'\t').compare(diario.cabecera.clave.join(u'\t'), Qt::CaseInsensitive) != 0) return false;
    QHash<QString, std::size_t> porClave;
    porClave.reserve(static_cast<qsizetype>(diario.cuentas.size()));
    for (std::size_t i = 0; i < diario.cuentas.size(); ++i) porClave.insert(huella(diario.cuentas[i].clave), i);
    std::size_t iguales = 0;
    std::vector<ValorGuardado> clave;
    tabla.recorrer([&](std::span<const vb::Variant> k, const ValorGuardado& v) {
        clave.clear();
        for (const vb::Variant& x : k) clave.push_back(ValorGuardado::deVariant(x));
        const auto i = porClave.constFind(huella(clave));
        if (i != porClave.cend() && v == diario.cuentas[i.value()].nuevo) ++iguales;
    });
    return iguales == diario.cuentas.size();
}

}  // namespace

QStringList ConfirmarInterrumpidas(std::vector<DiarioLeido>& diarios, TablaCuentas& tabla) {
    // Only the newest journal can be such a run: every run after it would have confirmed it first.
    // An older unconfirmed one was rolled back, even when a later run wrote the same codes. Newest
    // by the run's start (runs of a base take turns under the locks); names of one second do not
    // sort by time.
    DiarioLeido* ultimo = nullptr;
    for (DiarioLeido& d : diarios)
        if (!ultimo || d.resumen.cabecera.inicio >= ultimo->resumen.cabecera.inicio) ultimo = &d;
    if (!ultimo) return {};
    Diario& r = ultimo->resumen;
    if (!r.completo || r.confirmado || r.lineas == 0) return {};
    const auto leido = LeerArchivoDiario(ultimo->ruta);
    const Diario* d = std::get_if<Diario>(&leido);
    if (!d || !tieneLosNuevos(tabla, *d)) return {};
    const QDateTime fecha = QFileInfo(ultimo->ruta).lastModified();
    MarcarConfirmado(ultimo->ruta, fecha);
    r.confirmado = fecha;
    return {ultimo->ruta};
}

QString YaMigrada(const Antecedente& a) {
    return u"Esta base de datos ya fue migrada el "_s + a.fecha.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s) +
           u" por "_s + a.usuario + u" ("_s + QString::number(a.cambiadas) + u" cuentas modificadas)."_s;
}

QString PreguntaRepeticion(const Antecedente& a) { return YaMigrada(a) + u" ¿Desea ejecutar el proceso otra vez?"_s; }
