/*
 * Plans and carries out the rewrite of account codes that drops the third and fourth characters of
 * every trimmed code of five or more characters. planificar reads the whole table once into a
 * PlanMigracion, finds collisions and fixes a writing order. escribirCambios applies that order in
 * two passes, and escribirDiario records the same order in a journal. MigrarCuentas ties these
 * together under the lock file and one transaction, with the repeat guard and the operator's
 * confirmations in between. PrevisualizarMigracion plans without locking or writing, and the
 * helpers count and cut by characters rather than UTF-16 units.
 */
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
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Appended to the description of every error raised before the commit; the two carriage returns
// put it below the original message.
const QString kNadaCambio = u"\r\rNo se modificó ninguna cuenta: se deshicieron todos los cambios."_s;

// Index of the character after the first `n` characters of `t`.
qsizetype despuesDe(QStringView t, qsizetype n) {
    // Stops at the end of t when it has fewer than n characters, so the result never exceeds
    // t.size(). Example: for A, B, a surrogate pair, C, D and n = 3, it steps 1, 1 and 2 units and
    // returns 4.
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
    // Counts every row, Null ones included, so filas holds each change's place in the order the
    // table gives its rows; escribirCambios matches it against the row index escribirFilas passes.
    std::uint32_t fila = 0;
    plan.leidas = tabla.recorrer(
        [&](std::span<const vb::Variant> clave, const ValorGuardado& v) {
            const std::uint32_t esta = fila++;
            // Null codes take no part at all: they are not in codigos, so they are never in the
            // collision check.
            if (v.tipo == ValorGuardado::Tipo::Nulo) return;
            QString codigo = v.codigo();
            const qsizetype largo = LargoEnCaracteres(SinBlancos(codigo));
            // Short codes stay as they are but are still listed in codigos, since a new code may
            // collide with one of them.
            if (largo < 5) {
                cambio.push_back(-1);
            } else {
                cambio.push_back(static_cast<std::int32_t>(plan.anteriores.size()));
                plan.claves.insert(plan.claves.end(), clave.begin(), clave.end());
                plan.anteriores.push_back(v);
                // Capped at 0xFFFF to fit the 16-bit field; the counting array desde below is
                // sized on this bound.
                plan.largos.push_back(static_cast<std::uint16_t>(std::min<qsizetype>(largo, 0xFFFF)));
                plan.filas.push_back(esta);
            }
            codigos.push_back(std::move(codigo));
        },
        [&](long filas) {
            // Given a row count before the visits, reserves every vector once; the key vector
            // needs one slot per key column per row.
            const auto n = static_cast<std::size_t>(filas);
            codigos.reserve(n);
            cambio.reserve(n);
            plan.anteriores.reserve(n);
            plan.largos.reserve(n);
            plan.filas.reserve(n);
            plan.claves.reserve(n * static_cast<std::size_t>(plan.clave.size()));
        });
    // Index i runs over every non-Null code in table order; its final code is itself when
    // unchanged, else NuevoCodigo of it.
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
    // Pairs of (hash of old code, change index), sorted so each new code's hash can be found by
    // binary search.
    anteriores.reserve(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        anteriores.emplace_back(HuellaCodigo(plan.anteriores[i].codigo()), static_cast<std::uint32_t>(i));
    std::sort(anteriores.begin(), anteriores.end());
    std::vector<bool> espera(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i) {
        const std::size_t h = HuellaCodigo(plan.nuevo(i));
        // Searching for {h, 0} lands on the first pair with hash h when there is one.
        const auto p = std::lower_bound(anteriores.begin(), anteriores.end(), std::pair{h, std::uint32_t{0}});
        espera[i] = (p != anteriores.end() && p->first == h) || plan.anteriores[i].tipo == ValorGuardado::Tipo::Binario;
    }
    // Releases the pairs before the 65537-entry counting array is built.
    anteriores = {};
    plan.orden.reserve(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        if (!espera[i]) plan.orden.push_back(static_cast<std::uint32_t>(i));
    // orden[0, porFila) holds the free changes in ascending table order, which escribirCambios
    // needs to match them row by row.
    plan.porFila = plan.orden.size();
    // A stable counting sort of the waiting changes by old-code length: desde[l + 1] counts length
    // l, and after the prefix sum desde[l] is the first slot for length l. Example: lengths 7, 5,
    // 7 put the 5 at slot 0 and the 7s at slots 1 and 2 in table order. A change waits for the
    // account whose old code equals its new code, two characters shorter, so that account comes
    // first: ABCDE becomes ABE before AB12CDE takes ABCDE.
    std::vector<std::size_t> desde(0x10000 + 1, 0);
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        if (espera[i]) ++desde[std::size_t{plan.largos[i]} + 1];
    for (std::size_t l = 1; l < desde.size(); ++l) desde[l] += desde[l - 1];
    plan.orden.resize(plan.cambiadas());
    for (std::size_t i = 0; i < plan.cambiadas(); ++i)
        if (espera[i]) plan.orden[plan.porFila + desde[plan.largos[i]]++] = static_cast<std::uint32_t>(i);
    return plan;
}

void escribirCambios(TablaCuentas& tabla, const PlanMigracion& plan, const OpcionesMigracion& opciones) {
    const long total = static_cast<long>(plan.cambiadas());
    long hechas = 0;
    // Reports only when the count crosses a multiple of 1000 or reaches the total: 999 to 1000
    // reports, 1000 to 1001 does not.
    auto avanzar = [&](long ahora) {
        if (opciones.progreso && (ahora / 1000 != hechas / 1000 || ahora == total)) opciones.progreso(ahora, total);
        hechas = ahora;
    };
    // First the changes that can go at any time, row by row through the recordset.
    std::size_t siguiente = 0;
    // Lives outside the callback so the pointer handed back stays valid after the callback
    // returns.
    ValorGuardado nuevo;
    tabla.escribirFilas([&](long fila) -> const ValorGuardado* {
        // Only the row of the next free change gets a value, all others nullptr; this relies on
        // orden[0, porFila) being in ascending fila order and on rows being numbered as planificar
        // counted them.
        if (siguiente >= plan.porFila || plan.filas[plan.orden[siguiente]] != static_cast<std::uint32_t>(fila))
            return nullptr;
        nuevo = plan.nuevoGuardado(plan.orden[siguiente++]);
        avanzar(static_cast<long>(siguiente));
        return &nuevo;
    });
    // Then the ones that wait, by statement in ascending length.
    const auto columnas = static_cast<std::size_t>(plan.clave.size());
    // Writes the remaining orden entries one Cambio at a time, each matched on its key and old
    // value; the third callback gives the old-code length as a grouping value, the fourth reports
    // progress offset by the changes already written.
    tabla.escribir(
        plan.cambiadas() - plan.porFila,
        [&](std::size_t n) {
            const std::uint32_t i = plan.orden[plan.porFila + n];
            TablaCuentas::Cambio c{std::vector<ValorGuardado>(columnas), plan.anteriores[i], plan.nuevoGuardado(i)};
            const auto k = plan.claveDe(i);
            // Each key Variant read by recorrer is turned into a stored value, column by column.
            for (std::size_t j = 0; j < columnas; ++j) c.clave[j] = ValorGuardado::deVariant(k[j]);
            return c;
        },
        // Rows of one length cannot take a code another of them holds: they may share a statement.
        [&](std::size_t n) { return plan.largos[plan.orden[plan.porFila + n]]; },
        [&](long h, long) { avanzar(static_cast<long>(plan.porFila) + h); });
    // Sends a last report of the total when the final step did not already send it.
    if (opciones.progreso && hechas != total) opciones.progreso(total, total);
}

// The journal lists the changes in plan.orden, the order they are written, and is closed before
// its path is returned.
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
    // The counts are copied before the plan is moved into the result.
    r.plan = std::move(plan);
    return r;
}

}  // namespace

