/*
 * Puts the process under es_ES with the given codeset. It first tries the locale installed on the
 * machine. Only when that fails does it build the locale with localedef in the object's temporary
 * folder and retry through LOCPATH. On success it also makes Spanish the default QLocale. The
 * destructor restores LC_ALL, LOCPATH and the QLocale default that qtAnterior_ captured when it
 * was constructed.
 */
#include "support/locale_proceso.h"

#include <QProcess>
#include <clocale>
#include <langinfo.h>

using namespace Qt::StringLiterals;

LocaleDelProceso::LocaleDelProceso(const char* codificacion) {
    anterior_ = std::setlocale(LC_ALL, nullptr);
    locpathAnterior_ = qgetenv("LOCPATH");
    const QByteArray nombre = QByteArray("es_ES.") + codificacion;
    // nl_langinfo names UTF-8 and ISO-8859-1 as written here.
    const auto puesto = [&] {
        // A name that setlocale accepts but that gives another codeset counts as not set.
        return std::setlocale(LC_ALL, nombre.constData()) && QByteArray(nl_langinfo(CODESET)) == codificacion;
    };
    if (!puesto()) {
        QProcess localedef;
        localedef.start(u"localedef"_s, {u"-i"_s, u"es_ES"_s, u"-f"_s, QString::fromLatin1(codificacion),
                                         carpeta_.filePath(QString::fromLatin1(nombre))});
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0) {
            error_ = u"localedef no pudo crear "_s + QString::fromLatin1(nombre) + u": "_s +
                     QString::fromLocal8Bit(localedef.readAllStandardError());
            return;
        }
        // Only now is LOCPATH changed, so that the second attempt looks in the folder localedef
        // just wrote.
        qputenv("LOCPATH", carpeta_.path().toLocal8Bit());
        if (!puesto()) {
            error_ = u"no se pudo poner el locale "_s + QString::fromLatin1(nombre);
            return;
        }
    }
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    activo_ = true;
}

LocaleDelProceso::~LocaleDelProceso() {
    std::setlocale(LC_ALL, anterior_.constData());
    QLocale::setDefault(qtAnterior_);
    if (locpathAnterior_.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", locpathAnterior_);
}
