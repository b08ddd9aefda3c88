#include "vb/variant.h"
#include "vb/error.h"
#include "vb/text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace vb {

Currency Currency::fromDouble(double d) {
    // Multiplying by 10000 and rounding to nearest keeps four decimals: 1.23456 becomes 12346. The
    // negated less-than check below also rejects NaN and infinity before the int64 cast.
    const double scaled = std::nearbyint(d * 10000.0);
    if (!(std::fabs(scaled) < 9.2e18)) raise(err::Overflow);
    return Currency{static_cast<int64_t>(scaled)};
}

QString Currency::toText() const {
    const bool negative = scaled < 0;
    // Negating through -(scaled+1)+1 in unsigned arithmetic cannot overflow, even for the most
    // negative int64. For example, scaled -12345 gives mag 12345 and the text -1.2345.
    const uint64_t mag = negative ? static_cast<uint64_t>(-(scaled + 1)) + 1 : static_cast<uint64_t>(scaled);
    QString t = QString::number(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac != 0) {
        // Padding to four digits keeps the leading zeros, then the trailing zeros are dropped:
        // frac 500 becomes 0500, then 05, giving .05.
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0')) f.chop(1);
        t += u'.' + f;
    }
    return negative ? u'-' + t : t;
}

bool Variant::isNumeric() const {
    switch (type()) {
    case Type::Integer:
    case Type::Double:
    case Type::Currency:
    case Type::Boolean:
    case Type::Empty: return true;
    case Type::Text: return IsNumeric(*text());
    default: return false;
    }
}

QString Variant::toText() const {
    switch (type()) {
    case Type::Empty: return {};
    case Type::Null: raise(err::InvalidUseOfNull);
    case Type::Text: return std::get<QString>(v_);
    case Type::Integer: return QString::number(std::get<int32_t>(v_));
    case Type::Double: return NumberText(std::get<double>(v_));
    case Type::Currency: return std::get<Currency>(v_).toText();
    case Type::Date: {
        const QDateTime& d = std::get<QDateTime>(v_);
        if (d.time() == QTime(0, 0)) return d.toString(u"dd/MM/yyyy"_s);
        return d.toString(u"dd/MM/yyyy HH:mm:ss"_s);
    }
    case Type::Boolean: return std::get<bool>(v_) ? u"Verdadero"_s : u"Falso"_s;
    }
    return {};
}

double Variant::toDouble() const {
    switch (type()) {
    case Type::Empty: return 0.0;
    case Type::Null: raise(err::InvalidUseOfNull);
    case Type::Text: {
        const QString& t = std::get<QString>(v_);
        if (!IsNumeric(t)) raise(err::TypeMismatch);
        return Val(t);
    }
    case Type::Integer: return std::get<int32_t>(v_);
    case Type::Double: return std::get<double>(v_);
    case Type::Currency: return std::get<Currency>(v_).toDouble();
    case Type::Date: raise(err::TypeMismatch);
    // True converts to -1, the classic numeric value of True.
    case Type::Boolean: return std::get<bool>(v_) ? -1.0 : 0.0;
    }
    return 0.0;
}

int32_t Variant::toInt() const {
    if (type() == Type::Integer) return std::get<int32_t>(v_);
    return CLng(toDouble());
}

bool Variant::toBool() const {
    if (type() == Type::Boolean) return std::get<bool>(v_);
    if (type() == Type::Text) {
        const QString t = Trim(std::get<QString>(v_));
        // The English and Spanish words are recognised before the numeric fallback, so "Falso"
        // gives false rather than a type mismatch.
        if (t.compare(u"true"_s, Qt::CaseInsensitive) == 0 || t.compare(u"verdadero"_s, Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(u"false"_s, Qt::CaseInsensitive) == 0 || t.compare(u"falso"_s, Qt::CaseInsensitive) == 0)
            return false;
    }
    return toDouble() != 0.0;
}

Currency Variant::toCurrency() const {
    if (type() == Type::Currency) return std::get<Currency>(v_);
    return Currency::fromDouble(toDouble());
}

QDateTime Variant::toDate() const {
    switch (type()) {
    case Type::Date: return std::get<QDateTime>(v_);
    case Type::Null: raise(err::InvalidUseOfNull);
    case Type::Text: {
        const QString t = Trim(std::get<QString>(v_));
        // The formats are tried in order and the first valid parse wins; text that matches none
        // raises 13.
        for (const QString& f : {u"dd/MM/yyyy HH:mm:ss"_s, u"dd/MM/yyyy"_s, u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd"_s,
                                 u"yyyy-MM-ddTHH:mm:ss"_s}) {
            const QDateTime d = QDateTime::fromString(t, f);
            if (d.isValid()) return d;
        }
        raise(err::TypeMismatch);
    }
    default: raise(err::TypeMismatch);
    }
}

}  // namespace vb
