#include "migracion/migracion.h"

#include "db/DB_Dll.h"
#include "migracion/carpetas.h"
#include "migracion/cerrojo.h"
#include "migracion/diario.h"
#include "migracion/identidad_base.h"
#include "migracion/tabla_cuentas.h"
#include "migracion/transaccion.h"
#include "vb/error.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNadaCambio = u"\r\rNo se modificó ninguna cuenta: se deshicieron todos los cambios."_s;

void escribirCambios(TablaCuentas& tabla, const PlanMigracion& plan, const OpcionesMigracion& opciones) {
    const long total = static_cast<long>(plan.cambiadas());
    long hechas = 0;
    auto avanzar = [&](long ahora) {
        if (opciones.progreso && (ahora / 1000 != hechas / 1000 || ahora == total)) opciones.progreso(ahora, total);
        hechas = ahora;
    };
    // First the changes that can go at any time, row by row through the recordset.
    std::size_t siguiente = 0;
    ValorGuardado nuevo;
    tabla.escribirFilas([&](long fila) -> const ValorGuardado* {
        if (siguiente >= plan.porFila || plan.filas[plan.orden[siguiente]] != static_cast<std::uint32_t>(fila))
            return nullptr;
        nuevo = plan.nuevoGuardado(plan.orden[siguiente++]);
        avanzar(static_cast<long>(siguiente));
        return &nuevo;
    });
    // Then the ones that wait, by statement in ascending length.
    const auto columnas = static_cast<std::size_t>(plan.clave.size());
    tabla.escribir(
        plan.cambiadas() - plan.porFila,
        [&](std::size_t n) {
            const std::uint32_t i = plan.orden[plan.porFila + n];
            TablaCuentas::Cambio c{std::vector<ValorGuardado>(columnas), plan.anteriores[i], plan.nuevoGuardado(i)};
            const auto k = plan.claveDe(i);
            for (std::size_t j = 0; j < columnas; ++j) c.clave[j] = ValorGuardado::deVariant(k[j]);
            return c;
        },
        // Rows of one length cannot take a code another of them holds: they may share a statement.
        [&](std::size_t n) { return plan.largos[plan.orden[plan.porFila + n]]; },
        [&](long h, long) { avanzar(static_cast<long>(plan.porFila) + h); });
    if (opciones.progreso && hechas != total) opciones.progreso(total, total);
}

QString escribirDiario(const PlanMigracion& plan, const IdentidadBase& base, const QDateTime& inicio) {
    CabeceraDiario c;
    c.servidor = base.servidor;
    c.base = base.base;
    c.usuario = db().gUsuario;
    c.login = LoginDelSistema();
    c.equipo = NombreDelEquipo();
    c.inicio = inicio;
    c.leidas = plan.leidas;
    c.cambiadas = static_cast<long>(plan.cambiadas());
    c.clave = plan.clave;
    EscritorDiario diario(CarpetaDiarios(), base.nombre(), c);
    for (std::uint32_t i : plan.orden) diario.cuenta(plan.claveDe(i), plan.anteriores[i], plan.nuevoGuardado(i));
    diario.cerrar();
    return diario.ruta();
}

TablaCuentas tablaDeLaConexion(const IdentidadBase& base) {
    DB_Dll& d = db();
    d.Cnn();
    return TablaCuentas(d.gCnn, d.EsOracle(), base.base);
}

ResultadoMigracion resultado(PlanMigracion plan, Desenlace desenlace) {
    ResultadoMigracion r;
    r.desenlace = desenlace;
    r.leidas = plan.leidas;
    r.cambiadas = static_cast<long>(plan.cambiadas());
    r.plan = std::move(plan);
    return r;
}

}  // namespace

ResultadoMigracion PrevisualizarMigracion() {
    const IdentidadBase base = IdentidadBase::actual();
    TablaCuentas tabla = tablaDeLaConexion(base);
    tabla.comprobar();
    ResultadoMigracion r = resultado(PlanificarMigracion(tabla), Desenlace::Simulada);
    if (!r.plan.colisiones.empty()) r.desenlace = Desenlace::Colisiones;
    r.antecedente = UltimaMigracion(CarpetaDiarios(), base);
    return r;
}

ResultadoMigracion MigrarCuentas(const OpcionesMigracion& opciones) {
    const IdentidadBase base = IdentidadBase::actual();
    ResultadoMigracion r;
    bool confirmada = false;
    try {
        TablaCuentas tabla = tablaDeLaConexion(base);
        tabla.comprobar();
        // Locks first, then the guard: a run that waited sees the journal of the one before it.
        CerrojoBase cerrojo(CarpetaDeLaAplicacion(), base, db().Cnn().CommandTimeout(), opciones.aviso);
        Transaccion transaccion(tabla);
        std::vector<DiarioLeido> diarios = DiariosDeLaBase(CarpetaDiarios(), base);
        for (const QString& ruta : ConfirmarInterrumpidas(diarios, tabla))
            if (opciones.aviso)
                opciones.aviso(u"El diario «"_s + ruta +
                               u"» es de una ejecución interrumpida después de guardar los cambios: se marcó como "
                               u"confirmado."_s);
        const std::optional<Antecedente> antes = UltimaMigracion(diarios);
        if (antes && !opciones.simular && !opciones.repetir &&
            !(opciones.confirmarRepeticion && opciones.confirmarRepeticion(*antes))) {
            r.desenlace = Desenlace::YaMigrada;
            r.antecedente = antes;
            return r;
        }
        const QDateTime inicio = QDateTime::currentDateTime();
        r = resultado(PlanificarMigracion(tabla), Desenlace::Hecha);
        r.antecedente = antes;
        if (!r.plan.colisiones.empty()) {
            r.desenlace = Desenlace::Colisiones;
            return r;
        }
        if (!opciones.simular && r.cambiadas > 0 && opciones.confirmarEscritura &&
            !opciones.confirmarEscritura(r.plan)) {
            r.desenlace = Desenlace::Cancelada;
            return r;
        }
        if (opciones.simular) {
            escribirCambios(tabla, r.plan, opciones);
            transaccion.deshacer();
            r.desenlace = Desenlace::Simulada;
            return r;
        }
        if (r.cambiadas > 0) r.diario = escribirDiario(r.plan, base, inicio);
        escribirCambios(tabla, r.plan, opciones);
        transaccion.confirmar();
        confirmada = true;
        // Still under the lock file, so the next run on this computer sees the mark.
        if (!r.diario.isEmpty()) MarcarConfirmado(r.diario, QDateTime::currentDateTime());
    } catch (const vb::Error& e) {
        if (confirmada)
            throw vb::Error(e.number(),
                            u"Las cuentas se modificaron, pero no se pudo marcar como confirmado el diario «"_s +
                                r.diario + u"»: "_s + e.description(),
                            e.source());
        throw vb::Error(e.number(), e.description() + kNadaCambio, e.source());
    }
    return r;
}
