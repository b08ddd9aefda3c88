#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <variant>

namespace vb {

// Fixed-point money value with four decimals (the classic Currency).
struct Currency {
    int64_t scaled = 0;  // value * 10000
    static Currency fromDouble(double d);
    double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
    QString toText() const;  // "." as decimal separator, no trailing zeros
    friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
};

// The language's Variant: Empty and Null are distinct from each other and from every value.
class Variant {
public:
    enum class Type { Empty, Null, Text, Integer, Double, Currency, Date, Boolean };

    Variant() = default;  // Empty
    Variant(const QString& s) : v_(s) {}
    Variant(QString&& s) : v_(std::move(s)) {}
    Variant(int32_t i) : v_(i) {}
    Variant(double d) : v_(d) {}
    Variant(bool b) : v_(b) {}
    Variant(Currency c) : v_(c) {}
    Variant(const QDateTime& d) : v_(d) {}
    Variant(NullValue) : v_(NullValue{}) {}
    Variant(const char*) = delete;  // write u"..."_s

    static Variant null() { return Variant(NullValue{}); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isNumeric() const;  // a number, or a text that reads fully as one

    // Conversions with the classic meaning: Null raises 94, a text that is no number raises 13,
    // an integer out of range raises 6; integer conversion rounds halves to even.
    QString toText() const;
    double toDouble() const;
    int32_t toInt() const;
    bool toBool() const;
    Currency toCurrency() const;
    QDateTime toDate() const;

    // Direct access for code that knows the type.
    const QString* text() const { return std::get_if<QString>(&v_); }

    friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

private:
    std::variant<std::monostate, NullValue, QString, int32_t, double, Currency, QDateTime, bool> v_;
};

}  // namespace vb
