#include "migracion/escritura_referencias.h"

#include "ado/recordset.h"
#include "migracion/codigo.h"
#include "vb/error.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kFilasPorInsercion = 500;
constexpr qsizetype kDiferenciasMostradas = 1000;
const QString kFila = u"rowid"_s;

QString literal(const QString& texto) { return u'\'' + QString(texto).replace(u'\'', u"''"_s) + u'\''; }
QString columnaClave(const QString& c) { return c == kFila ? c : NombreCitado(c); }

QString tipoDe(Referencia::Tipo t) {
    switch (t) {
    case Referencia::Tipo::ClaveForanea: return u"clave"_s;
    case Referencia::Tipo::EnCascada: return u"cascada"_s;
    case Referencia::Tipo::Configuracion: return u"configuracion"_s;
    case Referencia::Tipo::Nombre: break;
    }
    return u"nombre"_s;
}

bool esConfiguracion(const QString& tipo) { return tipo == u"configuracion"_s; }

// A setting is the rows of its key only.
QString filtro(const QString& tabla, const QString& tipo, const QString& clave) {
    if (!esConfiguracion(tipo)) return {};
    return u" AND trim("_s + NombreCitado(tabla) + u".\"CLAVE\") = "_s + literal(clave);
}

QStringList columnas(const ado::ConnectionPtr& cnn, const QString& sql) {
    QStringList c;
    ado::Recordset rs;
    rs.Open(sql, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
    for (; !rs.Eof(); rs.MoveNext()) c << rs.Fields(0).Value().toText();
    return c;
}

// How a row is found again. The primary key when the column is not part of it; else rowid, or on a
// WITHOUT ROWID table the rest of its key (the row is then found by that rest and the column's new
// value, which the key makes unique).
QStringList claveDeFilas(const ado::ConnectionPtr& cnn, const QString& tabla, const QString& columna) {
    const QStringList pk =
        columnas(cnn, u"SELECT name FROM pragma_table_info("_s + literal(tabla) + u") WHERE pk > 0 ORDER BY pk"_s);
    QStringList resto;
    for (const QString& c : pk)
        if (c.compare(columna, Qt::CaseInsensitive) != 0) resto << c;
    if (!pk.isEmpty() && resto.size() == pk.size()) return pk;
    try {
        ado::Recordset rs;
        rs.Open(u"SELECT rowid FROM "_s + NombreCitado(tabla) + u" LIMIT 0"_s, cnn, ado::adOpenForwardOnly,
                ado::adLockReadOnly);
        return {kFila};
    } catch (const vb::Error&) { cnn->Errors().Clear(); }
    return resto;
}

}  // namespace

void PrepararReferencias(TablaCuentas& tabla, std::vector<Referencia>& referencias) {
    const ado::ConnectionPtr& cnn = tabla.conexion();
    bool clave = false;
    for (Referencia& r : referencias) {
        if (!r.elegida) continue;
        r.claveFilas = claveDeFilas(cnn, r.tabla, r.columna);
        clave = clave || r.tipo == Referencia::Tipo::ClaveForanea;
    }
    // The keys are checked at the commit, when both sides hold the new codes.
    if (clave && ClavesForaneasActivas(tabla)) cnn->Execute(u"PRAGMA defer_foreign_keys = ON"_s);
}

std::vector<ReferenciaDiario> ReferenciasDelDiario(const std::vector<Referencia>& referencias) {
    std::vector<ReferenciaDiario> d;
    for (const Referencia& r : referencias)
        d.push_back({r.tabla, r.columna, r.filas, tipoDe(r.tipo), r.elegida, r.clave,
                     r.elegida ? r.claveFilas : QStringList()});
    return d;
}

