#include "ado/odbc_session.h"

using namespace Qt::StringLiterals;

namespace ado::odbc {

QString oracleNlsLang(const QString& installed) {
    const QString t = installed.trimmed();
    const qsizetype dot = t.indexOf(u'.');
    return (dot < 0 ? t : t.left(dot)) + u".AL32UTF8"_s;
}

QStringList sessionSettings(const QString& dbmsName) {
    struct Setting {
        const char16_t* dbms;
        const char16_t* statement;
    };
    // A decimal-comma territory would send NUMBER as "12,5" text; a client encoding from the
    // environment (PGCLIENTENCODING) would send Latin-9 bytes where UTF-8 is read.
    static const Setting settings[] = {
        {u"Oracle", u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'"},
        {u"PostgreSQL", u"SET client_encoding = 'UTF8'"},
    };
    QStringList out;
    for (const Setting& s : settings)
        if (dbmsName.trimmed().startsWith(QString::fromUtf16(s.dbms), Qt::CaseInsensitive))
            out << QString::fromUtf16(s.statement);
    return out;
}

// @@ROWCOUNT is read right after the UPDATE: a trigger's counts come before it in the results
// and SET NOCOUNT ON hides the driver's count, but neither changes this one. Inside a
// transaction the batch rolls back to its savepoint only; a doomed transaction (XACT_STATE -1)
// can only be rolled back whole.
QString sqlServerRowUpdate(const QString& update) {
    return u"DECLARE @rubro_t int = @@TRANCOUNT, @rubro_n int;\n"
           "IF @rubro_t = 0 BEGIN TRANSACTION ELSE SAVE TRANSACTION rubro_fila;\n"
           "BEGIN TRY\n"_s +
           update +
           u";\n"
           "SET @rubro_n = @@ROWCOUNT;\n"
           "END TRY\n"
           "BEGIN CATCH\n"
           "IF @rubro_t = 0 OR XACT_STATE() = -1 ROLLBACK TRANSACTION ELSE ROLLBACK TRANSACTION rubro_fila;\n"
           "THROW;\n"
           "END CATCH;\n"
           "IF @rubro_n <> 1 BEGIN IF @rubro_t = 0 ROLLBACK TRANSACTION ELSE ROLLBACK TRANSACTION rubro_fila END\n"
           "ELSE IF @rubro_t = 0 COMMIT TRANSACTION;\n"
           "SELECT @rubro_n;"_s;
}

Savepoint savepoint(Dialect dialect) {
    if (dialect == Dialect::Oracle) return {u"SAVEPOINT rubro_fila"_s, u"ROLLBACK TO SAVEPOINT rubro_fila"_s, {}};
    return {u"SAVEPOINT rubro_fila"_s, u"ROLLBACK TO SAVEPOINT rubro_fila"_s, u"RELEASE SAVEPOINT rubro_fila"_s};
}

}  // namespace ado::odbc
