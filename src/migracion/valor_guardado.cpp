/*
 * Turns values read through a recordset into a ValorGuardado, a storage kind plus its text, and
 * turns that back into a statement parameter of the same kind. deVariant picks the kind from the
 * variant's type. The two EnteroDe overloads recognise whole numbers in either form. conCodigo
 * gives a new code the kind of the value it replaces, as long as the code still parses as that
 * kind. The private checks esEntero and esReal decide that.
 */
#include "migracion/valor_guardado.h"

#include <QByteArray>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A whole number as SQL writes it: an optional minus, no leading zeros.
bool esEntero(const QString& t) {
    // The parse rejects anything beyond 64 bits, and the loop then rejects signs and blanks other
    // than one leading minus. The last line rejects leading zeros: "0" and "-5" pass, but "007"
    // fails and so stays text.
    bool ok = false;
    (void)t.toLongLong(&ok);
    if (!ok) return false;
    const qsizetype inicio = t.startsWith(u'-') ? 1 : 0;
    if (t.size() == inicio) return false;
    for (qsizetype i = inicio; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return t.size() == inicio + 1 || t[inicio] != u'0';
}

bool esReal(const QString& t) {
    if (t.isEmpty() || t != t.trimmed()) return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d);
}

}  // namespace

ValorGuardado ValorGuardado::deVariant(const vb::Variant& v) {
    using T = vb::Variant::Type;
    switch (v.type()) {
    case T::Empty:
    case T::Null: return {Tipo::Nulo, {}};
    case T::Integer: return {Tipo::Entero, QString::number(v.toInt())};
    case T::Double:
        // A double with no fraction is stored as a whole number: 5.0 gives Entero "5". 2.5 stays
        // Real, written with 17 significant digits so it reads back as the same double.
        if (const std::optional<int64_t> n = EnteroDe(v)) return {Tipo::Entero, QString::number(*n)};
        return {Tipo::Real, QString::number(v.toDouble(), 'g', 17)};
    case T::Currency: return {Tipo::Real, v.toText()};
    case T::Boolean: return {Tipo::Entero, v.toBool() ? u"1"_s : u"0"_s};
    case T::Text: return {Tipo::Texto, *v.text()};
    case T::Date: return {Tipo::Texto, v.toDate().toString(u"yyyy-MM-dd HH:mm:ss"_s)};
    }
    return {};
}

std::optional<int64_t> EnteroDe(const vb::Variant& v) {
    if (v.type() == vb::Variant::Type::Integer) return v.toInt();
    if (v.type() != vb::Variant::Type::Double) return std::nullopt;
    const double d = v.toDouble();
    // The 9.2e18 bound keeps the cast inside int64's range, whose largest value is about 9.22e18.
    // So 1e19 gives nullopt rather than an overflowing cast.
    if (std::fabs(d) < 9.2e18 && d == std::trunc(d)) return static_cast<int64_t>(d);
    return std::nullopt;
}

std::optional<int64_t> EnteroDe(const ValorGuardado& v) {
    if (v.tipo != ValorGuardado::Tipo::Entero) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.texto.toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

QString ValorGuardado::codigo() const {
    if (tipo == Tipo::Binario) return QString::fromUtf8(QByteArray::fromHex(texto.toLatin1()));
    return texto;
}

ValorGuardado ValorGuardado::conCodigo(const QString& codigo) const {
    switch (tipo) {
    // The new code is kept in the same form as texto, its UTF-8 bytes in upper-case hex, so "A1"
    // becomes "4131".
    case Tipo::Binario: return {Tipo::Binario, QString::fromLatin1(codigo.toUtf8().toHex().toUpper())};
    case Tipo::Entero:
        // A code that no longer reads as a plain integer falls through to Texto. For example,
        // "11A" replacing Entero "11" is stored as text.
        if (esEntero(codigo)) return {Tipo::Entero, codigo};
        break;
    case Tipo::Real:
        if (esReal(codigo)) return {Tipo::Real, codigo};
        break;
    default: break;
    }
    return {Tipo::Texto, codigo};
}

ado::Parameter ValorGuardado::parametro() const {
    switch (tipo) {
    case Tipo::Nulo: return {vb::Variant::null()};
    case Tipo::Texto: return {vb::Variant(texto)};
    case Tipo::Binario: return {vb::Variant(texto), ado::adVarBinary};
    case Tipo::Real: return {vb::Variant(texto.toDouble())};
    case Tipo::Entero: {
        const qlonglong n = texto.toLongLong();
        // Example: 42 goes as an int32. 3000000000 is past int32 but under 2^53, so it goes as an
        // exact double. Anything past 2^53 breaks out and goes as its text.
        if (n >= INT32_MIN && n <= INT32_MAX) return {vb::Variant(static_cast<int32_t>(n))};
        // A double holds every whole number up to 2^53 exactly.
        if (n > -(1LL << 53) && n < (1LL << 53)) return {vb::Variant(static_cast<double>(n))};
        break;
    }
    }
    return {vb::Variant(texto)};
}