long ActualizarReferencias(TablaCuentas& tabla, const PlanMigracion& plan, const std::vector<Referencia>& referencias,
                           EscritorDiario* diario) {
    const ado::ConnectionPtr& cnn = tabla.conexion();
    bool alguna = false;
    for (const Referencia& r : referencias) alguna = alguna || r.elegida;
    if (!alguna) return 0;

    // The plan's codes, trimmed, with their new codes (a code repeated in the chart once).
    cnn->Execute(u"CREATE TEMP TABLE rubro_ref_codigos (ANTERIOR TEXT PRIMARY KEY, NUEVO TEXT) WITHOUT ROWID"_s);
    struct Borrar {
        const ado::ConnectionPtr& cnn;
        ~Borrar() {
            try {
                cnn->Execute(u"DROP TABLE temp.rubro_ref_codigos"_s);
            } catch (const vb::Error&) { cnn->Errors().Clear(); }
        }
    } borrar{cnn};
    {
        QList<ado::Parameter> valores;
        QString completa;
        auto insertar = [&] {
            const qsizetype filas = valores.size() / 2;
            const QString sql = u"INSERT OR IGNORE INTO temp.rubro_ref_codigos (ANTERIOR, NUEVO) VALUES "_s +
                                QStringList(filas, u"(?, ?)"_s).join(u", "_s);
            cnn->Execute(sql, valores, nullptr);
            valores.clear();
        };
        for (std::size_t i = 0; i < plan.cambiadas(); ++i) {
            valores.append({vb::Variant(plan.anterior(i))});
            valores.append({vb::Variant(plan.nuevo(i))});
            if (valores.size() >= 2 * kFilasPorInsercion) insertar();
        }
        if (!valores.isEmpty()) insertar();
    }

    long total = 0;
    for (std::size_t n = 0; n < referencias.size(); ++n) {
        const Referencia& r = referencias[n];
        if (!r.elegida) continue;
        const QString t = NombreCitado(r.tabla);
        const QString c = t + u'.' + NombreCitado(r.columna);
        const QString donde = u"trim("_s + c + u") = p.ANTERIOR"_s + filtro(r.tabla, tipoDe(r.tipo), r.clave);
        QStringList clave;
        for (const QString& k : r.claveFilas) clave << t + u'.' + columnaClave(k);
        const auto nk = static_cast<std::size_t>(clave.size());
        long filas = 0;
        if (diario) {
            ado::Recordset rs;
            rs.setCursorLocation(ado::adUseServer);
            rs.Open(u"SELECT "_s + (clave.isEmpty() ? QString() : clave.join(u", "_s) + u", "_s) + c +
                        u", p.NUEVO FROM "_s + t + u" JOIN temp.rubro_ref_codigos AS p ON "_s + donde,
                    cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
            std::vector<vb::Variant> k(nk);
            for (; !rs.Eof(); rs.MoveNext()) {
                for (std::size_t i = 0; i < nk; ++i) k[i] = rs.Fields(static_cast<int>(i)).Value();
                diario->fila(n, k, ValorGuardado::deVariant(rs.Fields(static_cast<int>(nk)).Value()),
                             ValorGuardado::deVariant(rs.Fields(static_cast<int>(nk) + 1).Value()));
                ++filas;
            }
        }
        int32_t cambiadas = 0;
        cnn->Execute(u"UPDATE "_s + t + u" SET "_s + NombreCitado(r.columna) +
                         u" = p.NUEVO FROM temp.rubro_ref_codigos AS p WHERE "_s + donde,
                     &cambiadas);
        if (!diario) filas = cambiadas;
        if (cambiadas != filas)
            vb::raise(vb::err::DB_E_CONCURRENCY, r.lugar() + u": se anotaron "_s + QString::number(filas) +
                                                     u" filas y se habrían cambiado "_s + QString::number(cambiadas) +
                                                     u'.');
        total += filas;
    }
    return total;
}

// ---- undo ----------------------------------------------------------------------------------------

struct RestauracionReferencias::Lugar {
    ReferenciaDiario ref;
    QString temporal;  // temp.rubro_ref_deshacer_N
    qsizetype columnas = 0;
    QList<ado::Parameter> pendientes;
    long filas = 0;
    bool creada = false;
};

RestauracionReferencias::RestauracionReferencias(TablaCuentas& tabla, const std::vector<ReferenciaDiario>& referencias)
    : tabla_(tabla) {
    bool clave = false;
    for (std::size_t n = 0; n < referencias.size(); ++n) {
        lugares_.emplace_back();
        if (!referencias[n].elegida) continue;
        auto l = std::make_unique<Lugar>();
        l->ref = referencias[n];
        l->temporal = u"temp.rubro_ref_deshacer_"_s + QString::number(n + 1);
        l->columnas = l->ref.claveFilas.size() + 3;
        QStringList cols;
        for (qsizetype k = 0; k < l->ref.claveFilas.size(); ++k) cols << u'C' + QString::number(k + 1);
        // A row journalled twice breaks the primary key: the journal is not the run's. The new
        // value is part of it for a key that leaves the column out (see claveDeFilas).
        const QStringList pk = QStringList(cols) << u"NUEVO"_s;
        tabla_.conexion()->Execute(u"CREATE TEMP TABLE "_s + l->temporal.mid(5) + u" (LINEA INTEGER NOT NULL, "_s +
                                   (cols.isEmpty() ? QString() : cols.join(u", "_s) + u", "_s) +
                                   u"ANTERIOR, NUEVO, PRIMARY KEY ("_s + pk.join(u", "_s) + u"))"_s);
        l->creada = true;
        clave = clave || l->ref.tipo == u"clave"_s;
        lugares_.back() = std::move(l);
    }
    if (clave && ClavesForaneasActivas(tabla_)) tabla_.conexion()->Execute(u"PRAGMA defer_foreign_keys = ON"_s);
}

RestauracionReferencias::~RestauracionReferencias() {
    for (const auto& l : lugares_)
        if (l && l->creada) try {
                tabla_.conexion()->Execute(u"DROP TABLE "_s + l->temporal);
            } catch (const vb::Error&) { tabla_.conexion()->Errors().Clear(); }
}

void RestauracionReferencias::vaciar(Lugar& l) {
    if (l.pendientes.isEmpty()) return;
    const qsizetype filas = l.pendientes.size() / l.columnas;
    QString fila = u"(?"_s;
    for (qsizetype c = 1; c < l.columnas; ++c) fila += u", ?"_s;
    fila += u')';
    try {
        tabla_.conexion()->Execute(
            u"INSERT INTO "_s + l.temporal + u" VALUES "_s + QStringList(filas, fila).join(u", "_s), l.pendientes,
            nullptr);
    } catch (const vb::Error&) {
        tabla_.conexion()->Errors().Clear();
        vb::raise(vb::err::E_FAIL, l.ref.tabla + u'.' + l.ref.columna +
                                       u": el diario anota una fila más de una vez; no es el de la modificación."_s);
    }
    l.pendientes.clear();
}

std::optional<QString> RestauracionReferencias::agregar(long linea, FilaDiario&& f) {
    if (f.referencia >= lugares_.size() || !lugares_[f.referencia]) return u"la fila no es de un lugar elegido"_s;
    Lugar& l = *lugares_[f.referencia];
    const QString nuevo = NuevoCodigo(SinBlancos(f.anterior.codigo()).toString());
    if (nuevo.isEmpty() || nuevo != f.nuevo.codigo())
        return l.ref.tabla + u'.' + l.ref.columna + u": la fila no sigue la regla del proceso: «"_s +
               f.anterior.codigo() + u"» no da «"_s + f.nuevo.codigo() + u"»"_s;
    l.pendientes.append({vb::Variant(static_cast<double>(linea))});
    for (const ValorGuardado& k : f.clave) l.pendientes.append(k.parametro());
    l.pendientes.append(f.anterior.parametro());
    l.pendientes.append(f.nuevo.parametro());
    ++l.filas;
    ++filas_;
    if (l.pendientes.size() >= kFilasPorInsercion * l.columnas) vaciar(l);
    return std::nullopt;
}

namespace {

// "t.k1 = p.C1 AND ... AND t.col = p.NUEVO" (%1 the table as named in the statement).
QString union_(const ReferenciaDiario& r, const QString& t) {
    QStringList partes;
    for (qsizetype k = 0; k < r.claveFilas.size(); ++k)
        partes << t + u'.' + columnaClave(r.claveFilas[k]) + u" = p.C"_s + QString::number(k + 1);
    partes << t + u'.' + NombreCitado(r.columna) + u" = p.NUEVO"_s;
    return partes.join(u" AND "_s);
}

}  // namespace

QStringList RestauracionReferencias::comprobar(long& distintas) {
    QStringList diferencias;
    distintas = 0;
    for (const auto& l : lugares_) {
        if (!l) continue;
        vaciar(*l);
        const QString sql = u"SELECT p.LINEA FROM "_s + l->temporal + u" AS p WHERE NOT EXISTS (SELECT 1 FROM "_s +
                            NombreCitado(l->ref.tabla) + u" AS t WHERE "_s + union_(l->ref, u"t"_s) +
                            u") ORDER BY p.LINEA"_s;
        ado::Recordset rs;
        rs.setCursorLocation(ado::adUseServer);
        rs.Open(sql, tabla_.conexion(), ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            if (++distintas <= kDiferenciasMostradas)
                diferencias << l->ref.tabla + u'.' + l->ref.columna + u", línea "_s +
                                   QString::number(static_cast<long>(rs.Fields(0).Value().toDouble())) +
                                   u": la fila ya no existe o ya no tiene el código nuevo"_s;
        }
    }
    return diferencias;
}

long RestauracionReferencias::escribir() {
    long total = 0;
    for (const auto& l : lugares_) {
        if (!l) continue;
        vaciar(*l);
        const QString t = NombreCitado(l->ref.tabla);
        int32_t cambiadas = 0;
        tabla_.conexion()->Execute(u"UPDATE "_s + t + u" SET "_s + NombreCitado(l->ref.columna) +
                                       u" = p.ANTERIOR FROM "_s + l->temporal + u" AS p WHERE "_s + union_(l->ref, t),
                                   &cambiadas);
        if (cambiadas != l->filas)
            vb::raise(vb::err::DB_E_CONCURRENCY,
                      l->ref.tabla + u'.' + l->ref.columna + u": de "_s + QString::number(l->filas) +
                          u" filas anotadas se habrían restaurado "_s + QString::number(cambiadas) + u'.');
        total += cambiadas;
    }
    return total;
}
