// Connection, access dialog and recordsets of the access class.
#include "db/DB_Dll.h"
#include "db/frmAcceso.h"

#include "ado/connection_text.h"
#include "component/utilidades.h"
#include "ui/operador.h"
#include "vb/steps.h"
#include "vb/text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QChar CR = u'\r';

// Builds the connection text from the state members (the Oracle form or the SQL Server form).
// Each value is quoted when it would otherwise end its item early or start another one.
QString textoConexion(const DB_Dll& d) {
    // Every value goes through ado::ConnectionText::quote, so a password holding ";" stays one
    // item.
    const auto v = [](const QString& valor) { return ado::ConnectionText::quote(valor); };
    // Any provider containing "ORACLE" takes the Oracle form (vb::InStr is 1-based, so > 0 means
    // found); that form ignores gServidor and gExtended.
    if (vb::InStr(d.gProveedor, u"ORACLE"_s) > 0)
        return u"Provider=OraOLEDB.Oracle.1;Data Source="_s + v(d.gDbName) + u";User Id="_s + v(d.gUsuario) +
               u";Password="_s + v(d.gUserPassWord) + u";"_s;
    // gExtended is appended unquoted, after the closing ";" of Pwd.
    return u"PROVIDER="_s + v(d.gProveedor) + u";"_s + u"Server="_s + v(d.gServidor) + u";"_s + u"Database ="_s +
           v(d.gDbName) + u";"_s + u"UId="_s + v(d.gUsuario) + u";"_s + u"Pwd="_s + v(d.gUserPassWord) + u";"_s +
           d.gExtended;
}

// Asks for the connection data in the access dialog; false when the user cancelled.
bool pedirParametros(DB_Dll& d) {
    frmAcceso form;
    form.TxtDbName = d.gDbName;
    form.TxtServidor = d.gServidor;
    form.TxtUserId = d.gUsuario;
    form.TxtUserPassword = d.gUserPassWord;
    form.CboPlataformaDB = 0;  // always opens on "SQL Server"
    ui::operador().ShowModal(form);
    // On accept the members are overwritten from the dialog; the provider changes only for Oracle
    // (1) or SQLite (2), so choosing SQL Server keeps the previous provider.
    if (form.Aceptar) {
        d.gOpenFlag = true;
        d.gDbName = form.TxtDbName;
        d.gServidor = form.TxtServidor;
        d.gUsuario = form.TxtUserId;
        d.gUserPassWord = form.TxtUserPassword;
        if (form.CboPlataformaDB == 1) d.gProveedor = u"OraOLEDB.Oracle.1"_s;
        // An SQLite file goes by the SQL Server form, with the server that names the embedded engine.
        if (form.CboPlataformaDB == 2) {
            d.gProveedor = d.pSQLOLEDB();
            d.gServidor = u"(sqlite)"_s;
        }
    } else {
        d.gOpenFlag = false;
    }
    return d.gOpenFlag;
}

}  // namespace

void DB_Dll::OpenServerADODB(bool PideParametrosSQL, int32_t lCursor, const QString& ConnString, bool ValidaAdmin) {
    vb::Steps pasos{
        [&] { gOpenFlag = true; },
        [&] {
            if (gProveedor.isEmpty()) gProveedor = pSQLOLEDB();
        },
        [&] { gConnString = vb::Trim(ConnString).isEmpty() ? textoConexion(*this) : ConnString; },
        [&] {
            if (!PideParametrosSQL) return;
            // Cancelling the access dialog leaves the procedure before the connection is opened,
            // with gOpenFlag false.
            if (!pedirParametros(*this)) throw vb::ExitProcedure{};
            gConnString = textoConexion(*this);
        },
        [&] { Cnn().setCursorLocation(lCursor); },
        [&] { Cnn().Open(gConnString, {}, {}, -1); },
        [&] {
            if (!ValidaAdmin) {
                // With ValidaAdmin false every user counts as administrator, so the
                // restricted-user rewriting does not apply.
                gEsAdmin = true;
                return;
            }
            ValidarAdministrador();
        },
    };
    // The connection error dialog: retry through the access dialog while the user says Yes.
    pasos.run([&](const vb::Error& e) -> int {
        ado::Errors& errores = Cnn().Errors();
        // Only provider errors on the connection get the retry question; any other failure shows
        // its description and abandons the remaining steps.
        if (errores.Count() >= 1) {
            const ado::Error primero = errores.Item(0);
            const QString texto = u" Estado de Sql: "_s + primero.SQLState + CR + u"Numero de Error: "_s +
                                  QString::number(primero.Number) + CR + u"Descripcion: "_s + primero.Description + CR +
                                  u"Codigo Nativo: "_s + QString::number(primero.NativeError) + CR +
                                  u" - Desea Intentarlo Nuevamente??? "_s;
            const int respuesta =
                ui::operador().MsgBox(texto, ui::vbYesNo | ui::vbCritical, u" Error de Conexion a Base de Datos"_s);
            if (respuesta == ui::vbYes) {
                // The collection is cleared before retrying, so Item(0) on a later failure is that
                // failure's own error.
                errores.Clear();
                // Cancel in the access dialog ends the retries; otherwise the text is rebuilt from
                // the new values before the failed step runs again.
                if (!pedirParametros(*this)) return 0;
                gConnString = textoConexion(*this);
                return vb::kRetry;
            }
            gOpenFlag = false;
            return 0;
        }
        ui::operador().MsgBox(e.description(), ui::vbOKOnly);
        return 0;
    });
}

