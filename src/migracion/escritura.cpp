#include "migracion/escritura.h"

#include "vb/error.h"

using namespace Qt::StringLiterals;

namespace {

// The statements of each engine. %1 stands for the key columns' part (see below), %2 for the
// rows' markers.
struct Sentencias {
    Motor motor;
    // Creates the plan table (empty: the rows stay in memory). Its columns: PASO, C1..Cn (the
    // key), ANTERIOR, NUEVO; a step's rows are a range of its primary key (PASO, the key and, where
    // the code is part of the rows' identity, ANTERIOR). %1: "C1, C2, " or its SQL Server form;
    // %2 the primary key's columns.
    QStringList crear;
    QString insertar;  // %1: "C1, C2, "; %2: "(?, ?, ...), ..."
    QString escribir;  // %1: the row's join condition, the code read included; one marker, the step
    QString mezclar;   // Oracle: %1 the join condition, %2 the rows as a query of bound values
    QString borrar;
    qsizetype maxFilas;       // rows per INSERT or MERGE
    qsizetype maxParametros;  // markers per statement
    // Rows written as they come, a batch of one step at a time (empty: the engine has no such
    // way): %1 the row's condition, the code read included, %2 the rows' markers (new code, key,
    // old code).
    QString directo = {};
};

// SQLite: columns without a type keep each value's own kind, so a BLOB or a number compares with
// the table's as it is; the table lives in SQLite's own temporary file (the default temp_store),
// not in memory, where millions of rows would add a hundred megabytes to the run. SQL Server: SELECT ... INTO copies the types and collations of the key and
// of CODIGO (ISNULL(k, k) keeps a key's type without its IDENTITY); at most 1,000 rows in VALUES
// and 2,100 parameters. Oracle: DDL would commit, so no table; a MERGE cannot set a column of its
// ON clause, hence the WHERE.
const Sentencias kSentencias[] = {
    {Motor::SQLite,
     {u"CREATE TEMP TABLE rubro_plan (PASO INTEGER NOT NULL, %1ANTERIOR, NUEVO, PRIMARY KEY (%2)) WITHOUT ROWID"_s},
     u"INSERT INTO temp.rubro_plan (PASO, %1ANTERIOR, NUEVO) VALUES %2"_s,
     u"UPDATE MA_CUENTAS SET CODIGO = p.NUEVO FROM temp.rubro_plan AS p WHERE p.PASO = ? AND %1"_s,
     {},
     u"DROP TABLE temp.rubro_plan"_s,
     500,
     30000,
     u"UPDATE MA_CUENTAS SET CODIGO = v.column1 FROM (VALUES %2) AS v WHERE %1"_s},
    {Motor::SqlServer,
     {u"SELECT TOP 0 ISNULL(CAST(0 AS INT), 0) AS PASO, %1c.CODIGO AS ANTERIOR, c.CODIGO AS NUEVO "
      "INTO #rubro_plan FROM MA_CUENTAS AS c"_s,
      u"CREATE UNIQUE CLUSTERED INDEX rubro_plan_paso ON #rubro_plan (%2)"_s},
     u"INSERT INTO #rubro_plan (PASO, %1ANTERIOR, NUEVO) VALUES %2"_s,
     u"UPDATE c SET CODIGO = p.NUEVO FROM MA_CUENTAS AS c JOIN #rubro_plan AS p ON %1 WHERE p.PASO = ?"_s,
     {},
     u"DROP TABLE #rubro_plan"_s,
     1000,
     2000,
     {}},
    {Motor::Oracle,
     {},
     {},
     {},
     u"MERGE INTO MA_CUENTAS c USING (%2) p ON (%1) WHEN MATCHED THEN UPDATE SET c.CODIGO = p.NUEVO "
     "WHERE c.CODIGO = p.ANTERIOR"_s,
     {},
     100,
     1000,
     {}},
};

const Sentencias& sentencias(Motor m) {
    for (const Sentencias& s : kSentencias)
        if (s.motor == m) return s;
    return kSentencias[0];
}

QString columnaPlan(qsizetype k) { return u'C' + QString::number(k + 1); }

// "C1, C2, " or, on SQL Server, "ISNULL(c.k1, c.k1) AS C1, ..., " (empty without key columns).
QString columnasPlan(TablaCuentas& tabla, Motor motor) {
    QString partes;
    const QStringList& clave = tabla.clave();
    for (qsizetype k = 0; k < clave.size(); ++k) {
        if (motor == Motor::SqlServer) {
            const QString c = u"c."_s + tabla.columnaClave(clave[k]);
            partes += u"ISNULL("_s + c + u", "_s + c + u") AS "_s + columnaPlan(k) + u", "_s;
        } else {
            partes += columnaPlan(k) + u", "_s;
        }
    }
    return partes;
}

// The plan table's primary key: PASO, the key's columns and, where the code read is part of the
// rows' identity, ANTERIOR.
QString clavePlan(TablaCuentas& tabla) {
    QStringList partes{u"PASO"_s};
    for (qsizetype k = 0; k < tabla.clave().size(); ++k) partes << columnaPlan(k);
    if (tabla.claveConCodigo()) partes << u"ANTERIOR"_s;
    return partes.join(u", "_s);
}

// "MA_CUENTAS.k1 = p.C1 AND ... AND MA_CUENTAS.CODIGO = p.ANTERIOR" (SQLite) or "c.k1 = p.C1 AND
// ..." (SQL Server, Oracle); Oracle's MERGE leaves the code out (`conCodigo` false): it cannot
// name in its ON a column it sets.
QString condicionClave(TablaCuentas& tabla, Motor motor, bool conCodigo = true) {
    const QString tablaDestino = motor == Motor::SQLite ? u"MA_CUENTAS."_s : u"c."_s;
    QStringList partes;
    const QStringList& clave = tabla.clave();
    for (qsizetype k = 0; k < clave.size(); ++k)
        partes << tablaDestino + tabla.columnaClave(clave[k]) + u" = p."_s + columnaPlan(k);
    if (conCodigo) partes << tablaDestino + u"CODIGO = p.ANTERIOR"_s;
    return partes.join(u" AND "_s);
}

// "MA_CUENTAS.k1 = v.column2 AND ... AND MA_CUENTAS.CODIGO = v.columnN" (SQLite's VALUES names
// its columns column1, column2...; column1 is the new code, the last one the code read).
QString condicionValores(TablaCuentas& tabla) {
    QStringList partes;
    const QStringList& clave = tabla.clave();
    for (qsizetype k = 0; k < clave.size(); ++k)
        partes << u"MA_CUENTAS."_s + tabla.columnaClave(clave[k]) + u" = v.column"_s + QString::number(k + 2);
    partes << u"MA_CUENTAS.CODIGO = v.column"_s + QString::number(clave.size() + 2);
    return partes.join(u" AND "_s);
}

void comprobarCambiadas(long cambiadas, long esperadas) {
    if (cambiadas == esperadas) return;
    vb::raise(vb::err::DB_E_CONCURRENCY,
              cambiadas < esperadas
                  ? u"De "_s + QString::number(esperadas) + u" cuentas, "_s + QString::number(esperadas - cambiadas) +
                        u" ya no tenían el código leído: otra persona las cambió."_s
                  : u"La clave de MA_CUENTAS no distingue las filas: se habrían cambiado "_s +
                        QString::number(cambiadas) + u" en lugar de "_s + QString::number(esperadas) + u'.');
}

}  // namespace

