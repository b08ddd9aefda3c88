// Loaded into a real rubro process (LD_PRELOAD) to make the mark of a journal fail: the N-th
// fsync of a file whose name ends in ".diario" (N from RUBRO_PRUEBA_FALLA_DIARIO) fails with EIO,
// as a disk that gives up would. A run forces its journal once before the commit and once for its
// mark (N = 2); an undo forces it once for its mark (N = 1).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern "C" int fsync(int fd) {
    using Forzar = int (*)(int);
    static const auto forzar = reinterpret_cast<Forzar>(dlsym(RTLD_NEXT, "fsync"));
    static int vistas = 0;
    const char* n = std::getenv("RUBRO_PRUEBA_FALLA_DIARIO");
    char ruta[4096];
    const std::string enlace = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t largo = readlink(enlace.c_str(), ruta, sizeof ruta - 1);
    const std::string nombre(ruta, largo > 0 ? static_cast<std::size_t>(largo) : 0);
    if (n && nombre.size() > 7 && nombre.compare(nombre.size() - 7, 7, ".diario") == 0 && ++vistas == std::atoi(n)) {
        errno = EIO;
        return -1;
    }
    return forzar(fd);
}
