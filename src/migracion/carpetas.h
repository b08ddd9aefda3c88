#pragma once
#include <QString>
#include <sys/types.h>

// Where the engine keeps its files, who runs it, and how those files are opened in a folder
// other users may share: folders and files of this user only, never through a symbolic link.

// The application folder (with its separator) and its journal folder `migraciones/`.
QString CarpetaDeLaAplicacion();
QString CarpetaDiarios();
// Who runs the program: the system login and the computer's name.
QString LoginDelSistema();
QString NombreDelEquipo();

// Raises vb::Error, in Spanish, when `carpeta` is missing, is not a folder, belongs to another
// user (root's folders are accepted) or other users may write in it, as ssh refuses such a
// folder: a file of this program there could be replaced under it.
void ComprobarCarpetaPropia(const QString& carpeta);
// The journal folder, made (0700) when missing, after checking the application folder; raises as
// ComprobarCarpetaPropia.
QString PrepararCarpetaDiarios();

// A new file that only this user can read and write (0600), never through a symbolic link and
// never over an existing file: its descriptor, or -1 with errno set.
int CrearArchivoPrivado(const QString& ruta);
// An existing regular file of this user opened to append, never through a symbolic link; when
// `dispositivo`/`nodo` are given (not 0) it must be that very file. Raises vb::Error otherwise.
int AbrirParaAnadir(const QString& ruta, dev_t dispositivo = 0, ino_t nodo = 0);
