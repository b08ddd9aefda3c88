#include "app/migracion.h"

#include "component/utilidades.h"
#include "db/DB_Dll.h"
#include "vb/error.h"
#include "vb/text.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Rolls back on the way out unless committed, so no path leaves the transaction open.
class Transaccion {
public:
    explicit Transaccion(ado::Connection& c) : c_(c) { c_.BeginTrans(); }
    ~Transaccion() {
        if (!terminada_) {
            try {
                c_.RollbackTrans();
            } catch (const vb::Error&) {}
        }
    }
    void confirmar() {
        c_.CommitTrans();
        terminada_ = true;
    }
    void deshacer() {
        terminada_ = true;
        c_.RollbackTrans();
    }

private:
    ado::Connection& c_;
    bool terminada_ = false;
};

QStringList codigosRepetidos(const std::vector<std::pair<QString, bool>>& finales) {
    QHash<QString, int> cuenta;
    for (const auto& [codigo, cambiado] : finales) ++cuenta[vb::UCase(vb::Trim(codigo))];
    QStringList repetidos;
    QHash<QString, bool> dicho;
    for (const auto& [codigo, cambiado] : finales) {
        const QString clave = vb::UCase(vb::Trim(codigo));
        if (cambiado && cuenta.value(clave) > 1 && !dicho.value(clave)) {
            repetidos << vb::Trim(codigo);
            dicho.insert(clave, true);
        }
    }
    return repetidos;
}

}  // namespace

QString NuevoCodigo(const QString& codigo) {
    const QString v = vb::Trim(codigo);
    if (vb::Len(vb::Trim(v)) < 5) return {};
    return vb::Trim(vb::Left(v, 2) + vb::Mid(v, 5));
}

ResultadoMigracion MigrarCuentas(const OpcionesMigracion& opciones) {
    DB_Dll& d = db();
    Utilidades& util = utilidades();
    ResultadoMigracion r;
    std::vector<std::pair<QString, bool>> finales;
    try {
        Transaccion transaccion(d.Cnn());
        ado::Recordset rs;
        QString sql = u"SELECT * FROM MA_CUENTAS"_s;
        d.AbrirRecordset(sql, rs, {}, ado::adOpenDynamic, ado::adLockOptimistic, -1, true);
        if (!rs.Bof()) {
            const long total = rs.RecordCount();
            rs.MoveFirst();
            ado::Field codigo = rs.Fields(u"CODIGO"_s);
            while (!rs.Eof()) {
                const QString v = vb::Trim(util.NoNulo(codigo.Value()).toText());
                const QString nuevo = NuevoCodigo(v);
                ++r.leidas;
                if (!nuevo.isEmpty()) {
                    codigo.setValue(vb::Variant(nuevo));
                    rs.Update();
                    ++r.cambiadas;
                    if (opciones.listar) r.cambios.emplace_back(v, nuevo);
                }
                if (opciones.listar) finales.emplace_back(nuevo.isEmpty() ? v : nuevo, !nuevo.isEmpty());
                if (opciones.progreso && r.leidas % 1000 == 0) opciones.progreso(r.leidas, total);
                rs.MoveNext();
            }
            if (opciones.progreso) opciones.progreso(r.leidas, total);
        }
        rs.Close();
        if (opciones.simular)
            transaccion.deshacer();
        else
            transaccion.confirmar();
    } catch (const vb::Error& e) {
        throw vb::Error(e.number(),
                        e.description() + u"\r\rNo se modificó ninguna cuenta: se deshicieron todos los cambios."_s,
                        e.source());
    }
    if (opciones.listar) r.repetidos = codigosRepetidos(finales);
    return r;
}
