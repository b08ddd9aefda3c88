#include "vb/text.h"
#include "vb/error.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>

namespace vb {

int InStr(const QString& s, const QString& find) { return InStr(1, s, find); }

int InStr(int start, const QString& s, const QString& find) {
    if (start < 1) raise(err::InvalidProcedureCall);
    if (start > s.size()) return 0;
    if (find.isEmpty()) return start;
    const auto pos = s.indexOf(find, start - 1, Qt::CaseInsensitive);
    return pos < 0 ? 0 : static_cast<int>(pos) + 1;
}

int InStrRev(const QString& s, const QString& find) {
    const auto pos = s.lastIndexOf(find, -1, Qt::CaseInsensitive);
    return pos < 0 ? 0 : static_cast<int>(pos) + 1;
}

QString Left(const QString& s, int n) {
    if (n < 0) raise(err::InvalidProcedureCall);
    return s.left(n);
}

QString Right(const QString& s, int n) {
    if (n < 0) raise(err::InvalidProcedureCall);
    return s.right(n);
}

QString Mid(const QString& s, int start, int length) {
    if (start < 1) raise(err::InvalidProcedureCall);
    if (start > s.size()) return {};
    return length < 0 ? s.mid(start - 1) : s.mid(start - 1, length);
}

QString LTrim(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    return s.mid(i);
}

QString RTrim(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }
QString UCase(const QString& s) { return s.toUpper(); }
QString LCase(const QString& s) { return s.toLower(); }
int Len(const QString& s) { return static_cast<int>(s.size()); }

QString Replace(const QString& s, const QString& find, const QString& repl) {
    if (find.isEmpty() || s.isEmpty()) return s;
    QString out;
    qsizetype from = 0;
    qsizetype pos = s.indexOf(find, 0, Qt::CaseInsensitive);
    if (pos < 0) return s;
    out.reserve(s.size());
    while (pos >= 0) {
        out.append(QStringView(s).mid(from, pos - from));
        out.append(repl);
        from = pos + find.size();
        pos = s.indexOf(find, from, Qt::CaseInsensitive);
    }
    out.append(QStringView(s).mid(from));
    return out;
}

namespace {

// Length of the leading number of s from i (digits, one ".", exponent); fills the digits read.
qsizetype scanNumber(const QString& s, qsizetype i, QByteArray& out) {
    const qsizetype begin = i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) out.append(static_cast<char>(s[i++].unicode()));
    bool digits = false, dot = false;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            out.append(static_cast<char>(c.unicode()));
            digits = true;
        } else if (c == u'.' && !dot) {
            out.append('.');
            dot = true;
        } else
            break;
        ++i;
    }
    if (!digits) {
        out.clear();
        return 0;
    }
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        QByteArray exp("e");
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exp.append(static_cast<char>(s[j++].unicode()));
        bool expDigits = false;
        while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128) {
            exp.append(static_cast<char>(s[j++].unicode()));
            expDigits = true;
        }
        if (expDigits) {
            out.append(exp);
            i = j;
        }
    }
    return i - begin;
}

// Whether a number as scanNumber writes it ("-0.00012e-5") has a magnitude below one: its first
// significant digit stands after the decimal point once the exponent is applied.
bool tinyMagnitude(const QByteArray& n) {
    const qsizetype e = n.indexOf('e');
    const QByteArray mantissa = e < 0 ? n : n.left(e);
    long exponent = 0;
    if (e >= 0) {
        const char* from = n.constData() + e + 1;
        if (*from == '+') ++from;
        std::from_chars(from, n.constData() + n.size(), exponent);  // a huge exponent leaves 0: huge anyway
    }
    const qsizetype point = mantissa.contains('.') ? mantissa.indexOf('.') : mantissa.size();
    qsizetype first = 0;
    while (first < mantissa.size() && (mantissa[first] < '1' || mantissa[first] > '9')) ++first;
    // Digits of the integer part from the first significant one (negative: zeros after the point).
    const long place = first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
    return place + exponent <= 0;
}

}  // namespace

double Val(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    QByteArray digits;
    if (scanNumber(s, i, digits) == 0) return 0.0;
    // from_chars reads "." whatever the process's locale (strtod would stop at it under a
    // decimal-comma LC_NUMERIC); it takes no "+" sign.
    const char* begin = digits.constData();
    const char* end = begin + digits.size();
    if (*begin == '+') ++begin;
    double d = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, d);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double's range: infinity for a huge magnitude, zero for a tiny one (as strtod).
        const bool negative = *begin == '-';
        return tinyMagnitude(digits) ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    return d;
}

bool IsNumeric(const QString& s) {
    const QString t = Trim(s);
    if (t.isEmpty()) return false;
    QByteArray digits;
    return scanNumber(t, 0, digits) == t.size();
}

int32_t CLng(double d) {
    if (std::isnan(d)) raise(err::Overflow);
    const double r = std::nearbyint(d);  // default rounding mode: halves to even
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        raise(err::Overflow);
    return static_cast<int32_t>(r);
}

int16_t CInt(double d) {
    const int32_t r = CLng(d);
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max()) raise(err::Overflow);
    return static_cast<int16_t>(r);
}

QString NumberText(double d) {
    if (d == 0) return QStringLiteral("0");
    QString t = QString::number(d, 'g', 15);
    if (t.contains(u'e')) {
        // Keep plain notation for ordinary magnitudes, as the classic conversion does.
        if (std::fabs(d) < 1e15 && std::fabs(d) >= 1e-5) {
            t = QString::number(d, 'f', 15);
            while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.'))) t.chop(1);
        }
    }
    return t;
}

QString GeneralDate(const QDateTime& d) {
    const QLocale regional;
    // Without regional settings (the C locale) the library's own day-first form.
    if (regional.language() == QLocale::C)
        return d.toString(d.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy")
                                                  : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    const QString fecha = regional.toString(d.date(), QLocale::ShortFormat);
    if (d.time() == QTime(0, 0)) return fecha;
    // The long time format names the time zone ("t"), which a stored date does not hold.
    QString hora;
    bool literal = false;
    for (const QChar c : regional.timeFormat(QLocale::LongFormat)) {
        if (c == u'\'') literal = !literal;
        if (!literal && c == u't') continue;
        hora += c;
    }
    hora.remove(QStringLiteral("()"));
    return fecha + u' ' + regional.toString(d.time(), hora.simplified());
}

}  // namespace vb