std::span<const vb::Variant> PlanMigracion::claveDe(std::size_t i) const {
    const auto n = static_cast<std::size_t>(clave.size());
    // Keys are stored flat, n values per change: with two key columns, change 3 is values 6 and 7.
    return std::span<const vb::Variant>(claves).subspan(i * n, n);
}

QString PlanMigracion::anterior(std::size_t i) const { return vb::Trim(anteriores[i].codigo()); }

QString PlanMigracion::nuevo(std::size_t i) const { return NuevoCodigo(anteriores[i].codigo()); }

ValorGuardado PlanMigracion::nuevoGuardado(std::size_t i) const { return anteriores[i].conCodigo(nuevo(i)); }

QStringView SinBlancos(QStringView texto) {
    // Only the space character is trimmed; a text of spaces only gives an empty view.
    qsizetype desde = 0, hasta = texto.size();
    while (desde < hasta && texto[desde] == u' ') ++desde;
    while (hasta > desde && texto[hasta - 1] == u' ') --hasta;
    return texto.sliced(desde, hasta - desde);
}

qsizetype LargoEnCaracteres(QStringView texto) {
    qsizetype n = 0;
    // A lone surrogate counts as one character.
    for (qsizetype i = 0; i < texto.size(); ++n)
        i += (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) ? 2 : 1;
    return n;
}

QString NuevoCodigo(const QString& codigo) {
    const QStringView v = SinBlancos(codigo);
    if (LargoEnCaracteres(v) < 5) return {};
    // The new code starts and ends where the trimmed old one does, so it needs no trimming.
    const QStringView cabeza = v.first(despuesDe(v, 2)), cola = v.sliced(despuesDe(v, 4));
    QString nuevo;
    nuevo.reserve(cabeza.size() + cola.size());
    nuevo.append(cabeza).append(cola);
    return nuevo;
}

