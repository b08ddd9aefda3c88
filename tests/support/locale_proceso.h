#pragma once
#include <QLocale>
#include <QString>
#include <QTemporaryDir>

// The process under a Spanish C locale for a scope, as a user with LANG=es_ES.<codificación> runs
// the program: LC_ALL set (so strtod, printf and the drivers read and write a decimal comma) and
// the default QLocale Spanish. The locale installed on the machine is used when there is one;
// otherwise localedef makes it in a temporary folder, found through LOCPATH. The previous locale
// is put back. activo() tells whether the locale could be set.
//
//   LocaleDelProceso latin1("ISO-8859-1");   // "Caña" is two bytes shorter than in UTF-8
//   LocaleDelProceso castellano("UTF-8");    // "12.5" must still read as twelve and a half
class LocaleDelProceso {
public:
    explicit LocaleDelProceso(const char* codificacion);
    ~LocaleDelProceso();
    LocaleDelProceso(const LocaleDelProceso&) = delete;
    LocaleDelProceso& operator=(const LocaleDelProceso&) = delete;

    bool activo() const { return activo_; }
    const QString& error() const { return error_; }

private:
    QTemporaryDir carpeta_;
    QByteArray anterior_;
    QByteArray locpathAnterior_;
    QLocale qtAnterior_;
    bool activo_ = false;
    QString error_;
};
