/*
 * Runs the tests' scripted TDS server as a python3 child with a script file and a trace file in
 * its own temporary folder. The constructor writes the script, launches the child and polls until
 * its trace names the port it listens on, or until it exits or 15 s pass. pid_ is set only once
 * the port is known, so iniciado() is false after any failure, and detener() and matar() then do
 * nothing. The destructor stops the server, then prints its trace and output when the test failed
 * or RUBRO_TRAZA_TDS is set.
 */
#include "support/servidor_tds.h"

#include "support/proceso.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

// An unopenable file reads as empty text, so a trace the server has not created yet simply yields
// no match and the polling goes on.
QString leer(const QString& archivo) {
    QFile f(archivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

ServidorTds::ServidorTds(const QString& baseSqlite, const QStringList& guion) {
    if (!carpeta_.isValid()) {
        error_ = u"no se pudo crear la carpeta temporal del servidor TDS"_s;
        return;
    }
    const QString guionArchivo = carpeta_.filePath(u"guion.txt"_s);
    trazaArchivo_ = carpeta_.filePath(u"traza.txt"_s);
    {
        QFile f(guionArchivo);
        // The script always starts with the login and database lines built from the fixed
        // credentials, and the test's own lines follow, each ending in a newline.
        const QString texto =
            u"login "_s + usuario() + u' ' + clave() + u"\ndatabase "_s + base() + u'\n' + guion.join(u'\n') + u'\n';
        // Returning here leaves pid_ at 0, so iniciado() reports the failure and error() tells
        // why.
        if (!f.open(QIODevice::WriteOnly) || f.write(texto.toUtf8()) < 0) {
            error_ = u"no se pudo escribir el guion del servidor TDS"_s;
            return;
        }
    }
    // -B: no bytecode written into the source tree; -I -S: nothing of the environment or site packages.
    const pid_t pid =
        LanzarProceso({u"/usr/bin/python3"_s, u"-I"_s, u"-S"_s, u"-B"_s, QStringLiteral(RUBRO_SERVIDOR_TDS), u"--db"_s,
                       baseSqlite, u"--script"_s, guionArchivo, u"--trace"_s, trazaArchivo_},
                      carpeta_.filePath(u"salida.txt"_s), false, SIGKILL);
    // The whole trace is read again on each pass and the first "listening N" line wins.
    static const QRegularExpression escucha(u"listening (\\d+)"_s);
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < 15000) {
        int estado = 0;
        // With WNOHANG this returns the pid only once the child has already exited, and it also
        // reaps that child; the child's output explains why it ended.
        if (::waitpid(pid, &estado, WNOHANG) == pid) {
            error_ = u"el servidor TDS terminó al arrancar: "_s + leer(carpeta_.filePath(u"salida.txt"_s));
            return;
        }
        // For example, a trace line "listening 40123" sets puerto_ to 40123.
        const QRegularExpressionMatch m = escucha.match(leer(trazaArchivo_));
        if (m.hasMatch()) {
            puerto_ = m.captured(1).toInt();
            pid_ = pid;
            return;
        }
        QThread::msleep(10);
    }
    ::kill(pid, SIGKILL);
    EsperarProceso(pid);
    error_ = u"el servidor TDS no empezó a escuchar: "_s + leer(carpeta_.filePath(u"salida.txt"_s));
}

// The server is stopped before its trace is read, so the dump covers the whole exchange.
ServidorTds::~ServidorTds() {
    detener();
    if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("RUBRO_TRAZA_TDS")) {
        std::cerr << "--- Traza del servidor TDS (C> lo que envió el controlador, S> lo que respondió, ! lo "
                     "que el servidor no entendió o hizo por el guion) ---\n"
                  << traza().toStdString() << leer(carpeta_.filePath(u"salida.txt"_s)).toStdString()
                  << "--- fin de la traza ---\n";
    }
}

QString ServidorTds::servidor() const { return u"127.0.0.1,"_s + QString::number(puerto_); }

QString ServidorTds::textoConexion(const QString& usuario, const QString& clave) const {
    // A value that contains ';' or '"', or that has surrounding blanks, is put in double quotes
    // with its inner quotes doubled: a"b; becomes "a""b;".
    auto valor = [](const QString& v) {
        return v.contains(u';') || v.contains(u'"') || v != v.trimmed()
                   ? u'"' + QString(v).replace(u"\""_s, u"\"\""_s) + u'"'
                   : v;
    };
    return u"PROVIDER=SQLOLEDB;Server="_s + servidor() + u";Database ="_s + base() + u";UId="_s + valor(usuario) +
           u";Pwd="_s + valor(clave) + u';';
}

// Unlike textoConexion, nothing here is quoted; the fixed user and password contain no separators.
QString ServidorTds::parametros() const {
    return u"@Server="_s + servidor() + u";@DbName="_s + base() + u";@Usuario="_s + usuario() + u";@Password="_s +
           clave() + u';';
}

QString ServidorTds::traza() const { return leer(trazaArchivo_); }

// SIGTERM lets the server end on its own; pid_ is reset so that a second call, or the destructor,
// does nothing.
void ServidorTds::detener() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    EsperarProceso(pid_);
    pid_ = 0;
}

// Same as detener but with SIGKILL, so the server gets no chance to finish anything.
void ServidorTds::matar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    EsperarProceso(pid_);
    pid_ = 0;
}
