/*
 * Implements the utility component's text and number helpers on the vb library, plus its error
 * dialog shown through the operator interface. ValorNumerico rewrites regionally written numbers
 * into the point form vb::Val reads. ValorEntero scans digits by hand so it can raise Overflow at
 * 32 bits. One shared instance is handed out by utilidades().
 */
#include "component/utilidades.h"

#include "ui/operador.h"
#include "vb/text.h"

#include <QLocale>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Word separators for ContarPalabras only: space, tab, CR and LF; any other character, other
// Unicode spaces included, counts as part of a word.
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

vb::Variant Utilidades::NoNulo(const vb::Variant& value) const {
    if (value.isNull() || value.isEmpty()) return vb::Variant(QString());
    return value;
}

vb::Currency Utilidades::ValorNumerico(const QString& text) const {
    const QLocale regional;
    const QString decimal = regional.decimalPoint();
    // The point form is read as is when the locale's decimal sign is already "." or the text lacks
    // that sign; under a comma locale "1.234" therefore reads as 1.234, not 1234.
    if (decimal == u"."_s || !text.contains(decimal)) return vb::Currency::fromDouble(vb::Val(text));
    // Written the regional way: the group separators in front of the decimal sign go, and the
    // sign becomes the point vb::Val reads.
    const qsizetype signo = text.indexOf(decimal);
    // With decimal "," and group ".", "1.234,5" splits at the first comma: "1.234" loses its dots
    // to become "1234", then "." and "5" are appended, giving "1234.5"; the text after the first
    // sign is copied unchanged.
    QString numero = text.left(signo);
    const QString grupo = regional.groupSeparator();
    if (!grupo.isEmpty() && grupo != decimal) numero.remove(grupo);
    numero.append(u'.').append(QStringView(text).mid(signo + decimal.size()));
    return vb::Currency::fromDouble(vb::Val(numero));
}

int32_t Utilidades::ValorEntero(const QString& text) const {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Checked inside the loop so a long run of digits cannot overflow int64; the limit is
        // max+1 so that "-2147483648" survives until the sign is applied.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) vb::raise(vb::err::Overflow);
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        vb::raise(vb::err::Overflow);
    return static_cast<int32_t>(value);
}

int Utilidades::ContarPalabras(const QString& text) const {
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (isBlank(c))
            inWord = false;
        else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

QString Utilidades::QuitarCaracteres(const QString& text, const QString& c1, const QString& c2,
                                     const QString& c3) const {
    QString out = text;
    for (const QString* c : {&c1, &c2, &c3})
        if (!c->isEmpty()) out.remove(*c, Qt::CaseSensitive);
    return out;
}

QString Utilidades::Reemplazar(const QString& text, const QString& find, const QString& replacement) const {
    return vb::Replace(text, find, replacement);
}

QString Utilidades::SustituirTexto(const QString& text, const QString& find, const QString& replacement) const {
    return vb::Replace(text, find, replacement);
}

QString Utilidades::RellenarIzquierda(const QString& text, int width) const {
    const QString t = vb::Trim(text);
    if (t.isEmpty() || width < 0) return t;
    return t.rightJustified(width, u' ');  // never truncates
}

QString Utilidades::RutaConBarra(const QString& folder) const {
    if (folder.isEmpty()) return folder;
    qsizetype n = folder.size();
    while (n > 0 && (folder[n - 1] == u'/' || folder[n - 1] == u'\\')) --n;
    return folder.left(n) + u'/';
}

int Utilidades::MostrarError(const vb::Error& error, const QString& place) const {
    QString text = u"Error "_s + QString::number(error.number());
    // HRESULT-style numbers read better in hexadecimal, as the provider documents them.
    if (error.number() < 0 || error.number() > 0xFFFF)
        text += u" (0x"_s + QString::number(static_cast<uint32_t>(error.number()), 16).toUpper() + u')';
    text += u'\r' + error.description();
    if (!error.source().isEmpty()) text += u"\rOrigen: "_s + error.source();

    const int answer = ui::operador().MsgBox(text, ui::vbAbortRetryIgnore | ui::vbCritical, place);
    // Any answer other than Retry or Ignore, a closed dialog included, is reported as Abort.
    if (answer == ui::vbRetry || answer == ui::vbIgnore) return answer;
    return ui::vbAbort;
}

void Utilidades::PrepararFormulario(QWidget*, bool) const {}

Utilidades& utilidades() {
    static Utilidades shared;
    return shared;
}