EscrituraPorPasos::EscrituraPorPasos(TablaCuentas& tabla, std::optional<Orden> alAgregar) : tabla_(tabla) {
    const Sentencias& s = sentencias(tabla_.motor());
    if (alAgregar && !s.directo.isEmpty()) {
        directo_ = alAgregar;
        columnas_ = tabla_.clave().size() + 2;
        filasPorSentencia_ = std::max<qsizetype>(1, std::min(s.maxFilas, s.maxParametros / columnas_));
        pendientes_.reserve(filasPorSentencia_ * columnas_);
        loteCompleto_ = lote(filasPorSentencia_);
        return;
    }
    // Oracle's rows carry no step nor number: the step is their list's.
    const qsizetype clave = tabla_.clave().size();
    columnas_ = clave + (tabla_.motor() == Motor::Oracle ? 2 : 3);
    filasPorSentencia_ = std::max<qsizetype>(1, std::min(s.maxFilas, s.maxParametros / columnas_));
    pendientes_.reserve(filasPorSentencia_ * columnas_);
    // Each marker by its own number: arg(a, b) would give a statement holding only %2 the first.
    for (const QString& sql : s.crear)
        tabla_.conexion()->Execute(
            QString(sql).replace(u"%2"_s, clavePlan(tabla_)).replace(u"%1"_s, columnasPlan(tabla_, tabla_.motor())));
    creada_ = !s.crear.isEmpty();
    if (creada_) insercionCompleta_ = insercion(filasPorSentencia_);
}

