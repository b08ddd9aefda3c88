/*
 * Starts and reaps test server processes. LanzarProceso builds every argv buffer and the log path
 * before fork, so the child needs no allocation. The child then drops to nobody when asked, arms
 * the parent-death signal, redirects stdout and stderr, and execs.
 */
#include "support/proceso.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

uid_t UsuarioSinPrivilegios() {
    const passwd* p = ::getpwnam("nobody");
    return p ? p->pw_uid : 65534;
}

gid_t GrupoSinPrivilegios() {
    const passwd* p = ::getpwnam("nobody");
    return p ? p->pw_gid : 65534;
}

pid_t LanzarProceso(const QStringList& argumentos, const QString& registro, bool sinPrivilegios, int senalAlMorir) {
    std::vector<QByteArray> args;
    for (const QString& a : argumentos) args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray log = registro.toLocal8Bit();
    // Only root can switch user; elsewhere the child keeps this process's ids.
    const bool cambiar = sinPrivilegios && ::geteuid() == 0;
    const uid_t uid = UsuarioSinPrivilegios();
    const gid_t gid = GrupoSinPrivilegios();
    // Read before fork so the child can compare it with its own parent afterwards.
    const pid_t padre = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls from here to exec.
    if (cambiar && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) _exit(126);
    ::prctl(PR_SET_PDEATHSIG, senalAlMorir);  // after the change of user, which clears it
    // If the parent died before the signal was armed, the child has been reparented and would
    // never receive it, so it stops.
    if (::getppid() != padre) _exit(125);
    const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
}

int EsperarProceso(pid_t pid) {
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}
