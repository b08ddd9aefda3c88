#include "migracion/tabla_cuentas.h"

#include "vb/error.h"

#include <climits>

using namespace Qt::StringLiterals;

namespace {

// What differs between the engines, in one place.
struct Dialecto {
    Motor motor;
    // The primary key's columns of MA_CUENTAS, one per row, in key order.
    QString columnasClave;
    // The row key when the table has no primary key (empty: the table cannot be used).
    QString sinClave;
    // Runs right after BeginTrans and holds the table's write lock until the transaction ends;
    // empty on SQLite, whose transaction itself begins with the lock.
    QString bloqueo;
    bool bloqueoDevuelveFilas;
    // Every row's key and code, in key order (an updatable recordset); %1 is the key columns.
    QString lectura;
    // The rows whose code is not stored as text, with its text and kind (empty: every code
    // reads as it is stored).
    QString tipados;
    QString prefijoTexto;  // N'...' keeps Unicode on SQL Server
    QString binarioAntes, binarioDespues;
};

const Dialecto kDialectos[] = {
    {Motor::SQLite,
     u"SELECT name FROM pragma_table_info('MA_CUENTAS') WHERE pk > 0 ORDER BY pk"_s,
     u"rowid"_s,
     {},
     false,
     u"SELECT %1, CODIGO FROM MA_CUENTAS ORDER BY %1"_s,
     // A BLOB by its bytes, a number as SQLite writes it.
     u"SELECT %1, CASE typeof(CODIGO) WHEN 'blob' THEN hex(CODIGO) ELSE CAST(CODIGO AS TEXT) END, typeof(CODIGO) "
     "FROM MA_CUENTAS WHERE typeof(CODIGO) NOT IN ('text', 'null')"_s,
     u"'"_s,
     u"X'"_s,
     u"'"_s},
    {Motor::SqlServer,
     u"SELECT k.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS t "
     "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_NAME = t.CONSTRAINT_NAME "
     "AND k.TABLE_SCHEMA = t.TABLE_SCHEMA AND k.TABLE_NAME = t.TABLE_NAME "
     "WHERE t.TABLE_NAME = 'MA_CUENTAS' AND t.CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY k.ORDINAL_POSITION"_s,
     {},
     u"SELECT COUNT(*) FROM MA_CUENTAS WITH (TABLOCKX, HOLDLOCK)"_s,
     true,
     u"SELECT %1, CODIGO FROM MA_CUENTAS ORDER BY %1"_s,
     {},
     u"N'"_s,
     u"0x"_s,
     {}},
    {Motor::Oracle,
     u"SELECT c.COLUMN_NAME FROM USER_CONSTRAINTS k JOIN USER_CONS_COLUMNS c ON c.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
     "WHERE k.TABLE_NAME = 'MA_CUENTAS' AND k.CONSTRAINT_TYPE = 'P' ORDER BY c.POSITION"_s,
     u"ROWID"_s,
     u"LOCK TABLE MA_CUENTAS IN EXCLUSIVE MODE"_s,
     false,
     u"SELECT %1, CODIGO FROM MA_CUENTAS ORDER BY %1"_s,
     {},
     u"'"_s,
     u"HEXTORAW('"_s,
     u"')"_s},
};

const Dialecto& dialecto(Motor m) {
    for (const Dialecto& d : kDialectos)
        if (d.motor == m) return d;
    return kDialectos[0];
}

bool esPseudoColumna(const QString& nombre) { return nombre.compare(u"rowid"_s, Qt::CaseInsensitive) == 0; }

// The kind of an SQLite value as typeof() names it.
ValorGuardado::Tipo tipoSqlite(const QString& t) {
    using T = ValorGuardado::Tipo;
    if (t == u"integer"_s) return T::Entero;
    if (t == u"real"_s) return T::Real;
    if (t == u"blob"_s) return T::Binario;
    if (t == u"null"_s) return T::Nulo;
    return T::Texto;
}

// A row key as one text, to find a row again.
QString huella(std::span<const vb::Variant> clave) {
    QString h;
    for (const vb::Variant& k : clave) {
        const ValorGuardado v = ValorGuardado::deVariant(k);
        h += QChar(static_cast<char16_t>(v.tipo)) + v.texto + QChar(u'\x1F');
    }
    return h;
}

// A code as the recordset writes it: text, or a number for a numeric code.
vb::Variant variante(const ValorGuardado& v) {
    using T = ValorGuardado::Tipo;
    switch (v.tipo) {
    case T::Nulo: return vb::Variant::null();
    case T::Entero: {
        const long long n = v.texto.toLongLong();
        if (n >= INT32_MIN && n <= INT32_MAX) return vb::Variant(static_cast<int32_t>(n));
        return vb::Variant(static_cast<double>(n));
    }
    case T::Real: return vb::Variant(v.texto.toDouble());
    case T::Texto:
    case T::Binario: break;
    }
    return vb::Variant(v.texto);
}

}  // namespace

