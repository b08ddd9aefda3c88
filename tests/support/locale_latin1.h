#pragma once
#include <QString>
#include <QTemporaryDir>

// The process under a Latin-1 C locale (es_ES.ISO-8859-1, made with localedef in a temporary folder
// and found through LOCPATH) for a scope, as a user with LANG=es_ES.ISO-8859-1 runs the program;
// the previous locale is put back. activo() tells whether the locale could be made.
class LocaleLatin1 {
public:
    LocaleLatin1();
    ~LocaleLatin1();
    LocaleLatin1(const LocaleLatin1&) = delete;
    LocaleLatin1& operator=(const LocaleLatin1&) = delete;

    bool activo() const { return activo_; }
    const QString& error() const { return error_; }

private:
    QTemporaryDir carpeta_;
    QByteArray anterior_;
    QByteArray locpathAnterior_;
    bool activo_ = false;
    QString error_;
};
