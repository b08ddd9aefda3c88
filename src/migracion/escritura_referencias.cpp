#include "migracion/escritura_referencias.h"

#include "ado/recordset.h"
#include "migracion/codigo.h"
#include "migracion/eleccion_referencias.h"
#include "vb/error.h"

#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kDiferenciasMostradas = 1000;
const QString kFila = u"rowid"_s;

// What differs between the engines, in one place. In the statements t is the chosen place's table
// and p the table of codes or of journalled rows; the markers %1 to %6 are filled in one pass
// (rellenar), so a catalogue name holding "%1" stays as it is.
struct Dialecto {
    Motor motor;
    bool conEsquema;  // a table found carries its schema before a dot: "dbo.LINEAS"
    QString texto;    // a text literal: %1, its quotes doubled
    // The primary key's columns of the table named %1 (a literal), in key order; %2 the condition
    // on its schema (`esquemaClave` filled in) or nothing.
    QString clavePrimaria;
    QString esquemaClave;  // %1: the schema, a literal
    QString filaPropia;    // reads nothing from table %1 when it has the engine's rowid (empty: none has)
    // The plan's codes: each old code, trimmed, once, with its new code.
    QString crearCodigos;
    QString insertarCodigos;  // %1: "(?, ?), ..."
    QString codigos;
    QString borrarCodigos;
    qsizetype maxFilas;       // rows per INSERT
    qsizetype maxParametros;  // markers per statement
    QString recortado;        // %1 a column: its value without blanks around, as the codes compare
    QString igual;            // %1 and %2 hold the very same value
    // %1 the table, %2 its column, %3 the new value's column of p, %4 p's table, %5 the condition.
    QString actualizar;
    // Undo's rows of a place: %1 the place's number; %2 the key's columns "C1, C2, "; %3 the same
    // copied from the table's key, "ISNULL(t.k, t.k) AS C1, "; %4 the table; %5 its column; %6 the
    // columns that tell the rows apart.
    QString filas;
    QStringList crearFilas;
    // The declared keys: deferred at once to the commit (SQLite), or each disabled and enabled
    // again (SQL Server).
    QString aplazar;
    // The enabled keys of a column against MA_CUENTAS.CODIGO: %1 the condition on the schema
    // (`esquemaDeClave` filled in) or nothing, %2 the table, %3 the column (literals).
    QString clavesDeColumna;
    QString esquemaDeClave;
    QString desactivar;  // %1 the table, %2 the key
    QString activar;
};

