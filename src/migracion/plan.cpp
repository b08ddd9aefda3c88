#include "migracion/plan.h"

#include "migracion/codigo.h"
#include "migracion/tabla_cuentas.h"
#include "vb/text.h"

#include <algorithm>

PlanMigracion PlanificarMigracion(TablaCuentas& tabla) {
    PlanMigracion plan;
    plan.clave = tabla.clave();
    // Every code that is not Null, and which change it has (-1 none), for the collision check.
    std::vector<QString> codigos;
    std::vector<std::int32_t> cambio;
    std::uint32_t fila = 0;
    plan.leidas = tabla.recorrer(
        [&](std::span<const vb::Variant> clave, const ValorGuardado& v) {
            const std::uint32_t esta = fila++;
            if (v.tipo == ValorGuardado::Tipo::Nulo) return;
            QString codigo = v.codigo();
            const qsizetype largo = LargoEnCaracteres(SinBlancos(codigo));
            if (largo < 5) {
                cambio.push_back(-1);
            } else {
                cambio.push_back(static_cast<std::int32_t>(plan.anteriores.size()));
                plan.claves.insert(plan.claves.end(), clave.begin(), clave.end());
                plan.anteriores.push_back(v);
                plan.largos.push_back(static_cast<std::uint16_t>(std::min<qsizetype>(largo, 0xFFFF)));
                plan.filas.push_back(esta);
            }
            codigos.push_back(std::move(codigo));
        },
        [&](long filas) {
            const auto n = static_cast<std::size_t>(filas);
            codigos.reserve(n);
            cambio.reserve(n);
            plan.anteriores.reserve(n);
            plan.largos.reserve(n);
            plan.filas.reserve(n);
            plan.claves.reserve(n * static_cast<std::size_t>(plan.clave.size()));
        });
    plan.colisiones = BuscarColisiones(
        codigos.size(), [&](std::size_t i) { return codigos[i]; },
        [&](std::size_t i) { return cambio[i] < 0 ? codigos[i] : NuevoCodigo(codigos[i]); });

    // The order of writing. A change whose new code no other changed account holds now can be
    // written at any time (an unchanged account holding it would be a collision): these go
    // first, in table order. The others wait for the accounts that hold their new codes; as
    // every new code is shorter than its old one, ascending length of the old codes frees each
    // code before it is taken. Codes are compared by hash (trimmed, without case), so a chance
    // equal hash only makes a change wait. BLOB codes wait too: they are written by statement.
    std::vector<std::pair<std::size_t, std::uint32_t>> anteriores;
    anteriores.reserve(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        anteriores.emplace_back(HuellaCodigo(plan.anteriores[i].codigo()), static_cast<std::uint32_t>(i));
    std::sort(anteriores.begin(), anteriores.end());
    std::vector<bool> espera(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i) {
        const std::size_t h = HuellaCodigo(plan.nuevo(i));
        const auto p = std::lower_bound(anteriores.begin(), anteriores.end(), std::pair{h, std::uint32_t{0}});
        espera[i] = (p != anteriores.end() && p->first == h) || plan.anteriores[i].tipo == ValorGuardado::Tipo::Binario;
    }
    anteriores = {};
    plan.orden.reserve(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        if (!espera[i]) plan.orden.push_back(static_cast<std::uint32_t>(i));
    plan.porFila = plan.orden.size();
    std::vector<std::size_t> desde(0x10000 + 1, 0);
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        if (espera[i]) ++desde[std::size_t{plan.largos[i]} + 1];
    for (std::size_t l = 1; l < desde.size(); ++l) desde[l] += desde[l - 1];
    plan.orden.resize(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        if (espera[i]) plan.orden[plan.porFila + desde[plan.largos[i]]++] = static_cast<std::uint32_t>(i);
    return plan;
}

std::span<const vb::Variant> PlanMigracion::claveDe(std::size_t i) const {
    const auto n = static_cast<std::size_t>(clave.size());
    return std::span<const vb::Variant>(claves).subspan(i * n, n);
}

QString PlanMigracion::anterior(std::size_t i) const { return vb::Trim(anteriores[i].codigo()); }

QString PlanMigracion::nuevo(std::size_t i) const { return NuevoCodigo(anteriores[i].codigo()); }

ValorGuardado PlanMigracion::nuevoGuardado(std::size_t i) const { return anteriores[i].conCodigo(nuevo(i)); }
