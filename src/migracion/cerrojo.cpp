/*
 * Serialises runs on one database by holding an exclusive flock on a lock file inside a checked
 * folder. While the lock is busy it polls until the lock comes free or time runs out, then writes
 * the holder's process id and host name into the file. The constructor does all the work; on every
 * failure after open it closes the descriptor and sets fd_ to -1 before raising. The destructor
 * only closes the descriptor, which releases the lock.
 */
#include "migracion/cerrojo.h"

#include "migracion/carpetas.h"
#include "vb/error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

CerrojoBase::CerrojoBase(const QString& carpeta, const IdentidadBase& base, int segundos,
                         const std::function<void(const QString&)>& aviso)
    : ruta_(QDir(carpeta).filePath(u"rubro-"_s + base.nombreUnico() + u".lock"_s)) {
    ComprobarCarpetaPropia(carpeta);
    const QByteArray ruta = QFile::encodeName(ruta_);
    // There is no O_EXCL: a lock file left by an earlier run is reused, because the flock, not the
    // file's presence, decides who runs.
    fd_ = ::open(ruta.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        const int e = errno;
        vb::raise(vb::err::E_FAIL,
                  e == ELOOP ? u"El archivo de bloqueo «"_s + ruta_ +
                                   u"» es un enlace simbólico: Rubro no lo sigue. Bórrelo si no lo puso usted."_s
                             : u"No se puede crear el archivo de bloqueo «"_s + ruta_ +
                                   u"» en la carpeta de la aplicación: "_s + QString::fromLocal8Bit(std::strerror(e)));
    }
    struct stat st {};
    // Type and owner are read from the descriptor, so they describe the file that was actually
    // opened.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd_);
        fd_ = -1;
        vb::raise(vb::err::E_FAIL, u"El archivo de bloqueo «"_s + ruta_ + u"» no es un archivo de este usuario."_s);
    }
    // LOCK_NB makes a busy lock return at once, so the wait below can be timed and announced.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (aviso)
            aviso(u"Otra ejecución de Rubro está trabajando sobre "_s + base.describir() +
                  u"; se espera a que termine..."_s);
        QElapsedTimer reloj;
        reloj.start();
        bool tomado = false;
        // A segundos of 0 or less waits without limit. Otherwise, for example, 30 seconds allows
        // about 600 polls 50 ms apart.
        while (!tomado && (segundos <= 0 || reloj.elapsed() < qint64{segundos} * 1000)) {
            QThread::msleep(50);
            tomado = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        }
        if (!tomado) {
            ::close(fd_);
            fd_ = -1;
            vb::raise(vb::err::DB_E_TIMEOUT, u"Otra ejecución de Rubro sobre "_s + base.describir() +
                                                 u" no terminó en "_s + QString::number(segundos) + u" segundos."_s);
        }
    }
    // Who holds it, for a person who looks.
    const QByteArray quien =
        QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n' + NombreDelEquipo().toUtf8() + "\nrubro\n";
    // The file is truncated first so that longer earlier content leaves no tail. The write's
    // result is discarded because the lock does not depend on what the file says.
    if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, quien.constData(), static_cast<size_t>(quien.size()), 0);
}

CerrojoBase::~CerrojoBase() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the flock
}
