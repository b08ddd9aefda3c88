/*
 * Holds the process-wide access object returned by db(), whose connection and Utilidades object
 * are created on first request, plus provider names and helpers that write values as SQL text.
 * gCnn stays empty until Cnn() runs, so callers call Cnn() before passing gCnn on.
 */
#include "db/DB_Dll.h"

#include "component/utilidades.h"
#include "ui/operador.h"
#include "vb/steps.h"
#include "vb/text.h"

using namespace Qt::StringLiterals;

DB_Dll::DB_Dll() = default;
DB_Dll::~DB_Dll() { delete util_; }

DB_Dll& db() {
    static DB_Dll instance;
    return instance;
}

ado::Connection& DB_Dll::Cnn() {
    if (!gCnn) gCnn = std::make_shared<ado::Connection>();
    return *gCnn;
}

Utilidades& DB_Dll::Util() {
    if (!util_) util_ = new Utilidades;
    return *util_;
}

QString DB_Dll::pSQLOLEDB() const { return u"SQLOLEDB"_s; }
QString DB_Dll::pJETOLEDB40() const { return u"Microsoft.Jet.OLEDB.4.0"_s; }
QString DB_Dll::pJETOLEDB35() const { return u"Microsoft.Jet.OLEDB.3.51"_s; }

int DB_Dll::AvisoOperador(const vb::Error& e) const {
    const int answer =
        ui::operador().MsgBox(e.description(), ui::vbAbortRetryIgnore | ui::vbCritical, u"Aviso al Operador"_s);
    // Retry and Ignore become step outcomes; Abort returns the dialog's own answer unchanged.
    if (answer == ui::vbRetry) return vb::kRetry;
    if (answer == ui::vbIgnore) return vb::kNext;
    return answer;
}

QString DB_Dll::NumeroSQL(const QString& valor) { return vb::Trim(vb::NumberText(vb::Val(valor))); }

// Doubles each single quote so the value can sit inside a quoted SQL literal: it's becomes it''s.
QString DB_Dll::Literal(const QString& valor) {
    QString out = valor;
    return out.replace(u'\'', u"''"_s);
}

bool DB_Dll::EsOracle() {
    // The connection's own text, as it reports it after opening; "ORACLE" at the very start does not count.
    return vb::InStr(Cnn().ConnectionString(), u"ORACLE"_s) > 1;
}
