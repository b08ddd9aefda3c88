#include "migracion/referencias.h"

#include "ado/recordset.h"
#include "ado/text_set.h"
#include "migracion/codigo.h"
#include "migracion/plan.h"
#include "migracion/tabla_cuentas.h"
#include "vb/error.h"

#include <QRegularExpression>
#include <algorithm>
#include <QMultiHash>
#include <QSet>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// The names that say a column holds an account, in any letter case ('*': any characters).
const QString kNombresDeCuenta[] = {
    u"CUENTA"_s,    u"CODCUENTA"_s,  u"COD_CUENTA"_s, u"CODIGOCUENTA"_s, u"CODIGO_CUENTA"_s,
    u"NROCUENTA"_s, u"NRO_CUENTA"_s, u"CTA"_s,        u"CODCTA"_s,       u"COD_CTA"_s,
    u"CUENTA_*"_s,  u"*_CUENTA"_s,   u"CTA_*"_s,      u"*_CTA"_s,
};

bool nombreDeCuenta(const QString& columna) {
    static const QRegularExpression patron = [] {
        QStringList partes;
        for (const QString& p : kNombresDeCuenta)
            partes << QRegularExpression::wildcardToRegularExpression(p,
                                                                      QRegularExpression::UnanchoredWildcardConversion);
        return QRegularExpression(u"^(?:"_s + partes.join(u'|') + u")$"_s, QRegularExpression::CaseInsensitiveOption);
    }();
    return patron.match(columna).hasMatch();
}

// What differs between the engines, in one place. %1 stands for a table, %2 for a column's
// trimmed value.
struct Dialecto {
    Motor motor;
    // The foreign keys against MA_CUENTAS.CODIGO: table, column, update rule.
    QString clavesForaneas;
    // Makes the table of old codes (empty: no table, see `anteriores`), where the engine has no
    // set of them in memory (TablaDeAnteriores). SQLite keeps it in memory: outside a transaction
    // every INSERT would otherwise be a file's.
    QStringList crear;
    QString insertar;  // %1: "(?), (?), ..."
    QString borrar;
    // The old codes that change, as a subquery.
    QString anteriores;
    QString recortado;  // %1: a column
    qsizetype filasPorInsercion;
};

