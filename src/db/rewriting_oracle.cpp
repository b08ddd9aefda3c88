// Oracle dialect translation: statements are written in the SQL Server dialect and rewritten,
// purely as text, just before they go to an Oracle database.
//
// Statements can be whole scripts of megabytes, so every step is one pass (or a fixed number of
// passes) over the text: no step rescans the whole text for each token or literal it finds.
#include "db/DB_Dll.h"

#include "component/utilidades.h"
#include "vb/text.h"

#include <QDate>
#include <QStringMatcher>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Date columns compared at day precision when they stand as a whole token behind the first
// WHERE. FECHAENTREGA stands twice, as it always has. The two quoted entries match what the
// bracket step makes of [FECHA DESDE] and [FECHA HASTA].
constexpr std::array<QStringView, 86> kColumnasFecha{{
    u"FECHA",
    u"FECHAD",
    u"FECHAH",
    u"VENCIMIENTO",
    u"FECHASUBDIARIO",
    u"FECHAENTREGA",
    u"FECHA_A_VENCER",
    u"FECHA_DMR",
    u"INGRESO",
    u"EGRESO",
    u"FECHAHORA_GRABACION",
    u"FECHAHORA_MODIFICACION",
    u"FECHA_COMPRA",
    u"FECHA_REVALUACION",
    u"VENCIMIENTO_REGISTRO",
    u"VENCIMIENTO_SEGURO",
    u"VTO_VTV",
    u"VTO_C_VERDE",
    u"VTO_SEGURO",
    u"FECHAAVISO",
    u"FECHAALARMA",
    u"FECHALEIDO",
    u"FECHAPRESENTACION",
    u"FECHAVTOPRESENTACION",
    u"FECHA_CIERRE",
    u"FECHAMOV",
    u"FECHA_DESDE",
    u"FECHA_HASTA",
    u"FECHA_ALTA",
    u"FECHA_MODIFICACION",
    u"\"FECHA DESDE\"",
    u"\"FECHA HASTA\"",
    u"FECHA_INICIO",
    u"FECHA_FINALIZACION",
    u"FECHA_RENDICION",
    u"ACARGODESDE",
    u"FECHACASAMIENTO",
    u"FECHAINGRESO",
    u"FECHANACIMIENTO",
    u"FECHAINGRESOANTERIOR",
    u"FECHAEGRESO",
    u"VENCECONTRATO",
    u"FECHAALTA",
    u"PDESDE",
    u"PHASTA",
    u"FECHAPROCESO",
    u"FECHAHORAENTREVISTA",
    u"FECHAOPERATIVA",
    u"FECHAPAGO",
    u"FECHAHORA",
    u"FECHASOLICITUD",
    u"FECHACARGA",
    u"FECHACOMPROMETIDO",
    u"FECHAORDENCPRA",
    u"VENCEM",
    u"VENCER",
    u"FECHA_GRABACION",
    u"FHOFERTADESDE",
    u"FHOFERTAHASTA",
    u"FHOPERATIVA",
    u"FHALTA",
    u"FHCIERRE",
    u"COT_FECHA",
    u"FECHAESTINCIO",
    u"FECHAESTFIN",
    u"FECHAFINALIZACION",
    u"FECHAENTREGA",
    u"FECHAENCPTE",
    u"FECHAINCIO",
    u"FECHAFIN",
    u"FECHAREALINICIO",
    u"FECHAREALFIN",
    u"FECHAINVIADO",
    u"FECHARECIBIDO",
    u"ACTUALIZADO",
    u"FECHA_ANULACION",
    u"DIAMOLIENDA",
    u"DIAMEZCLA",
    u"FECHAEMISION",
    u"FINALIZADO",
    u"SINCRONIZADO",
    u"VENCEA",
    u"VENCEB",
    u"VENCEC",
    u"VENCEE",
    u"VENCEX",
}};

// LEN behind a blank, with zero to four blanks before its parenthesis.
constexpr QStringView kLen = u" LEN";
constexpr int kLenBlancosMaximo = 4;

