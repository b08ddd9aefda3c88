#include "migracion/diario_campos.h"

#include <QStringDecoder>
#include <charconv>

using namespace Qt::StringLiterals;

namespace {

void utf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)));
        out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void hex(QByteArray& out, unsigned valor, int cifras) {
    static constexpr char kCifras[] = "0123456789ABCDEF";
    for (int i = cifras - 1; i >= 0; --i) out.append(kCifras[(valor >> (4 * i)) & 0xF]);
}

int valorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<unsigned> leerHex(QByteArrayView v, qsizetype desde, int cifras) {
    if (desde + cifras > v.size()) return std::nullopt;
    unsigned valor = 0;
    for (int i = 0; i < cifras; ++i) {
        const int d = valorHex(v[desde + i]);
        if (d < 0) return std::nullopt;
        valor = valor * 16 + static_cast<unsigned>(d);
    }
    return valor;
}

// As SQL writes a whole number: an optional minus and digits, no leading zeros, within 64 bits.
bool esEntero(const QString& t) {
    const qsizetype inicio = t.startsWith(u'-') ? 1 : 0;
    if (t.size() == inicio || t.size() > inicio + 19 || (t.size() > inicio + 1 && t[inicio] == u'0')) return false;
    for (qsizetype i = inicio; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    bool ok = false;
    (void)t.toLongLong(&ok);
    return ok;
}

// A number as the program writes a real one: digits, sign, point and exponent only (or inf, nan).
bool esReal(const QString& t) {
    for (QChar c : t)
        if (!QStringView(u"0123456789+-.eEinfa").contains(c)) return false;
    bool ok = false;
    (void)t.toDouble(&ok);
    return ok || t == u"inf"_s || t == u"-inf"_s || t == u"nan"_s;
}

bool tipoValido(char c) {
    using T = ValorGuardado::Tipo;
    for (T t : {T::Nulo, T::Texto, T::Entero, T::Real, T::Binario})
        if (c == static_cast<char>(t)) return true;
    return false;
}

}  // namespace

// ---- escaping ------------------------------------------------------------------------------------

QByteArray EscaparCampo(QStringView texto) {
    QByteArray out;
    out.reserve(texto.size());
    EscaparCampoEn(out, texto);
    return out;
}