QString CarpetaDeLaAplicacion() {
    const QString ruta = Aplicacion().RutaAplicacion();
    // Uses the path start-up stored, falling back to CarpetaAplicacion() when none was set.
    return ruta.isEmpty() ? CarpetaAplicacion() : ruta;
}

// Appended without a separator, so this relies on CarpetaDeLaAplicacion ending with one.
QString CarpetaDiarios() { return CarpetaDeLaAplicacion() + u"migraciones"_s; }

QString LoginDelSistema() {
    // The password entry of the real user id, else the USER environment variable.
    if (const passwd* p = ::getpwuid(::getuid()); p && p->pw_name) return QString::fromLocal8Bit(p->pw_name);
    return qEnvironmentVariable("USER");
}

QString NombreDelEquipo() { return QSysInfo::machineHostName(); }

ResultadoMigracion PrevisualizarMigracion() {
    const IdentidadBase base = IdentidadBase::actual();
    TablaCuentas tabla = tablaDeLaConexion(base);
    tabla.comprobar();
    ResultadoMigracion r = resultado(planificar(tabla), Desenlace::Simulada);
    // Collisions replace Simulada; the last run is read straight from the journal folder, without
    // confirming interrupted journals first.
    if (!r.plan.colisiones.empty()) r.desenlace = Desenlace::Colisiones;
    r.antecedente = UltimaMigracion(CarpetaDiarios(), base);
    return r;
}

ResultadoMigracion MigrarCuentas(const OpcionesMigracion& opciones) {
    const IdentidadBase base = IdentidadBase::actual();
    ResultadoMigracion r;
    bool confirmada = false;
    // The catch covers vb::Error only.
    try {
        TablaCuentas tabla = tablaDeLaConexion(base);
        tabla.comprobar();
        // Locks first, then the guard: a run that waited sees the journal of the one before it.
        CerrojoBase cerrojo(CarpetaDeLaAplicacion(), base, db().Cnn().CommandTimeout(), opciones.aviso);
        Transaccion transaccion(tabla);
        std::vector<DiarioLeido> diarios = DiariosDeLaBase(CarpetaDiarios(), base);
        // Runs before the guard, so a run killed after its commit counts as an earlier migration.
        for (const QString& ruta : ConfirmarInterrumpidas(diarios, tabla))
            if (opciones.aviso)
                opciones.aviso(u"El diario «"_s + ruta +
                               u"» es de una ejecución interrumpida después de guardar los cambios: se marcó como "
                               u"confirmado."_s);
        const std::optional<Antecedente> antes = UltimaMigracion(diarios);
        // A simulation skips the guard; otherwise repetir, or confirmarRepeticion answering true,
        // lets the run go on. Refusing here leaves leidas and cambiadas at 0.
        if (antes && !opciones.simular && !opciones.repetir &&
            !(opciones.confirmarRepeticion && opciones.confirmarRepeticion(*antes))) {
            r.desenlace = Desenlace::YaMigrada;
            r.antecedente = antes;
            return r;
        }
        // Taken before planning; it becomes the journal's start time.
        const QDateTime inicio = QDateTime::currentDateTime();
        r = resultado(planificar(tabla), Desenlace::Hecha);
        r.antecedente = antes;
        if (!r.plan.colisiones.empty()) {
            r.desenlace = Desenlace::Colisiones;
            return r;
        }
        // Not asked when nothing would change or when simulating.
        if (!opciones.simular && r.cambiadas > 0 && opciones.confirmarEscritura &&
            !opciones.confirmarEscritura(r.plan)) {
            r.desenlace = Desenlace::Cancelada;
            return r;
        }
        // A simulation performs every write, so failures of the real run show up, then rolls them
        // all back and writes no journal.
        if (opciones.simular) {
            escribirCambios(tabla, r.plan, opciones);
            transaccion.deshacer();
            r.desenlace = Desenlace::Simulada;
            return r;
        }
        // The journal is written before any row changes; with no changes none is written and
        // nothing is marked.
        if (r.cambiadas > 0) r.diario = escribirDiario(r.plan, base, inicio);
        escribirCambios(tabla, r.plan, opciones);
        transaccion.confirmar();
        // Set only once the commit succeeded, so the catch can tell a failure to mark the journal
        // from one that undid everything.
        confirmada = true;
        // Still under the lock file, so the next run on this computer sees the mark.
        if (!r.diario.isEmpty()) MarcarConfirmado(r.diario, QDateTime::currentDateTime());
    } catch (const vb::Error& e) {
        if (confirmada)
            throw vb::Error(e.number(),
                            u"Las cuentas se modificaron, pero no se pudo marcar como confirmado el diario «"_s +
                                r.diario + u"»: "_s + e.description(),
                            e.source());
        // Before the commit, the error keeps its number and source and gains kNadaCambio.
        throw vb::Error(e.number(), e.description() + kNadaCambio, e.source());
    }
    return r;
}
