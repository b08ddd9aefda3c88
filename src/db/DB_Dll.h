#pragma once
#include "ado/connection.h"
#include "ado/recordset.h"
#include "vb/error.h"
#include "vb/variant.h"

#include <QString>

class Utilidades;

// The database access class: connection state, recordsets, statement rewriting,
// execution, lookups, value and name functions, schema functions.
class DB_Dll {
public:
    DB_Dll();
    ~DB_Dll();
    DB_Dll(const DB_Dll&) = delete;
    DB_Dll& operator=(const DB_Dll&) = delete;

    // ---- Connection state (written only by start-up and the connection methods)
    bool gOpenFlag = false;
    ado::ConnectionPtr gCnn;  // the one shared connection; see Cnn()
    QString gProveedor;
    QString gServidor;
    QString gDbName;
    QString gUsuario;
    bool gEsAdmin = false;
    QString gUserPassWord;
    QString gConnString;
    QString gExtended;

    // The shared connection, created (unopened) on first use.
    ado::Connection& Cnn();

    // ---- Provider names
    QString pSQLOLEDB() const;
    QString pJETOLEDB40() const;
    QString pJETOLEDB35() const;

    // ---- Connection and recordsets
    /// Builds the connection text, asks in the access dialog when told to, opens gCnn
    /// (retrying through the connection error dialog) and decides gEsAdmin.
    void OpenServerADODB(bool PideParametrosSQL = false, int32_t lCursor = 3, const QString& ConnString = {},
                         bool ValidaAdmin = true);
    /// The administrator test of OpenServerADODB: gEsAdmin is true when the user's row of
    /// ta_usuarios holds 1 in "Administrador".
    void ValidarAdministrador();
    /// Opens Lrcs on the statement after the restricted-user substitution (written back into
    /// SentenciaSQL) and, on Oracle, the dialect translation.
    void AbrirRecordset(QString& SentenciaSQL, ado::Recordset& Lrcs,
                        const ado::Recordset::ActiveConnection& ConexionActiva = {}, int32_t CursorType = 0,
                        int32_t LockType = 1, int32_t Options = -1, bool ConvOracle = true);
    /// Closes Lrcs when it is open.
    void CierraRecordset(ado::Recordset& Lrcs);
    /// One column of the first row whose column Campo matches ValorBuscado ("" when none).
    vb::Variant DatosTabla(const QString& Tabla, const QString& ValorBuscado, const QString& CampoDevuelto,
                           const QString& Campo, const vb::Variant& TipoDato, const QString& Condicion = {},
                           bool UsaTrim = false);

    // ---- Statement rewriting
    /// The statement in the Oracle dialect (on a connection text without "ORACLE": upper case only).
    QString ORACLE_Dicc(const QString& Valor);
    /// References to the seven restricted objects rewritten for a user who is not an administrator.
    QString SS_TSinonimos(const QString& SQL);

    // ---- Statement and script execution
    /// Runs a statement or script on gCnn (split statement by statement on Oracle); failures are shown.
    void EjecutaConsultaSQL(QString& SentenciaSQL, int32_t& RecordsAffected);
    /// The marker rule of EjecutaConsultaSQL: with an "@Admin_" marker the markers are removed and
    /// nothing is substituted; otherwise the restricted-user substitution, except for a DELETE.
    QString MarcasYSinonimos(const QString& SentenciaSQL);
    /// Where the Oracle script runner sends its actions: the connection gCnn, or a preview that
    /// only records them. Failures are raised as vb::Error.
    class EjecutorScript {
    public:
        virtual ~EjecutorScript() = default;
        virtual void BeginTrans() = 0;
        virtual void CommitTrans() = 0;
        virtual void RollbackTrans() = 0;
        /// Runs one translated statement; returns its affected-row count.
        virtual int32_t Execute(const QString& sentencia) = 0;
        /// A translated statement the filter dropped.
        virtual void Omitida(const QString& traducida) { Q_UNUSED(traducida); }
    };
    /// The Oracle script runner on any executor: drops the comments, splits Script at the statement
    /// keywords, maps the transaction statements, translates, filters and runs the rest, adding the
    /// counts to RecordsAffected. Script keeps what was not consumed (the failing statement
    /// onwards). A script that ends inside a literal or a /* comment raises 5 before anything runs.
    void RecorreScriptOracle(QString& Script, int32_t& RecordsAffected, EjecutorScript& ejecutor);

