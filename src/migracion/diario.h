#pragma once
#include "migracion/diario_campos.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <optional>
#include <span>
#include <variant>
#include <vector>

// The journal of a run that changed codes: a UTF-8 text file in `migraciones/` under the
// application folder.
//
//   RUBRO-DIARIO<TAB>1
//   servidor<TAB>(sqlite)            header lines: name, TAB, value
//   base<TAB>/datos/contabilidad.db
//   usuario, login, equipo, inicio (ISO 8601), leidas, cambiadas
//   clave<TAB>ID                     the row key's columns, one field each
//   cuentas
//   i5<TAB>t1100101<TAB>t11101       one line per changed account: key values, old code, new code
//   fin<TAB>1                        written and forced to disk before the commit
//   confirmado<TAB>2026-...          appended after the commit
//   deshecho<TAB>2026-...<TAB>login<TAB>usuario   appended by a successful undo
//
// Values and fields are written as diario_campos.h says. A journal without "confirmado" describes
// a run that was rolled back or interrupted; an unterminated last line is such an interrupted
// write and is not read.

struct CabeceraDiario {
    QString servidor;
    QString base;
    QString usuario;  // the database user of the run
    QString login;    // the system login that ran it
    QString equipo;   // the computer
    QDateTime inicio;
    long leidas = 0;
    long cambiadas = 0;
    QStringList clave;  // key column names
};

struct CuentaDiario {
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
    std::vector<CuentaDiario> cuentas;  // left empty by a summary reading
    long lineas = 0;                    // account lines read
    bool completo = false;              // the closing line is there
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
    };
    Tipo tipo;
    long linea = 0;  // 1-based; 0 when not tied to a line
    QString texto() const;
};

enum class AlcanceLectura {
    Completo,  // every account line decoded
    Resumen,   // header and marks; account lines only counted
};

// Reads a journal's text. Pure: any input gives a journal or a typed error, never a crash.
std::variant<Diario, ErrorDiario> LeerDiario(QByteArrayView texto, AlcanceLectura alcance = AlcanceLectura::Completo);
// The same on a file (read through a memory map).
std::variant<Diario, ErrorDiario> LeerArchivoDiario(const QString& ruta,
                                                    AlcanceLectura alcance = AlcanceLectura::Completo);

// Writes a new journal. Every failure raises vb::Error with a Spanish message.
class EscritorDiario {
public:
    // Creates the file in `carpeta` (made when missing), named by the start time and `nombre`
    // (a file-name-safe name of the database; a suffix keeps two runs in one second apart), and
    // writes the header.
    EscritorDiario(const QString& carpeta, const QString& nombre, const CabeceraDiario& cabecera);
    ~EscritorDiario();
    EscritorDiario(const EscritorDiario&) = delete;
    EscritorDiario& operator=(const EscritorDiario&) = delete;

    void cuenta(std::span<const vb::Variant> clave, const ValorGuardado& anterior, const ValorGuardado& nuevo);
    // Writes the closing line and forces the file to disk: after this the commit may run.
    void cerrar();
    const QString& ruta() const { return ruta_; }

private:
    void vaciar();

    QFile archivo_;
    QString ruta_;
    QByteArray pendiente_;
    long lineas_ = 0;
};

// Appends a mark to a closed journal and forces it to disk; raises vb::Error on failure.
void MarcarConfirmado(const QString& ruta, const QDateTime& fecha);
void MarcarDeshecho(const QString& ruta, const Deshecho& deshecho);
