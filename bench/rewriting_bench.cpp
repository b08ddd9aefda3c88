// Statement rewriting on statements of 1 MB and 8 MB. Both rewrites must take time linear in the
// text, so the 8 MB run may take at most about 8 times the 1 MB one (target: ratio <= 10). The Oracle
// translation also runs on an irregular mix of tokens (literals, quoted names, brackets, comments,
// keywords, calls, line ends) of 1 MB and 4 MB: linear on any input, so at most 5 times.
#include "db/DB_Dll.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <random>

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

// Prints both times and their ratio; returns the ratio.
double informar(const char* nombre, qsizetype grande, double objetivo,
                const std::function<QString(qsizetype)>& rewrite) {
    qsizetype out1 = 0, outN = 0;
    const double t1 = medir([&] { return rewrite(kMB); }, out1);
    const double tN = medir([&] { return rewrite(grande * kMB); }, outN);
    std::printf(
        "%-22s 1 MB: %8.1f ms   %lld MB: %8.1f ms   %lldMB/1MB: %5.2f (objetivo <= %g)   %7.1f MB/s"
        "   (salida %lld MB: %lld caracteres)\n",
        nombre, t1 * 1e3, static_cast<long long>(grande), tN * 1e3, static_cast<long long>(grande), tN / t1, objetivo,
        static_cast<double>(grande) / tN, static_cast<long long>(grande), static_cast<long long>(outN));
    return tN / t1;
}

// Tokens drawn at random (a fixed seed: every run sees the same text), each with its own quotes
// closed, so the statement stays one the translation accepts.
QString mezcla(qsizetype size) {
    static constexpr std::array<QStringView, 34> kPiezas{u"SELECT",
                                                         u"TOP 5",
                                                         u"top ",
                                                         u"FROM",
                                                         u"WHERE",
                                                         u"GROUP BY",
                                                         u"ORDER BY",
                                                         u"DISTINCT",
                                                         u"AND",
                                                         u"OR",
                                                         u"FECHA",
                                                         u"A.B",
                                                         u"=",
                                                         u">=",
                                                         u"<",
                                                         u"(",
                                                         u")",
                                                         u",",
                                                         u"'texto'",
                                                         u"'01/02/2003'",
                                                         u"'a,b)'",
                                                         u"\"COL X\"",
                                                         u"[FECHA DESDE]",
                                                         u"[A,B]",
                                                         u"-- nota\r\n",
                                                         u"/* c */",
                                                         u"\r\n",
                                                         u"LEN(",
                                                         u"CHARINDEX(",
                                                         u"charindex (",
                                                         u"12",
                                                         u"X",
                                                         u"INSERT ",
                                                         u"UPDATE "};
    std::mt19937 azar(20240601);
    std::uniform_int_distribution<std::size_t> pieza(0, kPiezas.size() - 1);
    QString s;
    s.reserve(size + 32);
    while (s.size() < size) s.append(kPiezas[pieza(azar)]).append(u' ');
    return s;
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

    const QString mezcla1 = mezcla(kMB);
    const QString mezcla4 = mezcla(4 * kMB);

    informar("ORACLE_Dicc", 8, 10, [&](qsizetype size) { return oracle.ORACLE_Dicc(size == kMB ? oracle1 : oracle8); });
    informar("SS_TSinonimos", 8, 10,
             [&](qsizetype size) { return restringido.SS_TSinonimos(size == kMB ? sinonimos1 : sinonimos8); });
    const double irregular = informar("ORACLE_Dicc irregular", 4, 5, [&](qsizetype size) {
        return oracle.ORACLE_Dicc(size == kMB ? mezcla1 : mezcla4);
    });
    return irregular <= 5.0 ? 0 : 1;
}