EscrituraPorPasos::~EscrituraPorPasos() {
    if (!creada_) return;
    try {
        tabla_.conexion()->Execute(sentencias(tabla_.motor()).borrar);
    } catch (const vb::Error&) { tabla_.conexion()->Errors().Clear(); }
}

QString EscrituraPorPasos::insercion(qsizetype filas) const {
    QString fila = u"(?"_s;
    for (qsizetype c = 1; c < columnas_; ++c) fila += u", ?"_s;
    fila += u')';
    QStringList filasSql(filas, fila);
    QString clave;
    for (qsizetype k = 0; k < tabla_.clave().size(); ++k) clave += columnaPlan(k) + u", "_s;
    return sentencias(tabla_.motor()).insertar.arg(clave, filasSql.join(u", "_s));
}

namespace {

ado::Parameter parametro(const vb::Variant& v) { return {v}; }
ado::Parameter parametro(const ValorGuardado& v) { return v.parametro(); }

}  // namespace

void EscrituraPorPasos::agregar(std::span<const vb::Variant> clave, const ValorGuardado& anterior,
                                const ValorGuardado& nuevo, int paso) {
    agregarFila(clave, anterior, nuevo, paso);
}

void EscrituraPorPasos::agregar(std::span<const ValorGuardado> clave, const ValorGuardado& anterior,
                                const ValorGuardado& nuevo, int paso) {
    agregarFila(clave, anterior, nuevo, paso);
}

template <typename Clave>
void EscrituraPorPasos::agregarFila(std::span<const Clave> clave, const ValorGuardado& anterior,
                                    const ValorGuardado& nuevo, int paso) {
    if (directo_) {
        antesDeLaFila(paso);
        ++filas_;
        ++pasos_[paso];
        if (!mapa_ || !alMapa(clave, anterior, nuevo)) porClave(nuevo.parametro(), clave, anterior.parametro());
        return;
    }
    QList<ado::Parameter>& valores = tabla_.motor() == Motor::Oracle ? enMemoria_[paso] : pendientes_;
    if (tabla_.motor() != Motor::Oracle) valores.append({vb::Variant(static_cast<int32_t>(paso))});
    for (const Clave& k : clave) valores.append(parametro(k));
    valores.append(anterior.parametro());
    valores.append(nuevo.parametro());
    fila(valores, paso);
}

// A batch holds rows of one step: a new step writes the rows before it.
void EscrituraPorPasos::antesDeLaFila(int paso) {
    if (pasoDirecto_ == paso) return;
    if (pasoDirecto_ && (*directo_ == Orden::Ascendente ? paso < *pasoDirecto_ : paso > *pasoDirecto_))
        vb::raise(vb::err::E_FAIL, u"Las cuentas no llegan en el orden de escritura."_s);
    vaciarDirecto();
    escribirMapa();
    pasoDirecto_ = paso;
    if (const auto it = porRecorrido_.find(paso); it != porRecorrido_.end()) {
        mapa_ = std::make_shared<ado::TextMap>();
        mapa_->reserve(static_cast<std::size_t>(it->second));
    }
}

void EscrituraPorPasos::preverPasos(const std::map<int, long>& filasPorPaso, long filasTabla) {
    porRecorrido_.clear();
    // A pass finds each row by its one key column alone: not where the code is part of the identity.
    if (!directo_ || tabla_.motor() != Motor::SQLite || tabla_.clave().size() != 1 || tabla_.claveConCodigo()) return;
    // Below a few thousand rows the pass and the seeks cost about the same: seeks then.
    const long minimo = std::max(filasTabla / 8, 2000L);
    for (const auto& [paso, filas] : filasPorPaso)
        if (filas >= minimo) porRecorrido_.emplace(paso, filas);
}

namespace {

const QString kMapa = u"rubro_codigo_nuevo"_s;

}  // namespace