void EscaparCampoEn(QByteArray& out, QStringView texto) {
    // The plain printable ASCII in front (a whole code, nearly always) is copied in one go: the
    // journal of a million accounts would otherwise grow a byte at a time.
    qsizetype llano = 0;
    while (llano < texto.size()) {
        const char16_t c = texto[llano].unicode();
        if (c < 0x20 || c >= 0x7F || c == u'\\') break;
        ++llano;
    }
    if (llano > 0) {
        const qsizetype antes = out.size();
        out.resize(antes + llano);
        char* destino = out.data() + antes;
        for (qsizetype i = 0; i < llano; ++i) destino[i] = static_cast<char>(texto[i].unicode());
    }
    for (qsizetype i = llano; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        switch (c) {
        case u'\\': out.append("\\\\"); continue;
        case u'\t': out.append("\\t"); continue;
        case u'\n': out.append("\\n"); continue;
        case u'\r': out.append("\\r"); continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            out.append("\\x");
            hex(out, c, 2);
        } else if (QChar::isHighSurrogate(c) && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
            utf8(out, QChar::surrogateToUcs4(c, texto[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c) || c == 0xFEFF) {
            // A lone surrogate has no UTF-8; U+FEFF would read as a byte-order mark and vanish.
            out.append("\\u");
            hex(out, c, 4);
        } else {
            utf8(out, c);
        }
    }
}

std::optional<QString> DesescaparCampo(QByteArrayView campo) {
    QString out;
    qsizetype tramo = 0;  // start of the plain bytes not yet decoded
    auto volcar = [&](qsizetype hasta) {
        const QByteArrayView plano = campo.sliced(tramo, hasta - tramo);
        if (!plano.isValidUtf8()) return false;
        // A U+FEFF at the start of a run is a character, not a byte-order mark to drop.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        out.append(utf8.decode(plano));
        return true;
    };
    for (qsizetype i = 0; i < campo.size(); ++i) {
        const char c = campo[i];
        if (c == '\t' || c == '\n') return std::nullopt;
        if (c != '\\') continue;
        // UTF-8 sequences never hold a backslash byte, so the plain run ends cleanly here.
        if (!volcar(i) || i + 1 >= campo.size()) return std::nullopt;
        switch (campo[i + 1]) {
        case '\\':
            out.append(u'\\');
            i += 1;
            break;
        case 't':
            out.append(u'\t');
            i += 1;
            break;
        case 'n':
            out.append(u'\n');
            i += 1;
            break;
        case 'r':
            out.append(u'\r');
            i += 1;
            break;
        case 'x': {
            const auto v = leerHex(campo, i + 2, 2);
            if (!v) return std::nullopt;
            out.append(QChar(static_cast<char16_t>(*v)));
            i += 3;
            break;
        }
        case 'u': {
            const auto v = leerHex(campo, i + 2, 4);
            if (!v) return std::nullopt;
            out.append(QChar(static_cast<char16_t>(*v)));
            i += 5;
            break;
        }
        default: return std::nullopt;
        }
        tramo = i + 1;
    }
    if (!volcar(campo.size())) return std::nullopt;
    return out;
}
// ---- values --------------------------------------------------------------------------------------

QByteArray CampoValor(const ValorGuardado& v) {
    QByteArray out;
    CampoValorEn(out, v);
    return out;
}

void CampoValorEn(QByteArray& out, const ValorGuardado& v) {
    out.append(static_cast<char>(v.tipo));
    if (v.tipo != ValorGuardado::Tipo::Nulo) EscaparCampoEn(out, v.texto);
}

void CampoValorEn(QByteArray& out, const vb::Variant& v) {
    // A whole-number key, the usual one, without a text in between.
    if (v.type() == vb::Variant::Type::Integer) {
        char cifras[16];
        const auto fin = std::to_chars(cifras, cifras + sizeof cifras, v.toInt()).ptr;
        out.append(static_cast<char>(ValorGuardado::Tipo::Entero)).append(cifras, fin - cifras);
        return;
    }
    CampoValorEn(out, ValorGuardado::deVariant(v));
}

std::optional<ValorGuardado> LeerCampoValor(QByteArrayView campo) {
    if (campo.isEmpty() || !tipoValido(campo[0])) return std::nullopt;
    const auto tipo = static_cast<ValorGuardado::Tipo>(campo[0]);
    if (tipo == ValorGuardado::Tipo::Nulo) {
        if (campo.size() != 1) return std::nullopt;
        return ValorGuardado{};
    }
    std::optional<QString> texto = DesescaparCampo(campo.sliced(1));
    if (!texto) return std::nullopt;
    if (tipo == ValorGuardado::Tipo::Binario) {
        if (texto->size() % 2 != 0) return std::nullopt;
        for (QChar c : std::as_const(*texto))
            if (c.unicode() > 0x7F || valorHex(static_cast<char>(c.unicode())) < 0) return std::nullopt;
    }
    // A number is a number and nothing else: it may go into a statement as a value.
    if (tipo == ValorGuardado::Tipo::Entero && !esEntero(*texto)) return std::nullopt;
    if (tipo == ValorGuardado::Tipo::Real && !esReal(*texto)) return std::nullopt;
    return ValorGuardado{tipo, std::move(*texto)};
}

QByteArray CampoFecha(const QDateTime& f) { return f.toString(Qt::ISODateWithMs).toUtf8(); }

std::optional<QDateTime> LeerCampoFecha(QByteArrayView campo) {
    const std::optional<QString> t = DesescaparCampo(campo);
    if (!t || t->isEmpty()) return std::nullopt;
    const QDateTime f = QDateTime::fromString(*t, Qt::ISODateWithMs);
    if (!f.isValid()) return std::nullopt;
    return f;
}

std::optional<long> LeerCampoCuenta(QByteArrayView campo) {
    if (campo.isEmpty() || campo.size() > 18) return std::nullopt;
    long n = 0;
    for (char c : campo) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}
