#include "migracion/deshacer.h"

#include "db/DB_Dll.h"
#include "migracion/carpetas.h"
#include "migracion/cerrojo.h"
#include "migracion/codigo.h"
#include "migracion/colisiones.h"
#include "migracion/diario.h"
#include "migracion/escritura.h"
#include "migracion/escritura_referencias.h"
#include "migracion/identidad_base.h"
#include "migracion/registro.h"
#include "migracion/tabla_cuentas.h"
#include "migracion/transaccion.h"
#include "vb/error.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

using Fin = ResultadoDeshacer::Desenlace;

constexpr qsizetype kDiferenciasMostradas = 1000;

ResultadoDeshacer no(Fin d, QString motivo, QStringList diferencias = {}) {
    ResultadoDeshacer r;
    r.desenlace = d;
    r.motivo = std::move(motivo);
    r.diferencias = std::move(diferencias);
    return r;
}

// 64-bit hashes that stand for a value or a row key: two equal ones are taken as equal, as the
// run's collision check takes equal hashes for a sign to look closer.
std::size_t huellaValor(const ValorGuardado& v, std::size_t semilla = 0) {
    return qHash(v.texto, qHash(static_cast<int>(v.tipo), semilla));
}

// A row's identity: its key values and, where the code is part of it, the code it holds (as the
// engine compares it).
template <class Valores, class Convertir>
std::size_t huellaClave(const Valores& clave, Convertir&& valor, const ValorGuardado* codigo = nullptr) {
    std::size_t h = 0x9E3779B97F4A7C15ULL;
    for (const auto& k : clave) h = huellaValor(valor(k), h);
    if (codigo) h = huellaValor(*codigo, h ^ 0x5C);
    return h;
}

QString mostrado(const ValorGuardado& v) {
    return v.tipo == ValorGuardado::Tipo::Nulo ? u"Null"_s : u'«' + v.codigo() + u'»';
}

QString fecha(const QDateTime& f) { return f.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s); }

// What an undo keeps of each journal line: no code, only hashes, so a journal of millions of
// accounts costs a few dozen bytes a line.
struct Indice {
    std::vector<std::pair<std::size_t, std::uint32_t>> porClave;  // (key hash, line), sorted
    std::vector<std::size_t> restaurado;                          // hash of the code put back (HuellaCodigo)
    std::vector<std::size_t> actual;                              // hash of the code it must have now
    std::vector<long> lineas;                                     // the line's number in the file

    std::optional<std::uint32_t> buscar(std::size_t clave) const {
        const auto p = std::lower_bound(porClave.begin(), porClave.end(), std::pair{clave, std::uint32_t{0}});
        if (p == porClave.end() || p->first != clave) return std::nullopt;
        return p->second;
    }
};

// The rule the run followed, checked on one line.
std::optional<QString> sigueLaRegla(const CuentaDiario& c) {
    const QString nuevo = NuevoCodigo(c.anterior.codigo());
    if (!nuevo.isEmpty() && c.anterior.conCodigo(nuevo) == c.nuevo) return std::nullopt;
    return u"la cuenta no sigue la regla del proceso: "_s + mostrado(c.anterior) + u" no da "_s + mostrado(c.nuevo);
}

}  // namespace

