#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// What the program was asked to do, read once from the command line by main and handed to
// start-up and to the batch mode; nothing keeps the command line after that.
struct Arranque {
    enum class Verbo { Ventana, Ejecutar, Simular, Deshacer, Ayuda };
    Verbo verbo = Verbo::Ventana;
    // --deshacer DIARIO: the journal whose run is undone.
    QString diario;
    // --repetir: --ejecutar runs although this database was migrated before.
    bool repetir = false;
    // --referencias TABLA.COLUMNA[,...]: other places updated with MA_CUENTAS (as typed; the
    // run matches them against the places it finds).
    QString referencias;
    // The parameter string: every argument that is not an option, joined by blanks.
    QString cadena;
    // --clave-stdin: the password comes from standard input, not from the parameter string.
    bool claveDeEntrada = false;
    // The password read from standard input; it takes the place of the "@Password" item.
    std::optional<QString> contrasena;
    // The application folder (with its trailing separator); empty: start-up works it out.
    QString carpeta;
    // The migration program's start-up: right after the connection opens, the database is checked
    // for MA_CUENTAS and the settings tables (ta_usuarios, TA_CONFIGURACION).
    bool comprobarTablas = false;
    // Options a window run ignores, one warning line each; unusable arguments of a batch run.
    QStringList avisos;
    QString error;

    bool lotes() const { return verbo == Verbo::Ejecutar || verbo == Verbo::Simular || verbo == Verbo::Deshacer; }
    // A window run on a parameter string (tests and the lookup harness build one this way).
    static Arranque conCadena(const QString& cadena);
};

// Reads the arguments (without the program name). Options may stand anywhere. A window run
// ignores an option it does not know, with a warning (a launcher may add its own); a batch run
// refuses it, so a mistyped flag never changes data.
Arranque LeerArranque(const QStringList& argumentos);

// Overwrites, in the process's own argument memory, every character of each "@Password" value
// (up to its ";", across arguments as the parameter string joins them; the "=" right after the
// key stays), so other users cannot read it from the process list. main calls it first thing.
void OcultarClaveEnArgumentos(int argc, char** argv);

// Usage text of the program.
QString Ayuda();
