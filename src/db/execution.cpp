// Statement and script execution of the access class: one call on SQL Server, statement by
// statement on Oracle.
//
// Scripts can hold hundreds of thousands of statements, so the Oracle runner finds every
// statement keyword in one pass over the script and never copies the remaining text per
// statement; it is written back into the caller's variable only when the runner stops.
#include "db/DB_Dll.h"

#include "ui/operador.h"
#include "vb/steps.h"
#include "vb/text.h"

#include <array>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// OLE DB warning: the command returned no result. Oracle leaves it behind after DDL.
constexpr int32_t kSinResultado = 0x00040EC9;

// The texts at which a statement begins.
constexpr std::array<QStringView, 11> kPalabrasClave{
    u"INSERT ",         u"DELETE ", u"UPDATE ",  u"CREATE ",      u"DROP ",    u"ALTER ",
    u"SET TRANSACTION", u"COMMIT",  u"ROLLBACK", u"IF NOT EXIST", u"IF EXIST",
};

// SQL Server scripting that Oracle does not know, and the transaction statements in the one
// spelling the runner recognises. Applied in this order.
struct Reemplazo {
    QStringView buscar;
    QStringView poner;
};
constexpr std::array<Reemplazo, 13> kNormalizacion{{
    {u"SET NOCOUNT ON", u""},
    {u"SET NOCOUNT OFF", u""},
    {u" GO ", u" "},
    {u"\r\nGO ", u" "},
    {u"\r\nGO\r\n", u" "},
    {u"\r\n", u" "},
    {u"\r", u" "},
    {u"BEGIN TRANSACTION", u"SET TRANSACTION"},
    {u"BEGIN TRANS", u"SET TRANSACTION"},
    {u"COMMIT TRANSACTION", u"COMMIT"},
    {u"COMMIT TRANS", u"COMMIT"},
    {u"ROLLBACK TRANSACTION", u"ROLLBACK"},
    {u"ROLLBACK TRANS", u"ROLLBACK"},
}};

bool finDeLinea(QStringView v, qsizetype i) {
    return v[i] == u'\n' || (v[i] == u'\r' && (i + 1 == v.size() || v[i + 1] != u'\n'));
}

[[noreturn]] void abiertoAlFinal(const QString& que, int linea) {
    vb::raise(vb::err::InvalidProcedureCall, u"El script termina dentro de "_s + que + u" abierto en la línea "_s +
                                                 QString::number(linea) +
                                                 u"; no se ejecutó ninguna sentencia del script."_s);
}

// Comments go before line ends become blanks: a line comment would otherwise swallow the rest of
// its statement, WHERE included, and a quote or a keyword inside a comment would open a literal or
// start a statement. Each comment counts as one blank. A literal or a /* comment still open at the
// end of the script is an error that names the line where it opens, before anything runs.
QString sinComentarios(const QString& script) {
    const QStringView v(script);
    const qsizetype n = v.size();
    QString out;
    qsizetype tramo = 0;  // start of the text not yet copied to out
    int linea = 1;
    int lineaDelLiteral = 0;  // 0 outside a literal
    auto comentario = [&](qsizetype desde, qsizetype hasta) {
        if (out.isNull()) out.reserve(n);
        out.append(v.mid(tramo, desde - tramo)).append(u' ');
        tramo = hasta;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = v[i];
        if (finDeLinea(v, i)) {
            ++linea;
        } else if (c == u'\'') {
            lineaDelLiteral = lineaDelLiteral ? 0 : linea;
        } else if (lineaDelLiteral) {
            continue;
        } else if (c == u'-' && i + 1 < n && v[i + 1] == u'-') {
            qsizetype k = i + 2;
            while (k < n && v[k] != u'\r' && v[k] != u'\n') ++k;
            comentario(i, k);  // the line end stays
            i = k - 1;
        } else if (c == u'/' && i + 1 < n && v[i + 1] == u'*') {
            const int abre = linea;
            qsizetype k = i + 2;
            for (; k + 1 < n && !(v[k] == u'*' && v[k + 1] == u'/'); ++k)
                if (finDeLinea(v, k)) ++linea;
            if (k + 1 >= n) abiertoAlFinal(u"un comentario /*"_s, abre);
            comentario(i, k + 2);
            i = k + 1;
        }
    }
    if (lineaDelLiteral) abiertoAlFinal(u"un literal de texto (falta la comilla que lo cierra)"_s, lineaDelLiteral);
    if (out.isNull()) return script;
    return out.append(v.mid(tramo));
}

// Start of every keyword occurrence, in order, in one pass. A keyword inside a quoted
// literal ('DROP TABLE' as a value) does not start a statement.
std::vector<qsizetype> iniciosDeSentencia(const QString& s) {
    std::vector<qsizetype> inicios;
    const QStringView texto(s);
    bool enLiteral = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == u'\'') {
            enLiteral = !enLiteral;
            continue;
        }
        if (enLiteral) continue;
        const QChar inicial = c.toCaseFolded();
        for (QStringView clave : kPalabrasClave) {
            if (inicial != clave[0].toCaseFolded() || i + clave.size() > texto.size()) continue;
            if (texto.mid(i, clave.size()).compare(clave, Qt::CaseInsensitive) == 0) {
                inicios.push_back(i);
                break;
            }
        }
    }
    return inicios;
}