// A row written by key, a batch of them a statement: its new code, its key and the code it must
// still hold.
template <typename Clave>
void EscrituraPorPasos::porClave(const ado::Parameter& nuevo, std::span<const Clave> clave,
                                 const ado::Parameter& anterior) {
    pendientes_.append(nuevo);
    for (const Clave& k : clave) pendientes_.append(parametro(k));
    pendientes_.append(anterior);
    if (pendientes_.size() >= filasPorSentencia_ * columnas_) vaciarDirecto();
}

template <typename Clave>
bool EscrituraPorPasos::alMapa(std::span<const Clave> clave, const ValorGuardado& anterior,
                               const ValorGuardado& nuevo) {
    if (clave.size() != 1 || anterior.tipo != ValorGuardado::Tipo::Texto || nuevo.tipo != ValorGuardado::Tipo::Texto)
        return false;
    const std::optional<int64_t> k = EnteroDe(clave[0]);
    return k && mapa_->add(*k, anterior.texto, nuevo.texto);
}

// UPDATEs over ranges of the table's key: each row whose key the map holds and whose code is
// still the old one takes the new code. Exactly the map's rows must change.
void EscrituraPorPasos::escribirMapa() {
    const std::shared_ptr<ado::TextMap> mapa = std::exchange(mapa_, nullptr);
    if (!mapa || mapa->size() == 0) return;
    if (!mapa->seal())
        vb::raise(vb::err::DB_E_CONCURRENCY,
                  u"La clave de MA_CUENTAS no distingue las filas: dos cuentas tienen la misma."_s);
    const ado::ConnectionPtr& cnn = tabla_.conexion();
    if (!cnn->DefineTextMap(kMapa, mapa)) {
        // No such function on this engine: the same rows by key.
        const auto texto = [](std::string_view t) {
            return ado::Parameter{vb::Variant(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())))};
        };
        for (std::size_t i = 0; i < mapa->size(); ++i) {
            const ado::TextMap::Texts t = mapa->textsAt(i);
            const ValorGuardado clave{ValorGuardado::Tipo::Entero, QString::number(mapa->keyAt(i))};
            porClave(texto(t.to), std::span(&clave, 1), texto(t.from));
        }
        vaciarDirecto();
        return;
    }
    // A range of keys at a time (found through the key's index), so progress is heard as the
    // pass goes on. The bounds go into the text as numbers: a parameter would carry a key beyond
    // 2^53 inexactly. The SET's call takes a key the map does not hold for an error: the WHERE
    // chose the row by its key, so a trigger has moved it meanwhile.
    const QString clave = u"MA_CUENTAS."_s + tabla_.columnaClave(tabla_.clave().first());
    const QString argumentos = u'(' + clave + u", MA_CUENTAS.CODIGO"_s;
    const QString antes =
        u"UPDATE MA_CUENTAS SET CODIGO = "_s + kMapa + argumentos + u", 1) WHERE "_s + clave + u" BETWEEN "_s;
    const QString despues = u" AND "_s + kMapa + argumentos + u") IS NOT NULL"_s;
    // Dropped whatever happens; failing that, the connection's end drops it.
    const std::unique_ptr<const ado::ConnectionPtr, void (*)(const ado::ConnectionPtr*)> retirar(
        &cnn, [](const ado::ConnectionPtr* c) {
            try {
                (*c)->DropTextMap(kMapa);
            } catch (const vb::Error&) { (*c)->Errors().Clear(); }
        });
    constexpr std::size_t kPorTramo = 10000;
    for (std::size_t desde = 0; desde < mapa->size(); desde += kPorTramo) {
        const std::size_t hasta = std::min(mapa->size(), desde + kPorTramo);
        ejecutar(antes + QString::number(mapa->keyAt(desde)) + u" AND "_s + QString::number(mapa->keyAt(hasta - 1)) +
                     despues,
                 {}, static_cast<long>(hasta - desde));
        escritas(static_cast<long>(hasta - desde));
    }
}

void EscrituraPorPasos::vaciarDirecto() {
    if (pendientes_.isEmpty()) return;
    const qsizetype filas = pendientes_.size() / columnas_;
    ejecutar(filas == filasPorSentencia_ ? loteCompleto_ : lote(filas), pendientes_, static_cast<long>(filas));
    pendientes_.clear();
    escritas(static_cast<long>(filas));
}

