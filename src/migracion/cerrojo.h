#pragma once
#include "migracion/identidad_base.h"

#include <QLockFile>
#include <functional>
#include <memory>

// One run at a time on a database from this computer: a lock file per database in the
// application folder, held for the life of the object. A lock left by a process that no longer
// runs is taken over.
class CerrojoBase {
public:
    // Takes the lock of `base` in `carpeta`, waiting up to `segundos` (0: without limit) while
    // another run holds it; `aviso` hears once that it waits. Raises vb::Error when the lock
    // cannot be had.
    CerrojoBase(const QString& carpeta, const IdentidadBase& base, int segundos,
                const std::function<void(const QString&)>& aviso = {});
    ~CerrojoBase();
    CerrojoBase(const CerrojoBase&) = delete;
    CerrojoBase& operator=(const CerrojoBase&) = delete;

    const QString& ruta() const { return ruta_; }

private:
    QString ruta_;
    std::unique_ptr<QLockFile> archivo_;
};