// SQLite compares the codes with its own =, exact on text. SQL Server compares them by their exact
// characters (BIN2), as the search does, whatever the columns' collations; SELECT ... INTO copies
// the types and collations of the key and the column (ISNULL(k, k) keeps a key's type without its
// IDENTITY); at most 1,000 rows in VALUES and 2,100 parameters. Its = ignores trailing blanks
// whatever the collation, hence the lengths too where a value must be the very same.
const Dialecto kDialectos[] = {
    {Motor::SQLite,
     false,
     u"'%1'"_s,
     u"SELECT name FROM pragma_table_info(%1) WHERE pk > 0 ORDER BY pk"_s,
     {},
     u"SELECT rowid FROM %1 LIMIT 0"_s,
     u"CREATE TEMP TABLE rubro_ref_codigos (ANTERIOR TEXT PRIMARY KEY, NUEVO TEXT) WITHOUT ROWID"_s,
     u"INSERT OR IGNORE INTO temp.rubro_ref_codigos (ANTERIOR, NUEVO) VALUES %1"_s,
     u"temp.rubro_ref_codigos"_s,
     u"DROP TABLE temp.rubro_ref_codigos"_s,
     500,
     30000,
     u"trim(%1)"_s,
     u"%1 = %2"_s,
     u"UPDATE %1 AS t SET %2 = p.%3 FROM %4 AS p WHERE %5"_s,
     u"temp.rubro_ref_deshacer_%1"_s,
     {u"CREATE TEMP TABLE rubro_ref_deshacer_%1 (LINEA INTEGER NOT NULL, %2ANTERIOR, NUEVO, PRIMARY KEY (%6))"_s},
     u"PRAGMA defer_foreign_keys = ON"_s,
     {},
     {},
     {},
     {}},
    {Motor::SqlServer,
     true,
     u"N'%1'"_s,
     u"SELECT k.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS c "
     "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS k ON k.CONSTRAINT_SCHEMA = c.CONSTRAINT_SCHEMA "
     "AND k.CONSTRAINT_NAME = c.CONSTRAINT_NAME "
     "WHERE c.CONSTRAINT_TYPE = 'PRIMARY KEY' AND c.TABLE_NAME = %1%2 ORDER BY k.ORDINAL_POSITION"_s,
     u" AND c.TABLE_SCHEMA = %1"_s,
     {},
     u"CREATE TABLE #rubro_ref_codigos (ANTERIOR NVARCHAR(450) COLLATE Latin1_General_BIN2 NOT NULL, "
     "NUEVO NVARCHAR(450) NOT NULL, PRIMARY KEY (ANTERIOR) WITH (IGNORE_DUP_KEY = ON))"_s,
     u"INSERT INTO #rubro_ref_codigos (ANTERIOR, NUEVO) VALUES %1"_s,
     u"#rubro_ref_codigos"_s,
     u"DROP TABLE #rubro_ref_codigos"_s,
     1000,
     2000,
     u"LTRIM(RTRIM(%1)) COLLATE Latin1_General_BIN2"_s,
     u"%1 = %2 COLLATE Latin1_General_BIN2 AND DATALENGTH(%1) = DATALENGTH(%2)"_s,
     u"UPDATE t SET %2 = p.%3 FROM %1 AS t JOIN %4 AS p ON %5"_s,
     u"#rubro_ref_deshacer_%1"_s,
     {u"SELECT TOP 0 ISNULL(CAST(0 AS INT), 0) AS LINEA, %3t.%5 AS ANTERIOR, t.%5 AS NUEVO "
      "INTO #rubro_ref_deshacer_%1 FROM %4 AS t"_s,
      u"CREATE UNIQUE CLUSTERED INDEX rubro_ref_deshacer_%1_filas ON #rubro_ref_deshacer_%1 (%6)"_s},
     {},
     u"SELECT f.name FROM sys.foreign_keys AS f "
     "JOIN sys.foreign_key_columns AS c ON c.constraint_object_id = f.object_id "
     "WHERE f.referenced_object_id = OBJECT_ID('MA_CUENTAS') AND f.is_disabled = 0 "
     "AND COL_NAME(c.referenced_object_id, c.referenced_column_id) = 'CODIGO' "
     "AND OBJECT_NAME(f.parent_object_id) = %2 AND COL_NAME(c.parent_object_id, c.parent_column_id) = %3%1"_s,
     u" AND OBJECT_SCHEMA_NAME(f.parent_object_id) = %1"_s,
     u"ALTER TABLE %1 NOCHECK CONSTRAINT %2"_s,
     u"ALTER TABLE %1 WITH CHECK CHECK CONSTRAINT %2"_s},
};

const Dialecto& dialecto(Motor m) {
    for (const Dialecto& d : kDialectos)
        if (d.motor == m) return d;
    return kDialectos[0];
}

// The template with each %N replaced by the Nth value, in one pass.
QString rellenar(const QString& plantilla, std::initializer_list<QString> valores) {
    QString s;
    s.reserve(plantilla.size());
    const auto n = static_cast<int>(valores.size());
    for (qsizetype i = 0; i < plantilla.size(); ++i) {
        const int k = plantilla[i] == u'%' && i + 1 < plantilla.size() ? plantilla[i + 1].digitValue() : -1;
        if (k >= 1 && k <= n) {
            s += *(valores.begin() + (k - 1));
            ++i;
        } else {
            s += plantilla[i];
        }
    }
    return s;
}

QString literal(const Dialecto& d, const QString& texto) {
    return rellenar(d.texto, {QString(texto).replace(u'\'', u"''"_s)});
}
QString columnaClave(const QString& c) { return c == kFila ? c : NombreCitado(c); }

// A table as found: its schema (where names carry one) and its own name.
struct NombreTabla {
    QString esquema;
    QString nombre;
};

NombreTabla partes(const Dialecto& d, const QString& tabla) {
    const qsizetype punto = d.conEsquema ? tabla.indexOf(u'.') : -1;
    if (punto < 0) return {{}, tabla};
    return {tabla.left(punto), tabla.mid(punto + 1)};
}