// Progress is told every ten thousand rows or so.
void EscrituraPorPasos::escritas(long filas) {
    escritas_ += filas;
    if (progreso_ && escritas_ - avisadas_ >= 10000) {
        avisadas_ = escritas_;
        progreso_(escritas_, std::max(total_, escritas_));
    }
}

void EscrituraPorPasos::informar(std::function<void(long, long)> progreso, long total) {
    progreso_ = std::move(progreso);
    total_ = total;
}

QString EscrituraPorPasos::lote(qsizetype filas) const {
    QString fila = u"(?"_s;
    for (qsizetype c = 1; c < columnas_; ++c) fila += u", ?"_s;
    fila += u')';
    return sentencias(tabla_.motor()).directo.arg(condicionValores(tabla_), QStringList(filas, fila).join(u", "_s));
}

void EscrituraPorPasos::fila(QList<ado::Parameter>& valores, int paso) {
    ++filas_;
    ++pasos_[paso];
    if (&valores == &pendientes_ && pendientes_.size() >= filasPorSentencia_ * columnas_) vaciar();
}

void EscrituraPorPasos::vaciar() {
    if (pendientes_.isEmpty()) return;
    const qsizetype filas = pendientes_.size() / columnas_;
    tabla_.conexion()->Execute(filas == filasPorSentencia_ ? insercionCompleta_ : insercion(filas), pendientes_,
                               nullptr);
    pendientes_.clear();
}

void EscrituraPorPasos::ejecutar(const QString& sql, const QList<ado::Parameter>& valores, long esperadas) {
    int32_t cambiadas = 0;
    tabla_.conexion()->Execute(sql, valores, &cambiadas);
    comprobarCambiadas(cambiadas, esperadas);
}

void EscrituraPorPasos::escribir(Orden orden, const std::function<void(long, long)>& progreso) {
    if (directo_) {
        if (orden != *directo_) vb::raise(vb::err::E_FAIL, u"Las cuentas no llegan en el orden de escritura."_s);
        vaciarDirecto();
        escribirMapa();
        pasoDirecto_.reset();
        // The last range of a pass may have told it already.
        if (progreso && filas_ > 0 && avisadas_ != filas_) progreso(filas_, filas_);
        return;
    }
    vaciar();
    std::vector<int> pasos;
    for (const auto& [paso, filas] : pasos_) pasos.push_back(paso);
    if (orden == Orden::Descendente) std::reverse(pasos.begin(), pasos.end());
    const Sentencias& s = sentencias(tabla_.motor());
    const QString condicion = condicionClave(tabla_, tabla_.motor(), tabla_.motor() != Motor::Oracle);
    long hechas = 0;
    for (int paso : pasos) {
        if (tabla_.motor() != Motor::Oracle) {
            ejecutar(s.escribir.arg(condicion), {{vb::Variant(static_cast<int32_t>(paso))}}, pasos_[paso]);
            hechas += pasos_[paso];
            if (progreso) progreso(hechas, filas_);
            continue;
        }
        // Oracle: the step's rows as SELECT ? AS C1, ..., ? AS ANTERIOR, ? AS NUEVO FROM DUAL UNION ALL ...
        const QList<ado::Parameter>& valores = enMemoria_[paso];
        const qsizetype total = valores.size() / columnas_;
        for (qsizetype desde = 0; desde < total; desde += filasPorSentencia_) {
            const qsizetype filas = std::min(filasPorSentencia_, total - desde);
            QStringList selects;
            for (qsizetype f = 0; f < filas; ++f) {
                QStringList columnas;
                for (qsizetype k = 0; k < columnas_ - 2; ++k) columnas << u"? AS "_s + columnaPlan(k);
                columnas << u"? AS ANTERIOR"_s << u"? AS NUEVO"_s;
                selects << u"SELECT "_s + columnas.join(u", "_s) + u" FROM DUAL"_s;
            }
            ejecutar(s.mezclar.arg(condicion, selects.join(u" UNION ALL "_s)),
                     valores.mid(desde * columnas_, filas * columnas_), static_cast<long>(filas));
            hechas += static_cast<long>(filas);
            if (progreso) progreso(hechas, filas_);
        }
    }
    if (creada_) {
        creada_ = false;
        tabla_.conexion()->Execute(s.borrar);
    }
}
