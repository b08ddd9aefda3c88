/*
 * Finds codes that several accounts would share after a change of codes, working from hashes so
 * that only accounts whose final codes hash alike are read back as text. HuellaCodigo hashes a
 * code trimmed and in capitals, and HuellaEnAmbito folds a scope into that hash. BuscarColisiones
 * sorts the hashes and splits each run of equal hashes by normalised text and scope. It keeps the
 * groups whose earlier codes differ once normalised. The anterior and final callbacks may be
 * called more than once for one account. The last functions turn collisions into message text and
 * batch lines.
 */
#include "migracion/colisiones.h"

#include "vb/text.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

// This is the form in which codes and scopes are grouped and compared below: trimmed and in
// capitals.
QString normal(const QString& codigo) { return vb::UCase(vb::Trim(codigo)); }

}  // namespace

std::size_t HuellaCodigo(QStringView codigo) {
    // Only the space character is trimmed, by moving indices rather than copying.
    qsizetype desde = 0, hasta = codigo.size();
    while (desde < hasta && codigo[desde] == u' ') ++desde;
    while (hasta > desde && codigo[hasta - 1] == u' ') --hasta;
    // Plain ASCII codes (nearly all) go without a copy on the heap; any other takes the full
    // Unicode capitals, as the comparison does.
    QVarLengthArray<char16_t, 64> mayusculas;
    for (qsizetype i = desde; i < hasta; ++i) {
        const char16_t c = codigo[i].unicode();
        // The first non-ASCII unit abandons the buffer and hashes the fully normalised string. "
        // ab-1 ", for example, stays on the ASCII path and is hashed as "AB-1".
        if (c >= 0x80) return qHash(normal(codigo.toString()));
        mayusculas.append(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
    }
    return qHash(QStringView(mayusculas.constData(), mayusculas.size()));
}

std::size_t HuellaEnAmbito(std::size_t huellaCodigo, const QString& ambito) {
    // With a scope, the normalised scope is hashed using the code's hash as the seed.
    if (ambito.isEmpty()) return huellaCodigo;
    return qHash(normal(ambito), huellaCodigo);
}

std::size_t HuellaCodigo(QStringView cabeza, QStringView cola) {
    // The two parts are joined in a stack buffer, so the hash is that of the joined code; beyond
    // 64 units the buffer moves to the heap.
    QVarLengthArray<char16_t, 64> codigo;
    codigo.append(cabeza.utf16(), cabeza.size());
    codigo.append(cola.utf16(), cola.size());
    return HuellaCodigo(QStringView(codigo.constData(), codigo.size()));
}

std::vector<std::uint32_t> CuentasConHuellasIguales(const std::vector<std::size_t>& huellasFinales) {
    std::vector<std::pair<std::size_t, std::uint32_t>> orden;
    orden.reserve(huellasFinales.size());
    for (std::size_t i = 0; i < huellasFinales.size(); ++i)
        orden.emplace_back(huellasFinales[i], static_cast<std::uint32_t>(i));
    // Sorting the pairs puts equal hashes side by side, and an account is kept when either
    // neighbour has its hash. Hashes {7,3,7} sort to (3,1),(7,0),(7,2) and give accounts 0 and 2,
    // so the result follows hash order.
    std::sort(orden.begin(), orden.end());
    std::vector<std::uint32_t> cuentas;
    for (std::size_t i = 0; i < orden.size(); ++i)
        if ((i > 0 && orden[i - 1].first == orden[i].first) ||
            (i + 1 < orden.size() && orden[i + 1].first == orden[i].first))
            cuentas.push_back(orden[i].second);
    return cuentas;
}

std::vector<Colision> BuscarColisiones(std::size_t cuentas, const std::function<QString(std::size_t)>& anterior,
                                       const std::function<QString(std::size_t)>& final) {
    std::vector<std::size_t> huellas;
    huellas.reserve(cuentas);
    // Every final code is read once here, and the overload below reads the ones that hash alike
    // again.
    for (std::size_t i = 0; i < cuentas; ++i) huellas.push_back(HuellaCodigo(final(i)));
    return BuscarColisiones(std::move(huellas), anterior, final);
}

std::vector<Colision> BuscarColisiones(std::vector<std::size_t> huellasFinales,
                                       const std::function<QString(std::size_t)>& anterior,
                                       const std::function<QString(std::size_t)>& final,
                                       const std::function<QString(std::size_t)>& ambito) {
    // Sorting hashes keeps a million accounts cheap: only accounts whose final codes hash alike
    // are compared as texts, and no final code is kept.
    struct Huella {
        std::size_t hash;
        std::uint32_t cuenta;
    };
    std::vector<Huella> huellas;
    huellas.reserve(huellasFinales.size());
    for (std::size_t i = 0; i < huellasFinales.size(); ++i)
        huellas.push_back({huellasFinales[i], static_cast<std::uint32_t>(i)});
    // The caller's hashes are released once copied, so the two vectors do not coexist for the rest
    // of the call.
    huellasFinales = {};
    std::sort(huellas.begin(), huellas.end(), [](const Huella& a, const Huella& b) {
        // Ties are broken by account, so each run of equal hashes lists its accounts in table
        // order, which fixes the order of codigos and of every group.
        return a.hash != b.hash ? a.hash < b.hash : a.cuenta < b.cuenta;
    });

    struct Hallada {
        std::uint32_t primera;
        Colision colision;
    };
    std::vector<Hallada> halladas;
    for (std::size_t desde = 0; desde < huellas.size();) {
        std::size_t hasta = desde + 1;
        while (hasta < huellas.size() && huellas[hasta].hash == huellas[desde].hash) ++hasta;
        // A run of one means a final code no other account can share, and its text is never read.
        if (hasta - desde > 1) {
            // Accounts in table order, grouped by their final code.
            QList<QString> codigos;
            QHash<QString, std::vector<std::uint32_t>> grupos;
            for (std::size_t k = desde; k < hasta; ++k) {
                QString f = normal(final(huellas[k].cuenta));
                // Prefixing the scope with a \x1F separator puts equal codes from different scopes
                // in different groups, even when their hashes happened to meet.
                if (ambito) f = normal(ambito(huellas[k].cuenta)) + u'\x1F' + f;
                auto& g = grupos[f];
                if (g.empty()) codigos.append(f);
                g.push_back(huellas[k].cuenta);
            }
            for (const QString& f : std::as_const(codigos)) {
                const auto& g = grupos[f];
                if (g.size() < 2) continue;
                QStringList vistos, anteriores;
                for (std::uint32_t c : g) {
                    const QString a = anterior(c);
                    // Earlier codes are compared normalised, and only the first spelling is kept
                    // (trimmed). "ab01" and "AB01 " count as one code, so accounts that already
                    // shared it produce no collision.
                    if (vistos.contains(normal(a))) continue;
                    vistos.append(normal(a));
                    anteriores.append(vb::Trim(a));
                }
                if (anteriores.size() > 1)
                    halladas.push_back({g.front(), {vb::Trim(final(g.front())), anteriores,
                                                    ambito ? vb::Trim(ambito(g.front())) : QString()}});
            }
        }
        desde = hasta;
    }
    // Sorting by each collision's first account gives table order, whatever order the hashes came
    // in.
    std::sort(halladas.begin(), halladas.end(),
              [](const Hallada& a, const Hallada& b) { return a.primera < b.primera; });
    std::vector<Colision> colisiones;
    colisiones.reserve(halladas.size());
    for (Hallada& h : halladas) colisiones.push_back(std::move(h.colision));
    return colisiones;
}

QString DescribirColisiones(const std::vector<Colision>& colisiones, int maximo) {
    QStringList lineas;
    const auto n = static_cast<qsizetype>(colisiones.size());
    // With maximo 20 and 25 collisions, this writes 20 lines and then "y 5 más".
    for (qsizetype i = 0; i < n && i < maximo; ++i) {
        const Colision& c = colisiones[static_cast<std::size_t>(i)];
        lineas << c.nuevo + u" ← "_s + c.anteriores.join(u", "_s) +
                      (c.ambito.isEmpty() ? QString() : u" ("_s + c.ambito + u')');
    }
    if (n > maximo) lineas << u"y "_s + QString::number(n - maximo) + u" más"_s;
    return lineas.join(u'\r');
}

QString CuantasRepetidas(std::size_t n) {
    // Only exactly 1 takes the singular, so 0 reads as "0 códigos nuevos quedarían repetidos".
    return n == 1 ? u"1 código nuevo quedaría repetido"_s
                  : QString::number(n) + u" códigos nuevos quedarían repetidos"_s;
}

QString LineaColision(const Colision& colision) {
    // Earlier codes are joined by a comma with no space, and the scope field appears only when the
    // scope is not empty.
    return u"REPETIDO\t"_s + colision.nuevo + u'\t' + colision.anteriores.join(u',') +
           (colision.ambito.isEmpty() ? QString() : u'\t' + colision.ambito);
}
