/*
 * Runs a throw-away PostgreSQL cluster for tests. It finds the newest installed binaries, writes a
 * password file, and runs initdb and then postgres on a free loopback port as child processes, as
 * nobody when running as root. A failure is recorded as text instead of being thrown. textoOdbc
 * builds the connection text for the running server.
 */
#include "support/servidor_postgres.h"

#include "support/proceso.h"
#include "support/puerto_libre.h"

#include <QDir>
#include <algorithm>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool aceptaConexiones(int puerto) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(puerto));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

QString leer(const QString& archivo) {
    QFile f(archivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

}  // namespace

QString ServidorPostgres::carpetaProgramas() {
    QDir raiz(u"/usr/lib/postgresql"_s);
    QStringList versiones = raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric descending order: folders 9, 15, 16 are tried as 16, 15, 9, while a text sort would
    // put 9 first.
    std::sort(versiones.begin(), versiones.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versiones) {
        const QString bin = raiz.filePath(v + u"/bin"_s);
        if (QFile::exists(bin + u"/initdb"_s) && QFile::exists(bin + u"/postgres"_s)) return bin;
    }
    return {};
}

ServidorPostgres::ServidorPostgres() {
    const QString bin = carpetaProgramas();
    if (bin.isEmpty()) {
        error_ = u"PostgreSQL no está instalado (no hay initdb ni postgres en /usr/lib/postgresql/*/bin)"_s;
        return;
    }
    if (!carpeta_.isValid()) {
        error_ = u"no se pudo crear la carpeta temporal del servidor"_s;
        return;
    }
    const QString dir = carpeta_.path();
    const QString claveArchivo = dir + u"/clave"_s;
    const QString registro = dir + u"/servidor.log"_s;
    {
        QFile f(claveArchivo);
        if (!f.open(QIODevice::WriteOnly) || f.write(clave().toUtf8() + '\n') < 0) {
            error_ = u"no se pudo escribir el archivo de la clave"_s;
            return;
        }
    }
    // As root the children run as nobody, which must own the folder and be able to read the
    // password file.
    if (::geteuid() == 0) {
        for (const QString& p : {dir, claveArchivo})
            if (::chown(p.toLocal8Bit().constData(), UsuarioSinPrivilegios(), GrupoSinPrivilegios()) != 0) {
                error_ = u"no se pudo ceder la carpeta %1 al usuario sin privilegios"_s.arg(p);
                return;
            }
    }
    const QString datos = dir + u"/datos"_s;
    // initdb runs to completion first. Any nonzero status, including 125-127 when the child could
    // not start, becomes the error together with the log.
    const int rc = EsperarProceso(
        LanzarProceso({bin + u"/initdb"_s, u"-D"_s, datos, u"-U"_s, usuario(), u"--pwfile="_s + claveArchivo,
                       u"--auth=scram-sha-256"_s, u"-E"_s, u"UTF8"_s, u"--locale=C"_s, u"--no-sync"_s},
                      registro, true, SIGQUIT));
    if (rc != 0) {
        error_ = u"initdb terminó con %1: %2"_s.arg(rc).arg(leer(registro));
        return;
    }
    // Nothing but TCP on 127.0.0.1; no durability is needed for a throw-away cluster.
    for (int intento = 0; intento < 3 && pid_ == 0; ++intento) {
        puerto_ = PuertoLibre();
        const pid_t pid =
            LanzarProceso({bin + u"/postgres"_s, u"-D"_s, datos, u"-p"_s, QString::number(puerto_), u"-c"_s,
                           u"listen_addresses=127.0.0.1"_s, u"-c"_s, u"unix_socket_directories="_s, u"-c"_s,
                           u"fsync=off"_s, u"-c"_s, u"synchronous_commit=off"_s, u"-c"_s, u"full_page_writes=off"_s},
                          registro, true, SIGQUIT);
        QElapsedTimer reloj;
        reloj.start();
        while (reloj.elapsed() < 30000) {
            int estado = 0;
            if (::waitpid(pid, &estado, WNOHANG) == pid) break;  // it ended: the port was taken, say
            // The port opens before the server takes logins; the log says when it does.
            if (aceptaConexiones(puerto_) &&
                leer(registro).contains(u"database system is ready to accept connections"_s)) {
                pid_ = pid;
                break;
            }
            QThread::msleep(50);
        }
        // kill with signal 0 only tests whether the process still exists. A server that is alive
        // but never became ready is stopped with SIGQUIT and reaped before the next try.
        if (pid_ == 0 && ::kill(pid, 0) == 0) {
            ::kill(pid, SIGQUIT);
            EsperarProceso(pid);
        }
    }
    if (pid_ == 0) error_ = u"el servidor no arrancó: "_s + leer(registro);
}

ServidorPostgres::~ServidorPostgres() {
    detener();
    // A refused login makes the driver write its trace file whatever the connection text says
    // (Debian's driver settings turn it on): the one of this process goes with the server.
    const QString propio = QString::number(::getpid()) + u".log"_s;
    // Only names ending in this pid plus ".log" with no digit before it are removed. With pid 42,
    // psqlodbc_123_42.log goes but psqlodbc_1_142.log stays.
    QDir tmp(u"/tmp"_s);
    for (const QString& f : tmp.entryList({u"psqlodbc_*.log"_s}, QDir::Files))
        if (f.endsWith(propio) && !f.at(f.size() - propio.size() - 1).isDigit()) tmp.remove(f);
}

void ServidorPostgres::detener() {
    // pid_ is 0 when the server never started or was already stopped, so a second call does
    // nothing.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGINT);
    // SIGINT asks postgres for a fast shutdown; the child is reaped before pid_ is cleared.
    EsperarProceso(pid_);
    pid_ = 0;
}

// The driver's library itself when it can be found: through its registered name the driver also
// reads Debian's driver settings, which write a trace file into /tmp for every process.
QString ServidorPostgres::controladorOdbc() {
    for (const QString& arch : QDir(u"/usr/lib"_s).entryList({u"*-linux-gnu*"_s}, QDir::Dirs)) {
        const QString library = u"/usr/lib/"_s + arch + u"/odbc/psqlodbca.so"_s;
        if (QFile::exists(library)) return library;
    }
    return u"PostgreSQL ANSI"_s;
}

QString ServidorPostgres::textoOdbc(const QString& base, const QString& clave) const {
    // Closing braces in the password are doubled so they do not end the braced PWD value: a}b is
    // written {a}}b}.
    QString c = clave;
    return u"Provider=MSDASQL;Driver={"_s + controladorOdbc() + u"};Server=127.0.0.1;Port="_s +
           QString::number(puerto_) + u";Database="_s + base + u";UID="_s + usuario() + u";PWD={"_s +
           c.replace(u"}"_s, u"}}"_s) + u"};CommLog=0;Debug=0;"_s;
}
