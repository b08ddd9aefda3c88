// Statement rewriting on statements of 1 MB and 8 MB. Both rewrites must take time linear in the
// text, so the 8 MB run may take at most about 8 times the 1 MB one (target: ratio <= 10).
#include "db/DB_Dll.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMB = 1024 * 1024;

// head, then piece repeated until the text reaches size characters, then tail.
QString sentencia(const QString& head, const QString& piece, const QString& tail, qsizetype size) {
    QString s;
    s.reserve(size + piece.size() + tail.size());
    s.append(head);
    while (s.size() + tail.size() < size) s.append(piece);
    return s.append(tail);
}

// Best of five runs, in seconds: the machine may be busy with other work.
double medir(const std::function<QString()>& f, qsizetype& outSize) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const QString r = f();
        best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e9);
        outSize = r.size();
    }
    return best;
}

void informar(const char* nombre, const std::function<QString(qsizetype)>& rewrite) {
    qsizetype out1 = 0, out8 = 0;
    const double t1 = medir([&] { return rewrite(kMB); }, out1);
    const double t8 = medir([&] { return rewrite(8 * kMB); }, out8);
    std::printf(
        "%-14s 1 MB: %8.1f ms   8 MB: %8.1f ms   8MB/1MB: %5.2f (objetivo <= 10)   %7.1f MB/s"
        "   (salida 8 MB: %lld caracteres)\n",
        nombre, t1 * 1e3, t8 * 1e3, t8 / t1, 8.0 / t8, static_cast<long long>(out8));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // Built outside the timed section: only the rewrite is measured.
    const QString cabezaOracle = u"SELECT TOP 100 A, B FROM MV_ASIENTOS WHERE "_s;
    const QString piezaOracle =
        u"FECHA >= '01/02/2003' AND IMPORTE > 10 AND [FECHA DESDE] <= '28/02/2003 10:00' OR VENCIMIENTO = X "
        u"AND CHARINDEX('a, b', NOMBRE) > 0 AND LEN(CODIGO) = 3 AND NOTA <> 'texto cualquiera' OR "_s;
    const QString colaOracle = u"1 = 1 ORDER BY FECHA"_s;
    const QString oracle1 = sentencia(cabezaOracle, piezaOracle, colaOracle, kMB);
    const QString oracle8 = sentencia(cabezaOracle, piezaOracle, colaOracle, 8 * kMB);
    const QString piezaSinonimos =
        u"SELECT MA_CUENTAS.CODIGO, V_TA_CAJAS.X FROM MA_CUENTAS , MV_ASIENTOS WHERE X IN (SELECT Y FROM "
        u"AC_CUENTASDIARIO_CCOSTO ) AND (V_TA_FAMILIAS.Z = 1) AND @Admin_MA_CUENTAS.W = 2 UNION ALL "_s;
    const QString sinonimos1 = sentencia({}, piezaSinonimos, u"SELECT 1"_s, kMB);
    const QString sinonimos8 = sentencia({}, piezaSinonimos, u"SELECT 1"_s, 8 * kMB);

    DB_Dll oracle;
    oracle.gConnString = u"Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=U;Password=P;"_s;
    DB_Dll restringido;
    restringido.gEsAdmin = false;

    informar("ORACLE_Dicc", [&](qsizetype size) { return oracle.ORACLE_Dicc(size == kMB ? oracle1 : oracle8); });
    informar("SS_TSinonimos",
             [&](qsizetype size) { return restringido.SS_TSinonimos(size == kMB ? sinonimos1 : sinonimos8); });
    return 0;
}
