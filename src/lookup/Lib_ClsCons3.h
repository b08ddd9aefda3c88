#pragma once
#include "vb/collection.h"
#include "vb/variant.h"

#include <QString>
#include <memory>
#include <optional>

class Lib_FrmCons3;
class Lib_FrmCons3Tree;
namespace vb {
class Error;
}

// The optional arguments of a lookup, for callers that prefer one value to eight references.
struct ArgumentosConsulta {
    vb::CollectionRef CmpsDevueltos;
    QString Clave;
    QString CampoBusqueda;
    QString Where;
    QString SentenciaOpcional;
    bool TreeView = false;
    QString ValoresDefault;
};

// The lookup service: callers set its public members, run a lookup and read back what
// the user picked. Its stock and LIKE settings are read from the configuration once,
// when the object is created.
class Lib_ClsCons3 {
public:
    // Reads its configuration keys; no trap: a failure passes to the creator.
    Lib_ClsCons3();
    ~Lib_ClsCons3();
    Lib_ClsCons3(const Lib_ClsCons3&) = delete;
    Lib_ClsCons3& operator=(const Lib_ClsCons3&) = delete;

    vb::Variant StkNivel1;
    vb::Variant StkNivel2;
    vb::Variant StkNivel3;
    vb::Variant StkNivel4;
    QString MuestraStock;
    vb::CollectionRef CmpsDevueltos;
    vb::CollectionRef Valores;
    vb::CollectionRef Cantidades;  // none until a list lookup hands one back
    bool Checks = false;
    vb::Variant ValorDevuelto;
    QString gConnString;
    QString gRutaMascaraConsultas;
    bool gUsarMascarasConsultas = false;
    bool UsaCantidades = false;
    QString CampoDevuelto;
    // Handed to the list window: it saves its column widths when it unloads.
    bool GrabarCfg = false;

    /// Runs one lookup: builds a bounded SELECT from SQL (a table or view name, or a whole
    /// statement), shows the list window (the tree window with TreeView) modally and keeps what
    /// the user picked in ValorDevuelto, Valores and Cantidades. Where comes back wrapped in
    /// parentheses, CampoBusqueda derived when it was empty, CmpsDevueltos emptied and released.
    /// A failing step is skipped and the lookup goes on.
    void ConsultaSearch(QString SQL, vb::CollectionRef& CmpsDevueltos, QString& Clave, QString& CampoBusqueda,
                        QString& Where, QString& SentenciaOpcional, bool& TreeView, QString& ValoresDefault);
    void ConsultaSearch(const QString& SQL, ArgumentosConsulta& argumentos);
    void ConsultaSearch(const QString& SQL);

    /// The statement a lookup hands to its window (the Where wrapping, the catalogue entry or the
    /// column discovery, the default filters and the row limit), with Where and CampoBusqueda
    /// rewritten as the lookup rewrites them. Nothing when the catalogue entry gives no search
    /// column ("Debe configurar la consulta para esta tabla"; that message is the caller's). A
    /// catalogue that exists but cannot be read is reported once per path, and the statement is
    /// then the bare table name, as without a catalogue.
    std::optional<QString> ArmarSentencia(const QString& SQL, QString& CampoBusqueda, QString& Where,
                                          const QString& SentenciaOpcional);

    // The LIKE setting handed to the list window ("UsaConsultaLIKE" = "SI").
    bool UsaConsultaLIKE() const { return usaConsultaLIKE_; }

private:
    void AvisarCatalogoIlegible(const vb::Error& e);

    bool usaConsultaLIKE_ = false;
    QString catalogoAvisado_;  // the catalogue path already reported unreadable
    // The two windows, created on first use within a lookup and released at its end.
    std::unique_ptr<Lib_FrmCons3> frmCons3_;
    std::unique_ptr<Lib_FrmCons3Tree> frmCons3Tree_;
};

// The one shared service, created on first use (so after start-up has opened the connection).
Lib_ClsCons3& clsCons3();
