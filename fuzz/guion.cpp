// The Oracle script runner's splitter: any script runs or is refused with the library's own
// error; a script that runs is consumed whole (unless it held no statement at all), every
// statement it sends starts with one of the statement keywords, and the affected-row counts add up.
#include "comun.h"
#include "db/DB_Dll.h"
#include "vb/error.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

class Registro : public DB_Dll::EjecutorScript {
public:
    void BeginTrans() override { ++acciones; }
    void CommitTrans() override { ++acciones; }
    void RollbackTrans() override { ++acciones; }
    int32_t Execute(const QString& sentencia) override {
        revisar(sentencia);
        ++acciones;
        ++ejecutadas;
        return 1;
    }
    void Omitida(const QString& traducida) override {
        revisar(traducida);
        ++acciones;
    }
    int32_t ejecutadas = 0;
    int acciones = 0;

private:
    static void revisar(const QString& s) {
        static const QStringList claves{u"INSERT "_s,  u"DELETE "_s,      u"UPDATE "_s,         u"CREATE "_s,
                                        u"DROP "_s,    u"ALTER "_s,       u"SET TRANSACTION"_s, u"COMMIT"_s,
                                        u"ROLLBACK"_s, u"IF NOT EXIST"_s, u"IF EXIST"_s};
        bool empieza = false;
        const QString t = s.trimmed() + u' ';  // a statement ends trimmed: "INSERT" alone still began with "INSERT "
        for (const QString& c : claves) empieza = empieza || t.startsWith(c, Qt::CaseInsensitive);
        fuzz::exigir(empieza, "cada sentencia enviada empieza con una palabra clave");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static DB_Dll oracle;
    oracle.gConnString = u"Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=U;Password=P;"_s;
    QString guion = fuzz::texto(data, size);
    Registro registro;
    int32_t afectadas = 0;
    try {
        oracle.RecorreScriptOracle(guion, afectadas, registro);
        fuzz::exigir(guion.isEmpty() || registro.acciones == 0,
                     "un script que se ejecuta se consume entero (o no tenía ninguna sentencia)");
        fuzz::exigir(afectadas == registro.ejecutadas, "las filas afectadas suman las de cada sentencia");
    } catch (const vb::Error&) {
        // A literal or comment left open, or a statement the translation refuses.
    }
    fuzz::exigirLineal(data, size, fuzz::texto(data, size), [](const QString& x) {
        QString g = x;
        int32_t n = 0;
        Registro r;
        try {
            oracle.RecorreScriptOracle(g, n, r);
        } catch (const vb::Error&) {}
    });
    return 0;
}
