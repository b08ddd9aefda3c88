/*
 * Finds the application and journal folders, names the user and host, and opens files in those
 * folders only after checking their owner, type and write permission. ComprobarCarpetaPropia does
 * the folder checks. PrepararCarpetaDiarios runs it on the application folder before it creates
 * the journal folder, and again on the journal folder afterwards. CrearArchivoPrivado and
 * AbrirParaAnadir pass O_NOFOLLOW, so a symbolic link as the last path component is refused.
 * AbrirParaAnadir can also require the same device and inode that an earlier read saw. Failures
 * raise vb::Error with a Spanish message that carries strerror's text.
 */
#include "migracion/carpetas.h"

#include "component/aplicacion.h"
#include "component/utilidades.h"
#include "vb/error.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Reads errno as it stands, so it must run before any other call that could change errno.
QString razon() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A group only this user belongs to (a user private group, Debian's default): its write
// permission lets no one else in.
bool grupoPrivado(gid_t grupo) {
    // Only the effective user's primary group can qualify, and a failed passwd or group lookup
    // counts as not private.
    const passwd* yo = ::getpwuid(::geteuid());
    if (!yo || yo->pw_gid != grupo) return false;
    const QByteArray nombre(yo->pw_name);
    const group* g = ::getgrgid(grupo);
    if (!g) return false;
    // Every listed member must be this user's name. A group whose member list is empty also
    // passes, because gr_mem does not list members who have it as their primary group.
    for (char** m = g->gr_mem; m && *m; ++m)
        if (nombre != *m) return false;
    return true;
}

// Keeps the nine permission bits and writes them as three octal digits: mode 040775 gives "775",
// and 040005 gives "5" padded to "005".
QString permisos(mode_t modo) { return QString::number(modo & 0777, 8).rightJustified(3, u'0'); }

}  // namespace

QString CarpetaDeLaAplicacion() {
    const QString ruta = Aplicacion().RutaAplicacion();
    // Before start-up has set it (tools, tests): the program's folder, as start-up would.
    return ruta.isEmpty() ? utilidades().RutaConBarra(Aplicacion::carpetaPrograma()) : ruta;
}

QString CarpetaDiarios() { return CarpetaDeLaAplicacion() + u"migraciones"_s; }

QString LoginDelSistema() {
    // The real uid's passwd entry comes first; USER from the environment is used only when that
    // lookup fails or has no name.
    if (const passwd* p = ::getpwuid(::getuid()); p && p->pw_name) return QString::fromLocal8Bit(p->pw_name);
    return qEnvironmentVariable("USER");
}

QString NombreDelEquipo() { return QSysInfo::machineHostName(); }

void ComprobarCarpetaPropia(const QString& carpeta) {
    struct stat st {};
    const QString nombre = QDir::cleanPath(carpeta);
    // lstat is used so that a link is seen as a link rather than as its target.
    if (::lstat(QFile::encodeName(nombre).constData(), &st) != 0)
        vb::raise(vb::err::E_FAIL, u"La carpeta «"_s + nombre + u"» no existe o no se puede leer: "_s + razon() + u'.');
    // A link is followed once, and stat overwrites st with the target's details, so a linked
    // folder is accepted when its target passes the checks below.
    if (S_ISLNK(st.st_mode) && ::stat(QFile::encodeName(nombre).constData(), &st) != 0)
        vb::raise(vb::err::E_FAIL, u"La carpeta «"_s + nombre + u"» es un enlace que no lleva a ninguna parte."_s);
    if (!S_ISDIR(st.st_mode)) vb::raise(vb::err::E_FAIL, u"«"_s + nombre + u"» no es una carpeta."_s);
    // The owner must be this effective user or root; any other owner raises.
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        vb::raise(vb::err::E_FAIL, u"La carpeta «"_s + nombre +
                                       u"» es de otro usuario: Rubro no guarda allí sus diarios ni sus bloqueos. Use "
                                       u"una carpeta propia (RUBRO_CARPETA)."_s);
    // Write permission for others always raises. Group write permission raises unless grupoPrivado
    // accepts the group.
    if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !grupoPrivado(st.st_gid)))
        vb::raise(vb::err::E_FAIL, u"Otros usuarios pueden escribir en la carpeta «"_s + nombre + u"» (permisos "_s +
                                       permisos(st.st_mode) +
                                       u"): Rubro no guarda allí sus diarios ni sus bloqueos. Quite ese permiso "
                                       u"(chmod go-w) o use otra carpeta (RUBRO_CARPETA)."_s);
}

QString PrepararCarpetaDiarios() {
    ComprobarCarpetaPropia(CarpetaDeLaAplicacion());
    const QString carpeta = CarpetaDiarios();
    // 0700 is still reduced by the umask. EEXIST is tolerated because the checks that follow
    // decide whether the existing entry is acceptable.
    if (::mkdir(QFile::encodeName(carpeta).constData(), 0700) != 0 && errno != EEXIST)
        vb::raise(vb::err::E_FAIL, u"No se puede crear la carpeta de los diarios «"_s + carpeta + u"»: "_s + razon());
    struct stat st {};
    // The folder itself, never what a link there points to.
    if (::lstat(QFile::encodeName(carpeta).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        vb::raise(vb::err::E_FAIL, u"«"_s + carpeta + u"» no es una carpeta."_s);
    // Checked again because a folder that already existed may belong to someone else or be
    // writable by others.
    ComprobarCarpetaPropia(carpeta);
    return carpeta;
}

int CrearArchivoPrivado(const QString& ruta) {
    // O_EXCL with O_CREAT fails when anything, even a dangling link, is already at ruta. The
    // caller gets -1 and errno rather than an exception.
    return ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int AbrirParaAnadir(const QString& ruta, dev_t dispositivo, ino_t nodo) {
    // There is no O_CREAT, so the journal must already exist; a link here fails with ELOOP, which
    // the message names.
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        vb::raise(vb::err::E_FAIL, u"No se puede abrir el diario «"_s + ruta + u"» para anotarlo: "_s +
                                       (errno == ELOOP ? u"es un enlace simbólico"_s : razon()) + u'.');
    struct stat st {};
    QString problema;
    // These checks read the open descriptor rather than the path, so they describe exactly the
    // file that will be written.
    if (::fstat(fd, &st) != 0)
        problema = razon();
    else if (!S_ISREG(st.st_mode))
        problema = u"no es un archivo común"_s;
    else if (st.st_uid != ::geteuid())
        problema = u"es de otro usuario"_s;
    else if (dispositivo != 0 && (st.st_dev != dispositivo || st.st_ino != nodo))
        problema = u"lo reemplazaron después de leerlo"_s;
    if (problema.isEmpty()) return fd;
    ::close(fd);
    vb::raise(vb::err::E_FAIL, u"No se anota el diario «"_s + ruta + u"»: "_s + problema + u'.');
}
