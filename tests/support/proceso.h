#pragma once
#include <QString>
#include <QStringList>
#include <sys/types.h>

// Test servers as child processes: started with their output in a log file, ended with the test
// process even when it crashes.

// Starts a program (the first argument is its path) with standard output and error appended to
// `registro`. As root with `sinPrivilegios`, it runs as the unprivileged account "nobody". The
// child gets `senalAlMorir` when this process dies. Returns its pid (the child itself ends with
// 125-127 when it cannot start).
pid_t LanzarProceso(const QStringList& argumentos, const QString& registro, bool sinPrivilegios, int senalAlMorir);

// Waits for a child to end; its exit status, or 128 + the signal that ended it.
int EsperarProceso(pid_t pid);

// The unprivileged account's ids, for files the child must own.
uid_t UsuarioSinPrivilegios();
gid_t GrupoSinPrivilegios();