TablaCuentas::TablaCuentas(ado::ConnectionPtr cnn, bool oracle, QString base)
    : cnn_(std::move(cnn)), base_(std::move(base)) {
    if (!cnn_ || cnn_->State() != ado::adStateOpen) vb::raise(vb::err::ObjectClosed);
    // An engine answers to its own function: the embedded files (also an Oracle connection
    // routed to one) speak SQLite, whatever the provider's name.
    try {
        ado::Recordset rs;
        rs.Open(u"SELECT sqlite_version()"_s, cnn_, ado::adOpenForwardOnly, ado::adLockReadOnly);
        motor_ = Motor::SQLite;
    } catch (const vb::Error&) {
        cnn_->Errors().Clear();
        motor_ = oracle ? Motor::Oracle : Motor::SqlServer;
    }
}

bool TablaCuentas::existe(int32_t esquema, const QList<vb::Variant>& restricciones, const QString& columna,
                          const QString& nombre) {
    const ado::RecordsetPtr rs = cnn_->OpenSchema(esquema, restricciones);
    if (!rs || rs->Bof()) return false;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        const vb::Variant v = rs->Fields(columna).Value();
        if (!v.isNull() && v.toText().trimmed().compare(nombre, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void TablaCuentas::comprobar() {
    if (!existe(ado::adSchemaTables, {}, u"TABLE_NAME"_s, u"MA_CUENTAS"_s))
        vb::raise(vb::err::DB_E_NOTABLE,
                  u"La base de datos «"_s + base_ + u"» no tiene la tabla MA_CUENTAS (el plan de cuentas)."_s);
    if (!existe(ado::adSchemaColumns, {vb::Variant(), vb::Variant(), vb::Variant(u"MA_CUENTAS"_s), vb::Variant()},
                u"COLUMN_NAME"_s, u"CODIGO"_s))
        vb::raise(vb::err::DB_E_ERRORSINCOMMAND,
                  u"La tabla MA_CUENTAS de la base de datos «"_s + base_ + u"» no tiene la columna CODIGO."_s);
}

void TablaCuentas::comenzar() {
    const Dialecto& d = dialecto(motor_);
    if (motor_ == Motor::SQLite) {
        // A statement that writes many rows keeps a journal of its own; in memory it costs no
        // file writes (the file holds only temporary objects, which this program never makes).
        cnn_->Execute(u"PRAGMA temp_store = MEMORY"_s);
        cnn_->BeginTrans();  // BEGIN IMMEDIATE: the write lock from the start
        return;
    }
    cnn_->BeginTrans();
    try {
        if (d.bloqueoDevuelveFilas) {
            ado::Recordset rs;
            rs.Open(d.bloqueo, cnn_, ado::adOpenForwardOnly, ado::adLockReadOnly);
        } else {
            cnn_->Execute(d.bloqueo);
        }
    } catch (...) {
        try {
            cnn_->RollbackTrans();
        } catch (const vb::Error&) {}
        throw;
    }
}

void TablaCuentas::confirmar() { cnn_->CommitTrans(); }
void TablaCuentas::deshacer() { cnn_->RollbackTrans(); }

QString TablaCuentas::columnaClave(const QString& nombre) const {
    if (esPseudoColumna(nombre) || nombre == u"ROWID"_s) return nombre;
    return u'"' + QString(nombre).replace(u'"', u"\"\""_s) + u'"';
}

const QStringList& TablaCuentas::clave() {
    if (claveLeida_) return clave_;
    const Dialecto& d = dialecto(motor_);
    ado::Recordset rs;
    rs.Open(d.columnasClave, cnn_, ado::adOpenForwardOnly, ado::adLockReadOnly);
    QStringList columnas;
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString c = rs.Fields(0).Value().toText().trimmed();
        // A key made of the code itself would change under the rewrite.
        if (c.compare(u"CODIGO"_s, Qt::CaseInsensitive) != 0) columnas << c;
    }
    if (columnas.isEmpty()) {
        if (d.sinClave.isEmpty())
            vb::raise(vb::err::E_FAIL, u"La tabla MA_CUENTAS de la base de datos «"_s + base_ +
                                           u"» no tiene una clave primaria (aparte de CODIGO): sin ella no se "
                                           u"puede anotar qué cuenta cambió."_s);
        columnas << d.sinClave;
    }
    clave_ = columnas;
    claveLeida_ = true;
    return clave_;
}

long TablaCuentas::recorrer(const Visita& visita, const std::function<void(long)>& alEmpezar) {
    const Dialecto& d = dialecto(motor_);
    QStringList columnas;
    for (const QString& c : clave()) columnas << columnaClave(c);
    const auto n = static_cast<std::size_t>(columnas.size());
    const QString lista = columnas.join(u", "_s);

    // The few codes not stored as text, by row key; every other code reads as it is.
    QHash<QString, ValorGuardado> tipados;
    if (!d.tipados.isEmpty()) {
        ado::Recordset rs;
        rs.Open(d.tipados.arg(lista), cnn_, ado::adOpenForwardOnly, ado::adLockReadOnly);
        std::vector<vb::Variant> k(n);
        for (; !rs.Eof(); rs.MoveNext()) {
            for (std::size_t i = 0; i < n; ++i) k[i] = rs.Fields(static_cast<int>(i)).Value();
            ValorGuardado v = ValorGuardado::deVariant(rs.Fields(static_cast<int>(n)).Value());
            v.tipo = tipoSqlite(rs.Fields(static_cast<int>(n) + 1).Value().toText());
            if (v.tipo == ValorGuardado::Tipo::Binario) v.texto = v.texto.toUpper();
            tipados.insert(huella(k), v);
        }
    }

    filas_ = std::make_unique<ado::Recordset>();
    filas_->Open(d.lectura.arg(lista), cnn_, ado::adOpenForwardOnly, ado::adLockOptimistic);
    if (alEmpezar) alEmpezar(filas_->RecordCount());
    std::vector<vb::Variant> claves(n);
    long filas = 0;
    for (; !filas_->Eof(); filas_->MoveNext()) {
        for (std::size_t k = 0; k < n; ++k) claves[k] = filas_->Fields(static_cast<int>(k)).Value();
        ValorGuardado v = ValorGuardado::deVariant(filas_->Fields(static_cast<int>(n)).Value());
        if (!tipados.isEmpty())
            if (const auto t = tipados.constFind(huella(claves)); t != tipados.cend()) v = t.value();
        visita(claves, v);
        ++filas;
    }
    return filas;
}

void TablaCuentas::escribirFilas(const std::function<const ValorGuardado*(long)>& nuevo,
                                 const std::function<void(long)>& progreso) {
    if (!filas_ || filas_->Bof()) return;
    ado::Field codigo = filas_->Fields(static_cast<int>(clave().size()));
    long fila = 0;
    for (filas_->MoveFirst(); !filas_->Eof(); filas_->MoveNext(), ++fila) {
        const ValorGuardado* v = nuevo(fila);
        if (!v) continue;
        codigo.setValue(variante(*v));
        filas_->Update();
        if (progreso) progreso(fila);
    }
}

QString TablaCuentas::literal(const ValorGuardado& v) const {
    const Dialecto& d = dialecto(motor_);
    using T = ValorGuardado::Tipo;
    switch (v.tipo) {
    case T::Nulo: return u"NULL"_s;
    case T::Entero:
    case T::Real: return v.texto;
    case T::Binario: return d.binarioAntes + v.texto + d.binarioDespues;
    case T::Texto: break;
    }
    if (!v.texto.contains(u'\'')) return d.prefijoTexto + v.texto + u'\'';
    return d.prefijoTexto + QString(v.texto).replace(u'\'', u"''"_s) + u'\'';
}

QString TablaCuentas::describirClave(std::span<const ValorGuardado> clave) {
    QStringList partes;
    const QStringList& columnas = this->clave();
    for (std::size_t k = 0; k < clave.size(); ++k)
        partes << columnas.value(static_cast<qsizetype>(k)) + u'=' + clave[k].texto;
    return partes.join(u", "_s);
}

void TablaCuentas::escribir(std::size_t n, const std::function<Cambio(std::size_t)>& cambio,
                            const std::function<qsizetype(std::size_t)>& grupo,
                            const std::function<void(long, long)>& progreso) {
    // Enough rows per statement that parsing it costs little next to the writing, few enough
    // that its CASE stays short (and within every engine's limits).
    constexpr std::size_t kLote = 100;
    std::vector<Cambio> lote;
    lote.reserve(kLote);
    for (std::size_t i = 0; i < n;) {
        const qsizetype g = grupo(i);
        lote.clear();
        for (; i < n && lote.size() < kLote && grupo(i) == g; ++i) lote.push_back(cambio(i));
        escribirLote(lote);
        if (progreso) progreso(static_cast<long>(i), static_cast<long>(n));
    }
}

void TablaCuentas::escribirLote(std::span<const Cambio> lote) {
    if (lote.empty()) return;
    const QStringList& columnas = clave();
    QStringList nombres;
    for (const QString& c : columnas) nombres << columnaClave(c);
    // One key column: CASE k WHEN ... and k IN (...); several: a condition per row.
    QString nuevos, donde;
    if (nombres.size() == 1) {
        QString anteriores, lista;
        for (const Cambio& c : lote) {
            const QString k = literal(c.clave.front());
            nuevos += u" WHEN "_s + k + u" THEN "_s + literal(c.nuevo);
            anteriores += u" WHEN "_s + k + u" THEN "_s + literal(c.anterior);
            lista += (lista.isEmpty() ? QString() : u", "_s) + k;
        }
        nuevos = u"CASE "_s + nombres[0] + nuevos + u" END"_s;
        donde = nombres[0] + u" IN ("_s + lista + u") AND CODIGO = CASE "_s + nombres[0] + anteriores + u" END"_s;
    } else {
        for (const Cambio& c : lote) {
            QString fila;
            for (qsizetype k = 0; k < nombres.size(); ++k)
                fila += (k ? u" AND "_s : QString()) + nombres[k] + u" = "_s +
                        literal(c.clave[static_cast<std::size_t>(k)]);
            nuevos += u" WHEN "_s + fila + u" THEN "_s + literal(c.nuevo);
            donde += (donde.isEmpty() ? QString() : u" OR "_s) + u'(' + fila + u" AND CODIGO = "_s +
                     literal(c.anterior) + u')';
        }
        nuevos = u"CASE"_s + nuevos + u" END"_s;
    }
    int32_t filas = 0;
    cnn_->Execute(u"UPDATE MA_CUENTAS SET CODIGO = "_s + nuevos + u" WHERE "_s + donde, &filas);
    const auto esperadas = static_cast<int32_t>(lote.size());
    if (filas == esperadas) return;
    const QString cuentas = u"Entre las cuentas "_s + describirClave(lote.front().clave) + u" a "_s +
                            describirClave(lote.back().clave) + u", "_s;
    vb::raise(vb::err::DB_E_CONCURRENCY,
              filas < esperadas ? cuentas + QString::number(esperadas - filas) +
                                      u" ya no tenían el código leído: otra persona las cambió."_s
                                : cuentas + u"la clave no distingue las filas: se habrían cambiado "_s +
                                      QString::number(filas) + u" en lugar de "_s + QString::number(esperadas) + u'.');
}
