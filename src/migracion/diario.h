#pragma once
#include "migracion/diario_campos.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <span>
#include <variant>
#include <vector>

// The journal of a run that changed codes: a UTF-8 text file in `migraciones/` under the
// application folder, readable and writable by its user only.
//
//   RUBRO-DIARIO<TAB>2
//   servidor<TAB>(sqlite)            header lines: name, TAB, value
//   base<TAB>/datos/contabilidad.db
//   usuario, login, equipo, inicio (ISO 8601), leidas, cambiadas
//   previo<TAB>VALOR<TAB>VALORAUX    the database's record of an earlier run, when it had one
//   referencia<TAB>LINEAS<TAB>CUENTA<TAB>2<TAB>nombre<TAB>1<TAB><TAB>ID
//                                    one per other place found to hold codes that change: table,
//                                    column, rows, kind (clave, cascada, nombre, configuracion),
//                                    1 when chosen to be updated, the setting's key, and for a
//                                    chosen one its table's row key columns
//   clave<TAB>ID                     the row key's columns, one field each; CODIGO last where the
//                                    code read is part of the rows' identity (version 4)
//   cuentas
//   i5<TAB>t1100101<TAB>t11101       one line per changed account: key values (CODIGO's is the old
//                                    code, not repeated), old code, new code
//   fila<TAB>1<TAB>i7<TAB>t 1100101<TAB>t11101
//                                    one per row of a chosen place: its "referencia" (from 1), the
//                                    row's key values, old value, new value
//   fin<TAB>1<TAB>1                  the accounts (and, version 3, the rows of chosen places);
//                                    written and forced to disk before the commit
//   confirmado<TAB>2026-...          appended after the commit
//   deshecho<TAB>2026-...<TAB>login<TAB>usuario   appended by a successful undo
//
// Values and fields are written as diario_campos.h says. A journal without "confirmado" describes
// a run that was rolled back or interrupted; an unterminated last line is such an interrupted
// write and is not read. The journal's huella, a hash of its bytes up to its closing line, is
// what the database's own record of the run holds (registro.h): only a journal with that huella is
// the run's. Version 1 journals (before the record) have no "previo" and read the same. Version 3
// is written only when a place was chosen (its "fila" lines would be misread by an older reader);
// "referencia" lines alone keep version 2, whose readers skip header names they do not know.
// Version 4 (which may hold "fila" lines too) is written only when CODIGO is part of the key, whose
// account lines an older reader would misread.

// Another place that holds codes, as the journal names it.
struct ReferenciaDiario {
    QString tabla;
    QString columna;
    long filas = 0;
    QString tipo;  // clave, cascada, nombre, configuracion
    bool elegida = false;
    QString clave;           // the setting's key (configuracion)
    QStringList claveFilas;  // chosen: the row key's columns of its table
};

struct CabeceraDiario {
    QString servidor;
    QString base;
    QString usuario;  // the database user of the run
    QString login;    // the system login that ran it
    QString equipo;   // the computer
    QDateTime inicio;
    long leidas = 0;
    long cambiadas = 0;
    QStringList clave;  // key column names (CODIGO last where the code read is part of the identity)
    // The database's record before this run (VALOR, VALORAUX), which undo puts back.
    std::optional<std::pair<QString, QString>> previo;
    std::vector<ReferenciaDiario> referencias;

    // Whether the code read is part of each account's identity (its key holds CODIGO).
    bool claveConCodigo() const;
    // The key values an account line carries: the key's columns but CODIGO.
    qsizetype valoresDeClave() const { return clave.size() - (claveConCodigo() ? 1 : 0); }
};

struct CuentaDiario {
    std::vector<ValorGuardado> clave;
    ValorGuardado anterior;
    ValorGuardado nuevo;
};

// A row of a chosen place: referencia is its index in CabeceraDiario::referencias.
struct FilaDiario {
    std::size_t referencia = 0;
    std::vector<ValorGuardado> clave;
    ValorGuardado anterior;
    ValorGuardado nuevo;
};

struct Deshecho {
    QDateTime fecha;
    QString login;
    QString usuario;
};

struct Diario {
    CabeceraDiario cabecera;
    std::vector<CuentaDiario> cuentas;  // left empty by a summary reading, or when a reader hears them
    long lineas = 0;                    // account lines read
    std::vector<FilaDiario> filas;      // rows of chosen places, as `cuentas`
    long lineasFilas = 0;               // their lines read
    bool completo = false;              // the closing line is there
    int version = 2;
    QString huella;  // of the text up to the closing line (HuellaDiario), when complete
    std::optional<QDateTime> confirmado;
    std::optional<Deshecho> deshecho;

