// The Oracle script runner on 10,000 and 100,000 INSERT statements, without a database: the
// marker and substitution rule, normalisation, splitting, translation and filtering of every
// statement. Ten times the script should take about ten times as long (target: at most 12).
#include "db/DB_Dll.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Counts the runner's actions; nothing is sent anywhere.
class Contador : public DB_Dll::EjecutorScript {
public:
    void BeginTrans() override { ++acciones; }
    void CommitTrans() override { ++acciones; }
    void RollbackTrans() override { ++acciones; }
    int32_t Execute(const QString& s) override {
        ++acciones;
        largo += s.size();
        return 1;
    }
    void Omitida(const QString&) override { ++acciones; }
    long long acciones = 0;
    long long largo = 0;
};

// A script as they come: CR LF line ends, GO separators, a transaction, literals (one of them a
// date, one holding a keyword) and restricted tables to substitute.
QString script(int sentencias) {
    QString s = u"SET NOCOUNT ON\r\nBEGIN TRANSACTION\r\n"_s;
    s.reserve(sentencias * 110);
    for (int i = 0; i < sentencias; ++i) {
        const QString n = QString::number(i);
        s += u"INSERT INTO MV_ASIENTOS (ID, NOTA, FECHA) VALUES ("_s + n + u", 'Asiento "_s + n +
             (i % 10 == 0 ? u" DROP TABLE'"_s : u"'"_s) + u", '01/02/2003')\r\n"_s;
        if (i % 1000 == 999) s += u"GO\r\n"_s;
    }
    s += u"COMMIT TRANSACTION\r\n"_s;
    return s;
}

// Best of three runs, in seconds.
double medir(int sentencias, long long& acciones) {
    const QString texto = script(sentencias);
    double mejor = 1e30;
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        DB_Dll d;
        d.gEsAdmin = false;
        d.gConnString = u"Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=U;Password=P;"_s;
        Contador c;
        const auto t0 = std::chrono::steady_clock::now();
        QString s = d.MarcasYSinonimos(texto);
        int32_t afectados = 0;
        d.RecorreScriptOracle(s, afectados, c);
        mejor = std::min(mejor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        acciones = c.acciones;
    }
    return mejor;
}

}  // namespace

int main() {
    long long a10 = 0, a100 = 0;
    const double t10 = medir(10000, a10);
    const double t100 = medir(100000, a100);
    std::printf("script-oracle  10,000 INSERT: %8.3f s (%lld acciones)\n", t10, a10);
    std::printf("script-oracle 100,000 INSERT: %8.3f s (%lld acciones)\n", t100, a100);
    std::printf("ratio 100k / 10k: %.2f (objetivo: <= 12; lineal = 10)\n", t100 / t10);
    return t100 / t10 <= 12.0 ? 0 : 1;
}
