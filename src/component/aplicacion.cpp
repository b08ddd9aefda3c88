#include "component/aplicacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString& rutaAplicacion() {
    static QString ruta;
    return ruta;
}

QString executableFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Batch runs may have no application object.
    return QFileInfo(QFileInfo(u"/proc/self/exe"_s).canonicalFilePath()).absolutePath();
}

QString withoutTrailingSeparator(QString folder) {
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
    return folder;
}

}  // namespace

void Aplicacion::setRutaAplicacion(const QString& folderWithSeparator) { rutaAplicacion() = folderWithSeparator; }

QString Aplicacion::RutaAplicacion() const { return rutaAplicacion(); }

QString Aplicacion::carpetaPrograma() {
    if (const QString env = qEnvironmentVariable("RUBRO_CARPETA"); !env.isEmpty()) return withoutTrailingSeparator(env);

    const QString exe = executableFolder();
    // An installed program (its desktop entry beside it, under share/) never writes beside its
    // executable, even when root could.
    const bool instalado = QFileInfo::exists(exe + u"/../share/applications/rubro.desktop"_s);
    if (!exe.isEmpty() && !instalado && QFileInfo(exe).isWritable()) return exe;

    // Installed or read-only (e.g. under /usr/bin): the side files go to the user's data folder.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + u"/.local/share"_s;
    const QString folder = withoutTrailingSeparator(data) + u"/rubro"_s;
    QDir().mkpath(folder);
    return folder;
}