// "dbo.LINEAS" as "dbo"."LINEAS".
QString citada(const Dialecto& d, const QString& tabla) {
    const NombreTabla n = partes(d, tabla);
    return n.esquema.isEmpty() ? NombreCitado(n.nombre) : NombreCitado(n.esquema) + u'.' + NombreCitado(n.nombre);
}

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
QString filtro(const Dialecto& d, const QString& tipo, const QString& clave) {
    if (!esConfiguracion(tipo)) return {};
    return u" AND "_s + rellenar(d.recortado, {u"t.\"CLAVE\""_s}) + u" = "_s + literal(d, clave);
}

QStringList columnas(const ado::ConnectionPtr& cnn, const QString& sql) {
    QStringList c;
    ado::Recordset rs;
    rs.Open(sql, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
    for (; !rs.Eof(); rs.MoveNext()) c << rs.Fields(0).Value().toText();
    return c;
}

// How a row is found again. The primary key when the column is not part of it; else rowid where
// the engine has it, or the rest of the key (the row is then found by that rest and the column's
// new value, which the key makes unique). Nothing when the table has neither.
std::optional<QStringList> claveDeFilas(const ado::ConnectionPtr& cnn, const Dialecto& d, const QString& tabla,
                                        const QString& columna) {
    const NombreTabla n = partes(d, tabla);
    const QString esquema = n.esquema.isEmpty() ? QString() : rellenar(d.esquemaClave, {literal(d, n.esquema)});
    const QStringList pk = columnas(cnn, rellenar(d.clavePrimaria, {literal(d, n.nombre), esquema}));
    QStringList resto;
    for (const QString& c : pk)
        if (c.compare(columna, Qt::CaseInsensitive) != 0) resto << c;
    if (!pk.isEmpty() && resto.size() == pk.size()) return pk;
    if (!d.filaPropia.isEmpty()) try {
            ado::Recordset rs;
            rs.Open(rellenar(d.filaPropia, {citada(d, tabla)}), cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
            return QStringList{kFila};
        } catch (const vb::Error&) { cnn->Errors().Clear(); }
    if (pk.isEmpty()) return std::nullopt;
    return resto;
}

}  // namespace

void PrepararReferencias(TablaCuentas& tabla, std::vector<Referencia>& referencias) {
    const Dialecto& d = dialecto(tabla.motor());
    for (Referencia& r : referencias) {
        if (!r.elegida) continue;
        std::optional<QStringList> clave = claveDeFilas(tabla.conexion(), d, r.tabla, r.columna);
        // A setting's row is told by its key where the table has no primary key of its own, as
        // long as no other row holds that key in other letters or blanks (the undo could not tell
        // them apart).
        if (!clave && r.tipo == Referencia::Tipo::Configuracion) {
            const QString contar = u"SELECT COUNT(*) FROM "_s + citada(d, r.tabla) + u" AS t WHERE UPPER("_s +
                                   rellenar(d.recortado, {u"t.\"CLAVE\""_s}) + u") = UPPER("_s +
                                   literal(d, r.clave) + u')';
            const QStringList n = columnas(tabla.conexion(), contar);
            if (n.value(0).toLong() > 1)
                vb::raise(vb::err::InvalidProcedureCall,
                          u"Referencias elegidas: la tabla "_s + r.tabla +
                              u" no tiene clave primaria y la clave «"_s + r.clave + u"» está en "_s + n.value(0) +
                              u" filas; sin algo que las distinga, el cambio no se podría deshacer: no se puede "
                              u"elegir "_s +
                              NombreDeReferencia(r) + u'.');
            clave = QStringList{u"CLAVE"_s};
        }
        if (!clave)
            vb::raise(vb::err::InvalidProcedureCall,
                      u"Referencias elegidas: la tabla "_s + r.tabla +
                          u" no tiene clave primaria, y sin ella sus filas no se pueden anotar para deshacer el "
                          u"cambio: no se puede elegir "_s +
                          NombreDeReferencia(r) + u'.');
        r.claveFilas = std::move(*clave);
    }
}

std::vector<LugarConClave> ClavesElegidas(const std::vector<Referencia>& referencias) {
    std::vector<LugarConClave> c;
    for (const Referencia& r : referencias)
        if (r.elegida && r.tipo == Referencia::Tipo::ClaveForanea) c.emplace_back(r.tabla, r.columna);
    return c;
}

ClavesAplazadas::ClavesAplazadas(TablaCuentas& tabla, const std::vector<LugarConClave>& lugares) : tabla_(tabla) {
    if (lugares.empty()) return;
    const Dialecto& d = dialecto(tabla.motor());
    const ado::ConnectionPtr& cnn = tabla.conexion();
    // The keys are checked at the commit, when both sides hold the new codes.
    if (!d.aplazar.isEmpty()) {
        if (ClavesForaneasActivas(tabla)) cnn->Execute(d.aplazar);
        return;
    }
    for (const auto& [t, columna] : lugares) {
        const NombreTabla n = partes(d, t);
        const QString esquema = n.esquema.isEmpty() ? QString() : rellenar(d.esquemaDeClave, {literal(d, n.esquema)});
        for (const QString& k :
             columnas(cnn, rellenar(d.clavesDeColumna, {esquema, literal(d, n.nombre), literal(d, columna)})))
            desactivadas_.push_back({t + u'.' + columna, citada(d, t), NombreCitado(k)});
    }
    for (const Desactivada& k : desactivadas_) cnn->Execute(rellenar(d.desactivar, {k.tabla, k.clave}));
}

void ClavesAplazadas::comprobar() {
    const Dialecto& d = dialecto(tabla_.motor());
    for (const Desactivada& k : desactivadas_) {
        try {
            tabla_.conexion()->Execute(rellenar(d.activar, {k.tabla, k.clave}));
        } catch (const vb::Error& e) {
            throw vb::Error(e.number(),
                            k.lugar + u": la clave foránea "_s + k.clave +
                                u" no se cumple después del cambio (alguna fila guarda un código que MA_CUENTAS ya "
                                u"no tiene): "_s +
                                e.description(),
                            e.source());
        }
    }
    desactivadas_.clear();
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
    const Dialecto& d = dialecto(tabla.motor());
    if (!HayElegidas(referencias)) return 0;

    // The plan's codes, trimmed, with their new codes (a code repeated in the chart once).
    cnn->Execute(d.crearCodigos);
    struct Borrar {
        const ado::ConnectionPtr& cnn;
        const QString& sql;
        ~Borrar() {
            try {
                cnn->Execute(sql);
            } catch (const vb::Error&) { cnn->Errors().Clear(); }
        }
    } borrar{cnn, d.borrarCodigos};
    {
        const qsizetype porSentencia = std::min(d.maxFilas, d.maxParametros / 2);
        QList<ado::Parameter> valores;
        auto insertar = [&] {
            const qsizetype filas = valores.size() / 2;
            cnn->Execute(rellenar(d.insertarCodigos, {QStringList(filas, u"(?, ?)"_s).join(u", "_s)}), valores,
                         nullptr);
            valores.clear();
        };
        for (std::size_t i = 0; i < plan.cambiadas(); ++i) {
            valores.append({vb::Variant(plan.anterior(i))});
            valores.append({vb::Variant(plan.nuevo(i))});
            if (valores.size() >= 2 * porSentencia) insertar();
        }
        if (!valores.isEmpty()) insertar();
    }

    long total = 0;
    for (std::size_t n = 0; n < referencias.size(); ++n) {
        const Referencia& r = referencias[n];
        if (!r.elegida) continue;
        const QString t = citada(d, r.tabla);
        const QString c = u"t."_s + NombreCitado(r.columna);
        const QString donde = rellenar(d.recortado, {c}) + u" = p.ANTERIOR"_s + filtro(d, tipoDe(r.tipo), r.clave);
        QStringList clave;
        for (const QString& k : r.claveFilas) clave << u"t."_s + columnaClave(k);
        const auto nk = static_cast<std::size_t>(clave.size());
        long filas = 0;
        if (diario) {
            ado::Recordset rs;
            rs.setCursorLocation(ado::adUseServer);
            rs.Open(u"SELECT "_s + (clave.isEmpty() ? QString() : clave.join(u", "_s) + u", "_s) + c +
                        u", p.NUEVO FROM "_s + t + u" AS t JOIN "_s + d.codigos + u" AS p ON "_s + donde,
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
        cnn->Execute(rellenar(d.actualizar, {t, NombreCitado(r.columna), u"NUEVO"_s, d.codigos, donde}), &cambiadas);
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
    QString temporal;  // the table of its journalled rows
    qsizetype columnas = 0;
    qsizetype filasPorInsercion = 0;
    QList<ado::Parameter> pendientes;
    long filas = 0;
    bool creada = false;
};

RestauracionReferencias::RestauracionReferencias(TablaCuentas& tabla, const std::vector<ReferenciaDiario>& referencias)
    : tabla_(tabla) {
    const Dialecto& d = dialecto(tabla_.motor());
    for (std::size_t n = 0; n < referencias.size(); ++n) {
        lugares_.emplace_back();
        if (!referencias[n].elegida) continue;
        auto l = std::make_unique<Lugar>();
        l->ref = referencias[n];
        const QString numero = QString::number(n + 1);
        l->temporal = rellenar(d.filas, {numero});
        l->columnas = l->ref.claveFilas.size() + 3;
        l->filasPorInsercion = std::max<qsizetype>(1, std::min(d.maxFilas, d.maxParametros / l->columnas));
        QString cols, copiadas;
        for (qsizetype k = 0; k < l->ref.claveFilas.size(); ++k) {
            const QString ck = u'C' + QString::number(k + 1);
            const QString tk = u"t."_s + columnaClave(l->ref.claveFilas[k]);
            cols += ck + u", "_s;
            copiadas += u"ISNULL("_s + tk + u", "_s + tk + u") AS "_s + ck + u", "_s;
        }
        // A row journalled twice breaks the table's key: the journal is not the run's. The new
        // value is part of it for a key that leaves the column out (see claveDeFilas).
        for (const QString& sql : d.crearFilas)
            tabla_.conexion()->Execute(rellenar(sql, {numero, cols, copiadas, citada(d, l->ref.tabla),
                                                      NombreCitado(l->ref.columna), cols + u"NUEVO"_s}));
        l->creada = true;
        lugares_.back() = std::move(l);
    }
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
    if (l.pendientes.size() >= l.filasPorInsercion * l.columnas) vaciar(l);
    return std::nullopt;
}

namespace {

// "t.k1 = p.C1 AND ... AND t.col = p.NUEVO", the value exactly.
QString union_(const Dialecto& d, const ReferenciaDiario& r) {
    QStringList partes;
    for (qsizetype k = 0; k < r.claveFilas.size(); ++k)
        partes << u"t."_s + columnaClave(r.claveFilas[k]) + u" = p.C"_s + QString::number(k + 1);
    partes << rellenar(d.igual, {u"t."_s + NombreCitado(r.columna), u"p.NUEVO"_s});
    return partes.join(u" AND "_s);
}

}  // namespace

QStringList RestauracionReferencias::comprobar(long& distintas) {
    const Dialecto& d = dialecto(tabla_.motor());
    QStringList diferencias;
    distintas = 0;
    for (const auto& l : lugares_) {
        if (!l) continue;
        vaciar(*l);
        const QString sql = u"SELECT p.LINEA FROM "_s + l->temporal + u" AS p WHERE NOT EXISTS (SELECT 1 FROM "_s +
                            citada(d, l->ref.tabla) + u" AS t WHERE "_s + union_(d, l->ref) + u") ORDER BY p.LINEA"_s;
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

std::vector<LugarConClave> RestauracionReferencias::claves() const {
    std::vector<LugarConClave> c;
    for (const auto& l : lugares_)
        if (l && l->ref.tipo == u"clave"_s) c.emplace_back(l->ref.tabla, l->ref.columna);
    return c;
}

long RestauracionReferencias::escribir() {
    const Dialecto& d = dialecto(tabla_.motor());
    long total = 0;
    for (const auto& l : lugares_) {
        if (!l) continue;
        vaciar(*l);
        int32_t cambiadas = 0;
        tabla_.conexion()->Execute(rellenar(d.actualizar, {citada(d, l->ref.tabla), NombreCitado(l->ref.columna),
                                                           u"ANTERIOR"_s, l->temporal, union_(d, l->ref)}),
                                   &cambiadas);
        if (cambiadas != l->filas)
            vb::raise(vb::err::DB_E_CONCURRENCY,
                      l->ref.tabla + u'.' + l->ref.columna + u": de "_s + QString::number(l->filas) +
                          u" filas anotadas se habrían restaurado "_s + QString::number(cambiadas) + u'.');
        total += cambiadas;
    }
    return total;
}