bool igual(const QString& a, QStringView b) { return QStringView(a).compare(b, Qt::CaseInsensitive) == 0; }

void suma(int32_t& total, int32_t n) {
    const int64_t r = int64_t{total} + n;
    if (r > std::numeric_limits<int32_t>::max() || r < std::numeric_limits<int32_t>::min())
        vb::raise(vb::err::Overflow);
    total = static_cast<int32_t>(r);
}

// The runner's actions on the shared connection.
class EjecutorConexion : public DB_Dll::EjecutorScript {
public:
    explicit EjecutorConexion(ado::Connection& cnn) : cnn_(cnn) {}
    void BeginTrans() override { cnn_.BeginTrans(); }
    void CommitTrans() override { cnn_.CommitTrans(); }
    void RollbackTrans() override { cnn_.RollbackTrans(); }
    int32_t Execute(const QString& sentencia) override {
        int32_t afectados = 0;
        cnn_.Execute(sentencia, &afectados, ado::adCmdUnspecified);
        return afectados;
    }

private:
    ado::Connection& cnn_;
};

}  // namespace

QString DB_Dll::MarcasYSinonimos(const QString& SentenciaSQL) {
    // A marker exempts the whole statement; a DELETE is never redirected.
    if (vb::InStr(SentenciaSQL, u"@ADMIN_"_s) > 0) return vb::Replace(SentenciaSQL, u"@Admin_"_s, QString());
    if (vb::InStr(SentenciaSQL, u"DELETE"_s) > 0) return SentenciaSQL;
    return SS_TSinonimos(SentenciaSQL);
}

void DB_Dll::EjecutaConsultaSQL(QString& SentenciaSQL, int32_t& RecordsAffected) {
    vb::Steps pasos{
        [&] { SentenciaSQL = MarcasYSinonimos(SentenciaSQL); },
        [&] {
            ado::Connection& cnn = Cnn();
            if (vb::InStr(cnn.ConnectionString(), u"ORACLE"_s) > 0) {
                EjecutaScriptOracle(SentenciaSQL, RecordsAffected);
            } else {
                int32_t afectados = RecordsAffected;
                cnn.Execute(SentenciaSQL, &afectados, ado::adCmdUnspecified);
                RecordsAffected = afectados;
            }
        },
    };
    pasos.run([](const vb::Error& e) {
        // What a failed statement usually raises is left to the caller to notice.
        switch (e.number()) {
        case vb::err::E_FAIL:
        case vb::err::DB_E_INTEGRITYVIOLATION:
        case vb::err::DB_E_NOTABLE:
        case vb::err::DB_E_ERRORSINCOMMAND: break;
        default: ui::operador().MsgBox(e.description(), ui::vbOKOnly | ui::vbCritical, u"Aviso al operador!!!"_s);
        }
        return 0;
    });
}

void DB_Dll::EjecutaScriptOracle(QString& SentenciaSQL, int32_t& RecordsAffected) {
    ado::Connection& cnn = Cnn();
    EjecutorConexion conexion(cnn);
    RecorreScriptOracle(SentenciaSQL, RecordsAffected, conexion);
    if (cnn.Errors().Count() == 1 && cnn.Errors().Item(0).Number == kSinResultado) cnn.Errors().Clear();
}

QString DB_Dll::FiltraSentenciaOracle(QString& Sentencia) {
    if (vb::InStr(Sentencia, u"SET NOCOUNT"_s) > 0 || vb::InStr(Sentencia, u"IF NOT EXIST"_s) > 0) {
        Sentencia.clear();
        return {};
    }
    return Sentencia;
}

void DB_Dll::RecorreScriptOracle(QString& Script, int32_t& RecordsAffected, EjecutorScript& ejecutor) {
    QString s = sinComentarios(Script);
    for (const Reemplazo& r : kNormalizacion) s = vb::Replace(s, r.buscar.toString(), r.poner.toString());

    const std::vector<qsizetype> inicios = iniciosDeSentencia(s);
    // Text in front of the first keyword is dropped; the last statement runs to the end.
    std::size_t k = 0;
    try {
        for (; k < inicios.size(); ++k) {
            const qsizetype fin = k + 1 < inicios.size() ? inicios[k + 1] : s.size();
            const QString sentencia = vb::Trim(s.mid(inicios[k], fin - inicios[k]));
            if (igual(sentencia, u"SET TRANSACTION")) {
                ejecutor.BeginTrans();
            } else if (igual(sentencia, u"COMMIT")) {
                ejecutor.CommitTrans();
            } else if (igual(sentencia, u"ROLLBACK")) {
                ejecutor.RollbackTrans();
            } else {
                const QString traducida = ORACLE_Dicc(sentencia);
                QString paraFiltrar = traducida;
                const QString filtrada = FiltraSentenciaOracle(paraFiltrar);
                if (vb::Trim(filtrada).isEmpty())
                    ejecutor.Omitida(traducida);
                else
                    suma(RecordsAffected, ejecutor.Execute(filtrada));
            }
        }
    } catch (...) {
        // The failing statement and everything behind it stay with the caller.
        Script = s.mid(inicios[k]);
        throw;
    }
    Script = inicios.empty() ? s : QString();
}
