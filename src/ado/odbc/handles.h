#pragma once
// ODBC handles and their diagnostics: what every other part of the ODBC provider stands on.
#include "ado/provider.h"

#include <QByteArray>
#include <QString>
#include <sql.h>
#include <sqlext.h>
#include <utility>

namespace ado::odbc {

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }
// A text for the driver: UTF-8, kept alive by the caller.
inline SQLCHAR* sqlText(const QByteArray& utf8) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(utf8.constData()));
}
inline QString fromDriver(const void* p, qsizetype bytes) {
    return QString::fromUtf8(static_cast<const char*>(p), std::max<qsizetype>(bytes, 0));
}
inline SQLPOINTER intAttr(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(v); }

// One ODBC handle, freed on every path.
class Handle {
public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE h) : type_(type), h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : type_(o.type_), h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            type_ = o.type_;
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    void reset() {
        if (h_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, h_);
        h_ = SQL_NULL_HANDLE;
    }
    SQLHANDLE get() const { return h_; }
    SQLSMALLINT type() const { return type_; }

private:
    SQLSMALLINT type_ = SQL_HANDLE_STMT;
    SQLHANDLE h_ = SQL_NULL_HANDLE;
};

// Turns a handle's diagnostic records into the provider's error: classic result codes, the
// source the object model names, and never the password.
class Diagnostics {
public:
    Diagnostics() = default;
    Diagnostics(QString source, QString password) : source_(std::move(source)), password_(std::move(password)) {}

    // Every record of a handle, first one first (a generic one when the driver gave none).
    ProviderError read(SQLSMALLINT type, SQLHANDLE h, SQLRETURN rc) const;
    ProviderError read(const Handle& h, SQLRETURN rc) const { return read(h.type(), h.get(), rc); }
    ProviderError single(int32_t number, const QString& description, const QString& state) const;
    // Throws the records of a failed call; SQL_NO_DATA is no failure here.
    void check(SQLRETURN rc, const Handle& h) const {
        if (succeeded(rc) || rc == SQL_NO_DATA) return;
        throw read(h, rc);
    }
    // The SQLSTATE of a handle's first record, empty without one (tells truncation, 01004).
    static QString firstState(SQLSMALLINT type, SQLHANDLE h);
    const QString& source() const { return source_; }

private:
    QString source_;
    QString password_;
};

}  // namespace ado::odbc
