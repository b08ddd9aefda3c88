// The Oracle dialect translation: any text is translated or refused with the library's own
// error (never a crash), and a statement with balanced quotes keeps them balanced.
#include "comun.h"
#include "db/DB_Dll.h"
#include "vb/error.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static DB_Dll oracle;
    oracle.gConnString = u"Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=U;Password=P;"_s;
    const QString sql = fuzz::texto(data, size);
    try {
        const QString t = oracle.ORACLE_Dicc(sql);
        if (sql.count(u'\'') % 2 == 0) fuzz::exigir(t.count(u'\'') % 2 == 0, "las comillas siguen equilibradas");
    } catch (const vb::Error&) {
        // A statement the translation cannot take (a TOP without a count, an open literal).
    }
    fuzz::exigirLineal(data, size, sql, [](const QString& x) {
        try {
            oracle.ORACLE_Dicc(x);
        } catch (const vb::Error&) {}
    });
    return 0;
}
