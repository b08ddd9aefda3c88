#include "migracion/tabla_cuentas.h"

#include "ado/recordset.h"
#include "vb/error.h"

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
     "FROM MA_CUENTAS WHERE typeof(CODIGO) NOT IN ('text', 'null')"_s},
    {Motor::SqlServer,
     u"SELECT k.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS t "
     "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_NAME = t.CONSTRAINT_NAME "
     "AND k.TABLE_SCHEMA = t.TABLE_SCHEMA AND k.TABLE_NAME = t.TABLE_NAME "
     "WHERE t.TABLE_NAME = 'MA_CUENTAS' AND t.CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY k.ORDINAL_POSITION"_s,
     {},
     u"SELECT COUNT(*) FROM MA_CUENTAS WITH (TABLOCKX, HOLDLOCK)"_s,
     true,
     u"SELECT %1, CODIGO FROM MA_CUENTAS ORDER BY %1"_s,
     {}},
    {Motor::Oracle,
     u"SELECT c.COLUMN_NAME FROM USER_CONSTRAINTS k JOIN USER_CONS_COLUMNS c ON c.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
     "WHERE k.TABLE_NAME = 'MA_CUENTAS' AND k.CONSTRAINT_TYPE = 'P' ORDER BY c.POSITION"_s,
     u"ROWID"_s,
     u"LOCK TABLE MA_CUENTAS IN EXCLUSIVE MODE"_s,
     false,
     u"SELECT %1, CODIGO FROM MA_CUENTAS ORDER BY %1"_s,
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

    // Read once, front to back: a streaming cursor keeps no copy of the table beside the plan.
    ado::Recordset rs;
    rs.setCursorLocation(ado::adUseServer);
    rs.Open(d.lectura.arg(lista), cnn_, ado::adOpenForwardOnly, ado::adLockReadOnly);
    if (alEmpezar) alEmpezar(rs.RecordCount());
    std::vector<vb::Variant> claves(n);
    long filas = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        for (std::size_t k = 0; k < n; ++k) claves[k] = rs.Fields(static_cast<int>(k)).Value();
        ValorGuardado v = ValorGuardado::deVariant(rs.Fields(static_cast<int>(n)).Value());
        if (!tipados.isEmpty())
            if (const auto t = tipados.constFind(huella(claves)); t != tipados.cend()) v = t.value();
        visita(claves, v);
        ++filas;
    }
    return filas;
}

QString TablaCuentas::describirClave(std::span<const ValorGuardado> clave) {
    QStringList partes;
    const QStringList& columnas = this->clave();
    for (std::size_t k = 0; k < clave.size(); ++k)
        partes << columnas.value(static_cast<qsizetype>(k)) + u'=' + clave[k].texto;
    return partes.join(u", "_s);
}
