// Restricted-user substitution: users who are not administrators see the "SS_" counterparts
// of seven objects. A pure text rewrite; it only reads gEsAdmin.
#include "db/DB_Dll.h"

#include "vb/text.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

struct Sinonimo {
    QStringView objeto;
    QStringView restringido;
    bool conLlave;  // also in the brace context "{NAME."
};

// In the order they are applied. Row 7's restricted name has an underscore between CUENTAS and
// DIARIO: that is how the database defines it.
constexpr std::array<Sinonimo, 7> kSinonimos{{
    {u"MA_CUENTAS", u"SS_MA_CUENTAS", true},
    {u"V_TA_DEPOSITO", u"SS_V_TA_DEPOSITO", false},
    {u"MV_ASIENTOS", u"SS_MV_ASIENTOS", false},
    {u"V_TA_FAMILIAS", u"SS_V_TA_FAMILIAS", false},
    {u"V_TA_CAJAS", u"SS_V_TA_CAJAS", false},
    {u"AC_CUENTASDIARIO", u"SS_AC_CUENTASDIARIO", false},
    {u"AC_CUENTASDIARIO_CCOSTO", u"SS_AC_CUENTAS_DIARIO_CCOSTO", false},
}};

struct Contexto {
    QChar antes;
    QChar despues;
};

// The one-character delimiters a reference may stand between, in the order the replacements
// are defined. The first is the only one whose delimiters can be shared by two neighbouring
// references. No context starts right behind "@Admin_", which lets the marker protect a reference.
constexpr std::array<Contexto, 5> kContextos{{
    {u' ', u' '},
    {u'(', u' '},
    {u' ', u'.'},
    {u'(', u'.'},
    {u',', u'.'},
}};
constexpr Contexto kContextoLlave{u'{', u'.'};

constexpr QStringView kMarca = u"@Admin_";

// Does the text at i read as the given name, letter case ignored?
bool esta(QStringView v, qsizetype i, QStringView nombre) {
    return i + nombre.size() <= v.size() && v.mid(i, nombre.size()).compare(nombre, Qt::CaseInsensitive) == 0;
}

bool abreContexto(QChar c) {
    return std::any_of(kContextos.begin(), kContextos.end(), [c](const Contexto& k) { return k.antes == c; }) ||
           c == kContextoLlave.antes;
}

// All the replacements in one scan, with the same result as running them one after another over
// the whole text: each reference has exactly one pair of neighbours, so at most one context (of
// its own row) applies to it; a replacement keeps its delimiters and never creates or hides a
// reference of a later row; removing a marker exposes only MA_CUENTAS, whose row has already run
// by then. The one place where the order of the replacements shows: two references of the same
// object in the blank-blank context sharing the blank between them. That replacement scans on
// behind the shared blank, so the second reference stays as it is.
QString sustituirTodo(const QString& texto) {
    const QStringView v(texto);
    const qsizetype n = v.size();
    const Contexto& blancos = kContextos.front();
    const Sinonimo& cuentas = kSinonimos.front();
    std::array<qsizetype, kSinonimos.size()> blancoUsado;  // closing blank of each row's last blank-blank replacement
    blancoUsado.fill(-1);
    QString out;
    qsizetype desde = 0;
    auto copiar = [&](qsizetype hasta, QStringView en_su_lugar, qsizetype sigue) {
        if (out.isNull()) out.reserve(n + n / 8);
        out.append(v.mid(desde, hasta - desde)).append(en_su_lugar);
        desde = sigue;
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = v[i];
        if (c == kMarca.front() && esta(v, i, kMarca)) {
            // "@Admin_MA_CUENTAS" gives the plain name as the program writes it; any other marker goes.
            const qsizetype j = i + kMarca.size();
            const bool conCuentas = esta(v, j, cuentas.objeto);
            copiar(i, conCuentas ? cuentas.objeto : QStringView(), conCuentas ? j + cuentas.objeto.size() : j);
            i = desde - 1;
            continue;
        }
        if (!abreContexto(c)) continue;
        for (std::size_t fila = 0; fila < kSinonimos.size(); ++fila) {
            const Sinonimo& s = kSinonimos[fila];
            const qsizetype fin = i + 1 + s.objeto.size();  // the closing delimiter
            if (fin >= n || !esta(v, i + 1, s.objeto)) continue;
            const Contexto ctx{c, v[fin]};
            const auto es = [&ctx](const Contexto& k) { return ctx.antes == k.antes && ctx.despues == k.despues; };
            bool sustituye =
                std::any_of(kContextos.begin(), kContextos.end(), es) || (s.conLlave && es(kContextoLlave));
            if (es(blancos)) {
                sustituye = blancoUsado[fila] != i;
                if (sustituye) blancoUsado[fila] = fin;
            }
            if (!sustituye) continue;
            copiar(i + 1, s.restringido, fin);
            i = fin - 1;  // the closing delimiter may open the next reference
            break;
        }
    }
    if (desde == 0) return texto;
    return out.append(v.mid(desde));
}

}  // namespace

QString DB_Dll::SS_TSinonimos(const QString& SQL) {
    if (gEsAdmin) return vb::Replace(SQL, kMarca.toString(), QString());
    return sustituirTodo(SQL);
}
