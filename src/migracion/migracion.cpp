#include "migracion/migracion.h"

#include "db/DB_Dll.h"
#include "migracion/carpetas.h"
#include "migracion/cerrojo.h"
#include "migracion/diario.h"
#include "migracion/eleccion_referencias.h"
#include "migracion/escritura.h"
#include "migracion/escritura_referencias.h"
#include "migracion/identidad_base.h"
#include "migracion/registro.h"
#include "migracion/tabla_cuentas.h"
#include "migracion/transaccion.h"
#include "vb/error.h"

#include <future>

using namespace Qt::StringLiterals;

namespace {

const QString kNadaCambio = u"\r\rNo se modificó ninguna cuenta: se deshicieron todos los cambios."_s;
const QString kSinConfirmar =
    u"\r\rEl servidor dio la transacción por confirmada, pero la base de datos no muestra la anotación de la "
    u"ejecución: no se la da por hecha y su diario queda sin confirmar. Revise MA_CUENTAS antes de volver a ejecutar "
    u"el proceso."_s;

void escribirCambios(TablaCuentas& tabla, const PlanMigracion& plan, const OpcionesMigracion& opciones) {
    // The plan's order is the order of writing: each row can be written as it comes.
    EscrituraPorPasos escritura(tabla, EscrituraPorPasos::Orden::Ascendente);
    std::map<int, long> filasPorPaso;
    for (const std::uint16_t largo : plan.largos) ++filasPorPaso[largo];
    escritura.preverPasos(filasPorPaso, plan.leidas);
    if (opciones.progreso) escritura.informar(opciones.progreso, static_cast<long>(plan.cambiadas()));
    for (const std::uint32_t i : plan.orden)
        escritura.agregar(plan.claveDe(i), plan.anteriores[i], plan.nuevoGuardado(i), plan.largos[i]);
    escritura.escribir(EscrituraPorPasos::Orden::Ascendente, opciones.progreso);
}

CabeceraDiario cabecera(const PlanMigracion& plan, const IdentidadBase& base, const QDateTime& inicio) {
    CabeceraDiario c;
    c.servidor = base.servidor;
    c.base = base.base;
    c.usuario = db().gUsuario;
    c.login = LoginDelSistema();
    c.equipo = NombreDelEquipo();
    c.inicio = inicio;
    c.leidas = plan.leidas;
    c.cambiadas = static_cast<long>(plan.cambiadas());
    c.clave = plan.identidad();
    return c;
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
    r.referencias = BuscarReferencias(tabla, r.plan);
    r.antecedente = MigracionRegistrada();
    return r;
}

ResultadoMigracion MigrarCuentas(const OpcionesMigracion& opciones) {
    const IdentidadBase base = IdentidadBase::actual();
    ResultadoMigracion r;
    bool confirmada = false;
    try {
        TablaCuentas tabla = tablaDeLaConexion(base);
        tabla.comprobar();
        // Locks first, then the guard: a run that waited sees the record of the one before it.
        CerrojoBase cerrojo(CarpetaDeLaAplicacion(), base, db().Cnn().CommandTimeout(), opciones.aviso);
        Transaccion transaccion(tabla);
        const std::optional<RegistroMigracion> registro = LeerRegistro(tabla);
        DiariosDeLaCarpeta carpeta = LeerDiarios(CarpetaDiarios());
        if (opciones.aviso) {
            for (const QString& ilegible : std::as_const(carpeta.ilegibles)) opciones.aviso(ilegible);
            if (const std::optional<QString> ruta = ConfirmarInterrumpida(carpeta.diarios, registro))
                opciones.aviso(u"El diario «"_s + *ruta +
                               u"» es de una ejecución interrumpida después de guardar los cambios: se marcó como "
                               u"confirmado."_s);
        } else {
            (void)ConfirmarInterrumpida(carpeta.diarios, registro);
        }
        const std::optional<Antecedente> antes = UltimaMigracion(registro, carpeta.diarios, base);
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
        r.referencias = BuscarReferencias(tabla, r.plan);
        ElegirReferencias(r.referencias, opciones.elegidas, tabla.motor());
        if (opciones.referencias) opciones.referencias(r.referencias);
        RechazarClavesQueBloquean(r.referencias);
        // A chosen place whose rows cannot be found again is refused before the question.
        PrepararReferencias(tabla, r.referencias);
        // A record the database cannot keep would leave a run that can never be undone.
        if (r.cambiadas > 0)
            ComprobarAnchoRegistro(tabla, RegistroMigracion::nuevo(QString(32, u'0'), inicio, LoginDelSistema(),
                                                                   db().gUsuario, r.cambiadas));
        if (!opciones.simular && r.cambiadas > 0 && opciones.confirmarEscritura &&
            !opciones.confirmarEscritura(r.plan)) {
            r.desenlace = Desenlace::Cancelada;
            return r;
        }
        ClavesAplazadas claves(tabla, ClavesElegidas(r.referencias));
        if (opciones.simular) {
            escribirCambios(tabla, r.plan, opciones);
            r.filasReferencias = ActualizarReferencias(tabla, r.plan, r.referencias, nullptr);
            claves.comprobar();
            transaccion.deshacer();
            r.desenlace = Desenlace::Simulada;
            return r;
        }
        if (r.cambiadas == 0) {
            transaccion.confirmar();
            return r;
        }
        // The journal's file is made here (a folder that cannot take it stops the run before any
        // write); its lines are written and forced to disk on a thread of their own while the
        // database takes the changes. Then the database records the run by the journal's huella, in
        // the same transaction; the commit waits for both.
        CabeceraDiario c = cabecera(r.plan, base, inicio);
        if (registro) c.previo = std::pair{registro->valor, registro->valorAux};
        c.referencias = ReferenciasDelDiario(r.referencias);
        EscritorDiario diario(PrepararCarpetaDiarios(), base.nombre(), c);
        r.diario = diario.ruta();
        // With chosen places, their rows are journalled after the accounts, and the journal closes
        // after them.
        const bool conElegidas = HayElegidas(r.referencias);
        std::future<void> lineas = std::async(std::launch::async, [&diario, &plan = r.plan, conElegidas] {
            for (const std::uint32_t i : plan.orden)
                diario.cuenta(plan.claveDe(i), plan.anteriores[i], plan.nuevoGuardado(i));
            if (!conElegidas) diario.cerrar();
        });
        escribirCambios(tabla, r.plan, opciones);
        lineas.get();
        if (conElegidas) {
            r.filasReferencias = ActualizarReferencias(tabla, r.plan, r.referencias, &diario);
            claves.comprobar();
            diario.cerrar();
        }
        const RegistroMigracion nuevo =
            RegistroMigracion::nuevo(diario.huella(), QDateTime::currentDateTime(), c.login, c.usuario, r.cambiadas);
        EscribirRegistro(tabla, nuevo, registro.has_value());
        const std::pair<QString, QString> escrito{nuevo.valor, nuevo.valorAux};
        ComprobarRegistro(tabla, escrito, u"antes de confirmar"_s);
        transaccion.confirmar();
        confirmada = true;
        // Done only when the database shows it: the commit said so, and the record is there.
        ComprobarRegistro(tabla, escrito, u"después de confirmar"_s);
        try {
            diario.marcarConfirmado(QDateTime::currentDateTime());
        } catch (const vb::Error& e) { r.sinMarca = e.description(); }
    } catch (const vb::Error& e) {
        throw vb::Error(e.number(), e.description() + (confirmada ? kSinConfirmar : kNadaCambio), e.source());
    }
    return r;
}