// SQL Server compares the codes by their exact characters (BIN2), as SQLite's = does, whatever
// the columns' own collations. Oracle gets no table of its own: the codes that change are those of
// five or more characters, the rule of codigo.h.
const Dialecto kDialectos[] = {
    {Motor::SQLite,
     u"SELECT m.name, f.\"from\", f.on_update FROM sqlite_master AS m JOIN pragma_foreign_key_list(m.name) AS f "
     "WHERE m.type = 'table' AND f.\"table\" = 'MA_CUENTAS' COLLATE NOCASE AND (f.\"to\" = 'CODIGO' COLLATE NOCASE "
     "OR (f.\"to\" IS NULL AND EXISTS (SELECT 1 FROM pragma_table_info('MA_CUENTAS') "
     "WHERE pk = 1 AND name = 'CODIGO' COLLATE NOCASE)))"_s,
     {u"PRAGMA temp_store = MEMORY"_s, u"CREATE TEMP TABLE rubro_anteriores (CODIGO TEXT PRIMARY KEY) WITHOUT ROWID"_s},
     u"INSERT OR IGNORE INTO temp.rubro_anteriores (CODIGO) VALUES %1"_s,
     u"DROP TABLE temp.rubro_anteriores"_s,
     u"SELECT CODIGO FROM temp.rubro_anteriores"_s,
     u"trim(%1)"_s,
     500},
    {Motor::SqlServer,
     u"SELECT OBJECT_SCHEMA_NAME(f.parent_object_id) + '.' + OBJECT_NAME(f.parent_object_id), "
     "COL_NAME(c.parent_object_id, c.parent_column_id), f.update_referential_action_desc "
     "FROM sys.foreign_keys AS f JOIN sys.foreign_key_columns AS c ON c.constraint_object_id = f.object_id "
     "WHERE f.referenced_object_id = OBJECT_ID('MA_CUENTAS') AND f.is_disabled = 0 "
     "AND COL_NAME(c.referenced_object_id, c.referenced_column_id) = 'CODIGO'"_s,
     {u"CREATE TABLE #rubro_anteriores (CODIGO NVARCHAR(450) COLLATE Latin1_General_BIN2 NOT NULL, "
      "PRIMARY KEY (CODIGO) WITH (IGNORE_DUP_KEY = ON))"_s},
     u"INSERT INTO #rubro_anteriores (CODIGO) VALUES %1"_s,
     u"DROP TABLE #rubro_anteriores"_s,
     u"SELECT CODIGO FROM #rubro_anteriores"_s,
     u"LTRIM(RTRIM(%1)) COLLATE Latin1_General_BIN2"_s,
     1000},
    {Motor::Oracle,
     u"SELECT k.TABLE_NAME, kc.COLUMN_NAME, 'NO ACTION' FROM USER_CONSTRAINTS k "
     "JOIN USER_CONS_COLUMNS kc ON kc.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
     "JOIN USER_CONSTRAINTS p ON p.CONSTRAINT_NAME = k.R_CONSTRAINT_NAME "
     "JOIN USER_CONS_COLUMNS pc ON pc.CONSTRAINT_NAME = p.CONSTRAINT_NAME AND pc.POSITION = kc.POSITION "
     "WHERE k.CONSTRAINT_TYPE = 'R' AND k.STATUS = 'ENABLED' AND p.TABLE_NAME = 'MA_CUENTAS' "
     "AND pc.COLUMN_NAME = 'CODIGO'"_s,
     {},
     {},
     {},
     u"SELECT TRIM(CODIGO) FROM MA_CUENTAS WHERE LENGTH(TRIM(CODIGO)) >= 5"_s,
     u"TRIM(%1)"_s,
     0},
};

const Dialecto& dialecto(Motor m) {
    for (const Dialecto& d : kDialectos)
        if (d.motor == m) return d;
    return kDialectos[0];
}

// A table as found: on SQL Server "dbo.LINEAS" as "dbo"."LINEAS" (the schema ends at the first
// dot; the table's own name may hold more); elsewhere the name is the table's own, dots and all.
QString tablaCitada(const QString& tabla, Motor motor) {
    const qsizetype punto = motor == Motor::SqlServer ? tabla.indexOf(u'.') : -1;
    if (punto < 0) return NombreCitado(tabla);
    return NombreCitado(tabla.left(punto)) + u'.' + NombreCitado(tabla.mid(punto + 1));
}

bool esTexto(int32_t tipo) {
    using namespace ado;
    switch (tipo) {
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar: return true;
    default: return false;
    }
}

QString clavePropia(const QString& tabla, const QString& columna) { return (tabla + u'.' + columna).toUpper(); }

// The old codes, trimmed, for as long as the search runs (a code repeated in the chart is kept
// once). The embedded engine tests them as a set in memory, the rows' values looked up a batch at
// a time, where a temporary table costs a B-tree search per row and the time to fill it, three
// times the run's own time on a large table of lines. The servers get a temporary table.
class TablaDeAnteriores {
public:
    TablaDeAnteriores(const ado::ConnectionPtr& cnn, const Dialecto& d, const PlanMigracion& plan) : cnn_(cnn), d_(d) {
        if (d_.motor == Motor::SQLite) {
            auto codigos = std::make_shared<ado::TextSet>();
            codigos->reserve(plan.cambiadas());
            for (const ValorGuardado& anterior : plan.anteriores) codigos->add(SinBlancos(anterior.codigo()));
            conjunto_ = cnn_->DefineTextSet(kConjunto, std::move(codigos));
            if (conjunto_) return;
        }
        if (d_.crear.isEmpty()) return;
        for (const QString& sql : d_.crear) cnn_->Execute(sql);
        creada_ = true;
        QList<ado::Parameter> valores;
        valores.reserve(d_.filasPorInsercion);
        for (std::size_t i = 0; i < plan.cambiadas(); ++i) {
            valores.append({vb::Variant(plan.anterior(i))});
            if (valores.size() == d_.filasPorInsercion) insertar(valores);
        }
        if (!valores.isEmpty()) insertar(valores);
    }
    ~TablaDeAnteriores() {
        try {
            if (conjunto_) cnn_->DropTextSet(kConjunto);
            if (creada_) cnn_->Execute(d_.borrar);
        } catch (const vb::Error&) { cnn_->Errors().Clear(); }
    }
    TablaDeAnteriores(const TablaDeAnteriores&) = delete;
    TablaDeAnteriores& operator=(const TablaDeAnteriores&) = delete;

