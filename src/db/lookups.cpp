// Record lookups and aggregates of the access class: maxima and minima, existence of a row.
#include "db/DB_Dll.h"

#include "component/utilidades.h"
#include "vb/steps.h"
#include "vb/text.h"

using namespace Qt::StringLiterals;

namespace {

// Reads the one aggregate column of a statement: its value as a double (Null reads as 0),
// Empty when the statement gave no row. No trap: failures go to the caller.
vb::Variant leeAgregado(DB_Dll& d, const QString& sql, const QString& columna) {
    // Called only so that the shared connection exists; d.gCnn would otherwise be empty when
    // handed to Open.
    d.Cnn();
    ado::Recordset rs;
    rs.Open(sql, d.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1);
    vb::Variant resultado;
    // With no row the result stays Empty. With a row, NoNulo and Val turn the column into a
    // number.
    if (!rs.Bof()) {
        rs.MoveFirst();
        resultado = vb::Variant(vb::Val(utilidades().NoNulo(rs.Fields(columna).Value()).toText()));
    }
    rs.Close();
    return resultado;
}

}  // namespace

// Tipo is accepted but never read. Condicion is trimmed and appended after WHERE as written.
// Example: QueTabla CLIENTES, QueCampo CODIGO, Condicion "ZONA = 3" gives SELECT MAX(CODIGO) AS
// MAYOR FROM CLIENTES WHERE ZONA = 3.
vb::Variant DB_Dll::BuscaMaximo(const QString& QueTabla, const QString& QueCampo, const vb::Variant& Tipo,
                                const vb::Variant& Condicion) {
    Q_UNUSED(Tipo);
    QString sql = u"SELECT MAX("_s + QueCampo + u") AS MAYOR FROM "_s + QueTabla;
    if (!Condicion.isEmpty()) sql += u" WHERE "_s + vb::Trim(Condicion.toText());
    return leeAgregado(*this, sql, u"MAYOR"_s);
}

vb::Variant DB_Dll::BuscaMinimo(const QString& QueTabla, const QString& QueCampo, const vb::Variant& Tipo,
                                const vb::Variant& Condicion) {
    Q_UNUSED(Tipo);
    QString sql = u"SELECT MIN("_s + QueCampo + u") AS MENOR FROM "_s + QueTabla;
    if (!Condicion.isEmpty()) sql += u" WHERE "_s + vb::Trim(Condicion.toText());
    return leeAgregado(*this, sql, u"MENOR"_s);
}

// Same query as BuscaMaximo, but the condition is a plain string. One made only of blanks adds no
// WHERE; any other is appended untrimmed.
vb::Variant DB_Dll::BuscaUltimoCodigo(const QString& QueTabla, const QString& QueCampo, const vb::Variant& Tipo,
                                      const QString& Condicion) {
    Q_UNUSED(Tipo);
    QString sql = u"SELECT MAX("_s + QueCampo + u") AS MAYOR FROM "_s + QueTabla;
    if (!vb::Trim(Condicion).isEmpty()) sql += u" WHERE "_s + Condicion;
    return leeAgregado(*this, sql, u"MAYOR"_s);
}