ResultadoDeshacer DeshacerMigracion(const QString& rutaDada, const OpcionesDeshacer& opciones) {
    const QString ruta =
        QFileInfo(rutaDada).canonicalFilePath().isEmpty() ? rutaDada : QFileInfo(rutaDada).canonicalFilePath();
    auto leido = LeerArchivoDiario(ruta, AlcanceLectura::Resumen);
    if (const ErrorDiario* e = std::get_if<ErrorDiario>(&leido))
        return no(Fin::DiarioInutilizable, u"El diario «"_s + ruta + u"» no se puede usar: "_s + e->texto() + u'.');
    const Diario resumen = std::get<Diario>(std::move(leido));
    if (resumen.version < 2)
        return no(Fin::Rechazado, u"El diario «"_s + ruta +
                                      u"» es de una versión anterior de Rubro, que no anotaba la migración en la base "
                                      u"de datos: no se puede comprobar que sea el de esta base, y no se deshace. Para "
                                      u"volver atrás, use la copia de seguridad."_s);
    if (resumen.deshecho)
        return no(Fin::Rechazado, u"La modificación del diario «"_s + ruta + u"» ya se deshizo el "_s +
                                      fecha(resumen.deshecho->fecha) + u" ("_s + resumen.deshecho->login + u")."_s);
    if (!resumen.completo)
        return no(Fin::DiarioInutilizable,
                  u"El diario «"_s + ruta +
                      u"» no está completo: la ejecución que describe se interrumpió antes de guardar los cambios, así "
                      u"que no cambió ninguna cuenta."_s);

    const IdentidadBase base = IdentidadBase::actual();
    DB_Dll& d = db();
    d.Cnn();
    TablaCuentas tabla(d.gCnn, d.EsOracle(), base.base);
    tabla.comprobar();
    CerrojoBase cerrojo(CarpetaDeLaAplicacion(), base, d.Cnn().CommandTimeout(), opciones.aviso);
    Transaccion transaccion(tabla);

    const QStringList clave = tabla.identidad();
    if (clave.join(u'\t').compare(resumen.cabecera.clave.join(u'\t'), Qt::CaseInsensitive) != 0)
        return no(Fin::Rechazado, u"La clave de MA_CUENTAS es ahora "_s + clave.join(u", "_s) +
                                      u" y el diario anotó las cuentas por "_s + resumen.cabecera.clave.join(u", "_s) +
                                      u'.');

    // 1. Every line checked against the rule and indexed by hashes; the huella read again.
    Indice indice;
    const auto n = static_cast<std::size_t>(resumen.lineas);
    indice.porClave.reserve(n);
    indice.restaurado.reserve(n);
    indice.actual.reserve(n);
    indice.lineas.reserve(n);
    std::pair<dev_t, ino_t> archivo{};
    RestauracionReferencias referencias(tabla, resumen.cabecera.referencias);
    const LectorFilas saltarFilas = [](long, FilaDiario&&) -> std::optional<QString> { return std::nullopt; };
    auto repasar = [&](const LectorCuentas& lector, const LectorFilas& filas = {}) -> std::optional<ResultadoDeshacer> {
        auto r = LeerArchivoDiario(ruta, AlcanceLectura::Completo, lector, &archivo, filas ? filas : saltarFilas);
        if (const ErrorDiario* e = std::get_if<ErrorDiario>(&r))
            return no(e->tipo == ErrorDiario::Tipo::CuentaRechazada ? Fin::Rechazado : Fin::DiarioInutilizable,
                      u"El diario «"_s + ruta + u"» no se puede usar: "_s + e->texto() +
                          u". No se restauró ninguna cuenta."_s);
        if (std::get<Diario>(r).huella != resumen.huella)
            return no(Fin::Rechazado,
                      u"El diario «"_s + ruta + u"» cambió mientras se leía. No se restauró ninguna cuenta."_s);
        return std::nullopt;
    };
    // Where the code is part of a row's identity, a row is found again by the code the run gave it.
    const bool conCodigo = tabla.claveConCodigo();
    if (auto fallo = repasar(
            [&](long linea, CuentaDiario&& c) -> std::optional<QString> {
                if (auto motivo = sigueLaRegla(c)) return motivo;
                const ValorGuardado actual = tabla.comparable(c.nuevo);
                indice.porClave.emplace_back(
                    huellaClave(c.clave, [](const ValorGuardado& v) { return v; }, conCodigo ? &actual : nullptr),
                    static_cast<std::uint32_t>(indice.lineas.size()));
                indice.restaurado.push_back(HuellaCodigo(c.anterior.codigo()));
                indice.actual.push_back(huellaValor(actual));
                indice.lineas.push_back(linea);
                return std::nullopt;
            },
            [&](long linea, FilaDiario&& f) { return referencias.agregar(linea, std::move(f)); }))
        return *fallo;
    std::sort(indice.porClave.begin(), indice.porClave.end());

    // The database says which run it holds; only that run's journal is undone.
    const std::optional<RegistroMigracion> registro = LeerRegistro(tabla);
    const bool registrado = registro && registro->valor.compare(resumen.huella, Qt::CaseInsensitive) == 0;
    if (!registrado && !resumen.confirmado)
        return no(Fin::DiarioInutilizable,
                  u"El diario «"_s + ruta +
                      u"» no está confirmado ni lo registra la base de datos: la ejecución que describe se deshizo o "
                      u"se interrumpió, así que no cambió ninguna cuenta."_s);
    if (!registro)
        return no(Fin::Rechazado, u"La base de datos ("_s + base.describir() +
                                      u") no registra ninguna migración: la del diario «"_s + ruta +
                                      u"» ya se deshizo, o el diario es de otra base de datos. No se restauró ninguna "
                                      u"cuenta."_s);
    if (!registrado) {
        QString cual = u"la que registra"_s;
        if (registro->fecha.isValid())
            cual += u" (del "_s + fecha(registro->fecha) + u" por "_s + registro->usuario + u')';
        return no(Fin::Rechazado, u"El diario «"_s + ruta +
                                      u"» no es el de la migración que registra la base de datos ("_s +
                                      base.describir() + u"): solo se deshace "_s + cual +
                                      u", con su propio diario. No se restauró ninguna cuenta."_s);
    }

    // 2. Every row now: the journalled ones must have the journal's new code; the final code of
    // each (restored or kept) is hashed for the collision check.
    std::vector<bool> vista(indice.lineas.size());
    std::unordered_map<std::uint32_t, ValorGuardado> distintas;  // line -> the code the row has now
    long cuantasDistintas = 0;
    std::vector<std::size_t> finales;  // per account of the check (journalled, or with a code)
    const auto filaDe = [&](std::span<const vb::Variant> k, const ValorGuardado& v) {
        const ValorGuardado actual = tabla.comparable(v);
        return indice.buscar(huellaClave(
            k, [](const vb::Variant& x) { return ValorGuardado::deVariant(x); }, conCodigo ? &actual : nullptr));
    };
    tabla.recorrer([&](std::span<const vb::Variant> k, const ValorGuardado& v) {
        const auto j = filaDe(k, v);
        if (j && !vista[*j]) {
            vista[*j] = true;
            if (huellaValor(tabla.comparable(v)) != indice.actual[*j] && ++cuantasDistintas <= kDiferenciasMostradas)
                distintas.emplace(*j, v);
            finales.push_back(HuellaEnAmbito(indice.restaurado[*j], tabla.ambitoDeLaFila()));
        } else if (v.tipo != ValorGuardado::Tipo::Nulo) {
            finales.push_back(HuellaEnAmbito(HuellaCodigo(v.codigo()), tabla.ambitoDeLaFila()));
        }
    });
    long faltan = 0;
    for (bool v : vista) faltan += v ? 0 : 1;
    if (cuantasDistintas > 0 || faltan > 0) {
        // The lines named, with what the journal says, read again.
        QStringList diferencias;
        const long total = cuantasDistintas + faltan;
        std::uint32_t j = 0;
        (void)repasar([&](long, CuentaDiario&& c) -> std::optional<QString> {
            const std::uint32_t esta = j++;
            if (diferencias.size() >= kDiferenciasMostradas) return std::nullopt;
            const QString fila = tabla.describirClave(c.clave, &c.nuevo) + u": "_s;
            if (!vista[esta])
                diferencias << fila + u"la cuenta ya no existe"_s;
            else if (const auto d = distintas.find(esta); d != distintas.end())
                diferencias << fila + u"tenía "_s + mostrado(c.nuevo) + u" y ahora tiene "_s + mostrado(d->second);
            return std::nullopt;
        });
        if (total > diferencias.size())
            diferencias << u"y "_s + QString::number(total - diferencias.size()) + u" más"_s;
        return no(Fin::Rechazado,
                  QString::number(total) + u" cuentas cambiaron después de la modificación; no se restauró ninguna."_s,
                  diferencias);
    }

    // 3. Codes added since may hold an old code again: restoring it would repeat it. Only accounts
    // whose final codes hash alike are read again, as texts.
    {
        std::vector<std::uint32_t> sospechosas = CuentasConHuellasIguales(finales);
        if (!sospechosas.empty()) {
            std::sort(sospechosas.begin(), sospechosas.end());
            struct Textos {
                QString ahora, final, ambito;
            };
            QHash<std::uint32_t, Textos> textos;           // account -> its codes and scope
            QHash<std::uint32_t, std::uint32_t> porLinea;  // line -> account
            std::uint32_t i = 0;
            auto es = [&](std::uint32_t x) { return std::binary_search(sospechosas.begin(), sospechosas.end(), x); };
            tabla.recorrer([&](std::span<const vb::Variant> k, const ValorGuardado& v) {
                const auto j = filaDe(k, v);
                if (!j && v.tipo == ValorGuardado::Tipo::Nulo) return;
                const std::uint32_t esta = i++;
                if (!es(esta)) return;
                textos.insert(esta, {v.codigo(), v.codigo(), tabla.ambitoDeLaFila()});
                if (j) porLinea.insert(*j, esta);
            });
            std::uint32_t linea = 0;
            (void)repasar([&](long, CuentaDiario&& c) -> std::optional<QString> {
                if (const auto a = porLinea.constFind(linea++); a != porLinea.cend())
                    textos[a.value()].final = c.anterior.codigo();
                return std::nullopt;
            });
            const auto texto = [&](std::size_t x) { return textos.value(static_cast<std::uint32_t>(x)); };
            const std::vector<Colision> colisiones = BuscarColisiones(
                std::move(finales), [&](std::size_t x) { return texto(x).ahora; },
                [&](std::size_t x) { return texto(x).final; }, [&](std::size_t x) { return texto(x).ambito; });
            if (!colisiones.empty()) {
                QStringList lineas;
                for (const Colision& c : colisiones) lineas << LineaColision(c);
                return no(Fin::Rechazado,
                          u"Restaurar los códigos anteriores repetiría "_s + QString::number(colisiones.size()) +
                              u" códigos de cuentas creadas o cambiadas después; no se restauró ninguna."_s,
                          lineas);
            }
        }
    }
    finales = {};

    // The rows of the places the run chose must still hold what it gave them.
    {
        long distintas = 0;
        QStringList diferencias = referencias.comprobar(distintas);
        if (distintas > 0) {
            if (distintas > diferencias.size())
                diferencias << u"y "_s + QString::number(distintas - diferencias.size()) + u" más"_s;
            return no(Fin::Rechazado,
                      QString::number(distintas) +
                          u" filas de otras tablas cambiaron después de la modificación; no se restauró ninguna "
                          u"cuenta."_s,
                      diferencias);
        }
    }

    // 4. The run wrote in ascending length of the old codes: descending length frees each old code
    // before it is set again, and no two rows restored in one step can clash. The keys of the chosen
    // columns are checked again once both sides hold the old codes.
    ClavesAplazadas claves(tabla, referencias.claves());
    {
        EscrituraPorPasos escritura(tabla);
        if (auto fallo = repasar([&](long, CuentaDiario&& c) -> std::optional<QString> {
                escritura.agregar(c.clave, c.nuevo, c.anterior,
                                  static_cast<int>(LargoEnCaracteres(SinBlancos(c.anterior.codigo()))));
                return std::nullopt;
            }))
            return *fallo;
        escritura.escribir(EscrituraPorPasos::Orden::Descendente, opciones.progreso);
    }
    const long filasReferencias = referencias.escribir();
    claves.comprobar();
    RestaurarRegistro(tabla, resumen.cabecera.previo);
    ComprobarRegistro(tabla, resumen.cabecera.previo, u"antes de confirmar"_s);
    transaccion.confirmar();
    // Undone only when the database shows it: the commit said so, and the record is as before the run.
    ComprobarRegistro(tabla, resumen.cabecera.previo, u"después de confirmar el deshacer"_s);

    ResultadoDeshacer r;
    r.restauradas = static_cast<long>(n);
    r.filasReferencias = filasReferencias;
    try {
        // A run cut between its commit and its mark is the database's all the same.
        if (!resumen.confirmado) MarcarConfirmado(ruta, QFileInfo(ruta).lastModified(), archivo);
        MarcarDeshecho(ruta, {QDateTime::currentDateTime(), LoginDelSistema(), d.gUsuario}, archivo);
    } catch (const vb::Error& e) { r.sinMarca = e.description(); }
    return r;
}
