#include "migracion/plan.h"

#include "migracion/codigo.h"
#include "migracion/tabla_cuentas.h"
#include "vb/text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

PlanMigracion PlanificarMigracion(TablaCuentas& tabla) {
    PlanMigracion plan;
    plan.clave = tabla.clave();
    plan.claveConCodigo = tabla.claveConCodigo();
    // Within the scope of the table's unique key, where it has one: each row's, for the check.
    const bool conAmbito = !tabla.ambito().isEmpty();
    std::vector<QString> ambitos;
    // For the collision check, every code that is not Null: where it is (>= 0: the change of that
    // number; < 0: -1 - its place in `quedan`, the codes that stay) and the hash of its final code.
    std::vector<std::int32_t> donde;
    std::vector<QString> quedan;
    std::vector<std::size_t> huellas;
    plan.leidas = tabla.recorrer(
        [&](std::span<const vb::Variant> clave, const ValorGuardado& v) {
            if (v.tipo == ValorGuardado::Tipo::Nulo) return;
            QString codigo = v.codigo();
            const PartesDelNuevo nuevo = PartesDelNuevoCodigo(codigo);
            if (conAmbito) ambitos.push_back(tabla.ambitoDeLaFila());
            const QString& ambito = conAmbito ? ambitos.back() : QString();
            if (!nuevo.cambia()) {
                donde.push_back(-1 - static_cast<std::int32_t>(quedan.size()));
                huellas.push_back(HuellaEnAmbito(HuellaCodigo(codigo), ambito));
                quedan.push_back(std::move(codigo));
                return;
            }
            const qsizetype largo = LargoEnCaracteres(SinBlancos(codigo));
            donde.push_back(static_cast<std::int32_t>(plan.anteriores.size()));
            huellas.push_back(HuellaEnAmbito(HuellaCodigo(nuevo.cabeza, nuevo.cola), ambito));
            plan.claves.insert(plan.claves.end(), clave.begin(), clave.end());
            plan.anteriores.push_back(v);
            plan.largos.push_back(static_cast<std::uint16_t>(std::min<qsizetype>(largo, 0xFFFF)));
        },
        [&](long filas) {
            if (filas < 0) return;
            const auto n = static_cast<std::size_t>(filas);
            donde.reserve(n);
            huellas.reserve(n);
            plan.anteriores.reserve(n);
            plan.largos.reserve(n);
            plan.claves.reserve(n * static_cast<std::size_t>(plan.clave.size()));
        });
    auto codigo = [&](std::size_t i) {
        return donde[i] >= 0 ? plan.anteriores[static_cast<std::size_t>(donde[i])].codigo()
                             : quedan[static_cast<std::size_t>(-1 - donde[i])];
    };
    plan.colisiones = BuscarColisiones(
        std::move(huellas), codigo,
        [&](std::size_t i) { return donde[i] >= 0 ? plan.nuevo(static_cast<std::size_t>(donde[i])) : codigo(i); },
        conAmbito ? std::function<QString(std::size_t)>([&](std::size_t i) { return ambitos[i]; })
                  : std::function<QString(std::size_t)>());

    // The order of writing: ascending length of the old codes (table order within a length). Every
    // new code is two characters shorter than its old one, so a code another account must give up
    // is given up in an earlier step, and no two accounts of one step can take each other's code
    // (an account that keeps its code and holds a new one would be a collision).
    std::vector<std::size_t> desde(0x10000 + 1, 0);
    for (std::size_t i = 0; i < plan.cambiadas(); ++i) ++desde[std::size_t{plan.largos[i]} + 1];
    for (std::size_t l = 1; l < desde.size(); ++l) desde[l] += desde[l - 1];
    plan.orden.resize(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        plan.orden[desde[plan.largos[i]]++] = static_cast<std::uint32_t>(i);
    return plan;
}

QStringList PlanMigracion::identidad() const {
    QStringList i = clave;
    if (claveConCodigo) i << u"CODIGO"_s;
    return i;
}

std::span<const vb::Variant> PlanMigracion::claveDe(std::size_t i) const {
    const auto n = static_cast<std::size_t>(clave.size());
    return std::span<const vb::Variant>(claves).subspan(i * n, n);
}

QString PlanMigracion::anterior(std::size_t i) const { return vb::Trim(anteriores[i].codigo()); }

QString PlanMigracion::nuevo(std::size_t i) const { return NuevoCodigo(anteriores[i].codigo()); }

ValorGuardado PlanMigracion::nuevoGuardado(std::size_t i) const { return anteriores[i].conCodigo(nuevo(i)); }
