/*
 * Turns ODBC diagnostic records into the provider's error. read walks every record of a handle,
 * cleans each description of the password and derives its SQLSTATE and result code; single builds
 * a one-record error; firstState reads only the first record's SQLSTATE.
 */
#include "ado/odbc/handles.h"

#include "ado/odbc/errors.h"
#include "vb/error.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace ado::odbc {

ProviderError Diagnostics::read(SQLSMALLINT type, SQLHANDLE h, SQLRETURN rc) const {
    ProviderError e;
    if (h != SQL_NULL_HANDLE) {
        // Records are numbered from 1; the loop stops at the first call that fails, which
        // SQL_NO_DATA after the last record does.
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            std::vector<SQLCHAR> msg(2048);
            SQLRETURN r =
                SQLGetDiagRec(type, h, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
            // A message longer than the buffer comes back cut, with len giving its full length:
            // the buffer grows to len plus the terminator and the record is read again.
            if (r == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(msg.size())) {
                msg.resize(static_cast<size_t>(len) + 1);
                r = SQLGetDiagRec(type, h, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
            }
            if (!succeeded(r)) break;
            Error err;
            err.NativeError = native;
            err.Description = scrubPassword(
                fromDriver(msg.data(), std::min<qsizetype>(len, static_cast<qsizetype>(msg.size()) - 1)), password_);
            err.SQLState = serverState(fromDriver(state, 5), err.Description);
            err.Number = resultCode(err.SQLState, native, err.Description);
            err.Source = source_;
            e.records.append(err);
        }
    }
    // A null handle or a driver that gave no record still yields one E_FAIL record with HY000,
    // worded after rc.
    if (e.records.isEmpty())
        e.records.append(Error{vb::err::E_FAIL,
                               rc == SQL_INVALID_HANDLE ? u"Identificador ODBC no válido."_s
                                                        : u"El controlador ODBC informó un error sin describirlo."_s,
                               u"HY000"_s, 0, source_});
    return e;
}

ProviderError Diagnostics::single(int32_t number, const QString& description, const QString& state) const {
    return ProviderError{{Error{number, description, state, 0, source_}}};
}

QString Diagnostics::firstState(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR msg[8] = {};
    SQLSMALLINT len = 0;
    // Only the state is wanted: a message cut to eight bytes returns SQL_SUCCESS_WITH_INFO, which
    // still counts as success.
    const SQLRETURN r = SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
    return succeeded(r) ? fromDriver(state, 5) : QString();
}

}  // namespace ado::odbc