    // The rows of a column whose trimmed value is one of the codes.
    long contar(const QString& tabla, const QString& columna) const {
        const QString sql = conjunto_ ? u"SELECT "_s + kConjunto + u"_count("_s + NombreCitado(columna) + u") FROM "_s +
                                            tablaCitada(tabla, d_.motor)
                                      : u"SELECT COUNT(*) FROM "_s + tablaCitada(tabla, d_.motor) + u" WHERE "_s +
                                            d_.recortado.arg(NombreCitado(columna)) + u" IN ("_s + d_.anteriores + u')';
        ado::Recordset rs;
        rs.Open(sql, cnn_, ado::adOpenForwardOnly, ado::adLockReadOnly);
        return rs.Eof() ? 0 : static_cast<long>(rs.Fields(0).Value().toDouble());
    }

private:
    inline static const QString kConjunto = u"rubro_anteriores"_s;

    void insertar(QList<ado::Parameter>& valores) {
        if (valores.size() != filasHechas_) {
            filasHechas_ = valores.size();
            sentencia_ = d_.insertar.arg(QStringList(filasHechas_, u"(?)"_s).join(u", "_s));
        }
        cnn_->Execute(sentencia_, valores, nullptr);
        valores.clear();
    }

    const ado::ConnectionPtr& cnn_;
    const Dialecto& d_;
    qsizetype filasHechas_ = 0;
    QString sentencia_;
    bool creada_ = false;
    bool conjunto_ = false;
};

// The tables proper (no views, no system tables), by name in upper case.
QSet<QString> tablas(const ado::ConnectionPtr& cnn) {
    QSet<QString> t;
    const ado::RecordsetPtr rs = cnn->OpenSchema(ado::adSchemaTables, {});
    if (!rs || rs->Bof()) return t;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        if (rs->Fields(u"TABLE_TYPE"_s).Value().toText().trimmed().compare(u"TABLE"_s, Qt::CaseInsensitive) == 0)
            t.insert(rs->Fields(u"TABLE_NAME"_s).Value().toText().trimmed().toUpper());
    return t;
}

// (c) The settings whose value, trimmed, is an old code: the table is a few rows, so its values
// that the rule would change are looked up in the plan itself, with no table of codes.
std::vector<Referencia> configuraciones(const ado::ConnectionPtr& cnn, const PlanMigracion& plan) {
    QMultiHash<QString, QString> claves;  // trimmed value -> key
    ado::Recordset rs;
    rs.Open(u"SELECT CLAVE, VALOR FROM TA_CONFIGURACION"_s, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
    for (; !rs.Eof(); rs.MoveNext()) {
        const vb::Variant valor = rs.Fields(1).Value();
        if (valor.isNull()) continue;
        const QString v = SinBlancos(valor.toText()).toString();
        if (!v.isEmpty() && PartesDelNuevoCodigo(v).cambia()) claves.insert(v, rs.Fields(0).Value().toText().trimmed());
    }
    std::map<QString, long> filas;  // by key, in order
    if (!claves.isEmpty())
        for (const ValorGuardado& anterior : plan.anteriores) {
            const QString codigo = SinBlancos(anterior.codigo()).toString();
            const auto [desde, hasta] = claves.equal_range(codigo);
            if (desde == hasta) continue;
            for (auto c = desde; c != hasta; ++c) ++filas[c.value()];
            claves.remove(codigo);  // a code repeated in the chart counts once
        }
    std::vector<Referencia> r;
    for (const auto& [clave, n] : filas) {
        Referencia c;
        c.tipo = Referencia::Tipo::Configuracion;
        c.tabla = u"TA_CONFIGURACION"_s;
        c.columna = u"VALOR"_s;
        c.clave = clave;
        c.filas = n;
        r.push_back(std::move(c));
    }
    return r;
}

}  // namespace

