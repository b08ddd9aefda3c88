#include "migracion/tabla_cuentas.h"

#include "ado/recordset.h"
#include "vb/error.h"
#include "vb/text.h"

#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What differs between the engines, in one place.
struct Dialecto {
    Motor motor;
    // The primary key's columns of MA_CUENTAS, one per row, in key order.
    QString columnasClave;
    // The engine's own row id, where the table has one: what the identity falls back on when
    // the primary key is missing or holds CODIGO (empty: the engine has none).
    QString filaPropia;
    // Whether MA_CUENTAS has that row id: one row, true or false (empty: always).
    QString tieneFilaPropia;
    // The columns of every unique key of MA_CUENTAS (its primary key too): key name, column
    // (Null for an expression), ordered by key.
    QString clavesUnicas;
    // Runs right after BeginTrans and holds the table's write lock until the transaction ends;
    // empty on SQLite, whose transaction itself begins with the lock.
    QString bloqueo;
    bool bloqueoDevuelveFilas;
    // The rows whose code is not stored as text, with its text and kind (empty: every code
    // reads as it is stored); %1 is the columns read before them.
    QString tipados;
};

const Dialecto kDialectos[] = {
    {Motor::SQLite,
     u"SELECT name FROM pragma_table_info('MA_CUENTAS') WHERE pk > 0 ORDER BY pk"_s,
     u"rowid"_s,
     u"SELECT NOT wr FROM pragma_table_list('MA_CUENTAS') WHERE schema = 'main'"_s,
     u"SELECT l.name, i.name FROM pragma_index_list('MA_CUENTAS') AS l JOIN pragma_index_info(l.name) AS i "
     "WHERE l.\"unique\" ORDER BY l.name, i.seqno"_s,
     {},
     false,
     // A BLOB by its bytes, a number as SQLite writes it.
     u"SELECT %1, CASE typeof(CODIGO) WHEN 'blob' THEN hex(CODIGO) ELSE CAST(CODIGO AS TEXT) END, typeof(CODIGO) "
     "FROM MA_CUENTAS WHERE typeof(CODIGO) NOT IN ('text', 'null')"_s},
    {Motor::SqlServer,
     u"SELECT k.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS t "
     "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_NAME = t.CONSTRAINT_NAME "
     "AND k.TABLE_SCHEMA = t.TABLE_SCHEMA AND k.TABLE_NAME = t.TABLE_NAME "
     "WHERE t.TABLE_NAME = 'MA_CUENTAS' AND t.CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY k.ORDINAL_POSITION"_s,
     {},
     {},
     u"SELECT i.name, c.name FROM sys.indexes AS i JOIN sys.index_columns AS ic ON ic.object_id = i.object_id "
     "AND ic.index_id = i.index_id JOIN sys.columns AS c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
     "WHERE i.object_id = OBJECT_ID('MA_CUENTAS') AND i.is_unique = 1 AND i.is_disabled = 0 "
     "AND ic.is_included_column = 0 ORDER BY i.name, ic.key_ordinal"_s,
     u"SELECT COUNT(*) FROM MA_CUENTAS WITH (TABLOCKX, HOLDLOCK)"_s,
     true,
     {}},
    {Motor::Oracle,
     u"SELECT c.COLUMN_NAME FROM USER_CONSTRAINTS k JOIN USER_CONS_COLUMNS c ON c.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
     "WHERE k.TABLE_NAME = 'MA_CUENTAS' AND k.CONSTRAINT_TYPE = 'P' ORDER BY c.POSITION"_s,
     u"ROWID"_s,
     {},
     u"SELECT i.INDEX_NAME, c.COLUMN_NAME FROM USER_INDEXES i JOIN USER_IND_COLUMNS c ON c.INDEX_NAME = i.INDEX_NAME "
     "WHERE i.TABLE_NAME = 'MA_CUENTAS' AND i.UNIQUENESS = 'UNIQUE' ORDER BY i.INDEX_NAME, c.COLUMN_POSITION"_s,
     u"LOCK TABLE MA_CUENTAS IN EXCLUSIVE MODE"_s,
     false,
     {}},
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

}  // namespace

