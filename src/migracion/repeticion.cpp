#include "migracion/repeticion.h"

#include "db/DB_Dll.h"
#include "migracion/carpetas.h"
#include "migracion/tabla_cuentas.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

DiariosDeLaCarpeta LeerDiarios(const QString& carpeta) {
    DiariosDeLaCarpeta r;
    for (const QString& nombre : QDir(carpeta).entryList({u"*.diario"_s}, QDir::Files, QDir::Name)) {
        const QString ruta = QDir(carpeta).filePath(nombre);
        auto leido = LeerArchivoDiario(ruta, AlcanceLectura::Resumen);
        if (Diario* d = std::get_if<Diario>(&leido))
            r.diarios.push_back({ruta, std::move(*d)});
        else
            r.ilegibles << u"No se pudo leer el diario «"_s + ruta + u"»: "_s + std::get<ErrorDiario>(leido).texto() +
                               u'.';
    }
    return r;
}

DiarioLeido* DiarioDelRegistro(std::vector<DiarioLeido>& diarios, const RegistroMigracion& registro) {
    for (DiarioLeido& d : diarios)
        if (d.resumen.completo && !d.resumen.huella.isEmpty() &&
            d.resumen.huella.compare(registro.valor, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

std::optional<Antecedente> UltimaMigracion(const std::optional<RegistroMigracion>& registro,
                                           std::vector<DiarioLeido>& diarios, const IdentidadBase& base) {
    if (registro) {
        Antecedente a{{}, registro->fecha, registro->usuario, registro->cambiadas, false};
        if (const DiarioLeido* d = DiarioDelRegistro(diarios, *registro)) {
            a.diario = d->ruta;
            if (d->resumen.confirmado) a.fecha = *d->resumen.confirmado;
            a.usuario = d->resumen.cabecera.usuario;
            a.cambiadas = d->resumen.cabecera.cambiadas;
        }
        return a;
    }
    std::optional<Antecedente> ultima;
    for (const auto& [ruta, d] : diarios) {
        if (d.version >= 2 || !d.vigente() || !IdentidadBase{d.cabecera.servidor, d.cabecera.base}.misma(base))
            continue;
        if (ultima && *d.confirmado < ultima->fecha) continue;
        ultima = Antecedente{ruta, *d.confirmado, d.cabecera.usuario, d.cabecera.cambiadas, true};
    }
    return ultima;
}

std::optional<QString> ConfirmarInterrumpida(std::vector<DiarioLeido>& diarios,
                                             const std::optional<RegistroMigracion>& registro) {
    if (!registro) return std::nullopt;
    DiarioLeido* d = DiarioDelRegistro(diarios, *registro);
    if (!d || d->resumen.confirmado) return std::nullopt;
    const QDateTime fecha = QFileInfo(d->ruta).lastModified();
    MarcarConfirmado(d->ruta, fecha);
    d->resumen.confirmado = fecha;
    return d->ruta;
}

std::optional<Antecedente> MigracionRegistrada() {
    DB_Dll& d = db();
    d.Cnn();
    const IdentidadBase base = IdentidadBase::actual();
    TablaCuentas tabla(d.gCnn, d.EsOracle(), base.base);
    const std::optional<RegistroMigracion> registro = LeerRegistro(tabla);
    DiariosDeLaCarpeta diarios = LeerDiarios(CarpetaDiarios());
    return UltimaMigracion(registro, diarios.diarios, base);
}

QString YaMigrada(const Antecedente& a) {
    QString t = u"Esta base de datos ya fue migrada"_s;
    if (a.fecha.isValid()) t += u" el "_s + a.fecha.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s);
    if (!a.usuario.isEmpty()) t += u" por "_s + a.usuario;
    if (a.cambiadas >= 0) t += u" ("_s + QString::number(a.cambiadas) + u" cuentas modificadas)"_s;
    return t + u'.';
}

QString PreguntaRepeticion(const Antecedente& a) { return YaMigrada(a) + u" ¿Desea ejecutar el proceso otra vez?"_s; }
