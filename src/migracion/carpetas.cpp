#include "migracion/carpetas.h"

#include "component/aplicacion.h"
#include "component/utilidades.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString CarpetaDeLaAplicacion() {
    const QString ruta = Aplicacion().RutaAplicacion();
    // Before start-up has set it (tools, tests): the program's folder, as start-up would.
    return ruta.isEmpty() ? utilidades().RutaConBarra(Aplicacion::carpetaPrograma()) : ruta;
}

QString CarpetaDiarios() { return CarpetaDeLaAplicacion() + u"migraciones"_s; }

QString LoginDelSistema() {
    if (const passwd* p = ::getpwuid(::getuid()); p && p->pw_name) return QString::fromLocal8Bit(p->pw_name);
    return qEnvironmentVariable("USER");
}

QString NombreDelEquipo() { return QSysInfo::machineHostName(); }
