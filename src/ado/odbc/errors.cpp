#include "ado/odbc/errors.h"

#include "vb/error.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace ado::odbc {

QString serverState(const QString& driverState, const QString& message) {
    struct Known {
        const char16_t* text;
        const char16_t* state;
    };
    static const Known known[] = {
        {u"password authentication failed", u"28P01"},
        {u"no pg_hba.conf entry", u"28000"},
    };
    if (!driverState.startsWith(u"08"_s) && driverState != u"HY000"_s) return driverState;
    for (const Known& k : known)
        if (message.contains(QString::fromUtf16(k.text), Qt::CaseInsensitive)) return QString::fromUtf16(k.state);
    return driverState;
}

int32_t resultCode(const QString& sqlState, int32_t nativeError, const QString& message) {
    QString s = sqlState.toUpper();
    if (s == u"HY000"_s) {
        if (message.contains(u"no such table"_s, Qt::CaseInsensitive))
            s = u"42S02"_s;
        else if (message.contains(u"syntax error"_s, Qt::CaseInsensitive) ||
                 message.contains(u"no such column"_s, Qt::CaseInsensitive))
            s = u"42000"_s;
        else if (message.contains(u"constraint failed"_s, Qt::CaseInsensitive))
            s = u"23000"_s;
    }
    // Logins the server refuses come as 42000 from FreeTDS and 28000 from Microsoft's driver;
    // they are a failed connection, not a faulty command.
    static const QSet<int32_t> loginErrors{18456, 18452, 18486, 18487, 18488, 4060, 4064, 1017};
    if (s.startsWith(u"28"_s) || s.startsWith(u"08"_s)) return vb::err::E_FAIL;
    if ((s.startsWith(u"42"_s) || s.startsWith(u"HY"_s)) && loginErrors.contains(nativeError)) return vb::err::E_FAIL;
    if (s == u"42S02"_s) return vb::err::DB_E_NOTABLE;
    // 57014: the server cancelled the statement when the driver's time-out ran out (PostgreSQL).
    if (s == u"HYT00"_s || s == u"HYT01"_s || s == u"57014"_s) return vb::err::DB_E_TIMEOUT;
    if (s.startsWith(u"23"_s)) return vb::err::DB_E_INTEGRITYVIOLATION;
    // 40001 (a deadlock victim), 40003: the server rolled the transaction back; it is no fault
    // of the command's.
    if (s.startsWith(u"40"_s)) return vb::err::XACT_E_ABORTED;
    // Every other error the server raises against a statement is an error in the command.
    static const QStringList commandClasses{u"42"_s, u"37"_s, u"21"_s, u"22"_s, u"24"_s,
                                            u"25"_s, u"3D"_s, u"3F"_s, u"44"_s};
    for (const QString& c : commandClasses)
        if (s.startsWith(c)) return vb::err::DB_E_ERRORSINCOMMAND;
    return vb::err::E_FAIL;
}

QString scrubPassword(QString message, const QString& password) {
    // The value as either format writes it: braced ("}}" inside), quoted (the quote doubled) or plain.
    static const QRegularExpression item(
        u"\\b(PWD|Password)(\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}?|\"(?:[^\"]|\"\")*\"?|'(?:[^']|'')*'?|[^;\\s]*)"_s,
        QRegularExpression::CaseInsensitiveOption);
    message.replace(item, u"\\1\\2****"_s);
    // Shorter values cannot be told apart from ordinary words.
    if (password.size() >= 3) message.replace(password, u"****"_s);
    return message;
}

bool connectionLost(const ProviderError& e) {
    // 57P01-57P03: the server ended the session (shut down, crashed, or not taking any).
    for (const Error& r : e.records)
        if (r.SQLState.startsWith(u"08"_s) || r.SQLState.startsWith(u"57P0"_s)) return true;
    return false;
}

}  // namespace ado::odbc