std::vector<Referencia> BuscarReferencias(TablaCuentas& tabla, const PlanMigracion& plan) {
    std::vector<Referencia> encontradas;
    if (plan.cambiadas() == 0) return encontradas;
    const ado::ConnectionPtr& cnn = tabla.conexion();
    const Dialecto& d = dialecto(tabla.motor());
    QSet<QString> vistas{clavePropia(u"MA_CUENTAS"_s, u"CODIGO"_s)};

    // (a) the declared keys.
    const bool activas = ClavesForaneasActivas(tabla);
    {
        ado::Recordset rs;
        rs.Open(d.clavesForaneas, cnn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            Referencia r;
            r.tabla = rs.Fields(0).Value().toText().trimmed();
            r.columna = rs.Fields(1).Value().toText().trimmed();
            const bool cascada =
                rs.Fields(2).Value().toText().trimmed().compare(u"CASCADE"_s, Qt::CaseInsensitive) == 0;
            r.tipo = cascada && activas ? Referencia::Tipo::EnCascada : Referencia::Tipo::ClaveForanea;
            r.cascadaDeclarada = cascada;
            if (vistas.contains(clavePropia(r.tabla, r.columna))) continue;
            vistas.insert(clavePropia(r.tabla, r.columna));
            encontradas.push_back(std::move(r));
        }
    }
    // (b) the text columns named as accounts, in tables proper.
    {
        const QSet<QString> propias = tablas(cnn);
        const ado::RecordsetPtr rs = cnn->OpenSchema(ado::adSchemaColumns, {});
        if (rs && !rs->Bof())
            for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
                Referencia r;
                r.tabla = rs->Fields(u"TABLE_NAME"_s).Value().toText().trimmed();
                r.columna = rs->Fields(u"COLUMN_NAME"_s).Value().toText().trimmed();
                if (!propias.contains(r.tabla.toUpper()) || !nombreDeCuenta(r.columna) ||
                    !esTexto(static_cast<int32_t>(rs->Fields(u"DATA_TYPE"_s).Value().toDouble())))
                    continue;
                const QString esquema = rs->Fields(u"TABLE_SCHEMA"_s).Value().toText().trimmed();
                if (tabla.motor() == Motor::SqlServer && !esquema.isEmpty()) r.tabla = esquema + u'.' + r.tabla;
                if (vistas.contains(clavePropia(r.tabla, r.columna))) continue;
                vistas.insert(clavePropia(r.tabla, r.columna));
                encontradas.push_back(std::move(r));
            }
    }

    std::vector<Referencia> conFilas;
    if (!encontradas.empty()) {
        const TablaDeAnteriores anteriores(cnn, d, plan);
        for (Referencia& r : encontradas) {
            r.filas = anteriores.contar(r.tabla, r.columna);
            r.bloquea = r.tipo == Referencia::Tipo::ClaveForanea && activas && r.filas > 0;
            if (r.filas > 0) conFilas.push_back(std::move(r));
        }
    }
    for (Referencia& r : configuraciones(cnn, plan)) conFilas.push_back(std::move(r));
    return conFilas;
}

void RechazarClavesQueBloquean(const std::vector<Referencia>& referencias) {
    QStringList columnas;
    for (const Referencia& r : referencias)
        if (r.bloquea) columnas << r.lugar() + u" ("_s + QString::number(r.filas) + u" filas)"_s;
    if (columnas.isEmpty()) return;
    vb::raise(vb::err::E_FAIL,
              u"Una clave foránea sin ON UPDATE CASCADE impediría cambiar los códigos que usan: "_s +
                  columnas.join(u", "_s) +
                  u". Actualice esas filas o declare la clave con ON UPDATE CASCADE antes de ejecutar el proceso."_s);
}

