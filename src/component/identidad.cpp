/*
 * Gives the host name as the first identifier, and as the second the login name from USER or
 * LOGNAME, then from the password database entry of the real user id, and last that numeric id
 * itself.
 */
#include "component/identidad.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

QString Identidad::PrimerIdentificador() const { return QSysInfo::machineHostName(); }

QString Identidad::SegundoIdentificador() const {
    for (const char* name : {"USER", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    // Services and cron jobs may run without those variables.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(getuid());
}