    // ---- Record lookups and aggregates
    vb::Variant BuscaMaximo(const QString& QueTabla, const QString& QueCampo, const vb::Variant& Tipo = {},
                            const vb::Variant& Condicion = {});
    vb::Variant BuscaMinimo(const QString& QueTabla, const QString& QueCampo, const vb::Variant& Tipo = {},
                            const vb::Variant& Condicion = {});
    vb::Variant BuscaUltimoCodigo(const QString& QueTabla, const QString& QueCampo, const vb::Variant& Tipo = {},
                                  const QString& Condicion = {});
    bool ExisteEnTabla(const QString& Tabla, const QString& ValorBuscado, const QString& Campo,
                       ado::Recordset* Lrcs = nullptr, const vb::Variant& TipoDato = {}, const QString& Condicion = {});
    bool ExisteEnTablaST(const QString& Tabla, const QString& ValorBuscado, const QString& Campo,
                         ado::Recordset* Lrcs = nullptr, const vb::Variant& TipoDato = {},
                         const QString& Condicion = {}, bool SoloLectura = true);

    // ---- Value and name functions
    bool adodate(const vb::Variant& Qtype) const;
    bool ADOText(const vb::Variant& Qtype) const;
    bool ADONumeric(const vb::Variant& Qtype) const;
    bool ADOCurrency(const vb::Variant& Qtype) const;
    bool ADOBoolean(const vb::Variant& Qtype) const;
    vb::Variant SQLValue(vb::Variant Valor, const QString& Tipo) const;
    QString AddBrackets(QString& rObjName) const;
    QString StripBrackets(QString& rsObjName) const;
    QString StripOwner(QString& rsTblName) const;
    QString StripConnect(QString& rsTblName) const;
    QString StripFileName(QString& rsFileName) const;
    QString stSTF(QString& rsName, bool rnPart) const;

    // ---- Schema functions
    bool ExisteTablaDB(const QString& Tabla);
    bool ExisteCampoDB(const QString& Tabla, const QString& Campo);
    void AddField(const QString& Tabla, const QString& Campo, const QString& Tipo, bool PermiteNulos,
                  const vb::Variant& ValorDefault = {});
    bool VerCampoDB(const QString& Tabla, const QString& Campo, bool Agregar, const QString& Tipo, bool PermiteNulos,
                    const vb::Variant& ValorDefault = {});

    // ---- Shared by the methods above
    /// The lookup error trap: the description, "Aviso al Operador", critical icon, Abort/Retry/Ignore.
    int AvisoOperador(const vb::Error& e) const;
    /// The leading number of a text ("." decimal point, 0 when none) written back as SQL text.
    static QString NumeroSQL(const QString& valor);
    /// A value for a quoted SQL literal: every "'" doubled, so it stays one literal.
    static QString Literal(const QString& valor);
    /// The statement DatosTabla sends (before the rewriting of AbrirRecordset).
    static QString SentenciaDatosTabla(const QString& Tabla, const QString& ValorBuscado, const QString& Campo,
                                       const vb::Variant& TipoDato, const QString& Condicion, bool UsaTrim);
    /// The value kind of a TipoDato: 8 text, 7 date, 3 number (3, 4 or 5), 0 other; a missing
    /// kind or one that is not a number raises 13.
    static int ClaseDeValor(const vb::Variant& TipoDato);
    /// True when the open connection's own connection text names Oracle after its first character.
    bool EsOracle();

private:
    // The Oracle script runner on gCnn, and its statement filter.
    void EjecutaScriptOracle(QString& SentenciaSQL, int32_t& RecordsAffected);
    QString FiltraSentenciaOracle(QString& Sentencia);

    Utilidades& Util();
    Utilidades* util_ = nullptr;
};

// The one shared instance, created on first use.
DB_Dll& db();