// Builds a TOP 1 query, passes it through the synonym rewrite and ORACLE_Dicc, opens it on the
// shared connection, and reports whether a row came back. Each step runs under vb::Steps, so a
// failure goes to AvisoOperador, whose return value decides how the steps continue.
bool DB_Dll::ExisteEnTabla(const QString& Tabla, const QString& ValorBuscado, const QString& Campo,
                           ado::Recordset* Lrcs, const vb::Variant& TipoDato, const QString& Condicion) {
    bool existe = false;
    QString sql;
    ado::Recordset propio;
    vb::Steps pasos{
        [&] {
            // A non-empty Condicion replaces the field comparison entirely. If it already holds "
            // WHERE " it is appended after a single blank, so it must bring its own WHERE.
            if (!Condicion.isEmpty()) {
                sql = u"SELECT TOP 1 * FROM "_s + Tabla +
                      (vb::InStr(Condicion, u" WHERE "_s) > 0 ? u" "_s : u" WHERE "_s) + Condicion;
                return;
            }
            // ClaseDeValor picks how the value is written. 8 compares the trimmed column with the
            // trimmed, quote-doubled value: NOMBRE with " it's " gives LTRIM(RTRIM(NOMBRE))
            // ='it''s'. 7 appends the trimmed value unquoted. 3 goes through NumeroSQL. Any other
            // value is appended raw.
            switch (ClaseDeValor(TipoDato)) {
            case 8:
                sql = u"SELECT TOP 1  * FROM "_s + Tabla + u" WHERE LTRIM(RTRIM("_s + Campo + u")) ='"_s +
                      Literal(vb::Trim(ValorBuscado)) + u"'"_s;
                break;
            case 7:
                sql = u"SELECT TOP 1 * FROM "_s + Tabla + u" WHERE "_s + Campo + u" = "_s + vb::Trim(ValorBuscado) +
                      u" "_s;
                break;
            case 3:
                sql = u"SELECT TOP 1 * FROM "_s + Tabla + u" WHERE "_s + Campo + u" = "_s + NumeroSQL(ValorBuscado);
                break;
            default: sql = u"SELECT TOP 1 * FROM "_s + Tabla + u" WHERE "_s + Campo + u" = "_s + ValorBuscado; break;
            }
        },
        [&] { sql = SS_TSinonimos(sql); },
        [&] {
            // Always through the translation: on a connection that is not Oracle it only upper-cases.
            const QString fuente = ORACLE_Dicc(sql);
            Cnn();
            if (Lrcs) {
                // An ADO recordset must be closed before it can be opened again. The reopen keeps
                // the caller's own cursor and lock types.
                if (Lrcs->State() != ado::adStateClosed) Lrcs->Close();
                Lrcs->Open(fuente, gCnn, Lrcs->CursorType(), Lrcs->LockType(), -1);
            } else {
                propio.Open(fuente, gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1);
            }
        },
        [&] { existe = !(Lrcs ? Lrcs->Bof() : propio.Bof()); },
        [&] {
            // The caller's recordset stays open on the first matching row.
            if (!Lrcs) propio.Close();
        },
    };
    pasos.run([&](const vb::Error& e) { return AvisoOperador(e); });
    // Stays false when the query found no row, and also when a step before the check did not run.
    return existe;
}

// Differs from ExisteEnTabla in several ways: it uses SELECT * without TOP 1, applies no synonym
// or Oracle rewrite, and always runs on db()'s connection. SoloLectura forces forward-only,
// read-only access on a caller's recordset.
bool DB_Dll::ExisteEnTablaST(const QString& Tabla, const QString& ValorBuscado, const QString& Campo,
                             ado::Recordset* Lrcs, const vb::Variant& TipoDato, const QString& Condicion,
                             bool SoloLectura) {
    bool existe = false;
    QString sql;
    ado::Recordset propio;
    vb::Steps pasos{
        [&] {
            sql = u"SELECT * FROM "_s + Tabla;
            if (!Condicion.isEmpty()) {
                sql += (vb::InStr(Condicion, u" WHERE "_s) > 0 ? u" "_s : u" WHERE "_s) + Condicion;
                return;
            }
            sql += u" WHERE "_s + Campo;
            switch (ClaseDeValor(TipoDato)) {
            // Neither the column nor the value is trimmed here, so blanks in ValorBuscado stay
            // inside the literal.
            case 8: sql += u" ='"_s + Literal(ValorBuscado) + u"'"_s; break;
            case 7: sql += u" = "_s + vb::Trim(ValorBuscado) + u" "_s; break;
            case 3: sql += u" = "_s + NumeroSQL(ValorBuscado); break;
            default: sql += u" = "_s + ValorBuscado; break;
            }
        },
        [&] {
            // Sent as built, on the shared instance's connection.
            DB_Dll& compartido = db();
            // db() may be another object than *this. Its Cnn() is called so that its gCnn exists
            // before it is passed to Open.
            compartido.Cnn();
            if (Lrcs) {
                if (Lrcs->State() != ado::adStateClosed) Lrcs->Close();
                if (SoloLectura)
                    Lrcs->Open(sql, compartido.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1);
                else
                    Lrcs->Open(sql, compartido.gCnn, Lrcs->CursorType(), Lrcs->LockType(), -1);
            } else {
                propio.Open(sql, compartido.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1);
            }
        },
        [&] { existe = !(Lrcs ? Lrcs->Bof() : propio.Bof()); },
        [&] {
            // A caller's recordset is left open, positioned on the first matching row.
            if (!Lrcs) propio.Close();
        },
    };
    pasos.run([&](const vb::Error& e) { return AvisoOperador(e); });
    return existe;
}
