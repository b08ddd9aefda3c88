#pragma once
#include "migracion/identidad_base.h"

#include <QString>
#include <functional>

// One run at a time on a database from this computer: a lock file per database in the
// application folder, held (an flock) for the life of the object. The system lets go of the lock
// when the process ends, however it ends, so a file left behind is never in the way; the file
// names the process that holds it.
class CerrojoBase {
public:
    // Takes the lock of `base` in `carpeta` (a folder of this user only), waiting up to `segundos`
    // (0: without limit) while another run holds it; `aviso` hears once that it waits. Raises
    // vb::Error when the lock cannot be had, and at once when the lock path is a symbolic link or
    // not a file of this user.
    CerrojoBase(const QString& carpeta, const IdentidadBase& base, int segundos,
                const std::function<void(const QString&)>& aviso = {});
    ~CerrojoBase();
    CerrojoBase(const CerrojoBase&) = delete;
    CerrojoBase& operator=(const CerrojoBase&) = delete;

    const QString& ruta() const { return ruta_; }

private:
    QString ruta_;
    int fd_ = -1;
};