void DB_Dll::ValidarAdministrador() {
    const vb::Variant v =
        DatosTabla(u"ta_usuarios"_s, gUsuario, u"Administrador"_s, u"nombre"_s, vb::Variant(8), {}, true);
    // The column is read as text; "1", " 1" or "1.0" make an administrator, while anything else,
    // no row included, gives false.
    gEsAdmin = vb::Val(v.toText()) == 1.0;
}

void DB_Dll::AbrirRecordset(QString& SentenciaSQL, ado::Recordset& Lrcs,
                            const ado::Recordset::ActiveConnection& ConexionActiva, int32_t CursorType,
                            int32_t LockType, int32_t Options, bool ConvOracle) {
    vb::Steps pasos{
        [&] { CierraRecordset(Lrcs); },
        [&] { SentenciaSQL = SS_TSinonimos(SentenciaSQL); },
        [&] {
            // The Oracle translation applies only to the text sent; SentenciaSQL keeps the form
            // from before translation.
            const QString fuente = (EsOracle() && ConvOracle) ? ORACLE_Dicc(SentenciaSQL) : SentenciaSQL;
            ado::Recordset::ActiveConnection conexion = ConexionActiva;
            // An unset connection argument means the shared one; Cnn() creates it first so gCnn
            // holds a connection.
            if (std::holds_alternative<std::monostate>(conexion)) {
                Cnn();
                conexion = gCnn;
            }
            Lrcs.Open(fuente, conexion, CursorType, LockType, Options);
        },
    };
    pasos.run([&](const vb::Error& e) { return Util().MostrarError(e, u"AbrirRecordset"_s); });
}

void DB_Dll::CierraRecordset(ado::Recordset& Lrcs) {
    vb::Steps pasos{[&] {
        // Only an open recordset is closed, so a second close, or a close of one never opened,
        // does not raise.
        if (Lrcs.State() != ado::adStateClosed) Lrcs.Close();
    }};
    pasos.run([&](const vb::Error& e) { return Util().MostrarError(e, u"CierraRecordset"_s); });
}

vb::Variant DB_Dll::DatosTabla(const QString& Tabla, const QString& ValorBuscado, const QString& CampoDevuelto,
                               const QString& Campo, const vb::Variant& TipoDato, const QString& Condicion,
                               bool UsaTrim) {
    // Starts as "", so an abandoned lookup still returns the empty text.
    vb::Variant resultado(QString{});
    QString sql;
    ado::Recordset rs;
    vb::Steps pasos{
        [&] { sql = SentenciaDatosTabla(Tabla, ValorBuscado, Campo, TipoDato, Condicion, UsaTrim); },
        [&] {
            Cnn();
            AbrirRecordset(sql, rs, gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
        },
        [&] {
            if (rs.Bof()) {
                resultado = vb::Variant(QString{});
            } else {
                resultado = vb::Variant(Util().NoNulo(rs.Fields(CampoDevuelto).Value()).toText());
            }
        },
        [&] { rs.Close(); },
    };
    pasos.run([&](const vb::Error& e) { return AvisoOperador(e); });
    return resultado;
}

QString DB_Dll::SentenciaDatosTabla(const QString& Tabla, const QString& ValorBuscado, const QString& Campo,
                                    const vb::Variant& TipoDato, const QString& Condicion, bool UsaTrim) {
    QString sql = u"SELECT TOP 1 * FROM "_s + Tabla;
    // Kind 8 quotes the trimmed value, kind 7 wraps it in #, kind 3 keeps its leading number; e.g.
    // kind 8, Campo "nombre", value " ana " with UsaTrim gives "SELECT TOP 1 * FROM t WHERE
    // LTRIM(RTRIM(nombre)) ='ana' ".
    switch (ClaseDeValor(TipoDato)) {
    case 8:
        sql += UsaTrim ? u" WHERE LTRIM(RTRIM("_s + Campo + u")) ='"_s + Literal(vb::Trim(ValorBuscado)) + u"' "_s
                       : u" WHERE "_s + Campo + u" ='"_s + Literal(vb::Trim(ValorBuscado)) + u"' "_s;
        break;
    case 7: sql += u" WHERE "_s + Campo + u" = #"_s + vb::Trim(ValorBuscado) + u"# "_s; break;
    case 3: sql += u" WHERE "_s + Campo + u" = "_s + NumeroSQL(ValorBuscado); break;
    // Any other kind inserts the value unquoted and untrimmed.
    default: sql += u" WHERE "_s + Campo + u" = "_s + ValorBuscado; break;
    }
    // A non-blank Condicion is joined with AND; a blank one is still appended as is.
    if (!vb::Trim(Condicion).isEmpty()) sql += u" AND "_s;
    return sql + Condicion;
}

int DB_Dll::ClaseDeValor(const vb::Variant& TipoDato) {
    // A missing kind, or one that cannot be compared with a number, fails the test.
    if (TipoDato.isEmpty()) vb::raise(vb::err::TypeMismatch);
    // A Null kind is not an error: it falls to the unquoted default branch.
    if (TipoDato.isNull()) return 0;
    const double k = TipoDato.toDouble();
    if (k == 8) return 8;
    if (k == 7) return 7;
    // Kinds 3, 4 and 5 all mean number; a fractional kind such as 7.5 matches none and gives 0.
    if (k == 3 || k == 5 || k == 4) return 3;
    return 0;
}