    // A committed run that has not been undone.
    bool vigente() const { return completo && confirmado && !deshecho; }
};

struct ErrorDiario {
    enum class Tipo {
        NoSeLee,             // the file cannot be opened
        NoEsDiario,          // first line is not the journal's
        VersionDesconocida,  // a later format
        CabeceraIncompleta,  // a header value is missing, or the header never ends
        CampoInvalido,       // a header value that does not read (date, count, escape)
        CuentaInvalida,      // an account line with the wrong fields or an unreadable value
        FinInvalido,         // the closing count differs from the lines or the header
        MarcaInvalida,       // a line after the closing one that is no mark, or a mark out of order
        CuentaRechazada,     // an account line its reader refused (see detalle)
    };
    Tipo tipo;
    long linea = 0;   // 1-based; 0 when not tied to a line
    QString detalle;  // why, when the reader of the lines said
    QString texto() const;
};

enum class AlcanceLectura {
    Completo,  // every account line decoded
    Resumen,   // header and marks; account lines only counted
};

// Hears each account line of a journal as it is read, with its line number; a text refuses the
// journal there (ErrorDiario::CuentaRechazada).
using LectorCuentas = std::function<std::optional<QString>(long linea, CuentaDiario&& cuenta)>;
// The same for the rows of chosen places.
using LectorFilas = std::function<std::optional<QString>(long linea, FilaDiario&& fila)>;

// Reads a journal's text. Pure: any input gives a journal or a typed error, never a crash.
std::variant<Diario, ErrorDiario> LeerDiario(QByteArrayView texto, AlcanceLectura alcance = AlcanceLectura::Completo);
// The same on a file, read piece by piece (a journal of millions of accounts is never whole in
// memory). With `cuentas`, a complete reading hands every account line to it instead of keeping
// it. `archivo` receives the file's identity, to append to that very file later.
std::variant<Diario, ErrorDiario> LeerArchivoDiario(const QString& ruta,
                                                    AlcanceLectura alcance = AlcanceLectura::Completo,
                                                    const LectorCuentas& cuentas = {},
                                                    std::pair<dev_t, ino_t>* archivo = nullptr,
                                                    const LectorFilas& filas = {});

// The huella of a journal text up to its closing line: the first 128 bits of its SHA-256, in
// upper-case hexadecimal.
QString HuellaDiario(QByteArrayView texto);

// Writes a new journal. Every failure raises vb::Error with a Spanish message, and a journal
// that could not be closed is removed: nothing in it can be used.
class EscritorDiario {
public:
    // Creates the file in `carpeta` (PrepararCarpetaDiarios), named by the start time and
    // `nombre` (a file-name-safe name of the database; a suffix keeps two runs in one second
    // apart), and writes the header. The file stays open for the marks.
    EscritorDiario(const QString& carpeta, const QString& nombre, const CabeceraDiario& cabecera);
    ~EscritorDiario();
    EscritorDiario(const EscritorDiario&) = delete;
    EscritorDiario& operator=(const EscritorDiario&) = delete;

    void cuenta(std::span<const vb::Variant> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo);
    // A row of the chosen place `referencia` (its index in the header's list).
    void fila(std::size_t referencia, std::span<const vb::Variant> clave, const ValorGuardado& anterior,
              const ValorGuardado& nuevo);
    // Writes the closing line and forces the file to disk: after this the commit may run.
    void cerrar();
    // Appends "confirmado" to the file it wrote (never another file put at its path since).
    void marcarConfirmado(const QDateTime& fecha);
    const QString& ruta() const { return ruta_; }
    // The huella, once closed.
    const QString& huella() const { return huella_; }

private:
    void valores(std::span<const vb::Variant> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo);
    void vaciar();

    QFile archivo_;
    QString ruta_;
    QByteArray pendiente_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    QString huella_;
    long lineas_ = 0;
    long filas_ = 0;
    bool conFilas_ = false;  // version 3
    bool cerrado_ = false;
};

// Appends a mark to a closed journal of this user and forces it to disk, never through a symbolic
// link; when `archivo` is given it must be that very file (as LeerArchivoDiario found it). Raises
// vb::Error on failure.
void MarcarConfirmado(const QString& ruta, const QDateTime& fecha, std::pair<dev_t, ino_t> archivo = {});
void MarcarDeshecho(const QString& ruta, const Deshecho& deshecho, std::pair<dev_t, ino_t> archivo = {});