QString LineaReferencia(const Referencia& r) {
    QString linea = u"REFERENCIA\t"_s + r.lugar() + u'\t' + QString::number(r.filas);
    switch (r.tipo) {
    case Referencia::Tipo::ClaveForanea: return linea + u"\t(clave foránea)"_s;
    case Referencia::Tipo::EnCascada: return linea + u"\t(en cascada)"_s;
    case Referencia::Tipo::Configuracion: return linea + u"\t(configuración "_s + r.clave + u')';
    case Referencia::Tipo::Nombre: break;
    }
    return linea;
}

QString NombreCitado(const QString& nombre) { return u'"' + QString(nombre).replace(u'"', u"\"\""_s) + u'"'; }

bool ClavesForaneasActivas(TablaCuentas& tabla) {
    if (tabla.motor() != Motor::SQLite) return true;
    ado::Recordset rs;
    rs.Open(u"PRAGMA foreign_keys"_s, tabla.conexion(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    return !rs.Eof() && rs.Fields(0).Value().toDouble() != 0;
}

QString Referencia::filasEnTexto() const { return filas == 1 ? u"1 fila"_s : QString::number(filas) + u" filas"_s; }

bool HayElegidas(const std::vector<Referencia>& referencias) {
    return std::any_of(referencias.begin(), referencias.end(), [](const Referencia& r) { return r.elegida; });
}

QString LineaReferenciaElegida(const Referencia& r) {
    return r.elegida ? LineaReferencia(r) + u"\t(se actualiza)"_s : LineaReferencia(r);
}

QString DescribirReferencias(const std::vector<Referencia>& referencias) {
    QStringList lineas;
    bool elegidas = false;
    for (const Referencia& r : referencias) {
        const QString filas = r.filasEnTexto();
        if (r.elegida) {
            elegidas = true;
            lineas << (r.tipo == Referencia::Tipo::Configuracion
                           ? u"TA_CONFIGURACION, clave «"_s + r.clave +
                                 u"»: su valor es un código que cambia; se actualizará junto con MA_CUENTAS."_s
                           : r.lugar() + u": "_s + filas +
                                 u" con códigos que cambian; se actualizarán junto con MA_CUENTAS."_s);
            continue;
        }
        switch (r.tipo) {
        case Referencia::Tipo::EnCascada:
            lineas << r.lugar() + u": "_s + filas +
                          u" con códigos que cambian; su clave foránea las actualiza en cascada."_s;
            break;
        case Referencia::Tipo::ClaveForanea:
            if (r.bloquea) {
                lineas << r.lugar() + u": "_s + filas +
                              u" con códigos que cambian, bajo una clave foránea sin cascada que la base de datos "
                              u"aplica: impide ejecutar el proceso."_s;
                break;
            }
            lineas << r.lugar() + u": "_s + filas +
                          (r.cascadaDeclarada
                               ? u" con códigos que cambian, bajo una clave foránea con ON UPDATE CASCADE que esta "
                                 u"conexión no aplica (SQLite sin claves foráneas activas); conservarán los códigos "
                                 u"anteriores."_s
                               : u" con códigos que cambian, bajo una clave foránea sin cascada; conservarán los "
                                 u"códigos anteriores."_s);
            break;
        case Referencia::Tipo::Configuracion:
            lineas << u"TA_CONFIGURACION, clave «"_s + r.clave +
                          u"»: su valor es un código que cambia; "
                          u"conservará el código anterior."_s;
            break;
        case Referencia::Tipo::Nombre:
            lineas << r.lugar() + u": "_s + filas + u" con códigos que cambian; conservarán los códigos anteriores."_s;
            break;
        }
    }
    if (lineas.isEmpty()) return {};
    return (elegidas ? u"Otras tablas guardan códigos de cuenta que cambian:\n"_s
                     : u"Otras tablas guardan códigos de cuenta que cambian; solo se modifica MA_CUENTAS:\n"_s) +
           lineas.join(u'\n');
}
