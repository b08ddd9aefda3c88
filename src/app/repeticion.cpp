/*
 * Finds the last confirmed migration of a database among the journal files and words the messages
 * that refer to it.
 */
#include "app/repeticion.h"

#include "app/diario.h"

#include <QDir>

using namespace Qt::StringLiterals;

std::optional<Antecedente> UltimaMigracion(const QString& carpeta, const IdentidadBase& base) {
    std::optional<Antecedente> ultima;
    // Files are read in name order, summary only; a later file with an equal date replaces the
    // earlier one, since only strictly earlier dates are skipped.
    const QStringList archivos = QDir(carpeta).entryList({u"*.diario"_s}, QDir::Files, QDir::Name);
    for (const QString& nombre : archivos) {
        const QString ruta = QDir(carpeta).filePath(nombre);
        const auto leido = LeerArchivoDiario(ruta, AlcanceLectura::Resumen);
        const Diario* d = std::get_if<Diario>(&leido);
        if (!d || !d->vigente()) continue;
        if (!IdentidadBase{d->cabecera.servidor, d->cabecera.base}.misma(base)) continue;
        if (ultima && *d->confirmado < ultima->fecha) continue;
        ultima = Antecedente{ruta, *d->confirmado, d->cabecera.usuario, d->cabecera.cambiadas};
    }
    return ultima;
}

QString YaMigrada(const Antecedente& a) {
    // The commit date is shown in local time.
    return u"Esta base de datos ya fue migrada el "_s + a.fecha.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s) +
           u" por "_s + a.usuario + u" ("_s + QString::number(a.cambiadas) + u" cuentas modificadas)."_s;
}

QString PreguntaRepeticion(const Antecedente& a) { return YaMigrada(a) + u" ¿Desea ejecutar el proceso otra vez?"_s; }
