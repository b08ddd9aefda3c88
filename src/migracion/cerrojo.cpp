#include "migracion/cerrojo.h"

#include "vb/error.h"

#include <QDir>
#include <climits>

using namespace Qt::StringLiterals;

CerrojoBase::CerrojoBase(const QString& carpeta, const IdentidadBase& base, int segundos,
                         const std::function<void(const QString&)>& aviso)
    : ruta_(QDir(carpeta).filePath(u"rubro-"_s + base.nombreUnico() + u".lock"_s)),
      archivo_(std::make_unique<QLockFile>(ruta_)) {
    // A long migration must not look abandoned: only a dead owner frees the lock.
    archivo_->setStaleLockTime(0);
    if (archivo_->tryLock(0)) return;
    if (archivo_->error() == QLockFile::LockFailedError) {
        if (aviso)
            aviso(u"Otra ejecución de Rubro está trabajando sobre "_s + base.describir() +
                  u"; se espera a que termine..."_s);
        const bool tomado =
            segundos <= 0 ? archivo_->lock() : archivo_->tryLock(segundos > INT_MAX / 1000 ? INT_MAX : segundos * 1000);
        if (tomado) return;
    }
    if (archivo_->error() == QLockFile::LockFailedError)
        vb::raise(vb::err::DB_E_TIMEOUT, u"Otra ejecución de Rubro sobre "_s + base.describir() + u" no terminó en "_s +
                                             QString::number(segundos) + u" segundos."_s);
    vb::raise(vb::err::E_FAIL, u"No se puede crear el archivo de bloqueo «"_s + ruta_ +
                                   u"» en la carpeta de la aplicación (¿se puede escribir en ella?)."_s);
}

CerrojoBase::~CerrojoBase() = default;
