#include "app/migracion.h"

#include "app/IniciarSistema.h"
#include "app/cerrojo.h"
#include "app/diario.h"
#include "app/identidad_base.h"
#include "app/tabla_cuentas.h"
#include "app/transaccion.h"
#include "component/aplicacion.h"
#include "db/DB_Dll.h"
#include "vb/error.h"
#include "vb/text.h"

#include <QDir>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kNadaCambio = u"\r\rNo se modificó ninguna cuenta: se deshicieron todos los cambios."_s;

// Index of the character after the first `n` characters of `t`.
qsizetype despuesDe(QStringView t, qsizetype n) {
    qsizetype i = 0;
    for (; i < t.size() && n > 0; --n)
        i += (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) ? 2 : 1;
    return i;
}

PlanMigracion planificar(TablaCuentas& tabla) {
    PlanMigracion plan;
    plan.clave = tabla.clave();
    // Every code that is not Null, and which change it has (-1 none), for the collision check.
    std::vector<QString> codigos;
    std::vector<std::int32_t> cambio;
    plan.leidas = tabla.recorrer([&](std::span<const vb::Variant> clave, const ValorGuardado& v) {
        if (v.tipo == ValorGuardado::Tipo::Nulo) return;
        QString codigo = v.codigo();
        if (NuevoCodigo(codigo).isEmpty()) {
            cambio.push_back(-1);
        } else {
            cambio.push_back(static_cast<std::int32_t>(plan.anteriores.size()));
            plan.claves.insert(plan.claves.end(), clave.begin(), clave.end());
            plan.anteriores.push_back(v);
        }
        codigos.push_back(std::move(codigo));
    });
    plan.colisiones = BuscarColisiones(
        codigos.size(), [&](std::size_t i) { return codigos[i]; },
        [&](std::size_t i) { return cambio[i] < 0 ? codigos[i] : NuevoCodigo(codigos[i]); });

    // Every new code is shorter than its old one, so writing in ascending length of the old
    // codes never sets a code that a row not yet written still holds (unless the final state
    // repeats it too, which the collision check has refused). Stable: table order within a length.
    std::vector<std::uint32_t> porLargo;
    std::vector<qsizetype> largos(plan.cambiadas());
    qsizetype maximo = 0;
    for (std::size_t i = 0; i < plan.cambiadas(); ++i) {
        largos[i] = LargoEnCaracteres(plan.anterior(i));
        maximo = std::max(maximo, largos[i]);
    }
    std::vector<std::size_t> desde(static_cast<std::size_t>(maximo) + 2, 0);
    for (qsizetype l : largos) ++desde[static_cast<std::size_t>(l) + 1];
    for (std::size_t l = 1; l < desde.size(); ++l) desde[l] += desde[l - 1];
    plan.orden.resize(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        plan.orden[desde[static_cast<std::size_t>(largos[i])]++] = static_cast<std::uint32_t>(i);
    return plan;
}

void escribirCambios(TablaCuentas& tabla, const PlanMigracion& plan, const OpcionesMigracion& opciones) {
    const long total = static_cast<long>(plan.cambiadas());
    std::vector<ValorGuardado> clave(static_cast<std::size_t>(plan.clave.size()));
    long hechas = 0;
    for (std::uint32_t i : plan.orden) {
        const auto k = plan.claveDe(i);
        for (std::size_t c = 0; c < clave.size(); ++c) clave[c] = ValorGuardado::deVariant(k[c]);
        tabla.escribir(clave, plan.anteriores[i], plan.nuevoGuardado(i));
        if (opciones.progreso && ++hechas % 1000 == 0) opciones.progreso(hechas, total);
    }
    if (opciones.progreso) opciones.progreso(total, total);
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

std::span<const vb::Variant> PlanMigracion::claveDe(std::size_t i) const {
    const auto n = static_cast<std::size_t>(clave.size());
    return std::span<const vb::Variant>(claves).subspan(i * n, n);
}

QString PlanMigracion::anterior(std::size_t i) const { return vb::Trim(anteriores[i].codigo()); }

QString PlanMigracion::nuevo(std::size_t i) const { return NuevoCodigo(anteriores[i].codigo()); }

ValorGuardado PlanMigracion::nuevoGuardado(std::size_t i) const { return anteriores[i].conCodigo(nuevo(i)); }

qsizetype LargoEnCaracteres(QStringView texto) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < texto.size(); ++n)
        i += (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) ? 2 : 1;
    return n;
}

QString NuevoCodigo(const QString& codigo) {
    const QString v = vb::Trim(codigo);
    if (LargoEnCaracteres(v) < 5) return {};
    return vb::Trim(v.left(despuesDe(v, 2)) + v.mid(despuesDe(v, 4)));
}

QString CarpetaDeLaAplicacion() {
    const QString ruta = Aplicacion().RutaAplicacion();
    return ruta.isEmpty() ? CarpetaAplicacion() : ruta;
}

QString CarpetaDiarios() { return CarpetaDeLaAplicacion() + u"migraciones"_s; }

QString LoginDelSistema() {
    if (const passwd* p = ::getpwuid(::getuid()); p && p->pw_name) return QString::fromLocal8Bit(p->pw_name);
    return qEnvironmentVariable("USER");
}

QString NombreDelEquipo() { return QSysInfo::machineHostName(); }

ResultadoMigracion PrevisualizarMigracion() {
    const IdentidadBase base = IdentidadBase::actual();
    TablaCuentas tabla = tablaDeLaConexion(base);
    tabla.comprobar();
    ResultadoMigracion r = resultado(planificar(tabla), Desenlace::Simulada);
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
        const std::optional<Antecedente> antes = UltimaMigracion(CarpetaDiarios(), base);
        if (antes && !opciones.simular && !opciones.repetir &&
            !(opciones.confirmarRepeticion && opciones.confirmarRepeticion(*antes))) {
            r.desenlace = Desenlace::YaMigrada;
            r.antecedente = antes;
            return r;
        }
        const QDateTime inicio = QDateTime::currentDateTime();
        r = resultado(planificar(tabla), Desenlace::Hecha);
        r.antecedente = antes;
        if (!r.plan.colisiones.empty()) {
            r.desenlace = Desenlace::Colisiones;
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
