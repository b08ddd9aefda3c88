/*
 * Builds an es_ES locale with the ISO-8859-1 codeset through localedef in the object's temporary
 * folder, points LOCPATH there, switches LC_ALL to it and checks the codeset. The destructor puts
 * back the LC_ALL and LOCPATH saved first.
 */
#include "support/locale_latin1.h"

#include <QProcess>
#include <clocale>
#include <langinfo.h>

using namespace Qt::StringLiterals;

LocaleLatin1::LocaleLatin1() {
    // Copied at once, because the string setlocale returns can be overwritten by later setlocale
    // calls.
    anterior_ = std::setlocale(LC_ALL, nullptr);
    locpathAnterior_ = qgetenv("LOCPATH");
    QProcess localedef;
    localedef.start(u"localedef"_s,
                    {u"-i"_s, u"es_ES"_s, u"-f"_s, u"ISO-8859-1"_s, carpeta_.filePath(u"es_ES.ISO-8859-1"_s)});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0) {
        error_ =
            u"localedef no pudo crear es_ES.ISO-8859-1: "_s + QString::fromLocal8Bit(localedef.readAllStandardError());
        return;
    }
    qputenv("LOCPATH", carpeta_.path().toLocal8Bit());
    // setlocale can accept the name and still leave another codeset; that case counts as a failure
    // too.
    if (!std::setlocale(LC_ALL, "es_ES.ISO-8859-1") || QByteArray(nl_langinfo(CODESET)) != "ISO-8859-1") {
        error_ = u"no se pudo poner el locale es_ES.ISO-8859-1"_s;
        return;
    }
    activo_ = true;
}

LocaleLatin1::~LocaleLatin1() {
    std::setlocale(LC_ALL, anterior_.constData());
    // A null value means LOCPATH was not set before, so it is removed instead of being set empty.
    if (locpathAnterior_.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", locpathAnterior_);
}