constexpr QStringView kCharindex = u"CHARINDEX";

// The list grouped by length, so that a token is compared only with names as long as itself and
// no text is built per token.
bool esColumnaFecha(QStringView token) {
    constexpr qsizetype kLargoMaximo = 32;
    static const auto porLargo = [] {
        std::array<std::vector<QStringView>, kLargoMaximo + 1> r;
        for (QStringView c : kColumnasFecha) r[static_cast<std::size_t>(c.size())].push_back(c);
        return r;
    }();
    static_assert(std::ranges::all_of(kColumnasFecha, [](QStringView c) { return c.size() <= kLargoMaximo; }));
    if (token.size() > kLargoMaximo) return false;
    for (QStringView c : porLargo[static_cast<std::size_t>(token.size())])
        if (token.compare(c, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Characters that end a token of the WHERE clause. The single quote and the comma are not among
// them: a token runs on through them.
constexpr QStringView kDelimitadores = u" <>\"=()";

bool esDelimitador(QChar c) {
    static const auto tabla = [] {
        std::array<bool, 128> t{};
        for (QChar d : kDelimitadores) t[d.unicode()] = true;
        return t;
    }();
    return c.unicode() < tabla.size() && tabla[c.unicode()];
}

QStringView sinBlancos(QStringView t) {
    while (!t.isEmpty() && t.front() == u' ') t = t.mid(1);
    while (!t.isEmpty() && t.back() == u' ') t.chop(1);
    return t;
}

// Reads a date literal's content piece by piece.
class Lector {
public:
    explicit Lector(QStringView t) : t_(t) {}
    bool fin() const { return i_ == t_.size(); }
    QChar actual() const { return fin() ? QChar() : t_[i_]; }
    bool caracter(QChar c) {
        if (actual() != c || fin()) return false;
        ++i_;
        return true;
    }
    // Between min and max ASCII digits as a number; nullopt when fewer than min.
    std::optional<int> digitos(int min, int max, int* leidos = nullptr) {
        int n = 0, v = 0;
        while (n < max && !fin() && t_[i_] >= u'0' && t_[i_] <= u'9') {
            v = v * 10 + (t_[i_].unicode() - u'0');
            ++i_;
            ++n;
        }
        if (leidos) *leidos = n;
        return n >= min ? std::optional<int>(v) : std::nullopt;
    }
    int blancos() {
        int n = 0;
        while (caracter(u' ')) ++n;
        return n;
    }

private:
    QStringView t_;
    qsizetype i_ = 0;
};

// A literal's content is a date when it reads as day/month/year the way the Spanish regional
// setting reads dates: day first, then month, then year, separated by "/" or "-" (the same
// character both times); one or two digits for day and month; a year of four digits (0100 to
// 9999) or of two (00-29 is 2000-2029, 30-99 is 1930-1999); it must be a real calendar day.
// A time of day may follow after blanks, HH:MM or HH:MM:SS (hours 0-23); it is dropped. Blanks
// around the whole are ignored. A bare number, a dotted code such as "1.01.02", a year-first
// text or anything else is not a date. The result is the date as DD/MM/YYYY.
std::optional<QString> fecha(QStringView contenido) {
    Lector l(sinBlancos(contenido));
    const auto dia = l.digitos(1, 2);
    const QChar sep = l.actual();
    if (!dia || (sep != u'/' && sep != u'-') || !l.caracter(sep)) return std::nullopt;
    const auto mes = l.digitos(1, 2);
    if (!mes || !l.caracter(sep)) return std::nullopt;
    int cifras = 0;
    auto anio = l.digitos(2, 4, &cifras);
    if (!anio || cifras == 3) return std::nullopt;
    if (cifras == 2)
        *anio += *anio < 30 ? 2000 : 1900;
    else if (*anio < 100)
        return std::nullopt;
    if (!l.fin()) {
        if (l.blancos() == 0) return std::nullopt;
        const auto hora = l.digitos(1, 2);
        if (!hora || *hora > 23 || !l.caracter(u':')) return std::nullopt;
        const auto minuto = l.digitos(2, 2);
        if (!minuto || *minuto > 59) return std::nullopt;
        if (l.caracter(u':')) {
            const auto segundo = l.digitos(2, 2);
            if (!segundo || *segundo > 59) return std::nullopt;
        }
        if (!l.fin()) return std::nullopt;
    }
    const QDate d(*anio, *mes, *dia);
    if (!d.isValid()) return std::nullopt;
    const QChar cero(u'0');
    return u"%1/%2/%3"_s.arg(d.day(), 2, 10, cero).arg(d.month(), 2, 10, cero).arg(d.year(), 4, 10, cero);
}

bool esDeNombre(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Whether the text has the word at i, as a whole word, letter case ignored.
bool palabra(QStringView v, qsizetype i, QStringView w) {
    return i + w.size() <= v.size() && v.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0 &&
           (i == 0 || !esDeNombre(v[i - 1])) && (i + w.size() == v.size() || !esDeNombre(v[i + w.size()]));
}

// "ORDER BY" or "GROUP BY" at i, any blanks or line ends between the two words.
bool clausulaBy(QStringView v, qsizetype i) {
    if (!palabra(v, i, u"ORDER") && !palabra(v, i, u"GROUP")) return false;
    qsizetype k = i + 5;
    while (k < v.size() && v[k].isSpace()) ++k;
    return k > i + 5 && palabra(v, k, u"BY");
}

// The query a position stands in: the text between the parentheses around it (the whole text at
// the outer level), and whether that query sorts, groups or removes duplicates at its own level.
// Literals and quoted names are skipped; one pass over the text.
struct Consulta {
    qsizetype fin;  // its closing parenthesis, or the end of the text
    bool ordenada = false;
};

Consulta consultaEn(QStringView v, qsizetype pos) {
    const qsizetype n = v.size();
    std::vector<qsizetype> abiertas;
    qsizetype inicio = 0;  // of the query holding pos
    Consulta c{n};
    int nivel = 0;  // depth relative to the query holding pos, once pos is passed
    for (qsizetype i = 0; i < n; ++i) {
        if (i == pos) inicio = abiertas.empty() ? 0 : abiertas.back() + 1;
        const QChar ch = v[i];
        if (ch == u'\'' || ch == u'"' || ch == u'[') {
            const QChar cierre = ch == u'[' ? u']' : ch;
            const qsizetype k = v.indexOf(cierre, i + 1);
            if (k < 0) break;
            if (i < pos && k >= pos) inicio = abiertas.empty() ? 0 : abiertas.back() + 1;
            i = k;
        } else if (ch == u'(') {
            if (i < pos) abiertas.push_back(i);
            if (i >= pos) ++nivel;
        } else if (ch == u')') {
            if (i < pos && !abiertas.empty()) abiertas.pop_back();
            if (i >= pos && nivel-- == 0) {
                c.fin = i;
                break;
            }
        }
    }
    // The query's own level, from its start to its end.
    nivel = 0;
    for (qsizetype i = inicio; i < c.fin && !c.ordenada; ++i) {
        const QChar ch = v[i];
        if (ch == u'\'' || ch == u'"' || ch == u'[') {
            const qsizetype k = v.indexOf(ch == u'[' ? u']' : ch, i + 1);
            if (k < 0) break;
            i = k;
        } else if (ch == u'(') {
            ++nivel;
        } else if (ch == u')') {
            --nivel;
        } else if (nivel == 0 && (ch == u'O' || ch == u'o' || ch == u'G' || ch == u'g' || ch == u'D' || ch == u'd')) {
            c.ordenada = clausulaBy(v, i) || palabra(v, i, u"DISTINCT");
        }
    }
    return c;
}

// TOP n becomes a limit; the text is rebuilt from the caller's statement, so it keeps the caller's
// letter case. Oracle numbers the rows before it sorts, groups or removes duplicates, so when TOP's
// query does any of these the limit is "FETCH FIRST n ROWS ONLY" at the end of that query (Oracle
// 12c and later). Otherwise it is a ROWNUM condition after the WHERE clause and before GROUP BY or
// ORDER BY, exact there.
QString clausulaTop(const QString& valor) {
    const int top = vb::InStr(valor, u"top"_s);
    const QString prefijo = vb::Left(valor, top - 1);
    const QString despues = vb::Trim(vb::Mid(valor, top + 3));
    const int blanco = vb::InStr(despues, u" "_s);
    if (blanco == 0) vb::raise(vb::err::InvalidProcedureCall);  // the count ends the statement
    const QString cuenta = vb::Left(despues, blanco - 1);

    const QStringView v(valor);
    const Consulta consulta = consultaEn(v, top - 1);
    if (consulta.ordenada) {
        // Rest starts behind the count's blank and ends before the statement's trailing blanks.
        qsizetype desde = top + 2;
        while (desde < v.size() && v[desde] == u' ') ++desde;
        desde += blanco;
        qsizetype hasta = v.size();
        while (hasta > desde && v[hasta - 1] == u' ') --hasta;
        qsizetype limite = std::min(consulta.fin, hasta);
        while (limite > desde && v[limite - 1].isSpace()) --limite;
        QString r;
        r.reserve(valor.size() + 32);
        r.append(prefijo).append(u' ').append(v.mid(desde, limite - desde));
        r.append(u" FETCH FIRST "_s).append(cuenta).append(u" ROWS ONLY"_s);
        return r.append(v.mid(limite, hasta - limite));
    }

    QString resto = vb::Mid(despues, blanco + 1);
    QString colaGroup, colaOrder;
    if (const int g = vb::InStr(valor, u" GROUP BY "_s))
        colaGroup = vb::Mid(valor, g);
    else if (const int o = vb::InStr(valor, u" ORDER BY "_s))
        colaOrder = vb::Mid(valor, o);

    const QString limite =
        (vb::InStr(valor, u" WHERE "_s) > 0 ? u" AND ROWNUM <= "_s : u" WHERE ROWNUM <= "_s) + cuenta;
    resto = vb::Replace(resto, vb::Trim(colaGroup), u" "_s);
    resto = vb::Replace(resto, vb::Trim(colaOrder), u" "_s);

    QString r;
    r.reserve(valor.size() + limite.size() + 8);
    r.append(prefijo).append(u' ').append(resto).append(u' ').append(limite).append(u' ');
    return r.append(colaGroup).append(u' ').append(colaOrder);
}

// " LEN(", " LEN (", ... " LEN    (" become " LENGTH(". The five spellings never overlap one
// another, so one pass does what five successive replacements would.
QString longitud(const QString& texto) {
    static const QStringMatcher buscador(kLen, Qt::CaseInsensitive);
    const QStringView v(texto);
    QString out;
    qsizetype desde = 0;
    for (qsizetype p = buscador.indexIn(v, 0); p >= 0; p = buscador.indexIn(v, std::max(p + 1, desde))) {
        qsizetype k = p + kLen.size();
        while (k < v.size() && k - p - kLen.size() <= kLenBlancosMaximo && v[k] == u' ') ++k;
        if (k >= v.size() || v[k] != u'(' || k - p - kLen.size() > kLenBlancosMaximo) continue;
        if (out.isNull()) out.reserve(texto.size() + texto.size() / 8);
        out.append(v.mid(desde, p - desde)).append(u" LENGTH("_s);
        desde = k + 1;
    }
    if (desde == 0) return texto;
    return out.append(v.mid(desde));
}

// Behind the first " WHERE ", the text is cut into tokens and rejoined with single blanks; a token
// equal to a date column is compared at day precision. A token ends at (and includes) the first
// delimiter after its first character, or is a whole quoted text. The scan moves forward only.
QString columnasFecha(const QString& texto) {
    const int where = vb::InStr(texto, u" WHERE "_s);
    if (where == 0) return texto;
    const QStringView v(texto);
    QString out = vb::Trim(texto.left(where));
    out.reserve(texto.size() + texto.size() / 4);

    qsizetype fin = v.size();
    while (fin > 0 && v[fin - 1] == u' ') --fin;
    qsizetype i = where - 1;
    for (;;) {
        while (i < fin && v[i] == u' ') ++i;
        if (i >= fin) break;
        const QChar primero = v[i];
        qsizetype corte;
        if (primero == u'"' || primero == u'\'') {
            const qsizetype cierre = v.indexOf(primero, i + 1);
            corte = cierre < 0 ? fin : cierre + 1;
        } else {
            qsizetype k = i + 1;
            while (k < fin && !esDelimitador(v[k])) ++k;
            corte = k < fin ? k + 1 : fin;
        }
        QStringView token = v.mid(i, corte - i);
        while (!token.isEmpty() && token.back() == u' ') token.chop(1);
        i = corte;

        out.append(u' ');
        if (esColumnaFecha(token))
            out.append(u"TO_DATE(TO_CHAR("_s).append(token).append(u",'DD/MM/YYYY'),'DD/MM/YYYY')"_s);
        else
            out.append(token);
    }
    return out;
}

// Quoted dates become TO_DATE calls, each at its own place. Quotes pair from the start: one opens,
// the next closes. An unpaired quote means the statement is broken.
QString literalesFecha(const QString& texto) {
    const QStringView v(texto);
    QString out;
    out.reserve(texto.size() + texto.size() / 8);
    qsizetype desde = 0;
    for (;;) {
        const qsizetype abre = v.indexOf(u'\'', desde);
        if (abre < 0) break;
        const qsizetype cierra = v.indexOf(u'\'', abre + 1);
        if (cierra < 0) vb::raise(vb::err::InvalidProcedureCall);
        out.append(v.mid(desde, abre - desde));
        if (const auto f = fecha(v.mid(abre + 1, cierra - abre - 1)))
            out.append(u"TO_DATE('"_s).append(*f).append(u"','DD/MM/YYYY')"_s);
        else
            out.append(v.mid(abre, cierra - abre + 1));
        desde = cierra + 1;
    }
    out.append(v.mid(desde));
    return out;
}

// One CHARINDEX of the text: where its name stands and, for a call with two or three arguments,
// where its parenthesis, its commas and its closing parenthesis stand.
struct Charindex {
    qsizetype nombre;
    qsizetype abre = -1;  // -1: only the name changes
    qsizetype cierra = -1;
    std::array<qsizetype, 3> comas{};
    int nComas = 0;
    bool llamada() const { return cierra >= 0 && (nComas == 1 || nComas == 2); }
};

// Every CHARINDEX, in order, in one pass. Commas and parentheses inside string literals, quoted
// names or nested calls do not split arguments. Inside a literal or a quoted name, or without a
// parenthesis behind it, a CHARINDEX is only a name; so is a call left open at the end.
std::vector<Charindex> llamadasCharindex(QStringView v) {
    struct Abierta {
        std::size_t indice;
        int parentesis = 0;  // open parentheses inside the current argument
    };
    std::vector<Charindex> r;
    std::vector<Abierta> pila;
    const qsizetype n = v.size();
    QChar cita;  // the quote of the literal or name being read, or none
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = v[i];
        if ((c == u'C' || c == u'c') && v.mid(i, kCharindex.size()).compare(kCharindex, Qt::CaseInsensitive) == 0) {
            r.push_back({i});
            qsizetype j = i + kCharindex.size();
            if (cita.isNull()) {
                while (j < n && v[j] == u' ') ++j;
                if (j < n && v[j] == u'(') {
                    r.back().abre = j;
                    pila.push_back({r.size() - 1});
                    i = j;
                    continue;
                }
            }
            i += kCharindex.size() - 1;
        } else if (c == u'\'' || c == u'"') {
            if (cita.isNull())
                cita = c;
            else if (cita == c)
                cita = QChar();
        } else if (cita.isNull() && !pila.empty()) {
            Abierta& a = pila.back();
            Charindex& ll = r[a.indice];
            if (c == u'(') {
                ++a.parentesis;
            } else if (c == u')' && a.parentesis > 0) {
                --a.parentesis;
            } else if (c == u')') {
                ll.cierra = i;
                pila.pop_back();
            } else if (c == u',' && a.parentesis == 0 && ll.nComas++ < 3) {
                ll.comas[static_cast<std::size_t>(ll.nComas - 1)] = i;
            }
        }
    }
    return r;
}

// CHARINDEX(sub, str[, start]) is the position of sub in str; Oracle's InStr takes the string
// first, so the call becomes InStr(str, sub[, start]), each argument trimmed; nested calls are
// translated too. A call with another number of arguments keeps them as written; any other
// CHARINDEX only changes its name.
//
// Arguments change places, so the text is written from a stack of pieces: a piece is either a
// fixed text or a stretch of the statement, whose own CHARINDEX are expanded when it is written.
// Every character of the statement is written once, however deep the calls nest.
QString charindex(const QString& texto) {
    const QStringView v(texto);
    const std::vector<Charindex> llamadas = llamadasCharindex(v);
    if (llamadas.empty()) return texto;
    QString out;
    out.reserve(v.size() + v.size() / 8);

    struct Pieza {
        QStringView fija;
        qsizetype desde = 0, hasta = 0;
    };
    std::vector<Pieza> pendientes{{{}, 0, v.size()}};
    auto argumento = [&](qsizetype desde, qsizetype hasta) {
        while (desde < hasta && v[desde] == u' ') ++desde;
        while (hasta > desde && v[hasta - 1] == u' ') --hasta;
        return Pieza{{}, desde, hasta};
    };
    while (!pendientes.empty()) {
        Pieza p = pendientes.back();
        pendientes.pop_back();
        if (!p.fija.isNull()) {
            out.append(p.fija);
            continue;
        }
        auto k = std::lower_bound(llamadas.begin(), llamadas.end(), p.desde,
                                  [](const Charindex& ll, qsizetype pos) { return ll.nombre < pos; });
        for (; k != llamadas.end() && k->nombre < p.hasta; ++k) {
            out.append(v.mid(p.desde, k->nombre - p.desde)).append(u"InStr"_s);
            p.desde = k->nombre + kCharindex.size();
            if (!k->llamada()) continue;
            // The rest of this stretch waits behind the call's pieces, pushed in reverse order.
            pendientes.push_back({{}, k->cierra, p.hasta});
            if (k->nComas == 2) pendientes.push_back(argumento(k->comas[1] + 1, k->cierra));
            if (k->nComas == 2) pendientes.push_back({u", "});
            pendientes.push_back(argumento(k->abre + 1, k->comas[0]));
            pendientes.push_back({u", "});
            pendientes.push_back(argumento(k->comas[0] + 1, k->nComas == 2 ? k->comas[1] : k->cierra));
            pendientes.push_back({u"("});
            p.desde = p.hasta;
            break;
        }
        out.append(v.mid(p.desde, p.hasta - p.desde));
    }
    return out;
}

}  // namespace

QString DB_Dll::ORACLE_Dicc(const QString& Valor) {
    QString texto = vb::UCase(Valor);
    if (vb::InStr(gConnString, u"ORACLE"_s) == 0) return texto;

    // A single word is a function name: only LEN has an Oracle name of its own.
    if (Util().ContarPalabras(Valor) <= 1) return texto == u"LEN"_s ? u"LENGTH"_s : texto;

    if (vb::InStr(Valor, u"top "_s) > 0) texto = clausulaTop(Valor);
    texto = longitud(texto);
    texto.replace(u'[', u'"').replace(u']', u'"');
    texto = columnasFecha(texto);
    texto = literalesFecha(texto);
    return charindex(texto);
}
