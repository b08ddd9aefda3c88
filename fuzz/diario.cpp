// The migration journal's reader: any bytes give a journal or a typed error; the summary
// reading agrees with the full one; and any field, escaped, reads back as itself.
#include "migracion/diario.h"
#include "comun.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const auto completo = LeerDiario(bytes, AlcanceLectura::Completo);
    const auto resumen = LeerDiario(bytes, AlcanceLectura::Resumen);
    if (const Diario* d = std::get_if<Diario>(&completo)) {
        const Diario* r = std::get_if<Diario>(&resumen);
        fuzz::exigir(r != nullptr, "lo que se lee entero también se lee en resumen");
        fuzz::exigir(r->lineas == d->lineas && r->completo == d->completo && r->confirmado == d->confirmado &&
                         r->vigente() == d->vigente() && r->cabecera.base == d->cabecera.base,
                     "el resumen dice lo mismo que la lectura entera");
        fuzz::exigir(static_cast<long>(d->cuentas.size()) == d->lineas, "una cuenta por línea leída");
    } else {
        std::get<ErrorDiario>(completo).texto();
    }

    // Any text, lone surrogates included (the input read as UTF-16 units), escapes and reads back.
    QString campo(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    const QByteArray escapado = EscaparCampo(campo);
    fuzz::exigir(!escapado.contains('\t') && !escapado.contains('\n') && !escapado.contains('\r'),
                 "un campo escapado no tiene separadores");
    const std::optional<QString> vuelta = DesescaparCampo(escapado);
    fuzz::exigir(vuelta && *vuelta == campo, "un campo escapado se lee igual");
    fuzz::exigirLineal(data, size, QString::fromLatin1(bytes),
                       [](const QString& x) { LeerDiario(x.toLatin1(), AlcanceLectura::Completo); });
    return 0;
}
