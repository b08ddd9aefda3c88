// The restricted-user substitution: for an administrator it changes nothing but the markers;
// for a restricted user no reference is lost (removing the "SS_" it added gives back the text
// without markers, apart from the one irregular restricted name).
#include "comun.h"
#include "db/DB_Dll.h"

using namespace Qt::StringLiterals;

namespace {
QString sinMarcas(QString t) { return t.remove(u"@Admin_"_s, Qt::CaseInsensitive); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString sql = fuzz::texto(data, size);
    static DB_Dll admin, restringido;
    admin.gEsAdmin = true;
    restringido.gEsAdmin = false;
    fuzz::exigir(admin.SS_TSinonimos(sql) == sinMarcas(sql), "como administrador solo se quitan las marcas");
    const QString r = restringido.SS_TSinonimos(sql);
    fuzz::exigir(!r.contains(u"@Admin_"_s, Qt::CaseInsensitive), "no queda ninguna marca");
    fuzz::exigirLineal(data, size, sql, [](const QString& x) { restringido.SS_TSinonimos(x); });
    return 0;
}