TablaCuentas::TablaCuentas(ado::ConnectionPtr cnn, bool oracle, QString base)
    : cnn_(std::move(cnn)), base_(std::move(base)) {
    if (!cnn_ || cnn_->State() != ado::adStateOpen) vb::raise(vb::err::ObjectClosed);
    // The driver names the engine: the embedded files (also an Oracle connection routed to one)
    // are SQLite, whatever the provider's name.
    const QString dbms = cnn_->DbmsName();
    if (dbms.compare(u"SQLite"_s, Qt::CaseInsensitive) == 0)
        motor_ = Motor::SQLite;
    else if (dbms.contains(u"SQL Server"_s, Qt::CaseInsensitive))
        motor_ = Motor::SqlServer;
    else if (dbms.startsWith(u"Oracle"_s, Qt::CaseInsensitive))
        motor_ = Motor::Oracle;
    else
        motor_ = oracle ? Motor::Oracle : Motor::SqlServer;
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

namespace {

bool esCodigo(const QString& columna) { return columna.compare(u"CODIGO"_s, Qt::CaseInsensitive) == 0; }

QStringList primeraColumna(const ado::ConnectionPtr& cnn, const QString& sql) {
    ado::Recordset rs;
    rs.Open(sql, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
    QStringList c;
    for (; !rs.Eof(); rs.MoveNext()) c << rs.Fields(0).Value().toText().trimmed();
    return c;
}

}  // namespace

void TablaCuentas::leerClave() {
    if (claveLeida_) return;
    const Dialecto& d = dialecto(motor_);
    const QStringList pk = primeraColumna(cnn_, d.columnasClave);
    QStringList resto;
    for (const QString& c : pk)
        if (!esCodigo(c)) resto << c;
    const bool conCodigo = resto.size() != pk.size();
    // A key that holds the code changes under the rewrite: the engine's own row id tells the rows
    // apart where the table has one; else the rest of the key and the code read.
    bool filaPropia = !d.filaPropia.isEmpty();
    if (filaPropia && !d.tieneFilaPropia.isEmpty()) {
        const QStringList tiene = primeraColumna(cnn_, d.tieneFilaPropia);
        filaPropia = tiene.value(0) == u"1"_s;
    }
    if (pk.isEmpty() || conCodigo) {
        if (filaPropia) {
            clave_ = {d.filaPropia};
            conCodigo_ = false;
        } else if (conCodigo) {
            clave_ = resto;
            conCodigo_ = true;
        } else {
            vb::raise(vb::err::E_FAIL, u"La tabla MA_CUENTAS de la base de datos «"_s + base_ +
                                           u"» no tiene una clave primaria: sin ella no se puede anotar qué cuenta "
                                           u"cambió."_s);
        }
    } else {
        clave_ = pk;
        conCodigo_ = false;
    }
    claveLeida_ = true;
}

const QStringList& TablaCuentas::clave() {
    leerClave();
    return clave_;
}

bool TablaCuentas::claveConCodigo() {
    leerClave();
    return conCodigo_;
}

QStringList TablaCuentas::identidad() {
    QStringList i = clave();
    if (conCodigo_) i << u"CODIGO"_s;
    return i;
}

const QStringList& TablaCuentas::ambito() {
    if (ambitoLeido_) return ambito_;
    const Dialecto& d = dialecto(motor_);
    // Per unique key: its columns, and whether it holds the code and only plain columns.
    struct Clave {
        QStringList columnas;
        bool codigo = false;
        bool expresion = false;
    };
    std::map<QString, Clave> claves;
    {
        ado::Recordset rs;
        rs.Open(d.clavesUnicas, cnn_, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            Clave& k = claves[rs.Fields(0).Value().toText()];
            const vb::Variant c = rs.Fields(1).Value();
            if (c.isNull()) {
                k.expresion = true;
                continue;
            }
            const QString columna = c.toText().trimmed();
            if (esCodigo(columna))
                k.codigo = true;
            else
                k.columnas << columna;
        }
    }
    // The columns every such key has: two codes kept apart by all of them may be equal.
    std::optional<QStringList> comunes;
    for (const auto& [nombre, k] : claves) {
        if (!k.codigo || k.expresion) continue;
        if (!comunes) {
            comunes = k.columnas;
            continue;
        }
        QStringList quedan;
        for (const QString& c : std::as_const(*comunes))
            if (k.columnas.contains(c, Qt::CaseInsensitive)) quedan << c;
        comunes = quedan;
    }
    ambito_ = comunes.value_or(QStringList());
    ambitoLeido_ = true;
    return ambito_;
}

long TablaCuentas::recorrer(const Visita& visita, const std::function<void(long)>& alEmpezar) {
    const Dialecto& d = dialecto(motor_);
    QStringList columnas;
    for (const QString& c : clave()) columnas << columnaClave(c);
    const auto n = static_cast<std::size_t>(columnas.size());
    const QStringList& enAmbito = ambito();
    QStringList leidas = columnas;
    leidas << u"CODIGO"_s;
    for (const QString& c : enAmbito) leidas << columnaClave(c);
    // With the code in the identity, it tells the rows apart too.
    const QString orden = (columnas.isEmpty() ? QStringList{u"CODIGO"_s} : columnas).join(u", "_s);
    const bool codigoEnHuella = conCodigo_;

    // The few codes not stored as text, by row identity; every other code reads as it is.
    QHash<QString, ValorGuardado> tipados;
    if (!d.tipados.isEmpty()) {
        ado::Recordset rs;
        rs.Open(d.tipados.arg((columnas + QStringList{u"CODIGO"_s}).join(u", "_s)), cnn_, ado::adOpenForwardOnly,
                ado::adLockReadOnly);
        std::vector<vb::Variant> k(n + 1);
        for (; !rs.Eof(); rs.MoveNext()) {
            for (std::size_t i = 0; i <= n; ++i) k[i] = rs.Fields(static_cast<int>(i)).Value();
            ValorGuardado v = ValorGuardado::deVariant(rs.Fields(static_cast<int>(n) + 1).Value());
            v.tipo = tipoSqlite(rs.Fields(static_cast<int>(n) + 2).Value().toText());
            if (v.tipo == ValorGuardado::Tipo::Binario) v.texto = v.texto.toUpper();
            tipados.insert(huella(std::span<const vb::Variant>(k).first(codigoEnHuella ? n + 1 : n)), v);
        }
    }

    // Read once, front to back: a streaming cursor keeps no copy of the table beside the plan.
    ado::Recordset rs;
    rs.setCursorLocation(ado::adUseServer);
    rs.Open(u"SELECT "_s + leidas.join(u", "_s) + u" FROM MA_CUENTAS ORDER BY "_s + orden, cnn_,
            ado::adOpenForwardOnly, ado::adLockReadOnly);
    if (alEmpezar) alEmpezar(rs.RecordCount());
    std::vector<vb::Variant> claves(n + 1);
    long filas = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        for (std::size_t k = 0; k <= n; ++k) claves[k] = rs.Fields(static_cast<int>(k)).Value();
        ValorGuardado v = ValorGuardado::deVariant(claves[n]);
        if (!tipados.isEmpty())
            if (const auto t = tipados.constFind(huella(std::span<const vb::Variant>(claves).first(codigoEnHuella ? n + 1 : n)));
                t != tipados.cend())
                v = t.value();
        if (!enAmbito.isEmpty()) {
            QStringList partes;
            for (qsizetype a = 0; a < enAmbito.size(); ++a) {
                const vb::Variant x = rs.Fields(static_cast<int>(n) + 1 + static_cast<int>(a)).Value();
                partes << enAmbito[a] + u'=' + (x.isNull() ? u"Null"_s : vb::Trim(x.toText()));
            }
            ambitoFila_ = partes.join(u", "_s);
        }
        visita(std::span<const vb::Variant>(claves).first(n), v);
        ++filas;
    }
    ambitoFila_.clear();
    return filas;
}

ValorGuardado TablaCuentas::comparable(const ValorGuardado& v) const {
    if (motor_ != Motor::SqlServer || v.tipo != ValorGuardado::Tipo::Texto) return v;
    qsizetype fin = v.texto.size();
    while (fin > 0 && v.texto[fin - 1] == u' ') --fin;
    return {v.tipo, v.texto.left(fin)};
}

QString TablaCuentas::describirClave(std::span<const ValorGuardado> clave, const ValorGuardado* codigo) {
    QStringList partes;
    const QStringList& columnas = this->clave();
    for (std::size_t k = 0; k < clave.size(); ++k)
        partes << columnas.value(static_cast<qsizetype>(k)) + u'=' + clave[k].texto;
    if (conCodigo_ && codigo) partes << u"CODIGO="_s + codigo->codigo();
    return partes.join(u", "_s);
}
