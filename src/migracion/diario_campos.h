#pragma once
#include "migracion/valor_guardado.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

// The fields of a journal line. Every field is escaped (\\ \t \n \r, \xHH for other control
// characters, \uHHHH for a lone UTF-16 surrogate and for U+FEFF), so any text survives a line.

// One field escaped for a journal line, and back (nothing when the escape or the UTF-8 is bad).
QByteArray EscaparCampo(QStringView texto);
void EscaparCampoEn(QByteArray& out, QStringView texto);  // appended to `out`
std::optional<QString> DesescaparCampo(QByteArrayView campo);

// A value: its storage kind's letter (ValorGuardado::Tipo) and its escaped text.
QByteArray CampoValor(const ValorGuardado& v);
void CampoValorEn(QByteArray& out, const ValorGuardado& v);
void CampoValorEn(QByteArray& out, const vb::Variant& v);  // as ValorGuardado::deVariant reads it
std::optional<ValorGuardado> LeerCampoValor(QByteArrayView campo);
// A date and time in ISO 8601 with milliseconds.
QByteArray CampoFecha(const QDateTime& f);
std::optional<QDateTime> LeerCampoFecha(QByteArrayView campo);
// A count: decimal digits only.
std::optional<long> LeerCampoCuenta(QByteArrayView campo);
